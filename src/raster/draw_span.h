// raster/draw_span.h: the span writer that stores two pixels per 32-bit word, and the texel and
// shade-row indices its samplers use. Included by the raster files only.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

#include "core/numbers.h"

// Two neighbouring pixels as one 32-bit word, the first at the lower address.
inline uint32_t PackPair(uint16_t first, uint16_t second) {
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<uint32_t>(first) | (static_cast<uint32_t>(second) << 16);
    } else {
        return (static_cast<uint32_t>(first) << 16) | static_cast<uint32_t>(second);
    }
}
inline uint16_t PairFirst(uint32_t pair) {
    if constexpr (std::endian::native == std::endian::little) return static_cast<uint16_t>(pair);
    return static_cast<uint16_t>(pair >> 16);
}
inline uint16_t PairSecond(uint32_t pair) {
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<uint16_t>(pair >> 16);
    }
    return static_cast<uint16_t>(pair);
}

// Spans shorter than this are written pixel by pixel (see DrawSpan).
constexpr int32_t ShortSpan = 8;

// Writes count (>= 1) pixels from dst on: a lone pixel to reach a 32-bit boundary, then pairs,
// then a lone last pixel. sample(old) gives the pixel for the current position from the one
// already there (ReadsOld; the opaque modes get 0), advance(mask) moves one pixel on when mask is
// all ones and stays when it is 0.
// Spans of small faces are a few pixels long with random ends, so the lone pixels are written
// without branches: when one is not needed it is computed anyway and stored to a scratch word.
// The position sampled then is at most the span's right end, whose attributes are an edge's
// own, so every look-up stays inside the tables.
template <bool ReadsOld, typename Sample, typename Advance>
inline void DrawSpan(uint16_t* dst, int32_t count, Sample sample, Advance advance) {
    if (count < ShortSpan) {
        // Pixel by pixel: the lone start and end pixels would cost a short span nearly as many
        // samples again, and its loop end is no less predictable than the pair loop's.
        uint16_t* const end = dst + count;
        for (;;) {
            *dst = sample(ReadsOld ? *dst : uint16_t{0});
            if (++dst == end) return;
            advance(~0u);
        }
    }
    uint16_t scratch = 0;
    const uint32_t lead = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(dst) >> 1) & 1u;
    uint16_t* leadTo = lead != 0 ? dst : &scratch;
    *leadTo = sample(ReadsOld ? *leadTo : uint16_t{0});
    advance(0u - lead);
    dst += lead;
    const int32_t rest = count - static_cast<int32_t>(lead);
    for (int32_t pairs = rest >> 1; pairs > 0; --pairs, dst += 2) {
        uint32_t pair = 0;
        if constexpr (ReadsOld) std::memcpy(&pair, dst, sizeof pair);
        const uint16_t first = sample(PairFirst(pair));
        advance(~0u);
        const uint16_t second = sample(PairSecond(pair));
        advance(~0u);
        pair = PackPair(first, second);
        std::memcpy(dst, &pair, sizeof pair);
    }
    uint16_t* tailTo = (rest & 1) != 0 ? dst : &scratch;
    *tailTo = sample(ReadsOld ? *tailTo : uint16_t{0});
}

// Element 256 * floor(v / 256) + floor(u / 256) of a 256-texel-pitch array, for 24.8 u and v:
// clearing v's fraction bits is its floor times 256 in two's complement.
inline int32_t TexelIndex(uint32_t u, uint32_t v) {
    return static_cast<int32_t>(v & ~0xFFu) + FloorShift(static_cast<int32_t>(u), 8);
}

// floor(level / 256) * 256: the start of a 256-entry row of a shade table.
inline int32_t LevelRow(uint32_t level) { return static_cast<int32_t>(level & ~0xFFu); }
