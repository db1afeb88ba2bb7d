// capture/outputs.h: where captured frames and sound go: numbered PNG frames and a WAV file in a
// folder, single PNG stills, or one video file made by ffmpeg. Every file is made new in the run's
// own work folder and renamed into place when complete (capture/own_files.h), so no name that
// looks finished holds a partial file and nothing outside the output is written.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The frame as written: the whole 640 x 480 frame or the 640 x 360 band (rows 60 to 419),
// every pixel repeated scale times across and down.
struct FrameShape {
    bool band = false;
    int scale = 1;
    int Width() const { return 640 * scale; }
    int Height() const { return (band ? 360 : 480) * scale; }
};
// The frame (640 x 480 RGB565) in the shape, as 8-bit RGB or as RGB565.
void ShapeFrameRgb(const uint16_t* frame, const FrameShape& shape, std::vector<uint8_t>& rgb);
void ShapeFrame565(const uint16_t* frame, const FrameShape& shape, std::vector<uint16_t>& pixels);

// A WAV file of 16-bit stereo at 48 kHz, written as it comes and finished with its sizes.
struct WavWriter {
    std::string path;      // the finished name
    std::string partPath;  // written meanwhile
    void* file = nullptr;  // std::FILE*
    uint64_t frames = 0;
};
bool OpenWav(WavWriter& wav, const std::string& path, std::string* error);
bool AppendWav(WavWriter& wav, const int16_t* samples, int frames, std::string* error);
bool FinishWav(WavWriter& wav, std::string* error);
void AbandonWav(WavWriter& wav);  // removes the partial file

// Makes the folder (and its parents), locks it against other captures and makes the run's work
// folder in it. Once per run: one folder of frames, or the folder of a video file.
bool PrepareFolder(const std::string& folder, std::string* error);
// Before anything is written: the log file's folder exists (or is made by the capture: OUT or a
// folder above it) and takes a new file, and the log is none of the files the capture makes in
// its output's folder (its lock and work folders, a PNG, music.wav, the video). false with a
// one-line reason.
bool CheckLogPlace(const std::string& log, const std::string& out, bool folderOut, std::string* error);
// A PNG made in the work folder and renamed to path; level is zlib's
// (PngFastLevel for sequences, PngSmallLevel for single frames).
bool WritePngFrame(const std::string& path, const std::vector<uint8_t>& rgb, const FrameShape& shape,
                   int level, std::string* error);

// PNG frames shaped and written by worker threads while the show draws the next ones. At most a
// few frames wait; QueuePngFrame blocks while the writers catch up.
void StartPngWriters(int threads);
// Copies the 640 x 480 frame; false (with the first failure) once any write has failed.
bool QueuePngFrame(const std::string& path, const uint16_t* frame, const FrameShape& shape,
                   std::string* error);
// Waits until every queued frame is written; false with the first failure.
bool FinishPngWriters(std::string* error);
// Drops the frames still waiting and stops the writers.
void StopPngWriters();

// The file name of the first free-standing program of that name on PATH, or "" when none.
std::string FindProgram(const std::string& name);
// The line that says ffmpeg is missing and what to do, in the system's words.
std::string FfmpegMissingText();

// A video file through ffmpeg: frames piped raw to one ffmpeg that encodes the picture, the
// sound gathered in a WAV beside it, and both put together by a second ffmpeg at the end. Every
// file ffmpeg writes is in the run's work folder until the finished one is renamed into place.
struct VideoWriter {
    std::string path;         // the finished name (.mp4, .mkv or .webm)
    std::string ffmpeg;       // the program
    std::string picturePath;  // the encoded picture alone, until the end
    std::string logPath;      // ffmpeg's messages
    std::string partPath;     // the finished file while it is made
    WavWriter sound;
    FrameShape shape;
    int rateFrames = 60;  // frames every rateSeconds seconds
    int rateSeconds = 1;
    int pipe = -1;         // ffmpeg's standard input
    int64_t process = -1;  // its process (an id or a handle)
    int log = -1;          // logPath, open
};
// True when the name ends in a video extension the writer knows.
bool IsVideoName(const std::string& path);
// The encoder's constant rate factor for the name's format: the default (H.264 18, VP9 24, both
// close to the PNG frames to the eye) and the largest accepted (51, 63).
int DefaultVideoQuality(const std::string& path);
int MaxVideoQuality(const std::string& path);
// quality: the constant rate factor, below 0 for the default. PrepareFolder must have been
// called for the folder of path.
bool OpenVideo(VideoWriter& video, const std::string& path, const FrameShape& shape, int rateFrames,
               int rateSeconds, int quality, std::string* error);
bool AppendVideo(VideoWriter& video, const uint16_t* frame, const int16_t* samples, int frames,
                 std::string* error);
bool FinishVideo(VideoWriter& video, std::string* error);
void AbandonVideo(VideoWriter& video);
