// fuzz/texture_fuzz.cpp: an input as a texture picture: LoadTextureInto fills the four tables the
// show keeps for each texture (palette indices, RGB565 copy, shade table, grey ramp) at the side
// the show uses; odd-sized inputs take the other light scale.
#include <cstdint>

#include "archive/member_stream.h"
#include "fuzz_input.h"
#include "image/texture.h"

static uint8_t Indexed[MaxTextureSide * MaxTextureSide];
static uint16_t Direct[MaxTextureSide * MaxTextureSide];
static uint16_t Shades[ShadeTableSize];
static uint16_t Ramp[RampSize];

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* path = [] {
        InitMemberStreams();
        return FuzzInputPath("texture.pcx");
    }();
    if (!WriteFuzzInput(path, data, size)) return 0;
    Texture texture = {Indexed, Direct, Shades, Ramp};
    LoadTextureInto(texture, path, (size & 1) != 0 ? 0 : 1, MaxTextureSide);
    return 0;
}
