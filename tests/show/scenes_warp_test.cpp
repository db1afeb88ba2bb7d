// The warp-grid scenes: the grids against their formulas, the cells covering the view, the
// credits' names and dissolve, the title's glow and flashes.
#include <gtest/gtest.h>

#include <cmath>

#include "core/numbers.h"
#include "effects/post_effects.h"
#include "effects/sprite.h"
#include "geometry/track.h"
#include "show/manifest.h"
#include "show/random.h"
#include "show/scenes_warp.h"
#include "show/timeline.h"
#include "show_fixture.h"

namespace {

TEST(UpdateCreditsGrid, PointsAtTickZero) {
    UpdateCreditsGrid(0);
    const struct { int i, j, u, v; } cases[] = {{0, 0, 0, 20}, {20, 11, 304, 160}, {40, 23, 611, 359}};
    for (const auto& c : cases) {
        EXPECT_EQ(WarpGrid[c.i][c.j].u, c.u) << c.i << ", " << c.j;
        EXPECT_EQ(WarpGrid[c.i][c.j].v, c.v) << c.i << ", " << c.j;
    }
}

TEST(UpdateTitleGrid, PointsAtTickZero) {
    UpdateTitleGrid(0);
    const struct { int i, j, u, v; } cases[] = {{20, 11, 320, 180}, {21, 11, 320, 186}, {0, 0, 353, 119}};
    for (const auto& c : cases) {
        EXPECT_EQ(WarpGrid[c.i][c.j].u, c.u) << c.i << ", " << c.j;
        EXPECT_EQ(WarpGrid[c.i][c.j].v, c.v) << c.i << ", " << c.j;
    }
}

// The title grid works each distance from the centre out once per pass; every point must still
// be exactly what the formula gives it in doubles, point by point.
TEST(UpdateTitleGrid, SharedDistancesGiveThePointByPointValues) {
    for (int t : {0, 1, 333, 780, 1697, 123456}) {
        UpdateTitleGrid(t);
        const double twist = 0.4 * std::sin(0.0001 * t);
        const double breath = std::sin(0.01 * t) + 1.0;
        for (int i = 0; i <= 40; i++) {
            for (int j = 0; j <= 23; j++) {
                const int dx = i - 20, dy = j - 11;
                const double r = std::sqrt(static_cast<double>(dx * dx + dy * dy)) * breath + 20.0;
                const double s = std::sin(twist * r + 0.0001 * t);
                const double c = std::cos(twist * r + 0.01 * t);
                const int u = RoundHalfEven((s * dx - c * dy) * 130.0 / r + 320.0);
                const int v = RoundHalfEven((c * dx + s * dy) * 130.0 / r + 180.0);
                ASSERT_EQ(WarpGrid[i][j].u, u < 0 ? 0 : u > 639 ? 639 : u) << t << ": " << i << ", " << j;
                ASSERT_EQ(WarpGrid[i][j].v, v < 0 ? 0 : v > 359 ? 359 : v) << t << ": " << i << ", " << j;
            }
        }
    }
}

long double ClampTo(long double value, int last) { return value < 0 ? 0 : (value > last ? last : value); }

TEST(WarpGrids, FollowTheirFormulasAtEveryPoint) {
    // The formulas again in extended precision: every point lands on the same source pixel, or
    // one off where the value lies within a hair of a rounding boundary.
    for (int t : {0, 1, 59, 600, 1549, 1697, 40000}) {
        UpdateCreditsGrid(t);
        int exact = 0;
        for (int i = 0; i <= 40; i++) {
            for (int j = 0; j <= 23; j++) {
                const long double across = i / 10.0L + t / 60.0L + j / 50.0L + (40 - i) * (23 - j) / 160.0L;
                const long double down = j / 15.0L + t / 40.0L + i / 30.0L + i * j / 200.0L;
                const long double u = ClampTo(16 * i + std::trunc(30 * std::sin(across)), 639);
                const long double v = ClampTo(16 * j + std::trunc(20 * std::cos(down)), 359);
                EXPECT_NEAR(WarpGrid[i][j].u, u, 1) << t << ": " << i << ", " << j;
                EXPECT_NEAR(WarpGrid[i][j].v, v, 1) << t << ": " << i << ", " << j;
                exact += WarpGrid[i][j].u == u && WarpGrid[i][j].v == v;
            }
        }
        EXPECT_GT(exact, 41 * 24 - 3) << t;
        UpdateTitleGrid(t);
        exact = 0;
        const long double a = 0.4L * std::sin(0.0001L * t), b = std::sin(0.01L * t) + 1;
        for (int i = 0; i <= 40; i++) {
            for (int j = 0; j <= 23; j++) {
                const long double dx = i - 20, dy = j - 11;
                const long double r = std::sqrt(dx * dx + dy * dy) * b + 20;
                const long double s = std::sin(a * r + 0.0001L * t), c = std::cos(a * r + 0.01L * t);
                const long double u = ClampTo(std::nearbyint((s * dx - c * dy) * 130 / r + 320), 639);
                const long double v = ClampTo(std::nearbyint((c * dx + s * dy) * 130 / r + 180), 359);
                EXPECT_NEAR(WarpGrid[i][j].u, u, 1) << t << ": " << i << ", " << j;
                EXPECT_NEAR(WarpGrid[i][j].v, v, 1) << t << ": " << i << ", " << j;
                exact += WarpGrid[i][j].u == u && WarpGrid[i][j].v == v;
            }
        }
        EXPECT_GT(exact, 41 * 24 - 3) << t;
    }
}

// The view drawn cell by cell from the grid, with the primitive.
Frame ReferenceWarp(const uint16_t* source) {
    Frame view(FrameWidth * ViewHeight, 0);
    for (int j = 0; j < 23; j++)
        for (int i = 0; i < 40; i++)
            DrawWarpGrid(view.data(), source, j == 22 ? 8 : 16, 16 * i, 16 * j, WarpGrid[i][j].u,
                         WarpGrid[i][j].v, WarpGrid[i + 1][j].u, WarpGrid[i + 1][j].v, WarpGrid[i][j + 1].u,
                         WarpGrid[i][j + 1].v, WarpGrid[i + 1][j + 1].u, WarpGrid[i + 1][j + 1].v);
    return view;
}

TEST_F(ShowTest, DrawWarpCoversTheViewExactly) {
    // A plain lattice: the cells copy the source where they do not reach its last column or row.
    for (int i = 0; i <= 40; i++)
        for (int j = 0; j <= 23; j++) WarpGrid[i][j] = {std::min(16 * i, 639), std::min(16 * j, 359)};
    for (int i = 0; i < FrameWidth * FrameHeight; i++) FrameBuffer.pixels[i] = 0x1234;
    FrameBuffer.pixels += 60 * FrameWidth;
    FrameBuffer.height = ViewHeight;
    DrawWarp(CreditsBack);
    FrameBuffer.pixels -= 60 * FrameWidth;
    FrameBuffer.height = FrameHeight;
    for (int y = 0; y < FrameHeight; y++) {
        for (int x = 0; x < FrameWidth; x++) {
            const uint16_t p = FrameBuffer.pixels[y * FrameWidth + x];
            if (y < 60 || y >= 420) {
                ASSERT_EQ(p, 0x1234) << x << ", " << y;  // nothing outside the view
            } else {
                ASSERT_NE(p, 0x1234) << x << ", " << y;  // every view pixel, to row 359
                if (x < 624 && y - 60 < 352) {
                    ASSERT_EQ(p, CreditsBack[(y - 60) * 640 + x]) << x << ", " << y;
                }
            }
        }
    }
}

bool White(uint16_t p) { return p == 0xFFFF; }

TEST_F(ShowTest, CreditsDissolveFromWhiteInMaskOrder) {
    for (uint16_t p : RunPass(SceneCredits, 0)) ASSERT_TRUE(White(p));
    // No picture of the scene holds white, so white pixels are exactly those still covered.
    for (int tick : {1, 100, 200, 254}) {
        const Frame view = RunPass(SceneCredits, tick);
        for (int i = 0; i < FrameWidth * ViewHeight; i++)
            ASSERT_EQ(White(view[i]), CreditsMask[i] <= 255 - tick) << tick << " at " << i;
    }
    for (uint16_t p : RunPass(SceneCredits, 255)) ASSERT_FALSE(White(p));
}

TEST_F(ShowTest, CreditNamesShowStrictlyInsideTheirWindows) {
    const struct {
        int tick;
        bool a, b, c;
    } cases[] = {{250, false, false, false}, {251, true, false, false},  {650, true, false, false},
                 {651, true, true, false},   {749, true, true, false},   {750, false, true, false},
                 {1050, false, true, false}, {1051, false, true, true},  {1150, false, false, true},
                 {1549, false, false, true}, {1550, false, false, false}};
    for (const auto& c : cases) {
        for (CreditItem* item : {&CreditA, &CreditB, &CreditC})
            std::fill(std::begin(item->glowPixels), std::end(item->glowPixels), 0x1234);
        RunPass(SceneCredits, c.tick);
        EXPECT_EQ(CreditA.glowPixels[0] != 0x1234, c.a) << c.tick;
        EXPECT_EQ(CreditB.glowPixels[0] != 0x1234, c.b) << c.tick;
        EXPECT_EQ(CreditC.glowPixels[0] != 0x1234, c.c) << c.tick;
        // The spare row is never written.
        EXPECT_EQ(CreditA.glowPixels[230 * 126], 0x1234) << c.tick;
    }
}

// The glow of a name or title from the primitives: filtered with window w, drawn at (x, y).
void DrawGlow(Frame& view, const uint8_t* indexed, int width, int rows, int shownRows, int w, int x, int y) {
    std::vector<uint16_t> glow(static_cast<size_t>(width) * rows);
    BoxFilterLine(glow.data(), indexed, w, width * rows);
    DrawSprite(view.data(), x, y, 0, 0, Sprite{width, shownRows, glow.data()}, 5);
}

TEST_F(ShowTest, CreditsFrameFromItsSteps) {
    // Names in flight and both names at once; several seeds so that the two windows differ,
    // which shows the order the names take their numbers in (A before B).
    for (int tick : {300, 500, 700, 1100}) {
        for (uint64_t seed : {1u, 2u, 3u, 4u}) {
            SetRandomSeed(seed);
            std::vector<int> widths;
            for (int k = 0; k < 2; k++) widths.push_back(2 + RandomBelow(8));
            UpdateCreditsGrid(tick);
            FrameBuffer.height = ViewHeight;
            Frame expected = ReferenceWarp(CreditsBack);
            DrawSprite(expected.data(), 320, 180, 0, 0, CreditsCentre, 2);
            int next = 0;
            const struct {
                CreditItem* item;
                int after, before;
            } names[] = {{&CreditA, 250, 750}, {&CreditB, 650, 1150}, {&CreditC, 1050, 1550}};
            for (const auto& n : names) {
                if (tick <= n.after || tick >= n.before) continue;
                double x = 0, y = 0, z = 0;
                TrackEval(n.item->track, tick, x, y, z);
                const int w = widths[next++];
                DrawGlow(expected, n.item->indexed, 230, 127, 126, w, int(std::nearbyint(x)) + w / 2,
                         int(std::nearbyint(y)));
            }
            FrameBuffer.height = FrameHeight;
            SetRandomSeed(seed);
            ASSERT_EQ(FirstDifference(RunPass(SceneCredits, tick), expected), -1) << tick << " seed " << seed;
        }
    }
}

TEST_F(ShowTest, TitleGlowAndFlashes) {
    const struct {
        int tick;
        int level;  // of the white flash; 0: none
    } cases[] = {{0, 255},    {127, 1},  {128, 0},  {780, 0},    {781, 253}, {907, 1},  {908, 0}, {1175, 0},
                 {1176, 253}, {1302, 1}, {1303, 0}, {1571, 253}, {1697, 1},  {1698, 0}, {5000, 0}};
    for (const auto& c : cases) {
        SetRandomSeed(99);
        const int w = 2 + RandomBelow(8);
        UpdateTitleGrid(c.tick);
        FrameBuffer.height = ViewHeight;
        Frame expected = ReferenceWarp(TitleBack);
        if (c.tick > 780) DrawGlow(expected, TitleIndexed, 512, 126, 125, w, 320 + w / 2, 180);
        if (c.level > 0) CrossFade(expected.data(), expected.data(), WhiteBuffer, c.level, ViewBytes);
        FrameBuffer.height = FrameHeight;
        std::fill(TitleGlow.pixels, TitleGlow.pixels + 512 * 126, 0x1234);
        SetRandomSeed(99);
        ASSERT_EQ(FirstDifference(RunPass(SceneTitle, c.tick), expected), -1) << c.tick;
        EXPECT_EQ(TitleGlow.pixels[0] != 0x1234, c.tick > 780) << c.tick;
    }
}

}  // namespace
