// fuzz/pcx_fuzz.cpp: an input as a PCX picture, loaded by name as the show loads its masks and
// intensity maps, into a buffer of a whole view (the largest the show gives). Nothing reads the
// buffer, so nothing is cleared between inputs.
#include <cstdint>

#include "archive/member_stream.h"
#include "core/frame_buffer.h"
#include "fuzz_input.h"
#include "image/pcx.h"

static uint8_t Indices[FrameWidth * ViewHeight];

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* path = [] {
        InitMemberStreams();
        return FuzzInputPath("picture.pcx");
    }();
    if (!WriteFuzzInput(path, data, size)) return 0;
    LoadPcx(Indices, static_cast<int32_t>(sizeof Indices), path);
    for (int i = 0; i < PaletteSize; i++) {
        if (Palette[i] > 63) __builtin_trap();
    }
    return 0;
}
