#include "show/timeline.h"
#include "shell/display.h"
int32_t SceneTime = 0;
void AdvanceSceneTime() { SceneTime++; }
void SceneIntroLogo() {
    ApplyLetterbox();
    PresentFrame();
}
