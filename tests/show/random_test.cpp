// The show's generator: repeatable from a seed, evenly spread.
#include <gtest/gtest.h>

#include <vector>

#include "show/random.h"

namespace {

std::vector<int32_t> Draw(int n, int32_t count) {
    std::vector<int32_t> out;
    for (int i = 0; i < n; i++) out.push_back(RandomBelow(count));
    return out;
}

TEST(RandomBelow, RepeatsFromTheSameSeed) {
    SetRandomSeed(12345);
    const std::vector<int32_t> first = Draw(1000, 8);
    SetRandomSeed(12345);
    EXPECT_EQ(Draw(1000, 8), first);
    SetRandomSeed(12346);
    EXPECT_NE(Draw(1000, 8), first);
    // Start-up gives the default seed's sequence.
    InitRandom();
    const std::vector<int32_t> startUp = Draw(100, 8);
    SetRandomSeed(DefaultRandomSeed);
    EXPECT_EQ(Draw(100, 8), startUp);
}

TEST(RandomBelow, SpreadsEvenlyOverTheRange) {
    const uint64_t seeds[] = {0, 1, DefaultRandomSeed, ~uint64_t{0}};
    for (uint64_t seed : seeds) {
        SetRandomSeed(seed);
        constexpr int n = 80000;
        int counts[8] = {};
        int pairs[8][8] = {};
        int previous = RandomBelow(8);
        for (int i = 0; i < n; i++) {
            const int32_t v = RandomBelow(8);
            ASSERT_GE(v, 0);
            ASSERT_LT(v, 8);
            counts[v]++;
            pairs[previous][v]++;
            previous = v;
        }
        // Each value about n / 8 = 10000 times (5 standard deviations is about 470), and each
        // value equally likely after each other one.
        for (int v = 0; v < 8; v++) {
            EXPECT_NEAR(counts[v], n / 8, 470) << "seed " << seed << " value " << v;
            for (int w = 0; w < 8; w++) EXPECT_NEAR(pairs[v][w], n / 64, 170) << v << " then " << w;
        }
    }
    SetRandomSeed(7);
    for (int i = 0; i < 1000; i++) ASSERT_EQ(RandomBelow(1), 0);
}

}  // namespace
