// yrd-bench-effects: whole-view costs of the 2D effects, each also as a ratio to a memcpy of the
// same 460,800 bytes measured in the same run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "effects/colour_tables.h"
#include "effects/post_effects.h"
#include "effects/sprite.h"
#include "core/frame_buffer.h"
#include "core/memory.h"
#include "core/processor.h"
#include "show/scenes_warp.h"

namespace {

constexpr int W = 640, H = 360;
constexpr size_t ViewPixels = size_t(W) * H;

// Best of many short batches: the machine is shared, and the fastest batch is the one least
// disturbed by others.
double MicrosecondsPerCall(const std::function<void()>& work) {
    using Clock = std::chrono::steady_clock;
    for (int i = 0; i < 10; ++i) work();
    double best = 1e30;
    for (int batch = 0; batch < 150; ++batch) {
        const auto start = Clock::now();
        constexpr int Calls = 4;
        for (int i = 0; i < Calls; ++i) work();
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / Calls;
        best = std::min(best, us);
    }
    return best;
}

volatile uint16_t Sink;

}  // namespace

int main() {
    // The fast paths up to the cap YRD_SIMD names, and the tier each kernel took.
    SelectKernels(SimdCapFromEnvironment());
    char tiers[512];
    FormatKernelTiers(tiers, sizeof tiers);
    std::printf("kernels: %s\n", tiers);
    InitColourTables();
    FrameBuffer.width = W;
    FrameBuffer.height = H;
    std::mt19937 random(1);
    std::vector<uint16_t> view(ViewPixels), picture(ViewPixels), white(ViewPixels, 0xFFFF), copy(ViewPixels);
    std::vector<uint8_t> mask(ViewPixels);
    for (auto& p : picture) p = random() % 8 == 0 ? 0 : static_cast<uint16_t>(random());
    for (auto& m : mask) m = static_cast<uint8_t>(random());
    std::copy(picture.begin(), picture.end(), view.begin());

    // A rough grid of 41 x 24 points inside the picture: every point moved on its own by up to 6
    // pixels each way, so the cells shear and tilt far more than the scenes' smooth grids do.
    int gu[41][24], gv[41][24];
    WarpPoint grid[41][24];
    for (int i = 0; i <= 40; ++i)
        for (int j = 0; j <= 23; ++j) {
            gu[i][j] = std::clamp(16 * i + static_cast<int>(random() % 13) - 6, 0, 639);
            gv[i][j] = std::clamp(std::min(16 * j, 359) + static_cast<int>(random() % 13) - 6, 0, 359);
            grid[i][j] = {gu[i][j], gv[i][j]};
        }

    // The grids the two warp scenes draw, at ticks spread over each scene (a different one on
    // every call, as the scenes give them).
    constexpr int SceneGrids = 16;
    std::vector<WarpPoint> creditsGrids(SceneGrids * GridColumns * GridRows), titleGrids(creditsGrids.size());
    for (int g = 0; g < SceneGrids; ++g) {
        UpdateCreditsGrid(g * 1550 / SceneGrids);
        std::memcpy(&creditsGrids[g * GridColumns * GridRows], WarpGrid, sizeof WarpGrid);
        UpdateTitleGrid(g * 1698 / SceneGrids);
        std::memcpy(&titleGrids[g * GridColumns * GridRows], WarpGrid, sizeof WarpGrid);
    }
    int nextGrid = 0;

    // The copy goes into the view itself, the buffer the rows below draw into, from the picture
    // they read: the same two buffers, so their place in the caches is the same too.
    auto copyView = [&] {
        std::memcpy(view.data(), picture.data(), ViewBytes);
        Sink = view[static_cast<size_t>(random() % ViewPixels)];
    };
    double memcpyUs = MicrosecondsPerCall(copyView);

    struct Row {
        const char* name;
        std::function<void()> work;
    };
    int level = 1;
    const Row rows[] = {
        {"FastMove (MMX path)",
         [&] {
             MmxAvailable = true;
             FastMove(picture.data(), copy.data(), ViewBytes);
         }},
        {"FastMove (plain path)",
         [&] {
             MmxAvailable = false;
             FastMove(picture.data(), copy.data(), ViewBytes);
         }},
        {"CrossFade toward white (MMX variant)",
         [&] {
             MmxAvailable = true;
             CrossFade(view.data(), picture.data(), white.data(), level = level % 253 + 1, ViewBytes);
         }},
        {"CrossFade toward white (plain variant)",
         [&] {
             MmxAvailable = false;
             CrossFade(view.data(), picture.data(), white.data(), level = level % 253 + 1, ViewBytes);
         }},
        {"CrossFade in place (MMX variant)",
         [&] {
             MmxAvailable = true;
             CrossFade(view.data(), view.data(), white.data(), 3, ViewBytes);
         }},
        {"MaskWipe",
         [&] { MaskWipe(view.data(), mask.data(), 0xFFFF, level = (level + 37) % 256, ViewBytes); }},
        {"DrawWarpGrid, 920 cells, rough grid",
         [&] {
             for (int i = 0; i < 40; ++i)
                 for (int j = 0; j < 23; ++j)
                     DrawWarpGrid(view.data(), picture.data(), j < 22 ? 16 : 8, 16 * i, 16 * j, gu[i][j],
                                  gv[i][j], gu[i + 1][j], gv[i + 1][j], gu[i][j + 1], gv[i][j + 1],
                                  gu[i + 1][j + 1], gv[i + 1][j + 1]);
         }},
        {"DrawWarpCells, the rough grid in one call",
         [&] { DrawWarpCells(view.data(), picture.data(), &grid[0][0], 40, 23, 8); }},
        {"DrawWarpCells, the credits scene's grids",
         [&] {
             nextGrid = (nextGrid + 1) % SceneGrids;
             DrawWarpCells(view.data(), picture.data(), &creditsGrids[nextGrid * GridColumns * GridRows], 40,
                           23, 8);
         }},
        {"DrawWarpCells, the title scene's grids",
         [&] {
             nextGrid = (nextGrid + 1) % SceneGrids;
             DrawWarpCells(view.data(), picture.data(), &titleGrids[nextGrid * GridColumns * GridRows], 40,
                           23, 8);
         }},
        {"DrawSprite 640x360 mode 2 (keyed)",
         [&] {
             DrawSprite(view.data(), 320, 180, 0, 0, Sprite{W, H, picture.data()}, SpriteKeyed);
         }},
        {"DrawSprite 640x360 mode 5 (keyed add)",
         [&] {
             DrawSprite(view.data(), 320, 180, 0, 0, Sprite{W, H, picture.data()}, SpriteKeyedAdd);
         }},
        {"DrawSprite 640x360 mode 7 (zoom keyed, 100%)",
         [&] {
             DrawSprite(view.data(), 320, 180, 100, 100, Sprite{W, H, picture.data()}, SpriteZoomKeyed);
         }},
        {"DrawSprite 640x360 mode 6 (zoom, 100%)",
         [&] {
             DrawSprite(view.data(), 320, 180, 100, 100, Sprite{W, H, picture.data()}, SpriteZoom);
         }},
        {"DrawSprite 640x360 mode 7 (zoom keyed, 150%)",
         [&] {
             DrawSprite(view.data(), 320, 180, 150, 150, Sprite{W, H, picture.data()}, SpriteZoomKeyed);
         }},
        {"BoxFilterLine 512 x 126, window 9", [&] { BoxFilterLine(copy.data(), mask.data(), 9, 64512); }},
    };

    double timed[sizeof rows / sizeof rows[0]];
    for (size_t r = 0; r < sizeof rows / sizeof rows[0]; ++r) timed[r] = MicrosecondsPerCall(rows[r].work);
    // The copy again at the end: the better of the two is the one the ratios are taken against,
    // so that a slow moment of the machine cannot flatter them.
    memcpyUs = std::min(memcpyUs, MicrosecondsPerCall(copyView));
    std::printf("%-46s %10s %10s\n", "whole 640 x 360 view", "us/call", "x memcpy");
    std::printf("%-46s %10.1f %10.2f\n", "memcpy 460,800 bytes", memcpyUs, 1.0);
    for (size_t r = 0; r < sizeof rows / sizeof rows[0]; ++r) {
        std::printf("%-46s %10.1f %10.2f\n", rows[r].name, timed[r], timed[r] / memcpyUs);
    }
    // The rows of the performance table this program measures.
    auto ratioOf = [&](const char* name) {
        for (size_t r = 0; r < sizeof rows / sizeof rows[0]; ++r)
            if (std::strcmp(rows[r].name, name) == 0) return timed[r] / memcpyUs;
        return 0.0;
    };
    std::printf(
        "| DrawSprite mode 5 (keyed saturating add), 640 x 360 picture | %.2fx memcpy of the view | at most "
        "4x |\n",
        ratioOf("DrawSprite 640x360 mode 5 (keyed add)"));
    std::printf("| DrawSprite mode 7 (zoom keyed) at 100 %% | %.2fx (150 %%: %.2fx) | at most 5x |\n",
                ratioOf("DrawSprite 640x360 mode 7 (zoom keyed, 100%)"),
                ratioOf("DrawSprite 640x360 mode 7 (zoom keyed, 150%)"));
    std::printf(
        "| DrawWarpGrid, 920 cells (the whole view) | the scenes' grids in one call (DrawWarpCells): credits "
        "%.2fx, title %.2fx; "
        "a rough random grid: %.2fx in one call, %.2fx cell by cell | at most 10x |\n",
        ratioOf("DrawWarpCells, the credits scene's grids"),
        ratioOf("DrawWarpCells, the title scene's grids"),
        ratioOf("DrawWarpCells, the rough grid in one call"), ratioOf("DrawWarpGrid, 920 cells, rough grid"));
    return 0;
}
