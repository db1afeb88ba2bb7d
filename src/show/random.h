// show/random.h: the show's one pseudo-random source (the flicker of the glows). Every run from
// the same seed draws the same numbers, so a captured run can be repeated exactly.
#pragma once
#include <cstdint>

constexpr uint64_t DefaultRandomSeed = 0x796264u;

// Start-up: the sequence of DefaultRandomSeed.
void InitRandom();

// Restarts the sequence from seed; any value is a good seed.
void SetRandomSeed(uint64_t seed);

// The next number of the sequence: 0 .. count - 1 (count 1 .. 2^31 - 1), evenly spread: exactly
// for a power of two such as 8, to within count / 2^32 otherwise.
int32_t RandomBelow(int32_t count);
