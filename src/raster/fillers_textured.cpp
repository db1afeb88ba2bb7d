// raster/fillers_textured.cpp: the affine texture modes (copy, colour key, mix, saturating add,
// flat and Gouraud lighting through the shade table). The show's busiest loops.
#include "core/simd.h"
#include "effects/colour_tables.h"
#include "raster/coverage_runs.h"
#include "raster/draw_span.h"
#include "raster/edges.h"
#include "raster/in_view.h"
#include "raster/triangle.h"
#include "core/processor.h"

#if defined(YRD_SIMD_X86)
#include <emmintrin.h>
#endif
#if defined(YRD_SIMD_X86)
#include <immintrin.h>
#endif

namespace {

constexpr uint32_t LowBitsCleared = 0xF7DEu;  // each channel without its lowest bit

#if defined(YRD_SIMD_X86)
constexpr bool VectorSpans = true;
// Shorter spans are cheaper pixel by pixel than as eight lanes.
constexpr int32_t VectorSpanMinimum = 4;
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
[[gnu::always_inline]] inline void DrawLanes(uint16_t* dst, int32_t count, __m128i uLanes,
                                             __m128i vLanes, __m128i levelLanes, __m128i uNext,
                                             __m128i vNext, __m128i levelNext, Texel texel) {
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
            return static_cast<int16_t>(texel(index[k], WithShade ? level[k] : 0u,
                                              ReadsOld ? old[k] : uint16_t{0}));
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
        const __m128i mask = _mm_load_si128(
            reinterpret_cast<const __m128i*>(SpanLanes.lanes[count < 8 ? count : 8]));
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
[[gnu::always_inline]] inline void DrawSpanVector(uint16_t* dst, int32_t count, SpanValue shade,
                                                  SpanValue u, SpanValue v, Texel texel) {
    const __m128i order = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    auto lanes = [&](SpanValue value) {
        return _mm_add_epi16(_mm_set1_epi16(static_cast<int16_t>(value.start)),
                             _mm_mullo_epi16(_mm_set1_epi16(static_cast<int16_t>(value.step)),
                                             order));
    };
    auto eight = [](SpanValue value) { return _mm_set1_epi16(static_cast<int16_t>(value.step * 8)); };
    __m128i levelLanes = _mm_setzero_si128(), levelNext = _mm_setzero_si128();
    if constexpr (WithShade) {
        levelLanes = lanes(shade);
        levelNext = eight(shade);
    }
    DrawLanes<WithShade, ReadsOld>(dst, count, lanes(u), lanes(v), levelLanes, eight(u), eight(v),
                                   levelNext, texel);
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
        return static_cast<int16_t>(texel(index[k], WithShade ? level[k] : 0u,
                                          ReadsOld ? old[k] : uint16_t{0}));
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
[[gnu::always_inline]] inline void DrawSpanQuad(uint16_t* dst, int32_t count, SpanValue shade,
                                                SpanValue u, SpanValue v, Texel texel) {
    const __m128i order = _mm_setr_epi16(0, 1, 2, 3, 0, 0, 0, 0);
    auto lanes = [&](SpanValue value) {
        return _mm_add_epi16(_mm_set1_epi16(static_cast<int16_t>(value.start)),
                             _mm_mullo_epi16(_mm_set1_epi16(static_cast<int16_t>(value.step)),
                                             order));
    };
    const __m128i rowBits = _mm_set1_epi16(static_cast<int16_t>(0xFF00));
    const __m128i index = _mm_or_si128(_mm_and_si128(lanes(v), rowBits), _mm_srli_epi16(lanes(u), 8));
    DrawQuad<WithShade, ReadsOld>(dst, count, index,
                                  WithShade ? lanes(shade) : _mm_setzero_si128(), texel);
}

#if defined(YRD_RASTER_PACKED_SPANS)
// A span of a face in view from its packed values (U in 32-bit lane 0, V in lane 1, Shade in
// lane 3 when asked for): the 16-bit lanes are spread from the packed words directly.
template <bool WithShade, bool ReadsOld, typename Texel, typename Scalar>
[[gnu::always_inline]] inline void DrawPackedSpan(uint16_t* dst, int32_t count, int32_t room,
                                                  PackedSpan span, Texel texel, Scalar scalar) {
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
        const __m128i lanes = _mm_add_epi16(
            _mm_shuffle_epi32(starts, _MM_SHUFFLE(2, 2, 0, 0)),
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
            dst, count,
            _mm_add_epi16(_mm_shuffle_epi32(starts, 0x00), _mm_mullo_epi16(uStep, order)),
            _mm_add_epi16(_mm_shuffle_epi32(starts, 0xAA), _mm_mullo_epi16(vStep, order)),
            levels, _mm_slli_epi16(uStep, 3), _mm_slli_epi16(vStep, 3),
            _mm_slli_epi16(levelStep, 3), texel);
    } else {
        auto lane = [](__m128i values, int k) {
            return static_cast<uint32_t>(_mm_cvtsi128_si32(
                k == 0 ? values : k == 1 ? _mm_shuffle_epi32(values, 1)
                                         : _mm_shuffle_epi32(values, 3)));
        };
        SpanValue shade{0, 0};
        if constexpr (WithShade) shade = SpanValue{lane(span.start, 3), lane(span.step, 3)};
        scalar(dst, count, shade, SpanValue{lane(span.start, 0), lane(span.step, 0)},
               SpanValue{lane(span.start, 1), lane(span.step, 1)});
    }
}
#endif
#else
constexpr bool VectorSpans = false;
constexpr int32_t VectorSpanMinimum = 4;
constexpr int32_t QuadSpanMinimum = 4;
template <bool WithShade, bool ReadsOld, typename Texel>
inline void DrawSpanVector(uint16_t*, int32_t, SpanValue, SpanValue, SpanValue, Texel) {}
template <bool WithShade, bool ReadsOld, typename Texel>
inline void DrawSpanQuad(uint16_t*, int32_t, SpanValue, SpanValue, SpanValue, Texel) {}
#endif

// Walks the triangle with U and V (and Shade when asked) and hands every clipped span to
// draw(dst, count, room, shade, u, v), or for faces in view on x86-64 without Shade to
// drawPacked(dst, count, room, PackedSpan) (room: the pixels from dst to the row's end).
// Covered: under Coverage (see triangle.h), each span is drawn only on its runs of uncovered
// pixels, every value advanced to the run's first pixel as the stepping would have it.
template <bool WithShade, bool Covered, typename Draw, typename DrawPacked>
[[gnu::always_inline]] inline void FillTexturedWith(uint16_t* buffer, const TriVertex& a, const TriVertex& b,
                                                    const TriVertex& c, int32_t biasU, int32_t biasV, Draw draw,
                                                    DrawPacked drawPacked) {
    if constexpr (Covered) {
        // Pk = P + k * dp modulo 2^32 at pixel k of the span, so a run from offset o starts at
        // P + o * dp with the same step.
        auto from = [](SpanValue value, int32_t offset) {
            return SpanValue{value.start + value.step * static_cast<uint32_t>(offset), value.step};
        };
        // The filter's read of the test map for the span it passed, used again by the drawers.
        OpenSpan kept{nullptr, 0, 0};
        // Coverage as a local: the stores of pixels, marks and batched spans cannot change it.
        const CoverageDrawing cover = Coverage;
        auto drawUncovered = [&](uint16_t* dst, int32_t count, int32_t room, SpanValue shade,
                                 SpanValue u, SpanValue v) __attribute__((always_inline)) {
            ForKeptUncoveredRuns(cover, kept, dst, count, [&](int32_t offset, int32_t length) __attribute__((always_inline)) {
                draw(dst + offset, length, room - offset, from(shade, offset), from(u, offset),
                     from(v, offset));
            });
        };
#if defined(YRD_RASTER_PACKED_SPANS)
        auto drawPackedUncovered = [&](uint16_t* dst, int32_t count, int32_t room, PackedSpan span)
                                       __attribute__((always_inline)) {
            ForKeptUncoveredRuns(cover, kept, dst, count, [&](int32_t offset, int32_t length) __attribute__((always_inline)) {
                if (length == count) {
                    drawPacked(dst, count, room, span);
                    return;
                }
                // U in lane 0, V in lane 1, Shade in lane 3.
                auto lane = [](__m128i values, int k) {
                    return static_cast<uint32_t>(_mm_cvtsi128_si32(
                        k == 0 ? values : k == 1 ? _mm_shuffle_epi32(values, 1) : _mm_shuffle_epi32(values, 3)));
                };
                SpanValue shade{0, 0};
                if constexpr (WithShade) shade = SpanValue{lane(span.start, 3), lane(span.step, 3)};
                draw(dst + offset, length, room - offset, from(shade, offset),
                     from(SpanValue{lane(span.start, 0), lane(span.step, 0)}, offset),
                     from(SpanValue{lane(span.start, 1), lane(span.step, 1)}, offset));
            });
        };
#else
        auto drawPackedUncovered = drawPacked;
#endif
        if (FaceInView<WithShade>(a, b, c)) {
            FillInView<WithShade>(buffer, a, b, c, biasU, biasV, drawUncovered, drawPackedUncovered,
                                  KeptUncovered{&cover, &kept});
            return;
        }
        int32_t firstRow, lastRow;
        if (!WalkTriangle<WithShade, true>(a, b, c, biasU, biasV, firstRow, lastRow)) return;
        FillRows<WithShade, true>(buffer, firstRow, lastRow, drawUncovered, KeptUncovered{&cover, &kept});
        return;
    }
    if (FaceInView<WithShade>(a, b, c)) {
        FillInView<WithShade>(buffer, a, b, c, biasU, biasV, draw, drawPacked);
        return;
    }
    int32_t firstRow, lastRow;
    if (!WalkTriangle<WithShade, true>(a, b, c, biasU, biasV, firstRow, lastRow)) return;
    FillRows<WithShade, true>(buffer, firstRow, lastRow, draw);
}

// The span drawers of FillTexturedWith that draw with DrawSpan and its vector forms, handed to
// use(draw, drawPacked): texel(index, level, old) gives the pixel for the texel index 256 * V +
// U, the 24.8 light level (WithShade only) and the pixel already there (ReadsOld only).
template <bool WithShade, bool ReadsOld, typename Texel, typename Use>
[[gnu::always_inline]] inline void WithSpanDrawers(Texel texel, Use use) {
    auto span = [texel](uint16_t* dst, int32_t count, SpanValue shade, SpanValue u, SpanValue v) {
        uint32_t uu = u.start, vv = v.start, level = shade.start;
        DrawSpan<ReadsOld>(
            dst, count, [&](uint16_t old) { return texel(TexelIndex(uu, vv), level, old); },
            [&](uint32_t mask) {
                uu += u.step & mask;
                vv += v.step & mask;
                if constexpr (WithShade) level += shade.step & mask;
            });
    };
    // Spans long enough, with eight pixels' room to the row's end, go eight pixels at a time.
    auto draw = [&span, texel](uint16_t* dst, int32_t count, int32_t room, SpanValue shade,
                               SpanValue u, SpanValue v) __attribute__((always_inline)) {
        if (VectorSpans && count >= QuadSpanMinimum && count <= 4 && room >= 4) {
            DrawSpanQuad<WithShade, ReadsOld>(dst, count, shade, u, v, texel);
        } else if (VectorSpans && count > 4 && room >= ((count + 7) & ~7)) {
            DrawSpanVector<WithShade, ReadsOld>(dst, count, shade, u, v, texel);
        } else {
            span(dst, count, shade, u, v);
        }
    };
#if defined(YRD_RASTER_PACKED_SPANS)
    auto drawPacked = [&span, texel](uint16_t* dst, int32_t count, int32_t room,
                                     PackedSpan values) __attribute__((always_inline)) {
        DrawPackedSpan<WithShade, ReadsOld>(dst, count, room, values, texel, span);
    };
#else
    auto drawPacked = [](uint16_t*, int32_t, int32_t, PackedSpan) {};
#endif
    use(draw, drawPacked);
}

// FillTexturedWith with the drawers of WithSpanDrawers.
template <bool WithShade, bool ReadsOld, bool Covered, typename Texel>
void FillTextured(uint16_t* buffer, const TriVertex& a, const TriVertex& b, const TriVertex& c,
                  int32_t biasU, int32_t biasV, Texel texel) {
    WithSpanDrawers<WithShade, ReadsOld>(texel, [&](auto draw, auto drawPacked) __attribute__((always_inline)) {
        FillTexturedWith<WithShade, Covered>(buffer, a, b, c, biasU, biasV, draw, drawPacked);
    });
}

#if defined(YRD_RASTER_PACKED_SPANS)
#define YRD_TEXTURE_512 1
#define YRD_TARGET_512 __attribute__((target("avx2,avx512f,avx512bw,avx512vl")))
#define YRD_INLINE_512 __attribute__((target("avx2,avx512f,avx512bw,avx512vl"), always_inline))
// GCC 12's headers leave the unused lanes of some 512-bit forms undefined on purpose, and its
// flow analysis then warns about them inside these routines; the lambdas that take vector
// arguments are inlined, so no call between them and other code passes vectors.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

// Spans on the 512-bit registers, sixteen pixels a chunk. U and V step linearly along a span, so
// the texels of a chunk lie in a window of whole texture rows and columns, from the texel of its
// first pixel to that of its last: on the show's meshes a texel mostly covers several pixels,
// and the window is a few texels across. Its rows are read as chunks of C texels (masked to the
// window's columns: nothing outside the window is read), packed into two 32-word tables, 32 / C
// rows to a table, and one two-table word permutation picks the chunk's texels with the index
// column + C * row (within the window). A window of more than two rows of 32, four of 16 or
// eight of 8 texels is gathered texel by texel. The pixels go out with a masked store, so a
// chunk needs no room past the span's end.

// A source of texels as 16-bit words: the RGB565 texels (Words) or the palette indices of the
// indexed texture (bytes, widened).
template <bool Bytes>
struct TexelRows512 {
    const void* texels;
    [[gnu::always_inline]] YRD_TARGET_512 inline uint32_t At(int32_t index) const {
        if constexpr (Bytes) return static_cast<const uint8_t*>(texels)[index];
        return static_cast<const uint16_t*>(texels)[index];
    }
    // Columns 0 .. width of row r from column c: the low (width + 1) words of a chunk of C.
    template <int32_t C>
    [[gnu::always_inline]] YRD_TARGET_512 inline auto Row(int32_t r, int32_t c, uint32_t mask) const {
        const int32_t first = r * 256 + c;
        if constexpr (Bytes) {
            const uint8_t* p = static_cast<const uint8_t*>(texels) + first;
            if constexpr (C == 32) return _mm512_cvtepu8_epi16(_mm256_maskz_loadu_epi8(_cvtu32_mask32(mask), p));
            else if constexpr (C == 16) return _mm256_cvtepu8_epi16(_mm_maskz_loadu_epi8(static_cast<__mmask16>(mask), p));
            else return _mm_cvtepu8_epi16(_mm_maskz_loadu_epi8(static_cast<__mmask16>(mask), p));
        } else {
            const uint16_t* p = static_cast<const uint16_t*>(texels) + first;
            if constexpr (C == 32) return _mm512_maskz_loadu_epi16(_cvtu32_mask32(mask), p);
            else if constexpr (C == 16) return _mm256_maskz_loadu_epi16(static_cast<__mmask16>(mask), p);
            else return _mm_maskz_loadu_epi16(static_cast<__mmask8>(mask), p);
        }
    }
};

// Sixteen words load(index[k]) for the indices in the lanes of index, built up lane by lane: a
// vector read of words stored one by one would wait for the stores to drain.
template <typename Load>
[[gnu::always_inline]] YRD_TARGET_512 inline __m256i GatherWords512(__m256i index, Load load) {
    alignas(32) uint16_t at[16];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), index);
    __m128i low = _mm_cvtsi32_si128(static_cast<int32_t>(load(at[0])));
    __m128i high = _mm_cvtsi32_si128(static_cast<int32_t>(load(at[8])));
    low = _mm_insert_epi16(low, static_cast<int32_t>(load(at[1])), 1);
    high = _mm_insert_epi16(high, static_cast<int32_t>(load(at[9])), 1);
    low = _mm_insert_epi16(low, static_cast<int32_t>(load(at[2])), 2);
    high = _mm_insert_epi16(high, static_cast<int32_t>(load(at[10])), 2);
    low = _mm_insert_epi16(low, static_cast<int32_t>(load(at[3])), 3);
    high = _mm_insert_epi16(high, static_cast<int32_t>(load(at[11])), 3);
    low = _mm_insert_epi16(low, static_cast<int32_t>(load(at[4])), 4);
    high = _mm_insert_epi16(high, static_cast<int32_t>(load(at[12])), 4);
    low = _mm_insert_epi16(low, static_cast<int32_t>(load(at[5])), 5);
    high = _mm_insert_epi16(high, static_cast<int32_t>(load(at[13])), 5);
    low = _mm_insert_epi16(low, static_cast<int32_t>(load(at[6])), 6);
    high = _mm_insert_epi16(high, static_cast<int32_t>(load(at[14])), 6);
    low = _mm_insert_epi16(low, static_cast<int32_t>(load(at[7])), 7);
    high = _mm_insert_epi16(high, static_cast<int32_t>(load(at[15])), 7);
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// The texels of the chunk whose lanes hold the 24.8 U and V (modulo 2^16) of its pixels, with
// the window's first column c and row r, extent w and h (less one) and column mask.
template <int32_t C, bool Bytes>
[[gnu::always_inline]] YRD_TARGET_512 inline __m256i PickTexels512(const TexelRows512<Bytes>& rows, __m256i uLanes,
                                                                   __m256i vLanes, int32_t c, int32_t r, int32_t h,
                                                                   uint32_t mask) {
    constexpr int32_t shift = C == 32 ? 5 : (C == 16 ? 4 : 3);
    const __m256i column = _mm256_sub_epi16(_mm256_srli_epi16(uLanes, 8), _mm256_set1_epi16(static_cast<int16_t>(c)));
    const __m256i row = _mm256_sub_epi16(_mm256_srli_epi16(vLanes, 8), _mm256_set1_epi16(static_cast<int16_t>(r)));
    const __m512i index = _mm512_zextsi256_si512(_mm256_add_epi16(column, _mm256_slli_epi16(row, shift)));
    auto at = [&](int32_t k) YRD_INLINE_512 { return rows.template Row<C>(r + (k < h ? k : h), c, mask); };
    __m512i low, high;
    if constexpr (C == 32) {
        low = at(0);
        high = at(1);
    } else if constexpr (C == 16) {
        low = _mm512_inserti64x4(_mm512_castsi256_si512(at(0)), at(1), 1);
        high = _mm512_inserti64x4(_mm512_castsi256_si512(at(2)), at(3), 1);
    } else {
        low = _mm512_inserti32x4(_mm512_inserti32x4(_mm512_inserti32x4(_mm512_castsi128_si512(at(0)), at(1), 1), at(2), 2), at(3), 3);
        high = _mm512_inserti32x4(_mm512_inserti32x4(_mm512_inserti32x4(_mm512_castsi128_si512(at(4)), at(5), 1), at(6), 2), at(7), 3);
    }
    return _mm512_castsi512_si256(_mm512_permutex2var_epi16(low, index, high));
}

// A span of count (>= 1) pixels from dst whose U and V start at u and v (24.8) and step by du and
// dv, and the light level at level stepping by dLevel: finish(texels, dst, lanes, levels) turns
// the chunk's texels into its pixels (lanes: the chunk's pixels; levels: the 24.8 light levels
// modulo 2^16, which inside a span are the levels themselves).
template <bool Bytes, typename Finish>
[[gnu::always_inline]] YRD_TARGET_512 inline void DrawSpan512(uint16_t* dst, int32_t count, uint32_t u, uint32_t du,
                                                              uint32_t v, uint32_t dv, uint32_t level, uint32_t dLevel,
                                                              const TexelRows512<Bytes>& rows, Finish finish) {
    const __m256i order = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m256i levels = _mm256_add_epi16(_mm256_set1_epi16(static_cast<int16_t>(level)),
                                      _mm256_mullo_epi16(_mm256_set1_epi16(static_cast<int16_t>(dLevel)), order));
    __m256i uLanes = _mm256_add_epi16(_mm256_set1_epi16(static_cast<int16_t>(u)),
                                      _mm256_mullo_epi16(_mm256_set1_epi16(static_cast<int16_t>(du)), order));
    __m256i vLanes = _mm256_add_epi16(_mm256_set1_epi16(static_cast<int16_t>(v)),
                                      _mm256_mullo_epi16(_mm256_set1_epi16(static_cast<int16_t>(dv)), order));
    for (;;) {
        const int32_t n = count < 16 ? count : 16;
        const __mmask16 lanes = static_cast<__mmask16>(0xFFFFu >> (16 - n));
        // The window: from the texel of the first pixel to that of the last, either way round.
        const uint32_t uLast = u + static_cast<uint32_t>(n - 1) * du, vLast = v + static_cast<uint32_t>(n - 1) * dv;
        const int32_t c0 = static_cast<int32_t>(u >> 8), c1 = static_cast<int32_t>(uLast >> 8);
        const int32_t r0 = static_cast<int32_t>(v >> 8), r1 = static_cast<int32_t>(vLast >> 8);
        const int32_t c = c0 < c1 ? c0 : c1, w = c0 < c1 ? c1 - c0 : c0 - c1;
        const int32_t r = r0 < r1 ? r0 : r1, h = r0 < r1 ? r1 - r0 : r0 - r1;
        const uint32_t mask = 0xFFFFFFFFu >> (31 - (w < 31 ? w : 31));
        __m256i texels;
        if (w < 32 && h < 2) {
            texels = PickTexels512<32>(rows, uLanes, vLanes, c, r, h, mask);
        } else if (w < 16 && h < 4) {
            texels = PickTexels512<16>(rows, uLanes, vLanes, c, r, h, mask);
        } else if (w < 8 && h < 8) {
            texels = PickTexels512<8>(rows, uLanes, vLanes, c, r, h, mask);
        } else {
            // All sixteen lanes: a lane past the span's end holds some 16-bit index too, inside
            // the 256 x 256 texture, and a fixed count keeps the gather free of a branch on n.
            texels = GatherWords512(_mm256_or_si256(_mm256_and_si256(vLanes, _mm256_set1_epi16(static_cast<int16_t>(0xFF00))),
                                                    _mm256_srli_epi16(uLanes, 8)),
                                    [&rows](uint32_t index) YRD_INLINE_512 { return rows.At(static_cast<int32_t>(index)); });
        }
        _mm256_mask_storeu_epi16(dst, lanes, finish(texels, dst, lanes, levels));
        count -= 16;
        if (count <= 0) return;
        dst += 16;
        u += 16 * du;
        v += 16 * dv;
        uLanes = _mm256_add_epi16(uLanes, _mm256_set1_epi16(static_cast<int16_t>(16 * du)));
        vLanes = _mm256_add_epi16(vLanes, _mm256_set1_epi16(static_cast<int16_t>(16 * dv)));
        levels = _mm256_add_epi16(levels, _mm256_set1_epi16(static_cast<int16_t>(16 * dLevel)));
    }
}

// A span waiting for DrawSpans512: its first pixel and length, and U and V (24.8) at the first
// pixel with their steps.
struct BatchedSpan {
    uint16_t* dst;
    int32_t count;
    uint32_t u, du, v, dv;
    uint32_t level, dLevel;  // the light level (mode 7)
};

// The spans of one face are gathered here by the portable walk and then drawn together by one
// call to the 512-bit drawing; a face with more spans is drawn in several batches (its spans do
// not overlap, so the order they are drawn in does not matter).
constexpr int32_t MaxBatchedSpans = 1024;
BatchedSpan Batch[MaxBatchedSpans];

// The second batch of a face drawn in two passes (TriTextureThenAdd): its second pass's spans.
BatchedSpan OverBatch[MaxBatchedSpans];

// The spans of spans[0 .. count - 1] (Batch unless said otherwise); finish as for DrawSpan512.
template <bool Bytes, typename Finish>
[[gnu::always_inline]] YRD_TARGET_512 inline void DrawSpans512(const BatchedSpan* spans, int32_t count, TexelRows512<Bytes> rows,
                                                               Finish finish) {
    for (int32_t k = 0; k < count; ++k) {
        const BatchedSpan& span = spans[k];
        DrawSpan512(span.dst, span.count, span.u, span.du, span.v, span.dv, span.level, span.dLevel, rows, finish);
    }
}

// Mode 5: the texels themselves.
YRD_TARGET_512 void DrawDirectSpans512(const BatchedSpan* spans, int32_t count, const uint16_t* texels) {
    DrawSpans512(spans, count, TexelRows512<false>{texels}, [](__m256i t, const uint16_t*, __mmask16, __m256i) YRD_INLINE_512 { return t; });
}

// Entries t (sixteen palette indices, 0..255) of a 256-entry row of the shade table held in eight
// registers: four two-table permutations give entries 0-63, 64-127, 128-191 and 192-255 of each
// index, and the index's bits 6 and 7 choose among them.
[[gnu::always_inline]] YRD_TARGET_512 inline __m256i PaletteWords512(const __m512i (&p)[8], __m256i t) {
    const __m512i index = _mm512_zextsi256_si512(t);
    const __mmask32 upper = _mm512_test_epi16_mask(index, _mm512_set1_epi16(64));
    const __mmask32 top = _mm512_test_epi16_mask(index, _mm512_set1_epi16(128));
    const __m512i low = _mm512_mask_blend_epi16(upper, _mm512_permutex2var_epi16(p[0], index, p[1]),
                                                _mm512_permutex2var_epi16(p[2], index, p[3]));
    const __m512i high = _mm512_mask_blend_epi16(upper, _mm512_permutex2var_epi16(p[4], index, p[5]),
                                                 _mm512_permutex2var_epi16(p[6], index, p[7]));
    return _mm512_castsi512_si256(_mm512_mask_blend_epi16(top, low, high));
}

// Mode 6: palette index through the face's row of the shade table, in registers.
YRD_TARGET_512 void DrawLitSpans512(int32_t count, const uint8_t* indices, const uint16_t* colours) {
    __m512i p[8];
    for (int32_t k = 0; k < 8; ++k) p[k] = _mm512_loadu_si512(colours + 32 * k);
    DrawSpans512(Batch, count, TexelRows512<true>{indices}, [&p](__m256i t, const uint16_t*, __mmask16, __m256i) YRD_INLINE_512 {
        return PaletteWords512(p, t);
    });
}

// Modes 101 and 666: AddTable[((t AND 0xF7DE) + (d AND 0xF7DE)) / 2] worked out in the lanes:
// each channel of the texel and the pixel with its lowest bit cleared, added, and capped at the
// channel's maximum (red through a saturating add at the top of the word).
YRD_TARGET_512 void DrawAddSpans512(const BatchedSpan* spans, int32_t count, const uint16_t* texels) {
    DrawSpans512(spans, count, TexelRows512<false>{texels}, [](__m256i t, const uint16_t* dst, __mmask16 lanes, __m256i) YRD_INLINE_512 {
        const __m256i d = _mm256_maskz_loadu_epi16(lanes, dst);
        const __m256i redBits = _mm256_set1_epi16(static_cast<int16_t>(0xF000));
        const __m256i greenBits = _mm256_set1_epi16(0x07C0);
        const __m256i blueBits = _mm256_set1_epi16(0x001E);
        const __m256i red = _mm256_and_si256(
            _mm256_adds_epu16(_mm256_and_si256(t, redBits), _mm256_and_si256(d, redBits)),
            _mm256_set1_epi16(static_cast<int16_t>(0xF800)));
        const __m256i green = _mm256_min_epu16(
            _mm256_add_epi16(_mm256_and_si256(t, greenBits), _mm256_and_si256(d, greenBits)), _mm256_set1_epi16(0x07E0));
        const __m256i blue = _mm256_min_epu16(
            _mm256_add_epi16(_mm256_and_si256(t, blueBits), _mm256_and_si256(d, blueBits)), _mm256_set1_epi16(0x001F));
        return _mm256_or_si256(red, _mm256_or_si256(green, blue));
    });
}

// Mode 7: entry 256 * L + t of the shade table, L the pixel's whole light level. Most chunks lie
// on one row of the table (the level moves slowly along a span): those are looked up as in mode
// 6, the row held in registers until a chunk needs another; the others are looked up one by one.
YRD_TARGET_512 void DrawGouraudSpans512(int32_t count, const uint8_t* indices, const uint16_t* colours) {
    __m512i p[8];
    int32_t held = -1;
    DrawSpans512(Batch, count, TexelRows512<true>{indices}, [colours, &p, &held](__m256i t, const uint16_t*, __mmask16 lanes,
                                                                          __m256i levels) YRD_INLINE_512 {
        // The first pixel's level is one of the span's, so its row lies in the table.
        const __m256i rows = _mm256_srli_epi16(levels, 8);
        const int32_t row = _mm256_extract_epi16(rows, 0) & 0xFF;
        if (_mm256_mask_cmpneq_epi16_mask(lanes, rows, _mm256_set1_epi16(static_cast<int16_t>(row))) == 0) {
            if (row != held) {
                for (int32_t k = 0; k < 8; ++k) p[k] = _mm512_loadu_si512(colours + row * 256 + 32 * k);
                held = row;
            }
            return PaletteWords512(p, t);
        }
        // All sixteen lanes, as the texel gather: every lane's entry lies inside the table.
        return GatherWords512(_mm256_or_si256(_mm256_and_si256(levels, _mm256_set1_epi16(static_cast<int16_t>(0xFF00))), t),
                              [colours](uint32_t entry) YRD_INLINE_512 { return colours[entry]; });
    });
}

#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

#if defined(YRD_TEXTURE_512)
// Spans shorter than this are drawn at once by the portable drawers, which are faster for them.
constexpr int32_t BatchedSpanMinimum = 8;

// The span drawers of FillBatched, handed to use(draw, drawPacked): the spans of
// BatchedSpanMinimum pixels or more go to batch[count++], full() called first when count has
// reached MaxBatchedSpans (it must draw and empty the batch); the shorter ones are drawn at once
// as by FillTextured with texel.
template <bool WithShade, bool ReadsOld, typename Texel, typename Full, typename Use>
[[gnu::always_inline]] inline void WithBatchedDrawers(Texel texel, BatchedSpan* batch, int32_t& count, Full full, Use use) {
    auto next = [&]() __attribute__((always_inline)) -> BatchedSpan& {
        if (count == MaxBatchedSpans) full();
        return batch[count++];
    };
    WithSpanDrawers<WithShade, ReadsOld>(texel, [&](auto shortDraw, auto shortDrawPacked) __attribute__((always_inline)) {
        auto draw = [&](uint16_t* dst, int32_t length, int32_t room, SpanValue shade, SpanValue u, SpanValue v)
                        __attribute__((always_inline)) {
            if (length < BatchedSpanMinimum) {
                shortDraw(dst, length, room, shade, u, v);
                return;
            }
            next() = BatchedSpan{dst, length, u.start, u.step, v.start, v.step, shade.start, shade.step};
        };
        auto drawPacked = [&](uint16_t* dst, int32_t length, int32_t room, PackedSpan span)
                              __attribute__((always_inline)) {
            if (length < BatchedSpanMinimum) {
                shortDrawPacked(dst, length, room, span);
                return;
            }
            BatchedSpan& to = next();
            to.dst = dst;
            to.count = length;
            // [U, dU, V, dV] from the lanes (U in lane 0, V in lane 1), then [. , ., Shade, dShade]
            // (Shade in lane 3).
            static_assert(offsetof(BatchedSpan, dv) == offsetof(BatchedSpan, u) + 12);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(&to.u), _mm_unpacklo_epi32(span.start, span.step));
            if constexpr (WithShade) {
                static_assert(offsetof(BatchedSpan, dLevel) == offsetof(BatchedSpan, level) + 4);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(&to.level),
                                 _mm_srli_si128(_mm_unpackhi_epi32(span.start, span.step), 8));
            } else {
                to.level = 0;
                to.dLevel = 0;
            }
        };
        use(draw, drawPacked);
    });
}

// FillTexturedWith with the spans of BatchedSpanMinimum pixels or more put into Batch and drawn by
// drawBatch(count) whenever Batch is full and at the end; the shorter ones drawn at once as by
// FillTextured with texel.
template <bool WithShade, bool ReadsOld, bool Covered, typename Texel, typename DrawBatch>
void FillBatched(uint16_t* buffer, const TriVertex& a, const TriVertex& b, const TriVertex& c, Texel texel,
                 DrawBatch drawBatch) {
    int32_t count = 0;
    auto full = [&] {
        drawBatch(count);
        count = 0;
    };
    WithBatchedDrawers<WithShade, ReadsOld>(texel, Batch, count, full, [&](auto draw, auto drawPacked) __attribute__((always_inline)) {
        FillTexturedWith<WithShade, Covered>(buffer, a, b, c, 0, 0, draw, drawPacked);
    });
    if (count > 0) drawBatch(count);
}

// One U, V and its step per row (the packed words of InViewEdge) beside an edge of the first face.
struct TwoEdges {
    InViewEdge first;
    uint64_t uv, duv;
};

// FillInView without Shade for two faces with the same corners on the view and their own U and
// V, v* and w*: the rows are walked once, and each span goes to drawPacked1 (or, in pieces, to
// draw1) for the first face and then in the same way to the second's drawers. Covered: under
// Coverage's test map, as FillTexturedWith, each span marked once.
template <bool Covered, typename Draw1, typename DrawPacked1, typename Draw2, typename DrawPacked2>
[[gnu::always_inline]] inline void FillTwiceInView(uint16_t* buffer, const TriVertex& v1, const TriVertex& v2,
                                                   const TriVertex& v3, const TriVertex& w1, const TriVertex& w2,
                                                   const TriVertex& w3, Draw1 draw1, DrawPacked1 drawPacked1, Draw2 draw2,
                                                   DrawPacked2 drawPacked2) {
    const TriVertex* a = &v1;
    const TriVertex* b = &v2;
    const TriVertex* c = &v3;
    SortByY(a, b, c);
    // The same y, so the same order.
    const TriVertex* p = &w1;
    const TriVertex* q = &w2;
    const TriVertex* r = &w3;
    SortByY(p, q, r);
    const int32_t width = FrameBuffer.width;
    const CoverageDrawing cover = Coverage;
    OpenSpan kept{nullptr, 0, 0};
    auto start = [](const TriVertex& from, const TriVertex& to, const TriVertex& from2, const TriVertex& to2)
                     __attribute__((always_inline)) {
        const InViewEdge second = StartEdgeInView<false>(from2, to2, 0, 0);
        return TwoEdges{StartEdgeInView<false>(from, to, 0, 0), second.uv, second.duv};
    };
    auto still = [](const TriVertex& at, const TriVertex& at2) __attribute__((always_inline)) {
        return TwoEdges{StillEdge(at), StillEdge(at2).uv, 0};
    };
    // One row: the long edge is the first corner, the short edges end on the middle one.
    TwoEdges along = a->y == c->y ? still(*a, *p) : start(*a, *c, *p, *r);
    uint16_t* line = buffer + static_cast<ptrdiff_t>(a->y) * width;
    auto row = [&](const TwoEdges& side) __attribute__((always_inline)) {
        const int32_t xs = side.first.x >> 8, xl = along.first.x >> 8;
        const bool exchange = xs > xl;
        const int32_t xa = exchange ? xl : xs;
        const int32_t length = (exchange ? xs : xl) - xa;
        if (length == 0) return;
        uint16_t* const dst = line + xa;
        if constexpr (Covered) {
            if (!KeptUncovered{&cover, &kept}(dst, length)) return;
        }
        const int32_t room = width - xa;
        const PackedSpan span1 = InViewUvSpan(exchange ? along.first.uv : side.first.uv,
                                              exchange ? side.first.uv : along.first.uv, length);
        const PackedSpan span2 = InViewUvSpan(exchange ? along.uv : side.uv, exchange ? side.uv : along.uv, length);
        if constexpr (!Covered) {
            drawPacked1(dst, length, room, span1);
            drawPacked2(dst, length, room, span2);
        } else {
            ForKeptUncoveredRuns(cover, kept, dst, length, [&](int32_t offset, int32_t run) __attribute__((always_inline)) {
                if (run == length) {
                    drawPacked1(dst, length, room, span1);
                    drawPacked2(dst, length, room, span2);
                    return;
                }
                // As FillTexturedWith: U in lane 0, V in lane 1, advanced to the run's first pixel.
                auto value = [offset](__m128i start, __m128i step, int k) {
                    const uint32_t at = static_cast<uint32_t>(_mm_cvtsi128_si32(k == 0 ? start : _mm_shuffle_epi32(start, 1)));
                    const uint32_t by = static_cast<uint32_t>(_mm_cvtsi128_si32(k == 0 ? step : _mm_shuffle_epi32(step, 1)));
                    return SpanValue{at + by * static_cast<uint32_t>(offset), by};
                };
                draw1(dst + offset, run, room - offset, SpanValue{0, 0}, value(span1.start, span1.step, 0),
                      value(span1.start, span1.step, 1));
                draw2(dst + offset, run, room - offset, SpanValue{0, 0}, value(span2.start, span2.step, 0),
                      value(span2.start, span2.step, 1));
            });
        }
    };
    auto step = [](TwoEdges& e) __attribute__((always_inline)) {
        e.first.x += e.first.dx;
        e.first.uv += e.first.duv;
        e.uv += e.duv;
    };
    auto sideFor = [=](bool lowerHalf) __attribute__((always_inline)) {
        return !lowerHalf ? start(*a, *b, *p, *q) : b->y == c->y ? still(*b, *q) : start(*b, *c, *q, *r);
    };
    WalkInViewRows(*a, *b, *c, along, sideFor,
                   [&](const TwoEdges& side) __attribute__((always_inline)) {
                       row(side);
                       line += width;
                   },
                   step);
}

template <bool WithShade, bool ReadsOld, typename Texel, typename DrawBatch>
void FillBatchedMaybeCovered(uint16_t* buffer, const TriVertex& a, const TriVertex& b, const TriVertex& c,
                             Texel texel, DrawBatch drawBatch) {
    if (Coverage.active) {
        FillBatched<WithShade, ReadsOld, true>(buffer, a, b, c, texel, drawBatch);
    } else {
        FillBatched<WithShade, ReadsOld, false>(buffer, a, b, c, texel, drawBatch);
    }
}
#endif

// FillTextured under Coverage when it is active, plainly otherwise.
template <bool WithShade, bool ReadsOld, typename Texel>
void FillTexturedMaybeCovered(uint16_t* buffer, const TriVertex& a, const TriVertex& b,
                              const TriVertex& c, Texel texel) {
    if (Coverage.active) {
        FillTextured<WithShade, ReadsOld, true>(buffer, a, b, c, 0, 0, texel);
    } else {
        FillTextured<WithShade, ReadsOld, false>(buffer, a, b, c, 0, 0, texel);
    }
}

}  // namespace

namespace {

// The pixels of modes 5 (the texel) and 101 (the texel added to the pixel there).
auto DirectTexel(const uint16_t* texels) {
    return [texels](int32_t index, uint32_t, uint16_t) { return texels[index]; };
}
auto AddTexel(const uint16_t* texels) {
    return [texels](int32_t index, uint32_t, uint16_t old) {
        return AddTable[((texels[index] & LowBitsCleared) + (old & LowBitsCleared)) >> 1];
    };
}

#if defined(YRD_TEXTURE_512)
template <bool Covered>
void FillTwiceBatched(uint16_t* buffer, const TriVertex& a, const TriVertex& b, const TriVertex& c, const TriVertex& oa,
                      const TriVertex& ob, const TriVertex& oc, const uint16_t* baseTexels, const uint16_t* overTexels) {
    // A span goes to both batches or to neither, so they fill together; the first pass's spans
    // are drawn before the second's.
    int32_t count1 = 0, count2 = 0;
    auto full = [&] {
        DrawDirectSpans512(Batch, count1, baseTexels);
        DrawAddSpans512(OverBatch, count2, overTexels);
        count1 = 0;
        count2 = 0;
    };
    WithBatchedDrawers<false, false>(DirectTexel(baseTexels), Batch, count1, full, [&](auto draw1, auto drawPacked1) __attribute__((always_inline)) {
        WithBatchedDrawers<false, true>(AddTexel(overTexels), OverBatch, count2, full, [&](auto draw2, auto drawPacked2) __attribute__((always_inline)) {
            FillTwiceInView<Covered>(buffer, a, b, c, oa, ob, oc, draw1, drawPacked1, draw2, drawPacked2);
        });
    });
    if (count1 > 0) full();
}
#endif

}  // namespace

void TriTextureThenAdd(uint16_t* buffer, const Texture& base, const Texture& over, TriVertex a, TriVertex b,
                       TriVertex c, TriVertex oa, TriVertex ob, TriVertex oc) {
#if defined(YRD_TEXTURE_512)
    if (KernelTier(Kernel::TextureSpans) >= SimdTier::Avx512 && FaceInView<false>(a, b, c) && FaceInView<false>(oa, ob, oc)) {
        if (Coverage.active) {
            FillTwiceBatched<true>(buffer, a, b, c, oa, ob, oc, base.direct, over.direct);
        } else {
            FillTwiceBatched<false>(buffer, a, b, c, oa, ob, oc, base.direct, over.direct);
        }
        return;
    }
#endif
    uint64_t* const mark = Coverage.mark;
    Coverage.mark = nullptr;
    TriTexture(buffer, base, a, b, c);
    Coverage.mark = mark;
    TriTextureAdd(buffer, over, oa, ob, oc);
}

void TriTexture(uint16_t* buffer, const Texture& texture, TriVertex a, TriVertex b, TriVertex c) {
    const uint16_t* texels = texture.direct;
    auto texel = DirectTexel(texels);
#if defined(YRD_TEXTURE_512)
    if (KernelTier(Kernel::TextureSpans) >= SimdTier::Avx512) {
        FillBatchedMaybeCovered<false, false>(buffer, a, b, c, texel,
                                       [texels](int32_t count) { DrawDirectSpans512(Batch, count, texels); });
        return;
    }
#endif
    FillTexturedMaybeCovered<false, false>(buffer, a, b, c, texel);
}

void TriTextureKeyed(uint16_t* buffer, const Texture& texture, TriVertex a, TriVertex b,
                     TriVertex c) {
    const uint16_t* texels = texture.direct;
    FillTextured<false, true, false>(buffer, a, b, c, 0, 0,
                              [texels](int32_t index, uint32_t, uint16_t old) {
                                  const uint16_t texel = texels[index];
                                  return texel != 0 ? texel : old;
                              });
}

void TriTextureMix(uint16_t* buffer, const Texture& texture, TriVertex a, TriVertex b, TriVertex c,
                   int32_t biasU, int32_t biasV) {
    const uint16_t* texels = texture.direct;
    FillTextured<false, true, false>(buffer, a, b, c, biasU, biasV,
                              [texels](int32_t index, uint32_t, uint16_t old) {
                                  // Without their lowest bits the channels cannot carry into
                                  // each other when added.
                                  return static_cast<uint16_t>(
                                      ((texels[index] & LowBitsCleared) + (old & LowBitsCleared)) >>
                                      1);
                              });
}

void TriTextureAdd(uint16_t* buffer, const Texture& texture, TriVertex a, TriVertex b,
                   TriVertex c) {
    const uint16_t* texels = texture.direct;
    auto texel = AddTexel(texels);
#if defined(YRD_TEXTURE_512)
    if (KernelTier(Kernel::TextureSpans) >= SimdTier::Avx512) {
        FillBatchedMaybeCovered<false, true>(buffer, a, b, c, texel,
                                      [texels](int32_t count) { DrawAddSpans512(Batch, count, texels); });
        return;
    }
#endif
    FillTexturedMaybeCovered<false, true>(buffer, a, b, c, texel);
}

void TriTextureLit(uint16_t* buffer, const Texture& texture, TriVertex a, TriVertex b, TriVertex c,
                   int32_t shade) {
    const uint8_t* indices = texture.indexed;
    const uint16_t* colours = texture.shadeTable + static_cast<ptrdiff_t>(shade) * 256;
    auto texel = [indices, colours](int32_t index, uint32_t, uint16_t) { return colours[indices[index]]; };
#if defined(YRD_TEXTURE_512)
    if (KernelTier(Kernel::TextureSpans) >= SimdTier::Avx512) {
        FillBatchedMaybeCovered<false, false>(buffer, a, b, c, texel,
                                       [indices, colours](int32_t count) { DrawLitSpans512(count, indices, colours); });
        return;
    }
#endif
    FillTexturedMaybeCovered<false, false>(buffer, a, b, c, texel);
}

void TriTextureGouraud(uint16_t* buffer, const Texture& texture, TriVertex a, TriVertex b,
                       TriVertex c) {
    const uint8_t* indices = texture.indexed;
    const uint16_t* colours = texture.shadeTable;
    auto texel = [indices, colours](int32_t index, uint32_t level, uint16_t) {
        return colours[LevelRow(level) + indices[index]];
    };
#if defined(YRD_TEXTURE_512)
    if (KernelTier(Kernel::TextureSpans) >= SimdTier::Avx512) {
        FillBatchedMaybeCovered<true, false>(buffer, a, b, c, texel,
                                             [indices, colours](int32_t count) { DrawGouraudSpans512(count, indices, colours); });
        return;
    }
#endif
    FillTexturedMaybeCovered<true, false>(buffer, a, b, c, texel);
}
