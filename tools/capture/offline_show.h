// capture/offline_show.h: the show run on a virtual clock, one frame at a time, with its music
// mixed in step. The clock loop is the show's own (RunClockPass), driven as on a machine fast
// enough to pass through it every millisecond: a tick every 16 ms (62.5 ticks per second). A
// frame is taken every 1/fps second; frame f stands for the time f / fps and the sound heard
// then, and the scene drawn for it reads the play status of that sound.
#pragma once
#include <cstdint>
#include <string>

#include "shell/frame_clock.h"

// The eight scenes in show order: routine, a name for files and logs, and a tick at which a
// single frame shows what the scene is about.
struct ShowScene {
    ClockCallback routine;
    const char* name;
    int32_t tellingTick;
};
constexpr int ShowSceneCount = 8;
extern const ShowScene ShowScenes[ShowSceneCount];
// Index into ShowScenes, -1 for anything else.
int FindShowScene(ClockCallback routine);

// Sample frames of music from the start to the time of frame f: f * 48,000 / fps, rounded down.
uint64_t FrameStartSample(int64_t frame, int fps);
// Milliseconds from the start to frame f: f * 1,000 / fps, rounded down.
int64_t FrameMilliseconds(int64_t frame, int fps);

// Start-up and loading exactly as the show does them (start-up list, letterbox, music system and
// module, every asset). The working directory must hold the data. Once per process.
void StartOfflineShow();

// A new run from the beginning: timeline and clock back to their start, the module playing from
// its first row (looped as in the show, or once for a dry run whose end is the song's end).
// False with a reason when the module cannot be played.
bool BeginRun(int fps, bool loopSong, std::string* error);

struct FrameStep {
    int64_t frame;
    bool drawing;           // the music had started: ticks and drawing are on
    int drawnScene;         // ShowScenes index of the scene that drew, -1 before the start
    bool switched;          // this pass installed a later scene
    int newScene;           // the scene installed, when switched
    int32_t sceneTime;      // SceneTime after the pass (0 on a switch)
    int32_t tickCount;      // ticks since the clock started
    uint32_t position, row; // the play status the pass read
    bool songEnded;         // the song (played once) has ended by the end of this frame's sound
};

// Advances to the next frame: the clock's passes up to the frame's time, the frame's own pass
// (with drawing, or for a dry run only the scene switch every scene makes first), and the
// frame's sound. The picture is then OfflineFrame() (platform/screen_offline.h).
FrameStep StepFrame(bool draw);
// The sound of the frame last stepped: samples[2 * frames], stereo 16-bit at 48 kHz.
const int16_t* FrameSound(int* frames);

// Stops the module.
void EndRun();
