// effects/sprite.cpp: the sprite blitter: unscaled modes two pixels per 32-bit access, scaled
// modes stepping the source by whole pixels plus an 8-bit fraction carry.
#include "effects/sprite.h"

#include <bit>
#include <cstring>

#include "effects/colour_tables.h"
#include "effects/post_effects.h"
#include "core/frame_buffer.h"
#include "core/numbers.h"

#if defined(__SSE2__)
#include <emmintrin.h>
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

#if defined(__SSE2__)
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

// AddTable's entry for the half sum, computed in the lanes: each channel (lowest bit cleared)
// is moved to the top of its lane, where an unsigned saturating add clamps it at the maximum.
__m128i Add8(__m128i s, __m128i p) {
    const __m128i redBits = _mm_set1_epi16(static_cast<int16_t>(0xF000));
    const __m128i greenBits = _mm_set1_epi16(0x07C0);
    const __m128i blueBits = _mm_set1_epi16(0x001E);
    const __m128i red = _mm_and_si128(_mm_adds_epu16(_mm_and_si128(s, redBits), _mm_and_si128(p, redBits)),
                                      _mm_set1_epi16(static_cast<int16_t>(0xF800)));
    const __m128i green = _mm_and_si128(
        _mm_srli_epi16(_mm_adds_epu16(_mm_slli_epi16(_mm_and_si128(s, greenBits), 5),
                                      _mm_slli_epi16(_mm_and_si128(p, greenBits), 5)), 5),
        _mm_set1_epi16(0x07E0));
    const __m128i blue = _mm_srli_epi16(_mm_adds_epu16(_mm_slli_epi16(_mm_and_si128(s, blueBits), 11),
                                                       _mm_slli_epi16(_mm_and_si128(p, blueBits), 11)), 11);
    return _mm_or_si128(_mm_or_si128(red, green), blue);
}
#endif

void KeyedRow(uint16_t* to, const uint16_t* from, int32_t width) {
    int32_t i = 0;
#if defined(__SSE2__)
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
#if defined(__SSE2__)
    for (; i + 8 <= width; i += 8) Store8(to + i, Mix8(Load8(from + i), Load8(to + i)));
#endif
    for (; i + 2 <= width; i += 2) StorePair(to + i, MixPair(LoadPair(from + i), LoadPair(to + i)));
    if (i < width) to[i] = MixPixel(from[i], to[i]);
}

void KeyedMixRow(uint16_t* to, const uint16_t* from, int32_t width) {
    int32_t i = 0;
#if defined(__SSE2__)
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

void KeyedAddRow(uint16_t* to, const uint16_t* from, int32_t width) {
    int32_t i = 0;
#if defined(__SSE2__)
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
    for (int64_t r = 0; r < visibleHeight; ++r, to += viewWidth, from += w) {
        switch (mode) {
            case SpriteCopy: CopyRow(to, from, rowWidth); break;
            case SpriteKeyed: KeyedRow(to, from, rowWidth); break;
            case SpriteMix: MixRow(to, from, rowWidth); break;
            case SpriteKeyedMix: KeyedMixRow(to, from, rowWidth); break;
            case SpriteKeyedAdd: KeyedAddRow(to, from, rowWidth); break;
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
    uint16_t* to = buffer + y0 * viewWidth + x0;
    for (int64_t row = y0; row < y1; ++row, to += viewWidth, v += dv) {
        if (mode == SpriteZoomDots && ((v + dv) >> 8) <= (v >> 8)) continue;
        const uint16_t* from = sprite.pixels + (v >> 8) * w;
        if (tabled && mode == SpriteZoom) {
            for (int32_t k = 0; k < width; ++k) to[k] = from[columns[k]];
            continue;
        }
        if (tabled && !thinColumns) {
            // Gathered first, then keyed in whole registers: no branch per pixel.
            for (int32_t k = 0; k < width; ++k) line[k] = from[columns[k]];
            KeyedRow(to, line, width);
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
