// raster/in_view.h: faces wholly inside the view, their edges stepped in registers without the
// edge tables and their spans never clipped. Included by the raster files only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "raster/coverage_runs.h"
#include "raster/divide.h"
#include "raster/edges.h"
#include "raster/triangle.h"
#include "core/frame_buffer.h"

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
           (in(a.x, width) & in(b.x, width) & in(c.x, width) & in(a.y, rows) & in(b.y, rows) & in(c.y, rows));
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
inline InViewEdge StartEdgeInView(const TriVertex& a, const TriVertex& b, int32_t biasU, int32_t biasV) {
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

// The edges of FillInView, one kind per tier: the portable ones step scalars and set up every
// span from them. A tier with packed edges (raster/edges_sse2.h) has Packed true and gives
// UvSpan(left, right, length), the packed span between two edges' U and V words, and
// FillPacked<WithShade>(buffer, a, b, c, biasU, biasV, drawPacked, visible), the whole face on
// its packed edges (a, b, c sorted by y), taken for faces with Shade under ShadeRowsBelow rows.
struct PortableEdges {
    static constexpr bool Packed = false;
};

// FillRows for a face that passed FaceInView, without the edge tables: each row's two edge
// values are stepped exactly as WalkTriangle stores them and used at once, and no span is
// clipped. Small faces are mostly per-row work, which the tables' stores and reloads, the
// clipping tests and the wide divisions would dominate. Carries U and V, and Shade when asked;
// draw(dst, count, room, shade, u, v) also gets room, the pixels from dst to its row's end.
// With packed Edges, rows without Shade go to drawPacked(dst, count, room, packed span) instead,
// with both steps formed by one vector multiply.
template <typename Edges, bool WithShade, typename Draw, typename DrawPacked,
          typename Visible = AlwaysVisible>
inline void FillInView(uint16_t* buffer, const TriVertex& v1, const TriVertex& v2, const TriVertex& v3,
                       int32_t biasU, int32_t biasV, Draw draw, [[maybe_unused]] DrawPacked drawPacked,
                       Visible visible = Visible{}) {
    const TriVertex* a = &v1;
    const TriVertex* b = &v2;
    const TriVertex* c = &v3;
    SortByY(a, b, c);
    // The vector edges are faster for short faces with Shade; taller ones, and faces without
    // Shade, run faster on the scalar edges, whose chain from the edge positions to the span is
    // shorter (a row's X comparison is mostly predicted), as measured.
    if constexpr (Edges::Packed && WithShade) {
        if (c->y - a->y < Edges::ShadeRowsBelow) {
            Edges::template FillPacked<WithShade>(buffer, a, b, c, biasU, biasV, drawPacked, visible);
            return;
        }
    }
    const int32_t width = FrameBuffer.width;
    // One row: the long edge is the first corner, the short edges end on the middle one.
    InViewEdge along = a->y == c->y ? StillEdge(*a) : StartEdgeInView<WithShade>(*a, *c, biasU, biasV);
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
        if constexpr (Edges::Packed && !WithShade) {
            const uint64_t left = exchange ? along.uv : side.uv;
            const uint64_t right = exchange ? side.uv : along.uv;
            drawPacked(line + xa, length, width - xa, Edges::UvSpan(left, right, length));
            return;
        }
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
        const SpanValue u{ua, static_cast<uint32_t>(InViewStepScaled(static_cast<int32_t>(ub - ua), length))};
        const SpanValue v{va, static_cast<uint32_t>(InViewStepScaled(static_cast<int32_t>(vb - va), length))};
        draw(line + xa, length, width - xa, shade, u, v);
    };
    auto step = [](InViewEdge & e) __attribute__((always_inline)) {
        e.x += e.dx;
        e.uv += e.duv;
        if constexpr (WithShade) e.shade += e.dShade;
    };
    auto sideFor = [ a, b, c, biasU, biasV ](bool lowerHalf) __attribute__((always_inline)) {
        return !lowerHalf     ? StartEdgeInView<WithShade>(*a, *b, biasU, biasV)
               : b->y == c->y ? StillEdge(*b)
                              : StartEdgeInView<WithShade>(*b, *c, biasU, biasV);
    };
    WalkInViewRows(
        *a, *b, *c, along, sideFor,
        [&](const InViewEdge& side) __attribute__((always_inline)) {
            row(side);
            line += width;
        },
        step);
}
