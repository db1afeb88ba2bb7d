// effects/colour_tables.h: the saturating-addition table and the blue-to-white glow ramp.
#pragma once
#include <cstdint>

constexpr int32_t AddTableSize = 65536;
constexpr int32_t BlueRampSize = 256;

// Indexed by a 16-bit value read as RGB565 channels R, G, B; entry i is
// (min(31, 2R) << 11) | (min(63, 2G) << 5) | min(31, 2B). Indexed with the per-channel half sum
// ((s & 0xF7DE) + (p & 0xF7DE)) >> 1 of two colours, it gives their saturated sum with each
// channel's lowest bit dropped.
extern uint16_t AddTable[AddTableSize];

// RGB565, black through blue to white: i < 128 is blue i / 4; i >= 128 with j = i - 128 is
// red j / 4, green j / 2, blue 31. Entries 127 and 128 are 0x001F, entry 255 is 0xFFFF.
extern uint16_t BlueRamp[BlueRampSize];

// Start-up: fills both tables, before any drawing.
void InitColourTables();
