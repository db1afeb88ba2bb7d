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

const ShowScene ShowScenes[ShowSceneCount] = {
    // routine, drawing, name, switch position and row, still tick: what the still shows
    {SceneIntroLogo, DrawIntroLogo, "intro-logo", 0, 0, 300},      // full size, the white gone
    {SceneCredits, DrawCredits, "credits", 5, 0, 1000},            // a name amid the ripples
    {SceneSecondLogo, DrawSecondLogo, "second-logo", 13, 0, 200},  // settled, before its flash
    {SceneShrooms, DrawShrooms, "shrooms", 17, 0, 1080},           // the flare between the two
    {SceneLand, DrawLand, "land", 29, 0, 3500},                    // the river, a mushroom's hill
    {SceneTitle, DrawTitle, "title", 49, 0, 1000},                 // glowing, between two flashes
    {SceneGreetings, DrawGreetings, "greetings", 60, 32, 600},     // the second banner, close by
    {SceneFinale, DrawFinale, "finale", 68, 32, 300},              // the plain picture, faded out
};

int FindShowScene(ClockCallback routine) {
    for (int i = 0; i < ShowSceneCount; i++) {
        if (ShowScenes[i].routine == routine) return i;
    }
    return -1;
}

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
        const ShowScene& row = ShowScenes[i + 1];
        if (PlayStatus.position == row.position && PlayStatus.row >= row.firstRow && !SceneSwitched[i]) {
            DrawCallback.store(row.routine);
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
