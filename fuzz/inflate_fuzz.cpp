// fuzz/inflate_fuzz.cpp: InflateRange over a stream with a resume state and a range taken from
// the input's first 32 bytes (little-endian words: compressed offset, bits and bit count,
// window position, window origin, preset length, range start, range count); the rest of the
// input is the member's compressed data, and its first bytes also serve as the preset.
#include <cstdint>
#include <cstring>

#include "archive/inflate.h"
#include "fuzz_input.h"
#include "platform/files.h"

static uint8_t Out[100000];

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* path = [] {
        InitInflate();
        return FuzzInputPath("member.bin");
    }();
    if (size < 32) return 0;
    uint32_t head[8];
    std::memcpy(head, data, sizeof head);
    if (!WriteFuzzInput(path, data + 32, size - 32)) return 0;
    PlatformFile file;
    if (OpenDiskFile(&file, path) != 0) return 0;
    const uint32_t packed = static_cast<uint32_t>(size - 32);
    ResumeState resume = {};
    resume.compressedOffset = head[0] % (packed + 8);
    resume.bitBuffer = static_cast<uint16_t>(head[1]);
    resume.bitCount = static_cast<uint8_t>(head[1] >> 16);
    resume.windowPos = static_cast<uint16_t>(head[2]);
    resume.windowOrigin = head[3] % 3 * 32768;
    resume.preset = data + 32;
    resume.presetLength = static_cast<uint16_t>(head[4] % 64 < packed ? head[4] % 64 : 0);
    const uint32_t start = head[5] % 200000;
    const uint32_t count = head[6] % sizeof Out;
    uint32_t delivered = 0;
    InflateRange(&file, 0, packed, 8, &resume, start, count, Out, &delivered);
    if (delivered > count) __builtin_trap();
    CloseDiskFile(&file);
    return 0;
}
