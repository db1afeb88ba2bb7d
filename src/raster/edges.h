// raster/edges.h: faces through the edge tables: vertex order, the edge walks with their clip at
// row 0, and the rows' spans clipped to the view. Included by the raster files only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "raster/coverage_runs.h"
#include "raster/divide.h"
#include "raster/triangle.h"
#include "core/frame_buffer.h"
#include "core/numbers.h"

// The view's rows as the edge tables can hold them.
inline int32_t RasterRows() {
    const int32_t h = FrameBuffer.height;
    return h < MaxEdgeRows ? h : MaxEdgeRows;
}

// Writes one edge (a.y <= b.y) into the rows 0..RasterRows()-1 of table; see ScanEdge.
template <bool WithShade, bool WithUv>
inline void WalkEdge(EdgeTable& table, const TriVertex& a, const TriVertex& b, int32_t biasU, int32_t biasV) {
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
inline bool WalkTriangle(const TriVertex& v1, const TriVertex& v2, const TriVertex& v3, int32_t biasU,
                         int32_t biasV, int32_t& firstRow, int32_t& lastRow) {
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
