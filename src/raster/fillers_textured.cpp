// raster/fillers_textured.cpp: the affine texture modes (copy, colour key, mix, saturating add,
// flat and Gouraud lighting through the shade table). The show's busiest loops.
#include "effects/colour_tables.h"
#include "raster/span.h"
#include "raster/triangle.h"

namespace {

constexpr uint32_t LowBitsCleared = 0xF7DEu;  // each channel without its lowest bit

// Walks the triangle with U and V (and Shade when asked) and draws every clipped span with
// DrawSpan: texel(index, level, old) gives the pixel for the texel index 256 * V + U, the
// 24.8 light level (WithShade only) and the pixel already there (ReadsOld only).
template <bool WithShade, bool ReadsOld, typename Texel>
void FillTextured(uint16_t* buffer, const TriVertex& a, const TriVertex& b, const TriVertex& c,
                  int32_t biasU, int32_t biasV, Texel texel) {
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
    if (FaceInView<WithShade>(a, b, c)) {
        FillInView<WithShade>(buffer, a, b, c, biasU, biasV, span);
        return;
    }
    int32_t firstRow, lastRow;
    if (!WalkTriangle<WithShade, true>(a, b, c, biasU, biasV, firstRow, lastRow)) return;
    FillRows<WithShade, true>(buffer, firstRow, lastRow, span);
}

}  // namespace

void TriTexture(uint16_t* buffer, const Texture& texture, TriVertex a, TriVertex b, TriVertex c) {
    const uint16_t* texels = texture.direct;
    FillTextured<false, false>(buffer, a, b, c, 0, 0, [texels](int32_t index, uint32_t, uint16_t) {
        return texels[index];
    });
}

void TriTextureKeyed(uint16_t* buffer, const Texture& texture, TriVertex a, TriVertex b,
                     TriVertex c) {
    const uint16_t* texels = texture.direct;
    FillTextured<false, true>(buffer, a, b, c, 0, 0,
                              [texels](int32_t index, uint32_t, uint16_t old) {
                                  const uint16_t texel = texels[index];
                                  return texel != 0 ? texel : old;
                              });
}

void TriTextureMix(uint16_t* buffer, const Texture& texture, TriVertex a, TriVertex b, TriVertex c,
                   int32_t biasU, int32_t biasV) {
    const uint16_t* texels = texture.direct;
    FillTextured<false, true>(buffer, a, b, c, biasU, biasV,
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
    FillTextured<false, true>(buffer, a, b, c, 0, 0,
                              [texels](int32_t index, uint32_t, uint16_t old) {
                                  return AddTable[((texels[index] & LowBitsCleared) +
                                                   (old & LowBitsCleared)) >> 1];
                              });
}

void TriTextureLit(uint16_t* buffer, const Texture& texture, TriVertex a, TriVertex b, TriVertex c,
                   int32_t shade) {
    const uint8_t* indices = texture.indexed;
    const uint16_t* colours = texture.shadeTable + static_cast<ptrdiff_t>(shade) * 256;
    FillTextured<false, false>(buffer, a, b, c, 0, 0,
                               [indices, colours](int32_t index, uint32_t, uint16_t) {
                                   return colours[indices[index]];
                               });
}

void TriTextureGouraud(uint16_t* buffer, const Texture& texture, TriVertex a, TriVertex b,
                       TriVertex c) {
    const uint8_t* indices = texture.indexed;
    const uint16_t* colours = texture.shadeTable;
    FillTextured<true, false>(buffer, a, b, c, 0, 0,
                              [indices, colours](int32_t index, uint32_t level, uint16_t) {
                                  return colours[LevelRow(level) + indices[index]];
                              });
}
