// capture/offline_show.h: the show run on a virtual clock, one frame at a time, with its music
// mixed in step. The clock loop is the show's own (RunClockPass), driven as on a machine fast
// enough to pass through it every millisecond: a tick every 16 ms (62.5 ticks per second), and
// the scene switch test on every pass. A frame is taken every 1/fps second; frame f stands for
// the time f / fps and the sound heard then. Every pass reads the play status of the sound heard
// at its millisecond, so the switches fall on the same millisecond at every frame rate.
#pragma once
#include <cstdint>
#include <string>

#include "shell/frame_clock.h"
#include "show/timeline.h"  // ShowScenes: the scenes by name

// Frames per second as a fraction: frames every seconds seconds (60 / 1, or 125 / 2 for 62.5).
struct FrameRate {
    int frames = 60;
    int seconds = 1;
};
// Sample frames of music from the start to the time of frame f: f * 48,000 / fps, rounded down.
uint64_t FrameStartSample(int64_t frame, FrameRate rate);
// Milliseconds from the start to frame f: f * 1,000 / fps, rounded down.
int64_t FrameMilliseconds(int64_t frame, FrameRate rate);

// Start-up and loading exactly as the show does them (start-up list, letterbox, music system and
// module, every asset). The working directory must hold the data. Once per process.
void StartOfflineShow();

// A new run from the beginning: timeline and clock back to their start, the module playing from
// its first row (looped as in the show, or once for a dry run whose end is the song's end).
// False with a reason when the module cannot be played.
bool BeginRun(FrameRate rate, bool loopSong, std::string* error);

// A scene switch made by one pass.
struct SceneSwitch {
    int scene;               // ShowScenes index of the scene installed
    int64_t milliseconds;    // the pass's time
    int32_t tickCount;       // ticks since the clock started
    uint32_t position, row;  // the play status the pass read
};
// Passes in one frame step that can switch: every row of the switch table fires once per run.
constexpr int MaxStepSwitches = 8;

struct FrameStep {
    int64_t frame;
    bool drawing;       // the music had started: ticks and drawing are on
    int drawnScene;     // ShowScenes index of the scene the frame shows, -1 before the start
    int32_t sceneTime;  // SceneTime of the frame
    int switchCount;    // switches since the last frame, up to and including this one's
    SceneSwitch switches[MaxStepSwitches];
    bool songEnded;  // the song (played once) has ended by the end of this frame's sound
};

// Advances to the next frame: the clock's passes up to the frame's time, each with the scene
// switch test, then the frame's own pass (with drawing, or for a dry run without), and the
// frame's sound. When the frame's own pass switches scenes, the next pass is drawn too (the new
// scene at its time 0) and that one is the frame, as a fast machine's screen would show it. The
// picture is then OfflineFrame() (platform/screen_offline.h).
FrameStep StepFrame(bool draw);
// The sound of the frame last stepped: samples[2 * frames], stereo 16-bit at 48 kHz.
const int16_t* FrameSound(int* frames);

// Stops the module.
void EndRun();
