// effects/sprite_avx2.cpp: the 256-bit tier of the sprite rows (sprite_tiers.h), sixteen pixels
// per step with the arithmetic of the 128-bit tier, compiled for AVX2 and taken only where the
// processor has it.
#include "core/simd.h"
#if defined(YRD_SIMD_X86)
#include <immintrin.h>

#include "effects/sprite_sse2.h"
#include "effects/sprite_tiers.h"

namespace {

YRD_TARGET_AVX2 __m256i Load16(const uint16_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
YRD_TARGET_AVX2 void Store16(uint16_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// Lanes of s where s is 0 take p instead.
YRD_TARGET_AVX2 __m256i KeepWhereZero16(__m256i s, __m256i p, __m256i result) {
    return _mm256_blendv_epi8(result, p, _mm256_cmpeq_epi16(s, _mm256_setzero_si256()));
}

YRD_TARGET_AVX2 __m256i Add16(__m256i s, __m256i p) {
    const __m256i keep = _mm256_set1_epi16(static_cast<int16_t>(0xF7DE));
    const __m256i sc = _mm256_and_si256(s, keep), pc = _mm256_and_si256(p, keep);
    const __m256i top =
        _mm256_and_si256(_mm256_avg_epu16(sc, pc), _mm256_set1_epi16(static_cast<int16_t>(0x8410)));
    const __m256i doubled = _mm256_and_si256(_mm256_add_epi16(sc, pc), keep);
    const __m256i fill = _mm256_sub_epi16(_mm256_slli_epi16(top, 1), _mm256_srli_epi16(top, 4));
    const __m256i greenBottom = _mm256_and_si256(_mm256_srli_epi16(top, 5), _mm256_set1_epi16(0x0020));
    return _mm256_or_si256(_mm256_or_si256(doubled, fill), greenBottom);
}

// Sixteen target pixels per chunk; Keyed leaves the view where the sprite pixel is 0.
template <bool Keyed>
YRD_TARGET_AVX2 void ZoomChunks(uint16_t* to, const uint16_t* from, const ZoomChunk* chunks, int32_t count) {
    for (int32_t c = 0; c < count; ++c, to += 16) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + chunks[c].base[0]));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + chunks[c].base[1]));
        const __m256i s =
            _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1),
                                _mm256_load_si256(reinterpret_cast<const __m256i*>(chunks[c].control)));
        Store16(to, Keyed ? KeepWhereZero16(s, Load16(to), s) : s);
    }
}

// The keyed row sixteen pixels per step, then eight, then the portable end.
[[gnu::always_inline]] YRD_TARGET_AVX2 inline void KeyedRow16(uint16_t* to, const uint16_t* from,
                                                              int32_t width) {
    int32_t i = 0;
    for (; i + 16 <= width; i += 16) {
        const __m256i s = Load16(from + i);
        Store16(to + i, KeepWhereZero16(s, Load16(to + i), s));
    }
    KeyedRow8From(to, from, width, i);
}

}  // namespace

YRD_TARGET_AVX2 void KeyedRow_avx2(uint16_t* to, const uint16_t* from, int32_t width) {
    KeyedRow16(to, from, width);
}

YRD_TARGET_AVX2 void KeyedAddRow_avx2(uint16_t* to, const uint16_t* from, int32_t width) {
    int32_t i = 0;
    for (; i + 16 <= width; i += 16) {
        const __m256i s = Load16(from + i), p = Load16(to + i);
        Store16(to + i, KeepWhereZero16(s, p, Add16(s, p)));
    }
    KeyedAddRow8From(to, from, width, i);
}

int32_t PlanZoomChunks_avx2(const int32_t* columns, int32_t width, int32_t w, ZoomChunk* chunks) {
    const int32_t count = width / 16;
    for (int32_t c = 0; c < count; ++c) {
        for (int32_t half = 0; half < 2; ++half) {
            const int32_t* column = columns + 16 * c + 8 * half;
            // Lowered at the right end so that the eight pixels read stay inside the row.
            const int32_t base = column[0] < w - 8 ? column[0] : w - 8;
            if (column[7] - base > 7) return 0;
            for (int32_t t = 0; t < 8; ++t) {
                const int32_t offset = column[t] - base;
                chunks[c].control[16 * half + 2 * t] = static_cast<uint8_t>(2 * offset);
                chunks[c].control[16 * half + 2 * t + 1] = static_cast<uint8_t>(2 * offset + 1);
            }
            chunks[c].base[half] = base;
        }
    }
    return count;
}

YRD_TARGET_AVX2 void ZoomRow_avx2(uint16_t* to, const uint16_t* from, const int32_t* columns, int32_t width,
                                  const ZoomChunk* chunks, int32_t chunkCount, bool keyed, uint16_t* line) {
    const int32_t chunked = 16 * chunkCount;
    if (!keyed) {
        ZoomChunks<false>(to, from, chunks, chunkCount);
        LookUpColumns(to, from, columns, chunked, width);
        return;
    }
    ZoomChunks<true>(to, from, chunks, chunkCount);
    LookUpColumns(line, from, columns, chunked, width);
    KeyedRow16(to + chunked, line + chunked, width - chunked);
}

#endif
