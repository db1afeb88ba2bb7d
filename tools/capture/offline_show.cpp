// capture/offline_show.cpp: the show on a virtual clock with its music mixed in step.
#include "capture/offline_show.h"

#include <vector>

#include "platform/music_player.h"
#include "platform/screen_offline.h"
#include "program/program.h"
#include "core/text.h"
#include "shell/music_start.h"
#include "show/timeline.h"

uint64_t FrameStartSample(int64_t frame, FrameRate rate) {
    return static_cast<uint64_t>(frame) * MusicSampleRate * static_cast<uint64_t>(rate.seconds) /
           static_cast<uint64_t>(rate.frames);
}

int64_t FrameMilliseconds(int64_t frame, FrameRate rate) { return frame * 1000 * rate.seconds / rate.frames; }

static FrameRate Rate;
static int64_t NextFrame = 0;
static int64_t LastMilliseconds = -1;  // the last virtual millisecond passed through
static bool MusicStarted = false;      // heard past row 0: ticks and drawing are on
static uint64_t RenderedSamples = 0;
static std::vector<int16_t> PendingSound;  // rendered, not handed out; starts at a frame's start
static std::vector<int16_t> StepSound;     // the last frame's sound

void StartOfflineShow() {
    SetArguments(0, nullptr);
    StartModules();
    LoadShow();
}

bool BeginRun(FrameRate rate, bool loopSong, std::string* error) {
    InitTimeline();
    InitFrameClock();
    TickCallback.store(AdvanceSceneTime);
    DrawCallback.store(SceneIntroLogo);
    // StartFrameClock without its thread: this module is the clock loop.
    TickRate = 60;
    LastTickTime = 0;
    SetOfflineMilliseconds(0);
    PlayHandle = MIDASplayModule(MusicModule, loopSong);
    if (PlayHandle == 0) {
        *error = MIDASgetErrorMessage(MIDASgetLastError());
        return false;
    }
    PlayStatus = MIDASplayStatus{};
    Rate = rate;
    NextFrame = 0;
    LastMilliseconds = -1;
    MusicStarted = false;
    RenderedSamples = 0;
    PendingSound.clear();
    StepSound.clear();
    return true;
}

void EndRun() { MIDASstopModule(PlayHandle); }

// Mixes the music on up to (not including) sample frame `end`.
static void RenderSoundTo(uint64_t end) {
    if (end <= RenderedSamples) return;
    const uint64_t count = end - RenderedSamples;
    const size_t old = PendingSound.size();
    PendingSound.resize(old + count * 2);
    RenderMusic(PendingSound.data() + old, static_cast<int>(count));
    RenderedSamples = end;
}

// The sound heard at millisecond m is sample frame m * 48: the status queries of a pass at m
// read the tick that holds it, however far the mixing has gone ahead.
static void HearMillisecond(int64_t milliseconds) {
    const uint64_t sample = static_cast<uint64_t>(milliseconds) * (MusicSampleRate / 1000);
    RenderSoundTo(sample + 1);
    SetHeardMusicSample(sample);
}

// The body's wait for the music, one query per millisecond as the show polls. Like the show, it
// gives up waiting after a while.
static void CheckMusicStart(int64_t milliseconds) {
    if (MusicStarted) return;
    MIDASgetPlayStatus(PlayHandle, &PlayStatus);
    if (PlayStatus.row != 0 || milliseconds >= MusicStartWaitMilliseconds) {
        MusicStarted = true;
        TickEnabled.store(true);
    }
}

// One pass of the clock loop at the millisecond: the ticks due, then the scene's pass, drawn or
// (as the passes between frames) only its first step, the switch test. True when it switched.
static bool Pass(int64_t milliseconds, bool draw, FrameStep& step) {
    const ClockCallback before = DrawCallback.load();
    DrawEnabled.store(draw);
    SetOfflineMilliseconds(static_cast<uint32_t>(milliseconds));
    RunClockPass(static_cast<uint32_t>(milliseconds));
    if (!draw && MusicStarted) SwitchScene();
    const ClockCallback after = DrawCallback.load();
    if (after == before) return false;
    if (step.switchCount < MaxStepSwitches) {
        step.switches[step.switchCount++] = {FindShowScene(after), milliseconds, TickCount,
                                             PlayStatus.position, PlayStatus.row};
    }
    return true;
}

FrameStep StepFrame(bool draw) {
    FrameStep step{};
    step.frame = NextFrame;
    const int64_t now = FrameMilliseconds(NextFrame, Rate);
    const uint64_t firstSample = FrameStartSample(NextFrame, Rate);
    const uint64_t endSample = FrameStartSample(NextFrame + 1, Rate);

    // Every millisecond up to the frame's time: the wait for the music, then the ticks due and
    // the switch test. On a machine this fast the show also draws in each of them; those frames
    // are not taken.
    for (int64_t m = LastMilliseconds + 1; m < now; m++) {
        HearMillisecond(m);
        CheckMusicStart(m);
        Pass(m, false, step);
    }
    HearMillisecond(now);
    CheckMusicStart(now);
    step.drawing = MusicStarted;
    const bool drawn = MusicStarted && draw;
    // The scene that switches draws once more at its time 0; on a fast machine's screen the next
    // pass, the new scene at its own time 0, replaces that picture long before it is seen.
    if (Pass(now, drawn, step) && drawn) Pass(now, true, step);
    step.drawnScene = MusicStarted ? FindShowScene(DrawCallback.load()) : -1;
    step.sceneTime = SceneTime;
    LastMilliseconds = now;

    RenderSoundTo(endSample);
    const size_t values = static_cast<size_t>(endSample - firstSample) * 2;
    StepSound.assign(PendingSound.begin(), PendingSound.begin() + static_cast<std::ptrdiff_t>(values));
    PendingSound.erase(PendingSound.begin(), PendingSound.begin() + static_cast<std::ptrdiff_t>(values));
    step.songEnded = MusicSongEnded();
    NextFrame++;
    return step;
}

const int16_t* FrameSound(int* frames) {
    *frames = static_cast<int>(StepSound.size() / 2);
    return StepSound.data();
}
