// tools/peek/archive.cpp: the archive view: the member list, or one member's bytes, read with
// the show's own archive layer.
#include <cstdio>
#include <cstring>
#include <vector>

#include "archive/archive.h"
#include "archive/inflate.h"
#include "archive/member_stream.h"
#include "peek/peek.h"

static const char* MethodName(uint16_t method) {
    if (method == 0) return "stored";
    if (method == 8) return "deflated";
    return "other";
}

static int ListMembers(const Archive* archive) {
    std::printf("%-40s %-8s %10s %10s %11s\n", "name", "method", "packed", "size", "checkpoints");
    int count = 0;
    for (const ArchiveMember* m = archive->members; m != nullptr; m = m->next) {
        int checkpoints = 0;
        for (const Checkpoint* c = m->checkpoints; c != nullptr; c = c->next) checkpoints++;
        std::printf("%-40s %-8s %10u %10u %11d\n", m->name, MethodName(m->method), m->compressedSize, m->size,
                    checkpoints);
        if (m->method != 0 && m->method != 8) std::printf("  (method %u cannot be read)\n", m->method);
        count++;
    }
    std::printf("%d members\n", count);
    if (archive->walkError != 0) {
        std::printf("the header walk stopped early: code %d\n", archive->walkError);
    }
    if (archive->checkpointError != 0 && archive->checkpointError != ArchiveNoCheckpoints) {
        std::printf("the checkpoint block could not be read: code %d\n", archive->checkpointError);
    }
    return 0;
}

// The member from the archive itself, even when a loose file of that name is nearby.
static int WriteMember(const char* name, const char* outPath) {
    Archive* archive = nullptr;
    ArchiveMember* member = nullptr;
    if (!FindMember(name, &archive, &member)) {
        std::fprintf(stderr, "yrd-peek: no member %s\n", name);
        return 1;
    }
    DataFile file;
    file.kind = DataFileMember;
    file.disk.fd = -1;
    file.cursor = MemberCursor{archive,       member->method, member->dataOffset, member->compressedSize,
                               member->size, 0,              member->checkpoints};
    std::vector<uint8_t> bytes(member->size);
    uint32_t delivered = 0;
    if (member->size > 0) DataFileRead(&file, bytes.data(), member->size, &delivered);
    const int32_t code = ArchiveError;
    DataFileClose(&file);
    if (code != 0) {
        std::fprintf(stderr, "yrd-peek: reading %s failed: code %d\n", name, code);
        return 1;
    }
    FILE* out = std::fopen(outPath, "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "yrd-peek: cannot write %s\n", outPath);
        return 1;
    }
    const bool ok = delivered == 0 || std::fwrite(bytes.data(), 1, delivered, out) == delivered;
    if (std::fclose(out) != 0 || !ok) {
        std::fprintf(stderr, "yrd-peek: cannot write %s\n", outPath);
        return 1;
    }
    if (delivered < member->size) {
        std::fprintf(stderr, "yrd-peek: %s ended after %u of %u bytes\n", name, delivered, member->size);
    }
    return 0;
}

int PeekArchive(int argc, char** argv) {
    if (argc != 1 && argc != 3) {
        std::fprintf(stderr, "usage: yrd-peek ARCHIVE | yrd-peek ARCHIVE MEMBER OUTFILE\n");
        return 2;
    }
    InitArchive();
    InitInflate();
    Archive* archive = ArchiveOpen(argv[0], false);
    if (archive == nullptr) {
        std::fprintf(stderr, "yrd-peek: cannot open %s: %s\n", argv[0], std::strerror(ArchiveError));
        return 1;
    }
    const int rc = argc == 1 ? ListMembers(archive) : WriteMember(argv[1], argv[2]);
    ArchiveClose(archive);
    return rc;
}
