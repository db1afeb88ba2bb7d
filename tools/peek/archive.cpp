// tools/peek/archive.cpp: the archive view: the member list as the show's archive layer reads
// it, with where and why it stops, or one member's bytes.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/inflate.h"
#include "archive/member_stream.h"
#include "lib/files.h"
#include "peek/peek.h"

// Maps a ZIP method number to the word in the listing's method column: 0 is "stored", 8 is
// "deflated", and anything else is "other".
static const char* MethodName(uint16_t method) {
    if (method == 0) return "stored";
    if (method == 8) return "deflated";
    return "other";
}

// A warning on standard error when the archive ends before its directory: the file was cut short
// (a download or a copy that stopped), and whatever lay after its end is lost.
static void WarnCutShort(const char* path, const Archive* archive, const HeaderWalk& walk,
                         std::span<const uint8_t> file) {
    // Prints nothing unless the archive layer marked the archive as ending early.
    if (!archive->endsEarly) return;
    const unsigned long long size = file.size();
    std::string where = "after its last member, without the directory that ends an archive";
    // With no headers walked, the generic wording stands. Otherwise the cut is placed inside the
    // last member's data when that data runs past the file's end. Example: a data offset of 1,000,
    // 500 packed bytes and a 1,200-byte file give "200 of its 500 packed bytes". If instead the
    // walk stopped short of the file's end, the cut is placed in a header.
    if (!walk.headers.empty()) {
        const LocalHeader& last = walk.headers.back();
        if (last.dataOffset + last.compressedSize > file.size()) {
            // A data offset already past the file's end counts as 0 bytes present, so the unsigned
            // subtraction cannot wrap.
            const unsigned long long there = last.dataOffset < file.size() ? file.size() - last.dataOffset : 0;
            where = "inside the data of " + std::string(last.name.begin(), last.name.end()) + " (" +
                    std::to_string(there) + " of its " + std::to_string(last.compressedSize) + " packed bytes)";
        } else if (walk.stop < file.size()) {
            where = "inside a member's header at byte " + std::to_string(walk.stop);
        }
    }
    std::fprintf(stderr, "yrd-peek: warning: %s is cut short: its %llu bytes end %s; the members after that are lost\n",
                 path, size, where.c_str());
}

// Prints one row for each member in the archive layer's linked list, in list order. Checkpoints
// are counted by walking each member's own checkpoint list, and notes follow any member the show
// cannot read or reads only in part. After the rows come the count, why the header walk stopped,
// and what became of the archive comment.
static void ListMembers(const Archive* archive, const HeaderWalk& walk, std::span<const uint8_t> file) {
    std::printf("%-40s %-8s %10s %10s %11s\n", "name", "method", "packed", "size", "checkpoints");
    int count = 0;
    size_t header = 0;
    for (const ArchiveMember* m = archive->members; m != nullptr; m = m->next) {
        int checkpoints = 0;
        for (const Checkpoint* c = m->checkpoints; c != nullptr; c = c->next) checkpoints++;
        std::printf("%-40s %-8s %10u %10u %11d\n", m->name, MethodName(m->method), m->compressedSize, m->size,
                    checkpoints);
        if (m->method != 0 && m->method != 8) {
            std::printf("  (method %u cannot be read: %s)\n", m->method, ArchiveCodeText(ArchiveBadMethod));
        }
        // Both lists are in file order, their data offsets rising: one pass pairs them.
        while (header < walk.headers.size() && walk.headers[header].dataOffset < m->dataOffset) header++;
        if (header < walk.headers.size()) {
            const LocalHeader& h = walk.headers[header];
            // Flag bit 3 (value 8), with a zero packed size and a nonzero size, means the real
            // sizes follow the data, where the reader does not look.
            if (h.dataOffset == m->dataOffset && (h.flags & 8) != 0 && h.compressedSize == 0 && h.size != 0) {
                std::printf("  (cannot be read: its sizes are in a data descriptor after its data)\n");
            }
        }
        // Larger members are still listed, but the show reads only as much as its member buffer
        // holds.
        if (m->size > static_cast<uint32_t>(StreamBufferSize)) {
            std::printf("  (the show reads only its first %d bytes, the size of its member buffer)\n",
                        StreamBufferSize);
        }
        count++;
    }
    std::printf("%d member%s\n", count, count == 1 ? "" : "s");
    ExplainWalkStop(walk, stdout);
    const CommentPlace comment = FindArchiveComment(file);
    // The end record is 22 bytes long, and its comment follows it directly.
    const uint64_t commentStart = comment.recordOffset + 22;
    // The comment counts as a checkpoint block only when at least 3 of its bytes lie inside the
    // file and they are "QIV".
    const bool checkpointBlock = comment.found && comment.length >= 3 && commentStart + 3 <= file.size() &&
                                 std::memcmp(&file[commentStart], "QIV", 3) == 0;
    // The cases are checked in order. First, a comment the reader never reaches. Then, a comment
    // that is not a checkpoint block. Last, a checkpoint error other than the plain absence of a
    // block. EndRecordScan - 22 is the longest comment that still fits in the scanned tail after
    // its record.
    if (comment.found && !comment.seenByReader) {
        std::printf(
            "the archive comment is %u bytes: the reader looks for the end record only in the last %d "
            "bytes of the file, so %s is not read (keep the comment within %d bytes)\n",
            comment.length, EndRecordScan, checkpointBlock ? "its checkpoint block" : "the comment",
            EndRecordScan - 22);
    } else if (comment.found && comment.length > 0 && !checkpointBlock) {
        std::printf(
            "the archive comment is not a checkpoint block (it does not start with \"QIV\"): no "
            "checkpoints\n");
    } else if (archive->checkpointError != 0 && archive->checkpointError != ArchiveNoCheckpoints) {
        std::printf("the checkpoint block could not be read: %s\n",
                    ArchiveCodeText(archive->checkpointError));
    }
}

// ReadArchiveMember prints its own reasons on failure. Only a failure to write the output file is
// reported here, with errno's text.
static int WriteMember(const char* archivePath, const char* name, const char* outPath) {
    std::vector<uint8_t> bytes;
    if (!ReadArchiveMember(archivePath, name, bytes)) return 1;
    if (!WriteWholeFile(outPath, bytes)) {
        std::fprintf(stderr, "yrd-peek: cannot write %s: %s\n", outPath, std::strerror(errno));
        return 1;
    }
    return 0;
}

// argv[0] is the archive. One argument lists its members, three write one member out, and any
// other count is a usage error that returns 2. The listing maps the file and walks its headers
// directly, then opens it through the archive layer, so the two views can be compared.
int PeekArchive(int argc, char** argv) {
    if (argc != 1 && argc != 3) {
        std::fprintf(stderr, "usage: yrd-peek ARCHIVE | yrd-peek ARCHIVE MEMBER OUTFILE\n");
        return 2;
    }
    if (argc == 3) return WriteMember(argv[0], argv[1], argv[2]);
    MappedInput input;
    if (!MapInputFile(argv[0], input)) return 1;
    const std::span<const uint8_t> file = input.Bytes();
    const HeaderWalk walk = WalkLocalHeaders(file);
    // An archive without members is only its end record.
    const bool empty =
        file.size() >= 22 && file[0] == 0x50 && file[1] == 0x4B && file[2] == 5 && file[3] == 6;
    int rc = 0;
    // The file is refused as not an archive only when no header was walked and the walk failed (or
    // the file is under 4 bytes). A file that starts with the end-record signature 50 4B 05 06 and
    // holds at least 22 bytes is let through as an empty archive.
    if (walk.headers.empty() && (walk.code != 0 || file.size() < 4) && !empty) {
        ExplainNotAnArchive(argv[0], file);
        rc = 1;
    } else {
        // Both layers are initialised before ArchiveOpen, which reads through them.
        InitArchive();
        InitInflate();
        Archive* archive = ArchiveOpen(argv[0], false);
        if (archive == nullptr) {
            std::fprintf(stderr, "yrd-peek: cannot open %s: %s\n", argv[0], ArchiveCodeText(ArchiveError));
            rc = 1;
        } else {
            ListMembers(archive, walk, file);
            // The warning comes after the listing, which has already printed the walk's stop.
            WarnCutShort(argv[0], archive, walk, file);
            ArchiveClose(archive);
        }
    }
    // The mapping stays in place until the listing and the warning have finished reading from
    // file.
    UnmapInputFile(input);
    return rc;
}
