// effects/post_effects_sse2.cpp: the 128-bit tier of the post effects (post_effects_tiers.h).
#include "core/simd.h"
#if defined(YRD_SIMD_SSE2)
#include <emmintrin.h>

#include "effects/post_effects_sse2.h"
#include "effects/post_effects_tiers.h"

namespace {

// Eight pixels per step. Each channel's change is computed where the channel lies in the word:
// the three changes and the base pixel add up without carries between channels because every
// final channel is in its range, so sums may wrap in between (16-bit lanes are mod 65536).
//   blue:  floor(x * level / 256)              = mulhi(x, level << 8)
//   green: 32 * floor(x * level / 256)         = mulhi(32x, level << 8) with the low 5 bits cleared
//   red:   2048 * floor(x * level / 256) mod 2^16 = low word of x * (level << 3), top 5 bits
int32_t CrossFadeWideMmx(uint16_t* dst, const uint16_t* srcA, const uint16_t* srcB, int32_t level,
                         int32_t pixelCount) {
    const __m128i blueMask = _mm_set1_epi16(0x001F);
    const __m128i greenMask = _mm_set1_epi16(0x07E0);
    const __m128i redMask = _mm_set1_epi16(static_cast<int16_t>(0xF800));
    const __m128i greenKeep = _mm_set1_epi16(static_cast<int16_t>(0xFFE0));
    const __m128i blueBias = _mm_set1_epi16(64);
    const __m128i greenBias = _mm_set1_epi16(64 << 5);
    const __m128i high = _mm_set1_epi16(static_cast<int16_t>(level << 8));
    const __m128i low = _mm_set1_epi16(static_cast<int16_t>(level << 3));
    const int32_t quarter = level >> 2;
    const __m128i bias = _mm_set1_epi16(static_cast<int16_t>(quarter * (2048 + 32 + 1)));
    int32_t i = 0;
    for (; i + 8 <= pixelCount; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(srcA + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(srcB + i));
        const __m128i xb =
            _mm_sub_epi16(_mm_add_epi16(_mm_and_si128(b, blueMask), blueBias), _mm_and_si128(a, blueMask));
        const __m128i xg =
            _mm_sub_epi16(_mm_add_epi16(_mm_and_si128(b, greenMask), greenBias), _mm_and_si128(a, greenMask));
        const __m128i xr =
            _mm_sub_epi16(_mm_add_epi16(_mm_srli_epi16(b, 11), blueBias), _mm_srli_epi16(a, 11));
        const __m128i fb = _mm_mulhi_epu16(xb, high);
        const __m128i fg = _mm_and_si128(_mm_mulhi_epu16(xg, high), greenKeep);
        const __m128i fr = _mm_and_si128(_mm_mullo_epi16(xr, low), redMask);
        const __m128i sum = _mm_add_epi16(_mm_add_epi16(a, fr), _mm_add_epi16(fg, fb));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_sub_epi16(sum, bias));
    }
    return i;
}

// As above without the bias, on signed lanes: floor of a negative product is an arithmetic
// shift, and the low word of a product is the same for either sign.
//   blue:  floor(d * level / 256)              = (d * level) >> 8 (|d * level| < 2^15)
//   green: 32 * floor(d * level / 256)         = 2 * (mulhi(32d, level << 7) with low 4 bits cleared)
//   red:   as the biased variant
int32_t CrossFadeWidePlain(uint16_t* dst, const uint16_t* srcA, const uint16_t* srcB, int32_t level,
                           int32_t pixelCount) {
    const __m128i blueMask = _mm_set1_epi16(0x001F);
    const __m128i greenMask = _mm_set1_epi16(0x07E0);
    const __m128i redMask = _mm_set1_epi16(static_cast<int16_t>(0xF800));
    const __m128i greenKeep = _mm_set1_epi16(static_cast<int16_t>(0xFFF0));
    const __m128i levelLanes = _mm_set1_epi16(static_cast<int16_t>(level));
    const __m128i greenScale = _mm_set1_epi16(static_cast<int16_t>(level << 7));
    const __m128i low = _mm_set1_epi16(static_cast<int16_t>(level << 3));
    int32_t i = 0;
    for (; i + 8 <= pixelCount; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(srcA + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(srcB + i));
        const __m128i db = _mm_sub_epi16(_mm_and_si128(b, blueMask), _mm_and_si128(a, blueMask));
        const __m128i dg = _mm_sub_epi16(_mm_and_si128(b, greenMask), _mm_and_si128(a, greenMask));
        const __m128i dr = _mm_sub_epi16(_mm_srli_epi16(b, 11), _mm_srli_epi16(a, 11));
        const __m128i fb = _mm_srai_epi16(_mm_mullo_epi16(db, levelLanes), 8);
        const __m128i fg16 = _mm_and_si128(_mm_mulhi_epi16(dg, greenScale), greenKeep);
        const __m128i fr = _mm_and_si128(_mm_mullo_epi16(dr, low), redMask);
        const __m128i sum = _mm_add_epi16(_mm_add_epi16(a, fr), _mm_add_epi16(fg16, fg16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_add_epi16(sum, fb));
    }
    return i;
}

}  // namespace

void CrossFadeRows_sse2(uint16_t* dst, const uint16_t* srcA, const uint16_t* srcB, int32_t level,
                        int32_t count, bool mmxArithmetic) {
    const int32_t done = mmxArithmetic ? CrossFadeWideMmx(dst, srcA, srcB, level, count)
                                       : CrossFadeWidePlain(dst, srcA, srcB, level, count);
    CrossFadePortable(dst + done, srcA + done, srcB + done, level, count - done, mmxArithmetic);
}

void MaskWipeRows_sse2(uint16_t* dst, const uint8_t* mask, uint16_t colour, uint32_t limit, int32_t count) {
    // mask <= limit exactly where min(mask, limit) == mask (unsigned bytes).
    const __m128i limitBytes = _mm_set1_epi8(static_cast<char>(limit));
    const __m128i colourLanes = _mm_set1_epi16(static_cast<int16_t>(colour));
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + i));
        const __m128i hit = _mm_cmpeq_epi8(_mm_min_epu8(m, limitBytes), m);
        const __m128i hitLow = _mm_unpacklo_epi8(hit, hit);
        const __m128i hitHigh = _mm_unpackhi_epi8(hit, hit);
        __m128i* out = reinterpret_cast<__m128i*>(dst + i);
        const __m128i p0 = _mm_loadu_si128(out);
        const __m128i p1 = _mm_loadu_si128(out + 1);
        _mm_storeu_si128(out, _mm_or_si128(_mm_and_si128(hitLow, colourLanes), _mm_andnot_si128(hitLow, p0)));
        _mm_storeu_si128(out + 1,
                         _mm_or_si128(_mm_and_si128(hitHigh, colourLanes), _mm_andnot_si128(hitHigh, p1)));
    }
    MaskWipeRows_portable(dst + i, mask + i, colour, limit, count - i);
}

// The pixels of BoxFilterLine for windows of 1 to 16 bytes in whole groups of 8 lanes (16 in
// the 256-bit tier) while a group fits in count; the rest go to the portable routine. The window
// sums are added lane by lane from n shifted loads (at most 4,080, 16 bits wide) and divided by
// n through Reciprocal16. BlueRamp's entry is formed in the lanes: q / 4 below 128, else with
// j = q - 128 red j / 4, green j / 2 and blue 31.
void BoxFilterShort_sse2(uint16_t* dst, const uint8_t* src, int32_t n, int32_t count) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i reciprocal = _mm_set1_epi16(static_cast<int16_t>(Reciprocal16(n)));
    const __m128i half = _mm_set1_epi16(127);
    const __m128i offset = _mm_set1_epi16(128);
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m128i sum = zero;
        for (int32_t k = 0; k < n; ++k) {
            sum = _mm_add_epi16(
                sum, _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i + k)), zero));
        }
        const __m128i q = n == 1 ? sum : _mm_mulhi_epu16(sum, reciprocal);
        const __m128i j = _mm_sub_epi16(q, offset);
        const __m128i high = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(_mm_slli_epi16(j, 9), _mm_set1_epi16(static_cast<int16_t>(0xF800))),
                         _mm_and_si128(_mm_slli_epi16(j, 4), _mm_set1_epi16(0x07E0))),
            _mm_set1_epi16(31));
        const __m128i upper = _mm_cmpgt_epi16(q, half);
        const __m128i colour =
            _mm_or_si128(_mm_and_si128(upper, high), _mm_andnot_si128(upper, _mm_srli_epi16(q, 2)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), colour);
    }
    if (i < count) BoxFilterShort_portable(dst + i, src + i, n, count - i);
}

void WarpCell_sse2(uint16_t* row, int32_t pitch, const uint16_t* src, int32_t rows, const WarpPoint& p0,
                   const WarpPoint& p1, const WarpPoint& p2, const WarpPoint& p3) {
    const WarpEdges edges = StartWarpEdges(p0, p1, p2, p3);
    if (WarpCellInLanes(rows, p0, p1, p2, p3)) {
        WarpRowsVector(row, pitch, src, rows, edges);
    } else {
        WarpRowsPlain(row, pitch, src, rows, edges);
    }
}

void WarpCells_sse2(uint16_t* dst, const uint16_t* src, const WarpPoint* points, int32_t across,
                    int32_t bands, int32_t lastRows) {
    WarpCellsVector(dst, src, points, across, bands, lastRows);
}

#endif
