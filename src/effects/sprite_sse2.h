// effects/sprite_sse2.h: the sprite rows eight pixels per step, which the 128-bit tier
// (sprite_sse2.cpp) runs and the 256-bit tier (sprite_avx2.cpp) finishes its rows with. For the
// effects/sprite_*.cpp files only.
#pragma once
#include "core/simd.h"
#if defined(YRD_SIMD_SSE2)
#include <emmintrin.h>

#include "effects/sprite_tiers.h"

inline __m128i Load8(const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store8(uint16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Lanes of s where s is 0 take p instead.
inline __m128i KeepWhereZero(__m128i s, __m128i p, __m128i result) {
    const __m128i zero = _mm_cmpeq_epi16(s, _mm_setzero_si128());
    return _mm_or_si128(_mm_and_si128(zero, p), _mm_andnot_si128(zero, result));
}

inline __m128i Mix8(__m128i s, __m128i p) {
    const __m128i keep = _mm_set1_epi16(static_cast<int16_t>(0xF7DE));
    return _mm_add_epi16(_mm_srli_epi16(_mm_and_si128(s, keep), 1),
                         _mm_srli_epi16(_mm_and_si128(p, keep), 1));
}

// AddTable's entry for the half sum, computed in the lanes. With each channel's lowest bit
// cleared, s' + p' is even, so the rounding average is the index h exactly (17 bits wide inside).
// A channel whose top bit is set in h saturates, the others double: s' + p' modulo 2^16 is 2h,
// whose channels' lowest bits hold the carries of the channels below, cleared by the mask. A
// saturated channel is filled as 2^(top + 1) - 2^(top - 4) (all five bits for red and blue,
// red's 2^16 wrapping to 0), plus green's sixth, bottom bit.
//   red: bits 15..11, green 10..5, blue 4..0; top bits 0x8410.
inline __m128i Add8(__m128i s, __m128i p) {
    const __m128i keep = _mm_set1_epi16(static_cast<int16_t>(0xF7DE));
    const __m128i sc = _mm_and_si128(s, keep), pc = _mm_and_si128(p, keep);
    const __m128i top = _mm_and_si128(_mm_avg_epu16(sc, pc), _mm_set1_epi16(static_cast<int16_t>(0x8410)));
    const __m128i doubled = _mm_and_si128(_mm_add_epi16(sc, pc), keep);
    const __m128i fill = _mm_sub_epi16(_mm_slli_epi16(top, 1), _mm_srli_epi16(top, 4));
    const __m128i greenBottom = _mm_and_si128(_mm_srli_epi16(top, 5), _mm_set1_epi16(0x0020));
    return _mm_or_si128(_mm_or_si128(doubled, fill), greenBottom);
}

// The rows from pixel first on (a multiple of eight): eight pixels per step, then the portable
// ends.
[[gnu::always_inline]] inline void KeyedRow8From(uint16_t* to, const uint16_t* from, int32_t width,
                                                 int32_t first) {
    int32_t i = first;
    for (; i + 8 <= width; i += 8) {
        const __m128i s = Load8(from + i);
        Store8(to + i, KeepWhereZero(s, Load8(to + i), s));
    }
    KeyedRowFrom(to, from, width, i);
}

[[gnu::always_inline]] inline void MixRow8From(uint16_t* to, const uint16_t* from, int32_t width,
                                               int32_t first) {
    int32_t i = first;
    for (; i + 8 <= width; i += 8) Store8(to + i, Mix8(Load8(from + i), Load8(to + i)));
    MixRowFrom(to, from, width, i);
}

[[gnu::always_inline]] inline void KeyedMixRow8From(uint16_t* to, const uint16_t* from, int32_t width,
                                                    int32_t first) {
    int32_t i = first;
    for (; i + 8 <= width; i += 8) {
        const __m128i s = Load8(from + i), p = Load8(to + i);
        Store8(to + i, KeepWhereZero(s, p, Mix8(s, p)));
    }
    KeyedMixRowFrom(to, from, width, i);
}

[[gnu::always_inline]] inline void KeyedAddRow8From(uint16_t* to, const uint16_t* from, int32_t width,
                                                    int32_t first) {
    int32_t i = first;
    for (; i + 8 <= width; i += 8) {
        const __m128i s = Load8(from + i), p = Load8(to + i);
        Store8(to + i, KeepWhereZero(s, p, Add8(s, p)));
    }
    KeyedAddRowFrom(to, from, width, i);
}

#endif
