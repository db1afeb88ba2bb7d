// effects/post_effects_avx2.cpp: the 256-bit tier of the post effects (post_effects_tiers.h),
// compiled for AVX2 and taken only where the processor has it.
#include "core/simd.h"
#if defined(YRD_SIMD_X86)
#include <immintrin.h>

#include "effects/post_effects_sse2.h"
#include "effects/post_effects_tiers.h"

namespace {

// The same arithmetic as the 128-bit tier's (post_effects_sse2.cpp), sixteen pixels per step.
YRD_TARGET_AVX2 int32_t CrossFadeAvx2Mmx(uint16_t* dst, const uint16_t* srcA, const uint16_t* srcB,
                                         int32_t level, int32_t pixelCount) {
    const __m256i blueMask = _mm256_set1_epi16(0x001F);
    const __m256i greenMask = _mm256_set1_epi16(0x07E0);
    const __m256i redMask = _mm256_set1_epi16(static_cast<int16_t>(0xF800));
    const __m256i greenKeep = _mm256_set1_epi16(static_cast<int16_t>(0xFFE0));
    const __m256i blueBias = _mm256_set1_epi16(64);
    const __m256i greenBias = _mm256_set1_epi16(64 << 5);
    // With level 1 to 254 from CrossFade, level << 8 fits an unsigned lane, and the high product
    // with it is floor(x * level / 256).
    const __m256i high = _mm256_set1_epi16(static_cast<int16_t>(level << 8));
    const __m256i low = _mm256_set1_epi16(static_cast<int16_t>(level << 3));
    const int32_t quarter = level >> 2;
    // quarter << 11, quarter << 5 and quarter itself: floor(level / 4) taken off all three
    // channels in one subtraction.
    const __m256i bias = _mm256_set1_epi16(static_cast<int16_t>(quarter * (2048 + 32 + 1)));
    int32_t i = 0;
    for (; i + 16 <= pixelCount; i += 16) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(srcA + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(srcB + i));
        const __m256i xb = _mm256_sub_epi16(_mm256_add_epi16(_mm256_and_si256(b, blueMask), blueBias),
                                            _mm256_and_si256(a, blueMask));
        const __m256i xg = _mm256_sub_epi16(_mm256_add_epi16(_mm256_and_si256(b, greenMask), greenBias),
                                            _mm256_and_si256(a, greenMask));
        const __m256i xr =
            _mm256_sub_epi16(_mm256_add_epi16(_mm256_srli_epi16(b, 11), blueBias), _mm256_srli_epi16(a, 11));
        // Level 128, blue 0 to 31: xb is 95, 95 * 32768 >> 16 = 47, less the bias's 32 is 15, the
        // plain formula's floor(31 * 128 / 256).
        const __m256i fb = _mm256_mulhi_epu16(xb, high);
        // Green's x lies five bits up, so this product is floor(x * level / 8); clearing its five
        // low bits leaves floor(x * level / 256) << 5.
        const __m256i fg = _mm256_and_si256(_mm256_mulhi_epu16(xg, high), greenKeep);
        // (x * level) << 3 puts bits 8 to 12 of x * level at bits 11 to 15: red's floor mod 32,
        // the same wrap as the portable 16-bit shift.
        const __m256i fr = _mm256_and_si256(_mm256_mullo_epi16(xr, low), redMask);
        const __m256i sum = _mm256_add_epi16(_mm256_add_epi16(a, fr), _mm256_add_epi16(fg, fb));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_sub_epi16(sum, bias));
    }
    // A multiple of 16; the caller finishes the pixels past it.
    return i;
}

YRD_TARGET_AVX2 int32_t CrossFadeAvx2Plain(uint16_t* dst, const uint16_t* srcA, const uint16_t* srcB,
                                           int32_t level, int32_t pixelCount) {
    const __m256i blueMask = _mm256_set1_epi16(0x001F);
    const __m256i greenMask = _mm256_set1_epi16(0x07E0);
    const __m256i redMask = _mm256_set1_epi16(static_cast<int16_t>(0xF800));
    // Signed high products need a multiplier under 2^15, which level << 8 exceeds from level 128
    // up; level << 7 gives floor(d * level / 16), and clearing four low bits leaves floor(d *
    // level / 256) << 4, added twice below.
    const __m256i greenKeep = _mm256_set1_epi16(static_cast<int16_t>(0xFFF0));
    const __m256i levelLanes = _mm256_set1_epi16(static_cast<int16_t>(level));
    const __m256i greenScale = _mm256_set1_epi16(static_cast<int16_t>(level << 7));
    const __m256i low = _mm256_set1_epi16(static_cast<int16_t>(level << 3));
    int32_t i = 0;
    for (; i + 16 <= pixelCount; i += 16) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(srcA + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(srcB + i));
        const __m256i db = _mm256_sub_epi16(_mm256_and_si256(b, blueMask), _mm256_and_si256(a, blueMask));
        const __m256i dg = _mm256_sub_epi16(_mm256_and_si256(b, greenMask), _mm256_and_si256(a, greenMask));
        const __m256i dr = _mm256_sub_epi16(_mm256_srli_epi16(b, 11), _mm256_srli_epi16(a, 11));
        // |d * level| is at most 31 * 254, under 2^15, so the arithmetic shift of the low product
        // floors negative differences too.
        const __m256i fb = _mm256_srai_epi16(_mm256_mullo_epi16(db, levelLanes), 8);
        const __m256i fg16 = _mm256_and_si256(_mm256_mulhi_epi16(dg, greenScale), greenKeep);
        const __m256i fr = _mm256_and_si256(_mm256_mullo_epi16(dr, low), redMask);
        // fg16 added twice is the green term moved up to bit 5.
        const __m256i sum = _mm256_add_epi16(_mm256_add_epi16(a, fr), _mm256_add_epi16(fg16, fg16));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_add_epi16(sum, fb));
    }
    return i;
}

}  // namespace

YRD_TARGET_AVX2 void CrossFadeRows_avx2(uint16_t* dst, const uint16_t* srcA, const uint16_t* srcB,
                                        int32_t level, int32_t count, bool mmxArithmetic) {
    const int32_t done = mmxArithmetic ? CrossFadeAvx2Mmx(dst, srcA, srcB, level, count)
                                       : CrossFadeAvx2Plain(dst, srcA, srcB, level, count);
    // The 0 to 15 pixels past the last whole block of 16 go to the 128-bit tier, with the same
    // formula choice.
    CrossFadeRows_sse2(dst + done, srcA + done, srcB + done, level, count - done, mmxArithmetic);
}

// As the 128-bit tier, sixteen lanes.
YRD_TARGET_AVX2 void BoxFilterShort_avx2(uint16_t* dst, const uint8_t* src, int32_t n, int32_t count) {
    const __m256i reciprocal = _mm256_set1_epi16(static_cast<int16_t>(Reciprocal16(n)));
    const __m256i half = _mm256_set1_epi16(127);
    const __m256i offset = _mm256_set1_epi16(128);
    int32_t i = 0;
    // Loads reach src[i + 15 + n - 1] at most, and i + 16 <= count keeps that inside the count + n
    // - 1 bytes the caller provides.
    for (; i + 16 <= count; i += 16) {
        __m256i sum = _mm256_setzero_si256();
        for (int32_t k = 0; k < n; ++k) {
            sum = _mm256_add_epi16(
                sum, _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + k))));
        }
        // The high product with Reciprocal16(n) serves as the division by n; n == 1 keeps the sum
        // as it is.
        const __m256i q = n == 1 ? sum : _mm256_mulhi_epu16(sum, reciprocal);
        const __m256i j = _mm256_sub_epi16(q, offset);
        // BlueRamp worked out in the lanes for q >= 128: (j << 9) & 0xF800 is (j / 4) << 11 and (j
        // << 4) & 0x07E0 is (j / 2) << 5; q = 200 gives red 18, green 36, blue 31.
        const __m256i high = _mm256_or_si256(
            _mm256_or_si256(
                _mm256_and_si256(_mm256_slli_epi16(j, 9), _mm256_set1_epi16(static_cast<int16_t>(0xF800))),
                _mm256_and_si256(_mm256_slli_epi16(j, 4), _mm256_set1_epi16(0x07E0))),
            _mm256_set1_epi16(31));
        // The compare fills whole 16-bit lanes, so the byte blend takes high where q > 127 and q /
        // 4 elsewhere.
        const __m256i colour = _mm256_blendv_epi8(_mm256_srli_epi16(q, 2), high, _mm256_cmpgt_epi16(q, half));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), colour);
    }
    // The 0 to 15 outputs left over, with src advanced alongside dst.
    BoxFilterShort_sse2(dst + i, src + i, n, count - i);
}

// The 128-bit tier's rows in their three-operand form, with the lanes taken out of the registers
// one instruction each (measured faster than the 128-bit form's shuffles).
YRD_TARGET_AVX2 void WarpCell_avx2(uint16_t* row, int32_t pitch, const uint16_t* src, int32_t rows,
                                   const WarpPoint& p0, const WarpPoint& p1, const WarpPoint& p2,
                                   const WarpPoint& p3) {
    const WarpEdges edges = StartWarpEdges(p0, p1, p2, p3);
    // Cells that WarpCellInLanes rejects go through the portable rows, from the same edges.
    if (WarpCellInLanes(rows, p0, p1, p2, p3)) {
        WarpRowsVector(row, pitch, src, rows, edges);
    } else {
        WarpRowsPlain(row, pitch, src, rows, edges);
    }
}

YRD_TARGET_AVX2 void WarpCells_avx2(uint16_t* dst, const uint16_t* src, const WarpPoint* points,
                                    int32_t across, int32_t bands, int32_t lastRows) {
    // One call for the whole grid, with no per-cell test here.
    WarpCellsVector(dst, src, points, across, bands, lastRows);
}

#endif
