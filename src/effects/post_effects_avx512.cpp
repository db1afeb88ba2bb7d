// effects/post_effects_avx512.cpp: the 512-bit tier of the post effects (post_effects_tiers.h),
// compiled for AVX-512 (F, BW, VL) with AVX2 and taken only where the processor has them.
#include "core/simd.h"
#if defined(YRD_SIMD_X86)
#include <immintrin.h>

#include "core/frame_buffer.h"
#include "effects/post_effects_sse2.h"
#include "effects/post_effects_tiers.h"

// GCC 12's headers leave the unused lanes of some 512-bit forms undefined on purpose, and its
// flow analysis then warns about them inside these routines.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace {

// A cell without a gather. Every position of the rule is a whole number plus a multiple of 1/16:
// the edges start on whole pixels and step by 16 times a whole difference, so row i runs from
// (a, b) to (c, e) with a = tu0 + floor(i (tu2 - tu0) / 16) (likewise b, c and e), and its
// pixel k comes from source column a + floor(k (c - a) / 16) and row b + floor(k (e - b) / 16).
// Both are monotonic in k, so a row's sixteen pixels lie in a window of whole source rows and
// columns. The window's rows are read as chunks of C words (masked to the window's columns:
// nothing outside the window is read) and packed into 32-word tables, 32 / C rows to a table;
// a two-table word permutation picks the row's pixels from a pair of tables with the index
// column + C * row (within the window). The cell's sixteen rows are set up together, row i in
// lane i, and the cell takes the narrowest chunks and fewest tables its widest and tallest
// window allow. Windows of more than 32 columns (a cell shrinking the picture more than twofold)
// or 16 rows are left to the gather.
constexpr int32_t WarpWindowColumns = 32, WarpWindowRows = 16;

struct alignas(64) WarpWindows {
    int32_t rows[WarpWindowRows][WarpCellSize];  // [r][i]: source offset of row r of row i's window
    uint32_t columns[WarpCellSize];              // load mask of each window's columns
    int16_t du[WarpCellSize], dv[WarpCellSize];  // (c - a) * 16 and (e - b) * 16
    int16_t corner[WarpCellSize];                // index of the window's first column and row
    int16_t height[WarpCellSize];                // rows of each window less one
};

// The source positions of the cell's rows and the extent of their windows, row i in lane i.
struct WarpCellLanes {
    __m256i a, b, du, dv;           // row start and its span across (c - a, e - b)
    __m256i firstColumn, firstRow;  // of the window, relative to (a, b): 0 or below
    __m256i width, height;          // of the window, less one
};

// Whole positions of an edge from one corner to the next, for rows 0..15 in the lanes.
YRD_TARGET_AVX512 inline __m256i WarpEdge512(__m256i lane, int32_t from, int32_t to) {
    const __m256i start = _mm256_set1_epi16(static_cast<int16_t>(from));
    const __m256i span = _mm256_sub_epi16(_mm256_set1_epi16(static_cast<int16_t>(to)), start);
    return _mm256_add_epi16(start, _mm256_srai_epi16(_mm256_mullo_epi16(lane, span), 4));
}

// Fills the windows' offsets for rows 0..Rows - 1 of each (a window's last row repeated past its
// height, so that no row outside it is read), the masks, steps and corner indices for chunks of
// C words.
template <int32_t C, int32_t Rows>
[[gnu::always_inline]] YRD_TARGET_AVX512 inline void SetUpWarpWindows(WarpWindows& w,
                                                                      const WarpCellLanes& l) {
    constexpr int32_t chunkShift = C == 32 ? 5 : (C == 16 ? 4 : 3);
    const __m512i first =
        _mm512_add_epi32(_mm512_mullo_epi32(_mm512_cvtepi16_epi32(_mm256_add_epi16(l.b, l.firstRow)),
                                            _mm512_set1_epi32(WarpSourceWidth)),
                         _mm512_cvtepi16_epi32(_mm256_add_epi16(l.a, l.firstColumn)));
    const __m512i height = _mm512_cvtepi16_epi32(l.height);
    _mm512_store_si512(w.rows[0], first);
    for (int32_t r = 1; r < Rows; ++r) {
        _mm512_store_si512(
            w.rows[r],
            _mm512_add_epi32(first, _mm512_mullo_epi32(_mm512_min_epi32(height, _mm512_set1_epi32(r)),
                                                       _mm512_set1_epi32(WarpSourceWidth))));
    }
    _mm512_store_si512(w.columns, _mm512_srlv_epi32(_mm512_set1_epi32(-1),
                                                    _mm512_sub_epi32(_mm512_set1_epi32(31),
                                                                     _mm512_cvtepi16_epi32(l.width))));
    _mm256_store_si256(reinterpret_cast<__m256i*>(w.du), _mm256_slli_epi16(l.du, 4));
    _mm256_store_si256(reinterpret_cast<__m256i*>(w.dv), _mm256_slli_epi16(l.dv, 4));
    _mm256_store_si256(reinterpret_cast<__m256i*>(w.corner),
                       _mm256_add_epi16(l.firstColumn, _mm256_slli_epi16(l.firstRow, chunkShift)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(w.height), l.height);
}

// Rows r0 .. r0 + 32 / C - 1 of row i's window as one 32-word table.
template <int32_t C>
[[gnu::always_inline]] YRD_TARGET_AVX512 inline __m512i LoadWarpTable(const uint16_t* src,
                                                                      const WarpWindows& w, int32_t i,
                                                                      int32_t r0) {
    const uint32_t mask = w.columns[i];
    if constexpr (C == 32) {
        return _mm512_maskz_loadu_epi16(_cvtu32_mask32(mask), src + w.rows[r0][i]);
    } else if constexpr (C == 16) {
        const __mmask16 m = static_cast<__mmask16>(mask);
        return _mm512_inserti64x4(_mm512_zextsi256_si512(_mm256_maskz_loadu_epi16(m, src + w.rows[r0][i])),
                                  _mm256_maskz_loadu_epi16(m, src + w.rows[r0 + 1][i]), 1);
    } else {
        const __mmask8 m = static_cast<__mmask8>(mask);
        __m512i t = _mm512_zextsi128_si512(_mm_maskz_loadu_epi16(m, src + w.rows[r0][i]));
        t = _mm512_inserti32x4(t, _mm_maskz_loadu_epi16(m, src + w.rows[r0 + 1][i]), 1);
        t = _mm512_inserti32x4(t, _mm_maskz_loadu_epi16(m, src + w.rows[r0 + 2][i]), 2);
        return _mm512_inserti32x4(t, _mm_maskz_loadu_epi16(m, src + w.rows[r0 + 3][i]), 3);
    }
}

// The rows of a cell whose windows are at most C columns wide and Rows rows tall.
template <int32_t C, int32_t Rows>
[[gnu::always_inline]] YRD_TARGET_AVX512 inline void WarpPackedRows(uint16_t* row, int32_t pitch,
                                                                    const uint16_t* src, int32_t rows,
                                                                    const WarpWindows& w) {
    constexpr int32_t chunkShift = C == 32 ? 5 : (C == 16 ? 4 : 3);
    constexpr int32_t perTable = 32 / C, tables = Rows / perTable;
    // k * 256: the high half of its product with (c - a) * 16 is floor(k (c - a) / 16).
    const __m256i k256 = _mm256_setr_epi16(0, 256, 512, 768, 1024, 1280, 1536, 1792, 2048, 2304, 2560, 2816,
                                           3072, 3328, 3584, 3840);
    for (int32_t i = 0; i < rows; ++i, row += pitch) {
        const __m256i columns = _mm256_mulhi_epi16(k256, _mm256_set1_epi16(w.du[i]));
        const __m256i sourceRows = _mm256_mulhi_epi16(k256, _mm256_set1_epi16(w.dv[i]));
        const __m256i pick =
            _mm256_sub_epi16(_mm256_add_epi16(columns, _mm256_slli_epi16(sourceRows, chunkShift)),
                             _mm256_set1_epi16(w.corner[i]));
        __m256i pixels;
        if constexpr (C == 16 && Rows == 2) {
            // Two 16-word tables are enough: the 256-bit form.
            const __mmask16 m = static_cast<__mmask16>(w.columns[i]);
            pixels = _mm256_permutex2var_epi16(_mm256_maskz_loadu_epi16(m, src + w.rows[0][i]), pick,
                                               _mm256_maskz_loadu_epi16(m, src + w.rows[1][i]));
        } else {
            const __m512i index = _mm512_zextsi256_si512(pick);
            pixels = _mm512_castsi512_si256(_mm512_permutex2var_epi16(LoadWarpTable<C>(src, w, i, 0), index,
                                                                      LoadWarpTable<C>(src, w, i, perTable)));
            for (int32_t t = 2; t < tables; t += 2) {
                // The permutation reads the index modulo 64: each further pair of tables
                // serves the lanes from 32 t on.
                const __mmask16 lanes =
                    _mm256_cmpge_epu16_mask(pick, _mm256_set1_epi16(static_cast<int16_t>(32 * t)));
                pixels = _mm256_mask_mov_epi16(pixels, lanes,
                                               _mm512_castsi512_si256(_mm512_permutex2var_epi16(
                                                   LoadWarpTable<C>(src, w, i, t * perTable), index,
                                                   LoadWarpTable<C>(src, w, i, (t + 1) * perTable))));
            }
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row), pixels);
    }
}

// The rows of a cell with windows up to 32 columns wide and any height: 32-word rows, a pair at
// a time, as many pairs as each window has.
[[gnu::always_inline]] YRD_TARGET_AVX512 inline void WarpPairedRows(uint16_t* row, int32_t pitch,
                                                                    const uint16_t* src, int32_t rows,
                                                                    const WarpWindows& w) {
    const __m256i k256 = _mm256_setr_epi16(0, 256, 512, 768, 1024, 1280, 1536, 1792, 2048, 2304, 2560, 2816,
                                           3072, 3328, 3584, 3840);
    const __m256i pairSpan = _mm256_set1_epi16(64);
    for (int32_t i = 0; i < rows; ++i, row += pitch) {
        const __m256i columns = _mm256_mulhi_epi16(k256, _mm256_set1_epi16(w.du[i]));
        const __m256i sourceRows = _mm256_mulhi_epi16(k256, _mm256_set1_epi16(w.dv[i]));
        __m256i pick = _mm256_sub_epi16(_mm256_add_epi16(columns, _mm256_slli_epi16(sourceRows, 5)),
                                        _mm256_set1_epi16(w.corner[i]));
        const __mmask32 inWindow = _cvtu32_mask32(w.columns[i]);
        const int32_t height = w.height[i];
        const uint16_t* window = src + w.rows[0][i];
        __m256i pixels = _mm512_castsi512_si256(_mm512_permutex2var_epi16(
            _mm512_maskz_loadu_epi16(inWindow, window), _mm512_zextsi256_si512(pick),
            _mm512_maskz_loadu_epi16(inWindow, src + w.rows[1][i])));
        for (int32_t pair = 2; pair <= height; pair += 2) {
            // The lanes of this pair are those whose index, taken down by 64 a pair, is then
            // in 0..63 (compared as unsigned).
            window += 2 * WarpSourceWidth;
            pick = _mm256_sub_epi16(pick, pairSpan);
            const __m512i upper = _mm512_maskz_loadu_epi16(inWindow, window);
            const __m512i lower =
                _mm512_maskz_loadu_epi16(inWindow, window + (pair < height ? WarpSourceWidth : 0));
            const __mmask16 lanes = _mm256_cmplt_epu16_mask(pick, pairSpan);
            pixels = _mm256_mask_mov_epi16(pixels, lanes,
                                           _mm512_castsi512_si256(_mm512_permutex2var_epi16(
                                               upper, _mm512_zextsi256_si512(pick), lower)));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row), pixels);
    }
}

// A cell whose corners lie in 0 .. WarpVectorLimit - 1; false, drawing nothing, when one of its
// windows is too large.
[[gnu::always_inline]] YRD_TARGET_AVX512 inline bool WarpCell512(uint16_t* row, int32_t pitch,
                                                                 const uint16_t* src, int32_t rows,
                                                                 const WarpPoint& p0, const WarpPoint& p1,
                                                                 const WarpPoint& p2, const WarpPoint& p3) {
    const __m256i lane = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    WarpCellLanes l;
    l.a = WarpEdge512(lane, p0.u, p2.u);
    l.b = WarpEdge512(lane, p0.v, p2.v);
    l.du = _mm256_sub_epi16(WarpEdge512(lane, p1.u, p3.u), l.a);
    l.dv = _mm256_sub_epi16(WarpEdge512(lane, p1.v, p3.v), l.b);
    // Pixel 15 is the far end of the window; the first is the near end.
    const __m256i lastColumn = _mm256_srai_epi16(_mm256_mullo_epi16(l.du, _mm256_set1_epi16(15)), 4);
    const __m256i lastRow = _mm256_srai_epi16(_mm256_mullo_epi16(l.dv, _mm256_set1_epi16(15)), 4);
    l.firstColumn = _mm256_min_epi16(lastColumn, _mm256_setzero_si256());
    l.firstRow = _mm256_min_epi16(lastRow, _mm256_setzero_si256());
    l.width = _mm256_abs_epi16(lastColumn);
    l.height = _mm256_abs_epi16(lastRow);
    const bool wider8 = _mm256_cmpgt_epi16_mask(l.width, _mm256_set1_epi16(7)) != 0;
    const bool wider16 = _mm256_cmpgt_epi16_mask(l.width, _mm256_set1_epi16(15)) != 0;
    const bool wider32 = _mm256_cmpgt_epi16_mask(l.width, _mm256_set1_epi16(WarpWindowColumns - 1)) != 0;
    const bool taller2 = _mm256_cmpgt_epi16_mask(l.height, _mm256_set1_epi16(1)) != 0;
    const bool taller4 = _mm256_cmpgt_epi16_mask(l.height, _mm256_set1_epi16(3)) != 0;
    const bool taller8 = _mm256_cmpgt_epi16_mask(l.height, _mm256_set1_epi16(7)) != 0;
    const bool taller16 = _mm256_cmpgt_epi16_mask(l.height, _mm256_set1_epi16(WarpWindowRows - 1)) != 0;
    WarpWindows w;
    if (!wider16 && !taller2) {
        SetUpWarpWindows<16, 2>(w, l);
        WarpPackedRows<16, 2>(row, pitch, src, rows, w);
    } else if (!wider16 && !taller4) {
        SetUpWarpWindows<16, 4>(w, l);
        WarpPackedRows<16, 4>(row, pitch, src, rows, w);
    } else if (!wider8 && !taller8) {
        SetUpWarpWindows<8, 8>(w, l);
        WarpPackedRows<8, 8>(row, pitch, src, rows, w);
    } else if (!wider32 && !taller2) {
        SetUpWarpWindows<32, 2>(w, l);
        WarpPackedRows<32, 2>(row, pitch, src, rows, w);
    } else if (!wider32 && !taller16) {
        SetUpWarpWindows<32, 2>(w, l);
        WarpPairedRows(row, pitch, src, rows, w);
    } else {
        return false;
    }
    return true;
}

}  // namespace

YRD_TARGET_AVX512 void WarpCell_avx512(uint16_t* row, int32_t pitch, const uint16_t* src, int32_t rows,
                                       const WarpPoint& p0, const WarpPoint& p1, const WarpPoint& p2,
                                       const WarpPoint& p3) {
    const WarpEdges edges = StartWarpEdges(p0, p1, p2, p3);
    if (WarpCellInLanes(rows, p0, p1, p2, p3)) {
        if (!WarpCell512(row, pitch, src, rows, p0, p1, p2, p3)) WarpRowsVector(row, pitch, src, rows, edges);
    } else {
        WarpRowsPlain(row, pitch, src, rows, edges);
    }
}

// Band by band: the cells of a band read the same source rows while they are in the cache.
YRD_TARGET_AVX512 void WarpCells_avx512(uint16_t* dst, const uint16_t* src, const WarpPoint* points,
                                        int32_t across, int32_t bands, int32_t lastRows) {
    const int32_t pitch = FrameBuffer.width;
    const int32_t column = bands + 1;
    for (int32_t j = 0; j < bands; ++j) {
        const int32_t rows = j < bands - 1 ? WarpCellSize : lastRows;
        uint16_t* band = dst + static_cast<int64_t>(WarpCellSize) * j * pitch;
        for (int32_t i = 0; i < across; ++i) {
            const WarpPoint* left = points + static_cast<int64_t>(i) * column + j;
            const WarpPoint* right = left + column;
            const WarpPoint &p0 = left[0], &p1 = right[0], &p2 = left[1], &p3 = right[1];
            uint16_t* row = band + WarpCellSize * i;
            const WarpEdges edges = StartWarpEdges(p0, p1, p2, p3);
            if (WarpCellInLanes(rows, p0, p1, p2, p3)) {
                if (!WarpCell512(row, pitch, src, rows, p0, p1, p2, p3))
                    WarpRowsVector(row, pitch, src, rows, edges);
                continue;
            }
            WarpRowsPlain(row, pitch, src, rows, edges);
        }
    }
}
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#endif
