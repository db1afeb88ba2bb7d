// effects/post_effects_sse2.h: the warp rows of the 128-bit tier, which the wider tiers
// (post_effects_avx2.cpp, post_effects_avx512.cpp) compile into their own routines for their
// instructions. For the effects/post_effects_*.cpp files only.
#pragma once
#include "core/simd.h"
#if defined(YRD_SIMD_SSE2)
#include <emmintrin.h>

#include "core/frame_buffer.h"
#include "effects/post_effects_tiers.h"

// The pixels of a row from their offsets to the row's first source pixel a + 640 * b. Every
// position of the row starts with a zero fraction, so pixel k is at column a + floor(k * du /
// 256) and row b + floor(k * dv / 256); with k * 256 and du in 16 bits those floors are the high
// halves of the lanes' products, and one multiply-add per pair forms column + 640 * row. The
// pixels themselves are fetched one by one into their lanes (the processor's vector gathers
// measured slower than this). For cells that WarpCellInLanes takes.
[[gnu::always_inline]] inline void WarpRowsVector(uint16_t* row, int32_t pitch, const uint16_t* src,
                                                  int32_t rows, WarpEdges edges) {
    const __m128i lowK = _mm_setr_epi16(0, 256, 512, 768, 1024, 1280, 1536, 1792);
    const __m128i highK = _mm_add_epi16(lowK, _mm_set1_epi16(2048));
    const __m128i pairWeights = _mm_setr_epi16(1, 640, 1, 640, 1, 640, 1, 640);
    for (int32_t i = 0; i < rows; ++i, row += pitch) {
        const WarpRow ends = NextWarpRow(edges);
        const __m128i du = _mm_set1_epi16(static_cast<int16_t>(((ends.c - ends.a) * 256) / WarpCellSize));
        const __m128i dv = _mm_set1_epi16(static_cast<int16_t>(((ends.e - ends.b) * 256) / WarpCellSize));
        const __m128i columnLow = _mm_mulhi_epi16(lowK, du), rowLow = _mm_mulhi_epi16(lowK, dv);
        const __m128i columnHigh = _mm_mulhi_epi16(highK, du), rowHigh = _mm_mulhi_epi16(highK, dv);
        alignas(16) int32_t offsets[16];
        __m128i* out = reinterpret_cast<__m128i*>(offsets);
        _mm_store_si128(out, _mm_madd_epi16(_mm_unpacklo_epi16(columnLow, rowLow), pairWeights));
        _mm_store_si128(out + 1, _mm_madd_epi16(_mm_unpackhi_epi16(columnLow, rowLow), pairWeights));
        _mm_store_si128(out + 2, _mm_madd_epi16(_mm_unpacklo_epi16(columnHigh, rowHigh), pairWeights));
        _mm_store_si128(out + 3, _mm_madd_epi16(_mm_unpackhi_epi16(columnHigh, rowHigh), pairWeights));
        const uint16_t* first = src + ends.b * WarpSourceWidth + ends.a;
        auto lanes = [first, &offsets](int32_t k) {
            __m128i p = _mm_cvtsi32_si128(first[offsets[k]]);
            p = _mm_insert_epi16(p, first[offsets[k + 1]], 1);
            p = _mm_insert_epi16(p, first[offsets[k + 2]], 2);
            p = _mm_insert_epi16(p, first[offsets[k + 3]], 3);
            p = _mm_insert_epi16(p, first[offsets[k + 4]], 4);
            p = _mm_insert_epi16(p, first[offsets[k + 5]], 5);
            p = _mm_insert_epi16(p, first[offsets[k + 6]], 6);
            return _mm_insert_epi16(p, first[offsets[k + 7]], 7);
        };
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row), lanes(0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 8), lanes(8));
    }
}

// The cells of DrawWarpCells column by column, the rows in lanes where the cell allows; inlined
// into each tier's routine so that the rows are compiled for that tier's registers.
[[gnu::always_inline]] inline void WarpCellsVector(uint16_t* dst, const uint16_t* src,
                                                   const WarpPoint* points, int32_t across, int32_t bands,
                                                   int32_t lastRows) {
    const int32_t pitch = FrameBuffer.width;
    const int32_t column = bands + 1;
    for (int32_t i = 0; i < across; ++i) {
        const WarpPoint* left = points + static_cast<int64_t>(i) * column;
        const WarpPoint* right = left + column;
        for (int32_t j = 0; j < bands; ++j) {
            const WarpPoint &p0 = left[j], &p1 = right[j], &p2 = left[j + 1], &p3 = right[j + 1];
            const int32_t rows = j < bands - 1 ? WarpCellSize : lastRows;
            const WarpEdges edges = StartWarpEdges(p0, p1, p2, p3);
            uint16_t* row = dst + static_cast<int64_t>(WarpCellSize) * j * pitch + WarpCellSize * i;
            if (WarpCellInLanes(rows, p0, p1, p2, p3)) {
                WarpRowsVector(row, pitch, src, rows, edges);
                continue;
            }
            WarpRowsPlain(row, pitch, src, rows, edges);
        }
    }
}

#endif
