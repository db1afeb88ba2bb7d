// fuzz/inflate_fuzz.cpp: libFuzzer target for InflateRange with a resume state taken from the
// input's first 32 bytes. Not part of the build; compile like archive_fuzz.cpp.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "archive/inflate.h"

static uint8_t Out[100000];

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static char path[] = "/tmp/yrd_fuzz_inflate_XXXXXX";
    static bool ready = false;
    if (!ready) {
        const int fd = mkstemp(path);
        if (fd < 0) std::abort();
        close(fd);
        InitInflate();
        ready = true;
    }
    if (size < 32) return 0;
    uint32_t head[8];
    std::memcpy(head, data, sizeof head);
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return 0;
    std::fwrite(data + 32, 1, size - 32, f);
    std::fclose(f);
    PlatformFile file;
    if (OpenDiskFile(&file, path) != 0) return 0;
    ResumeState resume = {};
    resume.compressedOffset = head[0] % (static_cast<uint32_t>(size) + 8);
    resume.bitBuffer = static_cast<uint16_t>(head[1]);
    resume.bitCount = static_cast<uint8_t>(head[1] >> 16);
    resume.windowPos = static_cast<uint16_t>(head[2]);
    resume.windowOrigin = head[3] % 3 * 32768;
    resume.preset = data + 32;
    resume.presetLength = static_cast<uint16_t>(head[4] % 64 < size - 32 ? head[4] % 64 : 0);
    const uint32_t start = head[5] % 200000;
    const uint32_t count = head[6] % sizeof Out;
    uint32_t delivered = 0;
    InflateRange(&file, 0, static_cast<uint32_t>(size - 32), 8, &resume, start, count, Out, &delivered);
    if (delivered > count) std::abort();
    CloseDiskFile(&file);
    return 0;
}
