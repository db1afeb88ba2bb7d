// show/timeline.cpp: scene switching by song position, and the common frame of every scene.
#include "show/timeline.h"

#include <cstdint>

#include "shell/display.h"
#include "shell/frame_clock.h"
#include "shell/music_start.h"
#include "show/scenes_3d.h"
#include "show/scenes_logo.h"
#include "show/scenes_warp.h"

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

void InitTimeline() {
    SceneTime = 0;
    for (bool& flag : SceneSwitched) flag = false;
}

void AdvanceSceneTime() {
    if (SceneTime < INT32_MAX) SceneTime++;
}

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

// Every scene has the same frame: the switch test, the letterbox view, the scene's drawing with
// SceneTime as its clock, the whole frame presented.
static void RunScenePass(void (*draw)()) {
    SwitchScene();
    ApplyLetterbox();
    draw();
    PresentFrame();
}

void SceneIntroLogo() { RunScenePass(DrawIntroLogo); }
void SceneCredits() { RunScenePass(DrawCredits); }
void SceneSecondLogo() { RunScenePass(DrawSecondLogo); }
void SceneShrooms() { RunScenePass(DrawShrooms); }
void SceneLand() { RunScenePass(DrawLand); }
void SceneTitle() { RunScenePass(DrawTitle); }
void SceneGreetings() { RunScenePass(DrawGreetings); }
void SceneFinale() { RunScenePass(DrawFinale); }
