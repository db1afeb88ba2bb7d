// show/timeline.cpp: scene switching by song position, and the common frame of every scene.
#include "show/timeline.h"

#include "shell/display.h"
#include "shell/frame_clock.h"
#include "core/memory.h"
#include "shell/music_start.h"

int32_t SceneTime = 0;
bool SceneSwitched[SceneSwitchCount] = {};

struct SceneSwitchRow {
    uint32_t position;  // order position, compared for equality
    uint32_t firstRow;  // the row must be at least this (0: any row)
    ClockCallback scene;
};

static const SceneSwitchRow SwitchTable[SceneSwitchCount] = {
    {5, 0, SceneCredits},   {13, 0, SceneSecondLogo}, {17, 0, SceneShrooms},
    {29, 0, SceneLand},     {49, 0, SceneTitle},      {60, 32, SceneGreetings},
    {68, 32, SceneFinale},
};

// The finale fades the first channels of the song over its first 255 ticks.
constexpr uint32_t FadedChannels = 24;
constexpr int32_t FinaleFadeTicks = 255;

void InitTimeline() {
    SceneTime = 0;
    for (bool& flag : SceneSwitched) flag = false;
}

void AdvanceSceneTime() { SceneTime++; }

void SwitchScene() {
    MIDASgetPlayStatus(PlayHandle, &PlayStatus);
    // Every row is tested on every pass, so two rows matching at once both fire and the later
    // one's scene is the one installed.
    for (int i = 0; i < SceneSwitchCount; i++) {
        const SceneSwitchRow& row = SwitchTable[i];
        if (PlayStatus.position == row.position && PlayStatus.row >= row.firstRow &&
            !SceneSwitched[i]) {
            DrawCallback.store(row.scene);
            SceneTime = 0;
            SceneSwitched[i] = true;
        }
    }
}

// Until a scene's own drawing is in, its view stays black.
static void DrawBlankView() { FastClear(FrameBuffer.pixels, ViewBytes); }

void SceneIntroLogo() {
    SwitchScene();
    ApplyLetterbox();
    DrawBlankView();
    PresentFrame();
}

void SceneCredits() {
    SwitchScene();
    ApplyLetterbox();
    DrawBlankView();
    PresentFrame();
}

void SceneSecondLogo() {
    SwitchScene();
    ApplyLetterbox();
    DrawBlankView();
    PresentFrame();
}

void SceneShrooms() {
    SwitchScene();
    ApplyLetterbox();
    DrawBlankView();
    PresentFrame();
}

void SceneLand() {
    SwitchScene();
    ApplyLetterbox();
    DrawBlankView();
    PresentFrame();
}

void SceneTitle() {
    SwitchScene();
    ApplyLetterbox();
    DrawBlankView();
    PresentFrame();
}

void SceneGreetings() {
    SwitchScene();
    ApplyLetterbox();
    DrawBlankView();
    PresentFrame();
}

void SceneFinale() {
    SwitchScene();
    ApplyLetterbox();
    DrawBlankView();
    if (SceneTime < FinaleFadeTicks) {
        // Level 63 for ticks 0 to 3, one step down every 4 ticks, 0 from tick 252; after that no
        // more calls, and every channel stays silent while the song plays on.
        const uint32_t level = static_cast<uint32_t>(FinaleFadeTicks - SceneTime) / 4;
        for (uint32_t channel = 0; channel < FadedChannels; channel++)
            MIDASfadeMusicChannel(PlayHandle, channel, level);
    }
    PresentFrame();
}
