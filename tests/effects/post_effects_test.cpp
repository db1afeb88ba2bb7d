// Post effects against slow per-pixel references written from the rules, over random inputs.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "common/simd_cap.h"
#include "effects/colour_tables.h"
#include "effects/post_effects.h"
#include "core/frame_buffer.h"
#include "core/processor.h"

namespace {

// Divides rounding down rather than toward zero, as the formulas need for negative differences:
// -300 gives -2 here, where -300 / 256 gives -1.
int FloorDiv256(int64_t x) { return static_cast<int>(std::floor(static_cast<double>(x) / 256.0)); }

// Mixes a toward b channel by channel. Plain: ca + floor((cb - ca) * level / 256). The
// MmxAvailable formula adds 64 to the difference first and takes level / 4 back after: black to
// white green at level 128 gives floor(127 * 128 / 256) - 32 = 31, the same as plain floor(63 *
// 128 / 256) = 31.
uint16_t ReferenceMix(uint16_t a, uint16_t b, int level, bool mmx) {
    const int shifts[3] = {11, 5, 0}, maxima[3] = {31, 63, 31};
    int result = 0;
    for (int c = 0; c < 3; ++c) {
        const int ca = (a >> shifts[c]) & maxima[c], cb = (b >> shifts[c]) & maxima[c];
        const int mixed = mmx ? ca + FloorDiv256(int64_t{cb - ca + 64} * level) - level / 4
                              : ca + FloorDiv256(int64_t{cb - ca} * level);
        // Each channel must stay in range, or the sum below would spill into the next channel.
        EXPECT_GE(mixed, 0);
        EXPECT_LE(mixed, maxima[c]);
        result += mixed << shifts[c];
    }
    return static_cast<uint16_t>(result);
}

std::vector<uint16_t> ReferenceCrossFade(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b,
                                         int level, bool mmx) {
    // At or below 0 the first picture, and at or above 255 the second, come back unmixed, so only
    // levels 1 to 254 go through ReferenceMix.
    if (level <= 0) return a;
    if (level >= 255) return b;
    std::vector<uint16_t> out(a.size());
    for (size_t i = 0; i < a.size(); ++i) out[i] = ReferenceMix(a[i], b[i], level, mmx);
    return out;
}

std::vector<uint16_t> RandomPixels(std::mt19937& random, size_t count) {
    std::vector<uint16_t> pixels(count);
    for (auto& p : pixels) {
        // Plenty of channel extremes, where rounding and saturation go wrong first.
        switch (random() % 4) {
            case 0: p = 0; break;
            case 1: p = 0xFFFF; break;
            default: p = static_cast<uint16_t>(random());
        }
    }
    return pixels;
}

// The expected channels follow ReferenceMix: at level 3 the MmxAvailable formula gives floor(95 *
// 3 / 256) - 0 = 1 for red where plain gives 0, and at 254 it gives 94 - 63 = 31 where plain gives
// floor(31 * 254 / 256) = 30.
TEST(CrossFade, BlackTowardWhite) {
    const struct {
        bool mmx;
        int level;
        int r, g, b;
    } cases[] = {
        {false, 128, 15, 31, 15}, {true, 128, 15, 31, 15}, {false, 3, 0, 0, 0}, {true, 3, 1, 1, 1},
        {false, 254, 30, 62, 30}, {true, 254, 31, 63, 31}, {false, 1, 0, 0, 0}, {true, 1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        MmxScope scope(c.mmx);
        // out starts at 0x1234, so any pixel left unwritten fails.
        std::vector<uint16_t> black(37, 0), white(37, 0xFFFF), out(37, 0x1234);
        // The last argument counts bytes: 74 is the 37 pixels.
        CrossFade(out.data(), black.data(), white.data(), c.level, 74);
        const uint16_t want = static_cast<uint16_t>((c.r << 11) | (c.g << 5) | c.b);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], want) << "mmx " << c.mmx << " level " << c.level << " pixel " << i;
    }
}

// Levels at or below 0 give srcA and at or above 255 give srcB, also when the destination is that
// same buffer and also past the range (-7, 300).
TEST(CrossFade, EndLevelsCopyOrLeaveAlone) {
    for (bool mmx : {false, true}) {
        MmxScope scope(mmx);
        std::vector<uint16_t> a(20, 0x1111), b(20, 0x2222), dst(20, 0x3333);
        CrossFade(a.data(), a.data(), b.data(), 0, 40);
        EXPECT_EQ(a, std::vector<uint16_t>(20, 0x1111));
        CrossFade(dst.data(), a.data(), b.data(), -7, 40);
        EXPECT_EQ(dst, a);
        CrossFade(dst.data(), a.data(), b.data(), 300, 40);
        EXPECT_EQ(dst, b);
        CrossFade(b.data(), a.data(), b.data(), 255, 40);
        EXPECT_EQ(b, std::vector<uint16_t>(20, 0x2222));
    }
}

TEST(CrossFade, FivePixelsAllMixed) {
    for (bool mmx : {false, true}) {
        MmxScope scope(mmx);
        std::vector<uint16_t> black(6, 0), white(6, 0xFFFF), out(6, 0xAAAA);
        // A count of 10 bytes is five pixels, fewer than any wide group; 0x7BEF is Rgb(15, 31,
        // 15), which both formulas give at level 128.
        CrossFade(out.data(), black.data(), white.data(), 128, 10);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], 0x7BEF) << "mmx " << mmx << " pixel " << i;
        EXPECT_EQ(out[5], 0xAAAA) << "the byte count ends the work";
    }
}

// The fast paths against the slow reference: random lengths (every remainder of the wide
// groups), levels over and beyond the range, separate and shared destinations.
TEST(CrossFade, MatchesReferenceOnRandomBuffers) {
    std::mt19937 random(42);
    for (int trial = 0; trial < 4000; ++trial) {
        const bool mmx = trial % 2 == 0;
        MmxScope scope(mmx);
        SimdCapScope cap(trial / 2);  // every tier, each with both formulas
        const size_t count = 1 + random() % 70;
        const int level = static_cast<int>(random() % 280) - 10;
        const auto a = RandomPixels(random, count), b = RandomPixels(random, count);
        // The expected pixels are worked out before the call, from a and b, which the call never
        // touches, so writing in place cannot change them.
        const auto want = ReferenceCrossFade(a, b, level, mmx);
        const int sharing = trial % 3;  // 0: separate, 1: dst is srcA, 2: dst is srcB
        // A shared destination starts as a copy of the source it stands for, so the call reads and
        // writes the same pixels.
        std::vector<uint16_t> dst = sharing == 1 ? a : sharing == 2 ? b : RandomPixels(random, count);
        std::vector<uint16_t> a2 = a, b2 = b;
        const uint16_t* srcA = sharing == 1 ? dst.data() : a2.data();
        const uint16_t* srcB = sharing == 2 ? dst.data() : b2.data();
        CrossFade(dst.data(), srcA, srcB, level, static_cast<uint32_t>(count * 2));
        ASSERT_EQ(dst, want) << "mmx " << mmx << " level " << level << " count " << count << " sharing "
                             << sharing << " tier " << SimdTierName(KernelTier(Kernel::CrossFade));
    }
}

TEST(CrossFade, PortableMatchesReference) {
    std::mt19937 random(43);
    for (int trial = 0; trial < 1000; ++trial) {
        const bool mmx = trial % 2 == 0;
        const size_t count = 1 + random() % 40;
        const int level = 1 + static_cast<int>(random() % 254);
        const auto a = RandomPixels(random, count), b = RandomPixels(random, count);
        std::vector<uint16_t> dst(count);
        // CrossFadePortable takes the pixel count and the formula directly, with no MmxAvailable
        // and no cap; levels stay within 1 to 254, where every pixel is mixed.
        CrossFadePortable(dst.data(), a.data(), b.data(), level, static_cast<int32_t>(count), mmx);
        ASSERT_EQ(dst, ReferenceCrossFade(a, b, level, mmx)) << "mmx " << mmx << " level " << level;
    }
}

// At every level the MmxAvailable result is the plain one or one more, channel by channel, never
// less: black to white at level 3 gives red 0 plain and 1 with it.
TEST(CrossFade, MmxVariantIsPlainOrOneAbove) {
    std::mt19937 random(44);
    for (int trial = 0; trial < 200; ++trial) {
        const int level = 1 + static_cast<int>(random() % 254);
        const auto a = RandomPixels(random, 64), b = RandomPixels(random, 64);
        std::vector<uint16_t> plain(64), wide(64);
        {
            MmxScope scope(false);
            CrossFade(plain.data(), a.data(), b.data(), level, 128);
        }
        {
            MmxScope scope(true);
            CrossFade(wide.data(), a.data(), b.data(), level, 128);
        }
        for (int i = 0; i < 64; ++i) {
            const int shifts[3] = {11, 5, 0}, maxima[3] = {31, 63, 31};
            for (int c = 0; c < 3; ++c) {
                const int diff = ((wide[i] >> shifts[c]) & maxima[c]) - ((plain[i] >> shifts[c]) & maxima[c]);
                ASSERT_TRUE(diff == 0 || diff == 1) << "level " << level << " channel " << c;
            }
        }
    }
}

// limit is the highest mask value the level is expected to colour: levels above 255 act as 255,
// and so does -1; level 0 colours only the zero mask bytes.
TEST(MaskWipe, ColoursWhereMaskIsAtMostLevel) {
    const struct {
        int level;
        int limit;
    } cases[] = {{0, 0}, {100, 100}, {255, 255}, {1000, 255}, {-1, 255}};
    std::mt19937 random(5);
    for (const auto& c : cases) {
        for (size_t count : {size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{99}}) {
            std::vector<uint8_t> mask(count);
            // About a quarter of the mask bytes are 0, so level 0 has pixels to colour.
            for (auto& m : mask) m = static_cast<uint8_t>(random() % 4 == 0 ? 0 : random());
            auto dst = RandomPixels(random, count);
            auto want = dst;
            for (size_t i = 0; i < count; ++i)
                if (mask[i] <= c.limit) want[i] = 0xBEEF;
            // Only the colour's low 16 bits, 0xBEEF, are expected in the pixels.
            MaskWipe(dst.data(), mask.data(), 0x7777BEEF, c.level, static_cast<uint32_t>(count * 2));
            ASSERT_EQ(dst, want) << "level " << c.level << " count " << count;
        }
    }
}

// Each output pixel is BlueRamp at the truncated average of the n source bytes starting at its own
// position, so the source is count + n - 1 bytes long: n 3 over 255, 255, 0 gives BlueRamp[170].
TEST(BoxFilterLine, AveragesThroughBlueRamp) {
    InitColourTables();
    std::mt19937 random(9);
    for (int variant = 0; variant < 4; ++variant)
        for (int n : {1, 2, 3, 5, 7, 9, 15, 16, 17, 40}) {
            SimdCapScope cap(variant);  // every tier
            for (int count : {1, 7, 8, 15, 16, 17, 33, 230}) {
                std::vector<uint8_t> src(count + n - 1);
                for (auto& s : src) s = static_cast<uint8_t>(random() % 3 == 0 ? 255 : random());
                // One extra pixel after count shows any write beyond the line.
                std::vector<uint16_t> dst(count + 1, 0x5555);
                BoxFilterLine(dst.data(), src.data(), n, count);
                for (int i = 0; i < count; ++i) {
                    unsigned sum = 0;
                    for (int k = 0; k < n; ++k) sum += src[i + k];
                    ASSERT_EQ(dst[i], BlueRamp[sum / n]) << "n " << n << " i " << i << " tier " << variant;
                }
                EXPECT_EQ(dst[count], 0x5555) << "wrote past count";
            }
        }
}

// With n 1 each byte maps through BlueRamp on its own; windows of 0 and below must leave the
// destination as it was.
TEST(BoxFilterLine, WindowOfOneMapsEachByte) {
    InitColourTables();
    std::vector<uint8_t> src(256);
    for (int i = 0; i < 256; ++i) src[i] = static_cast<uint8_t>(255 - i);
    std::vector<uint16_t> dst(256);
    BoxFilterLine(dst.data(), src.data(), 1, 256);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(dst[i], BlueRamp[255 - i]);
    std::vector<uint16_t> untouched(4, 0x1234);
    BoxFilterLine(untouched.data(), src.data(), 0, 4);
    BoxFilterLine(untouched.data(), src.data(), -3, 4);
    EXPECT_EQ(untouched, std::vector<uint16_t>(4, 0x1234));
}

// The warp rule as written, pixel by pixel, with no incremental stepping.
void ReferenceWarp(std::vector<uint16_t>& view, const std::vector<uint16_t>& src, int rows, int x, int y,
                   const int t[8]) {
    // W is the view's row width; the source's row width is fixed at 640 below.
    const int W = FrameBuffer.width;
    // Edges in 1/256 pixel: the left edge runs from (t[0], t[1]) down to (t[4], t[5]), and the
    // right edge from (t[2], t[3]) down to (t[6], t[7]).
    int uL = t[0] * 256, vL = t[1] * 256, uR = t[2] * 256, vR = t[3] * 256;
    // Each per-row step is a sixteenth of its edge, truncated: an edge from u 0 to 16 steps 256,
    // one pixel a row.
    const int duL = (t[4] - t[0]) * 256 / 16, dvL = (t[5] - t[1]) * 256 / 16;
    const int duR = (t[6] - t[2]) * 256 / 16, dvR = (t[7] - t[3]) * 256 / 16;
    for (int i = 0; i < rows; ++i) {
        // Each row's ends are taken in whole pixels before stepping, and the row is cut into 16
        // equal steps between them.
        const int a = uL / 256, b = vL / 256, c = uR / 256, e = vR / 256;
        uL += duL, vL += dvL, uR += duR, vR += dvR;
        const int du = (c - a) * 256 / 16, dv = (e - b) * 256 / 16;
        for (int k = 0; k < 16; ++k) {
            // Each sample is floored to a pixel of a source 640 pixels wide.
            const int u = a * 256 + k * du, v = b * 256 + k * dv;
            view[(y + i) * W + x + k] =
                src[640 * static_cast<int>(std::floor(v / 256.0)) + static_cast<int>(std::floor(u / 256.0))];
        }
    }
}

// Gives FrameBuffer a 640 x 360 view for the test and puts the whole saved record back afterwards.
struct ViewScope {
    FrameBufferRecord saved = FrameBuffer;
    ViewScope() {
        FrameBuffer.width = 640;
        FrameBuffer.height = 360;
    }
    ~ViewScope() { FrameBuffer = saved; }
};

TEST(DrawWarpGrid, IdentityAndEverySecondColumn) {
    ViewScope scope;
    std::vector<uint16_t> src(640 * 360);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint16_t>(i * 2654435761u >> 7);
    std::vector<uint16_t> view(640 * 360, 0);
    // Corners at (0, 0), (16, 0), (0, 16) and (16, 16) copy the source's top-left 16 x 16 block to
    // x 32, y 48; the three checks below find nothing written just above, below or right of it.
    DrawWarpGrid(view.data(), src.data(), 16, 32, 48, 0, 0, 16, 0, 0, 16, 16, 16);
    for (int r = 0; r < 16; ++r)
        for (int k = 0; k < 16; ++k) ASSERT_EQ(view[(48 + r) * 640 + 32 + k], src[r * 640 + k]);
    EXPECT_EQ(view[47 * 640 + 32], 0);
    EXPECT_EQ(view[64 * 640 + 32], 0);
    EXPECT_EQ(view[48 * 640 + 48], 0);

    // Right corners at u 32 stretch 32 source columns over 16, so view column k reads source
    // column 2k.
    DrawWarpGrid(view.data(), src.data(), 16, 0, 0, 0, 0, 32, 0, 0, 16, 32, 16);
    for (int r = 0; r < 16; ++r)
        for (int k = 0; k < 16; ++k) ASSERT_EQ(view[r * 640 + k], src[r * 640 + 2 * k]);
}

TEST(DrawWarpGrid, MatchesReferenceOnRandomCells) {
    ViewScope scope;
    std::mt19937 random(11);
    // Taller than the show's pictures, so that corners far down the source (beyond the vector
    // path's range) can be drawn too.
    constexpr int SourceRows = 2200;
    std::vector<uint16_t> src(640 * SourceRows);
    for (auto& s : src) s = static_cast<uint16_t>(random());
    // view and want carry over from trial to trial and are compared whole, so a write anywhere
    // outside a cell shows too.
    std::vector<uint16_t> view(640 * 360, 0), want(640 * 360, 0);
    for (int trial = 0; trial < 4000; ++trial) {
        SimdCapScope width(trial % 4);  // 3 the 512-bit path .. 0 the portable code
        int t[8];
        for (int k = 0; k < 8; k += 2) {
            // Mostly inside a 640 x 360 picture, out to its last column and row; now and then
            // far down, or one corner exactly at the vector path's limit.
            t[k] = static_cast<int>(random() % 640);
            t[k + 1] = static_cast<int>(trial % 7 == 0 ? random() % SourceRows : random() % 360);
        }
        if (trial % 11 == 0) t[random() % 4 * 2 + 1] = 2048;
        // Every third trial draws only 8 rows of the cell.
        const int rows = trial % 3 == 0 ? 8 : 16;
        // Cell origins lie on the 16-pixel grid, at most 624 and 336, so each cell fits in the 640
        // x 360 view.
        const int x = 16 * static_cast<int>(random() % 40), y = 16 * static_cast<int>(random() % 22);
        DrawWarpGrid(view.data(), src.data(), rows, x, y, t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]);
        ReferenceWarp(want, src, rows, x, y, t);
        ASSERT_EQ(view, want) << "trial " << trial << " width " << trial % 4;
    }
}

// A source picture with no readable byte right before or right after it, so that a read outside
// the picture ends the test program.
struct GuardedPicture {
    uint8_t* mapping = nullptr;
    size_t mappingBytes = 0;
    uint16_t* pixels = nullptr;
    // Reserves the pixels' pages plus one page on each side with no access, then opens only the
    // inner pages; atEnd puts the last pixel against the upper fence, otherwise the first pixel is
    // against the lower one. On 4096-byte pages, 640 x 360 pixels take 460800 bytes in 113 pages
    // (462848 bytes), so with atEnd the pixels start 2048 bytes in.
    GuardedPicture(size_t count, bool atEnd) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t bytes = count * sizeof(uint16_t);
        const size_t inner = (bytes + page - 1) / page * page;
        mappingBytes = inner + 2 * page;
        void* m = mmap(nullptr, mappingBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // On failure pixels stays null, which the test checks before use.
        if (m == MAP_FAILED) return;
        mapping = static_cast<uint8_t*>(m);
        if (mprotect(mapping + page, inner, PROT_READ | PROT_WRITE) != 0) return;
        pixels = reinterpret_cast<uint16_t*>(mapping + page + (atEnd ? inner - bytes : 0));
    }
    ~GuardedPicture() {
        if (mapping != nullptr) munmap(mapping, mappingBytes);
    }
};

// Cells whose source windows (the rectangle of source pixels a row of the cell reads) have every
// width and height around the steps the fast paths change at, placed anywhere in the picture
// and pressed against each of its edges, with the picture fenced by unreadable pages; every
// register width against the reference.
TEST(DrawWarpGrid, MatchesReferenceForWindowsOfEveryShape) {
    ViewScope scope;
    std::mt19937 random(17);
    constexpr int Columns = 640, Rows = 360;
    for (const bool atEnd : {false, true}) {
        GuardedPicture picture(size_t(Columns) * Rows, atEnd);
        ASSERT_NE(picture.pixels, nullptr);
        for (int i = 0; i < Columns * Rows; ++i) picture.pixels[i] = static_cast<uint16_t>(random());
        const std::vector<uint16_t> src(picture.pixels, picture.pixels + Columns * Rows);
        std::vector<uint16_t> view(640 * 360, 0), want(640 * 360, 0);
        // Spreads of the corners around the first one, in source pixels.
        const int across[] = {0, 2, 7, 8, 9, 15, 16, 17, 18, 31, 32, 33, 34, 40, 80};
        const int down[] = {0, 1, 2, 3, 4, 5, 8, 9, 16, 17, 18, 30, 40};
        for (int trial = 0; trial < 6000; ++trial) {
            const int su = across[random() % std::size(across)], sv = down[random() % std::size(down)];
            // A first corner anywhere, or in a corner of the picture, the others around it.
            int u0 = static_cast<int>(random() % Columns), v0 = static_cast<int>(random() % Rows);
            const int place = trial % 5;
            // Places 1 to 3 move the first corner to the first column, the first row or both when
            // the picture's start touches the fence, and to the last ones when its end does.
            if (place == 1 || place == 3) u0 = atEnd ? Columns - 1 : 0;
            if (place == 2 || place == 3) v0 = atEnd ? Rows - 1 : 0;
            int t[8] = {u0, v0};
            for (int k = 2; k < 8; k += 2) {
                // The right corners 16 columns on and the bottom ones 16 rows down, each moved by
                // up to the spreads: a row of the cell then reads about 16 +- 2 su columns and
                // 2 sv rows. Now and then a corner on the far side of the first one.
                const int du = static_cast<int>(random() % (2 * su + 1)) - su + (k != 4 ? 16 : 0);
                const int dv = static_cast<int>(random() % (2 * sv + 1)) - sv + (k != 2 ? 16 : 0);
                // Clamping keeps every corner inside the picture, so any read past it by
                // DrawWarpGrid hits a fence.
                t[k] = std::clamp(u0 + (random() % 4 == 0 ? -du : du), 0, Columns - 1);
                t[k + 1] = std::clamp(v0 + (random() % 4 == 0 ? -dv : dv), 0, Rows - 1);
            }
            const int rows = trial % 4 == 0 ? 8 : 16;
            const int x = 16 * static_cast<int>(random() % 40), y = 16 * static_cast<int>(random() % 22);
            SimdCapScope width(trial % 4);  // 3 the 512-bit path .. 0 the portable code
            DrawWarpGrid(view.data(), picture.pixels, rows, x, y, t[0], t[1], t[2], t[3], t[4], t[5], t[6],
                         t[7]);
            ReferenceWarp(want, src, rows, x, y, t);
            ASSERT_EQ(view, want) << "trial " << trial << " width " << trial % 4 << " corners " << t[0] << ","
                                  << t[1] << " " << t[2] << "," << t[3] << " " << t[4] << "," << t[5] << " "
                                  << t[6] << "," << t[7];
        }
    }
}

// The grid in one call gives the pixels of the cells drawn one by one, in and beyond the vector
// path's range, the last band of any height.
TEST(DrawWarpCells, SamePixelsAsEveryCellDrawnAlone) {
    ViewScope scope;
    std::mt19937 random(13);
    constexpr int SourceRows = 2200;
    std::vector<uint16_t> src(640 * SourceRows);
    for (auto& s : src) s = static_cast<uint16_t>(random());
    // Grid points are stored column by column: point (i, j) at i * 24 + j, for 41 columns and 24
    // rows of points around (16 i, 16 j).
    std::vector<WarpPoint> points(41 * 24);
    std::vector<uint16_t> one(640 * 360), cells(640 * 360);
    for (int trial = 0; trial < 60; ++trial) {
        SimdCapScope width(trial / 4 % 4);
        for (int i = 0; i <= 40; ++i) {
            for (int j = 0; j <= 23; ++j) {
                // Every fourth trial shifts points by up to 100 pixels, bending cells far from
                // squares; the others shift them by up to 6.
                const int jitter = trial % 4 == 3 ? 200 : 13;
                points[i * 24 + j] = {
                    std::clamp(16 * i + static_cast<int>(random() % jitter) - jitter / 2, 0, 639),
                    std::clamp(16 * j + static_cast<int>(random() % jitter) - jitter / 2, 0,
                               trial % 5 == 4 ? SourceRows - 1 : 359)};
            }
        }
        // The bottom band of cells (j 22) has 8 rows every third trial and 1 to 8 otherwise; 22
        // full bands of 16 plus 8 fill the 360 rows.
        const int lastRows = trial % 3 == 0 ? 8 : 1 + static_cast<int>(random() % 8);
        // Both views start with the same random pixels, so pixels that neither call draws must
        // also agree.
        for (size_t k = 0; k < one.size(); ++k) one[k] = cells[k] = static_cast<uint16_t>(random());
        DrawWarpCells(one.data(), src.data(), points.data(), 40, 23, lastRows);
        for (int i = 0; i < 40; ++i) {
            for (int j = 0; j < 23; ++j) {
                const WarpPoint *p = &points[i * 24 + j], *q = &points[(i + 1) * 24 + j];
                // Each cell's corners are top left p[0], top right q[0], bottom left p[1] and
                // bottom right q[1], in the order DrawWarpGrid takes them.
                DrawWarpGrid(cells.data(), src.data(), j < 22 ? 16 : lastRows, 16 * i, 16 * j, p[0].u, p[0].v,
                             q[0].u, q[0].v, p[1].u, p[1].v, q[1].u, q[1].v);
            }
        }
        ASSERT_EQ(one, cells) << "trial " << trial << " width " << trial / 4 % 4;
    }
}

}  // namespace
