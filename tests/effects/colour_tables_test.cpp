// Colour tables: spot values and the saturating sum the tables exist for.
#include <gtest/gtest.h>

#include <random>

#include "effects/colour_tables.h"

namespace {

// Packs a 5-6-5 colour: red in bits 11 to 15, green 5 to 10, blue 0 to 4; channels are not masked,
// so each must be within its range.
uint16_t Rgb(int r, int g, int b) { return static_cast<uint16_t>((r << 11) | (g << 5) | b); }

// AddTable doubles each channel and saturates: 0x0841, which is Rgb(1, 2, 1), gives Rgb(2, 4, 2),
// while Rgb(16, 32, 16) doubled would pass 31 and 63 and stops at Rgb(31, 63, 31).
TEST(InitColourTables, SpotValues) {
    InitColourTables();
    const struct {
        const char* table;
        int index;
        uint16_t want;
    } cases[] = {
        {"add", 0x0000, 0x0000},
        {"add", 0x0841, Rgb(2, 4, 2)},
        {"add", 0x8000, 0xF800},
        {"add", 0xFFFF, 0xFFFF},
        {"add", Rgb(15, 31, 15), Rgb(30, 62, 30)},
        {"add", Rgb(16, 32, 16), Rgb(31, 63, 31)},
        {"ramp", 3, 0x0000},
        {"ramp", 4, 0x0001},
        {"ramp", 127, 0x001F},
        {"ramp", 128, 0x001F},
        {"ramp", 130, 0x003F},
        {"ramp", 200, Rgb(18, 36, 31)},
        {"ramp", 255, 0xFFFF},
    };
    for (const auto& c : cases) {
        const uint16_t got = c.table[0] == 'a' ? AddTable[c.index] : BlueRamp[c.index];
        EXPECT_EQ(got, c.want) << c.table << "[" << c.index << "]";
    }
}

// What the callers rely on: indexing with the half sum of two colours gives their per-channel
// saturated sum with the lowest bits dropped.
TEST(InitColourTables, HalfSumIndexGivesSaturatedSum) {
    InitColourTables();
    std::mt19937 random(7);
    for (int trial = 0; trial < 20000; ++trial) {
        const uint32_t s = random() & 0xFFFF, p = random() & 0xFFFF;
        // 0xF7DE clears each channel's lowest bit, so adding two colours cannot carry one channel
        // into the next, and the shift halves the sum exactly.
        const uint16_t got = AddTable[((s & 0xF7DE) + (p & 0xF7DE)) >> 1];
        // The expected sum drops each channel's lowest bit (& 30, & 62) before adding, then caps
        // at the channel's maximum.
        const int r = std::min(31, int((s >> 11) & 30) + int((p >> 11) & 30));
        const int g = std::min(63, int((s >> 5) & 62) + int((p >> 5) & 62));
        const int b = std::min(31, int(s & 30) + int(p & 30));
        ASSERT_EQ(got, Rgb(r, g, b)) << std::hex << s << " + " << p;
    }
}

TEST(InitColourTables, BlueRampNeverGetsDarker) {
    InitColourTables();
    // Each channel is checked on its own, so a rise in one cannot hide a fall in another.
    for (int i = 1; i < BlueRampSize; ++i) {
        EXPECT_GE(BlueRamp[i] & 0x1F, BlueRamp[i - 1] & 0x1F) << i;
        EXPECT_GE(BlueRamp[i] >> 11, BlueRamp[i - 1] >> 11) << i;
        EXPECT_GE((BlueRamp[i] >> 5) & 0x3F, (BlueRamp[i - 1] >> 5) & 0x3F) << i;
    }
}

}  // namespace
