// tests/golden/golden_frames.cpp: the lines of the golden table of frames.
#include "golden/golden_frames.h"

#include <cstdio>

#include "capture/offline_show.h"
#include "core/frame_buffer.h"
#include "platform/screen_offline.h"
#include "show/random.h"

// Each 16-bit word goes into the FNV-1a hash as two bytes, low byte first. So 0x6f66 feeds 0x66
// and then 0x6f. Each byte is XORed in and then multiplied by the FNV prime, starting from the FNV
// offset basis. A count of 0 returns the offset basis unchanged, and that is the value the tests
// expect for the empty input.
uint32_t FrameHash(const uint16_t* pixels, int count) {
    uint32_t hash = 2166136261u;
    for (int i = 0; i < count; i++) {
        hash = (hash ^ (pixels[i] & 0xFFu)) * 16777619u;
        hash = (hash ^ (pixels[i] >> 8)) * 16777619u;
    }
    return hash;
}

const char* const GoldenTableHeader =
    "# The golden table of frames: the default data set (yrd-make-data) as the capture draws it,\n"
    "# each 640 x 480 RGB565 frame by its FNV-1a hash (32 bits, over the frame's bytes, each pixel\n"
    "# low byte first). Every build's tests check it. Made again by `make golden`; a change that\n"
    "# alters pixels on purpose updates it in the same commit and says why.\n"
    "# still SCENE TICK HASH: the scene's still at 60 frames a second, as yrd-capture --stills\n"
    "#   writes it (TICK: the scene's tick drawn).\n"
    "# frame SECONDS SCENE TICK HASH: one frame every two seconds, from a capture at that rate.\n";

namespace {

// This is the pixel count of one frame, which is what FrameHash is given for every hashed frame.
constexpr int FrameWords = FrameWidth * FrameHeight;
// A run that never reaches what it looks for stops here (virtual time).
constexpr int64_t MaxSeconds = 10 * 60;
// The finale's music fades out over 255 ticks; the default capture holds its picture 5 s more
// (313 ticks at 62.5 a second).
constexpr int32_t FinaleEndTick = 255 + 313;

// A scene of -1 prints "-" with tick 0, so frames before any scene draws still have four fields.
// The hash always takes eight lowercase hex digits with leading zeros, and text longer than the
// 128-byte buffer is cut.
std::string Line(const std::string& head, int scene, int32_t tick, uint32_t hash) {
    char text[128];
    std::snprintf(text, sizeof text, "%s %s %d %08x\n", head.c_str(),
                  scene >= 0 ? ShowScenes[scene].name : "-", scene >= 0 ? tick : 0, hash);
    return text;
}

// The show started, false when this process has made its run already.
bool StartRun() {
    // The flag lives for the whole process, so once either run has started, both runs refuse to
    // start the show again.
    static bool started = false;
    if (started) return false;
    started = true;
    StartOfflineShow();
    return true;
}

const char* const SecondRun = "a second run in one process: each golden run needs a process of its own\n";

}  // namespace

// Lines are kept by scene index, so the output is in scene order whichever still is reached first.
// A scene that never reaches its still tick within 36000 frames (600 s at 60 a second) adds an
// empty string. The loop ends early once every scene has its line.
std::string GoldenStills() {
    std::string error, lines[ShowSceneCount];
    if (!StartRun()) return SecondRun;
    if (!BeginRun(FrameRate{60, 1}, true, &error)) return "the music cannot be played: " + error + "\n";
    SetRandomSeed(DefaultRandomSeed);
    int left = ShowSceneCount;
    for (int64_t f = 0; f < 60 * MaxSeconds && left > 0; f++) {
        const FrameStep step = StepFrame(true);
        const int scene = step.drawnScene;
        // Frames not drawn, frames with no scene, scenes already recorded and frames before the
        // still tick are passed over. The first frame at or past the still tick records the tick
        // actually drawn, which may be later than stillTick.
        if (!step.drawing || scene < 0 || !lines[scene].empty() || step.sceneTime < ShowScenes[scene].stillTick)
            continue;
        lines[scene] = Line("still", scene, step.sceneTime, FrameHash(OfflineFrame(), FrameWords));
        left--;
    }
    // EndRun is reached both when every still was found and when the time limit ran out.
    EndRun();
    std::string all;
    for (const std::string& line : lines) all += line;
    return all;
}

std::string GoldenEveryTwoSeconds() {
    std::string error, all;
    if (!StartRun()) return SecondRun;
    if (!BeginRun(FrameRate{1, 2}, true, &error)) return "the music cannot be played: " + error + "\n";
    SetRandomSeed(DefaultRandomSeed);
    // At one frame every two seconds, frame f is at 2f seconds, so at most 300 frames are drawn.
    for (int64_t f = 0; f < MaxSeconds / 2; f++) {
        const FrameStep step = StepFrame(true);
        // When nothing is drawn, the scene becomes -1, so Line writes "-" and 0 whatever
        // drawnScene holds.
        const int scene = step.drawing ? step.drawnScene : -1;
        all += Line("frame " + std::to_string(2 * f), scene, step.sceneTime, FrameHash(OfflineFrame(), FrameWords));
        // The line is appended before the break, so the table's last line is the first finale
        // frame at or past FinaleEndTick.
        if (scene == ShowSceneCount - 1 && step.sceneTime >= FinaleEndTick) break;
    }
    EndRun();
    return all;
}
