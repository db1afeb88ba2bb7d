// show/timeline.h: the eight scenes and the switch table that moves from one to the next when the
// song reaches a scene's order position (and row).
#pragma once
#include <cstdint>

// Ticks since the current scene began: 0 at start, +1 per tick up to INT32_MAX (where it stays;
// 414 days of one scene), 0 again when a scene starts.
// Clock thread only.
extern int32_t SceneTime;

// One once-flag per row of the switch table; a row fires at most once per run.
constexpr int SceneSwitchCount = 7;
extern bool SceneSwitched[SceneSwitchCount];

// Start-up: SceneTime 0, every once-flag off.
void InitTimeline();

// The tick callback: SceneTime + 1, held at INT32_MAX.
void AdvanceSceneTime();

// The first step of every scene: asks the music for its position and row and, for each row of the
// switch table that matches and has not fired, installs that row's scene as DrawCallback and sets
// SceneTime to 0. The scene that made the switch still draws this pass, at SceneTime 0.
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
