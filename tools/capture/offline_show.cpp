// capture/offline_show.cpp: the show on a virtual clock with its music mixed in step.
#include "capture/offline_show.h"

#include <vector>

#include "platform/music_player.h"
#include "platform/screen_offline.h"
#include "program/program.h"
#include "core/text.h"
#include "shell/music_start.h"
#include "show/timeline.h"

const ShowScene ShowScenes[ShowSceneCount] = {
    {SceneIntroLogo, "intro-logo", 300},     // the logo at full size, the white gone
    {SceneCredits, "credits", 1000},         // a name in the middle of the ripples
    {SceneSecondLogo, "second-logo", 200},   // settled at full size, before its flash
    {SceneShrooms, "shrooms", 1080},         // both close by, the light's flare between them
    {SceneLand, "land", 3500},               // over the river towards a mushroom on its hill
    {SceneTitle, "title", 1000},             // the glowing title between two flashes
    {SceneGreetings, "greetings", 600},      // the second banner read from close by
    {SceneFinale, "finale", 300},            // the plain picture, the music faded
};

int FindShowScene(ClockCallback routine) {
    for (int i = 0; i < ShowSceneCount; i++) {
        if (ShowScenes[i].routine == routine) return i;
    }
    return -1;
}

uint64_t FrameStartSample(int64_t frame, int fps) {
    return static_cast<uint64_t>(frame) * MusicSampleRate / static_cast<uint64_t>(fps);
}

int64_t FrameMilliseconds(int64_t frame, int fps) { return frame * 1000 / fps; }

static int Fps = 60;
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

bool BeginRun(int fps, bool loopSong, std::string* error) {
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
    Fps = fps;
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

// The body's wait for the music, one query per millisecond as the show polls: the sound heard at
// millisecond m is sample frame m * 48. Like the show, it gives up waiting after a while.
static void CheckMusicStart(int64_t milliseconds) {
    if (MusicStarted) return;
    RenderSoundTo(static_cast<uint64_t>(milliseconds) * (MusicSampleRate / 1000) + 1);
    MIDASgetPlayStatus(PlayHandle, &PlayStatus);
    if (PlayStatus.row != 0 || milliseconds >= MusicStartWaitMilliseconds) {
        MusicStarted = true;
        TickEnabled.store(true);
    }
}

static void Pass(int64_t milliseconds, bool draw) {
    DrawEnabled.store(draw);
    SetOfflineMilliseconds(static_cast<uint32_t>(milliseconds));
    RunClockPass(static_cast<uint32_t>(milliseconds));
}

FrameStep StepFrame(bool draw) {
    FrameStep step{};
    step.frame = NextFrame;
    const int64_t now = FrameMilliseconds(NextFrame, Fps);
    const uint64_t firstSample = FrameStartSample(NextFrame, Fps);
    const uint64_t endSample = FrameStartSample(NextFrame + 1, Fps);

    // Every millisecond up to the frame's time: the wait for the music, then the ticks due. On a
    // machine this fast the show also draws in each of them; those frames are not taken, and
    // their status queries would switch scenes no earlier than the frame's own query does.
    for (int64_t m = LastMilliseconds + 1; m < now; m++) {
        CheckMusicStart(m);
        Pass(m, false);
    }
    CheckMusicStart(now);
    // The status the frame's scene reads is that of the frame's first sample.
    RenderSoundTo(firstSample + 1);
    const ClockCallback before = DrawCallback.load();
    step.drawing = MusicStarted;
    step.drawnScene = MusicStarted ? FindShowScene(before) : -1;
    Pass(now, MusicStarted && draw);
    // A dry run makes only the first step of every scene.
    if (MusicStarted && !draw) SwitchScene();
    const ClockCallback after = DrawCallback.load();
    step.switched = after != before;
    step.newScene = FindShowScene(after);
    step.sceneTime = SceneTime;
    step.tickCount = TickCount;
    step.position = PlayStatus.position;
    step.row = PlayStatus.row;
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
