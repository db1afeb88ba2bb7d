// effects/sprite.cpp: the sprite blitter: unscaled modes eight or sixteen pixels per vector
// step (two per 32-bit access at the row ends), scaled modes from a table of source columns
// stepped once per call by whole pixels plus an 8-bit fraction carry.
#include "core/simd.h"
#include "effects/sprite.h"

#include <bit>
#include <cstring>

#include "effects/colour_tables.h"
#include "effects/post_effects.h"
#include "core/frame_buffer.h"
#include "core/numbers.h"
#include "core/processor.h"

#if defined(YRD_SIMD_X86)
#include <emmintrin.h>
#endif
#if defined(YRD_SIMD_X86)
#include <immintrin.h>
#define YRD_SPRITE_WIDE 1
#endif

namespace {

// Two neighbouring pixels as one 32-bit word, the first pixel in the low half.
uint32_t LoadPair(const uint16_t* p) {
    if constexpr (std::endian::native == std::endian::little) {
        uint32_t pair;
        std::memcpy(&pair, p, sizeof pair);
        return pair;
    } else {
        return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 16);
    }
}

void StorePair(uint16_t* p, uint32_t pair) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &pair, sizeof pair);
    } else {
        p[0] = static_cast<uint16_t>(pair);
        p[1] = static_cast<uint16_t>(pair >> 16);
    }
}

// Per-channel half sums of both halves at once: with each channel's lowest bit cleared nothing
// carries across a channel or into the other pixel.
uint32_t MixPair(uint32_t s, uint32_t p) {
    return ((s & 0xF7DEF7DEu) >> 1) + ((p & 0xF7DEF7DEu) >> 1);
}

uint16_t MixPixel(uint32_t s, uint32_t p) {
    return static_cast<uint16_t>(((s & 0xF7DE) + (p & 0xF7DE)) >> 1);
}

uint16_t AddPixel(uint32_t s, uint32_t p) { return AddTable[MixPixel(s, p)]; }

void CopyRow(uint16_t* to, const uint16_t* from, int32_t width) {
    std::memcpy(to, from, static_cast<size_t>(width) * 2);
}

#if defined(YRD_SIMD_X86)
// The rows' 128-bit loops run where the switchboard says (not under a portable cap).
inline bool RowsInLanes() { return KernelTier(Kernel::SpriteRows) >= SimdTier::Sse2; }

__m128i Load8(const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
void Store8(uint16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Lanes of s where s is 0 take p instead.
__m128i KeepWhereZero(__m128i s, __m128i p, __m128i result) {
    const __m128i zero = _mm_cmpeq_epi16(s, _mm_setzero_si128());
    return _mm_or_si128(_mm_and_si128(zero, p), _mm_andnot_si128(zero, result));
}

__m128i Mix8(__m128i s, __m128i p) {
    const __m128i keep = _mm_set1_epi16(static_cast<int16_t>(0xF7DE));
    return _mm_add_epi16(_mm_srli_epi16(_mm_and_si128(s, keep), 1), _mm_srli_epi16(_mm_and_si128(p, keep), 1));
}

// AddTable's entry for the half sum, computed in the lanes. With each channel's lowest bit
// cleared, s' + p' is even, so the rounding average is the index h exactly (17 bits wide inside).
// A channel whose top bit is set in h saturates, the others double: s' + p' modulo 2^16 is 2h,
// whose channels' lowest bits hold the carries of the channels below, cleared by the mask. A
// saturated channel is filled as 2^(top + 1) - 2^(top - 4) (all five bits for red and blue,
// red's 2^16 wrapping to 0), plus green's sixth, bottom bit.
//   red: bits 15..11, green 10..5, blue 4..0; top bits 0x8410.
__m128i Add8(__m128i s, __m128i p) {
    const __m128i keep = _mm_set1_epi16(static_cast<int16_t>(0xF7DE));
    const __m128i sc = _mm_and_si128(s, keep), pc = _mm_and_si128(p, keep);
    const __m128i top = _mm_and_si128(_mm_avg_epu16(sc, pc), _mm_set1_epi16(static_cast<int16_t>(0x8410)));
    const __m128i doubled = _mm_and_si128(_mm_add_epi16(sc, pc), keep);
    const __m128i fill = _mm_sub_epi16(_mm_slli_epi16(top, 1), _mm_srli_epi16(top, 4));
    const __m128i greenBottom = _mm_and_si128(_mm_srli_epi16(top, 5), _mm_set1_epi16(0x0020));
    return _mm_or_si128(_mm_or_si128(doubled, fill), greenBottom);
}
#endif

#if defined(YRD_SPRITE_WIDE)
// Sixteen pixels per step in the 256-bit registers, for processors that have them (chosen at
// run time). Each routine does the whole groups of sixteen of a row and gives how many pixels
// it did; the 128-bit and pair loops finish the row. Same arithmetic as the 128-bit forms.
__attribute__((target("avx2"))) __m256i Load16(const uint16_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
__attribute__((target("avx2"))) void Store16(uint16_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// Lanes of s where s is 0 take p instead.
__attribute__((target("avx2"))) __m256i KeepWhereZero16(__m256i s, __m256i p, __m256i result) {
    return _mm256_blendv_epi8(result, p, _mm256_cmpeq_epi16(s, _mm256_setzero_si256()));
}

__attribute__((target("avx2"))) __m256i Add16(__m256i s, __m256i p) {
    const __m256i keep = _mm256_set1_epi16(static_cast<int16_t>(0xF7DE));
    const __m256i sc = _mm256_and_si256(s, keep), pc = _mm256_and_si256(p, keep);
    const __m256i top =
        _mm256_and_si256(_mm256_avg_epu16(sc, pc), _mm256_set1_epi16(static_cast<int16_t>(0x8410)));
    const __m256i doubled = _mm256_and_si256(_mm256_add_epi16(sc, pc), keep);
    const __m256i fill = _mm256_sub_epi16(_mm256_slli_epi16(top, 1), _mm256_srli_epi16(top, 4));
    const __m256i greenBottom = _mm256_and_si256(_mm256_srli_epi16(top, 5), _mm256_set1_epi16(0x0020));
    return _mm256_or_si256(_mm256_or_si256(doubled, fill), greenBottom);
}

__attribute__((target("avx2"))) int32_t KeyedRowWide(uint16_t* to, const uint16_t* from, int32_t width) {
    int32_t i = 0;
    for (; i + 16 <= width; i += 16) {
        const __m256i s = Load16(from + i);
        Store16(to + i, KeepWhereZero16(s, Load16(to + i), s));
    }
    return i;
}

__attribute__((target("avx2"))) int32_t KeyedAddRowWide(uint16_t* to, const uint16_t* from,
                                                        int32_t width) {
    int32_t i = 0;
    for (; i + 16 <= width; i += 16) {
        const __m256i s = Load16(from + i), p = Load16(to + i);
        Store16(to + i, KeepWhereZero16(s, p, Add16(s, p)));
    }
    return i;
}

// The scaled modes' source columns for sixteen target pixels, when each half of eight takes its
// columns from eight neighbouring sprite pixels (always so when magnifying, or at natural size):
// the half loads those eight pixels from its base column and a byte shuffle places them.
struct ZoomChunk {
    __m256i control;  // byte pairs 2 * (column - base), 2 * (column - base) + 1 per target pixel
    int32_t base[2];  // first sprite column loaded by each half
};
constexpr int32_t MaxZoomChunks = 128;  // 2,048 target columns

// The chunks of columns[0 .. 16 * chunks - 1] for a sprite w >= 8 pixels wide; false when some
// half spans more than eight sprite columns. Every column lies in 0 .. w - 1 and ascends.
__attribute__((target("avx2"))) bool MakeZoomChunks(const int32_t* columns, int32_t chunks, int32_t w,
                                                    ZoomChunk* out) {
    for (int32_t c = 0; c < chunks; ++c) {
        alignas(32) uint8_t control[32];
        for (int32_t half = 0; half < 2; ++half) {
            const int32_t* column = columns + 16 * c + 8 * half;
            // Lowered at the right end so that the eight loaded pixels stay inside the row.
            const int32_t base = column[0] < w - 8 ? column[0] : w - 8;
            if (column[7] - base > 7) return false;
            for (int32_t t = 0; t < 8; ++t) {
                const int32_t offset = column[t] - base;
                control[16 * half + 2 * t] = static_cast<uint8_t>(2 * offset);
                control[16 * half + 2 * t + 1] = static_cast<uint8_t>(2 * offset + 1);
            }
            out[c].base[half] = base;
        }
        out[c].control = _mm256_load_si256(reinterpret_cast<const __m256i*>(control));
    }
    return true;
}

// Sixteen target pixels per chunk from the sprite row from; Keyed leaves the view where the
// sprite pixel is 0.
template <bool Keyed>
__attribute__((target("avx2"))) void ZoomRowWide(uint16_t* to, const uint16_t* from,
                                                 const ZoomChunk* chunks, int32_t count) {
    for (int32_t c = 0; c < count; ++c, to += 16) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + chunks[c].base[0]));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + chunks[c].base[1]));
        const __m256i s = _mm256_shuffle_epi8(
            _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1), chunks[c].control);
        Store16(to, Keyed ? KeepWhereZero16(s, Load16(to), s) : s);
    }
}
#else
int32_t KeyedRowWide(uint16_t*, const uint16_t*, int32_t) { return 0; }
int32_t KeyedAddRowWide(uint16_t*, const uint16_t*, int32_t) { return 0; }
#endif

// The row routines start at pixel first (a multiple of eight, from a wider loop; 0 otherwise).
void KeyedRow(uint16_t* to, const uint16_t* from, int32_t width, int32_t first = 0) {
    int32_t i = first;
#if defined(YRD_SIMD_X86)
    if (RowsInLanes())
        for (; i + 8 <= width; i += 8) {
            const __m128i s = Load8(from + i);
            Store8(to + i, KeepWhereZero(s, Load8(to + i), s));
        }
#endif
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

void MixRow(uint16_t* to, const uint16_t* from, int32_t width) {
    int32_t i = 0;
#if defined(YRD_SIMD_X86)
    if (RowsInLanes())
        for (; i + 8 <= width; i += 8) Store8(to + i, Mix8(Load8(from + i), Load8(to + i)));
#endif
    for (; i + 2 <= width; i += 2) StorePair(to + i, MixPair(LoadPair(from + i), LoadPair(to + i)));
    if (i < width) to[i] = MixPixel(from[i], to[i]);
}

void KeyedMixRow(uint16_t* to, const uint16_t* from, int32_t width) {
    int32_t i = 0;
#if defined(YRD_SIMD_X86)
    if (RowsInLanes())
        for (; i + 8 <= width; i += 8) {
            const __m128i s = Load8(from + i), p = Load8(to + i);
            Store8(to + i, KeepWhereZero(s, p, Mix8(s, p)));
        }
#endif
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

void KeyedAddRow(uint16_t* to, const uint16_t* from, int32_t width, int32_t first = 0) {
    int32_t i = first;
#if defined(YRD_SIMD_X86)
    if (RowsInLanes())
        for (; i + 8 <= width; i += 8) {
            const __m128i s = Load8(from + i), p = Load8(to + i);
            Store8(to + i, KeepWhereZero(s, p, Add8(s, p)));
        }
#endif
    for (; i + 2 <= width; i += 2) {
        const uint32_t s = LoadPair(from + i);
        if (s == 0) continue;
        const uint32_t p = LoadPair(to + i);
        const uint32_t mixed = MixPair(s, p);
        const uint32_t first = (s & 0xFFFFu) != 0 ? AddTable[mixed & 0xFFFFu] : (p & 0xFFFFu);
        const uint32_t second = (s >> 16) != 0 ? AddTable[mixed >> 16] : (p >> 16);
        StorePair(to + i, first | (second << 16));
    }
    if (i < width && from[i] != 0) to[i] = AddPixel(from[i], to[i]);
}

void DrawUnscaled(uint16_t* buffer, int32_t x, int32_t y, int32_t level, const Sprite& sprite,
                  int32_t mode) {
    const int64_t viewWidth = FrameBuffer.width;
    const int64_t viewHeight = FrameBuffer.height;
    const int64_t w = sprite.width, h = sprite.height;
    // 64-bit so that no position can overflow; w / 2 truncates.
    int64_t left = x - w / 2;
    int64_t top = y - h / 2;
    if (left + w < 0 || left >= viewWidth || top + h < 0 || top >= viewHeight) return;
    int64_t skipRows = 0, skipColumns = 0, visibleHeight = h, visibleWidth = w;
    if (top < 0) {
        skipRows = -top;
        visibleHeight = h + top;
        top = 0;
    }
    if (top + visibleHeight >= viewHeight) visibleHeight = viewHeight - top;
    if (left < 0) {
        skipColumns = -left;
        visibleWidth = w + left;
        left = 0;
    }
    if (left + visibleWidth >= viewWidth) visibleWidth = viewWidth - left;
    if (visibleWidth <= 0 || visibleHeight <= 0) return;

    uint16_t* to = buffer + top * viewWidth + left;
    const uint16_t* from = sprite.pixels + skipRows * w + skipColumns;
    const int32_t rowWidth = static_cast<int32_t>(visibleWidth);
#if defined(YRD_SPRITE_WIDE)
    const bool wide = KernelTier(Kernel::SpriteRows) >= SimdTier::Avx2;
#else
    constexpr bool wide = false;
#endif
    for (int64_t r = 0; r < visibleHeight; ++r, to += viewWidth, from += w) {
        switch (mode) {
            case SpriteCopy: CopyRow(to, from, rowWidth); break;
            case SpriteKeyed: KeyedRow(to, from, rowWidth, wide ? KeyedRowWide(to, from, rowWidth) : 0); break;
            case SpriteMix: MixRow(to, from, rowWidth); break;
            case SpriteKeyedMix: KeyedMixRow(to, from, rowWidth); break;
            case SpriteKeyedAdd:
                KeyedAddRow(to, from, rowWidth, wide ? KeyedAddRowWide(to, from, rowWidth) : 0);
                break;
            case SpriteFade:
                CrossFade(to, to, from, level, static_cast<uint32_t>(rowWidth) * 2);
                break;
            default: return;
        }
    }
}

void DrawScaled(uint16_t* buffer, int32_t x, int32_t y, int32_t c, int32_t d, const Sprite& sprite,
                int32_t mode) {
    const int64_t viewWidth = FrameBuffer.width;
    const int64_t viewHeight = FrameBuffer.height;
    const int64_t w = sprite.width, h = sprite.height;
    // 64-bit so that no scale or position can overflow; every division truncates on its own.
    int64_t x0 = x - (int64_t{c} * w) / 200;
    int64_t x1 = x0 + (int64_t{c} * w) / 100;
    int64_t y0 = y - (int64_t{d} * h) / 200;
    int64_t y1 = y0 + (int64_t{d} * h) / 100;
    if (x1 < 0 || x0 >= viewWidth || y1 < 0 || y0 >= viewHeight || x0 >= x1 || y0 >= y1) return;
    const int64_t du = (w * 256) / (x1 - x0);
    const int64_t dv = (h * 256) / (y1 - y0);
    int64_t u = 0, v = 0;
    if (x0 < 0) {
        u = du * -x0;
        x0 = 0;
    }
    if (x1 >= viewWidth) x1 = viewWidth - 1;
    if (y0 < 0) {
        v = dv * -y0;
        y0 = 0;
    }
    if (y1 >= viewHeight) y1 = viewHeight - 1;
    if (x0 >= x1 || y0 >= y1) return;

    // Source positions stay below w * 256 and h * 256: the steps are rounded down and the
    // clipped rectangle never has more pixels than the unclipped one.
    const int32_t stepWhole = static_cast<int32_t>(du >> 8);
    const int32_t stepFraction = static_cast<int32_t>(du & 0xFF);
    const int32_t width = static_cast<int32_t>(x1 - x0);
    const int32_t startColumn = static_cast<int32_t>(u >> 8);
    const int32_t startFraction = static_cast<int32_t>(u & 0xFF);
    const bool thinColumns = mode == SpriteZoomDots && c > 100;
    // The source column of each target column is the same in every row: stepped once here, so
    // the rows are plain look-ups. Views wider than the table step in the row loop instead.
    constexpr int32_t MaxColumns = 2048;
    int32_t columns[MaxColumns];
    uint16_t line[MaxColumns];
    const bool tabled = width <= MaxColumns;
    if (tabled) {
        int32_t column = startColumn, fraction = startFraction;
        for (int32_t k = 0; k < width; ++k) {
            columns[k] = column;
            fraction += stepFraction;
            column += stepWhole + (fraction >> 8);
            fraction &= 0xFF;
        }
    }
#if defined(YRD_SPRITE_WIDE)
    const bool wide = KernelTier(Kernel::SpriteRows) >= SimdTier::Avx2;
#else
    constexpr bool wide = false;
#endif
    // At natural width (a step of exactly one pixel) every row is a plain run of sprite pixels.
    const bool natural = stepWhole == 1 && stepFraction == 0 && !thinColumns;
    // The wide path: whole chunks of sixteen target pixels by byte shuffles, the rest of each
    // row as below.
    int32_t wideChunks = 0;
#if defined(YRD_SPRITE_WIDE)
    alignas(32) ZoomChunk chunks[MaxZoomChunks];
    if (tabled && !natural && !thinColumns && w >= 8 && wide) {
        wideChunks = width / 16;
        if (!MakeZoomChunks(columns, wideChunks, static_cast<int32_t>(w), chunks)) wideChunks = 0;
    }
#endif
    const int32_t wideDone = wideChunks * 16;
    uint16_t* to = buffer + y0 * viewWidth + x0;
    for (int64_t row = y0; row < y1; ++row, to += viewWidth, v += dv) {
        if (mode == SpriteZoomDots && ((v + dv) >> 8) <= (v >> 8)) continue;
        const uint16_t* from = sprite.pixels + (v >> 8) * w;
        if (natural) {
            // One sprite pixel per target pixel: the row is the sprite row from startColumn.
            if (mode == SpriteZoom) {
                CopyRow(to, from + startColumn, width);
            } else {
                KeyedRow(to, from + startColumn, width, wide ? KeyedRowWide(to, from + startColumn, width) : 0);
            }
            continue;
        }
#if defined(YRD_SPRITE_WIDE)
        if (wideChunks > 0) {
            if (mode == SpriteZoom) {
                ZoomRowWide<false>(to, from, chunks, wideChunks);
            } else {
                ZoomRowWide<true>(to, from, chunks, wideChunks);
            }
        }
#endif
        if (tabled && mode == SpriteZoom) {
            for (int32_t k = wideDone; k < width; ++k) to[k] = from[columns[k]];
            continue;
        }
        if (tabled && !thinColumns) {
            // Gathered first, then keyed in whole registers: no branch per pixel.
            for (int32_t k = wideDone; k < width; ++k) line[k] = from[columns[k]];
            KeyedRow(to + wideDone, line + wideDone, width - wideDone);
            continue;
        }
        int32_t column = startColumn;
        int32_t fraction = startFraction;
        for (int32_t k = 0; k < width; ++k) {
            const uint16_t s = from[column];
            fraction += stepFraction;
            column += stepWhole + (fraction >> 8);
            // Thinned: written only on the step where the fraction carries, the last target
            // pixel that still shows this sprite column.
            const bool write = thinColumns ? (fraction >> 8) != 0 && s != 0 : mode == SpriteZoom || s != 0;
            fraction &= 0xFF;
            if (write) to[k] = s;
        }
    }
}

}  // namespace

void DrawSprite(uint16_t* buffer, int32_t x, int32_t y, int32_t c, int32_t d, Sprite sprite,
                int32_t mode) {
    if (sprite.width <= 0 || sprite.height <= 0 || sprite.pixels == nullptr) return;
    if (mode >= SpriteCopy && mode <= SpriteKeyedAdd) {
        DrawUnscaled(buffer, x, y, 0, sprite, mode);
    } else if (mode == SpriteFade) {
        DrawUnscaled(buffer, x, y, c, sprite, mode);
    } else if (mode >= SpriteZoom && mode <= SpriteZoomDots) {
        DrawScaled(buffer, x, y, c, d, sprite, mode);
    }
}
