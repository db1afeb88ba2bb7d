// raster/span.h: the frame every filler shares (vertex order, edge walks, row and span clipping)
// and the span writer that stores two pixels per 32-bit word. Included by the raster files only.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/simd.h"
#include "raster/triangle.h"
#include "core/frame_buffer.h"
#include "core/numbers.h"

#if defined(YRD_SIMD_X86)
#include <emmintrin.h>
#define YRD_RASTER_PACKED_SPANS 1
#endif

// Bits 0 .. count - 1 set, for count 1..64.
inline uint64_t LowBits(int32_t count) { return count == 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1; }

// The bits of pixels pixel .. pixel + count - 1 (count 1..64) of a coverage map holding the words
// from firstWord on, as the low bits of a word.
inline uint64_t CoverageBits(const uint64_t* words, int64_t firstWord, int64_t pixel, int32_t count) {
    const int64_t word = (pixel >> 6) - firstWord;
    const int32_t shift = static_cast<int32_t>(pixel & 63);
    uint64_t bits = words[word] >> shift;
    if (shift + count > 64) bits |= words[word + 1] << (64 - shift);
    return bits & LowBits(count);
}

// Sets the bits of pixels pixel .. pixel + count - 1 (count >= 1) of a whole coverage map.
inline void MarkCoverage(uint64_t* words, int64_t pixel, int32_t count) {
    int64_t word = pixel >> 6;
    int32_t shift = static_cast<int32_t>(pixel & 63);
    while (count > 0) {
        const int32_t n = count < 64 - shift ? count : 64 - shift;
        words[word] |= LowBits(n) << shift;
        count -= n;
        shift = 0;
        ++word;
    }
}

// For a span of count pixels from dst under cover (Coverage, or a copy of it the drawing keeps
// where the compiler sees that no store changes it): run(offset, length) for each run of pixels
// whose test bit is clear, in order from the left (a run may come in pieces), then the span's
// pixels marked in the mark map when there is one.
template <typename Run>
inline void ForUncoveredRuns(const CoverageDrawing& cover, uint16_t* dst, int32_t count, Run run) {
    const int64_t first = dst - cover.view;
    for (int32_t done = 0; done < count; done += 64) {
        const int32_t n = count - done < 64 ? count - done : 64;
        uint64_t open = ~CoverageBits(cover.test, cover.testFirstWord, first + done, n) & LowBits(n);
        while (open != 0) {
            const int32_t start = std::countr_zero(open);
            const int32_t length = std::countr_zero(~(open >> start));
            run(done + start, length);
            open ^= LowBits(length) << start;
        }
    }
    if (cover.mark != nullptr) MarkCoverage(cover.mark, first, count);
}

// Sets the bits of pixels pixel .. pixel + count - 1 (count 1..64) of a whole coverage map: at most
// two words, without a loop.
[[gnu::always_inline]] inline void MarkCoverageShort(uint64_t* words, int64_t pixel, int32_t count) {
    const int64_t word = pixel >> 6;
    const int32_t shift = static_cast<int32_t>(pixel & 63);
    const uint64_t bits = LowBits(count);
    words[word] |= bits << shift;
    if (shift + count > 64) words[word + 1] |= bits >> (64 - shift);
}

// What KeptUncovered read of the test map for the span it passed last: its open (uncovered)
// pixels as the low bits, for a span of 1..64 pixels (count 0: nothing kept).
struct OpenSpan {
    const uint16_t* dst;
    int32_t count;
    uint64_t open;
};

// ForUncoveredRuns for a span whose open bits the filter kept: the test map is not read again.
template <typename Run>
[[gnu::always_inline]] inline void ForKeptUncoveredRuns(const CoverageDrawing& cover, const OpenSpan& kept, uint16_t* dst,
                                                        int32_t count, Run run) {
    if (kept.count != count || kept.dst != dst) {
        ForUncoveredRuns(cover, dst, count, run);
        return;
    }
    uint64_t open = kept.open;
    if (open == LowBits(count)) {
        run(0, count);
    } else {
        while (open != 0) {
            const int32_t start = std::countr_zero(open);
            const int32_t length = std::countr_zero(~(open >> start));
            run(start, length);
            open ^= LowBits(length) << start;
        }
    }
    if (cover.mark != nullptr) MarkCoverageShort(cover.mark, dst - cover.view, count);
}

// The span filters of FillRows and FillInView: AlwaysVisible draws every span; SomeUncovered
// (under Coverage) skips a span, before its values are worked out, when every pixel of it is
// covered; KeptUncovered does the same and keeps the bits it read for ForKeptUncoveredRuns.
struct AlwaysVisible {
    bool operator()(const uint16_t*, int32_t) const { return true; }
};
// Both read the test map through cover, as ForUncoveredRuns.
struct SomeUncovered {
    const CoverageDrawing* cover;
    bool operator()(const uint16_t* dst, int32_t count) const {
        const int64_t first = dst - cover->view;
        for (int32_t done = 0; done < count; done += 64) {
            const int32_t n = count - done < 64 ? count - done : 64;
            if (CoverageBits(cover->test, cover->testFirstWord, first + done, n) != LowBits(n)) return true;
        }
        return false;
    }
};
struct KeptUncovered {
    const CoverageDrawing* cover;
    OpenSpan* kept;
    [[gnu::always_inline]] bool operator()(const uint16_t* dst, int32_t count) const {
        if (count > 64) {
            kept->count = 0;
            return SomeUncovered{cover}(dst, count);
        }
        const int64_t first = dst - cover->view;
        const uint64_t open = ~CoverageBits(cover->test, cover->testFirstWord, first, count) & LowBits(count);
        *kept = OpenSpan{dst, count, open};
        return open != 0;
    }
};

// Reciprocals for the divisions by short spans and edge heights: entry d is floor(2^64 / d) + 1
// (2^64 / d for a power of two). For a <= 2^31 and d < 2^33, floor(a * entry / 2^64) is exactly
// floor(a / d): the entry overshoots 2^64 / d by at most 1, which moves a * entry / 2^64 by less
// than 1 / d, never across the next integer.
constexpr int32_t ReciprocalCount = 1024;
struct ReciprocalTable {
    uint64_t entry[ReciprocalCount];
};
constexpr ReciprocalTable MakeReciprocals() {
    ReciprocalTable table{};
    for (int32_t d = 2; d < ReciprocalCount; ++d) table.entry[d] = UINT64_MAX / d + 1;
    return table;
}
inline constexpr ReciprocalTable Reciprocals = MakeReciprocals();

// TruncDiv(n, d) for d > 0, without a divide instruction when d is below ReciprocalCount: the
// per-edge and per-span steps of small faces would otherwise be mostly division. Branch-free
// in the sign and in d = 1 (entry 1 is unused), which short spans of small faces hit at random.
inline int32_t TruncDivSmall(int32_t n, int32_t d) {
    if (d >= ReciprocalCount) return TruncDiv(n, d);
    const uint32_t sign = static_cast<uint32_t>(n >> 31);  // 0 or all ones
    const uint32_t magnitude = (static_cast<uint32_t>(n) ^ sign) - sign;
    const uint32_t viaTable = static_cast<uint32_t>(
        (static_cast<unsigned __int128>(magnitude) * Reciprocals.entry[d]) >> 64);
    const uint32_t q = d == 1 ? magnitude : viaTable;
    return static_cast<int32_t>((q ^ sign) - sign);
}

// The 24.8 step ((to - from) * 256) / length toward zero. Inside the limits nothing wraps.
inline int32_t FixedStep(int32_t from, int32_t to, int32_t length) {
    return TruncDivSmall(ShiftLeft(WrapSub(to, from), 8), length);
}

// The view's rows as the edge tables can hold them.
inline int32_t RasterRows() {
    const int32_t h = FrameBuffer.height;
    return h < MaxEdgeRows ? h : MaxEdgeRows;
}

// Writes one edge (a.y <= b.y) into the rows 0..RasterRows()-1 of table; see ScanEdge.
template <bool WithShade, bool WithUv>
inline void WalkEdge(EdgeTable& table, const TriVertex& a, const TriVertex& b, int32_t biasU,
                     int32_t biasV) {
    const int32_t rows = RasterRows();
    int32_t last;
    if (b.y < rows) {
        last = b.y;
    } else if (a.y >= rows) {
        return;
    } else {
        last = rows - 1;
    }
    if (a.y == b.y) {
        // A horizontal edge has no step: its one row holds the vertex itself, without bias.
        if (a.y < 0) return;
        EdgeRow& row = table.rows[a.y];
        row.x = a.x;
        if constexpr (WithShade) row.shade = a.shade;
        if constexpr (WithUv) {
            row.u = a.u;
            row.v = a.v;
        }
        return;
    }
    const int32_t height = b.y - a.y;
    int32_t x = ShiftLeft(a.x, 8);
    const int32_t dx = FixedStep(a.x, b.x, height);
    int32_t shade = 0, dShade = 0, u = 0, du = 0, v = 0, dv = 0;
    if constexpr (WithShade) {
        shade = ShiftLeft(a.shade, 8);
        dShade = FixedStep(a.shade, b.shade, height);
    }
    if constexpr (WithUv) {
        u = WrapAdd(ShiftLeft(a.u, 8), biasU);
        du = FixedStep(a.u, b.u, height);
        v = WrapAdd(ShiftLeft(a.v, 8), biasV);
        dv = FixedStep(a.v, b.v, height);
    }
    int32_t first = a.y;
    if (a.y < 0) {
        if (b.y < 0) return;
        // Where the edge crosses row 0, as if the rows above had been stepped.
        x = WrapSub(x, WrapMul(dx, a.y));
        if constexpr (WithShade) shade = WrapSub(shade, WrapMul(dShade, a.y));
        if constexpr (WithUv) {
            u = WrapSub(u, WrapMul(du, a.y));
            v = WrapSub(v, WrapMul(dv, a.y));
        }
        first = 0;
    }
    EdgeRow* row = table.rows + first;
    for (int32_t y = first; y <= last; ++y, ++row) {
        // X keeps truncation toward zero; the attributes are never negative, so their fraction
        // is dropped by an unsigned shift.
        row->x = TruncDiv(x, 256);
        x = WrapAdd(x, dx);
        if constexpr (WithShade) {
            row->shade = static_cast<int32_t>(static_cast<uint32_t>(shade) >> 8);
            shade = WrapAdd(shade, dShade);
        }
        if constexpr (WithUv) {
            row->u = static_cast<int32_t>(static_cast<uint32_t>(u) >> 8);
            row->v = static_cast<int32_t>(static_cast<uint32_t>(v) >> 8);
            u = WrapAdd(u, du);
            v = WrapAdd(v, dv);
        }
    }
}

// Three compare-exchanges on y, (1, 2), (2, 3), (1, 2), each only on a strict inequality, so
// corners on one row keep their argument order. Pointers are exchanged, not the corners, so the
// compiler can use conditional moves: the order of random faces is not predictable.
inline void SortByY(const TriVertex*& a, const TriVertex*& b, const TriVertex*& c) {
    auto exchange = [](const TriVertex*& p, const TriVertex*& q) {
        const bool swap = p->y > q->y;
        const TriVertex* lower = swap ? q : p;
        const TriVertex* upper = swap ? p : q;
        p = lower;
        q = upper;
    };
    exchange(a, b);
    exchange(b, c);
    exchange(a, b);
}

// One edge being stepped row by row: 24.8 position and attributes at the current row.
struct EdgeStepper {
    int32_t x, dx, shade, dShade, u, du, v, dv;
};

// The stepper of the sloped edge a -> b (a.y < b.y) at row first (>= a.y), with the bias on U and
// V: the same sums ScanEdge forms, a row above 0 advanced by whole steps.
template <bool WithShade, bool WithUv>
inline EdgeStepper StartEdge(const TriVertex& a, const TriVertex& b, int32_t biasU, int32_t biasV,
                             int32_t first) {
    const int32_t height = b.y - a.y;
    const int32_t skipped = first - a.y;  // 0, or -a.y when the edge starts above row 0
    EdgeStepper e{};
    e.dx = FixedStep(a.x, b.x, height);
    e.x = WrapAdd(ShiftLeft(a.x, 8), WrapMul(e.dx, skipped));
    if constexpr (WithShade) {
        e.dShade = FixedStep(a.shade, b.shade, height);
        e.shade = WrapAdd(ShiftLeft(a.shade, 8), WrapMul(e.dShade, skipped));
    }
    if constexpr (WithUv) {
        e.du = FixedStep(a.u, b.u, height);
        e.u = WrapAdd(WrapAdd(ShiftLeft(a.u, 8), biasU), WrapMul(e.du, skipped));
        e.dv = FixedStep(a.v, b.v, height);
        e.v = WrapAdd(WrapAdd(ShiftLeft(a.v, 8), biasV), WrapMul(e.dv, skipped));
    }
    return e;
}

// Stores the stepper's current row and moves it one row on.
template <bool WithShade, bool WithUv>
inline void StoreEdgeRow(EdgeRow& row, EdgeStepper& e) {
    row.x = TruncDiv(e.x, 256);
    e.x = WrapAdd(e.x, e.dx);
    if constexpr (WithShade) {
        row.shade = static_cast<int32_t>(static_cast<uint32_t>(e.shade) >> 8);
        e.shade = WrapAdd(e.shade, e.dShade);
    }
    if constexpr (WithUv) {
        row.u = static_cast<int32_t>(static_cast<uint32_t>(e.u) >> 8);
        row.v = static_cast<int32_t>(static_cast<uint32_t>(e.v) >> 8);
        e.u = WrapAdd(e.u, e.du);
        e.v = WrapAdd(e.v, e.dv);
    }
}

// Sorts the corners and fills EdgeA and EdgeB for the rows to be drawn, with exactly the values
// of ScanEdge walking EdgeA from top to middle, then middle to bottom (which overwrites the
// middle row), and EdgeB from top to bottom; the two tables are filled in one pass because the
// loop ends of three separate walks cost small faces more than the rows themselves.
// Gives false when no row is to be drawn, else the inclusive row range.
template <bool WithShade, bool WithUv>
inline bool WalkTriangle(const TriVertex& v1, const TriVertex& v2, const TriVertex& v3,
                         int32_t biasU, int32_t biasV, int32_t& firstRow, int32_t& lastRow) {
    if (!TriangleWithinLimits(v1, v2, v3)) return false;
    const TriVertex* a = &v1;
    const TriVertex* b = &v2;
    const TriVertex* c = &v3;
    SortByY(a, b, c);
    const int32_t rows = RasterRows();
    firstRow = a->y > 0 ? a->y : 0;
    lastRow = c->y < rows - 1 ? c->y : rows - 1;
    if (firstRow > lastRow) return false;
    auto exact = [](const TriVertex& p) { return EdgeRow{p.x, p.shade, p.u, p.v}; };
    if (a->y == c->y) {
        // One row: the long edge is its first corner, the short edges end on the middle one.
        EdgeA.rows[firstRow] = exact(*b);
        EdgeB.rows[firstRow] = exact(*a);
        return true;
    }
    EdgeStepper along = StartEdge<WithShade, WithUv>(*a, *c, biasU, biasV, firstRow);
    EdgeRow* rowA = EdgeA.rows + firstRow;
    EdgeRow* rowB = EdgeB.rows + firstRow;
    int32_t y = firstRow;
    const int32_t upperEnd = b->y - 1 < lastRow ? b->y - 1 : lastRow;
    if (y <= upperEnd) {
        EdgeStepper upper = StartEdge<WithShade, WithUv>(*a, *b, biasU, biasV, firstRow);
        for (; y <= upperEnd; ++y, ++rowA, ++rowB) {
            StoreEdgeRow<WithShade, WithUv>(*rowA, upper);
            StoreEdgeRow<WithShade, WithUv>(*rowB, along);
        }
    }
    if (y > lastRow) return true;
    if (b->y == c->y) {
        // A horizontal lower edge holds its first corner exactly, without bias.
        *rowA = exact(*b);
        StoreEdgeRow<WithShade, WithUv>(*rowB, along);
        return true;
    }
    EdgeStepper lower = StartEdge<WithShade, WithUv>(*b, *c, biasU, biasV, y);
    for (; y <= lastRow; ++y, ++rowA, ++rowB) {
        StoreEdgeRow<WithShade, WithUv>(*rowA, lower);
        StoreEdgeRow<WithShade, WithUv>(*rowB, along);
    }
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
// column 0 (advancing every attribute) and at W, then draw(dst, count, room, shade, u, v) for
// the half-open span [xa, xb), room being the pixels from dst to the row's end. Rows whose span
// is empty are skipped.
template <bool WithShade, bool WithUv, typename Draw, typename Visible = AlwaysVisible>
inline void FillRows(uint16_t* buffer, int32_t firstRow, int32_t lastRow, Draw draw,
                     Visible visible = Visible{}) {
    const int32_t width = FrameBuffer.width;
    uint16_t* line = buffer + static_cast<ptrdiff_t>(firstRow) * width;
    for (int32_t y = firstRow; y <= lastRow; ++y, line += width) {
        const EdgeRow* left = &EdgeA.rows[y];
        const EdgeRow* right = &EdgeB.rows[y];
        if (left->x == right->x) continue;
        // The ends are exchanged with their attributes when A lies right of B.
        const bool exchange = left->x > right->x;
        const EdgeRow* l = exchange ? right : left;
        const EdgeRow* r = exchange ? left : right;
        int32_t xa = l->x;
        int32_t xb = r->x;
        if constexpr (!std::is_same_v<Visible, AlwaysVisible>) {
            // The clipped span, as below, for the filter.
            const int32_t clippedA = xa < 0 ? 0 : xa, clippedB = xb >= width ? width : xb;
            if (clippedA >= clippedB || !visible(line + clippedA, clippedB - clippedA)) continue;
        }
        const int32_t length = xb - xa;
        SpanValue shade{0, 0}, u{0, 0}, v{0, 0};
        if constexpr (WithShade) {
            shade = SpanValue{static_cast<uint32_t>(ShiftLeft(l->shade, 8)),
                              static_cast<uint32_t>(FixedStep(l->shade, r->shade, length))};
        }
        if constexpr (WithUv) {
            u = SpanValue{static_cast<uint32_t>(ShiftLeft(l->u, 8)),
                          static_cast<uint32_t>(FixedStep(l->u, r->u, length))};
            v = SpanValue{static_cast<uint32_t>(ShiftLeft(l->v, 8)),
                          static_cast<uint32_t>(FixedStep(l->v, r->v, length))};
        }
        if (xa < 0) {
            if (xb < 0) continue;
            // P - dp * xa: the values the span would have reached at column 0.
            const uint32_t skipped = 0u - static_cast<uint32_t>(xa);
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
        draw(line + xa, xb - xa, width - xa, shade, u, v);
    }
}

// Reciprocals for faces wholly inside a view at most MaxEdgeRows wide: entry d is
// ceil(2^32 / d), so that (n * entry) >> 32 is floor(n / d) for 0 <= n < 2^22 and 1 <= d < 1024
// with one 64-bit multiply. Proof: entry * d = 2^32 + e with 0 <= e < d, so n * entry / 2^32 =
// n / d + n * e / (d * 2^32), and n * e < 2^22 * 2^10 = 2^32 keeps the excess below 1 / d; the
// fraction of n / d is at most (d - 1) / d, so the sum never reaches the next integer. Entry 1
// is 2^32 itself: n comes back unchanged.
struct InViewReciprocalTable {
    uint64_t entry[MaxEdgeRows];
};
constexpr InViewReciprocalTable MakeInViewReciprocals() {
    InViewReciprocalTable table{};
    for (uint64_t d = 1; d < MaxEdgeRows; ++d) table.entry[d] = ((uint64_t{1} << 32) + d - 1) / d;
    return table;
}
inline constexpr InViewReciprocalTable InViewReciprocals = MakeInViewReciprocals();

// The 24.8 step (difference * 256) / length toward zero, for |difference| < 1024 (a coordinate
// difference inside such a view, or an attribute difference within 0..255) and 1 <= length <
// 1024: the numerator's magnitude stays below 2^18, inside the range the table is exact for.
// InViewStep for a numerator already multiplied by 256: n = difference * 256 with |difference| <
// 1024.
inline int32_t InViewStepScaled(int32_t n, int32_t length) {
    const uint32_t sign = static_cast<uint32_t>(n >> 31);  // 0 or all ones
    const uint32_t magnitude = (static_cast<uint32_t>(n) ^ sign) - sign;
    const uint32_t q = static_cast<uint32_t>(
        (static_cast<uint64_t>(magnitude) * InViewReciprocals.entry[length]) >> 32);
    return static_cast<int32_t>((q ^ sign) - sign);
}

inline int32_t InViewStep(int32_t difference, int32_t length) {
    return InViewStepScaled(difference * 256, length);
}

#if defined(YRD_RASTER_PACKED_SPANS)
// ceil(2^31 / d) for 1 <= d < 1024, 32 bits wide for the vector unit's 32 x 32 -> 64 multiply:
// (n * entry) >> 31 is floor(n / d) for 0 <= n < 2^21 (InViewReciprocals' proof with 2^31,
// n * e < 2^21 * 2^10).
struct InViewReciprocal31Table {
    uint32_t entry[MaxEdgeRows];
};
constexpr InViewReciprocal31Table MakeInViewReciprocals31() {
    InViewReciprocal31Table table{};
    for (uint32_t d = 1; d < MaxEdgeRows; ++d) table.entry[d] = ((uint32_t{1} << 31) + d - 1) / d;
    return table;
}
inline constexpr InViewReciprocal31Table InViewReciprocals31 = MakeInViewReciprocals31();

// A span of a face in view with U in 32-bit lane 0 and V in lane 1: start holds the whole texels
// at the left end times 256, step the 24.8 steps ((right - left) * 256) / length toward zero.
struct PackedSpan {
    __m128i start, step;
};

// The span from start (whole values times 256 at the left end in lanes 0 and 1) with the
// differences right - left in lanes 0 and 1 (magnitudes below 2^16) over length (1..1023)
// pixels: both divisions at once, with the sign handled around a division of magnitudes.
inline PackedSpan DivideSpan(__m128i start, __m128i difference, int32_t length) {
    const __m128i sign = _mm_srai_epi32(difference, 31);
    const __m128i magnitude = _mm_sub_epi32(_mm_xor_si128(difference, sign), sign);
    // Magnitudes into lanes 0 and 2, where the multiply reads them.
    const __m128i spread = _mm_shuffle_epi32(magnitude, _MM_SHUFFLE(1, 1, 0, 0));
    const __m128i entry =
        _mm_set1_epi32(static_cast<int32_t>(InViewReciprocals31.entry[length]));
    const __m128i quotients = _mm_srli_epi64(_mm_mul_epu32(spread, entry), 31);
    const __m128i packed = _mm_shuffle_epi32(quotients, _MM_SHUFFLE(3, 3, 2, 0));
    return PackedSpan{start, _mm_sub_epi32(_mm_xor_si128(packed, sign), sign)};
}

// The span between the packed edge words left and right (V * 2^32 + U, 24.8, non-negative) over
// length (1..1023) pixels.
inline PackedSpan InViewUvSpan(uint64_t left, uint64_t right, int32_t length) {
    const __m128i whole = _mm_set1_epi32(~0xFF);
    const __m128i l = _mm_and_si128(_mm_cvtsi64_si128(static_cast<long long>(left)), whole);
    const __m128i r = _mm_and_si128(_mm_cvtsi64_si128(static_cast<long long>(right)), whole);
    return DivideSpan(l, _mm_sub_epi32(r, l), length);
}

// Each 32-bit lane's (difference * 256) / length toward zero, for magnitudes below 2^21 and
// lengths 1..1023: two vector multiplies, even lanes and odd lanes.
inline __m128i DivideLanes(__m128i difference, int32_t length) {
    const __m128i sign = _mm_srai_epi32(difference, 31);
    const __m128i magnitude = _mm_sub_epi32(_mm_xor_si128(difference, sign), sign);
    const __m128i entry =
        _mm_set1_epi32(static_cast<int32_t>(InViewReciprocals31.entry[length]));
    const __m128i even = _mm_srli_epi64(_mm_mul_epu32(magnitude, entry), 31);
    const __m128i odd = _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(magnitude, 32), entry), 31);
    const __m128i quotients = _mm_or_si128(even, _mm_slli_epi64(odd, 32));
    return _mm_sub_epi32(_mm_xor_si128(quotients, sign), sign);
}

// An edge of a face in view as one vector, 24.8 values [U + bias, V + bias, X, Shade or 0], and
// its step per row: one add steps the edge and it never leaves a vector register.
struct PackedEdge {
    __m128i at, step;
};

// A corner's [U, V, X, Shade] times 256, Shade 0 unless asked for.
template <bool WithShade>
inline __m128i PackedCorner(const TriVertex& p) {
    static_assert(offsetof(TriVertex, x) == 0 && offsetof(TriVertex, y) == 4 &&
                  offsetof(TriVertex, u) == 8 && offsetof(TriVertex, v) == 12);
    const __m128i xyuv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&p));
    __m128i uvx = _mm_and_si128(_mm_shuffle_epi32(xyuv, _MM_SHUFFLE(3, 0, 3, 2)),
                                _mm_setr_epi32(-1, -1, -1, 0));
    if constexpr (WithShade) uvx = _mm_or_si128(uvx, _mm_slli_si128(_mm_cvtsi32_si128(p.shade), 12));
    return _mm_slli_epi32(uvx, 8);
}

// The edge a -> b (a.y < b.y) from row a.y: StartEdgeInView's values, every step at once
// (magnitudes below 2^18, heights below 1024).
template <bool WithShade>
inline PackedEdge StartPackedEdge(const TriVertex& a, const TriVertex& b, int32_t biasU,
                                  int32_t biasV) {
    const __m128i from = PackedCorner<WithShade>(a);
    return PackedEdge{_mm_add_epi32(from, _mm_setr_epi32(biasU, biasV, 0, 0)),
                      DivideLanes(_mm_sub_epi32(PackedCorner<WithShade>(b), from), b.y - a.y)};
}

// An edge that stays on corner p without bias, as StillEdge.
template <bool WithShade>
inline PackedEdge StillPackedEdge(const TriVertex& p) {
    return PackedEdge{PackedCorner<WithShade>(p), _mm_setzero_si128()};
}

// FillInView on x86-64, both edges in vector registers. Per row, the two edges' whole values
// (X too: positions are non-negative) are subtracted in one go; the sign of the X difference says
// which edge is left, and flips the other differences and picks the left end's values without
// a branch. drawPacked(dst, count, room, PackedSpan) draws the span, whose lanes are those of
// the edges (lane 2 holding the left end's X and no step).
template <bool WithShade, typename DrawPacked, typename Visible>
inline void FillInViewPacked(uint16_t* buffer, const TriVertex* a, const TriVertex* b,
                             const TriVertex* c, int32_t biasU, int32_t biasV,
                             DrawPacked drawPacked, Visible visible) {
    const int32_t width = FrameBuffer.width;
    // One row: the long edge is the first corner, the short edges end on the middle one.
    PackedEdge along = a->y == c->y ? StillPackedEdge<WithShade>(*a)
                                    : StartPackedEdge<WithShade>(*a, *c, biasU, biasV);
    uint16_t* line = buffer + static_cast<ptrdiff_t>(a->y) * width;
    const __m128i whole = _mm_set1_epi32(~0xFF);
    auto row = [&](__m128i side) __attribute__((always_inline)) {
        const __m128i wholeSide = _mm_and_si128(side, whole);
        const __m128i difference = _mm_sub_epi32(_mm_and_si128(along.at, whole), wholeSide);
        // All ones when the long edge lies left of the short side.
        const __m128i exchange =
            _mm_shuffle_epi32(_mm_srai_epi32(difference, 31), _MM_SHUFFLE(2, 2, 2, 2));
        const __m128i rightMinusLeft =
            _mm_sub_epi32(_mm_xor_si128(difference, exchange), exchange);
        const __m128i left = _mm_add_epi32(wholeSide, _mm_and_si128(difference, exchange));
        const int32_t length = static_cast<int32_t>(
            static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(rightMinusLeft, 2))) >> 8);
        if (length == 0) return;
        const int32_t xa = static_cast<int32_t>(
            static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(left, 2))) >> 8);
        if (!visible(line + xa, length)) return;
        if constexpr (WithShade) {
            drawPacked(line + xa, length, width - xa,
                       PackedSpan{left, DivideLanes(rightMinusLeft, length)});
        } else {
            drawPacked(line + xa, length, width - xa, DivideSpan(left, rightMinusLeft, length));
        }
    };
    // The short side: top to middle, then middle to bottom from the middle row on, as in
    // FillInView.
    auto lower = [&] {
        return b->y == c->y ? StillPackedEdge<WithShade>(*b)
                            : StartPackedEdge<WithShade>(*b, *c, biasU, biasV);
    };
    bool lowerHalf = a->y == b->y;
    PackedEdge side = !lowerHalf ? StartPackedEdge<WithShade>(*a, *b, biasU, biasV) : lower();
    int32_t remaining = !lowerHalf ? b->y - a->y - 1 : c->y - b->y;
    for (;;) {
        row(side.at);
        line += width;
        along.at = _mm_add_epi32(along.at, along.step);
        if (remaining != 0) {
            --remaining;
            side.at = _mm_add_epi32(side.at, side.step);
        } else {
            if (lowerHalf) return;
            lowerHalf = true;
            side = lower();
            remaining = c->y - b->y;
        }
    }
}
#else
struct PackedSpan {};
#endif

// True when all three corners lie inside the view (0 <= x < W, 0 <= y < rows, W within the
// edge tables' size) and the carried attributes within 0..255. No edge or span of such a face
// needs clipping, every edge position and attribute stays non-negative (each lies between two
// corner values), and every step is within InViewStep's range.
template <bool WithShade>
inline bool FaceInView(const TriVertex& a, const TriVertex& b, const TriVertex& c) {
    const uint32_t width = static_cast<uint32_t>(FrameBuffer.width);
    const uint32_t rows = static_cast<uint32_t>(RasterRows());
    auto in = [](int32_t value, uint32_t limit) { return static_cast<uint32_t>(value) < limit; };
    uint32_t attributes = static_cast<uint32_t>(a.u | a.v | b.u | b.v | c.u | c.v);
    if constexpr (WithShade) attributes |= static_cast<uint32_t>(a.shade | b.shade | c.shade);
    return width <= static_cast<uint32_t>(MaxEdgeRows) && attributes < 256u &&
           (in(a.x, width) & in(b.x, width) & in(c.x, width) & in(a.y, rows) & in(b.y, rows) &
            in(c.y, rows));
}

// An edge of a face in view being stepped row by row. U and V share one 64-bit word, V * 2^32 +
// U, and so do their steps, dV * 2^32 + dU (signed, formed modulo 2^64): at every row the edge
// reaches, U and V are 24.8 values in 0..65535 plus bias, so the word's low half is exactly U
// and its high half V, and one add steps both, leaving registers for the rest of the row.
struct InViewEdge {
    int32_t x, dx;
    uint64_t uv, duv;
    int32_t shade, dShade;
};

inline uint64_t PackUv(int32_t u, int32_t v) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(v)) << 32) +
           static_cast<uint64_t>(static_cast<int64_t>(u));
}

// The edge a -> b (a.y < b.y) from row a.y, with the bias on U and V: StartEdge's sums without
// the clip advance.
template <bool WithShade>
inline InViewEdge StartEdgeInView(const TriVertex& a, const TriVertex& b, int32_t biasU,
                                  int32_t biasV) {
    const int32_t height = b.y - a.y;
    InViewEdge e{};
    e.x = a.x * 256;
    e.dx = InViewStep(b.x - a.x, height);
    if constexpr (WithShade) {
        e.shade = a.shade * 256;
        e.dShade = InViewStep(b.shade - a.shade, height);
    }
    e.uv = PackUv(a.u * 256 + biasU, a.v * 256 + biasV);
    e.duv = PackUv(InViewStep(b.u - a.u, height), InViewStep(b.v - a.v, height));
    return e;
}

// An edge that stays on corner p without bias: a horizontal edge's one row holds p exactly.
inline InViewEdge StillEdge(const TriVertex& p) {
    return InViewEdge{p.x * 256, 0, PackUv(p.u * 256, p.v * 256), 0, p.shade * 256, 0};
}

// The rows of a face wholly in view, corners a, b, c sorted by y, top to bottom: row(side) draws
// one row from the short side's edge to the long edge along, then step advances both edges. The
// short side runs top to middle for the rows above the middle one, then middle to bottom (a
// horizontal lower edge holds the middle corner exactly): sideFor(false) and sideFor(true) start
// those two edges. One loop for both halves, so that the edges stay plain values in registers;
// the switch is taken once. remaining counts the rows of the current half after the one drawn.
template <typename Edge, typename SideFor, typename Row, typename Step>
[[gnu::always_inline]] inline void WalkInViewRows(const TriVertex& a, const TriVertex& b, const TriVertex& c,
                                                  Edge& along, SideFor sideFor, Row row, Step step) {
    bool lowerHalf = a.y == b.y;
    Edge side = sideFor(lowerHalf);
    int32_t remaining = !lowerHalf ? b.y - a.y - 1 : c.y - b.y;
    for (;;) {
        row(side);
        step(along);
        if (remaining != 0) {
            --remaining;
            step(side);
        } else {
            if (lowerHalf) return;
            lowerHalf = true;
            side = sideFor(true);
            remaining = c.y - b.y;
        }
    }
}

// Faces with Shade spanning fewer rows than this take the vector edges (FillInViewPacked).
constexpr int32_t ShadeVectorRowsBelow = 20;

// FillRows for a face that passed FaceInView, without the edge tables: each row's two edge
// values are stepped exactly as WalkTriangle stores them and used at once, and no span is
// clipped. Small faces are mostly per-row work, which the tables' stores and reloads, the
// clipping tests and the wide divisions would dominate. Carries U and V, and Shade when asked;
// draw(dst, count, room, shade, u, v) also gets room, the pixels from dst to its row's end.
// Without Shade on x86-64 the rows go to drawPacked(dst, count, room, PackedSpan) instead, with
// both steps formed by one vector multiply.
template <bool WithShade, typename Draw, typename DrawPacked, typename Visible = AlwaysVisible>
inline void FillInView(uint16_t* buffer, const TriVertex& v1, const TriVertex& v2,
                       const TriVertex& v3, int32_t biasU, int32_t biasV, Draw draw,
                       [[maybe_unused]] DrawPacked drawPacked, Visible visible = Visible{}) {
    const TriVertex* a = &v1;
    const TriVertex* b = &v2;
    const TriVertex* c = &v3;
    SortByY(a, b, c);
#if defined(YRD_RASTER_PACKED_SPANS)
    // The vector edges are faster for short faces with Shade; taller ones, and faces without
    // Shade, run faster on the scalar edges, whose chain from the edge positions to the span is
    // shorter (a row's X comparison is mostly predicted), as measured.
    if constexpr (WithShade) {
        if (c->y - a->y < ShadeVectorRowsBelow) {
            FillInViewPacked<WithShade>(buffer, a, b, c, biasU, biasV, drawPacked, visible);
            return;
        }
    }
#endif
    const int32_t width = FrameBuffer.width;
    // One row: the long edge is the first corner, the short edges end on the middle one.
    InViewEdge along =
        a->y == c->y ? StillEdge(*a) : StartEdgeInView<WithShade>(*a, *c, biasU, biasV);
    uint16_t* line = buffer + static_cast<ptrdiff_t>(a->y) * width;
    // The span of one row between the short side's edge and the long one.
    auto row = [&](const InViewEdge& side) __attribute__((always_inline)) {
        // Every value is non-negative here, so the shifts are the truncations and floors.
        const int32_t xs = side.x >> 8, xl = along.x >> 8;
        const bool exchange = xs > xl;
        const int32_t xa = exchange ? xl : xs;
        const int32_t length = (exchange ? xs : xl) - xa;
        if (length == 0) return;
        if (!visible(line + xa, length)) return;
#if defined(YRD_RASTER_PACKED_SPANS)
        if constexpr (!WithShade) {
            const uint64_t left = exchange ? along.uv : side.uv;
            const uint64_t right = exchange ? side.uv : along.uv;
            drawPacked(line + xa, length, width - xa, InViewUvSpan(left, right, length));
            return;
        }
#endif
        // Values are chosen rather than an edge, so that neither needs a memory home.
        SpanValue shade{0, 0};
        if constexpr (WithShade) {
            const int32_t ss = side.shade >> 8, sl = along.shade >> 8;
            const int32_t sa = exchange ? sl : ss;
            shade = SpanValue{static_cast<uint32_t>(sa * 256),
                              static_cast<uint32_t>(InViewStep((exchange ? ss : sl) - sa, length))};
        }
        const uint64_t uvl = exchange ? along.uv : side.uv;
        const uint64_t uvr = exchange ? side.uv : along.uv;
        // The whole texels times 256: the stored edge values with their fraction dropped.
        const uint32_t ua = static_cast<uint32_t>(uvl) & ~0xFFu;
        const uint32_t va = static_cast<uint32_t>(uvl >> 32) & ~0xFFu;
        const uint32_t ub = static_cast<uint32_t>(uvr) & ~0xFFu;
        const uint32_t vb = static_cast<uint32_t>(uvr >> 32) & ~0xFFu;
        const SpanValue u{ua, static_cast<uint32_t>(InViewStepScaled(
                                  static_cast<int32_t>(ub - ua), length))};
        const SpanValue v{va, static_cast<uint32_t>(InViewStepScaled(
                                  static_cast<int32_t>(vb - va), length))};
        draw(line + xa, length, width - xa, shade, u, v);
    };
    auto step = [](InViewEdge& e) __attribute__((always_inline)) {
        e.x += e.dx;
        e.uv += e.duv;
        if constexpr (WithShade) e.shade += e.dShade;
    };
    auto sideFor = [a, b, c, biasU, biasV](bool lowerHalf) __attribute__((always_inline)) {
        return !lowerHalf      ? StartEdgeInView<WithShade>(*a, *b, biasU, biasV)
               : b->y == c->y ? StillEdge(*b)
                               : StartEdgeInView<WithShade>(*b, *c, biasU, biasV);
    };
    WalkInViewRows(*a, *b, *c, along, sideFor,
                   [&](const InViewEdge& side) __attribute__((always_inline)) {
                       row(side);
                       line += width;
                   },
                   step);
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

// Spans shorter than this are written pixel by pixel (see DrawSpan).
constexpr int32_t ShortSpan = 8;

// Writes count (>= 1) pixels from dst on: a lone pixel to reach a 32-bit boundary, then pairs,
// then a lone last pixel. sample(old) gives the pixel for the current position from the one
// already there (ReadsOld; the opaque modes get 0), advance(mask) moves one pixel on when mask is
// all ones and stays when it is 0.
// Spans of small faces are a few pixels long with random ends, so the lone pixels are written
// without branches: when one is not needed it is computed anyway and stored to a scratch word.
// The position sampled then is at most the span's right end, whose attributes are an edge's
// own, so every look-up stays inside the tables.
template <bool ReadsOld, typename Sample, typename Advance>
inline void DrawSpan(uint16_t* dst, int32_t count, Sample sample, Advance advance) {
    if (count < ShortSpan) {
        // Pixel by pixel: the lone start and end pixels would cost a short span nearly as many
        // samples again, and its loop end is no less predictable than the pair loop's.
        uint16_t* const end = dst + count;
        for (;;) {
            *dst = sample(ReadsOld ? *dst : uint16_t{0});
            if (++dst == end) return;
            advance(~0u);
        }
    }
    uint16_t scratch = 0;
    const uint32_t lead = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(dst) >> 1) & 1u;
    uint16_t* leadTo = lead != 0 ? dst : &scratch;
    *leadTo = sample(ReadsOld ? *leadTo : uint16_t{0});
    advance(0u - lead);
    dst += lead;
    const int32_t rest = count - static_cast<int32_t>(lead);
    for (int32_t pairs = rest >> 1; pairs > 0; --pairs, dst += 2) {
        uint32_t pair = 0;
        if constexpr (ReadsOld) std::memcpy(&pair, dst, sizeof pair);
        const uint16_t first = sample(PairFirst(pair));
        advance(~0u);
        const uint16_t second = sample(PairSecond(pair));
        advance(~0u);
        pair = PackPair(first, second);
        std::memcpy(dst, &pair, sizeof pair);
    }
    uint16_t* tailTo = (rest & 1) != 0 ? dst : &scratch;
    *tailTo = sample(ReadsOld ? *tailTo : uint16_t{0});
}

// Element 256 * floor(v / 256) + floor(u / 256) of a 256-texel-pitch array, for 24.8 u and v:
// clearing v's fraction bits is its floor times 256 in two's complement.
inline int32_t TexelIndex(uint32_t u, uint32_t v) {
    return static_cast<int32_t>(v & ~0xFFu) + FloorShift(static_cast<int32_t>(u), 8);
}

// floor(level / 256) * 256: the start of a 256-entry row of a shade table.
inline int32_t LevelRow(uint32_t level) { return static_cast<int32_t>(level & ~0xFFu); }
