// raster/spans_sse2.h: the texture spans on the 128-bit registers (SSE2): eight or four pixels'
// texel indices and light levels in the lanes, and the spans of the packed edges. Included by the
// SSE2-and-up raster files only.
#pragma once
#include <cstdint>

#include "core/simd.h"

#if defined(YRD_SIMD_SSE2)
#include <emmintrin.h>

#include "raster/draw_span.h"
#include "raster/edges.h"
#include "raster/edges_sse2.h"
#include "raster/fillers_textured.h"

namespace {

// Spans of at least this many pixels, and at most four, go as one half-width chunk.
constexpr int32_t QuadSpanMinimum = 4;

// Lane k all ones for k < n, for n = 0..8: which of eight pixels belong to the span.
struct LaneMasks {
    alignas(16) uint16_t lanes[9][8];
};
constexpr LaneMasks MakeLaneMasks() {
    LaneMasks masks{};
    for (int n = 0; n <= 8; ++n) {
        for (int k = 0; k < 8; ++k) masks.lanes[n][k] = k < n ? 0xFFFF : 0;
    }
    return masks;
}
constexpr LaneMasks SpanLanes = MakeLaneMasks();

// Draws a span eight pixels at a time, with room >= count rounded up to 8 pixels from dst to
// the end of the row. The 24.8 values u, v and level of a pixel inside the span lie in
// 0..65535 (each lies between the span's two end values, whole numbers 0..255 times 256), so
// they are kept as 16-bit lanes: lane k holds start + k * step modulo 2^16, which for those
// pixels is the value itself, and gives texel indices 256 * V + U with two masks and a shift
// for eight pixels at once. The lanes past the span's end hold some
// 16-bit value too, so their look-ups stay inside the 256 x 256 tables; their pixels are merged
// back from the view unchanged (only the drawing thread writes the view). Look-ups themselves
// stay one at a time. texel(index, level, old) as for DrawSpan's sample. The lanes come in for
// the first eight pixels, the next values as eight steps.
template <bool WithShade, bool ReadsOld, typename Texel>
[[gnu::always_inline]] inline void DrawLanes(uint16_t* dst, int32_t count, __m128i uLanes, __m128i vLanes,
                                             __m128i levelLanes, __m128i uNext, __m128i vNext,
                                             __m128i levelNext, Texel texel) {
    const __m128i rowBits = _mm_set1_epi16(static_cast<int16_t>(0xFF00));
    for (;;) {
        alignas(16) uint16_t index[8];
        alignas(16) uint16_t level[8];
        alignas(16) uint16_t old[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(index),
                        _mm_or_si128(_mm_and_si128(vLanes, rowBits), _mm_srli_epi16(uLanes, 8)));
        if constexpr (WithShade) _mm_store_si128(reinterpret_cast<__m128i*>(level), levelLanes);
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
        if constexpr (ReadsOld) _mm_store_si128(reinterpret_cast<__m128i*>(old), before);
        auto at = [&](int k) __attribute__((always_inline)) {
            return static_cast<int16_t>(
                texel(index[k], WithShade ? level[k] : 0u, ReadsOld ? old[k] : uint16_t{0}));
        };
        // One insertion per lane; a set of eight scalars compiles to a longer shuffle tree.
        __m128i drawn = _mm_cvtsi32_si128(static_cast<uint16_t>(at(0)));
        drawn = _mm_insert_epi16(drawn, at(1), 1);
        drawn = _mm_insert_epi16(drawn, at(2), 2);
        drawn = _mm_insert_epi16(drawn, at(3), 3);
        drawn = _mm_insert_epi16(drawn, at(4), 4);
        drawn = _mm_insert_epi16(drawn, at(5), 5);
        drawn = _mm_insert_epi16(drawn, at(6), 6);
        drawn = _mm_insert_epi16(drawn, at(7), 7);
        const __m128i mask =
            _mm_load_si128(reinterpret_cast<const __m128i*>(SpanLanes.lanes[count < 8 ? count : 8]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                         _mm_or_si128(_mm_and_si128(mask, drawn), _mm_andnot_si128(mask, before)));
        count -= 8;
        if (count <= 0) return;
        dst += 8;
        uLanes = _mm_add_epi16(uLanes, uNext);
        vLanes = _mm_add_epi16(vLanes, vNext);
        if constexpr (WithShade) levelLanes = _mm_add_epi16(levelLanes, levelNext);
    }
}

template <bool WithShade, bool ReadsOld, typename Texel>
[[gnu::always_inline]] inline void DrawSpanVector(uint16_t* dst, int32_t count, SpanValue shade, SpanValue u,
                                                  SpanValue v, Texel texel) {
    const __m128i order = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    auto lanes = [&](SpanValue value) {
        return _mm_add_epi16(_mm_set1_epi16(static_cast<int16_t>(value.start)),
                             _mm_mullo_epi16(_mm_set1_epi16(static_cast<int16_t>(value.step)), order));
    };
    auto eight = [](SpanValue value) { return _mm_set1_epi16(static_cast<int16_t>(value.step * 8)); };
    __m128i levelLanes = _mm_setzero_si128(), levelNext = _mm_setzero_si128();
    if constexpr (WithShade) {
        levelLanes = lanes(shade);
        levelNext = eight(shade);
    }
    DrawLanes<WithShade, ReadsOld>(dst, count, lanes(u), lanes(v), levelLanes, eight(u), eight(v), levelNext,
                                   texel);
}

// Up to four pixels, with room >= 4: one half-width chunk, so that the many four-pixel spans of
// small faces look up four texels rather than eight. index holds the four texel indices in its
// low lanes, levelLanes the light levels (WithShade).
template <bool WithShade, bool ReadsOld, typename Texel>
[[gnu::always_inline]] inline void DrawQuad(uint16_t* dst, int32_t count, __m128i indexLanes,
                                            __m128i levelLanes, Texel texel) {
    alignas(16) uint16_t index[8];
    alignas(16) uint16_t level[8];
    alignas(16) uint16_t old[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(index), indexLanes);
    if constexpr (WithShade) _mm_store_si128(reinterpret_cast<__m128i*>(level), levelLanes);
    const __m128i before = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst));
    if constexpr (ReadsOld) _mm_store_si128(reinterpret_cast<__m128i*>(old), before);
    auto at = [&](int k) __attribute__((always_inline)) {
        return static_cast<int16_t>(
            texel(index[k], WithShade ? level[k] : 0u, ReadsOld ? old[k] : uint16_t{0}));
    };
    __m128i drawn = _mm_cvtsi32_si128(static_cast<uint16_t>(at(0)));
    drawn = _mm_insert_epi16(drawn, at(1), 1);
    drawn = _mm_insert_epi16(drawn, at(2), 2);
    drawn = _mm_insert_epi16(drawn, at(3), 3);
    const __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i*>(SpanLanes.lanes[count]));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst),
                     _mm_or_si128(_mm_and_si128(mask, drawn), _mm_andnot_si128(mask, before)));
}

template <bool WithShade, bool ReadsOld, typename Texel>
[[gnu::always_inline]] inline void DrawSpanQuad(uint16_t* dst, int32_t count, SpanValue shade, SpanValue u,
                                                SpanValue v, Texel texel) {
    const __m128i order = _mm_setr_epi16(0, 1, 2, 3, 0, 0, 0, 0);
    auto lanes = [&](SpanValue value) {
        return _mm_add_epi16(_mm_set1_epi16(static_cast<int16_t>(value.start)),
                             _mm_mullo_epi16(_mm_set1_epi16(static_cast<int16_t>(value.step)), order));
    };
    const __m128i rowBits = _mm_set1_epi16(static_cast<int16_t>(0xFF00));
    const __m128i index = _mm_or_si128(_mm_and_si128(lanes(v), rowBits), _mm_srli_epi16(lanes(u), 8));
    DrawQuad<WithShade, ReadsOld>(dst, count, index, WithShade ? lanes(shade) : _mm_setzero_si128(), texel);
}

// A span of a face in view from its packed values (U in 32-bit lane 0, V in lane 1, Shade in
// lane 3 when asked for): the 16-bit lanes are spread from the packed words directly.
template <bool WithShade, bool ReadsOld, typename Texel, typename Scalar>
[[gnu::always_inline]] inline void DrawPackedSpan(uint16_t* dst, int32_t count, int32_t room, PackedSpan span,
                                                  Texel texel, Scalar scalar) {
    // Each value's low 16 bits twice in its 32-bit lane: [u u | . . | v v | . .], and for Shade
    // [. . | . . | s s | . .].
    const __m128i starts = _mm_unpacklo_epi16(span.start, span.start);
    const __m128i steps = _mm_unpacklo_epi16(span.step, span.step);
    __m128i levelStart = _mm_setzero_si128(), levelStep = _mm_setzero_si128();
    if constexpr (WithShade) {
        levelStart = _mm_shuffle_epi32(_mm_unpackhi_epi16(span.start, span.start), 0xAA);
        levelStep = _mm_shuffle_epi32(_mm_unpackhi_epi16(span.step, span.step), 0xAA);
    }
    // Spans up to four pixels as one half-width chunk, where the lanes come ready-made: faster
    // than pixel by pixel as measured, except for spans under three pixels with Shade.
    bool quad = count <= 4;
    if constexpr (WithShade) quad = quad && count >= 3;
    if (quad && room >= 4) {
        // U in lanes 0..3, V in lanes 4..7.
        const __m128i order = _mm_setr_epi16(0, 1, 2, 3, 0, 1, 2, 3);
        const __m128i lanes =
            _mm_add_epi16(_mm_shuffle_epi32(starts, _MM_SHUFFLE(2, 2, 0, 0)),
                          _mm_mullo_epi16(_mm_shuffle_epi32(steps, _MM_SHUFFLE(2, 2, 0, 0)), order));
        const __m128i rowBits = _mm_set1_epi16(static_cast<int16_t>(0xFF00));
        const __m128i index =
            _mm_or_si128(_mm_and_si128(_mm_shuffle_epi32(lanes, _MM_SHUFFLE(3, 2, 3, 2)), rowBits),
                         _mm_srli_epi16(lanes, 8));
        __m128i levels = _mm_setzero_si128();
        if constexpr (WithShade) levels = _mm_add_epi16(levelStart, _mm_mullo_epi16(levelStep, order));
        DrawQuad<WithShade, ReadsOld>(dst, count, index, levels, texel);
    } else if (count > 4 && room >= ((count + 7) & ~7)) {
        const __m128i order = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
        const __m128i uStep = _mm_shuffle_epi32(steps, 0x00);
        const __m128i vStep = _mm_shuffle_epi32(steps, 0xAA);
        __m128i levels = _mm_setzero_si128();
        if constexpr (WithShade) levels = _mm_add_epi16(levelStart, _mm_mullo_epi16(levelStep, order));
        DrawLanes<WithShade, ReadsOld>(
            dst, count, _mm_add_epi16(_mm_shuffle_epi32(starts, 0x00), _mm_mullo_epi16(uStep, order)),
            _mm_add_epi16(_mm_shuffle_epi32(starts, 0xAA), _mm_mullo_epi16(vStep, order)), levels,
            _mm_slli_epi16(uStep, 3), _mm_slli_epi16(vStep, 3), _mm_slli_epi16(levelStep, 3), texel);
    } else {
        auto lane = [](__m128i values, int k) {
            return static_cast<uint32_t>(_mm_cvtsi128_si32(k == 0   ? values
                                                           : k == 1 ? _mm_shuffle_epi32(values, 1)
                                                                    : _mm_shuffle_epi32(values, 3)));
        };
        SpanValue shade{0, 0};
        if constexpr (WithShade) shade = SpanValue{lane(span.start, 3), lane(span.step, 3)};
        scalar(dst, count, shade, SpanValue{lane(span.start, 0), lane(span.step, 0)},
               SpanValue{lane(span.start, 1), lane(span.step, 1)});
    }
}

// The texture spans of the SSE2 tier (see PortableSpans): spans long enough, with room to the
// row's end, go four or eight pixels at a time; the packed edges' spans are drawn from their
// lanes.
struct Sse2Spans {
    using Edges = Sse2Edges;

    template <bool WithShade, bool ReadsOld, typename Texel, typename Use>
    [[gnu::always_inline]] static void WithDrawers(Texel texel, Use use) {
        auto span = ScalarSpanDrawer<WithShade, ReadsOld>(texel);
        auto draw = [&span, texel ](uint16_t * dst, int32_t count, int32_t room, SpanValue shade, SpanValue u,
                                    SpanValue v) __attribute__((always_inline)) {
            if (count >= QuadSpanMinimum && count <= 4 && room >= 4) {
                DrawSpanQuad<WithShade, ReadsOld>(dst, count, shade, u, v, texel);
            } else if (count > 4 && room >= ((count + 7) & ~7)) {
                DrawSpanVector<WithShade, ReadsOld>(dst, count, shade, u, v, texel);
            } else {
                span(dst, count, shade, u, v);
            }
        };
        auto drawPacked = [&span, texel ](uint16_t * dst, int32_t count, int32_t room, PackedSpan values)
            __attribute__((always_inline)) {
            DrawPackedSpan<WithShade, ReadsOld>(dst, count, room, values, texel, span);
        };
        use(draw, drawPacked);
    }
};

}  // namespace
#endif
