// web/still.cpp: the page's test entry (index.html?at=SCENE:TICK[,SCENE:TICK...]): the show run
// on the capture tool's virtual clock (tools/capture/offline_show.cpp), as `yrd-capture --at`
// runs it, up to the first frame each scene asked for draws at or past its tick. Those frames go
// to the page as the RGB565 words the show drew.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "capture/offline_show.h"
#include "platform/music_player.h"
#include "platform/screen_offline.h"
#include "show/random.h"

namespace {

[[noreturn]] void Fail(const std::string& message) {
    EM_ASM(
        {
            if (Module.yrdStillFailed) Module.yrdStillFailed(UTF8ToString($0));
        },
        message.c_str());
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    // SCENE:TICK[,SCENE:TICK...]: one pass through the show draws them all.
    struct Target {
        int scene;
        long tick;
        bool drawn;
    };
    Target targets[ShowSceneCount * 4];
    int count = 0;
    std::string list = argc > 1 ? argv[1] : "";
    for (size_t from = 0; from <= list.size() && count < ShowSceneCount * 4;) {
        size_t comma = list.find(',', from);
        if (comma == std::string::npos) comma = list.size();
        const std::string wanted = list.substr(from, comma - from);
        from = comma + 1;
        const size_t colon = wanted.find(':');
        int scene = -1;
        for (int i = 0; i < ShowSceneCount && colon != std::string::npos; i++) {
            if (wanted.compare(0, colon, ShowScenes[i].name) == 0 && std::strlen(ShowScenes[i].name) == colon)
                scene = i;
        }
        char* end = nullptr;
        const long tick = colon == std::string::npos ? -1 : std::strtol(wanted.c_str() + colon + 1, &end, 10);
        if (scene < 0 || tick < 0 || end == nullptr || *end != '\0')
            Fail("at=SCENE:TICK, not \"" + wanted + "\"");
        targets[count++] = {scene, tick, false};
    }

    StartOfflineShow();
    std::string error;
    if (!BeginRun(FrameRate{60, 1}, true, &error)) Fail("the music cannot be played: " + error);
    SetRandomSeed(DefaultRandomSeed);
    int left = count;
    // Bounded as a show is: ten minutes.
    for (int64_t f = 0; f < 60 * 600 && left > 0; f++) {
        const FrameStep step = StepFrame(true);
        if (MusicModuleStalled())
            Fail(std::string("the music cannot be played: ") + MIDASgetErrorMessage(MIDASgetLastError()));
        for (int t = 0; t < count; t++) {
            Target& target = targets[t];
            if (target.drawn || !step.drawing || step.drawnScene != target.scene ||
                step.sceneTime < target.tick) {
                continue;
            }
            EM_ASM(
                {
                    if (Module.yrdStill) Module.yrdStill($0, $1, $2, $3);
                },
                OfflineFrame(), t, target.scene, step.sceneTime);
            target.drawn = true;
            left--;
        }
    }
    if (left > 0) Fail("the show never draws every frame of " + list);
    EM_ASM({
        if (Module.yrdStillsDone) Module.yrdStillsDone();
    });
    return 0;
}
