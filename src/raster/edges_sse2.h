// raster/edges_sse2.h: the packed edge and span steps of faces wholly in view (SSE2): an edge's
// values in one vector, a span's divisions in one multiply. Included by the SSE2-and-up raster
// files only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/simd.h"

#if defined(YRD_SIMD_SSE2)
#include <emmintrin.h>

#include "raster/edges.h"
#include "raster/triangle.h"
#include "core/frame_buffer.h"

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
    const __m128i entry = _mm_set1_epi32(static_cast<int32_t>(InViewReciprocals31.entry[length]));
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
    const __m128i entry = _mm_set1_epi32(static_cast<int32_t>(InViewReciprocals31.entry[length]));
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
    static_assert(offsetof(TriVertex, x) == 0 && offsetof(TriVertex, y) == 4 && offsetof(TriVertex, u) == 8 &&
                  offsetof(TriVertex, v) == 12);
    const __m128i xyuv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&p));
    __m128i uvx =
        _mm_and_si128(_mm_shuffle_epi32(xyuv, _MM_SHUFFLE(3, 0, 3, 2)), _mm_setr_epi32(-1, -1, -1, 0));
    if constexpr (WithShade) uvx = _mm_or_si128(uvx, _mm_slli_si128(_mm_cvtsi32_si128(p.shade), 12));
    return _mm_slli_epi32(uvx, 8);
}

// The edge a -> b (a.y < b.y) from row a.y: StartEdgeInView's values, every step at once
// (magnitudes below 2^18, heights below 1024).
template <bool WithShade>
inline PackedEdge StartPackedEdge(const TriVertex& a, const TriVertex& b, int32_t biasU, int32_t biasV) {
    const __m128i from = PackedCorner<WithShade>(a);
    return PackedEdge{_mm_add_epi32(from, _mm_setr_epi32(biasU, biasV, 0, 0)),
                      DivideLanes(_mm_sub_epi32(PackedCorner<WithShade>(b), from), b.y - a.y)};
}

// An edge that stays on corner p without bias, as StillEdge.
template <bool WithShade>
inline PackedEdge StillPackedEdge(const TriVertex& p) {
    return PackedEdge{PackedCorner<WithShade>(p), _mm_setzero_si128()};
}

// FillInView with both edges in vector registers. Per row, the two edges' whole values
// (X too: positions are non-negative) are subtracted in one go; the sign of the X difference says
// which edge is left, and flips the other differences and picks the left end's values without
// a branch. drawPacked(dst, count, room, PackedSpan) draws the span, whose lanes are those of
// the edges (lane 2 holding the left end's X and no step).
template <bool WithShade, typename DrawPacked, typename Visible>
inline void FillInViewPacked(uint16_t* buffer, const TriVertex* a, const TriVertex* b, const TriVertex* c,
                             int32_t biasU, int32_t biasV, DrawPacked drawPacked, Visible visible) {
    const int32_t width = FrameBuffer.width;
    // One row: the long edge is the first corner, the short edges end on the middle one.
    PackedEdge along =
        a->y == c->y ? StillPackedEdge<WithShade>(*a) : StartPackedEdge<WithShade>(*a, *c, biasU, biasV);
    uint16_t* line = buffer + static_cast<ptrdiff_t>(a->y) * width;
    const __m128i whole = _mm_set1_epi32(~0xFF);
    auto row = [&](__m128i side) __attribute__((always_inline)) {
        const __m128i wholeSide = _mm_and_si128(side, whole);
        const __m128i difference = _mm_sub_epi32(_mm_and_si128(along.at, whole), wholeSide);
        // All ones when the long edge lies left of the short side.
        const __m128i exchange = _mm_shuffle_epi32(_mm_srai_epi32(difference, 31), _MM_SHUFFLE(2, 2, 2, 2));
        const __m128i rightMinusLeft = _mm_sub_epi32(_mm_xor_si128(difference, exchange), exchange);
        const __m128i left = _mm_add_epi32(wholeSide, _mm_and_si128(difference, exchange));
        const int32_t length = static_cast<int32_t>(
            static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(rightMinusLeft, 2))) >> 8);
        if (length == 0) return;
        const int32_t xa =
            static_cast<int32_t>(static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(left, 2))) >> 8);
        if (!visible(line + xa, length)) return;
        if constexpr (WithShade) {
            drawPacked(line + xa, length, width - xa, PackedSpan{left, DivideLanes(rightMinusLeft, length)});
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

// FillInView's packed edges (see PortableEdges); Lane(span, k) gives lane k of a packed span as
// a SpanValue (0 U, 1 V, 3 Shade).
struct Sse2Edges {
    static constexpr bool Packed = true;
    // Faces with Shade spanning fewer rows than this take FillPacked.
    static constexpr int32_t ShadeRowsBelow = 20;

    [[gnu::always_inline]] static PackedSpan UvSpan(uint64_t left, uint64_t right, int32_t length) {
        return InViewUvSpan(left, right, length);
    }
    template <bool WithShade, typename DrawPacked, typename Visible>
    [[gnu::always_inline]] static void FillPacked(uint16_t* buffer, const TriVertex* a, const TriVertex* b,
                                                  const TriVertex* c, int32_t biasU, int32_t biasV,
                                                  DrawPacked drawPacked, Visible visible) {
        FillInViewPacked<WithShade>(buffer, a, b, c, biasU, biasV, drawPacked, visible);
    }
    [[gnu::always_inline]] static SpanValue Lane(const PackedSpan& span, int k) {
        auto lane = [k](__m128i values) __attribute__((always_inline)) {
            return static_cast<uint32_t>(_mm_cvtsi128_si32(k == 0   ? values
                                                           : k == 1 ? _mm_shuffle_epi32(values, 1)
                                                                    : _mm_shuffle_epi32(values, 3)));
        };
        return SpanValue{lane(span.start), lane(span.step)};
    }
};
#endif
