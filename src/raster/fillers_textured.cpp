// raster/fillers_textured.cpp: the affine texture modes (copy, colour key, mix, saturating add,
// flat and Gouraud lighting through the shade table), the show's busiest loops: the portable
// tier's fillers, and the table that takes each face to the chosen tier's.
#include "raster/fillers_textured.h"

#include <iterator>

#include "core/processor.h"
#include "core/simd.h"
#include "raster/triangle.h"

constinit const TexturedFillers TexturedFillersPortable = TexturedFillersOf<TexturedModes<PortableSpans>>();

namespace {

// The fillers of each tier, by SimdTier: a tier without fillers of its own takes the next
// narrower one's.
const TexturedFillers* const TexturedTiers[] = {
    &TexturedFillersPortable,
#if defined(YRD_SIMD_X86)
    &TexturedFillersSse2,
    &TexturedFillersSse2,
    &TexturedFillersAvx512,
#else
    &TexturedFillersPortable,
    &TexturedFillersPortable,
    &TexturedFillersPortable,
#endif
};
static_assert(std::size(TexturedTiers) == 4);

// The fillers of the tier the switchboard chose for TextureSpans, looked up once per face. Their
// edges are that tier's too: SSE2 from the SSE2 tier up, as it chooses RasterEdges.
const TexturedFillers& Textured() {
    return *TexturedTiers[static_cast<int32_t>(KernelTier(Kernel::TextureSpans))];
}

}  // namespace

void TriTextureThenAdd(uint16_t* buffer, const Texture& base, const Texture& over, TriVertex a, TriVertex b,
                       TriVertex c, TriVertex oa, TriVertex ob, TriVertex oc) {
    Textured().thenAdd(buffer, base, over, a, b, c, oa, ob, oc);
}

void TriTexture(uint16_t* buffer, const Texture& texture, TriVertex a, TriVertex b, TriVertex c) {
    Textured().copy(buffer, texture, a, b, c);
}

void TriTextureKeyed(uint16_t* buffer, const Texture& texture, TriVertex a, TriVertex b, TriVertex c) {
    Textured().keyed(buffer, texture, a, b, c);
}

void TriTextureMix(uint16_t* buffer, const Texture& texture, TriVertex a, TriVertex b, TriVertex c,
                   int32_t biasU, int32_t biasV) {
    Textured().mix(buffer, texture, a, b, c, biasU, biasV);
}

void TriTextureAdd(uint16_t* buffer, const Texture& texture, TriVertex a, TriVertex b, TriVertex c) {
    Textured().add(buffer, texture, a, b, c);
}

void TriTextureLit(uint16_t* buffer, const Texture& texture, TriVertex a, TriVertex b, TriVertex c,
                   int32_t shade) {
    Textured().lit(buffer, texture, a, b, c, shade);
}

void TriTextureGouraud(uint16_t* buffer, const Texture& texture, TriVertex a, TriVertex b, TriVertex c) {
    Textured().gouraud(buffer, texture, a, b, c);
}
