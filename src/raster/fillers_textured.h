// raster/fillers_textured.h: the affine texture modes as templates over a tier's span drawers
// and edges, and the table of one tier's fillers. The portable tier is here; each wider tier
// lives in fillers_textured_<tier>.cpp with its drawers (raster/spans_<tier>.h). Included by
// the raster files only.
#pragma once
#include <cstdint>

#include "effects/colour_tables.h"
#include "raster/coverage_runs.h"
#include "raster/draw_span.h"
#include "raster/edges.h"
#include "raster/in_view.h"
#include "raster/triangle.h"

// The textured fillers of one tier, as TriTexture and its neighbours in raster/triangle.h take
// them (the corners by reference).
struct TexturedFillers {
    using Fill = void (*)(uint16_t* buffer, const Texture& texture, const TriVertex& a, const TriVertex& b,
                          const TriVertex& c);
    Fill copy, keyed;
    void (*mix)(uint16_t* buffer, const Texture& texture, const TriVertex& a, const TriVertex& b,
                const TriVertex& c, int32_t biasU, int32_t biasV);
    Fill add;
    void (*lit)(uint16_t* buffer, const Texture& texture, const TriVertex& a, const TriVertex& b,
                const TriVertex& c, int32_t shade);
    Fill gouraud;
    void (*thenAdd)(uint16_t* buffer, const Texture& base, const Texture& over, const TriVertex& a,
                    const TriVertex& b, const TriVertex& c, const TriVertex& oa, const TriVertex& ob,
                    const TriVertex& oc);
};

// Each tier's fillers, in its own file; a tier the build leaves out is not defined (the table
// in fillers_textured.cpp points past it).
extern const TexturedFillers TexturedFillersPortable;
extern const TexturedFillers TexturedFillersSse2;
extern const TexturedFillers TexturedFillersAvx512;

// The templates below are instantiated in each tier's file on its own: internal, so that no
// tier's copy stands in for another's, and so that the compiler sees every caller of a face's
// walk and inlines it.
namespace {

constexpr uint32_t LowBitsCleared = 0xF7DEu;  // each channel without its lowest bit

// Walks the triangle with U and V (and Shade when asked) and hands every clipped span to
// draw(dst, count, room, shade, u, v), or for faces in view without Shade on packed Edges to
// drawPacked(dst, count, room, packed span) (room: the pixels from dst to the row's end).
// Covered: under Coverage (see triangle.h), each span is drawn only on its runs of uncovered
// pixels, every value advanced to the run's first pixel as the stepping would have it.
template <typename Edges, bool WithShade, bool Covered, typename Draw, typename DrawPacked>
[[gnu::always_inline]] inline void FillTexturedWith(uint16_t* buffer, const TriVertex& a, const TriVertex& b,
                                                    const TriVertex& c, int32_t biasU, int32_t biasV,
                                                    Draw draw, DrawPacked drawPacked) {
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
        auto drawUncovered = [&](uint16_t * dst, int32_t count, int32_t room, SpanValue shade, SpanValue u,
                                 SpanValue v) __attribute__((always_inline)) {
            ForKeptUncoveredRuns(
                cover, kept, dst, count, [&](int32_t offset, int32_t length) __attribute__((always_inline)) {
                    draw(dst + offset, length, room - offset, from(shade, offset), from(u, offset),
                         from(v, offset));
                });
        };
        auto drawPackedUncovered = [&](uint16_t * dst, int32_t count, int32_t room, auto span)
            __attribute__((always_inline)) {
            if constexpr (Edges::Packed) {
                ForKeptUncoveredRuns(
                    cover, kept, dst,
                    count, [&](int32_t offset, int32_t length) __attribute__((always_inline)) {
                        if (length == count) {
                            drawPacked(dst, count, room, span);
                            return;
                        }
                        SpanValue shade{0, 0};
                        if constexpr (WithShade) shade = Edges::Lane(span, 3);
                        draw(dst + offset, length, room - offset, from(shade, offset),
                             from(Edges::Lane(span, 0), offset), from(Edges::Lane(span, 1), offset));
                    });
            }
        };
        if (FaceInView<WithShade>(a, b, c)) {
            FillInView<Edges, WithShade>(buffer, a, b, c, biasU, biasV, drawUncovered, drawPackedUncovered,
                                         KeptUncovered{&cover, &kept});
            return;
        }
        int32_t firstRow, lastRow;
        if (!WalkTriangle<WithShade, true>(a, b, c, biasU, biasV, firstRow, lastRow)) return;
        FillRows<WithShade, true>(buffer, firstRow, lastRow, drawUncovered, KeptUncovered{&cover, &kept});
        return;
    }
    if (FaceInView<WithShade>(a, b, c)) {
        FillInView<Edges, WithShade>(buffer, a, b, c, biasU, biasV, draw, drawPacked);
        return;
    }
    int32_t firstRow, lastRow;
    if (!WalkTriangle<WithShade, true>(a, b, c, biasU, biasV, firstRow, lastRow)) return;
    FillRows<WithShade, true>(buffer, firstRow, lastRow, draw);
}

// A span drawn pixel by pixel with DrawSpan: texel(index, level, old) gives the pixel for the
// texel index 256 * V + U, the 24.8 light level (WithShade only) and the pixel already there
// (ReadsOld only).
template <bool WithShade, bool ReadsOld, typename Texel>
[[gnu::always_inline]] inline auto ScalarSpanDrawer(Texel texel) {
    return [texel](uint16_t* dst, int32_t count, SpanValue shade, SpanValue u, SpanValue v) {
        uint32_t uu = u.start, vv = v.start, level = shade.start;
        DrawSpan<ReadsOld>(
            dst, count, [&](uint16_t old) { return texel(TexelIndex(uu, vv), level, old); },
            [&](uint32_t mask) {
                uu += u.step & mask;
                vv += v.step & mask;
                if constexpr (WithShade) level += shade.step & mask;
            });
    };
}

// A tier's texture spans: Edges, the edges FillInView steps (see PortableEdges), and
// WithDrawers<WithShade, ReadsOld>(texel, use), which hands FillTexturedWith's two drawers to
// use(draw, drawPacked), texel as for ScalarSpanDrawer. The portable tier draws every span
// pixel by pixel; it has no packed spans.
struct PortableSpans {
    using Edges = PortableEdges;

    template <bool WithShade, bool ReadsOld, typename Texel, typename Use>
    [[gnu::always_inline]] static void WithDrawers(Texel texel, Use use) {
        auto span = ScalarSpanDrawer<WithShade, ReadsOld>(texel);
        auto draw = [&span](uint16_t * dst, int32_t count, int32_t, SpanValue shade, SpanValue u, SpanValue v)
            __attribute__((always_inline)) {
            span(dst, count, shade, u, v);
        };
        auto drawPacked = [](uint16_t*, int32_t, int32_t, auto) {};
        use(draw, drawPacked);
    }
};

// FillTexturedWith with the drawers of Spans.
template <typename Spans, bool WithShade, bool ReadsOld, bool Covered, typename Texel>
void FillTextured(uint16_t* buffer, const TriVertex& a, const TriVertex& b, const TriVertex& c, int32_t biasU,
                  int32_t biasV, Texel texel) {
    Spans::template WithDrawers<WithShade, ReadsOld>(
        texel, [&](auto draw, auto drawPacked) __attribute__((always_inline)) {
            FillTexturedWith<typename Spans::Edges, WithShade, Covered>(buffer, a, b, c, biasU, biasV, draw,
                                                                        drawPacked);
        });
}

// FillTextured under Coverage when it is active, plainly otherwise.
template <typename Spans, bool WithShade, bool ReadsOld, typename Texel>
void FillTexturedMaybeCovered(uint16_t* buffer, const TriVertex& a, const TriVertex& b, const TriVertex& c,
                              Texel texel) {
    if (Coverage.active) {
        FillTextured<Spans, WithShade, ReadsOld, true>(buffer, a, b, c, 0, 0, texel);
    } else {
        FillTextured<Spans, WithShade, ReadsOld, false>(buffer, a, b, c, 0, 0, texel);
    }
}

// The texels of the modes: 5 (the texel itself), 9 (colour key 0), 100 (half texel, half
// pixel), 101 and 666 (the texel added to the pixel through AddTable), 6 (palette index through
// the face's row of the shade table) and 7 (through the row of the interpolated level).
inline auto DirectTexel(const uint16_t* texels) {
    return [texels](int32_t index, uint32_t, uint16_t) { return texels[index]; };
}
inline auto KeyedTexel(const uint16_t* texels) {
    return [texels](int32_t index, uint32_t, uint16_t old) {
        const uint16_t texel = texels[index];
        return texel != 0 ? texel : old;
    };
}
inline auto MixTexel(const uint16_t* texels) {
    return [texels](int32_t index, uint32_t, uint16_t old) {
        // Without their lowest bits the channels cannot carry into each other when added.
        return static_cast<uint16_t>(((texels[index] & LowBitsCleared) + (old & LowBitsCleared)) >> 1);
    };
}
inline auto AddTexel(const uint16_t* texels) {
    return [texels](int32_t index, uint32_t, uint16_t old) {
        return AddTable[((texels[index] & LowBitsCleared) + (old & LowBitsCleared)) >> 1];
    };
}
inline auto LitTexel(const uint8_t* indices, const uint16_t* colours) {
    return [indices, colours](int32_t index, uint32_t, uint16_t) { return colours[indices[index]]; };
}
inline auto GouraudTexel(const uint8_t* indices, const uint16_t* colours) {
    return [indices, colours](int32_t index, uint32_t level, uint16_t) {
        return colours[LevelRow(level) + indices[index]];
    };
}

// The fillers of the modes drawn with Spans.
template <typename Spans>
struct TexturedModes {
    static void Copy(uint16_t* buffer, const Texture& texture, const TriVertex& a, const TriVertex& b,
                     const TriVertex& c) {
        FillTexturedMaybeCovered<Spans, false, false>(buffer, a, b, c, DirectTexel(texture.direct));
    }
    static void Keyed(uint16_t* buffer, const Texture& texture, const TriVertex& a, const TriVertex& b,
                      const TriVertex& c) {
        FillTextured<Spans, false, true, false>(buffer, a, b, c, 0, 0, KeyedTexel(texture.direct));
    }
    static void Mix(uint16_t* buffer, const Texture& texture, const TriVertex& a, const TriVertex& b,
                    const TriVertex& c, int32_t biasU, int32_t biasV) {
        FillTextured<Spans, false, true, false>(buffer, a, b, c, biasU, biasV, MixTexel(texture.direct));
    }
    static void Add(uint16_t* buffer, const Texture& texture, const TriVertex& a, const TriVertex& b,
                    const TriVertex& c) {
        FillTexturedMaybeCovered<Spans, false, true>(buffer, a, b, c, AddTexel(texture.direct));
    }
    static void Lit(uint16_t* buffer, const Texture& texture, const TriVertex& a, const TriVertex& b,
                    const TriVertex& c, int32_t shade) {
        FillTexturedMaybeCovered<Spans, false, false>(
            buffer, a, b, c,
            LitTexel(texture.indexed, texture.shadeTable + static_cast<ptrdiff_t>(shade) * 256));
    }
    static void Gouraud(uint16_t* buffer, const Texture& texture, const TriVertex& a, const TriVertex& b,
                        const TriVertex& c) {
        FillTexturedMaybeCovered<Spans, true, false>(buffer, a, b, c,
                                                     GouraudTexel(texture.indexed, texture.shadeTable));
    }
    // Copy without marking, then Add.
    static void ThenAdd(uint16_t* buffer, const Texture& base, const Texture& over, const TriVertex& a,
                        const TriVertex& b, const TriVertex& c, const TriVertex& oa, const TriVertex& ob,
                        const TriVertex& oc) {
        uint64_t* const mark = Coverage.mark;
        Coverage.mark = nullptr;
        Copy(buffer, base, a, b, c);
        Coverage.mark = mark;
        Add(buffer, over, oa, ob, oc);
    }
};

template <typename Modes>
constexpr TexturedFillers TexturedFillersOf() {
    return TexturedFillers{&Modes::Copy, &Modes::Keyed,   &Modes::Mix,    &Modes::Add,
                           &Modes::Lit,  &Modes::Gouraud, &Modes::ThenAdd};
}

}  // namespace
