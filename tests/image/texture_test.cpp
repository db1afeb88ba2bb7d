// Textures: the shade-table and ramp values that the light scale gives, the RGB565 conversion,
// and a whole texture loaded from a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "image/pcx.h"
#include "image/texture.h"
#include "common/temp_folder.h"
#include "lib/files.h"
#include "lib/pcx_writer.h"

namespace fs = std::filesystem;

namespace {

// The show keeps its textures to the end; tests give them back so leak checks stay quiet.
void ReleaseTexture(Texture& texture) {
    // Frees each of the four tables with delete[] and resets the struct to Texture{}, so no
    // pointer is left dangling for the next load.
    delete[] texture.indexed;
    delete[] texture.direct;
    delete[] texture.shadeTable;
    delete[] texture.ramp;
    texture = Texture{};
}

// Palette is the shared global with three bytes per entry in red, green, blue order. The tests
// keep each component within 0 to 63, the 6-bit scale the loaders produce from a file.
void SetPalette(int index, int r, int g, int b) {
    Palette[3 * index] = static_cast<uint8_t>(r);
    Palette[3 * index + 1] = static_cast<uint8_t>(g);
    Palette[3 * index + 2] = static_cast<uint8_t>(b);
}

TEST(BuildShadeTable, LightScaleValues) {
    SetPalette(0, 63, 63, 63);
    SetPalette(1, 0, 0, 0);
    SetPalette(2, 32, 16, 8);
    std::vector<uint16_t> table(ShadeTableSize);
    BuildShadeTable(table.data(), 1);
    // Worked for white at level 166 with overbright 1: s = round(1.025^168) = 63, so red is
    // 63*63/128 = 31, green is 63*63/64 = 62 and blue is 31, giving 0xFFDF. At level 167, s = 65
    // lifts green to 63 and gives 0xFFFF.
    const struct {
        int level;
        uint16_t white, black, brown;
    } cases[] = {
        {0, 0x0000, 0x0000, 0x0000},   {14, 0x0000, 0x0000, 0x0000},  {15, 0x0020, 0x0000, 0x0000},
        {100, 0x2965, 0x0000, 0x1860}, {150, 0xAD55, 0x0000, 0x5142}, {166, 0xFFDF, 0x0000, 0x79E3},
        {167, 0xFFFF, 0x0020, 0x8204}, {200, 0xFFFF, 0x0841, 0xFC89}, {255, 0xFFFF, 0x2104, 0xFFFF},
    };
    // Each level holds 256 entries, one per palette index. Black is lifted to 1 in each component,
    // so at level 255 (s about 570) it reads red 4, green 8, blue 4, which is 0x2104.
    for (const auto& c : cases) {
        EXPECT_EQ(table[c.level * 256 + 0], c.white) << "level " << c.level;
        EXPECT_EQ(table[c.level * 256 + 1], c.black) << "level " << c.level;
        EXPECT_EQ(table[c.level * 256 + 2], c.brown) << "level " << c.level;
    }
    // From level 167 on, s is at least 65, so every white channel stays clamped at its maximum.
    for (int level = 167; level < 256; ++level) EXPECT_EQ(table[level * 256], 0xFFFF) << level;
    // Lifted black has green s / 64, which is 0 while s stays at 63 or below, that is, through
    // level 166.
    for (int level = 0; level <= 166; ++level) EXPECT_EQ(table[level * 256 + 1], 0) << level;
}

TEST(BuildShadeTable, BelowLevelFifteenAllBlack) {
    // Components cover the whole 0 to 63 range, so the check also holds for the brightest palette
    // values.
    for (int i = 0; i < 256; ++i) SetPalette(i, (i * 5) % 64, (i * 11) % 64, 63 - i % 64);
    std::vector<uint16_t> table(ShadeTableSize);
    BuildShadeTable(table.data(), 1);
    // Below level 15, s rounds to 1, and 63 / 64 and 63 / 128 both floor to 0, so every channel of
    // every index is zero.
    for (int i = 0; i < 15 * 256; ++i) ASSERT_EQ(table[i], 0) << "level " << i / 256 << " index " << i % 256;
}

TEST(BuildShadeTable, WithoutOverbrightTopLevelsArePaletteColours) {
    for (int i = 0; i < 256; ++i) SetPalette(i, (i * 5) % 64, (i * 11) % 64, 63 - i % 64);
    // Entry 7 is full white, the entry the last check looks at one level down.
    SetPalette(7, 63, 63, 63);
    std::vector<uint16_t> table(ShadeTableSize), direct(256);
    std::vector<uint8_t> indices(256);
    for (int i = 0; i < 256; ++i) indices[i] = static_cast<uint8_t>(i);
    // With overbright 0 the rule uses k = 1.0164 and no lift.
    BuildShadeTable(table.data(), 0);
    IndexedToRgb565(indices.data(), direct.data(), 256);
    // Level 254 gives s = 64 and level 255 gives s = 65. For components up to 63 both floor to r /
    // 2, g, b / 2, which is the direct conversion; for example, r = 63 at s = 65 gives 4095 / 128
    // = 31.
    for (int level : {254, 255})
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(table[level * 256 + i], direct[i]) << "level " << level << " index " << i;
    EXPECT_EQ(table[253 * 256 + 7], 0xFFDF) << "s = 63 just below: green falls short";
}

// The table is built from look-ups; the rule it must give, entry by entry, is the plain formula.
TEST(BuildShadeTable, MatchesTheFormulaForRandomPalettes) {
    // A fixed seed keeps the palettes the same on every run.
    std::mt19937 random(17);
    for (int round = 0; round < 12; ++round) {
        // Rounds 0 and 1 set every byte to 0 and then to 63, the two ends of the range. The later
        // rounds use random 6-bit values.
        for (int i = 0; i < 768; ++i)
            Palette[i] = static_cast<uint8_t>(round < 2 ? (round == 0 ? 0 : 63) : random() % 64);
        // Only overbright 1 takes the step 1.025 and raises zero components to 1; 0 and 2 share k
        // = 1.0164 with no lift.
        for (const int32_t overbright : {0, 1, 2}) {
            const double k = overbright == 1 ? 1.025 : 1.0164;
            const int lift = overbright == 1 ? 1 : 0;
            std::vector<uint16_t> table(ShadeTableSize);
            BuildShadeTable(table.data(), overbright);
            for (int level = 0; level < ShadeLevels; ++level) {
                // The scale for a level is k to the power level + 2, rounded to the nearest whole
                // number.
                const int s = static_cast<int>(std::nearbyint(std::pow(k, level + 2)));
                for (int i = 0; i < 256; ++i) {
                    const int r = std::max<int>(Palette[3 * i], lift),
                              g = std::max<int>(Palette[3 * i + 1], lift),
                              b = std::max<int>(Palette[3 * i + 2], lift);
                    // Red and blue are divided by 128 and green by 64, each clamped to its 5- or
                    // 6-bit field before packing into 565.
                    const int want = std::min(31, r * s / 128) << 11 | std::min(63, g * s / 64) << 5 |
                                     std::min(31, b * s / 128);
                    ASSERT_EQ(table[level * 256 + i], want)
                        << "round " << round << " overbright " << overbright << " level " << level
                        << " index " << i;
                }
            }
        }
    }
}

TEST(BuildRamp, Values) {
    std::vector<uint16_t> ramp(RampSize);
    // Unlike the shade table at its low levels, entry 0 is not black: it already carries green 1,
    // 0x0020.
    BuildRamp(ramp.data(), 1);
    const struct {
        int index;
        uint16_t want;
    } cases[] = {
        {0, 0x0020},   {15, 0x0020},  {16, 0x0841},  {100, 0x3186},
        {150, 0xAD55}, {166, 0xFFDF}, {167, 0xFFFF}, {255, 0xFFFF},
    };
    for (const auto& c : cases) EXPECT_EQ(ramp[c.index], c.want) << "ramp " << c.index;
    // Rebuilt in place with overbright 0; both ends come out the same as with 1.
    BuildRamp(ramp.data(), 0);
    EXPECT_EQ(ramp[255], 0xFFFF);
    EXPECT_EQ(ramp[0], 0x0020);
}

TEST(IndexedToRgb565, DropsLowestRedAndBlueBit) {
    SetPalette(0, 63, 63, 63);
    // With 1 in every channel, red and blue halve to 0 and only green keeps its 1, hence 0x0020.
    SetPalette(1, 1, 1, 1);
    // 32, 16, 8 becomes red 16, green 16, blue 4: 0x8000 | 0x0200 | 0x0004 = 0x8204.
    SetPalette(2, 32, 16, 8);
    SetPalette(3, 0, 0, 0);
    // Index 2 appears twice, and each occurrence must give the same colour.
    const uint8_t indices[] = {0, 1, 2, 3, 2};
    uint16_t direct[5];
    IndexedToRgb565(indices, direct, 5);
    const uint16_t want[] = {0xFFFF, 0x0020, 0x8204, 0x0000, 0x8204};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(direct[i], want[i]) << i;
}

TEST(LoadTexture, BuildsAllFourTables) {
    const TempFolder folder("texture");
    std::vector<uint8_t> indices(256 * 256), palette(768);
    // The row number, i >> 8, is mixed into the index so that rows do not repeat one another.
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>((i * 7) ^ (i >> 8));
    // Entry n is grey 255 - n in each channel, on the file's 8-bit scale.
    for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(255 - i / 3);
    ASSERT_TRUE(
        WriteWholeFile((folder / "t.pcx").string(), EncodePcx(256, 256, indices.data(), palette.data())));
    const fs::path saved = fs::current_path();
    // LoadTexture is given a bare name, so the working folder is switched to the temporary one and
    // restored straight after.
    fs::current_path(folder);
    Texture texture{};
    // The reference tables below are built with the same 1 and must match entry for entry.
    LoadTexture(texture, "t.pcx", 1, 256);
    fs::current_path(saved);

    // Stops here rather than let std::equal read through a null table.
    ASSERT_NE(texture.indexed, nullptr);
    EXPECT_TRUE(std::equal(indices.begin(), indices.end(), texture.indexed));
    std::vector<uint16_t> direct(256 * 256), table(ShadeTableSize), ramp(RampSize);
    // These run after the load, so they use the global Palette as the load left it, scaled down
    // from the file.
    IndexedToRgb565(indices.data(), direct.data(), 256 * 256);
    BuildShadeTable(table.data(), 1);
    BuildRamp(ramp.data(), 1);
    EXPECT_TRUE(std::equal(direct.begin(), direct.end(), texture.direct));
    EXPECT_TRUE(std::equal(table.begin(), table.end(), texture.shadeTable));
    EXPECT_TRUE(std::equal(ramp.begin(), ramp.end(), texture.ramp));
    // Palette entry 0 is (255, 255, 255) in the file: white at s = 64 would need level 166.5;
    // the palette colour index 0 reads 0xFFFF through the conversion.
    EXPECT_EQ(texture.direct[0], direct[0]);
    // 255 in the file reads as 63, so the palette is shifted down to six bits.
    EXPECT_EQ(Palette[0], 63);
    ReleaseTexture(texture);
}

// Regression: side * side was formed in 32-bit arithmetic, which overflows above 46,340 (65,537
// wrapped round to 131,073 texels, and the picture was decoded into them).
TEST(LoadTexture, RefusesSidesTheFillersCannotDraw) {
    const TempFolder folder("sides");
    // Every texel is 9 and entry n is (3n, 3n+1, 3n+2), so any decoded picture would show up as
    // nonzero indices.
    std::vector<uint8_t> indices(256 * 256, 9), palette(768);
    for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(i);
    ASSERT_TRUE(
        WriteWholeFile((folder / "t.pcx").string(), EncodePcx(256, 256, indices.data(), palette.data())));
    const fs::path saved = fs::current_path();
    fs::current_path(folder);
    // -1 is negative; 46341 squared is 2,147,488,281, beyond INT32_MAX; and 65537 squared wraps to
    // 131,073 in 32 bits.
    for (const int32_t side : {-1, 257, 46341, 65537, INT32_MAX}) {
        Texture texture{};
        LoadTexture(texture, "t.pcx", 1, side);
        // Palette entry 0 is (0, 1, 2) in the file, (0, 0, 0) once scaled to 6 bits.
        for (int i = 0; i < MaxTextureSide * MaxTextureSide; ++i) {
            ASSERT_EQ(texture.indexed[i], 0) << side << " at " << i;
            ASSERT_EQ(texture.direct[i], 0) << side << " at " << i;
        }
        // The palette was still read: entry 1 is (3, 4, 5) >> 2.
        EXPECT_EQ(Palette[3], 0) << side;
        EXPECT_EQ(Palette[5], 1) << side;
        // The shade table is built as usual whatever the side.
        std::vector<uint16_t> table(ShadeTableSize);
        BuildShadeTable(table.data(), 1);
        EXPECT_TRUE(std::equal(table.begin(), table.end(), texture.shadeTable)) << side;
        ReleaseTexture(texture);
    }
    Texture whole{};
    // With the largest accepted side, the 9s reach the very last texel.
    LoadTexture(whole, "t.pcx", 1, MaxTextureSide);
    EXPECT_EQ(whole.indexed[MaxTextureSide * MaxTextureSide - 1], 9);
    ReleaseTexture(whole);
    fs::current_path(saved);
}

// Storage the show reuses may hold anything: what a short picture does not reach still reads
// as index 0, exactly as in fresh tables.
TEST(LoadTextureInto, DirtyTablesGiveWhatFreshOnesGive) {
    const TempFolder folder("dirty");
    std::vector<uint8_t> indices(16 * 16), palette(768);
    // A 16 by 16 picture covers only a corner of the MaxTextureSide tables, so most texels lie
    // beyond it.
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>(i * 13);
    for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(i * 5 + 4);
    ASSERT_TRUE(
        WriteWholeFile((folder / "s.pcx").string(), EncodePcx(16, 16, indices.data(), palette.data())));
    const fs::path saved = fs::current_path();
    fs::current_path(folder);
    Texture fresh{};
    LoadTexture(fresh, "s.pcx", 1, MaxTextureSide);
    // The fill values differ from anything the load writes, so any texel left uncleared would
    // show.
    std::vector<uint8_t> indexed(MaxTextureSide * MaxTextureSide, 0xA5);
    std::vector<uint16_t> direct(MaxTextureSide * MaxTextureSide, 0x5A5A), table(ShadeTableSize, 1),
        ramp(RampSize, 2);
    // The aggregate order is indexed, direct, shade table, ramp. The vectors own this memory, so
    // reused is never released.
    Texture reused{indexed.data(), direct.data(), table.data(), ramp.data()};
    LoadTextureInto(reused, "s.pcx", 1, MaxTextureSide);
    fs::current_path(saved);
    EXPECT_TRUE(std::equal(indexed.begin(), indexed.end(), fresh.indexed));
    EXPECT_TRUE(std::equal(direct.begin(), direct.end(), fresh.direct));
    EXPECT_TRUE(std::equal(table.begin(), table.end(), fresh.shadeTable));
    // The last texel lies outside the 16 by 16 picture and held 0xA5 before the load.
    EXPECT_EQ(indexed.back(), 0);
    ReleaseTexture(fresh);
}

TEST(LoadTexture, MissingFileGivesBlackPicture) {
    Texture texture{};
    // Even with no file, the tables exist for a 16 by 16 texture and can be read.
    LoadTexture(texture, "no such texture.pcx", 1, 16);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(texture.indexed[i], 0);
    EXPECT_EQ(texture.direct[0], 0);
    // The ramp is still built, with the same first entry that BuildRamp gives for 1.
    EXPECT_EQ(texture.ramp[0], 0x0020);
    ReleaseTexture(texture);
}

}  // namespace
