// effects/sprite_tiers.h: the sprite rows that come in tiers (for the effects/sprite*.cpp files
// only). The portable routines are in sprite.cpp; each other tier's are in sprite_<tier>.cpp,
// built where the build has that tier (core/simd.h). sprite.cpp calls them through one table per
// routine, by the switchboard's tier for the sprite rows, chosen once per sprite. Each routine
// does the whole row it is given: a wide tier leaves what its lanes do not cover to the next
// narrower one.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

#include "effects/colour_tables.h"

// One row of width pixels of sprite (from) drawn into the view (to), as the modes of sprite.h:
// keyed (SpriteKeyed), mixed (SpriteMix), keyed and mixed (SpriteKeyedMix), keyed and added
// (SpriteKeyedAdd).
using SpriteRow = void(uint16_t* to, const uint16_t* from, int32_t width);
void KeyedRow_portable(uint16_t* to, const uint16_t* from, int32_t width);
void KeyedRow_sse2(uint16_t* to, const uint16_t* from, int32_t width);
void KeyedRow_avx2(uint16_t* to, const uint16_t* from, int32_t width);
void MixRow_portable(uint16_t* to, const uint16_t* from, int32_t width);
void MixRow_sse2(uint16_t* to, const uint16_t* from, int32_t width);
void KeyedMixRow_portable(uint16_t* to, const uint16_t* from, int32_t width);
void KeyedMixRow_sse2(uint16_t* to, const uint16_t* from, int32_t width);
void KeyedAddRow_portable(uint16_t* to, const uint16_t* from, int32_t width);
void KeyedAddRow_sse2(uint16_t* to, const uint16_t* from, int32_t width);
void KeyedAddRow_avx2(uint16_t* to, const uint16_t* from, int32_t width);

// Pixels first .. width - 1 of a scaled row looked up one by one: to[k] = from[columns[k]]. The
// keyed rows gather into a line first and key it in whole registers: no branch per pixel.
inline void LookUpColumns(uint16_t* to, const uint16_t* from, const int32_t* columns, int32_t first,
                          int32_t width) {
    for (int32_t k = first; k < width; ++k) to[k] = from[columns[k]];
}

// Two neighbouring pixels as one 32-bit word, the first pixel in the low half.
inline uint32_t LoadPair(const uint16_t* p) {
    if constexpr (std::endian::native == std::endian::little) {
        uint32_t pair;
        std::memcpy(&pair, p, sizeof pair);
        return pair;
    } else {
        return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 16);
    }
}

inline void StorePair(uint16_t* p, uint32_t pair) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &pair, sizeof pair);
    } else {
        p[0] = static_cast<uint16_t>(pair);
        p[1] = static_cast<uint16_t>(pair >> 16);
    }
}

// Per-channel half sums of both halves at once: with each channel's lowest bit cleared nothing
// carries across a channel or into the other pixel.
inline uint32_t MixPair(uint32_t s, uint32_t p) {
    return ((s & 0xF7DEF7DEu) >> 1) + ((p & 0xF7DEF7DEu) >> 1);
}

inline uint16_t MixPixel(uint32_t s, uint32_t p) {
    return static_cast<uint16_t>(((s & 0xF7DE) + (p & 0xF7DE)) >> 1);
}

inline uint16_t AddPixel(uint32_t s, uint32_t p) { return AddTable[MixPixel(s, p)]; }

// The rows from pixel first on (0, or a multiple of eight after a tier's vector steps), two
// pixels per 32-bit access and the odd last one alone: the portable rows, and the ends of the
// tiers' rows.
inline void KeyedRowFrom(uint16_t* to, const uint16_t* from, int32_t width, int32_t first) {
    int32_t i = first;
    for (; i + 2 <= width; i += 2) {
        const uint32_t s = LoadPair(from + i);
        if (s == 0) continue;
        if ((s & 0xFFFFu) != 0 && (s >> 16) != 0) {
            StorePair(to + i, s);
        } else if ((s & 0xFFFFu) != 0) {
            to[i] = static_cast<uint16_t>(s);
        } else {
            to[i + 1] = static_cast<uint16_t>(s >> 16);
        }
    }
    if (i < width && from[i] != 0) to[i] = from[i];
}

inline void MixRowFrom(uint16_t* to, const uint16_t* from, int32_t width, int32_t first) {
    int32_t i = first;
    for (; i + 2 <= width; i += 2) StorePair(to + i, MixPair(LoadPair(from + i), LoadPair(to + i)));
    if (i < width) to[i] = MixPixel(from[i], to[i]);
}

inline void KeyedMixRowFrom(uint16_t* to, const uint16_t* from, int32_t width, int32_t first) {
    int32_t i = first;
    for (; i + 2 <= width; i += 2) {
        const uint32_t s = LoadPair(from + i);
        if (s == 0) continue;
        const uint32_t p = LoadPair(to + i);
        uint32_t mixed = MixPair(s, p);
        if ((s & 0xFFFFu) == 0) mixed = (mixed & 0xFFFF0000u) | (p & 0xFFFFu);
        if ((s >> 16) == 0) mixed = (mixed & 0xFFFFu) | (p & 0xFFFF0000u);
        StorePair(to + i, mixed);
    }
    if (i < width && from[i] != 0) to[i] = MixPixel(from[i], to[i]);
}

inline void KeyedAddRowFrom(uint16_t* to, const uint16_t* from, int32_t width, int32_t first) {
    int32_t i = first;
    for (; i + 2 <= width; i += 2) {
        const uint32_t s = LoadPair(from + i);
        if (s == 0) continue;
        const uint32_t p = LoadPair(to + i);
        const uint32_t mixed = MixPair(s, p);
        const uint32_t low = (s & 0xFFFFu) != 0 ? AddTable[mixed & 0xFFFFu] : (p & 0xFFFFu);
        const uint32_t high = (s >> 16) != 0 ? AddTable[mixed >> 16] : (p >> 16);
        StorePair(to + i, low | (high << 16));
    }
    if (i < width && from[i] != 0) to[i] = AddPixel(from[i], to[i]);
}

// The scaled modes' source columns for sixteen target pixels, when each half of eight takes its
// columns from eight neighbouring sprite pixels (always so when magnifying, or at natural size):
// the half reads those eight pixels from its base column and a byte shuffle places them.
struct alignas(32) ZoomChunk {
    uint8_t control[32];  // byte pairs 2 * (column - base), 2 * (column - base) + 1 per target pixel
    int32_t base[2];      // first sprite column read by each half
};
constexpr int32_t MaxZoomChunks = 128;  // 2,048 target columns

// The chunks of the first width target columns (columns[k] the sprite column of target column
// k, ascending, in 0 .. w - 1, w >= 8), width / 16 of them at most MaxZoomChunks: gives how many
// it made, 0 where the tier draws no chunks or some half spans more than eight sprite columns.
using PlanZoomChunks = int32_t(const int32_t* columns, int32_t width, int32_t w, ZoomChunk* chunks);
int32_t PlanZoomChunks_portable(const int32_t* columns, int32_t width, int32_t w, ZoomChunk* chunks);
int32_t PlanZoomChunks_avx2(const int32_t* columns, int32_t width, int32_t w, ZoomChunk* chunks);

// One row of a scaled sprite from its table of columns: target pixel k (0 .. width - 1) shows
// sprite pixel from[columns[k]]; keyed leaves the view where that pixel is 0. chunks are the
// chunkCount chunks the same tier's PlanZoomChunks made for the columns (none in a tier whose
// PlanZoomChunks makes none); line has room for width pixels, scratch for the keyed rows.
using ZoomRow = void(uint16_t* to, const uint16_t* from, const int32_t* columns, int32_t width,
                     const ZoomChunk* chunks, int32_t chunkCount, bool keyed, uint16_t* line);
void ZoomRow_portable(uint16_t* to, const uint16_t* from, const int32_t* columns, int32_t width,
                      const ZoomChunk* chunks, int32_t chunkCount, bool keyed, uint16_t* line);
void ZoomRow_sse2(uint16_t* to, const uint16_t* from, const int32_t* columns, int32_t width,
                  const ZoomChunk* chunks, int32_t chunkCount, bool keyed, uint16_t* line);
void ZoomRow_avx2(uint16_t* to, const uint16_t* from, const int32_t* columns, int32_t width,
                  const ZoomChunk* chunks, int32_t chunkCount, bool keyed, uint16_t* line);
