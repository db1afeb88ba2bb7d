// raster/fillers_textured_avx512.cpp: the affine texture modes of the 512-bit tier (AVX-512 F,
// BW and VL): the spans of a face batched and drawn sixteen pixels a chunk, its short spans and
// its edges as in the SSE2 tier.
#include "core/simd.h"

#if defined(YRD_SIMD_X86)
#include <immintrin.h>

#include "effects/colour_tables.h"
#include "raster/coverage_runs.h"
#include "raster/edges_sse2.h"
#include "raster/fillers_textured.h"
#include "raster/in_view.h"
#include "raster/spans_sse2.h"
#include "raster/triangle.h"

namespace {

#define YRD_INLINE_AVX512 YRD_TARGET_AVX512 __attribute__((always_inline))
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
    [[gnu::always_inline]] YRD_TARGET_AVX512 inline uint32_t At(int32_t index) const {
        if constexpr (Bytes) return static_cast<const uint8_t*>(texels)[index];
        return static_cast<const uint16_t*>(texels)[index];
    }
    // Columns 0 .. width of row r from column c: the low (width + 1) words of a chunk of C.
    template <int32_t C>
    [[gnu::always_inline]] YRD_TARGET_AVX512 inline auto Row(int32_t r, int32_t c, uint32_t mask) const {
        const int32_t first = r * 256 + c;
        if constexpr (Bytes) {
            const uint8_t* p = static_cast<const uint8_t*>(texels) + first;
            if constexpr (C == 32)
                return _mm512_cvtepu8_epi16(_mm256_maskz_loadu_epi8(_cvtu32_mask32(mask), p));
            else if constexpr (C == 16)
                return _mm256_cvtepu8_epi16(_mm_maskz_loadu_epi8(static_cast<__mmask16>(mask), p));
            else
                return _mm_cvtepu8_epi16(_mm_maskz_loadu_epi8(static_cast<__mmask16>(mask), p));
        } else {
            const uint16_t* p = static_cast<const uint16_t*>(texels) + first;
            if constexpr (C == 32)
                return _mm512_maskz_loadu_epi16(_cvtu32_mask32(mask), p);
            else if constexpr (C == 16)
                return _mm256_maskz_loadu_epi16(static_cast<__mmask16>(mask), p);
            else
                return _mm_maskz_loadu_epi16(static_cast<__mmask8>(mask), p);
        }
    }
};

// Sixteen words load(index[k]) for the indices in the lanes of index, built up lane by lane: a
// vector read of words stored one by one would wait for the stores to drain.
template <typename Load>
[[gnu::always_inline]] YRD_TARGET_AVX512 inline __m256i GatherWords512(__m256i index, Load load) {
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
[[gnu::always_inline]] YRD_TARGET_AVX512 inline __m256i PickTexels512(const TexelRows512<Bytes>& rows,
                                                                      __m256i uLanes, __m256i vLanes,
                                                                      int32_t c, int32_t r, int32_t h,
                                                                      uint32_t mask) {
    constexpr int32_t shift = C == 32 ? 5 : (C == 16 ? 4 : 3);
    const __m256i column =
        _mm256_sub_epi16(_mm256_srli_epi16(uLanes, 8), _mm256_set1_epi16(static_cast<int16_t>(c)));
    const __m256i row =
        _mm256_sub_epi16(_mm256_srli_epi16(vLanes, 8), _mm256_set1_epi16(static_cast<int16_t>(r)));
    const __m512i index = _mm512_zextsi256_si512(_mm256_add_epi16(column, _mm256_slli_epi16(row, shift)));
    auto at = [&](int32_t k) YRD_INLINE_AVX512 { return rows.template Row<C>(r + (k < h ? k : h), c, mask); };
    __m512i low, high;
    if constexpr (C == 32) {
        low = at(0);
        high = at(1);
    } else if constexpr (C == 16) {
        low = _mm512_inserti64x4(_mm512_castsi256_si512(at(0)), at(1), 1);
        high = _mm512_inserti64x4(_mm512_castsi256_si512(at(2)), at(3), 1);
    } else {
        low = _mm512_inserti32x4(
            _mm512_inserti32x4(_mm512_inserti32x4(_mm512_castsi128_si512(at(0)), at(1), 1), at(2), 2), at(3),
            3);
        high = _mm512_inserti32x4(
            _mm512_inserti32x4(_mm512_inserti32x4(_mm512_castsi128_si512(at(4)), at(5), 1), at(6), 2), at(7),
            3);
    }
    return _mm512_castsi512_si256(_mm512_permutex2var_epi16(low, index, high));
}

// A span of count (>= 1) pixels from dst whose U and V start at u and v (24.8) and step by du and
// dv, and the light level at level stepping by dLevel: finish(texels, dst, lanes, levels) turns
// the chunk's texels into its pixels (lanes: the chunk's pixels; levels: the 24.8 light levels
// modulo 2^16, which inside a span are the levels themselves).
template <bool Bytes, typename Finish>
[[gnu::always_inline]] YRD_TARGET_AVX512 inline void DrawSpan512(uint16_t* dst, int32_t count, uint32_t u,
                                                                 uint32_t du, uint32_t v, uint32_t dv,
                                                                 uint32_t level, uint32_t dLevel,
                                                                 const TexelRows512<Bytes>& rows,
                                                                 Finish finish) {
    const __m256i order = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m256i levels =
        _mm256_add_epi16(_mm256_set1_epi16(static_cast<int16_t>(level)),
                         _mm256_mullo_epi16(_mm256_set1_epi16(static_cast<int16_t>(dLevel)), order));
    __m256i uLanes = _mm256_add_epi16(_mm256_set1_epi16(static_cast<int16_t>(u)),
                                      _mm256_mullo_epi16(_mm256_set1_epi16(static_cast<int16_t>(du)), order));
    __m256i vLanes = _mm256_add_epi16(_mm256_set1_epi16(static_cast<int16_t>(v)),
                                      _mm256_mullo_epi16(_mm256_set1_epi16(static_cast<int16_t>(dv)), order));
    for (;;) {
        const int32_t n = count < 16 ? count : 16;
        const __mmask16 lanes = static_cast<__mmask16>(0xFFFFu >> (16 - n));
        // The window: from the texel of the first pixel to that of the last, either way round.
        const uint32_t uLast = u + static_cast<uint32_t>(n - 1) * du,
                       vLast = v + static_cast<uint32_t>(n - 1) * dv;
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
            texels = GatherWords512(
                _mm256_or_si256(_mm256_and_si256(vLanes, _mm256_set1_epi16(static_cast<int16_t>(0xFF00))),
                                _mm256_srli_epi16(uLanes, 8)),
                [&rows](uint32_t index) YRD_INLINE_AVX512 { return rows.At(static_cast<int32_t>(index)); });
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

// The spans of one face are gathered here by the SSE2 tier's walk and then drawn together by one
// call to the 512-bit drawing; a face with more spans is drawn in several batches (its spans do
// not overlap, so the order they are drawn in does not matter).
constexpr int32_t MaxBatchedSpans = 1024;
BatchedSpan Batch[MaxBatchedSpans];

// The second batch of a face drawn in two passes (TriTextureThenAdd): its second pass's spans.
BatchedSpan OverBatch[MaxBatchedSpans];

// The spans of spans[0 .. count - 1] (Batch unless said otherwise); finish as for DrawSpan512.
template <bool Bytes, typename Finish>
[[gnu::always_inline]] YRD_TARGET_AVX512 inline void DrawSpans512(const BatchedSpan* spans, int32_t count,
                                                                  TexelRows512<Bytes> rows, Finish finish) {
    for (int32_t k = 0; k < count; ++k) {
        const BatchedSpan& span = spans[k];
        DrawSpan512(span.dst, span.count, span.u, span.du, span.v, span.dv, span.level, span.dLevel, rows,
                    finish);
    }
}

// Mode 5: the texels themselves.
YRD_TARGET_AVX512 void DrawDirectSpans512(const BatchedSpan* spans, int32_t count, const uint16_t* texels) {
    DrawSpans512(spans, count, TexelRows512<false>{texels},
                 [](__m256i t, const uint16_t*, __mmask16, __m256i) YRD_INLINE_AVX512 { return t; });
}

// Entries t (sixteen palette indices, 0..255) of a 256-entry row of the shade table held in eight
// registers: four two-table permutations give entries 0-63, 64-127, 128-191 and 192-255 of each
// index, and the index's bits 6 and 7 choose among them.
[[gnu::always_inline]] YRD_TARGET_AVX512 inline __m256i PaletteWords512(const __m512i (&p)[8], __m256i t) {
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
YRD_TARGET_AVX512 void DrawLitSpans512(int32_t count, const uint8_t* indices, const uint16_t* colours) {
    __m512i p[8];
    for (int32_t k = 0; k < 8; ++k) p[k] = _mm512_loadu_si512(colours + 32 * k);
    DrawSpans512(Batch, count, TexelRows512<true>{indices},
                 [&p](__m256i t, const uint16_t*, __mmask16, __m256i)
                     YRD_INLINE_AVX512 { return PaletteWords512(p, t); });
}

// Modes 101 and 666: AddTable[((t AND 0xF7DE) + (d AND 0xF7DE)) / 2] worked out in the lanes:
// each channel of the texel and the pixel with its lowest bit cleared, added, and capped at the
// channel's maximum (red through a saturating add at the top of the word).
YRD_TARGET_AVX512 void DrawAddSpans512(const BatchedSpan* spans, int32_t count, const uint16_t* texels) {
    DrawSpans512(spans, count, TexelRows512<false>{texels},
                 [](__m256i t, const uint16_t* dst, __mmask16 lanes, __m256i) YRD_INLINE_AVX512 {
                     const __m256i d = _mm256_maskz_loadu_epi16(lanes, dst);
                     const __m256i redBits = _mm256_set1_epi16(static_cast<int16_t>(0xF000));
                     const __m256i greenBits = _mm256_set1_epi16(0x07C0);
                     const __m256i blueBits = _mm256_set1_epi16(0x001E);
                     const __m256i red = _mm256_and_si256(
                         _mm256_adds_epu16(_mm256_and_si256(t, redBits), _mm256_and_si256(d, redBits)),
                         _mm256_set1_epi16(static_cast<int16_t>(0xF800)));
                     const __m256i green = _mm256_min_epu16(
                         _mm256_add_epi16(_mm256_and_si256(t, greenBits), _mm256_and_si256(d, greenBits)),
                         _mm256_set1_epi16(0x07E0));
                     const __m256i blue = _mm256_min_epu16(
                         _mm256_add_epi16(_mm256_and_si256(t, blueBits), _mm256_and_si256(d, blueBits)),
                         _mm256_set1_epi16(0x001F));
                     return _mm256_or_si256(red, _mm256_or_si256(green, blue));
                 });
}

// Mode 7: entry 256 * L + t of the shade table, L the pixel's whole light level. Most chunks lie
// on one row of the table (the level moves slowly along a span): those are looked up as in mode
// 6, the row held in registers until a chunk needs another; the others are looked up one by one.
YRD_TARGET_AVX512 void DrawGouraudSpans512(int32_t count, const uint8_t* indices, const uint16_t* colours) {
    __m512i p[8];
    int32_t held = -1;
    DrawSpans512(
        Batch, count, TexelRows512<true>{indices},
        [colours, &p, &held](__m256i t, const uint16_t*, __mmask16 lanes, __m256i levels) YRD_INLINE_AVX512 {
            // The first pixel's level is one of the span's, so its row lies in the table.
            const __m256i rows = _mm256_srli_epi16(levels, 8);
            const int32_t row = _mm256_extract_epi16(rows, 0) & 0xFF;
            if (_mm256_mask_cmpneq_epi16_mask(lanes, rows, _mm256_set1_epi16(static_cast<int16_t>(row))) ==
                0) {
                if (row != held) {
                    for (int32_t k = 0; k < 8; ++k) p[k] = _mm512_loadu_si512(colours + row * 256 + 32 * k);
                    held = row;
                }
                return PaletteWords512(p, t);
            }
            // All sixteen lanes, as the texel gather: every lane's entry lies inside the table.
            return GatherWords512(
                _mm256_or_si256(_mm256_and_si256(levels, _mm256_set1_epi16(static_cast<int16_t>(0xFF00))), t),
                [colours](uint32_t entry) YRD_INLINE_AVX512 { return colours[entry]; });
        });
}

#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Spans shorter than this are drawn at once by the SSE2 tier's drawers, which are faster for them.
constexpr int32_t BatchedSpanMinimum = 8;

// The span drawers of FillBatched, handed to use(draw, drawPacked): the spans of
// BatchedSpanMinimum pixels or more go to batch[count++], full() called first when count has
// reached MaxBatchedSpans (it must draw and empty the batch); the shorter ones are drawn at once
// as by FillTextured with texel.
template <bool WithShade, bool ReadsOld, typename Texel, typename Full, typename Use>
[[gnu::always_inline]] inline void WithBatchedDrawers(Texel texel, BatchedSpan* batch, int32_t& count,
                                                      Full full, Use use) {
    auto next = [&]() __attribute__((always_inline))->BatchedSpan& {
        if (count == MaxBatchedSpans) full();
        return batch[count++];
    };
    Sse2Spans::WithDrawers<WithShade, ReadsOld>(
        texel, [&](auto shortDraw, auto shortDrawPacked) __attribute__((always_inline)) {
            auto draw = [&](uint16_t * dst, int32_t length, int32_t room, SpanValue shade, SpanValue u,
                            SpanValue v) __attribute__((always_inline)) {
                if (length < BatchedSpanMinimum) {
                    shortDraw(dst, length, room, shade, u, v);
                    return;
                }
                next() = BatchedSpan{dst, length, u.start, u.step, v.start, v.step, shade.start, shade.step};
            };
            auto drawPacked = [&](uint16_t * dst, int32_t length, int32_t room, PackedSpan span)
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
                _mm_storeu_si128(reinterpret_cast<__m128i*>(&to.u),
                                 _mm_unpacklo_epi32(span.start, span.step));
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
    WithBatchedDrawers<WithShade, ReadsOld>(
        texel, Batch, count, full, [&](auto draw, auto drawPacked) __attribute__((always_inline)) {
            FillTexturedWith<Sse2Edges, WithShade, Covered>(buffer, a, b, c, 0, 0, draw, drawPacked);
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
                                                   const TriVertex& v3, const TriVertex& w1,
                                                   const TriVertex& w2, const TriVertex& w3, Draw1 draw1,
                                                   DrawPacked1 drawPacked1, Draw2 draw2,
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
        const PackedSpan span2 =
            InViewUvSpan(exchange ? along.uv : side.uv, exchange ? side.uv : along.uv, length);
        if constexpr (!Covered) {
            drawPacked1(dst, length, room, span1);
            drawPacked2(dst, length, room, span2);
        } else {
            ForKeptUncoveredRuns(
                cover, kept, dst, length, [&](int32_t offset, int32_t run) __attribute__((always_inline)) {
                    if (run == length) {
                        drawPacked1(dst, length, room, span1);
                        drawPacked2(dst, length, room, span2);
                        return;
                    }
                    // As FillTexturedWith: U in lane 0, V in lane 1, advanced to the run's first pixel.
                    auto value = [offset](__m128i start, __m128i step, int k) {
                        const uint32_t at = static_cast<uint32_t>(
                            _mm_cvtsi128_si32(k == 0 ? start : _mm_shuffle_epi32(start, 1)));
                        const uint32_t by = static_cast<uint32_t>(
                            _mm_cvtsi128_si32(k == 0 ? step : _mm_shuffle_epi32(step, 1)));
                        return SpanValue{at + by * static_cast<uint32_t>(offset), by};
                    };
                    draw1(dst + offset, run, room - offset, SpanValue{0, 0},
                          value(span1.start, span1.step, 0), value(span1.start, span1.step, 1));
                    draw2(dst + offset, run, room - offset, SpanValue{0, 0},
                          value(span2.start, span2.step, 0), value(span2.start, span2.step, 1));
                });
        }
    };
    auto step = [](TwoEdges & e) __attribute__((always_inline)) {
        e.first.x += e.first.dx;
        e.first.uv += e.first.duv;
        e.uv += e.duv;
    };
    auto sideFor = [=](bool lowerHalf) __attribute__((always_inline)) {
        return !lowerHalf ? start(*a, *b, *p, *q) : b->y == c->y ? still(*b, *q) : start(*b, *c, *q, *r);
    };
    WalkInViewRows(
        *a, *b, *c, along, sideFor,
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

template <bool Covered>
void FillTwiceBatched(uint16_t* buffer, const TriVertex& a, const TriVertex& b, const TriVertex& c,
                      const TriVertex& oa, const TriVertex& ob, const TriVertex& oc,
                      const uint16_t* baseTexels, const uint16_t* overTexels) {
    // A span goes to both batches or to neither, so they fill together; the first pass's spans
    // are drawn before the second's.
    int32_t count1 = 0, count2 = 0;
    auto full = [&] {
        DrawDirectSpans512(Batch, count1, baseTexels);
        DrawAddSpans512(OverBatch, count2, overTexels);
        count1 = 0;
        count2 = 0;
    };
    WithBatchedDrawers<false, false>(
        DirectTexel(baseTexels), Batch, count1,
        full, [&](auto draw1, auto drawPacked1) __attribute__((always_inline)) {
            WithBatchedDrawers<false, true>(
                AddTexel(overTexels), OverBatch, count2,
                full, [&](auto draw2, auto drawPacked2) __attribute__((always_inline)) {
                    FillTwiceInView<Covered>(buffer, a, b, c, oa, ob, oc, draw1, drawPacked1, draw2,
                                             drawPacked2);
                });
        });
    if (count1 > 0) full();
}

// Modes 5, 6, 7, 101 and 666 batched, two passes over a face in view walked once; modes 9 and 100
// as in the SSE2 tier.
struct Avx512Modes : TexturedModes<Sse2Spans> {
    static void Copy(uint16_t* buffer, const Texture& texture, const TriVertex& a, const TriVertex& b,
                     const TriVertex& c) {
        const uint16_t* texels = texture.direct;
        FillBatchedMaybeCovered<false, false>(buffer, a, b, c, DirectTexel(texels), [texels](int32_t count) {
            DrawDirectSpans512(Batch, count, texels);
        });
    }
    static void Add(uint16_t* buffer, const Texture& texture, const TriVertex& a, const TriVertex& b,
                    const TriVertex& c) {
        const uint16_t* texels = texture.direct;
        FillBatchedMaybeCovered<false, true>(buffer, a, b, c, AddTexel(texels), [texels](int32_t count) {
            DrawAddSpans512(Batch, count, texels);
        });
    }
    static void Lit(uint16_t* buffer, const Texture& texture, const TriVertex& a, const TriVertex& b,
                    const TriVertex& c, int32_t shade) {
        const uint8_t* indices = texture.indexed;
        const uint16_t* colours = texture.shadeTable + static_cast<ptrdiff_t>(shade) * 256;
        FillBatchedMaybeCovered<false, false>(
            buffer, a, b, c, LitTexel(indices, colours),
            [indices, colours](int32_t count) { DrawLitSpans512(count, indices, colours); });
    }
    static void Gouraud(uint16_t* buffer, const Texture& texture, const TriVertex& a, const TriVertex& b,
                        const TriVertex& c) {
        const uint8_t* indices = texture.indexed;
        const uint16_t* colours = texture.shadeTable;
        FillBatchedMaybeCovered<true, false>(
            buffer, a, b, c, GouraudTexel(indices, colours),
            [indices, colours](int32_t count) { DrawGouraudSpans512(count, indices, colours); });
    }
    static void ThenAdd(uint16_t* buffer, const Texture& base, const Texture& over, const TriVertex& a,
                        const TriVertex& b, const TriVertex& c, const TriVertex& oa, const TriVertex& ob,
                        const TriVertex& oc) {
        if (FaceInView<false>(a, b, c) && FaceInView<false>(oa, ob, oc)) {
            if (Coverage.active) {
                FillTwiceBatched<true>(buffer, a, b, c, oa, ob, oc, base.direct, over.direct);
            } else {
                FillTwiceBatched<false>(buffer, a, b, c, oa, ob, oc, base.direct, over.direct);
            }
            return;
        }
        uint64_t* const mark = Coverage.mark;
        Coverage.mark = nullptr;
        Copy(buffer, base, a, b, c);
        Coverage.mark = mark;
        Add(buffer, over, oa, ob, oc);
    }
};

}  // namespace

constinit const TexturedFillers TexturedFillersAvx512 = TexturedFillersOf<Avx512Modes>();
#endif
