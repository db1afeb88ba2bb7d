// raster/fillers_textured.cpp: the affine texture modes (copy, colour key, mix, saturating add,
// flat and Gouraud lighting through the shade table), the show's busiest loops: the portable
// tier's fillers, and the table that takes each face to the chosen tier's.
#include "raster/fillers_textured.h"

#include "core/processor.h"
#include "core/simd.h"
#include "raster/triangle.h"

constinit const TexturedFillers TexturedFillersPortable = TexturedFillersOf<TexturedModes<PortableSpans>>();

namespace {

// The fillers of each tier (core/processor.h, Tiers): each tier's fillers step their edges with
// that tier's own code too. The wasm128 tier runs the SSE2 fillers through emscripten's SSE2
// header.
constexpr auto TexturedTiers =
    Tiers<const TexturedFillers>(&TexturedFillersPortable, YRD_X86(&TexturedFillersSse2), nullptr,
                                 YRD_X86(&TexturedFillersAvx512), YRD_WASM(&TexturedFillersSse2));
static_assert(KernelTiersAre(Kernel::TextureSpans, TexturedTiers.tiers));

// The fillers of the tier the switchboard chose for TextureSpans, looked up once per face.
const TexturedFillers& Textured() { return *ChosenRoutine(Kernel::TextureSpans, TexturedTiers); }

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
