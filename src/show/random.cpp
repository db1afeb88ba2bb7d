// show/random.cpp: a 64-bit counter passed through a mixing function (the "splitmix" finaliser):
// tiny, fast, and its outputs are spread evenly over 64 bits.
#include "show/random.h"

static uint64_t RandomState = DefaultRandomSeed;

void InitRandom() { RandomState = DefaultRandomSeed; }

void SetRandomSeed(uint64_t seed) { RandomState = seed; }

static uint64_t NextRandom() {
    RandomState += 0x9E3779B97F4A7C15u;
    uint64_t z = RandomState;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

int32_t RandomBelow(int32_t count) {
    // The top 32 bits scaled to the range: exact for powers of two, which is all the show asks.
    const uint64_t high = NextRandom() >> 32;
    return static_cast<int32_t>((high * static_cast<uint64_t>(count)) >> 32);
}
