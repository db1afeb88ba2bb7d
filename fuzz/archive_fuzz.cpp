// fuzz/archive_fuzz.cpp: an input as the archive "yrd.dat": opened (local headers, end record,
// checkpoint block), then every member read whole through a member stream, as the loaders read
// them, and once more from a point inside it, where a deflated member resumes at a checkpoint.
#include <cstdint>

#include "archive/archive.h"
#include "archive/inflate.h"
#include "archive/member_stream.h"
#include "fuzz_input.h"

static uint8_t Inside[70000];  // the read from inside a member

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* path = [] {
        InitArchive();
        InitInflate();
        InitMemberStreams();
        return FuzzInputPath("yrd.dat");
    }();
    if (!WriteFuzzInput(path, data, size)) return 0;
    // Both ways of registering names, the prefixed one on odd sizes.
    Archive* archive = ArchiveOpen(path, (size & 1) != 0);
    if (archive == nullptr) return 0;
    for (ArchiveMember* m = archive->members; m != nullptr; m = m->next) {
        MemberStream stream;
        MemberOpen(&stream, m->name);
        uint8_t last = 0;
        MemberPos(&stream, stream.size - 1);
        MemberRead(&stream, &last, 1);
        MemberClose(&stream);

        DataFile file;
        DataFileOpen(&file, m->name);
        if (file.kind == DataFileClosed) continue;
        DataFileSeek(&file, DataFileSize(&file) / 2 + 1);
        uint32_t delivered = 0;
        DataFileRead(&file, Inside, sizeof Inside, &delivered);
        if (delivered > sizeof Inside) __builtin_trap();
        DataFileClose(&file);
    }
    ArchiveClose(archive);
    return 0;
}
