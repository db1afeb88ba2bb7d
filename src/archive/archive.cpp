// archive/archive.cpp: the archive directory: local headers walked from the start of the file,
// the end record found in the file's tail, and the checkpoint block of the archive comment.
#include "archive/archive.h"

#include <cstdlib>
#include <cstring>
#include <new>

// Head of the open-archive chain. ArchiveOpen links each new record at the tail before it opens
// the file, and Unlink splices records out, so the chain stays in opening order.
Archive* ArchiveList = nullptr;
int32_t ArchiveError = 0;

// These signatures are compared with ReadU32 values, so each one is the little-endian reading of
// the four bytes that start a header.
constexpr uint32_t LocalHeaderSignature = 0x04034b50;
constexpr uint32_t CentralHeaderSignature = 0x02014b50;
constexpr uint32_t EndRecordSignature = 0x06054b50;
// These are the 26 bytes that follow the signature. header[4..29] holds them, so the name length
// sits at header+26 and the extra-field length at header+28.
constexpr int LocalHeaderRest = 26;  // bytes after the signature
// The end record's comment length is at offset 20, and its comment begins at offset 22.
constexpr int EndRecordFixed = 22;   // bytes before the comment
// Record layout: u32 compressedOffset at 0, u32 windowOrigin at 4, u16 bitBuffer at 8, u8 bitCount
// at 10, u16 windowPos at 12, u16 presetLength at 14. Then presetLength preset bytes follow.
constexpr int CheckpointRecordFixed = 16;
// A byte of this value, where a record would start, ends the current name's record list.
constexpr uint8_t EntryEnd = 0xFF;

// Room for the comment read in one piece; a ZIP comment length is 16-bit.
static uint8_t CommentBytes[65535];

// Both readers are little-endian, as every multi-byte field in the headers, end record and
// checkpoint block is.
static uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
static uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Only ASCII letters change case, and bytes of 128 and above pass through unchanged. For example,
// "data/a.pcx" becomes "DATA\A.PCX".
static uint8_t NormaliseByte(uint8_t c) {
    if (c == '/') return '\\';
    if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 32);
    return c;
}

// std::atexit takes a plain function pointer with no arguments, hence this wrapper.
static void CloseAtExit() { ArchiveCloseAll(); }

// The static flag keeps repeated start-ups from registering CloseAtExit twice. The list head is
// simply reset and nothing on it is closed, so call this before the first ArchiveOpen.
void InitArchive() {
    static bool registered = false;
    ArchiveList = nullptr;
    ArchiveError = 0;
    if (!registered) {
        registered = true;
        std::atexit(CloseAtExit);
    }
}

void NormaliseName(char* name) {
    for (; *name != '\0'; name++) *name = static_cast<char>(NormaliseByte(static_cast<uint8_t>(*name)));
}

// Lengths are compared first, so names of different lengths never match even when one is a prefix
// of the other.
bool NamesMatch(const char* a, uint32_t aLength, const char* b, uint32_t bLength) {
    if (aLength != bLength) return false;
    for (uint32_t i = 0; i < aLength; i++) {
        if (NormaliseByte(static_cast<uint8_t>(a[i])) != NormaliseByte(static_cast<uint8_t>(b[i])))
            return false;
    }
    return true;
}

// This is a linear scan over every member of every archive. The first match in list order wins, so
// an earlier archive shadows a later one with the same name.
bool FindMember(const char* name, Archive** archiveOut, ArchiveMember** memberOut) {
    const uint32_t length = static_cast<uint32_t>(std::strlen(name));
    for (Archive* archive = ArchiveList; archive != nullptr; archive = archive->next) {
        for (ArchiveMember* member = archive->members; member != nullptr; member = member->next) {
            if (NamesMatch(member->name, member->nameLength, name, length)) {
                if (archiveOut != nullptr) *archiveOut = archive;
                if (memberOut != nullptr) *memberOut = member;
                return true;
            }
        }
    }
    return false;
}

int32_t ArchiveLastError() {
    const int32_t code = ArchiveError;
    ArchiveError = 0;
    return code;
}

// The next pointers are saved before each release. Presets come from malloc and are freed;
// checkpoints and members come from new and are deleted.
static void ReleaseMembers(Archive* archive) {
    ArchiveMember* member = archive->members;
    while (member != nullptr) {
        ArchiveMember* nextMember = member->next;
        Checkpoint* checkpoint = member->checkpoints;
        while (checkpoint != nullptr) {
            Checkpoint* nextCheckpoint = checkpoint->next;
            std::free(checkpoint->preset);
            delete checkpoint;
            checkpoint = nextCheckpoint;
        }
        std::free(member->name);
        delete member;
        member = nextMember;
    }
    archive->members = nullptr;
}

// Walking a pointer to each link lets the head be removed with no special case. An archive not on
// the list leaves the list unchanged.
static void Unlink(Archive* archive) {
    for (Archive** link = &ArchiveList; *link != nullptr; link = &(*link)->next) {
        if (*link == archive) {
            *link = archive->next;
            return;
        }
    }
}

void ArchiveClose(Archive* archive) {
    // The membership test runs before the record is used at all. An error from closing the file is
    // kept in ArchiveError, but the record is still unlinked and freed.
    ArchiveError = 0;
    bool listed = false;
    for (Archive* a = ArchiveList; a != nullptr; a = a->next) listed = listed || a == archive;
    // An archive already closed is not touched again: its record is gone.
    if (archive == nullptr || !listed) {
        ArchiveError = ArchiveNoArchive;
        return;
    }
    ReleaseMembers(archive);
    const int32_t rc = CloseDiskFile(&archive->file);
    if (rc != 0) ArchiveError = rc;
    Unlink(archive);
    delete archive;
}

// Each ArchiveClose unlinks the current head, so the loop ends once the list is empty.
void ArchiveCloseAll() {
    while (ArchiveList != nullptr) ArchiveClose(ArchiveList);
}

// Block layout: "QIV", then for each member a nul-terminated name followed by records, ended by
// 0xFF. Running out of bytes stops quietly, with no error code, and checkpoints attached so far
// stay attached.
void ReadCheckpointBlock(Archive* archive, const uint8_t* bytes, uint32_t length) {
    if (length < 3 || bytes[0] != 'Q' || bytes[1] != 'I' || bytes[2] != 'V') {
        ArchiveError = ArchiveNoCheckpoints;
        return;
    }
    uint32_t p = 3;
    while (p < length) {
        const uint32_t nameStart = p;
        while (p < length && bytes[p] != 0) p++;
        if (p >= length) return;  // a name without its terminator ends the block
        const uint32_t nameLength = p - nameStart;
        p++;
        // A name that matches no member still has its records parsed for their length, so the
        // entries after it stay aligned.
        ArchiveMember* member = archive->members;
        for (; member != nullptr; member = member->next) {
            if (NamesMatch(member->name, member->nameLength, reinterpret_cast<const char*>(bytes + nameStart),
                           nameLength))
                break;
        }
        for (;;) {
            if (p >= length) return;
            if (bytes[p] == EntryEnd) {
                p++;
                break;
            }
            // Here p < length holds, so length - p cannot wrap.
            if (length - p < static_cast<uint32_t>(CheckpointRecordFixed)) return;
            const uint8_t* record = bytes + p;
            const uint16_t presetLength = ReadU16(record + 14);
            // This subtraction cannot wrap because of the check above. For example, presetLength 5
            // advances p by 16 + 5 = 21.
            if (length - p - CheckpointRecordFixed < presetLength) return;
            p += CheckpointRecordFixed + presetLength;
            if (member == nullptr) continue;
            const uint32_t compressedOffset = ReadU32(record);
            // One walk both finds the tail, keeping block order, and looks for a record with the
            // same compressedOffset. When there is one, the earlier record is kept and this one is
            // dropped.
            Checkpoint** tail = &member->checkpoints;
            bool duplicate = false;
            for (; *tail != nullptr; tail = &(*tail)->next) {
                duplicate = duplicate || (*tail)->compressedOffset == compressedOffset;
            }
            if (duplicate) continue;
            Checkpoint* checkpoint = new (std::nothrow) Checkpoint{};
            // A zero-length preset allocates nothing and stays null, so a null preset is not an
            // allocation failure.
            uint8_t* preset = presetLength > 0 ? static_cast<uint8_t*>(std::malloc(presetLength)) : nullptr;
            // On allocation failure, the rest of the block is abandoned with 301.
            if (checkpoint == nullptr || (presetLength > 0 && preset == nullptr)) {
                delete checkpoint;
                std::free(preset);
                ArchiveError = ArchiveNoMemory;
                return;
            }
            checkpoint->compressedOffset = compressedOffset;
            checkpoint->windowOrigin = ReadU32(record + 4);
            checkpoint->bitBuffer = ReadU16(record + 8);
            checkpoint->bitCount = record[10];
            checkpoint->windowPos = ReadU16(record + 12);
            checkpoint->presetLength = presetLength;
            checkpoint->preset = preset;
            if (presetLength > 0) std::memcpy(preset, record + CheckpointRecordFixed, presetLength);
            checkpoint->next = nullptr;
            *tail = checkpoint;
        }
    }
}

// Finds the end record in the last EndRecordScan bytes and parses the comment it announces.
static void ReadCheckpointBlockOfFile(Archive* archive) {
    uint64_t fileSize = 0;
    int32_t rc = SizeDiskFile(&archive->file, &fileSize);
    if (rc != 0) {
        ArchiveError = rc;
        return;
    }
    // At most 1500 tail bytes are searched. For example, a 1000-byte file gives n = 1000 and a
    // read from offset 0.
    const uint32_t n = fileSize < EndRecordScan ? static_cast<uint32_t>(fileSize) : EndRecordScan;
    // Zero beyond the bytes read, so that a candidate near the end reads its missing bytes as 0.
    uint8_t tail[EndRecordScan + EndRecordFixed] = {};
    uint32_t got = 0;
    rc = SeekDiskFile(&archive->file, fileSize - n);
    if (rc == 0) rc = ReadDiskFile(&archive->file, tail, n, &got);
    if (rc != 0) {
        ArchiveError = rc;
        return;
    }
    // The first signature found from the start of the window wins. The buffer has 22 spare zeroed
    // bytes, so reading the comment length at k+20 for k up to n-1 stays inside it.
    for (uint32_t k = 0; k < n; k++) {
        if (ReadU32(tail + k) != EndRecordSignature) continue;
        const uint16_t commentLength = ReadU16(tail + k + 20);
        rc = SeekDiskFile(&archive->file, fileSize - n + k + EndRecordFixed);
        // commentLength is at most 65535, so it fits CommentBytes. got may be smaller when the
        // file ends first, and only got bytes are parsed.
        if (rc == 0) rc = ReadDiskFile(&archive->file, CommentBytes, commentLength, &got);
        if (rc != 0) {
            ArchiveError = rc;
            return;
        }
        ReadCheckpointBlock(archive, CommentBytes, got);
        return;
    }
    // A tail with no end-record signature means no checkpoint block.
    ArchiveError = ArchiveNoCheckpoints;
}

// The last component of path without its extension.
static void BaseName(const char* path, const char** start, uint32_t* length) {
    // The name starts after the last '/' or '\' and stops before the last '.'. For example,
    // "data\levels.dat" gives "levels" (6), "a.b.c" gives "a.b", and ".x" gives length 0.
    const char* base = path;
    for (const char* p = path; *p != '\0'; p++) {
        if (*p == '/' || *p == '\\') base = p + 1;
    }
    const char* end = base + std::strlen(base);
    for (const char* p = end; p > base; p--) {
        if (p[-1] == '.') {
            end = p - 1;
            break;
        }
    }
    *start = base;
    *length = static_cast<uint32_t>(end - base);
}

// The header walk reads the file through a window: headers of small members lying back to back
// cost one read per window rather than four reads and a seek each.
struct WalkWindow {
    PlatformFile* file;
    uint64_t start;     // file offset of bytes[0]
    uint32_t length;    // bytes held
    uint64_t position;  // where reading the same bytes straight from the file would have left it
    uint8_t bytes[4096];
};

// count bytes (at most the window's size) at offset; *got is fewer where the file ends first.
static int32_t ReadWindow(WalkWindow& window, uint64_t offset, void* destination, uint32_t count,
                          uint32_t* got) {
    *got = 0;
    // A range not wholly inside the window triggers a refill of a full 4096 bytes starting at
    // offset. For example, offset 5000 with the window at [0,4096) reloads at 5000. The caller
    // must keep count within 4096.
    if (offset < window.start || offset + count > window.start + window.length) {
        int32_t rc = SeekDiskFile(window.file, offset);
        if (rc != 0) return rc;
        uint32_t filled = 0;
        rc = ReadDiskFile(window.file, window.bytes, sizeof window.bytes, &filled);
        window.start = offset;
        // A failed read leaves the window empty, so the next call refills instead of trusting
        // stale bytes.
        window.length = rc == 0 ? filled : 0;
        if (rc != 0) return rc;
    }
    const uint64_t end = window.start + window.length;
    // When offset lies past the last byte held, nothing is copied and *got stays 0.
    const uint64_t available = end > offset ? end - offset : 0;
    *got = available < count ? static_cast<uint32_t>(available) : count;
    if (*got > 0) std::memcpy(destination, window.bytes + (offset - window.start), *got);
    window.position = offset + *got;
    return 0;
}

static void WalkHeaders(Archive* archive, const char* path, bool prefix, WalkWindow& window) {
    const char* base = nullptr;
    uint32_t baseLength = 0;
    if (prefix) BaseName(path, &base, &baseLength);
    ArchiveMember** tail = &archive->members;
    // The walk begins at offset 0 and trusts local headers only. Each member's compressed size
    // gives the position of the next header.
    uint64_t at = 0;
    for (int32_t registered = 0;; registered++) {
        uint8_t header[4 + LocalHeaderRest];
        uint32_t got = 0;
        // This is set before reading, so a walk that stops here leaves the file at this header.
        window.position = at;
        int32_t rc = ReadWindow(window, at, header, 4, &got);
        if (rc != 0) {
            ArchiveError = rc;
            return;
        }
        // A file ending exactly between members also counts as cut short.
        if (got < 4) {
            archive->endsEarly = true;
            return;
        }
        const uint32_t signature = ReadU32(header);
        // Reaching the central directory is the clean stop: no error, and endsEarly stays false.
        if (signature == CentralHeaderSignature) return;
        if (signature != LocalHeaderSignature) {
            ArchiveError = ArchiveBadSignature;
            return;
        }
        // The limit is checked only after a valid local signature, so exactly 65535 members is
        // accepted.
        if (registered == MaxArchiveMembers) {
            ArchiveError = ArchiveTooManyMembers;
            return;
        }
        rc = ReadWindow(window, at + 4, header + 4, LocalHeaderRest, &got);
        if (rc != 0) {
            ArchiveError = rc;
            return;
        }
        if (got < static_cast<uint32_t>(LocalHeaderRest)) {  // header cut off by the end of the file
            archive->endsEarly = true;
            return;
        }
        const uint16_t nameLength = ReadU16(header + 26);
        const uint16_t extraLength = ReadU16(header + 28);
        // storedName and extra are sized to this limit, which keeps the next reads inside them.
        if (nameLength > MaxMemberName) {
            ArchiveError = ArchiveNameTooLong;
            return;
        }
        char storedName[MaxMemberName];
        const uint64_t nameOffset = at + 4 + LocalHeaderRest;
        rc = ReadWindow(window, nameOffset, storedName, nameLength, &got);
        if (rc != 0) {
            ArchiveError = rc;
            return;
        }
        if (got < nameLength) {
            archive->endsEarly = true;
            return;
        }
        if (extraLength > MaxMemberName) {
            ArchiveError = ArchiveExtraTooLong;
            return;
        }
        uint8_t extra[MaxMemberName];
        rc = ReadWindow(window, nameOffset + nameLength, extra, extraLength, &got);
        if (rc != 0) {
            ArchiveError = rc;
            return;
        }
        if (got < extraLength) {
            archive->endsEarly = true;
            return;
        }
        const uint64_t dataOffset = nameOffset + nameLength + extraLength;
        // Data starting past 32-bit offsets ends the walk with no error code.
        if (dataOffset > UINT32_MAX) return;  // offsets are 32-bit: nothing beyond is addressable
        // For example, base "levels" (6) and stored name "a/b.pcx" (7) give 6 + 1 + 7 = 14 bytes,
        // plus the nul.
        const uint32_t fullLength = prefix ? baseLength + 1 + nameLength : nameLength;
        ArchiveMember* member = new (std::nothrow) ArchiveMember{};
        char* name = static_cast<char*>(std::malloc(fullLength + 1));
        // nameLength is 16-bit, so a longer prefixed name is refused here. That case reports the
        // same 301 as an allocation failure.
        if (member == nullptr || name == nullptr || fullLength > UINT16_MAX) {
            delete member;
            std::free(name);
            ArchiveError = ArchiveNoMemory;
            return;
        }
        uint32_t w = 0;
        if (prefix) {
            std::memcpy(name, base, baseLength);
            w = baseLength;
            name[w++] = '\\';
        }
        std::memcpy(name + w, storedName, nameLength);
        name[fullLength] = '\0';
        member->name = name;
        member->nameLength = static_cast<uint16_t>(fullLength);
        // These are local-header offsets: flags at 6, method at 8, CRC-32 at 14, compressed size
        // at 18, uncompressed size at 22.
        member->method = ReadU16(header + 8);
        member->dataOffset = static_cast<uint32_t>(dataOffset);
        member->compressedSize = ReadU32(header + 18);
        member->size = ReadU32(header + 22);
        member->checksum = ReadU32(header + 14);
        member->checksumKnown = (ReadU16(header + 6) & 8) == 0;
        member->checkpoints = nullptr;
        member->next = nullptr;
        *tail = member;
        tail = &member->next;
        // The 64-bit sum of a 32-bit offset and size cannot overflow.
        at = dataOffset + member->compressedSize;
    }
}

// Leaves the file where the walk stopped reading, as the checkpoint block's reader expects.
static void WalkLocalHeaders(Archive* archive, const char* path, bool prefix) {
    // The window is reset on every walk, so bytes held from a previous archive are never served
    // for this file.
    static WalkWindow window;  // 4 KB: kept off the stack; one walk at a time
    window.file = &archive->file;
    window.start = 0;
    window.length = 0;
    window.position = 0;
    WalkHeaders(archive, path, prefix, window);
    // This puts the file where direct reads would have left it. A seek error is reported only when
    // the walk itself ended cleanly.
    const int32_t rc = SeekDiskFile(&archive->file, window.position);
    if (rc != 0 && ArchiveError == 0) ArchiveError = rc;
}

Archive* ArchiveOpen(const char* path, bool prefixWithArchiveName) {
    ArchiveError = 0;
    Archive* archive = new (std::nothrow) Archive{};
    if (archive == nullptr) {
        ArchiveError = ArchiveNoMemoryArchive;
        return nullptr;
    }
    archive->file.fd = -1;
    // The record joins the chain before the file is opened, and it is unlinked again if opening
    // fails.
    Archive** link = &ArchiveList;
    while (*link != nullptr) link = &(*link)->next;
    *link = archive;

    const int32_t rc = OpenDiskFile(&archive->file, path);
    if (rc != 0) {
        Unlink(archive);
        delete archive;
        ArchiveError = rc;
        return nullptr;
    }
    WalkLocalHeaders(archive, path, prefixWithArchiveName);
    // The walk's code is saved here, because ArchiveError is cleared before the checkpoint read.
    archive->walkError = ArchiveError;
    uint64_t walkEnd = 0;
    // The position the walk left is remembered, because reading the end record seeks elsewhere.
    const int32_t tellCode = TellDiskFile(&archive->file, &walkEnd);

    ArchiveError = 0;
    ReadCheckpointBlockOfFile(archive);
    archive->checkpointError = ArchiveError;

    // The caller's ArchiveError reflects only restoring that position. The walk and checkpoint
    // outcomes are seen through walkError, checkpointError and endsEarly.
    ArchiveError = tellCode != 0 ? tellCode : SeekDiskFile(&archive->file, walkEnd);
    return archive;
}
