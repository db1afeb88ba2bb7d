// fuzz/archive_fuzz.cpp: libFuzzer target for ArchiveOpen and the member reads behind it. Not
// part of the build; compile by hand, e.g.
//   clang++ -std=c++20 -g -fsanitize=fuzzer,address,undefined -I src fuzz/archive_fuzz.cpp \
//     src/archive/*.cpp src/platform/files.cpp -lz -o archive_fuzz
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "archive/archive.h"
#include "archive/inflate.h"
#include "archive/member_stream.h"

static uint8_t Out[70000];

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static char path[] = "/tmp/yrd_fuzz_archive_XXXXXX";
    static bool ready = false;
    if (!ready) {
        const int fd = mkstemp(path);
        if (fd < 0) std::abort();
        close(fd);
        InitArchive();
        InitInflate();
        InitMemberStreams();
        ready = true;
    }
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return 0;
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
    Archive* archive = ArchiveOpen(path, (size & 1) != 0);
    if (archive == nullptr) return 0;
    int n = 0;
    for (ArchiveMember* m = archive->members; m != nullptr && n < 8; m = m->next, n++) {
        MemberStream s;
        MemberOpen(&s, m->name);
        DataFile file;
        DataFileOpen(&file, m->name);
        if (file.kind == DataFileClosed) continue;
        const uint32_t memberSize = DataFileSize(&file);
        DataFileSeek(&file, memberSize / 2 + 1);
        uint32_t delivered = 0;
        DataFileRead(&file, Out, sizeof Out, &delivered);
        DataFileClose(&file);
    }
    ArchiveClose(archive);
    return 0;
}
