// raster/fillers_textured.cpp: the affine texture modes (copy, colour key, mix, saturating add,
// flat and Gouraud lighting through the shade table). The show's busiest loops.
#include "effects/colour_tables.h"
#include "raster/span.h"
#include "raster/triangle.h"

namespace {

// Walks the triangle with U and V (and Shade when asked) and calls draw(dst, count, shade, u, v)
// for every clipped span.
template <bool WithShade, typename Draw>
void FillTextured(uint16_t* buffer, TriVertex a, TriVertex b, TriVertex c, int32_t biasU,
                  int32_t biasV, Draw draw) {
    int32_t firstRow, lastRow;
    const int32_t carry = EdgeCarryUv | (WithShade ? EdgeCarryShade : 0);
    if (!WalkTriangle(a, b, c, carry, biasU, biasV, firstRow, lastRow)) return;
    FillRows<WithShade, true>(buffer, firstRow, lastRow, draw);
}

constexpr uint32_t LowBitsCleared = 0xF7DEu;  // each channel without its lowest bit

}  // namespace

void TriTexture(uint16_t* buffer, const Texture& texture, TriVertex a, TriVertex b, TriVertex c) {
    const uint16_t* texels = texture.direct;
    FillTextured<false>(buffer, a, b, c, 0, 0,
                        [texels](uint16_t* dst, int32_t count, SpanValue, SpanValue u, SpanValue v) {
                            uint32_t uu = u.start, vv = v.start;
                            WriteSpan(dst, count, [&] {
                                const uint16_t texel = texels[TexelIndex(uu, vv)];
                                uu += u.step;
                                vv += v.step;
                                return texel;
                            });
                        });
}

void TriTextureKeyed(uint16_t* buffer, const Texture& texture, TriVertex a, TriVertex b,
                     TriVertex c) {
    const uint16_t* texels = texture.direct;
    FillTextured<false>(buffer, a, b, c, 0, 0,
                        [texels](uint16_t* dst, int32_t count, SpanValue, SpanValue u, SpanValue v) {
                            uint32_t uu = u.start, vv = v.start;
                            BlendSpan(dst, count, [&](uint16_t old) {
                                const uint16_t texel = texels[TexelIndex(uu, vv)];
                                uu += u.step;
                                vv += v.step;
                                return texel != 0 ? texel : old;
                            });
                        });
}

void TriTextureMix(uint16_t* buffer, const Texture& texture, TriVertex a, TriVertex b, TriVertex c,
                   int32_t biasU, int32_t biasV) {
    const uint16_t* texels = texture.direct;
    FillTextured<false>(buffer, a, b, c, biasU, biasV,
                        [texels](uint16_t* dst, int32_t count, SpanValue, SpanValue u, SpanValue v) {
                            uint32_t uu = u.start, vv = v.start;
                            BlendSpan(dst, count, [&](uint16_t old) {
                                const uint32_t texel = texels[TexelIndex(uu, vv)];
                                uu += u.step;
                                vv += v.step;
                                return static_cast<uint16_t>(
                                    ((texel & LowBitsCleared) + (old & LowBitsCleared)) >> 1);
                            });
                        });
}

void TriTextureAdd(uint16_t* buffer, const Texture& texture, TriVertex a, TriVertex b,
                   TriVertex c) {
    const uint16_t* texels = texture.direct;
    FillTextured<false>(buffer, a, b, c, 0, 0,
                        [texels](uint16_t* dst, int32_t count, SpanValue, SpanValue u, SpanValue v) {
                            uint32_t uu = u.start, vv = v.start;
                            BlendSpan(dst, count, [&](uint16_t old) {
                                const uint32_t texel = texels[TexelIndex(uu, vv)];
                                uu += u.step;
                                vv += v.step;
                                return AddTable[((texel & LowBitsCleared) +
                                                 (old & LowBitsCleared)) >> 1];
                            });
                        });
}

void TriTextureLit(uint16_t* buffer, const Texture& texture, TriVertex a, TriVertex b, TriVertex c,
                   int32_t shade) {
    const uint8_t* indices = texture.indexed;
    const uint16_t* colours = texture.shadeTable + static_cast<ptrdiff_t>(shade) * 256;
    FillTextured<false>(buffer, a, b, c, 0, 0,
                        [indices, colours](uint16_t* dst, int32_t count, SpanValue, SpanValue u,
                                           SpanValue v) {
                            uint32_t uu = u.start, vv = v.start;
                            WriteSpan(dst, count, [&] {
                                const uint16_t colour = colours[indices[TexelIndex(uu, vv)]];
                                uu += u.step;
                                vv += v.step;
                                return colour;
                            });
                        });
}

void TriTextureGouraud(uint16_t* buffer, const Texture& texture, TriVertex a, TriVertex b,
                       TriVertex c) {
    const uint8_t* indices = texture.indexed;
    const uint16_t* colours = texture.shadeTable;
    FillTextured<true>(buffer, a, b, c, 0, 0,
                       [indices, colours](uint16_t* dst, int32_t count, SpanValue shade,
                                          SpanValue u, SpanValue v) {
                           uint32_t uu = u.start, vv = v.start, level = shade.start;
                           WriteSpan(dst, count, [&] {
                               const uint16_t colour =
                                   colours[LevelRow(level) + indices[TexelIndex(uu, vv)]];
                               uu += u.step;
                               vv += v.step;
                               level += shade.step;
                               return colour;
                           });
                       });
}
