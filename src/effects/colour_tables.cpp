// effects/colour_tables.cpp: the two colour tables, filled once at start-up.
#include "effects/colour_tables.h"

uint16_t AddTable[AddTableSize];
uint16_t BlueRamp[BlueRampSize];

static int32_t Saturate(int32_t value, int32_t maximum) { return value < maximum ? value : maximum; }

void InitColourTables() {
    for (int32_t i = 0; i < AddTableSize; ++i) {
        // Each field is doubled and capped at its maximum: i = 0x8410 (red 16, green 32, blue 16)
        // gives 32, 64 and 32, capped to 31, 63 and 31, so entry 0xFFFF.
        const int32_t red = Saturate(2 * (i >> 11), 31);
        const int32_t green = Saturate(2 * ((i >> 5) & 0x3F), 63);
        const int32_t blue = Saturate(2 * (i & 0x1F), 31);
        AddTable[i] = static_cast<uint16_t>((red << 11) | (green << 5) | blue);
    }
    for (int32_t i = 0; i < BlueRampSize; ++i) {
        if (i < 128) {
            BlueRamp[i] = static_cast<uint16_t>(i / 4);
        } else {
            const int32_t j = i - 128;
            // j runs 0 to 127, so j / 4 fits red's five bits and j / 2 green's six with no mask.
            BlueRamp[i] = static_cast<uint16_t>(((j / 4) << 11) | ((j / 2) << 5) | 31);
        }
    }
}
