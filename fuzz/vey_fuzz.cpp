// fuzz/vey_fuzz.cpp: an input as a .vey picture, loaded by name into a buffer of a whole view;
// odd-sized inputs are also flipped, a path the show itself does not take.
#include <cstdint>

#include "archive/member_stream.h"
#include "core/frame_buffer.h"
#include "fuzz_input.h"
#include "image/vey.h"

static uint16_t Pixels[FrameWidth * ViewHeight];

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* path = [] {
        InitMemberStreams();
        return FuzzInputPath("picture.vey");
    }();
    if (!WriteFuzzInput(path, data, size)) return 0;
    LoadVey(Pixels, static_cast<int32_t>(FrameWidth * ViewHeight), path, (size & 1) != 0);
    return 0;
}
