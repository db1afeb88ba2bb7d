// Triangle fillers against the slow reference, plus the drawing rules that are easiest to get
// wrong by hand: vertex order on equal rows, clipping, zero-width spans, the dark fallback, the
// blends and the 4-connected line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/simd_cap.h"
#include "effects/colour_tables.h"
#include "raster/triangle.h"
#include "reference_raster.h"
#include "core/frame_buffer.h"
#include "core/processor.h"

namespace {

// Texture tables owned by the test; Texture only borrows them, as in the show.
struct TextureData {
    std::vector<uint8_t> indexed = std::vector<uint8_t>(65536);
    std::vector<uint16_t> direct = std::vector<uint16_t>(65536);
    std::vector<uint16_t> shadeTable = std::vector<uint16_t>(65536);
    std::vector<uint16_t> ramp = std::vector<uint16_t>(256);
    Texture texture() { return Texture{indexed.data(), direct.data(), shadeTable.data(), ramp.data()}; }
};

void FillRandom(TextureData& data, std::mt19937& random) {
    for (auto& t : data.indexed) t = static_cast<uint8_t>(random());
    for (auto& t : data.direct) t = static_cast<uint16_t>(random());
    for (auto& t : data.shadeTable) t = static_cast<uint16_t>(random());
    for (auto& t : data.ramp) t = static_cast<uint16_t>(random());
}

// The saturating-addition table as defined for it: each channel doubled, capped.
void FillAddTable() {
    for (uint32_t i = 0; i < 65536; ++i) {
        const uint32_t r = std::min(31u, 2 * ((i >> 11) & 31));
        const uint32_t g = std::min(63u, 2 * ((i >> 5) & 63));
        const uint32_t b = std::min(31u, 2 * (i & 31));
        AddTable[i] = static_cast<uint16_t>((r << 11) | (g << 5) | b);
    }
}

// A view of width x height pixels with guard pixels on both sides, to catch stores outside it.
// offset 1 starts the view at an odd pixel address, so spans begin on the other alignment.
constexpr int Guard = 4096;
constexpr uint16_t GuardValue = 0xA5A5;

struct View {
    int32_t width, height, offset;
    std::vector<uint16_t> storage;
    View(int32_t w, int32_t h, int32_t off = 0)
        : width(w), height(h), offset(off), storage(static_cast<size_t>(2 * Guard + w * h + 1), GuardValue) {
        FrameBuffer.width = w;
        FrameBuffer.height = h;
        FrameBuffer.pixels = pixels();
    }
    uint16_t* pixels() { return storage.data() + Guard + offset; }
    uint16_t& at(int32_t x, int32_t y) { return pixels()[y * width + x]; }
    ReferenceView reference() { return ReferenceView{pixels(), width, height}; }
    void clear(uint16_t value) { std::fill(pixels(), pixels() + width * height, value); }
    bool guardsIntact() const {
        for (int i = 0; i < Guard + offset; ++i) {
            if (storage[i] != GuardValue) return false;
        }
        for (size_t i = Guard + offset + width * height; i < storage.size(); ++i) {
            if (storage[i] != GuardValue) return false;
        }
        return true;
    }
};

struct Face {
    int32_t x1, y1, x2, y2, x3, y3;
    int32_t tu1 = 0, tv1 = 0, tu2 = 0, tv2 = 0, tu3 = 0, tv3 = 0;
    int32_t s1 = 128, s2 = 128, s3 = 128;
    int32_t mode = 5;
};

std::string Describe(const Face& f) {
    std::ostringstream out;
    out << "mode " << f.mode << " (" << f.x1 << "," << f.y1 << ") (" << f.x2 << "," << f.y2 << ") (" << f.x3
        << "," << f.y3 << ") uv (" << f.tu1 << "," << f.tv1 << ") (" << f.tu2 << "," << f.tv2 << ") ("
        << f.tu3 << "," << f.tv3 << ") shades " << f.s1 << " " << f.s2 << " " << f.s3 << " on the "
        << SimdTierName(KernelTier(Kernel::TextureSpans)) << " texture fillers";
    return out.str();
}

void Draw(View& view, const Texture& texture, const Face& f) {
    DrawTriangle(view.pixels(), texture, f.x1, f.y1, f.x2, f.y2, f.x3, f.y3, f.tu1, f.tv1, f.tu2, f.tv2,
                 f.tu3, f.tv3, f.s1, f.s2, f.s3, f.mode);
}

void DrawReference(View& view, const Texture& texture, const Face& f) {
    ReferenceTriangle(view.reference(), texture, f.x1, f.y1, f.x2, f.y2, f.x3, f.y3, f.tu1, f.tv1, f.tu2,
                      f.tv2, f.tu3, f.tv3, f.s1, f.s2, f.s3, f.mode);
}

// Draws f both ways over the same background; empty when they agree.
std::string Compare(int32_t width, int32_t height, int32_t offset, const TextureData& data, const Face& f,
                    const std::vector<uint16_t>& background) {
    TextureData& shared = const_cast<TextureData&>(data);
    View want(width, height, offset);
    std::copy(background.begin(), background.begin() + width * height, want.pixels());
    DrawReference(want, shared.texture(), f);
    View got(width, height, offset);  // sets FrameBuffer to this view's size
    std::copy(background.begin(), background.begin() + width * height, got.pixels());
    Draw(got, shared.texture(), f);
    if (!got.guardsIntact()) return "wrote outside the view: " + Describe(f);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            if (got.at(x, y) != want.at(x, y)) {
                std::ostringstream out;
                out << Describe(f) << " in " << width << "x" << height << "+" << offset << ": pixel (" << x
                    << "," << y << ") is " << got.at(x, y) << ", want " << want.at(x, y);
                return out.str();
            }
        }
    }
    return {};
}

const int32_t AllModes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 100, 101, 666, 0, -1, 10, 99, 102, 665};

struct FaceMaker {
    std::mt19937 random;
    int32_t width, height;

    int32_t Range(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); }
    void Attributes(Face& f) {
        f.tu1 = Range(0, 255), f.tv1 = Range(0, 255);
        f.tu2 = Range(0, 255), f.tv2 = Range(0, 255);
        f.tu3 = Range(0, 255), f.tv3 = Range(0, 255);
        if (Range(0, 1) == 0) {
            // Texture coordinates close together, each way on its own: a texel then covers several
            // pixels, as on the show's meshes, and a run of pixels reads a small patch of the
            // texture (the vector paths read such patches whole).
            const int32_t spreads[] = {0, 1, 3, 8, 20, 60};
            const int32_t su = spreads[Range(0, 5)], sv = spreads[Range(0, 5)];
            const int32_t bu = Range(0, 255), bv = Range(0, 255);
            auto near = [&](int32_t base, int32_t spread) {
                return std::clamp(base + Range(-spread, spread), 0, 255);
            };
            f.tu1 = near(bu, su), f.tu2 = near(bu, su), f.tu3 = near(bu, su);
            f.tv1 = near(bv, sv), f.tv2 = near(bv, sv), f.tv3 = near(bv, sv);
        }
        if (Range(0, 7) == 0) {
            f.s1 = Range(0, 2), f.s2 = Range(0, 2), f.s3 = Range(0, 2);  // around the dark test
        } else {
            f.s1 = Range(0, 255), f.s2 = Range(0, 255), f.s3 = Range(0, 255);
        }
        f.mode = AllModes[Range(0, static_cast<int32_t>(std::size(AllModes)) - 1)];
    }
    // Positions of many kinds: inside, across each border, far off, and degenerate shapes.
    Face Make() {
        Face f{};
        const int kind = Range(0, 9);
        auto inside = [&] { return std::pair{Range(0, width - 1), Range(0, height - 1)}; };
        auto across = [&] {
            return std::pair{Range(-width / 2, width + width / 2), Range(-height / 2, height + height / 2)};
        };
        auto far = [&] { return std::pair{Range(-5000, 5000), Range(-5000, 5000)}; };
        std::pair<int32_t, int32_t> p[3];
        for (auto& q : p) q = kind <= 2 ? inside() : kind <= 6 ? across() : far();
        switch (Range(0, 7)) {
            case 0: {  // two corners on one row
                const int from = Range(0, 2), to = (from + Range(1, 2)) % 3;
                p[to].second = p[from].second;
                break;
            }
            case 1:  // all on one row
                p[1].second = p[2].second = p[0].second;
                break;
            case 2:  // all in one column
                p[1].first = p[2].first = p[0].first;
                break;
            case 3: {  // collinear
                const int32_t dx = Range(-40, 40), dy = Range(-40, 40);
                p[1] = {p[0].first + dx, p[0].second + dy};
                p[2] = {p[0].first + 2 * dx, p[0].second + 2 * dy};
                break;
            }
            case 4:  // two corners the same
                p[2] = p[0];
                break;
            case 5: {  // small
                p[1] = {p[0].first + Range(-12, 12), p[0].second + Range(-12, 12)};
                p[2] = {p[0].first + Range(-12, 12), p[0].second + Range(-12, 12)};
                break;
            }
            default: break;
        }
        f.x1 = p[0].first, f.y1 = p[0].second;
        f.x2 = p[1].first, f.y2 = p[1].second;
        f.x3 = p[2].first, f.y3 = p[2].second;
        Attributes(f);
        return f;
    }
};

class RasterTest : public ::testing::Test {
protected:
    void SetUp() override { FillAddTable(); }
};

std::vector<uint16_t> RandomBackground(std::mt19937& random, size_t count) {
    std::vector<uint16_t> pixels(count);
    for (auto& p : pixels) p = static_cast<uint16_t>(random());
    return pixels;
}

TEST_F(RasterTest, AgreesWithReferenceOnSmallViews) {
    std::mt19937 random(12345);
    TextureData data;
    FillRandom(data, random);
    const auto background = RandomBackground(random, 128 * 100);
    int failures = 0;
    for (int i = 0; i < 30000 && failures < 5; ++i) {
        // Odd widths put neighbouring rows on different 32-bit alignments.
        const int32_t width = 17 + (i % 112), height = 9 + (i % 91);
        FaceMaker maker{std::mt19937(static_cast<uint32_t>(i)), width, height};
        const Face f = maker.Make();
        SimdCapScope tier(i / 112 % 4);  // every tier the processor has, over every width
        const std::string diff = Compare(width, height, i % 2, data, f, background);
        if (!diff.empty()) {
            ADD_FAILURE() << diff;
            ++failures;
        }
    }
}

TEST_F(RasterTest, AgreesWithReferenceOnTheShowsViews) {
    std::mt19937 random(777);
    TextureData data;
    FillRandom(data, random);
    const auto background = RandomBackground(random, 640 * 480);
    int failures = 0;
    for (int i = 0; i < 1500 && failures < 5; ++i) {
        const int32_t height = i % 3 == 0 ? 480 : 360;
        FaceMaker maker{std::mt19937(static_cast<uint32_t>(i + 1000000)), 640, height};
        const Face f = maker.Make();
        SimdCapScope tier(i / 3 % 4);
        const std::string diff = Compare(640, height, 0, data, f, background);
        if (!diff.empty()) {
            ADD_FAILURE() << diff;
            ++failures;
        }
    }
}

// Faces near the camera can project anywhere in 32 bits. Beyond the limits nothing is drawn and
// nothing overflows (the sanitizer build checks the latter); right up to them they draw as the
// rules say.
TEST_F(RasterTest, HugeCoordinatesDrawSafely) {
    std::mt19937 random(99);
    TextureData data;
    FillRandom(data, random);
    const auto background = RandomBackground(random, 97 * 61);
    const int32_t edge = (1 << 23) - 1;
    int failures = 0;
    for (int i = 0; i < 6000 && failures < 5; ++i) {
        FaceMaker maker{std::mt19937(static_cast<uint32_t>(i + 5000000)), 97, 61};
        Face f = maker.Make();
        if (f.mode == 2) f.mode = 3;  // the reference walks every pixel of a line; see DrawLine
        int32_t* coords[6] = {&f.x1, &f.y1, &f.x2, &f.y2, &f.x3, &f.y3};
        for (int c = 0; c < 6; ++c) {
            switch (maker.Range(0, 5)) {
                case 0: *coords[c] = static_cast<int32_t>(maker.random()); break;
                case 1: *coords[c] = maker.Range(-edge / 2, edge / 2); break;
                case 2: *coords[c] = maker.Range(0, 1) ? edge : -edge - 1; break;
                case 3: *coords[c] = maker.Range(0, 1) ? INT32_MAX : INT32_MIN; break;
                default: break;
            }
        }
        const std::string diff = Compare(97, 61, i % 2, data, f, background);
        if (!diff.empty()) {
            ADD_FAILURE() << diff;
            ++failures;
        }
    }
}

TEST_F(RasterTest, FaceAtTheLimitsDrawsExactlyAndOnePastDrawsNothing) {
    std::mt19937 random(5);
    TextureData data;
    FillRandom(data, random);
    const auto background = RandomBackground(random, 97 * 61);
    const int32_t edge = (1 << 23) - 1;
    // Long thin slivers from far left to far right, crossing the view.
    for (int32_t mode : {3, 4, 5, 7, 101}) {
        Face within{-edge / 2, -3000, edge / 2, 3000, edge / 2 + 1, 3001};
        within.mode = mode;
        within.tu2 = 255, within.tv3 = 255, within.s1 = 10, within.s3 = 250;
        EXPECT_EQ(Compare(97, 61, 0, data, within, background), "");
        Face beyond = within;
        beyond.x1 = -edge - 1;  // x1 itself still fits; x2 - x1 no longer does once shifted
        beyond.x2 = 5;
        View view(97, 61);
        view.clear(0x1234);
        Draw(view, data.texture(), beyond);
        for (int32_t y = 0; y < 61; ++y) {
            for (int32_t x = 0; x < 97; ++x) ASSERT_EQ(view.at(x, y), 0x1234) << mode;
        }
        EXPECT_EQ(Compare(97, 61, 0, data, beyond, background), "");
    }
}

// The pixels the fast fillers draw, as a set of (x, y) that differ from the background.
std::vector<std::pair<int32_t, int32_t>> Changed(View& view, uint16_t background) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int32_t y = 0; y < view.height; ++y) {
        for (int32_t x = 0; x < view.width; ++x) {
            if (view.at(x, y) != background) out.push_back({x, y});
        }
    }
    return out;
}

// A texture whose direct texel is its own column plus 1, and a grey ramp of distinct values, so
// that drawn pixels show where they sampled and never equal the 0 background.
TextureData CoordinateTexture() {
    TextureData data;
    for (int i = 0; i < 65536; ++i) {
        data.direct[i] = static_cast<uint16_t>((i & 255) + 1);
        data.indexed[i] = static_cast<uint8_t>(i & 255);
        data.shadeTable[i] = static_cast<uint16_t>(i + 1);
    }
    for (int i = 0; i < 256; ++i) data.ramp[i] = static_cast<uint16_t>(0x8000 + i);
    return data;
}

std::vector<int32_t> RowSpan(View& view, int32_t y, uint16_t background) {
    std::vector<int32_t> xs;
    for (int32_t x = 0; x < view.width; ++x) {
        if (view.at(x, y) != background) xs.push_back(x);
    }
    return xs;
}

std::vector<int32_t> Columns(int32_t from, int32_t to) {
    std::vector<int32_t> xs;
    for (int32_t x = from; x < to; ++x) xs.push_back(x);
    return xs;
}

TEST_F(RasterTest, FlatBottomReachesFirstListedBottomCornerExactly) {
    TextureData data = CoordinateTexture();
    // The long edge from (0, 0) to (7, 10) steps 179/256 per row and stops at 6 on row 10; the
    // bottom corner listed first is the short edges' end and is reached exactly.
    const struct { int32_t x2, x3, from, to; } cases[] = {{20, 7, 6, 20}, {7, 20, 7, 20}};
    for (const auto& c : cases) {
        View view(64, 16);
        view.clear(0);
        Draw(view, data.texture(), Face{0, 0, c.x2, 10, c.x3, 10, 0, 0, 0, 0, 0, 0, 9, 9, 9, 3});
        EXPECT_EQ(RowSpan(view, 10, 0), Columns(c.from, c.to)) << c.x2 << " " << c.x3;
    }
}

TEST_F(RasterTest, FlatTopStartsAtBothTopCornersAndOneRowUsesTheFirstTwoSorted) {
    TextureData data = CoordinateTexture();
    View view(64, 16);
    const struct {
        Face face;
        int32_t row, from, to;
    } cases[] = {
        {Face{3, 2, 15, 2, 9, 8, 0, 0, 0, 0, 0, 0, 9, 9, 9, 3}, 2, 3, 15},
        {Face{15, 2, 3, 2, 9, 8, 0, 0, 0, 0, 0, 0, 9, 9, 9, 3}, 2, 3, 15},
        {Face{5, 3, 12, 3, 8, 3, 0, 0, 0, 0, 0, 0, 9, 9, 9, 3}, 3, 5, 12},
        {Face{12, 3, 5, 3, 40, 3, 0, 0, 0, 0, 0, 0, 9, 9, 9, 3}, 3, 5, 12},
        {Face{12, 3, 5, 3, 40, 3, 0, 0, 0, 0, 0, 0, 9, 9, 9, 4}, 3, 5, 12},
    };
    for (const auto& c : cases) {
        view.clear(0);
        Draw(view, data.texture(), c.face);
        EXPECT_EQ(RowSpan(view, c.row, 0), Columns(c.from, c.to)) << Describe(c.face);
    }
}

TEST_F(RasterTest, ZeroWidthSpansDrawNothing) {
    TextureData data = CoordinateTexture();
    View view(64, 32);
    for (int32_t mode : {3, 4, 5, 6, 7, 8, 9, 100, 101, 666}) {
        view.clear(0);
        Draw(view, data.texture(), Face{10, 0, 10, 20, 10, 31, 0, 0, 9, 9, 200, 200, 50, 60, 70, mode});
        Draw(view, data.texture(), Face{4, 4, 4, 4, 4, 4, 0, 0, 9, 9, 200, 200, 50, 60, 70, mode});
        EXPECT_TRUE(Changed(view, 0).empty()) << mode;
    }
}

TEST_F(RasterTest, ModesOutsideTheTableDrawNothing) {
    TextureData data = CoordinateTexture();
    View view(64, 32);
    for (int32_t mode : {0, -1, -101, 10, 99, 102, 665, 667, INT32_MIN, INT32_MAX}) {
        view.clear(0);
        Draw(view, data.texture(), Face{0, 0, 60, 5, 20, 30, 0, 0, 255, 0, 0, 255, 100, 100, 100, mode});
        EXPECT_TRUE(Changed(view, 0).empty()) << mode;
        EXPECT_TRUE(view.guardsIntact());
    }
}

TEST_F(RasterTest, DarkShadesFallBackToSolidRampZero) {
    TextureData data = CoordinateTexture();
    for (int32_t mode : {4, 6, 7}) {
        View view(64, 32);
        view.clear(0);
        Draw(view, data.texture(), Face{0, 0, 60, 5, 20, 30, 0, 0, 255, 0, 0, 255, 1, 1, 1, mode});
        const auto dark = Changed(view, 0);
        ASSERT_FALSE(dark.empty());
        for (const auto& [x, y] : dark) ASSERT_EQ(view.at(x, y), data.ramp[0]) << mode;

        view.clear(0);
        Draw(view, data.texture(), Face{0, 0, 60, 5, 20, 30, 0, 0, 255, 0, 0, 255, 2, 1, 1, mode});
        int32_t notRampZero = 0;
        for (const auto& [x, y] : Changed(view, 0)) notRampZero += view.at(x, y) != data.ramp[0];
        EXPECT_GT(notRampZero, 0) << mode;
    }
}

TEST_F(RasterTest, FlatUsesTruncatedAverageShade) {
    TextureData data = CoordinateTexture();
    View view(64, 32);
    view.clear(0);
    Draw(view, data.texture(), Face{0, 0, 60, 5, 20, 30, 0, 0, 0, 0, 0, 0, 10, 20, 31, 3});
    const auto pixels = Changed(view, 0);
    ASSERT_FALSE(pixels.empty());
    for (const auto& [x, y] : pixels) ASSERT_EQ(view.at(x, y), data.ramp[20]);
}

// A 256-pixel span from u (or shade) 0 to 255 steps by 255/256 and ends one short of 255.
TEST_F(RasterTest, FullWidthSpanEndsOneShortOfTheRightEnd) {
    TextureData data = CoordinateTexture();
    View view(300, 4);
    view.clear(0);
    Draw(view, data.texture(), Face{0, 1, 256, 1, 100, 1, 0, 0, 255, 0, 7, 7, 0, 0, 0, 5});
    EXPECT_EQ(view.at(0, 1), 1);
    EXPECT_EQ(view.at(128, 1), 128);  // floor(255 * 128 / 256) = 127, plus 1
    EXPECT_EQ(view.at(255, 1), 255);  // texel column 254
    EXPECT_EQ(view.at(256, 1), 0);
    view.clear(0);
    Draw(view, data.texture(), Face{0, 1, 256, 1, 100, 1, 0, 0, 0, 0, 0, 0, 0, 255, 9, 4});
    EXPECT_EQ(view.at(0, 1), data.ramp[0]);
    EXPECT_EQ(view.at(255, 1), data.ramp[254]);
    EXPECT_EQ(view.at(256, 1), 0);
}

// Translating a face whose edges land on whole pixels changes nothing but where it is drawn,
// so a face cut by the top or left border must show exactly the rows and columns the uncut
// face has there.
TEST_F(RasterTest, ClippedStartsMatchUnclippedFace) {
    std::mt19937 random(3);
    TextureData data;
    FillRandom(data, random);
    const int32_t shift = 24;
    for (int32_t mode : {3, 4, 5, 6, 7, 9, 100, 101}) {
        // Left edge vertical at x = -shift (whole at every row); other corners to the right.
        const Face cut{-shift, -shift, 50, 7 - shift, -shift, 40,  10,  200,
                       250,    30,     90, 0,         20,     240, 120, mode};
        Face whole = cut;
        whole.x1 += shift, whole.x2 += shift, whole.x3 += shift;
        whole.y1 += shift, whole.y2 += shift, whole.y3 += shift;
        View clipped(80, 40), full(80 + shift, 40 + shift);
        clipped.clear(0x0841);
        full.clear(0x0841);
        FrameBuffer.width = 80, FrameBuffer.height = 40;
        Draw(clipped, data.texture(), cut);
        FrameBuffer.width = 80 + shift, FrameBuffer.height = 40 + shift;
        Draw(full, data.texture(), whole);
        for (int32_t y = 0; y < 40; ++y) {
            for (int32_t x = 0; x < 80; ++x) {
                ASSERT_EQ(clipped.at(x, y), full.at(x + shift, y + shift))
                    << "mode " << mode << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(RasterTest, SpansStopAtTheRightBorder) {
    TextureData data = CoordinateTexture();
    View view(64, 16);
    view.clear(0);
    Draw(view, data.texture(), Face{10, 0, 500, 8, 10, 15, 0, 0, 255, 0, 0, 0, 0, 0, 0, 5});
    // Row 8 reaches column 500; it ends at column 63 and the next row starts untouched at the
    // left (the rows are contiguous, so a store past the end would land there).
    EXPECT_NE(view.at(63, 8), 0);
    for (int32_t y = 0; y < 16; ++y) {
        for (int32_t x = 0; x < 10; ++x) EXPECT_EQ(view.at(x, y), 0) << x << "," << y;
    }
    EXPECT_TRUE(view.guardsIntact());
}

TEST_F(RasterTest, KeyedLeavesZeroTexelsAndDrawsOthers) {
    TextureData data;
    for (int i = 0; i < 65536; ++i) data.direct[i] = (i & 1) ? 1 : 0;
    View view(64, 8);
    view.clear(0xBEEF);
    Draw(view, data.texture(), Face{0, 2, 64, 2, 9, 2, 0, 0, 64, 0, 0, 0, 0, 0, 0, 9});
    for (int32_t x = 0; x < 64; ++x) EXPECT_EQ(view.at(x, 2), (x & 1) ? 1 : 0xBEEF) << x;
}

TEST_F(RasterTest, MixHalvesWithLowBitsClearedAndBiasesTheEdges) {
    TextureData data;
    data.direct[0] = 0xFFFF;
    data.direct[1] = 0x0000;
    // The left edge runs straight down from (0, 0) to (0, 4) while u goes from 0 to 1: 64/256
    // texel a row, so on row 2 u is 0.5 and the bias decides between texel 0 and texel 1.
    const struct {
        int32_t bias;
        uint16_t want;
    } cases[] = {{0, 0xF7DE}, {127, 0xF7DE}, {128, 0x7BEF}, {255, 0x7BEF}};
    for (const auto& c : cases) {
        View view(32, 8);
        view.clear(0xFFFF);
        Draw(view, data.texture(), Face{0, 0, 20, 2, 0, 4, 0, 0, 0, 0, 1, 0, c.bias, 0, 0, 100});
        EXPECT_EQ(view.at(0, 2), c.want) << c.bias;
    }
}

TEST_F(RasterTest, AddSaturatesEachChannel) {
    const struct {
        uint16_t texel, background, want;
    } cases[] = {
        {0xFFFF, 0x0000, 0xF7DE},  // over black: the texel without its low bits
        {0x1234, 0xFFFF, 0xFFFF},  // over white: white
        {0xA000, 0xA000, 0xF800},  // red 20 + red 20 saturates at 31
        {0x0000, 0x07FF, 0x07DE},  // black texel: background without its low bits
        {0x0400, 0x0400, 0x07E0},  // green 32 + 32 saturates at 63, not into red
    };
    for (int32_t mode : {101, 666}) {
        for (const auto& c : cases) {
            TextureData data;
            std::fill(data.direct.begin(), data.direct.end(), c.texel);
            View view(16, 4);
            view.clear(c.background);
            Draw(view, data.texture(), Face{0, 1, 16, 1, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, mode});
            for (int32_t x = 0; x < 16; ++x) {
                EXPECT_EQ(view.at(x, 1), c.want) << mode << " texel " << c.texel << " at " << x;
            }
        }
    }
}

// The two passes in one walk give the pixels, and the marks, of the two passes drawn one after
// the other: without Coverage, and under it with random test maps, on small views and the show's,
// under every tier.
TEST_F(RasterTest, TextureThenAddMatchesItsTwoPasses) {
    std::mt19937 random(99);
    TextureData base, over;
    FillRandom(base, random);
    FillRandom(over, random);
    std::vector<uint64_t> test(CoverageWords), markOne(CoverageWords), markTwo(CoverageWords);
    const auto background = RandomBackground(random, 640 * 360);
    for (int i = 0; i < 6000; ++i) {
        const int32_t width = i % 3 == 0 ? 640 : 17 + (i % 112), height = i % 3 == 0 ? 360 : 9 + (i % 91);
        FaceMaker maker{std::mt19937(static_cast<uint32_t>(i + 5000)), width, height};
        const Face f = maker.Make();
        Face g = f;
        maker.Attributes(g);
        const TriVertex a{f.x1, f.y1, f.tu1, f.tv1, 0}, b{f.x2, f.y2, f.tu2, f.tv2, 0},
            c{f.x3, f.y3, f.tu3, f.tv3, 0};
        const TriVertex oa{f.x1, f.y1, g.tu1, g.tv1, 0}, ob{f.x2, f.y2, g.tu2, g.tv2, 0},
            oc{f.x3, f.y3, g.tu3, g.tv3, 0};
        const bool covered = i % 2 == 1;
        if (covered) {
            // Holes of every density, some maps without any.
            const int k = i % 7;
            for (uint64_t& word : test)
                word =
                    k == 0 ? 0 : (random() | (uint64_t{random()} << 32)) & (k < 4 ? random() : ~uint64_t{0});
            for (size_t w = 0; w < markOne.size(); ++w)
                markOne[w] = markTwo[w] = random() | (uint64_t{random()} << 32);
        }
        SimdCapScope tier(i / 6 % 4);
        View twice(width, height, i % 5 == 0);
        std::copy(background.begin(), background.begin() + width * height, twice.pixels());
        // The first pass leaves the marks alone; the second marks what it draws.
        Coverage = {covered, twice.pixels(), test.data(), 0, nullptr};
        TriTexture(twice.pixels(), base.texture(), a, b, c);
        Coverage.mark = covered ? markOne.data() : nullptr;
        TriTextureAdd(twice.pixels(), over.texture(), oa, ob, oc);
        View together(width, height, i % 5 == 0);
        std::copy(background.begin(), background.begin() + width * height, together.pixels());
        Coverage = {covered, together.pixels(), test.data(), 0, covered ? markTwo.data() : nullptr};
        TriTextureThenAdd(together.pixels(), base.texture(), over.texture(), a, b, c, oa, ob, oc);
        Coverage = {false, nullptr, nullptr, 0, nullptr};
        ASSERT_TRUE(together.guardsIntact()) << Describe(f);
        ASSERT_EQ(together.storage, twice.storage)
            << Describe(f) << " then uv " << g.tu1 << "," << g.tv1 << " " << g.tu2 << "," << g.tv2 << " "
            << g.tu3 << "," << g.tv3 << " in " << width << "x" << height << (covered ? " covered" : "");
        ASSERT_EQ(markOne, markTwo) << Describe(f);
    }
}

TEST_F(RasterTest, ParticleModeDrawsAsAddAndEqualShadesMatchFlatLight) {
    std::mt19937 random(41);
    TextureData data;
    FillRandom(data, random);
    const auto background = RandomBackground(random, 128 * 96);
    for (int i = 0; i < 500; ++i) {
        FaceMaker maker{std::mt19937(static_cast<uint32_t>(i + 77)), 128, 96};
        Face f = maker.Make();
        const int32_t shade = maker.Range(2, 255);
        f.s1 = f.s2 = f.s3 = shade;
        const std::pair<int32_t, int32_t> pairs[] = {{666, 101}, {7, 6}};
        for (const auto& [mode, same] : pairs) {
            View a(128, 96), b(128, 96);
            std::copy(background.begin(), background.end(), a.pixels());
            std::copy(background.begin(), background.end(), b.pixels());
            f.mode = mode;
            Draw(a, data.texture(), f);
            f.mode = same;
            Draw(b, data.texture(), f);
            ASSERT_EQ(a.storage, b.storage) << Describe(f);
        }
    }
}

TEST_F(RasterTest, TintHalvesBackgroundAndAddsWithCarries) {
    const struct {
        uint16_t background, colour, want;
    } cases[] = {
        {0xFFFF, 0x0000, 0x7BEF},  // white darkened: red 15, green 31, blue 15
        {0x0000, 0x1234, 0x1234},  // black plus c is c
        {0x001F, 0x0011, 0x0020},  // blue 15 + 17 carries into green
        {0xF800, 0x9000, 0x0800},  // red 15 + 18 carries out of red and is lost
    };
    for (const auto& c : cases) {
        TextureData data;
        std::fill(data.ramp.begin(), data.ramp.end(), c.colour);
        View view(16, 4);
        view.clear(c.background);
        Draw(view, data.texture(), Face{0, 0, 16, 0, 0, 3, 0, 0, 0, 0, 0, 0, 9, 9, 9, 8});
        EXPECT_EQ(view.at(0, 1), c.want) << c.background << " + " << c.colour;
    }
}

// The edge walker on its own, every variant: rows above and below the view, horizontal edges,
// long edges near the limits, biases.
TEST(ScanEdge, WritesTheRowsOfTheEdgeWalk) {
    std::mt19937 random(17);
    auto range = [&](int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(random);
    };
    const int32_t limit = (1 << 22) - 1;
    for (int i = 0; i < 20000; ++i) {
        const int32_t rows = range(1, 64);
        FrameBuffer.height = rows;
        const int32_t spread = i % 4 == 0 ? limit : 100;
        TriVertex a{range(-spread, spread), range(-80, 80), range(0, 255), range(0, 255), range(0, 255)};
        TriVertex b{range(-spread, spread), range(-80, 80), range(0, 255), range(0, 255), range(0, 255)};
        if (i % 7 == 0) b.y = a.y;
        if (a.y > b.y) std::swap(a, b);
        const int32_t carry = i % 4;
        const int32_t biasU = (carry & EdgeCarryUv) && i % 3 == 0 ? range(0, 255) : 0;
        const int32_t biasV = (carry & EdgeCarryUv) && i % 3 == 0 ? range(0, 255) : 0;
        for (auto& row : EdgeA.rows) row = EdgeRow{-7, -7, -7, -7};
        ScanEdge(EdgeA, a, b, carry, biasU, biasV);
        const ReferenceEdgeRows want =
            ReferenceEdge(rows, a.x, a.y, a.u, a.v, a.shade, b.x, b.y, b.u, b.v, b.shade, biasU, biasV);
        for (int32_t y = 0; y < MaxEdgeRows; ++y) {
            const EdgeRow& got = EdgeA.rows[y];
            const bool written = y < rows && want.written[y];
            ASSERT_EQ(got.x, written ? want.x[y] : -7) << i << " row " << y;
            ASSERT_EQ(got.shade, written && (carry & EdgeCarryShade) ? want.shade[y] : -7)
                << i << " row " << y;
            ASSERT_EQ(got.u, written && (carry & EdgeCarryUv) ? want.u[y] : -7) << i << " row " << y;
            ASSERT_EQ(got.v, written && (carry & EdgeCarryUv) ? want.v[y] : -7) << i << " row " << y;
        }
    }
}

TEST(PutPixel, WritesOnlyInsideTheView) {
    View view(8, 6);
    view.clear(0);
    const std::pair<int32_t, int32_t> outside[] = {{-1, 0}, {0, -1},        {8, 0},
                                                   {0, 6},  {INT32_MIN, 2}, {2, INT32_MAX}};
    for (const auto& [x, y] : outside) PutPixel(view.pixels(), x, y, 0xFFFF);
    EXPECT_TRUE(Changed(view, 0).empty());
    EXPECT_TRUE(view.guardsIntact());
    PutPixel(view.pixels(), 7, 5, 0x1111);
    PutPixel(view.pixels(), 0, 0, 0x2222);
    EXPECT_EQ(view.at(7, 5), 0x1111);
    EXPECT_EQ(view.at(0, 0), 0x2222);
}

TEST(DrawLine, PlotsTheFourConnectedPath) {
    using Points = std::vector<std::pair<int32_t, int32_t>>;
    const struct {
        int32_t x1, y1, x2, y2;
        Points want;  // sorted by row, then column
    } cases[] = {
        {0, 0, 5, 2, {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {4, 2}, {5, 2}}},
        {0, 0, 1, 1, {{0, 0}, {0, 1}, {1, 1}}},
        {1, 1, 0, 0, {{0, 0}, {1, 0}, {1, 1}}},
        {3, 3, 3, 3, {{3, 3}}},
        {-2, 1, 2, 1, {{0, 1}, {1, 1}, {2, 1}}},
    };
    for (const auto& c : cases) {
        View view(8, 6);
        view.clear(0);
        DrawLine(view.pixels(), c.x1, c.y1, c.x2, c.y2, 7);
        EXPECT_EQ(Changed(view, 0), c.want) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
    }
}

TEST(DrawLine, LongLinesThroughTheViewMatchTheReference) {
    std::mt19937 random(8);
    for (int i = 0; i < 2000; ++i) {
        auto coordinate = [&] { return std::uniform_int_distribution<int32_t>(-300, 300)(random); };
        const int32_t x1 = coordinate(), y1 = coordinate(), x2 = coordinate(), y2 = coordinate();
        View got(41, 23), want(41, 23);
        got.clear(0);
        want.clear(0);
        ReferenceLine(want.reference(), x1, y1, x2, y2, 9);
        FrameBuffer.width = 41, FrameBuffer.height = 23;
        DrawLine(got.pixels(), x1, y1, x2, y2, 9);
        ASSERT_EQ(got.storage, want.storage) << x1 << "," << y1 << " to " << x2 << "," << y2;
    }
}

TEST(DrawLine, ExtremeEndsDoNotOverflow) {
    View view(8, 6);
    view.clear(0);
    DrawLine(view.pixels(), INT32_MAX, 3, INT32_MIN, 3, 5);  // the whole row 3, far both ways
    EXPECT_EQ(Changed(view, 0).size(), 8u);
    DrawLine(view.pixels(), INT32_MIN, INT32_MIN, INT32_MIN, INT32_MAX, 5);
    DrawLine(view.pixels(), INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 5);
    DrawLine(view.pixels(), INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX, 5);
    EXPECT_TRUE(view.guardsIntact());
}

// A line entering from far away skips to the view; the pixels must be those of walking there.
// The shape of a line depends only on its two differences, so each long line is also drawn
// shifted, bringing other stretches of it into the view.
TEST(DrawLine, LinesFromFarAwayMatchWalkingThere) {
    std::mt19937 random(21);
    auto range = [&](int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(random);
    };
    for (int i = 0; i < 150; ++i) {
        const int32_t x1 = range(-200000, 200000), y1 = range(-200000, 200000);
        const int32_t x2 = range(-200000, 200000), y2 = range(-200000, 200000);
        // Put a point of the line's bounding box near the view, so that it may cross it.
        const int32_t tx = range(std::min(x1, x2), std::max(x1, x2)) - 20;
        const int32_t ty = range(std::min(y1, y2), std::max(y1, y2)) - 10;
        for (int32_t shift = 0; shift < 3; ++shift) {
            const int32_t ax = x1 - tx - shift, ay = y1 - ty, bx = x2 - tx - shift, by = y2 - ty;
            View got(41, 23), want(41, 23);
            got.clear(0);
            want.clear(0);
            ReferenceLine(want.reference(), ax, ay, bx, by, 9);
            FrameBuffer.width = 41, FrameBuffer.height = 23;
            DrawLine(got.pixels(), ax, ay, bx, by, 9);
            ASSERT_EQ(got.storage, want.storage) << ax << "," << ay << " to " << bx << "," << by;
        }
    }
}

TEST_F(RasterTest, PointsAndWireUseArgumentOrder) {
    TextureData data = CoordinateTexture();
    View a(8, 8), b(8, 8);
    a.clear(0), b.clear(0);
    FrameBuffer.width = 8, FrameBuffer.height = 8;
    // The wire line from (0,0) to (1,1) takes its y step first, so the order of the corners shows.
    Draw(a, data.texture(), Face{0, 0, 1, 1, 0, 5, 0, 0, 0, 0, 0, 0, 9, 9, 9, 2});
    Draw(b, data.texture(), Face{1, 1, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 9, 9, 9, 2});
    EXPECT_NE(a.at(1, 0), b.at(1, 0));
    EXPECT_EQ(a.at(0, 1), data.ramp[9]);
    a.clear(0), b.clear(0);
    Draw(a, data.texture(), Face{0, 0, 7, 1, -1, 5, 0, 0, 0, 0, 0, 0, 9, 9, 9, 1});
    Draw(b, data.texture(), Face{7, 1, 0, 0, -1, 5, 0, 0, 0, 0, 0, 0, 9, 9, 9, 1});
    EXPECT_EQ(a.storage, b.storage);
    EXPECT_EQ(Changed(a, 0).size(), 2u);
}

}  // namespace

// The rectangle test against a pixel-by-pixel look at the map, on views whose rows start on a
// word and views whose rows do not, over maps from nearly full to sparse and rectangles in,
// across and beyond the view.
TEST(CoverageHidesRectangle, MatchesLookingAtEveryPixel) {
    const FrameBufferRecord saved = FrameBuffer;
    std::mt19937 random(7);
    std::vector<uint64_t> map(CoverageWords);
    const struct {
        int32_t width, height;
    } views[] = {{640, 360}, {640, 480}, {128, 40}, {64, 9}, {100, 30}, {65, 7}, {1, 5}};
    int hidden = 0, shown = 0;
    for (const auto& view : views) {
        FrameBuffer = {nullptr, view.width, view.height};
        for (int round = 0; round < 300; ++round) {
            // Holes one in 2^k pixels: from a random map to a full one.
            const int k = round % 12;
            for (uint64_t& word : map) {
                word = ~uint64_t{0};
                for (int b = 0; b < k / 2 && word != 0; ++b) word &= random() | (uint64_t{random()} << 32);
                if (k >= 6 && random() % (1u << (k - 4)) != 0) word = ~uint64_t{0};
            }
            for (int r = 0; r < 40; ++r) {
                auto coordinate = [&](int32_t size) {
                    return static_cast<int32_t>(random() % static_cast<uint32_t>(size + 40)) - 20;
                };
                int32_t x0 = coordinate(view.width), x1 = coordinate(view.width);
                int32_t y0 = coordinate(view.height), y1 = coordinate(view.height);
                if (r % 3 != 0) {
                    // Mostly small rectangles, as faces give them.
                    x1 = x0 + static_cast<int32_t>(random() % 20);
                    y1 = y0 + static_cast<int32_t>(random() % 20);
                }
                if (r % 7 == 0) std::swap(x0, x1);
                bool expected = true;
                for (int32_t y = std::max(y0, 0); y <= std::min(y1, view.height - 1); ++y) {
                    for (int32_t x = std::max(x0, 0); x <= std::min(x1, view.width - 1); ++x) {
                        const int64_t bit = static_cast<int64_t>(y) * view.width + x;
                        if (((map[bit >> 6] >> (bit & 63)) & 1) == 0) expected = false;
                    }
                }
                ASSERT_EQ(CoverageHidesRectangle(map.data(), x0, y0, x1, y1), expected)
                    << view.width << " x " << view.height << ": " << x0 << ".." << x1 << ", " << y0 << ".."
                    << y1;
                (expected ? hidden : shown) += 1;
            }
        }
    }
    // Both answers must have come up often for the comparison to mean anything.
    EXPECT_GT(hidden, 5000);
    EXPECT_GT(shown, 5000);
    FrameBuffer = saved;
}
