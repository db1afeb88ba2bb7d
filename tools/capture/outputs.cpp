// capture/outputs.cpp: PNG frames, WAV sound and video files for the capture.
#include "capture/outputs.h"

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "capture/own_files.h"
#include "capture/spawn.h"
#include "lib/png_writer.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Every WAV written here is stereo 16-bit at this rate, so one sample frame is four bytes and a
// second of sound is 48,000 * 4 = 192,000 bytes.
constexpr int SampleRate = 48000;

// Reads errno, so it must be called straight after the call that failed, before anything else can
// change errno.
std::string SystemReason() { return std::strerror(errno); }

// The run's own hidden folder, where every file is made before it is renamed into place.
std::string WorkFolder;

// "work/name.suffix": the name in the work folder for path while it is made.
std::string WorkName(const std::string& path, const std::string& suffix) {
    // Only the file name of path is kept, so "out/000001.png" with ".partial" becomes
    // "000001.png.partial" inside WorkFolder, which PrepareFolder sets.
    return (PathOf(WorkFolder) / (PathOf(path).filename().string() + suffix)).string();
}

// Low byte first: 48,000 (0xBB80) over four bytes is written as 80 BB 00 00.
void PutLe(uint8_t* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; i++) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

void WavHeader(uint8_t header[44], uint64_t frames) {
    // The data size is clamped so that data + 36, the RIFF size, still fits in 32 bits; at 192,000
    // bytes a second the clamp is reached after about 22,370 seconds of sound.
    const uint64_t dataBytes = frames * 4;
    const uint32_t data =
        dataBytes > 0xFFFFFFFFull - 36 ? 0xFFFFFFFFu - 36 : static_cast<uint32_t>(dataBytes);
    std::memcpy(header, "RIFF", 4);
    // The RIFF size counts every byte after its own eight: the 36 header bytes that follow plus
    // the data.
    PutLe(header + 4, data + 36, 4);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    PutLe(header + 16, 16, 4);
    PutLe(header + 20, 1, 2);  // PCM
    PutLe(header + 22, 2, 2);  // stereo
    PutLe(header + 24, SampleRate, 4);
    // Bytes per second, 48,000 * 4; the block size below is 2 channels of 2 bytes.
    PutLe(header + 28, SampleRate * 4, 4);
    PutLe(header + 32, 4, 2);
    PutLe(header + 34, 16, 2);
    std::memcpy(header + 36, "data", 4);
    PutLe(header + 40, data, 4);
}

// The last non-empty line of a text file, for an error message.
std::string LastLine(const std::string& path) {
    // An unreadable or missing file gives an empty string, since the first getline already fails.
    std::ifstream in(path);
    std::string line, last;
    while (std::getline(in, line)) {
        if (!line.empty()) last = line;
    }
    return last;
}

}  // namespace

// The screen is 640 by 480 RGB565 and is read row by row at a stride of 640. With band on, only
// rows 60 to 419 are taken. Each pixel is repeated scale times across and each row scale times
// down: scale 2 with band gives 1280 by 720. Width() and Height() must match 640 * scale and rows
// * scale, because the loops write exactly that many pixels into rgb.
void ShapeFrameRgb(const uint16_t* frame, const FrameShape& shape, std::vector<uint8_t>& rgb) {
    const int scale = shape.scale;
    const int width = shape.Width();
    const size_t stride = static_cast<size_t>(width) * 3;
    const int firstRow = shape.band ? 60 : 0;
    const int rows = shape.band ? 360 : 480;
    rgb.resize(stride * static_cast<size_t>(shape.Height()));
    uint8_t* out = rgb.data();
    for (int y = 0; y < rows; y++) {
        const uint16_t* source = frame + static_cast<size_t>(firstRow + y) * 640;
        uint8_t* row = out;
        if (scale == 1) {
            for (int x = 0; x < 640; x++, row += 3) Rgb565ToRgb(source[x], row);
        } else {
            for (int x = 0; x < 640; x++) {
                uint8_t colour[3];
                Rgb565ToRgb(source[x], colour);
                for (int k = 0; k < scale; k++, row += 3) {
                    row[0] = colour[0];
                    row[1] = colour[1];
                    row[2] = colour[2];
                }
            }
        }
        // Each source row is converted once; the copies below it in its group of scale rows are
        // then made from the finished first one.
        for (int k = 1; k < scale; k++) std::memcpy(out + stride * static_cast<size_t>(k), out, stride);
        out += stride * static_cast<size_t>(scale);
    }
}

// Same shaping as ShapeFrameRgb, but the pixels stay RGB565, which ffmpeg reads as rgb565le; the
// row copy counts two bytes a pixel.
void ShapeFrame565(const uint16_t* frame, const FrameShape& shape, std::vector<uint16_t>& pixels) {
    const int scale = shape.scale;
    const size_t width = static_cast<size_t>(shape.Width());
    const int firstRow = shape.band ? 60 : 0;
    const int rows = shape.band ? 360 : 480;
    pixels.resize(width * static_cast<size_t>(shape.Height()));
    uint16_t* out = pixels.data();
    for (int y = 0; y < rows; y++) {
        const uint16_t* source = frame + static_cast<size_t>(firstRow + y) * 640;
        uint16_t* row = out;
        for (int x = 0; x < 640; x++) {
            for (int k = 0; k < scale; k++) *row++ = source[x];
        }
        for (int k = 1; k < scale; k++) std::memcpy(out + width * static_cast<size_t>(k), out, width * 2);
        out += width * static_cast<size_t>(scale);
    }
}

// The header written now says zero sound; FinishWav rewrites it with the real count. The file is
// made under a ".partial" name in the work folder.
bool OpenWav(WavWriter& wav, const std::string& path, std::string* error) {
    wav.path = path;
    wav.partPath = WorkName(path, ".partial");
    wav.frames = 0;
    std::FILE* file = CreateNewFile(wav.partPath, error);
    if (file == nullptr) return false;
    wav.file = file;
    uint8_t header[44];
    WavHeader(header, 0);
    if (std::fwrite(header, 1, sizeof header, file) != sizeof header) {
        *error = "cannot write " + wav.partPath + ": " + SystemReason();
        return false;
    }
    return true;
}

// frames counts stereo sample frames, so fwrite takes units of four bytes, and a short write shows
// up as a count below frames.
bool AppendWav(WavWriter& wav, const int16_t* samples, int frames, std::string* error) {
    auto* file = static_cast<std::FILE*>(wav.file);
    // WAV is little-endian, as is every machine the show runs on.
    if (std::fwrite(samples, 4, static_cast<size_t>(frames), file) != static_cast<size_t>(frames)) {
        *error = "cannot write " + wav.partPath + ": " + SystemReason();
        return false;
    }
    wav.frames += static_cast<uint64_t>(frames);
    return true;
}

// fclose runs even when the seek or header write failed, because it sits first in the &&. On any
// failure the partial file is removed, so no header-less or wrongly sized WAV is left behind.
bool FinishWav(WavWriter& wav, std::string* error) {
    auto* file = static_cast<std::FILE*>(wav.file);
    uint8_t header[44];
    WavHeader(header, wav.frames);
    bool ok =
        std::fseek(file, 0, SEEK_SET) == 0 && std::fwrite(header, 1, sizeof header, file) == sizeof header;
    ok = std::fclose(file) == 0 && ok;
    wav.file = nullptr;
    if (!ok) {
        *error = "cannot write " + wav.partPath + ": " + SystemReason();
        std::remove(wav.partPath.c_str());
        return false;
    }
    if (!MoveIntoPlace(wav.partPath, wav.path, error)) {
        std::remove(wav.partPath.c_str());
        return false;
    }
    return true;
}

// Can follow a failed OpenWav or a failed FinishWav: a null file skips the close, and an empty
// partPath means no file was ever named.
void AbandonWav(WavWriter& wav) {
    if (wav.file != nullptr) std::fclose(static_cast<std::FILE*>(wav.file));
    wav.file = nullptr;
    if (!wav.partPath.empty()) std::remove(wav.partPath.c_str());
}

// The error_code overload reports failure instead of throwing. A folder that already exists
// passes; the is_directory test also turns away a path held by a file.
bool PrepareFolder(const std::string& folder, std::string* error) {
    std::error_code code;
    fs::create_directories(PathOf(folder), code);
    if (code || !fs::is_directory(PathOf(folder))) {
        *error = "cannot make the folder " + folder + (code ? ": " + code.message() : "");
        return false;
    }
    // Making the work folder is also the proof that files can be made there; the lock names it,
    // so that a capture taking the lock over from one killed removes it.
    return MakeWorkFolder(folder, &WorkFolder, error) && LockFolder(folder, WorkFolder, error);
}

namespace {

// Only A to Z are changed, so names compare without case for ASCII, and other bytes stay as they
// are.
std::string LowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The folder as the system finds it: links and ".." resolved as far as it exists, no final
// separator.
fs::path RealFolder(const fs::path& folder) {
    std::error_code code;
    // When weakly_canonical fails, the path is only tidied lexically. A final separator leaves no
    // filename, and parent_path then drops it: "a/b/" becomes "a/b".
    fs::path real = fs::weakly_canonical(folder, code);
    if (code) real = folder.lexically_normal();
    return real.has_filename() ? real : real.parent_path();
}

// True when the folder is above path, or is path.
bool Contains(const fs::path& folder, const fs::path& path) {
    // Whole elements are compared, so "/a/b" contains "/a/b/c" but not "/a/bc".
    auto f = folder.begin(), p = path.begin();
    for (; f != folder.end() && p != path.end(); ++f, ++p) {
        if (*f != *p) return false;
    }
    return f == folder.end();
}

}  // namespace

// The output folder's own files are matched without case: names starting ".yrd-capture" and, for
// folder output, any .png or music.wav, otherwise the output file's own name. A missing log folder
// passes only when it is the output folder or one above it, since the capture makes those.
bool CheckLogPlace(const std::string& log, const std::string& out, bool folderOut, std::string* error) {
    std::error_code code;
    const fs::path asked = fs::absolute(PathOf(log), code);
    // The folder as the system finds it (links and ".." resolved), the name as given: a link at
    // the log's name is replaced, never followed.
    const fs::path folder = RealFolder(asked.parent_path());
    const std::string name = LowerAscii(asked.filename().string());
    const fs::path outPath = fs::absolute(PathOf(out), code);
    const fs::path outFolder = RealFolder(folderOut ? outPath : outPath.parent_path());
    // is_directory with an error code gives false for a path that does not exist, so a new log
    // name passes here.
    if (fs::is_directory(asked, code)) {
        *error = "--log " + log + " is a folder; give a file's name";
        return false;
    }
    if (folder == outFolder) {
        const bool own = name.rfind(".yrd-capture", 0) == 0 ||
                         (folderOut ? EndsWith(name, ".png") || name == "music.wav"
                                    : name == LowerAscii(outPath.filename().string()));
        if (own) {
            *error = "--log " + log + " names one of the capture's own files; give the log another name";
            return false;
        }
    }
    if (!fs::is_directory(folder, code)) {
        // The output's folder and those above it are made by the capture.
        if (folderOut && Contains(folder, outFolder)) return true;
        *error = "the folder of the log " + log + " does not exist";
        return false;
    }
    // Proof that the log can be made there, before anything else is written.
    const std::string part = OwnPartName(asked.string());
    // A file made and removed again under the part name proves the log's folder takes new files.
    std::FILE* file = CreateNewFile(part, error);
    if (file == nullptr) return false;
    std::fclose(file);
    fs::remove(PathOf(part), code);
    return true;
}

bool WritePngFrame(const std::string& path, const std::vector<uint8_t>& rgb, const FrameShape& shape,
                   int level, std::string* error) {
    // The PNG is finished in the work folder and only then renamed into place, so its final name
    // never holds half a frame.
    const std::string part = WorkName(path, ".partial");
    std::FILE* file = CreateNewFile(part, error);
    if (file == nullptr) return false;
    if (!WritePngToFile(file, part, shape.Width(), shape.Height(), 3, rgb.data(), level, error) ||
        !MoveIntoPlace(part, path, error)) {
        std::remove(part.c_str());
        return false;
    }
    return true;
}

namespace {

struct PngJob {
    std::string path;
    std::vector<uint16_t> frame;
    FrameShape shape;
};

// Each waiting job holds its own copy of a 640 by 480 frame, 614,400 bytes, so at most eight of
// them keep the queue near 4.9 MB.
constexpr size_t MaxWaitingFrames = 8;
std::mutex QueueLock;
std::condition_variable QueueChanged;
std::deque<PngJob> Waiting;
std::vector<std::thread> Writers;
// FinishPngWriters waits for Busy to reach zero, because a job taken off the queue is not yet
// written.
int Busy = 0;  // jobs taken and not yet written
bool Stopping = false;
// Holds the first writer error only; later failures are dropped.
std::string FirstFailure;

// A writer leaves only when Stopping is set and the queue is empty. The rgb buffer is kept across
// jobs so it is not allocated again for every frame.
void WriteFrames() {
    std::vector<uint8_t> rgb;
    for (;;) {
        PngJob job;
        {
            std::unique_lock<std::mutex> lock(QueueLock);
            QueueChanged.wait(lock, [] { return Stopping || !Waiting.empty(); });
            if (Waiting.empty()) return;
            job = std::move(Waiting.front());
            Waiting.pop_front();
            Busy++;
        }
        // Wakes QueuePngFrame, which may be waiting for room in the queue.
        QueueChanged.notify_all();
        ShapeFrameRgb(job.frame.data(), job.shape, rgb);
        std::string error;
        const bool written = WritePngFrame(job.path, rgb, job.shape, PngFastLevel, &error);
        {
            std::lock_guard<std::mutex> lock(QueueLock);
            Busy--;
            if (!written && FirstFailure.empty()) FirstFailure = error;
        }
        // Wakes FinishPngWriters waiting for Busy to fall, and any producer waiting that should
        // now see a failure.
        QueueChanged.notify_all();
    }
}

}  // namespace

void StartPngWriters(int threads) {
    Stopping = false;
    FirstFailure.clear();
    for (int i = 0; i < threads; i++) Writers.emplace_back(WriteFrames);
}

// Blocks while eight frames wait. The error returned may come from an earlier frame rather than
// this one. The frame is copied, so the caller's buffer can change as soon as this returns.
bool QueuePngFrame(const std::string& path, const uint16_t* frame, const FrameShape& shape,
                   std::string* error) {
    std::unique_lock<std::mutex> lock(QueueLock);
    QueueChanged.wait(lock, [] { return Waiting.size() < MaxWaitingFrames || !FirstFailure.empty(); });
    if (!FirstFailure.empty()) {
        *error = FirstFailure;
        return false;
    }
    Waiting.push_back(PngJob{path, std::vector<uint16_t>(frame, frame + 640 * 480), shape});
    lock.unlock();
    QueueChanged.notify_all();
    return true;
}

// Waits until every queued frame is written or one has failed; after a failure, StopPngWriters
// drops the frames still waiting.
bool FinishPngWriters(std::string* error) {
    {
        std::unique_lock<std::mutex> lock(QueueLock);
        QueueChanged.wait(lock, [] { return (Waiting.empty() && Busy == 0) || !FirstFailure.empty(); });
    }
    StopPngWriters();
    if (!FirstFailure.empty()) {
        *error = FirstFailure;
        return false;
    }
    return true;
}

// The queue is cleared under the same lock that sets Stopping, so writers finish only the job in
// hand and then leave; join waits for them.
void StopPngWriters() {
    {
        std::lock_guard<std::mutex> lock(QueueLock);
        Stopping = true;
        Waiting.clear();
    }
    QueueChanged.notify_all();
    for (std::thread& writer : Writers) writer.join();
    Writers.clear();
}

// An empty PATH entry means the current folder: "/usr/bin::/bin" tries /usr/bin, then ".", then
// /bin. The loop runs while start equals the size, so a trailing separator also tries ".".
std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return "";
    std::string folders = path;
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(PathListSeparator, start);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        const std::string candidate = folder + "/" + name + ProgramSuffix;
        if (IsProgramFile(candidate)) return candidate;
        start = end + 1;
    }
    return "";
}

std::string FfmpegMissingText() {
    return std::string("ffmpeg is needed for video files and was not found on PATH (") + FfmpegAdvice +
           ", or give a folder ending in " + FolderEndingText + " for PNG frames and a WAV file)";
}

static std::string Extension(const std::string& path) { return PathOf(path).extension().string(); }

// extension() keeps the dot and is compared with case, so "film.MP4" is not a video name.
bool IsVideoName(const std::string& path) {
    const std::string e = Extension(path);
    return e == ".mp4" || e == ".mkv" || e == ".webm";
}

// A CRF of 24 for VP9 and 18 for x264; the maxima below are the top of each encoder's CRF scale.
int DefaultVideoQuality(const std::string& path) { return Extension(path) == ".webm" ? 24 : 18; }

int MaxVideoQuality(const std::string& path) { return Extension(path) == ".webm" ? 63 : 51; }

// Pictures are piped raw to one ffmpeg that writes a picture-only MP4 into the work folder, while
// the sound collects in a WAV beside it; FinishVideo then joins the two. On failure, what was
// opened so far is undone here or by AbandonVideo.
bool OpenVideo(VideoWriter& video, const std::string& path, const FrameShape& shape, int rateFrames,
               int rateSeconds, int quality, std::string* error) {
    video.path = path;
    video.shape = shape;
    video.rateFrames = rateFrames;
    video.rateSeconds = rateSeconds;
    video.ffmpeg = FindProgram("ffmpeg");
    if (video.ffmpeg.empty()) {
        *error = FfmpegMissingText();
        return false;
    }
    // ffmpeg writes only into the run's own work folder; the finished file is renamed into place.
    video.picturePath = WorkName("picture.mp4", "");
    video.logPath = WorkName("ffmpeg.log", "");
    video.partPath = WorkName("video" + Extension(path), "");
    video.log = CreateNewFileDescriptor(video.logPath, error);
    if (video.log < 0) return false;
    if (!OpenWav(video.sound, WorkName("sound.wav", ""), error)) return false;

    // The rate as the fraction it is (125/2 for 62.5): no rounding of the frames' times.
    const std::string rate = std::to_string(rateFrames) + "/" + std::to_string(rateSeconds);
    const std::string size = std::to_string(shape.Width()) + "x" + std::to_string(shape.Height());
    const std::string crf = std::to_string(quality >= 0 ? quality : DefaultVideoQuality(path));
    std::vector<std::string> arguments = {
        video.ffmpeg, "-hide_banner", "-nostats", "-loglevel", "error",      "-n", "-f", "rawvideo",
        "-pix_fmt",   "rgb565le",     "-s",       size,        "-framerate", rate, "-i", "pipe:0"};
    if (Extension(path) == ".webm") {
        // With -b:v 0, libvpx-vp9 runs in constant-quality mode, so the CRF alone sets the
        // quality.
        for (const char* a : {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-row-mt", "1",
                              "-b:v", "0", "-crf"}) {
            arguments.emplace_back(a);
        }
    } else {
        for (const char* a : {"-c:v", "libx264", "-preset", "veryfast", "-crf"}) arguments.emplace_back(a);
    }
    arguments.push_back(crf);
    // The picture alone in MP4, in its own default time scale (a multiple of the rate's, so exact);
    // the finished file gets the rate's own.
    for (const char* a : {"-pix_fmt", "yuv420p", "-f", "mp4"}) arguments.emplace_back(a);
    arguments.push_back(video.picturePath);
    video.process = Spawn(arguments, video.log, &video.pipe);
    if (video.process < 0) {
        *error = "cannot start " + video.ffmpeg + ": " + SystemReason();
        AbandonWav(video.sound);
        return false;
    }
    return true;
}

// The pixel buffer is static and shared by every call. On a broken pipe the pipe is closed before
// Reap, so ffmpeg sees the end of its input and can exit; its log's last line usually holds the
// reason.
bool AppendVideo(VideoWriter& video, const uint16_t* frame, const int16_t* samples, int frames,
                 std::string* error) {
    static std::vector<uint16_t> pixels;
    ShapeFrame565(frame, video.shape, pixels);
    if (!WriteAll(video.pipe, pixels.data(), pixels.size() * 2)) {
        const std::string reason = SystemReason();
        ClosePipe(video.pipe);
        video.pipe = -1;
        Reap(video.process);
        video.process = -1;
        const std::string said = LastLine(video.logPath);
        *error = "ffmpeg stopped taking frames: " + (said.empty() ? reason : said);
        return false;
    }
    return AppendWav(video.sound, samples, frames, error);
}

// Closing the pipe ends ffmpeg's input, so it finishes the picture file before Reap returns. A
// second ffmpeg then copies the picture stream and encodes the sound to suit the container.
bool FinishVideo(VideoWriter& video, std::string* error) {
    ClosePipe(video.pipe);
    video.pipe = -1;
    const bool encoded = Reap(video.process);
    video.process = -1;
    if (!encoded) {
        *error = "ffmpeg failed: " + LastLine(video.logPath);
        return false;
    }
    if (!FinishWav(video.sound, error)) return false;

    const std::string e = Extension(video.path);
    std::vector<std::string> arguments = {
        video.ffmpeg, "-hide_banner",   "-nostats", "-loglevel", "error", "-n",  "-i",   video.picturePath,
        "-i",         video.sound.path, "-map",     "0:v",       "-map",  "1:a", "-c:v", "copy"};
    if (e == ".webm") {
        for (const char* a : {"-c:a", "libopus", "-b:a", "160k", "-f", "webm"}) arguments.emplace_back(a);
    } else if (e == ".mkv") {
        for (const char* a : {"-c:a", "flac", "-f", "matroska"}) arguments.emplace_back(a);
    } else {
        // The MP4 track time scale is the rate's frame count, so frame times are exact whole
        // units: at 125/2 the scale is 125 and each frame lasts 2 units.
        for (const char* a :
             {"-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", "-video_track_timescale"}) {
            arguments.emplace_back(a);
        }
        arguments.push_back(std::to_string(video.rateFrames));
        for (const char* a : {"-f", "mp4"}) arguments.emplace_back(a);
    }
    arguments.push_back(video.partPath);
    const int64_t mux = Spawn(arguments, video.log, nullptr);
    const bool muxed = mux >= 0 && Reap(mux);
    // The picture and sound files are removed whether or not the join worked.
    std::remove(video.picturePath.c_str());
    std::remove(video.sound.path.c_str());
    if (!muxed) {
        *error = "ffmpeg failed: " + LastLine(video.logPath);
        std::remove(video.partPath.c_str());
        return false;
    }
    if (!MoveIntoPlace(video.partPath, video.path, error)) {
        std::remove(video.partPath.c_str());
        return false;
    }
    ClosePipe(video.log);
    video.log = -1;
    std::remove(video.logPath.c_str());
    return true;
}

// The pipe is closed and the encoder stopped before anything is removed. Removing a file that was
// never made only fails, so this can follow any point of OpenVideo or FinishVideo.
void AbandonVideo(VideoWriter& video) {
    if (video.pipe >= 0) ClosePipe(video.pipe);
    video.pipe = -1;
    // Nothing it would still encode is wanted.
    if (video.process > 0) StopProcess(video.process);
    if (video.process > 0) Reap(video.process);
    video.process = -1;
    if (video.log >= 0) ClosePipe(video.log);
    video.log = -1;
    AbandonWav(video.sound);
    std::remove(video.sound.path.c_str());
    std::remove(video.picturePath.c_str());
    std::remove(video.partPath.c_str());
    std::remove(video.logPath.c_str());
}
