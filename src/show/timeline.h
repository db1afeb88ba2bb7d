#pragma once
#include <cstdint>
extern int32_t SceneTime;
void AdvanceSceneTime();
void SceneIntroLogo();
