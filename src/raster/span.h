// raster/span.h: the frame every filler shares (vertex order, edge walks, row and span clipping)
// and the span writers that store two pixels per 32-bit word. Included by the filler files only.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "raster/triangle.h"
#include "shell/display.h"
#include "shell/numbers.h"

// The view's rows as the edge tables can hold them.
inline int32_t RasterRows() {
    const int32_t h = FrameBuffer.height;
    return h < MaxEdgeRows ? h : MaxEdgeRows;
}

// Three compare-exchanges on y, (1, 2), (2, 3), (1, 2), each only on a strict inequality, so
// corners on one row keep their argument order.
inline void SortByY(TriVertex& a, TriVertex& b, TriVertex& c) {
    if (a.y > b.y) std::swap(a, b);
    if (b.y > c.y) std::swap(b, c);
    if (a.y > b.y) std::swap(a, b);
}

// Sorts the corners and walks EdgeA from top to middle to bottom and EdgeB from top to bottom.
// Gives false when no row is to be drawn, else the inclusive row range.
inline bool WalkTriangle(TriVertex& a, TriVertex& b, TriVertex& c, int32_t carry, int32_t biasU,
                         int32_t biasV, int32_t& firstRow, int32_t& lastRow) {
    if (!TriangleWithinLimits(a, b, c)) return false;
    SortByY(a, b, c);
    const int32_t rows = RasterRows();
    firstRow = a.y > 0 ? a.y : 0;
    lastRow = c.y < rows - 1 ? c.y : rows - 1;
    if (firstRow > lastRow) return false;
    ScanEdge(EdgeA, a, b, carry, biasU, biasV);
    ScanEdge(EdgeA, b, c, carry, biasU, biasV);
    ScanEdge(EdgeB, a, c, carry, biasU, biasV);
    return true;
}

// One span's attribute: the 24.8 value at the span's first drawn pixel and its step per pixel.
// Kept unsigned so that the per-pixel adds wrap instead of overflowing; inside the limits the
// value equals the signed 32-bit sum.
struct SpanValue {
    uint32_t start;
    uint32_t step;
};

// For each row of the range: the two edge positions in order, the attribute steps, the clip at
// column 0 (advancing every attribute) and at W, then draw(dst, count, shade, u, v) for the
// half-open span [xa, xb). Rows whose span is empty are skipped.
template <bool WithShade, bool WithUv, typename Draw>
inline void FillRows(uint16_t* buffer, int32_t firstRow, int32_t lastRow, Draw draw) {
    const int32_t width = FrameBuffer.width;
    for (int32_t y = firstRow; y <= lastRow; ++y) {
        int32_t xa = EdgeA.x[y];
        int32_t xb = EdgeB.x[y];
        if (xa == xb) continue;
        bool swapped = xa > xb;
        if (swapped) std::swap(xa, xb);
        const int32_t length = xb - xa;
        SpanValue shade{0, 0}, u{0, 0}, v{0, 0};
        // The attributes of the left end (after the exchange) start the span; the right end's
        // only set the step.
        auto setUp = [&](SpanValue& value, const int32_t* left, const int32_t* right) {
            const int32_t pa = swapped ? right[y] : left[y];
            const int32_t pb = swapped ? left[y] : right[y];
            const int32_t step = TruncDiv(ShiftLeft(WrapSub(pb, pa), 8), length);
            value.start = static_cast<uint32_t>(ShiftLeft(pa, 8));
            value.step = static_cast<uint32_t>(step);
        };
        if constexpr (WithShade) setUp(shade, EdgeA.shade, EdgeB.shade);
        if constexpr (WithUv) {
            setUp(u, EdgeA.u, EdgeB.u);
            setUp(v, EdgeA.v, EdgeB.v);
        }
        if (xa < 0) {
            if (xb < 0) continue;
            // P - dp * xa: the values the span would have reached at column 0.
            const uint32_t skipped = static_cast<uint32_t>(-static_cast<int64_t>(xa));
            if constexpr (WithShade) shade.start += shade.step * skipped;
            if constexpr (WithUv) {
                u.start += u.step * skipped;
                v.start += v.step * skipped;
            }
            xa = 0;
        }
        if (xb >= width) {
            if (xa >= width) continue;
            xb = width;
        }
        if (xa == xb) continue;
        draw(buffer + static_cast<ptrdiff_t>(y) * width + xa, xb - xa, shade, u, v);
    }
}

// Two neighbouring pixels as one 32-bit word, the first at the lower address.
inline uint32_t PackPair(uint16_t first, uint16_t second) {
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<uint32_t>(first) | (static_cast<uint32_t>(second) << 16);
    } else {
        return (static_cast<uint32_t>(first) << 16) | static_cast<uint32_t>(second);
    }
}
inline uint16_t PairFirst(uint32_t pair) {
    if constexpr (std::endian::native == std::endian::little) return static_cast<uint16_t>(pair);
    return static_cast<uint16_t>(pair >> 16);
}
inline uint16_t PairSecond(uint32_t pair) {
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<uint16_t>(pair >> 16);
    }
    return static_cast<uint16_t>(pair);
}

// Writes count pixels from dst on, each next() in turn (left to right): a lone pixel to reach a
// 32-bit boundary, then pairs, then a lone last pixel.
template <typename Next>
inline void WriteSpan(uint16_t* dst, int32_t count, Next next) {
    if ((reinterpret_cast<uintptr_t>(dst) & 2u) != 0) {
        *dst++ = next();
        --count;
    }
    for (; count >= 2; count -= 2, dst += 2) {
        const uint16_t first = next();
        const uint16_t second = next();
        const uint32_t pair = PackPair(first, second);
        std::memcpy(dst, &pair, sizeof pair);
    }
    if (count > 0) *dst = next();
}

// As WriteSpan, but each pixel is next(old) of the pixel already there.
template <typename Next>
inline void BlendSpan(uint16_t* dst, int32_t count, Next next) {
    if ((reinterpret_cast<uintptr_t>(dst) & 2u) != 0) {
        *dst = next(*dst);
        ++dst;
        --count;
    }
    for (; count >= 2; count -= 2, dst += 2) {
        uint32_t pair;
        std::memcpy(&pair, dst, sizeof pair);
        const uint16_t first = next(PairFirst(pair));
        const uint16_t second = next(PairSecond(pair));
        pair = PackPair(first, second);
        std::memcpy(dst, &pair, sizeof pair);
    }
    if (count > 0) *dst = next(*dst);
}

// Element 256 * floor(v / 256) + floor(u / 256) of a 256-texel-pitch array, for 24.8 u and v:
// clearing v's fraction bits is its floor times 256 in two's complement.
inline int32_t TexelIndex(uint32_t u, uint32_t v) {
    return static_cast<int32_t>(v & ~0xFFu) + FloorShift(static_cast<int32_t>(u), 8);
}

// floor(level / 256) * 256: the start of a 256-entry row of a shade table.
inline int32_t LevelRow(uint32_t level) { return static_cast<int32_t>(level & ~0xFFu); }
