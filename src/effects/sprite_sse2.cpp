// effects/sprite_sse2.cpp: the 128-bit tier of the sprite rows (sprite_tiers.h), eight pixels
// per step (sprite_sse2.h).
#include "core/simd.h"
#if defined(YRD_SIMD_SSE2)
#include "effects/sprite_sse2.h"
#include "effects/sprite_tiers.h"

// Each routine runs the eight-pixel loop from pixel 0, and its From helper finishes the last width
// mod 8 pixels the portable way, so any width, even below eight, is drawn whole.
void KeyedRow_sse2(uint16_t* to, const uint16_t* from, int32_t width) { KeyedRow8From(to, from, width, 0); }
void MixRow_sse2(uint16_t* to, const uint16_t* from, int32_t width) { MixRow8From(to, from, width, 0); }
void KeyedMixRow_sse2(uint16_t* to, const uint16_t* from, int32_t width) {
    KeyedMixRow8From(to, from, width, 0);
}
void KeyedAddRow_sse2(uint16_t* to, const uint16_t* from, int32_t width) {
    KeyedAddRow8From(to, from, width, 0);
}

// The chunk plan and its count go unused: this tier plans no chunks, so every column is looked up.
void ZoomRow_sse2(uint16_t* to, const uint16_t* from, const int32_t* columns, int32_t width, const ZoomChunk*,
                  int32_t, bool keyed, uint16_t* line) {
    if (!keyed) {
        LookUpColumns(to, from, columns, 0, width);
        return;
    }
    // The keyed row is gathered into line first and then keyed onto the view, so a 0 sprite pixel
    // leaves the view's pixel as it was.
    LookUpColumns(line, from, columns, 0, width);
    KeyedRow8From(to, line, width, 0);
}

#endif
