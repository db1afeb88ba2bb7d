// The sprite blitter against a slow reference written from the placement and pixel rules, over
// a table of placements in every mode, plus the cases whose outcome is known by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "common/simd_cap.h"
#include "effects/colour_tables.h"
#include "effects/post_effects.h"
#include "effects/sprite.h"
#include "core/frame_buffer.h"
#include "core/processor.h"

namespace {

// The view is 640 by 360 pixels, stored row by row, so the pixel at column k of row r is at index
// r * W + k.
constexpr int W = 640, H = 360;

// The blitter and AddTable read global state. Each test builds one of these first, so the frame
// buffer has the test's size and the colour tables are filled. The destructor puts the previous
// frame buffer record back.
struct ViewScope {
    FrameBufferRecord saved = FrameBuffer;
    ViewScope() {
        FrameBuffer.width = W;
        FrameBuffer.height = H;
        InitColourTables();
    }
    ~ViewScope() { FrameBuffer = saved; }
};

// Averages two 5-6-5 pixels. The mask clears each channel's lowest bit so the halved sum cannot
// carry into the next channel: Mix(0xFFFF, 0) = 0xF7DE >> 1 = 0x7BEF.
uint16_t Mix(uint16_t s, uint16_t p) { return static_cast<uint16_t>(((s & 0xF7DE) + (p & 0xF7DE)) >> 1); }

// Rounds toward minus infinity, where integer division truncates: FloorDiv(-1, 256) is -1 but -1 /
// 256 is 0. This matters for the negative channel differences of the fade.
int FloorDiv(int64_t a, int64_t b) { return static_cast<int>(std::floor(double(a) / double(b))); }

// Slow and literal: one pixel at a time, every step as stated.
void ReferenceDraw(std::vector<uint16_t>& view, int x, int y, int c, int d, const Sprite& s, int mode) {
    const int w = s.width, h = s.height;
    if (w <= 0 || h <= 0) return;
    // Unscaled modes are centred with left = x - w / 2: a 5-wide sprite at x = 320 covers columns
    // 318 to 322, and a 4-wide one covers 318 to 321.
    if ((mode >= 1 && mode <= 5) || mode == 9) {
        int left = x - w / 2, top = y - h / 2;
        // A sprite ending exactly at the left or top edge (left + w == 0) passes this test. Its
        // visible width then becomes 0, and the check below stops it.
        if (left + w < 0 || left >= W || top + h < 0 || top >= H) return;
        // skipR and skipC are the sprite rows and columns clipped off the top and left. vh and vw
        // are the rows and columns left to draw.
        int skipR = 0, skipC = 0, vh = h, vw = w;
        if (top < 0) {
            skipR = -top;
            vh = h + top;
            top = 0;
        }
        if (top + vh >= H) vh = H - top;
        if (left < 0) {
            skipC = -left;
            vw = w + left;
            left = 0;
        }
        if (left + vw >= W) vw = W - left;
        if (vw <= 0 || vh <= 0) return;
        for (int r = 0; r < vh; ++r) {
            for (int k = 0; k < vw; ++k) {
                uint16_t& p = view[(top + r) * W + left + k];
                const uint16_t sp = s.pixels[(skipR + r) * w + skipC + k];
                switch (mode) {
                    // Mode 1 copies, 2 copies all but 0, 3 mixes, 4 mixes all but 0, and 5 looks
                    // the mix up in AddTable. Every mode but 1 treats the sprite value 0 as
                    // transparent.
                    case 1: p = sp; break;
                    case 2:
                        if (sp != 0) p = sp;
                        break;
                    case 3: p = Mix(sp, p); break;
                    case 4:
                        if (sp != 0) p = Mix(sp, p);
                        break;
                    case 5:
                        if (sp != 0) p = AddTable[Mix(sp, p)];
                        break;
                    case 9: {
                        // In mode 9, c is the fade level. At or below 0 the view is kept; at or
                        // above 255 the sprite is copied.
                        if (c <= 0) break;
                        if (c >= 255) {
                            p = sp;
                            break;
                        }
                        const int sh[3] = {11, 5, 0}, mx[3] = {31, 63, 31};
                        int out = 0;
                        for (int ch = 0; ch < 3; ++ch) {
                            const int a = (p >> sh[ch]) & mx[ch], b = (sp >> sh[ch]) & mx[ch];
                            // The two formulas agree away from rounding, since 64 * c / 256 equals
                            // c / 4. Example with a white sprite over black at c = 128: red is
                            // floor(31 * 128 / 256) = 15 one way and floor(95 * 128 / 256) - 32 =
                            // 15 the other; green is 31 both ways. The result is 0x7BEF.
                            out += (MmxAvailable ? a + FloorDiv((b - a + 64) * c, 256) - c / 4
                                                 : a + FloorDiv((b - a) * c, 256))
                                   << sh[ch];
                        }
                        p = static_cast<uint16_t>(out);
                        break;
                    }
                }
            }
        }
        return;
    }
    // Modes outside 1 to 9 draw nothing, and the tests drive modes -1, 0 and 10 to check that.
    if (mode < 6 || mode > 8) return;
    // c and d are percentages of the sprite's width and height, centred on (x, y). A 10-wide
    // sprite at c = 200 and x = 100 gives x0 = 90 and x1 = 110.
    int x0 = x - (c * w) / 200, x1 = x0 + (c * w) / 100;
    int y0 = y - (d * h) / 200, y1 = y0 + (d * h) / 100;
    // x0 >= x1 rejects scales that round to no width. For 50 wide at c = 1, c * w / 100 is 0.
    if (x1 < 0 || x0 >= W || y1 < 0 || y0 >= H || x0 >= x1 || y0 >= y1) return;
    // du and dv are 8.8 fixed-point steps through the sprite per view pixel. 10 texels over 20
    // pixels gives du = 128, half a texel.
    const int du = (w * 256) / (x1 - x0), dv = (h * 256) / (y1 - y0);
    int u = 0, v = 0;
    // Clipping at the left or top advances the start in the sprite by one step per skipped pixel.
    if (x0 < 0) {
        u = du * -x0;
        x0 = 0;
    }
    // The right and bottom clamp to W - 1 and H - 1 while x1 and y1 stay exclusive. A scaled
    // sprite reaching the edge therefore never draws the last column or row.
    if (x1 >= W) x1 = W - 1;
    if (y0 < 0) {
        v = dv * -y0;
        y0 = 0;
    }
    if (y1 >= H) y1 = H - 1;
    if (x0 >= x1 || y0 >= y1) return;
    for (int row = y0; row < y1; ++row, v += dv) {
        // Mode 8 draws a row only if the next step enters a new texel row. With dv = 128 and v = 0
        // no row is drawn; at v = 128, floor(256 / 256) = 1 > 0, so it is. Shrunk or natural sizes
        // (dv >= 256) draw every row.
        const bool drawRow = mode != 8 || FloorDiv(v + dv, 256) > FloorDiv(v, 256);
        if (drawRow) {
            for (int k = 0; k < x1 - x0; ++k) {
                const uint16_t sp = s.pixels[FloorDiv(v, 256) * w + FloorDiv(u + k * du, 256)];
                uint16_t& p = view[row * W + x0 + k];
                if (mode == 6)
                    p = sp;
                else if (mode == 7 || c <= 100) {
                    if (sp != 0) p = sp;
                } else if ((u + k * du) % 256 + du % 256 >= 256 && sp != 0)
                    p = sp;
            }
        }
    }
}

// A quarter of the values are 0, the transparent value. Of the rest, about an eighth are 1, the
// lowest blue that the mix's mask drops. The others are random.
std::vector<uint16_t> RandomPixels(std::mt19937& random, size_t count) {
    std::vector<uint16_t> pixels(count);
    for (auto& p : pixels)
        p = random() % 4 == 0 ? 0 : random() % 8 == 0 ? 1 : static_cast<uint16_t>(random());
    return pixels;
}

// A sprite size and centre, plus the c and d used as percentage scales by modes 6 to 8.
struct Placement {
    int w, h, x, y, c, d;
};

// Centred, touching and crossing each border, wholly outside, one pixel wide or high, odd
// and even sizes, and the scales that matter.
const Placement Placements[] = {
    {5, 3, 320, 180, 100, 100},     {4, 4, 320, 180, 100, 100},     {640, 360, 320, 180, 100, 100},
    {640, 360, 321, 180, 100, 100}, {640, 360, 319, 181, 100, 100}, {640, 20, 320, 10, 100, 100},
    {640, 20, 320, 350, 100, 100},  {7, 9, 0, 0, 100, 100},         {7, 9, 639, 359, 100, 100},
    {7, 9, -3, 4, 100, 100},        {7, 9, -4, 4, 100, 100},        {7, 9, 642, 200, 100, 100},
    {7, 9, 643, 200, 100, 100},     {7, 9, 100, -5, 100, 100},      {7, 9, 100, 364, 100, 100},
    {1, 1, 10, 10, 100, 100},       {1, 5, 639, 100, 100, 100},     {3, 1, 0, 359, 100, 100},
    {31, 17, 50, 60, 200, 200},     {10, 10, 100, 100, 200, 200},   {50, 20, 300, 100, 101, 100},
    {33, 21, 5, 5, 250, 300},       {33, 21, 630, 355, 250, 300},   {60, 40, 200, 200, 37, 55},
    {60, 40, 200, 200, 1, 1},       {60, 40, 200, 200, 0, 100},     {640, 360, 320, 180, 150, 150},
    {340, 340, 320, 180, 100, 100}, {9, 9, 320, 180, -100, 100},    {20, 20, -20, -20, 300, 300},
};

TEST(DrawSprite, MatchesReferenceForEveryModeAndPlacement) {
    ViewScope scope;
    std::mt19937 random(3);
    // A random background lets the keyed, mixing and fading paths show any pixel they wrongly
    // touch or leave.
    const auto background = RandomPixels(random, size_t(W) * H);
    // Assigned, not made anew, for every case: the view is large.
    std::vector<uint16_t> view, want;
    for (int variant = 0; variant < 8; ++variant) {
        // Each of the eight variants pairs a tier (variant / 2) with one of the two fade formulas.
        const bool mmx = variant % 2 == 1;
        SimdCapScope tier(variant / 2);
        MmxScope formula(mmx);
        for (const auto& p : Placements) {
            auto pixels = RandomPixels(random, size_t(p.w) * p.h);
            const Sprite sprite{p.w, p.h, pixels.data()};
            for (int mode = -1; mode <= 10; ++mode) {
                // Mode 9 takes a fresh level from -20 to 279, so the below-zero and
                // at-or-above-255 cases come up too.
                const int c = mode == 9 ? static_cast<int>(random() % 300) - 20 : p.c;
                // Both views start from the same background for every case, so only the draw under
                // test differs.
                view = background;
                want = background;
                DrawSprite(view.data(), p.x, p.y, c, p.d, sprite, mode);
                ReferenceDraw(want, p.x, p.y, c, p.d, sprite, mode);
                ASSERT_TRUE(view == want)
                    << "mode " << mode << " sprite " << p.w << "x" << p.h << " at (" << p.x << ", " << p.y
                    << ") c " << c << " d " << p.d << " mmx " << mmx << " tier " << variant / 2;
            }
        }
    }
}

// Random sizes, places and scales (shrinking, natural, magnifying, every remainder of the
// vector widths), for the modes the show uses and the scaled ones.
TEST(DrawSprite, MatchesReferenceOnRandomPlacements) {
    ViewScope scope;
    std::mt19937 random(7);
    const auto background = RandomPixels(random, size_t(W) * H);
    std::vector<uint16_t> view, want;
    for (int trial = 0; trial < 600; ++trial) {
        SimdCapScope tier(trial);
        // One trial in five uses sizes up to 700 by 400, larger than the view, so clipping happens
        // on both sides at once.
        const int w = 1 + static_cast<int>(random() % (trial % 5 == 0 ? 700 : 90));
        const int h = 1 + static_cast<int>(random() % (trial % 5 == 0 ? 400 : 60));
        // Centres run from -80 to 719 and -70 to 429, so they can lie past every edge.
        const int x = static_cast<int>(random() % 800) - 80, y = static_cast<int>(random() % 500) - 70;
        // 100 is listed twice so natural size comes up more often. The last entry is a random
        // scale from 1 to 400.
        const int scales[] = {100, 100, 50, 99, 101, 150, 200, 333, 1 + static_cast<int>(random() % 400)};
        const int c = scales[random() % 9], d = scales[random() % 9];
        const int modes[] = {SpriteKeyed, SpriteKeyedAdd, SpriteZoom, SpriteZoomKeyed, SpriteZoomDots};
        const int mode = modes[random() % 5];
        auto pixels = RandomPixels(random, size_t(w) * h);
        const Sprite sprite{w, h, pixels.data()};
        view = background;
        want = background;
        DrawSprite(view.data(), x, y, c, d, sprite, mode);
        ReferenceDraw(want, x, y, c, d, sprite, mode);
        ASSERT_TRUE(view == want) << "trial " << trial << " mode " << mode << " sprite " << w << "x" << h
                                  << " at (" << x << ", " << y << ") c " << c << " d " << d << " tier "
                                  << trial % 4;
    }
}

// The saturating addition for every sprite value over a spread of view values, against
// AddTable itself.
TEST(DrawSprite, KeyedAddMatchesAddTableForEverySpriteValue) {
    ViewScope scope;
    std::vector<uint16_t> pixels(65536);
    // Pixel i holds the value i, so the 256 by 256 sprite holds every 16-bit value once.
    for (int i = 0; i < 65536; ++i) pixels[i] = static_cast<uint16_t>(i);
    const Sprite sprite{256, 256, pixels.data()};
    std::mt19937 random(5);
    for (int trial = 0; trial < 200; ++trial) {
        SimdCapScope tier(trial);
        // The first four trials alternate black and white views; later trials use random view
        // values.
        const uint16_t under = trial < 4 ? uint16_t{0xFFFF} * (trial % 2) : static_cast<uint16_t>(random());
        std::vector<uint16_t> view(size_t(W) * H, under);
        // Centred at (128, 128), the sprite's left and top are 0, so sprite value i lands at row i
        // / 256, column i % 256.
        DrawSprite(view.data(), 128, 128, 0, 0, sprite, SpriteKeyedAdd);
        for (int i = 0; i < 65536; ++i) {
            // Sprite value 0 is transparent and leaves the view value.
            const uint16_t want = i == 0 ? under : AddTable[Mix(static_cast<uint16_t>(i), under)];
            ASSERT_EQ(view[(i / 256) * W + i % 256], want) << "sprite " << i << " view " << under;
        }
    }
}

// Columns and rows a sprite changed, found by drawing over a view of a value it never uses.
struct Covered {
    // The defaults describe nothing covered: left past right and top past bottom.
    int left = W, right = -1, top = H, bottom = -1, count = 0;
};
Covered CoveredBy(int x, int y, int c, int d, const Sprite& sprite, int mode) {
    // The marker value can show only pixels that the draw changed to something else. The sprites
    // drawn here avoid it.
    std::vector<uint16_t> view(size_t(W) * H, 0xDEAD);
    DrawSprite(view.data(), x, y, c, d, sprite, mode);
    Covered covered;
    for (int r = 0; r < H; ++r)
        for (int k = 0; k < W; ++k)
            if (view[r * W + k] != 0xDEAD) {
                covered.left = std::min(covered.left, k);
                covered.right = std::max(covered.right, k);
                covered.top = std::min(covered.top, r);
                covered.bottom = std::max(covered.bottom, r);
                ++covered.count;
            }
    return covered;
}

TEST(DrawSprite, KnownPlacements) {
    ViewScope scope;
    // Every pixel is 0x1234, nonzero, so keyed modes draw the whole sprite.
    std::vector<uint16_t> pixels(640 * 360, 0x1234);
    const struct {
        int w, h, x, y, c, d, mode;
        Covered want;
    } cases[] = {
        {5, 1, 320, 180, 0, 0, SpriteCopy, {318, 322, 180, 180, 5}},
        {4, 1, 320, 180, 0, 0, SpriteCopy, {318, 321, 180, 180, 4}},
        {640, 360, 320, 180, 0, 0, SpriteKeyed, {0, 639, 0, 359, 640 * 360}},
        {640, 360, 321, 180, 0, 0, SpriteKeyed, {1, 639, 0, 359, 639 * 360}},
        {640, 20, 320, 350, 0, 0, SpriteKeyed, {0, 639, 340, 359, 640 * 20}},
        // Scaled rectangles that reach the view's edge stop one short of it.
        {640, 360, 320, 180, 100, 100, SpriteZoom, {0, 638, 0, 358, 639 * 359}},
        {10, 10, 100, 100, 200, 200, SpriteZoomDots, {91, 109, 91, 109, 100}},
        {50, 4, 300, 100, 101, 100, SpriteZoomDots, {W, -1, H, -1, 0}},
        {50, 4, 300, 100, 1, 100, SpriteZoom, {W, -1, H, -1, 0}},
    };
    // In the 101% dots case the width is 5050 / 100 = 50, so du = 256 with no fraction, and the
    // column rule finds no column. At 1% the width is 0.
    for (const auto& c : cases) {
        const Sprite sprite{c.w, c.h, pixels.data()};
        const Covered got = CoveredBy(c.x, c.y, c.c, c.d, sprite, c.mode);
        EXPECT_EQ(got.count, c.want.count) << "mode " << c.mode << " " << c.w << "x" << c.h;
        // With nothing covered, the bounds keep their defaults and are not compared.
        if (c.want.count == 0) continue;
        EXPECT_EQ(got.left, c.want.left) << "mode " << c.mode << " " << c.w << "x" << c.h;
        EXPECT_EQ(got.right, c.want.right) << "mode " << c.mode << " " << c.w << "x" << c.h;
        EXPECT_EQ(got.top, c.want.top) << "mode " << c.mode << " " << c.w << "x" << c.h;
        EXPECT_EQ(got.bottom, c.want.bottom) << "mode " << c.mode << " " << c.w << "x" << c.h;
    }
}

TEST(DrawSprite, ZoomDotsAtTwoHundredPercentSpreadsPixels) {
    ViewScope scope;
    std::vector<uint16_t> pixels(100);
    // Values 1 to 100 are nonzero and distinct, so each dot can be traced to its texel.
    for (int i = 0; i < 100; ++i) pixels[i] = static_cast<uint16_t>(i + 1);
    const Sprite sprite{10, 10, pixels.data()};
    std::vector<uint16_t> view(size_t(W) * H, 0xDEAD);
    DrawSprite(view.data(), 100, 100, 200, 200, sprite, SpriteZoomDots);
    // x0 = y0 = 90: sprite pixel (i, j) lands at (91 + 2i, 91 + 2j); nothing else changes.
    int changed = 0;
    for (int r = 0; r < H; ++r)
        for (int k = 0; k < W; ++k) changed += view[r * W + k] != 0xDEAD;
    // Exactly one view pixel per texel changes, and no row or column in between.
    EXPECT_EQ(changed, 100);
    for (int j = 0; j < 10; ++j)
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(view[(91 + 2 * j) * W + 91 + 2 * i], pixels[j * 10 + i]) << i << ", " << j;
}

TEST(DrawSprite, PixelRules) {
    ViewScope scope;
    const uint16_t sprite5[5] = {0, 1, 0xFFFF, 0x8410, 0x0821};
    // The sprite holds 0, 1, white, mid grey and each channel at 1. Example: Mix(0x8410, 0xFFFF) =
    // (0x8410 + 0xF7DE) >> 1 = 0xBDF7.
    const Sprite sprite{5, 1, const_cast<uint16_t*>(sprite5)};
    const struct {
        int mode;
        uint16_t view;
        uint16_t want[5];
    } cases[] = {
        {SpriteCopy, 0xFFFF, {0, 1, 0xFFFF, 0x8410, 0x0821}},
        {SpriteKeyed, 0x1234, {0x1234, 1, 0xFFFF, 0x8410, 0x0821}},
        // 0 halves the view; the darkest blue is drawn (as 0 after its low bit is dropped).
        {SpriteMix, 0xFFFF, {0x7BEF, 0x7BEF, 0xF7DE, 0xBDF7, 0x7BEF}},
        {SpriteKeyedMix, 0xFFFF, {0xFFFF, 0x7BEF, 0xF7DE, 0xBDF7, 0x7BEF}},
        // Over black: the sprite with each channel's lowest bit cleared.
        {SpriteKeyedAdd, 0x0000, {0x0000, 0x0000, 0xF7DE, 0x8410, 0x0000}},
        // Over white: white wherever every sprite channel is at least 2; channels of 1 add
        // nothing to the view's cleared lowest bits.
        {SpriteKeyedAdd, 0xFFFF, {0xFFFF, 0xF7DE, 0xFFFF, 0xFFFF, 0xF7DE}},
    };
    for (const auto& c : cases) {
        std::vector<uint16_t> view(size_t(W) * H, c.view);
        // A 5-wide sprite at x = 2 has left = 0, so it covers view[0] to view[4] of the top row.
        DrawSprite(view.data(), 2, 0, 0, 0, sprite, c.mode);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(view[i], c.want[i])
                << "mode " << c.mode << " view " << std::hex << c.view << " pixel " << std::dec << i;
        // view[5] lies just past the sprite and must keep the background.
        EXPECT_EQ(view[5], c.view) << "mode " << c.mode;
    }
}

TEST(DrawSprite, FadeLevels) {
    ViewScope scope;
    std::vector<uint16_t> white(16, 0xFFFF);
    // An 8 by 2 sprite at (4, 1) has left = 0 and top = 0, so view[0] and view[W + 7] are opposite
    // corners and view[8] lies outside.
    const Sprite sprite{8, 2, white.data()};
    for (bool mmx : {false, true}) {
        MmxScope formula(mmx);
        const struct {
            int level;
            uint16_t want;
        } cases[] = {{0, 0}, {-5, 0}, {255, 0xFFFF}, {400, 0xFFFF}, {128, 0x7BEF}};
        for (const auto& c : cases) {
            std::vector<uint16_t> view(size_t(W) * H, 0);
            DrawSprite(view.data(), 4, 1, c.level, 0, sprite, SpriteFade);
            EXPECT_EQ(view[0], c.want) << "level " << c.level << " mmx " << mmx;
            EXPECT_EQ(view[W + 7], c.want) << "level " << c.level << " mmx " << mmx;
            EXPECT_EQ(view[8], 0) << "level " << c.level;
        }
    }
}

}  // namespace
