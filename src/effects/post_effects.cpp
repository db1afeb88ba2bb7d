// effects/post_effects.cpp: cross-fades, mask dissolves, glow lines and grid warps.
#include "core/simd.h"
#include "effects/post_effects.h"

#include <cstring>

#include "effects/colour_tables.h"
#include "core/frame_buffer.h"
#include "core/memory.h"
#include "core/numbers.h"
#include "core/processor.h"

#if defined(YRD_SIMD_X86)
#include <emmintrin.h>
#endif
#if defined(YRD_SIMD_X86)
#include <immintrin.h>
#endif

static uint16_t MixPlain(uint32_t a, uint32_t b, int32_t level) {
    const int32_t ra = a >> 11, ga = (a >> 5) & 0x3F, ba = a & 0x1F;
    const int32_t rb = b >> 11, gb = (b >> 5) & 0x3F, bb = b & 0x1F;
    const int32_t r = ra + FloorShift((rb - ra) * level, 8);
    const int32_t g = ga + FloorShift((gb - ga) * level, 8);
    const int32_t bl = ba + FloorShift((bb - ba) * level, 8);
    return static_cast<uint16_t>((r << 11) + (g << 5) + bl);
}

// The bias of 64 keeps every product non-negative, which unsigned 16-bit lanes need; taking
// level / 4 off again leaves a result at most one above the plain one, never out of range.
static uint16_t MixMmx(uint32_t a, uint32_t b, int32_t level) {
    const int32_t ra = a >> 11, ga = (a >> 5) & 0x3F, ba = a & 0x1F;
    const int32_t rb = b >> 11, gb = (b >> 5) & 0x3F, bb = b & 0x1F;
    const int32_t quarter = level >> 2;
    const int32_t r = ra + (((rb - ra + 64) * level) >> 8) - quarter;
    const int32_t g = ga + (((gb - ga + 64) * level) >> 8) - quarter;
    const int32_t bl = ba + (((bb - ba + 64) * level) >> 8) - quarter;
    return static_cast<uint16_t>((r << 11) + (g << 5) + bl);
}

void CrossFadePortable(uint16_t* dst, const uint16_t* srcA, const uint16_t* srcB, int32_t level,
                       int32_t pixelCount, bool mmxArithmetic) {
    if (mmxArithmetic) {
        for (int32_t i = 0; i < pixelCount; ++i) dst[i] = MixMmx(srcA[i], srcB[i], level);
    } else {
        for (int32_t i = 0; i < pixelCount; ++i) dst[i] = MixPlain(srcA[i], srcB[i], level);
    }
}

#if defined(YRD_SIMD_X86)
// Eight pixels per step. Each channel's change is computed where the channel lies in the word:
// the three changes and the base pixel add up without carries between channels because every
// final channel is in its range, so sums may wrap in between (16-bit lanes are mod 65536).
//   blue:  floor(x * level / 256)              = mulhi(x, level << 8)
//   green: 32 * floor(x * level / 256)         = mulhi(32x, level << 8) with the low 5 bits cleared
//   red:   2048 * floor(x * level / 256) mod 2^16 = low word of x * (level << 3), top 5 bits
static int32_t CrossFadeWideMmx(uint16_t* dst, const uint16_t* srcA, const uint16_t* srcB,
                                int32_t level, int32_t pixelCount) {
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
        const __m128i xb = _mm_sub_epi16(_mm_add_epi16(_mm_and_si128(b, blueMask), blueBias),
                                         _mm_and_si128(a, blueMask));
        const __m128i xg = _mm_sub_epi16(_mm_add_epi16(_mm_and_si128(b, greenMask), greenBias),
                                         _mm_and_si128(a, greenMask));
        const __m128i xr = _mm_sub_epi16(_mm_add_epi16(_mm_srli_epi16(b, 11), blueBias),
                                         _mm_srli_epi16(a, 11));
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
static int32_t CrossFadeWidePlain(uint16_t* dst, const uint16_t* srcA, const uint16_t* srcB,
                                  int32_t level, int32_t pixelCount) {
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
#endif

#if defined(YRD_SIMD_X86)
// The same arithmetic as the SSE2 routines above, sixteen pixels per step, for processors
// that have the 256-bit registers (chosen at run time).
__attribute__((target("avx2"))) static int32_t CrossFadeAvx2Mmx(
    uint16_t* dst, const uint16_t* srcA, const uint16_t* srcB, int32_t level, int32_t pixelCount) {
    const __m256i blueMask = _mm256_set1_epi16(0x001F);
    const __m256i greenMask = _mm256_set1_epi16(0x07E0);
    const __m256i redMask = _mm256_set1_epi16(static_cast<int16_t>(0xF800));
    const __m256i greenKeep = _mm256_set1_epi16(static_cast<int16_t>(0xFFE0));
    const __m256i blueBias = _mm256_set1_epi16(64);
    const __m256i greenBias = _mm256_set1_epi16(64 << 5);
    const __m256i high = _mm256_set1_epi16(static_cast<int16_t>(level << 8));
    const __m256i low = _mm256_set1_epi16(static_cast<int16_t>(level << 3));
    const int32_t quarter = level >> 2;
    const __m256i bias = _mm256_set1_epi16(static_cast<int16_t>(quarter * (2048 + 32 + 1)));
    int32_t i = 0;
    for (; i + 16 <= pixelCount; i += 16) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(srcA + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(srcB + i));
        const __m256i xb = _mm256_sub_epi16(_mm256_add_epi16(_mm256_and_si256(b, blueMask), blueBias),
                                         _mm256_and_si256(a, blueMask));
        const __m256i xg = _mm256_sub_epi16(_mm256_add_epi16(_mm256_and_si256(b, greenMask), greenBias),
                                         _mm256_and_si256(a, greenMask));
        const __m256i xr = _mm256_sub_epi16(_mm256_add_epi16(_mm256_srli_epi16(b, 11), blueBias),
                                         _mm256_srli_epi16(a, 11));
        const __m256i fb = _mm256_mulhi_epu16(xb, high);
        const __m256i fg = _mm256_and_si256(_mm256_mulhi_epu16(xg, high), greenKeep);
        const __m256i fr = _mm256_and_si256(_mm256_mullo_epi16(xr, low), redMask);
        const __m256i sum = _mm256_add_epi16(_mm256_add_epi16(a, fr), _mm256_add_epi16(fg, fb));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_sub_epi16(sum, bias));
    }
    return i;
}

__attribute__((target("avx2"))) static int32_t CrossFadeAvx2Plain(
    uint16_t* dst, const uint16_t* srcA, const uint16_t* srcB, int32_t level, int32_t pixelCount) {
    const __m256i blueMask = _mm256_set1_epi16(0x001F);
    const __m256i greenMask = _mm256_set1_epi16(0x07E0);
    const __m256i redMask = _mm256_set1_epi16(static_cast<int16_t>(0xF800));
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
        const __m256i fb = _mm256_srai_epi16(_mm256_mullo_epi16(db, levelLanes), 8);
        const __m256i fg16 = _mm256_and_si256(_mm256_mulhi_epi16(dg, greenScale), greenKeep);
        const __m256i fr = _mm256_and_si256(_mm256_mullo_epi16(dr, low), redMask);
        const __m256i sum = _mm256_add_epi16(_mm256_add_epi16(a, fr), _mm256_add_epi16(fg16, fg16));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_add_epi16(sum, fb));
    }
    return i;
}
#endif

void CrossFade(uint16_t* dst, const uint16_t* srcA, const uint16_t* srcB, int32_t level,
               uint32_t byteCount) {
    if (level <= 0) {
        if (srcA != dst) FastMove(srcA, dst, static_cast<int32_t>(byteCount));
        return;
    }
    if (level >= 255) {
        if (srcB != dst) FastMove(srcB, dst, static_cast<int32_t>(byteCount));
        return;
    }
    const int32_t pixelCount = static_cast<int32_t>(byteCount / 2);
    int32_t done = 0;
#if defined(YRD_SIMD_X86)
    const SimdTier tier = KernelTier(Kernel::CrossFade);
    if (tier >= SimdTier::Avx2) {
        done = MmxAvailable ? CrossFadeAvx2Mmx(dst, srcA, srcB, level, pixelCount)
                            : CrossFadeAvx2Plain(dst, srcA, srcB, level, pixelCount);
    }
    if (tier >= SimdTier::Sse2) {
        done += MmxAvailable ? CrossFadeWideMmx(dst + done, srcA + done, srcB + done, level, pixelCount - done)
                             : CrossFadeWidePlain(dst + done, srcA + done, srcB + done, level, pixelCount - done);
    }
#endif
    CrossFadePortable(dst + done, srcA + done, srcB + done, level, pixelCount - done, MmxAvailable);
}

void MaskWipe(uint16_t* dst, const uint8_t* mask, int32_t colour, int32_t level,
              uint32_t byteCount) {
    uint32_t limit = static_cast<uint32_t>(level);
    if (limit > 255) limit = 255;
    const uint16_t value = static_cast<uint16_t>(colour);
    const int32_t pixelCount = static_cast<int32_t>(byteCount / 2);
    int32_t i = 0;
#if defined(YRD_SIMD_X86)
    // mask <= limit exactly where min(mask, limit) == mask (unsigned bytes).
    const __m128i limitBytes = _mm_set1_epi8(static_cast<char>(limit));
    const __m128i colourLanes = _mm_set1_epi16(static_cast<int16_t>(value));
    if (KernelTier(Kernel::MaskWipe) >= SimdTier::Sse2) for (; i + 16 <= pixelCount; i += 16) {
        const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + i));
        const __m128i hit = _mm_cmpeq_epi8(_mm_min_epu8(m, limitBytes), m);
        const __m128i hitLow = _mm_unpacklo_epi8(hit, hit);
        const __m128i hitHigh = _mm_unpackhi_epi8(hit, hit);
        __m128i* out = reinterpret_cast<__m128i*>(dst + i);
        const __m128i p0 = _mm_loadu_si128(out);
        const __m128i p1 = _mm_loadu_si128(out + 1);
        _mm_storeu_si128(out, _mm_or_si128(_mm_and_si128(hitLow, colourLanes),
                                           _mm_andnot_si128(hitLow, p0)));
        _mm_storeu_si128(out + 1, _mm_or_si128(_mm_and_si128(hitHigh, colourLanes),
                                               _mm_andnot_si128(hitHigh, p1)));
    }
#endif
    for (; i < pixelCount; ++i)
        if (mask[i] <= limit) dst[i] = value;
}

namespace {

#if defined(YRD_SIMD_X86)
// The pixels of BoxFilterLine for windows of 1 to 16 bytes in whole groups of 8 lanes (16 in
// the 256-bit form) while a group fits in count; gives the number done. The window sums are added
// lane by lane from n shifted loads (at most 4,080, 16 bits wide). sum / n is the high half of
// sum * ceil(65536 / n): with e = ceil(65536 / n) * n - 65536 < n the product overshoots
// sum / n * 65536 by sum * e / n, and sum * e <= 255 n (n - 1) < 65536 keeps the quotient below
// the next integer. BlueRamp's entry is formed in the lanes: q / 4 below 128, else with
// j = q - 128 red j / 4, green j / 2 and blue 31.
inline uint16_t Reciprocal16(int32_t n) { return static_cast<uint16_t>((65536 + n - 1) / n); }

int32_t BoxFilterNarrow(uint16_t* dst, const uint8_t* src, int32_t n, int32_t count) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i reciprocal = _mm_set1_epi16(static_cast<int16_t>(Reciprocal16(n)));
    const __m128i half = _mm_set1_epi16(127);
    const __m128i offset = _mm_set1_epi16(128);
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m128i sum = zero;
        for (int32_t k = 0; k < n; ++k) {
            sum = _mm_add_epi16(sum, _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i + k)), zero));
        }
        const __m128i q = n == 1 ? sum : _mm_mulhi_epu16(sum, reciprocal);
        const __m128i j = _mm_sub_epi16(q, offset);
        const __m128i high = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(_mm_slli_epi16(j, 9), _mm_set1_epi16(static_cast<int16_t>(0xF800))),
                         _mm_and_si128(_mm_slli_epi16(j, 4), _mm_set1_epi16(0x07E0))),
            _mm_set1_epi16(31));
        const __m128i upper = _mm_cmpgt_epi16(q, half);
        const __m128i colour = _mm_or_si128(_mm_and_si128(upper, high), _mm_andnot_si128(upper, _mm_srli_epi16(q, 2)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), colour);
    }
    return i;
}
#endif

#if defined(YRD_SIMD_X86)
__attribute__((target("avx2"))) int32_t BoxFilterWide(uint16_t* dst, const uint8_t* src, int32_t n,
                                                      int32_t count) {
    const __m256i reciprocal = _mm256_set1_epi16(static_cast<int16_t>(Reciprocal16(n)));
    const __m256i half = _mm256_set1_epi16(127);
    const __m256i offset = _mm256_set1_epi16(128);
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        __m256i sum = _mm256_setzero_si256();
        for (int32_t k = 0; k < n; ++k) {
            sum = _mm256_add_epi16(sum, _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + k))));
        }
        const __m256i q = n == 1 ? sum : _mm256_mulhi_epu16(sum, reciprocal);
        const __m256i j = _mm256_sub_epi16(q, offset);
        const __m256i high = _mm256_or_si256(
            _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(j, 9), _mm256_set1_epi16(static_cast<int16_t>(0xF800))),
                            _mm256_and_si256(_mm256_slli_epi16(j, 4), _mm256_set1_epi16(0x07E0))),
            _mm256_set1_epi16(31));
        const __m256i colour = _mm256_blendv_epi8(_mm256_srli_epi16(q, 2), high, _mm256_cmpgt_epi16(q, half));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), colour);
    }
    return i;
}
#endif

}  // namespace

void BoxFilterLine(uint16_t* dst, const uint8_t* src, int32_t n, int32_t count) {
    if (n <= 0 || count <= 0) return;
    // The windows of the show are 2 to 9 bytes wide: a table from sum to colour then replaces
    // the division by n. It is filled by counting, so it needs no division either.
    constexpr int32_t MaxTableWindow = 16;
    if (n <= MaxTableWindow) {
        // Whole groups of lanes first (see BoxFilterNarrow); the rest one by one.
        int32_t done = 0;
#if defined(YRD_SIMD_X86)
        const SimdTier tier = KernelTier(Kernel::BoxFilter);
        if (tier >= SimdTier::Avx2) done = BoxFilterWide(dst, src, n, count);
        if (tier >= SimdTier::Sse2) done += BoxFilterNarrow(dst + done, src + done, n, count - done);
#endif
        if (done == count) return;
        dst += done;
        src += done;
        count -= done;
        uint16_t colourOfSum[255 * MaxTableWindow + 1];
        const int32_t sums = 255 * n + 1;
        int32_t quotient = 0, step = 0;
        for (int32_t sum = 0; sum < sums; ++sum) {
            colourOfSum[sum] = BlueRamp[quotient];
            if (++step == n) {
                step = 0;
                ++quotient;
            }
        }
        uint32_t sum = 0;
        for (int32_t k = 0; k < n; ++k) sum += src[k];
        for (int32_t i = 0; i < count - 1; ++i) {
            dst[i] = colourOfSum[sum];
            sum = sum + src[i + n] - src[i];
        }
        dst[count - 1] = colourOfSum[sum];
        return;
    }
    uint64_t sum = 0;
    for (int32_t k = 0; k < n; ++k) sum += src[k];
    for (int32_t i = 0; i < count; ++i) {
        dst[i] = BlueRamp[sum / static_cast<uint64_t>(n)];
        if (i + 1 < count) sum = sum + src[i + n] - src[i];
    }
}

namespace {

// The edges of a warp cell: 24.8 positions of the left and right ends of the current row.
struct WarpEdges {
    int32_t uL, vL, uR, vR;
    int32_t duL, dvL, duR, dvR;
};

WarpEdges StartWarpEdges(int32_t tu0, int32_t tv0, int32_t tu1, int32_t tv1, int32_t tu2,
                         int32_t tv2, int32_t tu3, int32_t tv3) {
    return WarpEdges{ShiftLeft(tu0, 8),
                     ShiftLeft(tv0, 8),
                     ShiftLeft(tu1, 8),
                     ShiftLeft(tv1, 8),
                     TruncDiv(ShiftLeft(WrapSub(tu2, tu0), 8), WarpCellSize),
                     TruncDiv(ShiftLeft(WrapSub(tv2, tv0), 8), WarpCellSize),
                     TruncDiv(ShiftLeft(WrapSub(tu3, tu1), 8), WarpCellSize),
                     TruncDiv(ShiftLeft(WrapSub(tv3, tv1), 8), WarpCellSize)};
}

// The current row's whole source positions at its ends (a, b) and (c, e), and the edges moved
// one row on.
struct WarpRow {
    int32_t a, b, c, e;
};
inline WarpRow NextWarpRow(WarpEdges& edges) {
    const WarpRow row{static_cast<int32_t>(static_cast<uint32_t>(edges.uL) >> 8),
                      static_cast<int32_t>(static_cast<uint32_t>(edges.vL) >> 8),
                      static_cast<int32_t>(static_cast<uint32_t>(edges.uR) >> 8),
                      static_cast<int32_t>(static_cast<uint32_t>(edges.vR) >> 8)};
    edges.uL = WrapAdd(edges.uL, edges.duL);
    edges.vL = WrapAdd(edges.vL, edges.dvL);
    edges.uR = WrapAdd(edges.uR, edges.duR);
    edges.vR = WrapAdd(edges.vR, edges.dvR);
    return row;
}

// One row of a cell by the rule as stated, for any corners: u and v stepped across the row in
// 32 bits.
inline void WarpRowPlain(uint16_t* row, const uint16_t* src, WarpRow ends) {
    const int32_t du = TruncDiv(ShiftLeft(ends.c - ends.a, 8), WarpCellSize);
    const int32_t dv = TruncDiv(ShiftLeft(ends.e - ends.b, 8), WarpCellSize);
    // u and v step on their own, so the pixels of a row do not wait on each other; a source
    // row is 640 = 512 + 128 pixels, two shifts instead of a multiplication.
    static_assert(WarpSourceWidth == 512 + 128);
    int32_t u = ShiftLeft(ends.a, 8), v = ShiftLeft(ends.b, 8);
    for (int32_t k = 0; k < WarpCellSize; k += 2) {
        const int32_t row0 = FloorShift(v, 8);
        const uint16_t first = src[ShiftLeft(row0, 9) + ShiftLeft(row0, 7) + FloorShift(u, 8)];
        u += du;
        v += dv;
        const int32_t row1 = FloorShift(v, 8);
        const uint16_t second = src[ShiftLeft(row1, 9) + ShiftLeft(row1, 7) + FloorShift(u, 8)];
        u += du;
        v += dv;
        const uint32_t pair = static_cast<uint32_t>(first) | (static_cast<uint32_t>(second) << 16);
        std::memcpy(row + k, &pair, sizeof pair);
    }
}

void WarpRowsPlain(uint16_t* row, int32_t pitch, const uint16_t* src, int32_t rows,
                   WarpEdges edges) {
    for (int32_t i = 0; i < rows; ++i, row += pitch) WarpRowPlain(row, src, NextWarpRow(edges));
}

// Corners below this (and not negative) keep every row's whole positions a, b, c, e below it
// too (each lies between two corners, a cell having at most 16 rows), so the row steps fit 16
// bits: |du| <= (WarpVectorLimit - 1) * 16 < 2^15.
constexpr int32_t WarpVectorLimit = 2048;

#if defined(YRD_SIMD_X86)
// The pixels of a row from their offsets to the row's first source pixel a + 640 * b. Every
// position of the row starts with a zero fraction, so pixel k is at column a + floor(k * du /
// 256) and row b + floor(k * dv / 256); with k * 256 and du in 16 bits those floors are the high
// halves of the lanes' products, and one multiply-add per pair forms column + 640 * row. The
// pixels themselves are fetched one by one into their lanes (the processor's vector gathers
// measured slower than this).
[[gnu::always_inline]] inline void WarpRowsVector(uint16_t* row, int32_t pitch,
                                                const uint16_t* src, int32_t rows,
                                                WarpEdges edges) {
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

void WarpRowsNarrow(uint16_t* row, int32_t pitch, const uint16_t* src, int32_t rows, WarpEdges edges) {
    WarpRowsVector(row, pitch, src, rows, edges);
}

#if defined(YRD_SIMD_X86)
// The same instructions in their three-operand form, with the lanes taken out of the registers
// one instruction each (measured faster than the 128-bit form's shuffles).
__attribute__((target("avx2"))) void WarpRowsWide(uint16_t* row, int32_t pitch, const uint16_t* src,
                                                  int32_t rows, WarpEdges edges) {
    WarpRowsVector(row, pitch, src, rows, edges);
}

#define YRD_TARGET_512 __attribute__((target("avx2,avx512f,avx512bw,avx512vl")))
// GCC 12's headers leave the unused lanes of some 512-bit forms undefined on purpose, and its
// flow analysis then warns about them inside these routines.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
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
    uint32_t columns[WarpCellSize];  // load mask of each window's columns
    int16_t du[WarpCellSize], dv[WarpCellSize];  // (c - a) * 16 and (e - b) * 16
    int16_t corner[WarpCellSize];    // index of the window's first column and row
    int16_t height[WarpCellSize];    // rows of each window less one
};

// The source positions of the cell's rows and the extent of their windows, row i in lane i.
struct WarpCellLanes {
    __m256i a, b, du, dv;               // row start and its span across (c - a, e - b)
    __m256i firstColumn, firstRow;      // of the window, relative to (a, b): 0 or below
    __m256i width, height;              // of the window, less one
};

// Whole positions of an edge from one corner to the next, for rows 0..15 in the lanes.
YRD_TARGET_512 inline __m256i WarpEdge512(__m256i lane, int32_t from, int32_t to) {
    const __m256i start = _mm256_set1_epi16(static_cast<int16_t>(from));
    const __m256i span = _mm256_sub_epi16(_mm256_set1_epi16(static_cast<int16_t>(to)), start);
    return _mm256_add_epi16(start, _mm256_srai_epi16(_mm256_mullo_epi16(lane, span), 4));
}

// Fills the windows' offsets for rows 0..Rows - 1 of each (a window's last row repeated past its
// height, so that no row outside it is read), the masks, steps and corner indices for chunks of
// C words.
template <int32_t C, int32_t Rows>
[[gnu::always_inline]] YRD_TARGET_512 inline void SetUpWarpWindows(WarpWindows& w, const WarpCellLanes& l) {
    constexpr int32_t chunkShift = C == 32 ? 5 : (C == 16 ? 4 : 3);
    const __m512i first = _mm512_add_epi32(
        _mm512_mullo_epi32(_mm512_cvtepi16_epi32(_mm256_add_epi16(l.b, l.firstRow)),
                           _mm512_set1_epi32(WarpSourceWidth)),
        _mm512_cvtepi16_epi32(_mm256_add_epi16(l.a, l.firstColumn)));
    const __m512i height = _mm512_cvtepi16_epi32(l.height);
    _mm512_store_si512(w.rows[0], first);
    for (int32_t r = 1; r < Rows; ++r) {
        _mm512_store_si512(w.rows[r], _mm512_add_epi32(first, _mm512_mullo_epi32(_mm512_min_epi32(height, _mm512_set1_epi32(r)),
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
[[gnu::always_inline]] YRD_TARGET_512 inline __m512i LoadWarpTable(const uint16_t* src, const WarpWindows& w,
                                                                   int32_t i, int32_t r0) {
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
[[gnu::always_inline]] YRD_TARGET_512 inline void WarpPackedRows(uint16_t* row, int32_t pitch, const uint16_t* src,
                                                                 int32_t rows, const WarpWindows& w) {
    constexpr int32_t chunkShift = C == 32 ? 5 : (C == 16 ? 4 : 3);
    constexpr int32_t perTable = 32 / C, tables = Rows / perTable;
    // k * 256: the high half of its product with (c - a) * 16 is floor(k (c - a) / 16).
    const __m256i k256 = _mm256_setr_epi16(0, 256, 512, 768, 1024, 1280, 1536, 1792, 2048, 2304, 2560, 2816,
                                           3072, 3328, 3584, 3840);
    for (int32_t i = 0; i < rows; ++i, row += pitch) {
        const __m256i columns = _mm256_mulhi_epi16(k256, _mm256_set1_epi16(w.du[i]));
        const __m256i sourceRows = _mm256_mulhi_epi16(k256, _mm256_set1_epi16(w.dv[i]));
        const __m256i pick = _mm256_sub_epi16(_mm256_add_epi16(columns, _mm256_slli_epi16(sourceRows, chunkShift)),
                                              _mm256_set1_epi16(w.corner[i]));
        __m256i pixels;
        if constexpr (C == 16 && Rows == 2) {
            // Two 16-word tables are enough: the 256-bit form.
            const __mmask16 m = static_cast<__mmask16>(w.columns[i]);
            pixels = _mm256_permutex2var_epi16(_mm256_maskz_loadu_epi16(m, src + w.rows[0][i]), pick,
                                               _mm256_maskz_loadu_epi16(m, src + w.rows[1][i]));
        } else {
            const __m512i index = _mm512_zextsi256_si512(pick);
            pixels = _mm512_castsi512_si256(_mm512_permutex2var_epi16(
                LoadWarpTable<C>(src, w, i, 0), index, LoadWarpTable<C>(src, w, i, perTable)));
            for (int32_t t = 2; t < tables; t += 2) {
                // The permutation reads the index modulo 64: each further pair of tables
                // serves the lanes from 32 t on.
                const __mmask16 lanes = _mm256_cmpge_epu16_mask(pick, _mm256_set1_epi16(static_cast<int16_t>(32 * t)));
                pixels = _mm256_mask_mov_epi16(
                    pixels, lanes,
                    _mm512_castsi512_si256(_mm512_permutex2var_epi16(LoadWarpTable<C>(src, w, i, t * perTable), index,
                                                                     LoadWarpTable<C>(src, w, i, (t + 1) * perTable))));
            }
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row), pixels);
    }
}

// The rows of a cell with windows up to 32 columns wide and any height: 32-word rows, a pair at
// a time, as many pairs as each window has.
[[gnu::always_inline]] YRD_TARGET_512 inline void WarpPairedRows(uint16_t* row, int32_t pitch, const uint16_t* src,
                                                                 int32_t rows, const WarpWindows& w) {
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
            const __m512i lower = _mm512_maskz_loadu_epi16(inWindow, window + (pair < height ? WarpSourceWidth : 0));
            const __mmask16 lanes = _mm256_cmplt_epu16_mask(pick, pairSpan);
            pixels = _mm256_mask_mov_epi16(
                pixels, lanes, _mm512_castsi512_si256(_mm512_permutex2var_epi16(upper, _mm512_zextsi256_si512(pick), lower)));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row), pixels);
    }
}

// A cell whose corners lie in 0 .. WarpVectorLimit - 1; false, drawing nothing, when one of its
// windows is too large.
[[gnu::always_inline]] YRD_TARGET_512 inline bool WarpCell512(uint16_t* row, int32_t pitch, const uint16_t* src,
                                                              int32_t rows, const WarpPoint& p0, const WarpPoint& p1,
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

YRD_TARGET_512 void WarpCellWidest(uint16_t* row, int32_t pitch, const uint16_t* src, int32_t rows,
                                   const WarpPoint& p0, const WarpPoint& p1, const WarpPoint& p2,
                                   const WarpPoint& p3) {
    if (!WarpCell512(row, pitch, src, rows, p0, p1, p2, p3))
        WarpRowsVector(row, pitch, src, rows, StartWarpEdges(p0.u, p0.v, p1.u, p1.v, p2.u, p2.v, p3.u, p3.v));
}
#endif
#endif

}  // namespace

namespace {

// The cells of DrawWarpCells, one call inlined into each of the two forms below so that the rows
// are compiled for each form's registers.
template <bool Vector>
[[gnu::always_inline]] inline void WarpCellsBody(uint16_t* dst, const uint16_t* src,
                                                 const WarpPoint* points, int32_t across,
                                                 int32_t bands, int32_t lastRows) {
    const int32_t pitch = FrameBuffer.width;
    const int32_t column = bands + 1;
    [[maybe_unused]] auto within = [](int32_t t) { return static_cast<uint32_t>(t) < static_cast<uint32_t>(WarpVectorLimit); };
    for (int32_t i = 0; i < across; ++i) {
        const WarpPoint* left = points + static_cast<int64_t>(i) * column;
        const WarpPoint* right = left + column;
        for (int32_t j = 0; j < bands; ++j) {
            const WarpPoint &p0 = left[j], &p1 = right[j], &p2 = left[j + 1], &p3 = right[j + 1];
            const int32_t rows = j < bands - 1 ? WarpCellSize : lastRows;
            const WarpEdges edges = StartWarpEdges(p0.u, p0.v, p1.u, p1.v, p2.u, p2.v, p3.u, p3.v);
            uint16_t* row = dst + static_cast<int64_t>(WarpCellSize) * j * pitch + WarpCellSize * i;
#if defined(YRD_SIMD_X86)
            if (Vector && rows <= WarpCellSize && within(p0.u) && within(p0.v) && within(p1.u) && within(p1.v) &&
                within(p2.u) && within(p2.v) && within(p3.u) && within(p3.v)) {
                WarpRowsVector(row, pitch, src, rows, edges);
                continue;
            }
#endif
            WarpRowsPlain(row, pitch, src, rows, edges);
        }
    }
}

void WarpCellsPortable(uint16_t* dst, const uint16_t* src, const WarpPoint* points, int32_t across,
                       int32_t bands, int32_t lastRows) {
    WarpCellsBody<false>(dst, src, points, across, bands, lastRows);
}

#if defined(YRD_SIMD_X86)
void WarpCellsNarrow(uint16_t* dst, const uint16_t* src, const WarpPoint* points, int32_t across,
                     int32_t bands, int32_t lastRows) {
    WarpCellsBody<true>(dst, src, points, across, bands, lastRows);
}
#endif

#if defined(YRD_SIMD_X86)
__attribute__((target("avx2"))) void WarpCellsWide(uint16_t* dst, const uint16_t* src,
                                                   const WarpPoint* points, int32_t across,
                                                   int32_t bands, int32_t lastRows) {
    WarpCellsBody<true>(dst, src, points, across, bands, lastRows);
}

// Band by band: the cells of a band read the same source rows while they are in the cache.
YRD_TARGET_512 void WarpCellsWidest(uint16_t* dst, const uint16_t* src, const WarpPoint* points,
                                    int32_t across, int32_t bands, int32_t lastRows) {
    const int32_t pitch = FrameBuffer.width;
    const int32_t column = bands + 1;
    auto within = [](int32_t t) { return static_cast<uint32_t>(t) < static_cast<uint32_t>(WarpVectorLimit); };
    for (int32_t j = 0; j < bands; ++j) {
        const int32_t rows = j < bands - 1 ? WarpCellSize : lastRows;
        uint16_t* band = dst + static_cast<int64_t>(WarpCellSize) * j * pitch;
        for (int32_t i = 0; i < across; ++i) {
            const WarpPoint* left = points + static_cast<int64_t>(i) * column + j;
            const WarpPoint* right = left + column;
            const WarpPoint &p0 = left[0], &p1 = right[0], &p2 = left[1], &p3 = right[1];
            uint16_t* row = band + WarpCellSize * i;
            const WarpEdges edges = StartWarpEdges(p0.u, p0.v, p1.u, p1.v, p2.u, p2.v, p3.u, p3.v);
            if (rows <= WarpCellSize && within(p0.u) && within(p0.v) && within(p1.u) && within(p1.v) &&
                within(p2.u) && within(p2.v) && within(p3.u) && within(p3.v)) {
                if (!WarpCell512(row, pitch, src, rows, p0, p1, p2, p3)) WarpRowsVector(row, pitch, src, rows, edges);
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

}  // namespace

void DrawWarpCells(uint16_t* dst, const uint16_t* src, const WarpPoint* points, int32_t across,
                   int32_t bands, int32_t lastRows) {
#if defined(YRD_SIMD_X86)
    switch (KernelTier(Kernel::WarpGrid)) {
        case SimdTier::Avx512: WarpCellsWidest(dst, src, points, across, bands, lastRows); return;
        case SimdTier::Avx2: WarpCellsWide(dst, src, points, across, bands, lastRows); return;
        case SimdTier::Sse2: WarpCellsNarrow(dst, src, points, across, bands, lastRows); return;
        case SimdTier::Portable: break;
    }
#endif
    WarpCellsPortable(dst, src, points, across, bands, lastRows);
}

void DrawWarpGrid(uint16_t* dst, const uint16_t* src, int32_t rows, int32_t x, int32_t y,
                  int32_t tu0, int32_t tv0, int32_t tu1, int32_t tv1, int32_t tu2, int32_t tv2,
                  int32_t tu3, int32_t tv3) {
    const int32_t pitch = FrameBuffer.width;
    const WarpEdges edges = StartWarpEdges(tu0, tv0, tu1, tv1, tu2, tv2, tu3, tv3);
    uint16_t* row = dst + static_cast<int64_t>(y) * pitch + x;
#if defined(YRD_SIMD_X86)
    auto within = [](int32_t t) { return static_cast<uint32_t>(t) < static_cast<uint32_t>(WarpVectorLimit); };
    const SimdTier tier = KernelTier(Kernel::WarpGrid);
    if (tier >= SimdTier::Sse2 && rows <= WarpCellSize && within(tu0) && within(tv0) && within(tu1) && within(tv1) &&
        within(tu2) && within(tv2) && within(tu3) && within(tv3)) {
#if defined(YRD_SIMD_X86)
        if (tier >= SimdTier::Avx512) {
            const WarpPoint p0{tu0, tv0}, p1{tu1, tv1}, p2{tu2, tv2}, p3{tu3, tv3};
            WarpCellWidest(row, pitch, src, rows, p0, p1, p2, p3);
            return;
        }
        if (tier >= SimdTier::Avx2) {
            WarpRowsWide(row, pitch, src, rows, edges);
            return;
        }
#endif
        WarpRowsNarrow(row, pitch, src, rows, edges);
        return;
    }
#endif
    WarpRowsPlain(row, pitch, src, rows, edges);
}
