// tools/peek/input.cpp: what the views read, and what the archive layer's codes mean in words.
// Every failure is one line on standard error naming the file; nothing here throws.
#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "archive/inflate.h"
#include "archive/member_stream.h"
#include "peek/peek.h"

namespace {

// Reads an unsigned little-endian value of 1 to 4 bytes, starting with the highest byte. For
// example, 50 4B 03 04 read as 4 bytes gives 0x04034b50. The caller must keep all the bytes inside
// the buffer.
uint32_t Little(const uint8_t* p, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
    return value;
}

// The file's size, or false after a line saying why it cannot be read as a file.
bool CheckPlainFile(const char* path, uint64_t* size) {
    struct stat info;
    if (stat(path, &info) != 0) {
        std::fprintf(stderr, "yrd-peek: cannot open %s: %s\n", path, std::strerror(errno));
        return false;
    }
    // A folder gets its own message; any other kind of file that is not a regular file, such as a
    // device or a pipe, gets the generic one.
    if (S_ISDIR(info.st_mode)) {
        std::fprintf(stderr, "yrd-peek: %s is a folder, not a file\n", path);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        std::fprintf(stderr, "yrd-peek: %s is not a plain file\n", path);
        return false;
    }
    *size = static_cast<uint64_t>(info.st_size);
    return true;
}

// Bytes the end record may sit before the end of the file: the record and a comment of up to
// 65,535 bytes.
constexpr uint32_t MaxEndRecordDistance = 22 + 65535;

}  // namespace

// Reads the whole file into bytes, resizing the vector to the size stat reported. Every failure
// prints one line and returns false. The size limit is checked before anything is allocated.
bool ReadInputFile(const char* path, std::vector<uint8_t>& bytes) {
    uint64_t size = 0;
    if (!CheckPlainFile(path, &size)) return false;
    if (size > MaxInputBytes) {
        std::fprintf(stderr, "yrd-peek: %s is %llu bytes, more than any file of the show\n", path,
                     static_cast<unsigned long long>(size));
        return false;
    }
    std::FILE* in = std::fopen(path, "rb");
    if (in == nullptr) {
        std::fprintf(stderr, "yrd-peek: cannot open %s: %s\n", path, std::strerror(errno));
        return false;
    }
    bytes.resize(static_cast<size_t>(size));
    // fread is skipped for a zero size: got is then 0, which matches the empty vector, so an empty
    // file succeeds.
    const size_t got = size > 0 ? std::fread(bytes.data(), 1, bytes.size(), in) : 0;
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    // A short read, for example from a file that shrank after stat, fails just as a read error
    // does.
    if (failed || got != bytes.size()) {
        std::fprintf(stderr, "yrd-peek: cannot read %s whole\n", path);
        return false;
    }
    return true;
}

// Maps the file read-only into input. input is reset first, so after any failure it holds no
// bytes. An empty file succeeds with no mapping and a null data pointer, which UnmapInputFile then
// skips.
bool MapInputFile(const char* path, MappedInput& input) {
    input = MappedInput{};
    uint64_t size = 0;
    if (!CheckPlainFile(path, &size)) return false;
    if (size > MaxInputBytes) {
        std::fprintf(stderr, "yrd-peek: %s is %llu bytes, more than any file of the show\n", path,
                     static_cast<unsigned long long>(size));
        return false;
    }
    if (size == 0) return true;
#ifdef _WIN32
    // The name is UTF-8, as the programs' manifest makes every narrow name.
    const HANDLE file =
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Each step runs only if the one before it succeeded. Both handles are closed whatever
    // happened, because a mapped view stays valid after its file and mapping handles are closed.
    const HANDLE mapping = file == INVALID_HANDLE_VALUE
                               ? nullptr
                               : CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    void* mapped = mapping == nullptr ? nullptr : MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    if (mapping != nullptr) CloseHandle(mapping);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (mapped == nullptr) {
        std::fprintf(stderr, "yrd-peek: cannot read %s: Windows error %lu\n", path, GetLastError());
        return false;
    }
#else
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "yrd-peek: cannot open %s: %s\n", path, std::strerror(errno));
        return false;
    }
    // The descriptor is closed right after mmap, because a POSIX mapping stays valid once its
    // descriptor is closed.
    void* mapped = mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE, fd, 0);
    // errno is saved before close, which may overwrite it.
    const int code = errno;
    close(fd);
    if (mapped == MAP_FAILED) {
        std::fprintf(stderr, "yrd-peek: cannot read %s: %s\n", path, std::strerror(code));
        return false;
    }
#endif
    input.data = static_cast<const uint8_t*>(mapped);
    input.size = size;
    return true;
}

// Unmaps with the size recorded at mapping time, then resets input, so a second call or a call
// after an empty file does nothing.
void UnmapInputFile(MappedInput& input) {
#ifdef _WIN32
    if (input.data != nullptr) UnmapViewOfFile(input.data);
#else
    if (input.data != nullptr) munmap(const_cast<uint8_t*>(input.data), static_cast<size_t>(input.size));
#endif
    input = MappedInput{};
}

// Turns the archive layer's codes into words, with 0 meaning no error. Any value this switch does
// not know is handed to strerror as an errno value.
const char* ArchiveCodeText(int32_t code) {
    switch (code) {
        case 0: return "no error";
        case ArchiveNotFound: return "no such file on disk and no such member in the archive";
        case ArchiveNoArchive: return "no archive given";
        case ArchiveNoMemory: return "out of memory for a member or checkpoint record";
        case ArchiveNoMemoryArchive: return "out of memory for the archive record";
        case ArchiveNotOpen: return "the member is not open";
        case ArchiveSeekPastEnd: return "a position beyond the member's size";
        case ArchiveBadSignature: return "no member header where one was expected";
        case ArchiveNameTooLong: return "a member name longer than 255 bytes";
        case ArchiveExtraTooLong: return "an extra field longer than 255 bytes";
        case ArchiveDataTruncated: return "the compressed data ran out before the member's size was reached";
        case ArchiveDataMalformed: return "the compressed data or a checkpoint is malformed";
        case ArchiveBadMethod: return "a compression method other than stored (0) and deflated (8)";
        case ArchiveNoCheckpoints: return "the archive comment is not a checkpoint block";
        case ArchiveStreamTooLarge:
            return "the member is larger than the 512,000-byte buffer the show reads members into";
        case ArchiveTooManyMembers:
            return "more than 65,535 members: the reader keeps the first 65,535 and stops";
        default: return std::strerror(code);
    }
}

// Follows local headers from byte 0, finding each next header at its data offset plus its packed
// size. Fields are read at fixed offsets from the 30-byte header: flags at 6, method at 8, packed
// size at 18, size at 22, name length at 26, extra length at 28. Example: a header at 0 with an
// 8-byte name, no extra field and 100 packed bytes has its data at 38 and the next header at 138.
// stop records where the last check began, and code is 0 for a normal end.
HeaderWalk WalkLocalHeaders(std::span<const uint8_t> file) {
    HeaderWalk walk;
    uint64_t at = 0;
    for (;;) {
        walk.stop = at;
        if (at + 4 > file.size()) return walk;  // the file ends: a normal end
        const uint32_t signature = Little(&file[at], 4);
        // The central directory signature is a normal end, just like reaching the file's end.
        if (signature == 0x02014b50) return walk;
        if (signature != 0x04034b50 || at + 30 > file.size()) {
            walk.code = ArchiveBadSignature;
            return walk;
        }
        // Once MaxArchiveMembers headers are kept, any further header ends the walk with
        // ArchiveTooManyMembers.
        if (walk.headers.size() == static_cast<size_t>(MaxArchiveMembers)) {
            walk.code = ArchiveTooManyMembers;
            return walk;
        }
        LocalHeader header;
        header.offset = at;
        header.flags = static_cast<uint16_t>(Little(&file[at + 6], 2));
        header.method = static_cast<uint16_t>(Little(&file[at + 8], 2));
        header.compressedSize = Little(&file[at + 18], 4);
        header.size = Little(&file[at + 22], 4);
        const uint32_t nameLength = Little(&file[at + 26], 2);
        const uint32_t extraLength = Little(&file[at + 28], 2);
        if (nameLength > MaxMemberName) {
            walk.code = ArchiveNameTooLong;
            walk.length = nameLength;
            return walk;
        }
        const uint64_t nameEnd = at + 30 + nameLength;
        // Both ends of the name are clipped to the file, so a header near the file's tail yields a
        // short name instead of reading past the end.
        header.name.assign(
            file.begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(at + 30, file.size())),
            file.begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(nameEnd, file.size())));
        if (extraLength > 255) {
            walk.code = ArchiveExtraTooLong;
            walk.length = extraLength;
            return walk;
        }
        header.dataOffset = nameEnd + extraLength;
        walk.headers.push_back(header);
        // With a zero packed size, as happens when the sizes sit in a data descriptor, the next
        // header is looked for at the start of this member's data.
        at = header.dataOffset + header.compressedSize;
    }
}

// Finds the end record in two scans. The first mirrors the archive layer: it scans forward through
// the last EndRecordScan bytes, the first signature found wins, and the record is marked as seen
// by the reader. The comment length at offset 20 is read only if the whole 22-byte record lies in
// the file. The second scan goes backwards, up to 22 + 65,535 bytes from the end, and accepts only
// a record whose comment ends exactly at the file's end.
CommentPlace FindArchiveComment(std::span<const uint8_t> file) {
    CommentPlace place;
    const uint64_t size = file.size();
    const uint64_t from = size > MaxEndRecordDistance ? size - MaxEndRecordDistance : 0;
    // The scan the archive layer makes: the first record in its 1,500-byte tail.
    for (uint64_t at = size > EndRecordScan ? size - EndRecordScan : 0; at + 4 <= size; ++at) {
        if (Little(&file[at], 4) == 0x06054b50) {
            place.seenByReader = true;
            place.found = true;
            place.recordOffset = at;
            place.length = at + 22 <= size ? Little(&file[at + 20], 2) : 0;
            return place;
        }
    }
    // Further back, where the reader does not look: the last record whose comment ends the file.
    for (uint64_t at = size >= 22 ? size - 22 : 0;; --at) {
        if (at < from) break;
        if (at + 22 <= size && Little(&file[at], 4) == 0x06054b50 &&
            at + 22 + Little(&file[at + 20], 2) == size) {
            place.found = true;
            place.recordOffset = at;
            place.length = Little(&file[at + 20], 2);
            return place;
        }
        if (at == 0) break;
    }
    return place;
}

// Maps the file only long enough to walk its headers and keep its size, then opens it through the
// archive layer and reads the named member the way the show does. Every failure prints a line and
// returns false, and the opened archive is closed on every path after it opens.
bool ReadArchiveMember(const char* archivePath, const char* name, std::vector<uint8_t>& bytes) {
    MappedInput file;
    if (!MapInputFile(archivePath, file)) return false;
    const HeaderWalk walk = WalkLocalHeaders(file.Bytes());
    // An empty file passes this check, because its walk ends normally with code 0. ArchiveOpen
    // then decides.
    const bool looksLikeArchive = !walk.headers.empty() || walk.code == 0;
    if (!looksLikeArchive) ExplainNotAnArchive(archivePath, file.Bytes());
    // The size is kept because the mapping is released before the archive is opened.
    const uint64_t fileSize = file.size;
    UnmapInputFile(file);
    if (!looksLikeArchive) return false;
    InitArchive();
    InitInflate();
    Archive* opened = ArchiveOpen(archivePath, false);
    if (opened == nullptr) {
        std::fprintf(stderr, "yrd-peek: cannot open %s: %s\n", archivePath, ArchiveCodeText(ArchiveError));
        return false;
    }
    Archive* archive = nullptr;
    ArchiveMember* member = nullptr;
    // FindMember also gives back the archive record the member belongs to, and the cursor below
    // reads through it.
    bool ok = FindMember(name, &archive, &member);
    if (!ok) {
        std::fprintf(stderr, "yrd-peek: %s has no member %s\n", archivePath, name);
        if (walk.code != 0) ExplainWalkStop(walk, stderr);
        ArchiveClose(opened);
        return false;
    }
    // The header this member came from, found by its data's place.
    const LocalHeader* header = nullptr;
    // The member is matched to a header by its data offset. If several headers share that offset,
    // the last one wins, and header stays null if none matches.
    for (const LocalHeader& h : walk.headers) {
        if (h.dataOffset == member->dataOffset) header = &h;
    }
    const bool descriptor = header != nullptr && (header->flags & 8) != 0;
    // Sizes the data cannot hold are refused before anything is allocated for them: stored data
    // is as long as the member, and DEFLATE never packs more than 1,032 bytes into one.
    const uint64_t packed = member->compressedSize;
    // Example: 100 packed bytes allow at most 100 stored bytes, or 100 × 1,032 + 1,032 = 104,232
    // deflated bytes, so a header that claims 200,000 bytes is refused.
    const uint64_t room = member->method == 0 ? packed : packed * 1032 + 1032;
    if (descriptor && member->compressedSize == 0 && member->size != 0) {
        std::fprintf(stderr,
                     "yrd-peek: %s cannot be read: its sizes are in a data descriptor after its "
                     "data (the archive was written to a pipe), which the show's archive reader "
                     "does not follow; write the archive to a file instead\n",
                     name);
        ok = false;
    } else if (member->method != 0 && member->method != 8) {
        std::fprintf(stderr, "yrd-peek: %s cannot be read: compression method %u (%s)\n", name,
                     member->method, ArchiveCodeText(ArchiveBadMethod));
        ok = false;
    } else if (member->size > room || member->dataOffset + packed > fileSize) {
        std::fprintf(stderr,
                     "yrd-peek: %s cannot be read: its header gives %u bytes from %u packed, "
                     "which the %llu bytes of %s cannot hold\n",
                     name, member->size, member->compressedSize, static_cast<unsigned long long>(fileSize),
                     archivePath);
        ok = false;
    } else {
        DataFile data;
        data.kind = DataFileMember;
        data.disk.fd = -1;
        // The cursor is built directly from the member record, so the read goes through the same
        // decoding and checkpoint data the show uses.
        data.cursor = MemberCursor{archive,      member->method, member->dataOffset,    member->compressedSize,
                                   member->size, 0,              member->checksum,      member->checksumKnown,
                                   member->checkpoints};
        bytes.assign(member->size, 0);
        uint32_t delivered = 0;
        // ArchiveError is read right after the read, before closing can change it. A zero-size
        // member skips the read and leaves delivered at 0.
        if (member->size > 0) DataFileRead(&data, bytes.data(), member->size, &delivered);
        const int32_t code = ArchiveError;
        DataFileClose(&data);
        // A short read without an error code is reported as truncated data.
        if (code != 0 || delivered < member->size) {
            std::fprintf(stderr, "yrd-peek: %s ended after %u of %u bytes: %s\n", name, delivered,
                         member->size, ArchiveCodeText(code != 0 ? code : ArchiveDataTruncated));
            ok = false;
        } else if (member->size > StreamBufferSize) {
            std::fprintf(stderr,
                         "yrd-peek: warning: %s is %u bytes; the show reads only its first %d "
                         "(the size of its member buffer)\n",
                         name, member->size, StreamBufferSize);
        }
    }
    ArchiveClose(opened);
    return ok;
}

// Shows up to the first four bytes in hex, separated by spaces, beside the member header signature
// that was expected. An empty file gets its own message.
void ExplainNotAnArchive(const char* path, std::span<const uint8_t> file) {
    if (file.empty()) {
        std::fprintf(stderr, "yrd-peek: %s is empty, not an archive\n", path);
        return;
    }
    std::string start;
    for (size_t i = 0; i < file.size() && i < 4; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%s%02X", i > 0 ? " " : "", file[i]);
        start += hex;
    }
    std::fprintf(stderr,
                 "yrd-peek: %s is not a ZIP-layout archive: no member header at byte 0 (it "
                 "starts with %s, not 50 4B 03 04)\n",
                 path, start.c_str());
}

// Prints nothing for a walk that ended normally. There are special messages for a missing header
// after a member and for an overlong name or extra field, and any other code is printed with its
// text.
void ExplainWalkStop(const HeaderWalk& walk, std::FILE* out) {
    if (walk.code == 0) return;
    const unsigned long long stop = walk.stop;
    if (walk.code == ArchiveBadSignature && !walk.headers.empty()) {
        const LocalHeader& last = walk.headers.back();
        const std::string name(last.name.begin(), last.name.end());
        // The walk looked for the next header at this member's data start, because its packed size
        // was zero.
        if ((last.flags & 8) != 0 && last.compressedSize == 0) {
            std::fprintf(out,
                         "the member headers stop at byte %llu: a data descriptor follows member "
                         "%s (its sizes come after its data, so the reader looks for the next "
                         "header at the start of the data), so later members are not reachable\n",
                         stop, name.c_str());
            return;
        }
        std::fprintf(out,
                     "the member headers stop at byte %llu, after member %s: no member header "
                     "there, so anything later is not reachable\n",
                     stop, name.c_str());
        return;
    }
    if (walk.code == ArchiveNameTooLong || walk.code == ArchiveExtraTooLong) {
        std::fprintf(out,
                     "the member headers stop at byte %llu: a header with %s (%u bytes), so this "
                     "member and later ones are not reachable\n",
                     stop, ArchiveCodeText(walk.code), walk.length);
        return;
    }
    std::fprintf(out, "the member headers stop at byte %llu: %s\n", stop, ArchiveCodeText(walk.code));
}
