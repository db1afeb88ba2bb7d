// show/timeline.h: the eight scenes, the one table that describes them, and the switching that
// moves from one to the next when the song reaches a scene's order position (and row).
#pragma once
#include <cstdint>

#include "shell/frame_clock.h"

// Ticks since the current scene began: 0 at start, +1 per tick up to INT32_MAX (where it stays;
// 414 days of one scene), 0 again when a scene starts.
// Clock thread only.
extern int32_t SceneTime;

// One scene of the show. Everything that names a scene or knows when it starts reads ShowScenes:
// the switching below, the capture tool and the web page's stills, the data maker's music, the
// tests and the benchmarks.
struct ShowScene {
    ClockCallback routine;  // installed as DrawCallback: the whole pass, switch test to present
    void (*draw)();         // the scene's drawing alone, at SceneTime, into the letterbox view
    const char* name;       // for files, logs and `yrd-capture --at NAME:TICK`: "intro-logo" ...
    uint32_t position;      // the switch: the order position, compared for equality, and the
    uint32_t firstRow;      // row the song must have reached (0: any); the first scene starts with
                            // the music instead, at position 0, row 0
    int32_t stillTick;      // a tick of its own clock at which one frame shows what it is about
};
constexpr int ShowSceneCount = 8;
// In show order. Row k of the switch table is ShowScenes[k + 1].
extern const ShowScene ShowScenes[ShowSceneCount];
// Index into ShowScenes of the scene whose routine this is; -1 for anything else.
int FindShowScene(ClockCallback routine);

// One once-flag per row of the switch table; a row fires at most once per run.
constexpr int SceneSwitchCount = ShowSceneCount - 1;
extern bool SceneSwitched[SceneSwitchCount];

// Start-up: SceneTime 0, every once-flag off.
void InitTimeline();

// The tick callback: SceneTime + 1, held at INT32_MAX.
void AdvanceSceneTime();

// The first step of every scene: asks the music for its position and row and, for each row of the
// switch table (the scenes after the first, in order) that matches and has not fired, installs
// that row's scene as DrawCallback and sets SceneTime to 0. The scene that made the switch still
// draws this pass, at SceneTime 0.
void SwitchScene();

// The scenes, in show order. Each draws and presents one frame per call.
void SceneIntroLogo();
void SceneCredits();
void SceneSecondLogo();
void SceneShrooms();
void SceneLand();
void SceneTitle();
void SceneGreetings();
void SceneFinale();
