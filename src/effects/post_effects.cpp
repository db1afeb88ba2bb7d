// effects/post_effects.cpp: cross-fades, mask dissolves, glow lines and grid warps.
#include "effects/post_effects.h"

#include <cstring>

#include "effects/colour_tables.h"
#include "core/frame_buffer.h"
#include "core/memory.h"
#include "core/numbers.h"
#include "core/processor.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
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

#if defined(__SSE2__)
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

#if defined(__x86_64__) && defined(__GNUC__)
#define YRD_HAS_AVX2_PATH 1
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
#if defined(YRD_HAS_AVX2_PATH)
    if (WideVectorsUsable()) {
        done = MmxAvailable ? CrossFadeAvx2Mmx(dst, srcA, srcB, level, pixelCount)
                            : CrossFadeAvx2Plain(dst, srcA, srcB, level, pixelCount);
    }
#endif
#if defined(__SSE2__)
    done += MmxAvailable ? CrossFadeWideMmx(dst + done, srcA + done, srcB + done, level, pixelCount - done)
                         : CrossFadeWidePlain(dst + done, srcA + done, srcB + done, level, pixelCount - done);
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
#if defined(__SSE2__)
    // mask <= limit exactly where min(mask, limit) == mask (unsigned bytes).
    const __m128i limitBytes = _mm_set1_epi8(static_cast<char>(limit));
    const __m128i colourLanes = _mm_set1_epi16(static_cast<int16_t>(value));
    for (; i + 16 <= pixelCount; i += 16) {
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

void BoxFilterLine(uint16_t* dst, const uint8_t* src, int32_t n, int32_t count) {
    if (n <= 0 || count <= 0) return;
    // The windows of the show are 2 to 9 bytes wide: a table from sum to colour then replaces
    // the division by n. It is filled by counting, so it needs no division either.
    constexpr int32_t MaxTableWindow = 16;
    if (n <= MaxTableWindow) {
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

void DrawWarpGrid(uint16_t* dst, const uint16_t* src, int32_t rows, int32_t x, int32_t y,
                  int32_t tu0, int32_t tv0, int32_t tu1, int32_t tv1, int32_t tu2, int32_t tv2,
                  int32_t tu3, int32_t tv3) {
    const int32_t pitch = FrameBuffer.width;
    int32_t uL = ShiftLeft(tu0, 8), vL = ShiftLeft(tv0, 8);
    int32_t uR = ShiftLeft(tu1, 8), vR = ShiftLeft(tv1, 8);
    const int32_t duL = TruncDiv(ShiftLeft(WrapSub(tu2, tu0), 8), WarpCellSize);
    const int32_t dvL = TruncDiv(ShiftLeft(WrapSub(tv2, tv0), 8), WarpCellSize);
    const int32_t duR = TruncDiv(ShiftLeft(WrapSub(tu3, tu1), 8), WarpCellSize);
    const int32_t dvR = TruncDiv(ShiftLeft(WrapSub(tv3, tv1), 8), WarpCellSize);
    uint16_t* row = dst + static_cast<int64_t>(y) * pitch + x;
    for (int32_t i = 0; i < rows; ++i, row += pitch) {
        const int32_t a = static_cast<int32_t>(static_cast<uint32_t>(uL) >> 8);
        const int32_t b = static_cast<int32_t>(static_cast<uint32_t>(vL) >> 8);
        const int32_t c = static_cast<int32_t>(static_cast<uint32_t>(uR) >> 8);
        const int32_t e = static_cast<int32_t>(static_cast<uint32_t>(vR) >> 8);
        uL = WrapAdd(uL, duL);
        vL = WrapAdd(vL, dvL);
        uR = WrapAdd(uR, duR);
        vR = WrapAdd(vR, dvR);
        const int32_t du = TruncDiv(ShiftLeft(c - a, 8), WarpCellSize);
        const int32_t dv = TruncDiv(ShiftLeft(e - b, 8), WarpCellSize);
        // u and v step on their own, so the pixels of a row do not wait on each other; a source
        // row is 640 = 512 + 128 pixels, two shifts instead of a multiplication.
        static_assert(WarpSourceWidth == 512 + 128);
        int32_t u = ShiftLeft(a, 8), v = ShiftLeft(b, 8);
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
}
