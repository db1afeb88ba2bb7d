// archive/member_stream.cpp: data files (a disk file or an archive member, read at any
// position) and member streams (a whole file in the shared buffer, parsed from memory).
#include "archive/member_stream.h"

#include <cstring>

#include "archive/inflate.h"
#include "core/numbers.h"

// Shared by every MemberStream; MemberOpen keeps each byte past the newly read ones at zero, so a
// stream's size can exceed what was actually read without older data showing through.
uint8_t StreamBuffer[StreamBufferSize];

// Bytes at the start of StreamBuffer that may be other than zero: the next open clears only
// those its own stream does not cover.
static uint32_t StreamBufferUsed = 0;

// Filled only by NoteMemberFault, in first-seen order; only the first MemberFaultCount entries are
// valid.
MemberFault MemberFaults[MaxMemberFaults];
int32_t MemberFaultCount = 0;

// Only the count is reset; old names stay in the array past the count and are overwritten by later
// faults.
void ClearMemberFaults() { MemberFaultCount = 0; }

void InitMemberStreams() {
    std::memset(StreamBuffer, 0, sizeof StreamBuffer);
    StreamBufferUsed = 0;
    ClearMemberFaults();
}

// The name is copied into the next free slot before the duplicate check, so a duplicate leaves
// that slot written but uncounted and only the first code for a name is kept. A null name or a
// full list records nothing.
static void NoteMemberFault(const char* name, int32_t code) {
    if (name == nullptr || MemberFaultCount >= MaxMemberFaults) return;
    MemberFault& fault = MemberFaults[MemberFaultCount];
    size_t n = 0;
    for (; name[n] != '\0' && n < sizeof fault.name - 1; n++) fault.name[n] = name[n] == '\\' ? '/' : name[n];
    fault.name[n] = '\0';
    for (int32_t i = 0; i < MemberFaultCount; i++) {
        if (NamesMatch(MemberFaults[i].name, static_cast<uint32_t>(std::strlen(MemberFaults[i].name)), fault.name,
                       static_cast<uint32_t>(n)))
            return;
    }
    fault.code = code;
    MemberFaultCount++;
}

// The handle is marked closed and its descriptor set to -1 before any lookup, so each failure path
// below leaves a closed handle with the reason in ArchiveError. A loose disk file wins over an
// archive member of the same name.
void DataFileOpen(DataFile* file, const char* name) {
    ArchiveError = 0;
    file->kind = DataFileClosed;
    file->disk.fd = -1;
    if (name == nullptr) {
        ArchiveError = ArchiveNotFound;
        return;
    }
    char path[MaxDiskPath];
    if (FindDiskFile(name, path, MaxDiskPath)) {
        const int32_t rc = OpenDiskFile(&file->disk, path);
        if (rc != 0) {
            ArchiveError = rc;
            return;
        }
        file->kind = DataFileDisk;
        return;
    }
    Archive* archive = nullptr;
    ArchiveMember* member = nullptr;
    if (ArchiveList == nullptr || !FindMember(name, &archive, &member)) {
        ArchiveError = ArchiveNotFound;
        return;
    }
    // The cursor copies the member's fields and starts at position 0; the checkpoint list is a
    // pointer into the member, not a copy.
    MemberCursor* cursor = &file->cursor;
    cursor->archive = archive;
    cursor->method = member->method;
    cursor->dataOffset = member->dataOffset;
    cursor->compressedSize = member->compressedSize;
    cursor->size = member->size;
    cursor->position = 0;
    cursor->checksum = member->checksum;
    cursor->checksumKnown = member->checksumKnown;
    cursor->checkpoints = member->checkpoints;
    file->kind = DataFileMember;
}

// Closed handles and failed size queries both report 0; a disk length over 32 bits reports
// 0xFFFFFFFF.
uint32_t DataFileSize(DataFile* file) {
    if (file->kind == DataFileMember) return file->cursor.size;
    if (file->kind != DataFileDisk) return 0;
    uint64_t size = 0;
    if (SizeDiskFile(&file->disk, &size) != 0) return 0;
    return size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
}

uint32_t DataFilePos(DataFile* file) {
    if (file->kind == DataFileMember) return file->cursor.position;
    if (file->kind != DataFileDisk) return 0;
    uint64_t position = 0;
    if (TellDiskFile(&file->disk, &position) != 0) return 0;
    return position > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(position);
}

// For a member only the cursor moves: position == size is accepted, and reads there deliver 0
// bytes.
void DataFileSeek(DataFile* file, uint32_t position) {
    ArchiveError = 0;
    if (file->kind == DataFileDisk) {
        ArchiveError = SeekDiskFile(&file->disk, position);
    } else if (file->kind == DataFileMember) {
        if (position > file->cursor.size) {
            ArchiveError = ArchiveSeekPastEnd;
        } else {
            file->cursor.position = position;
        }
    } else {
        ArchiveError = ArchiveNotOpen;
    }
}

// The checkpoint with the greatest windowOrigin strictly below position (the first of equals),
// or null: decoding then starts at the beginning of the stream.
static const Checkpoint* ChooseCheckpoint(const Checkpoint* list, uint32_t position) {
    const Checkpoint* best = nullptr;
    for (const Checkpoint* c = list; c != nullptr; c = c->next) {
        // With origins 0, 32768 and 65536 and position 40000 the 32768 checkpoint wins; at
        // position 32768 that one is not strictly below, so the 0 one is chosen, and at position 0
        // none qualifies.
        if (c->windowOrigin < position && (best == nullptr || c->windowOrigin > best->windowOrigin)) best = c;
    }
    return best;
}

// Stored members (method 0) are read straight from the archive file; anything else goes to
// InflateRange, which decodes afresh from the chosen checkpoint, or the stream's start, on every
// call.
static void ReadMember(MemberCursor* cursor, void* destination, uint32_t count, uint32_t* delivered) {
    if (cursor->position >= cursor->size) {
        *delivered = 0;
        return;
    }
    // Clamps to the bytes left: size 100, position 90, count 50 reads 10.
    if (count > cursor->size - cursor->position) count = cursor->size - cursor->position;
    PlatformFile* file = &cursor->archive->file;
    if (cursor->method == 0) {
        int32_t rc = SeekDiskFile(file, static_cast<uint64_t>(cursor->dataOffset) + cursor->position);
        uint32_t got = 0;
        if (rc == 0) rc = ReadDiskFile(file, destination, count, &got);
        cursor->position += got;
        *delivered = got;
        if (rc != 0) ArchiveError = rc;
        return;
    }
    // Zero-initialised, so with no checkpoint below position this is the stream's start with no
    // preset and no primed bits.
    ResumeState resume = {};
    if (const Checkpoint* c = ChooseCheckpoint(cursor->checkpoints, cursor->position)) {
        resume.compressedOffset = c->compressedOffset;
        resume.bitBuffer = c->bitBuffer;
        resume.bitCount = c->bitCount;
        resume.windowPos = c->windowPos;
        resume.preset = c->preset;
        resume.presetLength = c->presetLength;
        resume.windowOrigin = c->windowOrigin;
    }
    uint32_t placed = 0;
    const int result = InflateRange(file, cursor->dataOffset, cursor->compressedSize, cursor->method, &resume,
                                    cursor->position, count, static_cast<uint8_t*>(destination), &placed);
    // Translates the decoder's codes into ArchiveError values; InflateOk leaves the 0 that
    // DataFileRead set.
    if (result == InflateBadMethod)
        ArchiveError = ArchiveBadMethod;
    else if (result == InflateMalformed)
        ArchiveError = ArchiveDataMalformed;
    else if (result == InflateTruncated)
        ArchiveError = ArchiveDataTruncated;
    else if (result == InflateNoMemory)
        ArchiveError = ArchiveNoMemory;
    // On any failure *delivered and position are left as they were.
    if (result != InflateOk) return;
    *delivered = placed;
    // Advances by the whole count even when the stream ended early, so a short member never
    // makes a reader loop on the same position.
    cursor->position += count;
    // count was already clamped to size - position above, so this only guards the limit.
    if (cursor->position > cursor->size) cursor->position = cursor->size;
}

// ArchiveError is reset on every call; a zero count returns before *delivered is written.
void DataFileRead(DataFile* file, void* destination, uint32_t count, uint32_t* delivered) {
    ArchiveError = 0;
    if (count == 0) return;
    if (file->kind == DataFileDisk) {
        uint32_t got = 0;
        const int32_t rc = ReadDiskFile(&file->disk, destination, count, &got);
        *delivered = got;
        if (rc != 0) ArchiveError = rc;
    } else if (file->kind == DataFileMember) {
        ReadMember(&file->cursor, destination, count, delivered);
    } else {
        ArchiveError = ArchiveNotOpen;
    }
}

// A member handle has nothing to release; a handle already closed reports ArchiveNotOpen, and
// every path ends closed.
void DataFileClose(DataFile* file) {
    ArchiveError = 0;
    if (file->kind == DataFileDisk) {
        const int32_t rc = CloseDiskFile(&file->disk);
        if (rc != 0) ArchiveError = rc;
    } else if (file->kind != DataFileMember) {
        ArchiveError = ArchiveNotOpen;
    }
    file->kind = DataFileClosed;
}

// One DataFile open, one read of up to StreamBufferSize bytes, one close. The first nonzero error
// among open, read and close wins, then size over the buffer, then a short stored member, then a
// checksum mismatch; at most one fault is recorded per open.
void MemberOpen(MemberStream* stream, const char* name) {
    DataFile file;
    DataFileOpen(&file, name);
    const uint32_t size = DataFileSize(&file);
    // A 600000-byte file gives fits 512000 and, if nothing else failed, ArchiveStreamTooLarge
    // after the close.
    const uint32_t fits = size < static_cast<uint32_t>(StreamBufferSize) ? size : StreamBufferSize;
    uint32_t got = 0;
    // A failed open leaves the handle closed with size 0, so fits is 0 and this open error is the
    // one reported.
    int32_t code = ArchiveError;
    bool checksumDiffers = false;
    bool storedCutShort = false;  // a stored member whose data the file ends inside
    if (file.kind != DataFileClosed) {
        if (fits > 0) {
            DataFileRead(&file, StreamBuffer, fits, &got);
            code = ArchiveError;
            // A failed read leaves an unknown part written: none of it is trusted.
            if (code != 0) got = 0;
        }
        // A member read whole is checked against its header; a short stream differs too.
        checksumDiffers = code == 0 && file.kind == DataFileMember && file.cursor.checksumKnown &&
                          size == fits && Checksum(StreamBuffer, got) != file.cursor.checksum;
        // Only stored members are flagged for a short read; a deflated member that ends early
        // reads short without an error.
        storedCutShort = code == 0 && file.kind == DataFileMember && file.cursor.method == 0 && got < fits;
        DataFileClose(&file);
        // Close resets ArchiveError, so its result counts only when open and read were clean.
        if (code == 0) code = ArchiveError;
        if (code == 0 && size > fits) code = ArchiveStreamTooLarge;
    }
    if (code != 0) {
        NoteMemberFault(name, code);
    } else if (storedCutShort) {
        NoteMemberFault(name, ArchiveDataTruncated);
    } else if (checksumDiffers) {
        NoteMemberFault(name, ArchiveBadChecksum);
    }
    // Nothing of an earlier stream shows through a short or failed read; a failed read may have
    // written as far as it was asked to.
    const uint32_t written = StreamBufferUsed > fits ? StreamBufferUsed : fits;
    // The last stream used 1000 bytes and this one fits 400 but got 300: bytes 300 to 999 are
    // cleared, leaving everything past got zero.
    if (written > got) std::memset(StreamBuffer + got, 0, written - got);
    // Only the first got bytes can be nonzero now, which is all the next open must clear.
    StreamBufferUsed = got;
    // Set last because DataFileClose overwrote it.
    ArchiveError = code;
    // size is fits even when fewer bytes arrived or the read failed; those bytes read back as
    // zero.
    stream->size = static_cast<int32_t>(fits);
    stream->pos = 0;
}

// Works in 64 bits so pos + n cannot overflow, and copies only the overlap of [pos, pos + n) with
// the valid bytes: pos -4, n 10, size 100 zeroes 4 bytes, then copies bytes 0 to 5.
void MemberRead(MemberStream* stream, void* destination, int32_t n) {
    if (n <= 0) return;
    uint8_t* out = static_cast<uint8_t*>(destination);
    const int64_t from = stream->pos;
    const int64_t to = from + n;
    int64_t size = stream->size;
    // size is capped again, so a size field set by hand still never reads past StreamBuffer.
    if (size > StreamBufferSize) size = StreamBufferSize;
    const int64_t lo = from > 0 ? from : 0;
    const int64_t hi = to < size ? to : size;
    if (hi <= lo) {
        std::memset(out, 0, static_cast<size_t>(n));
    } else {
        std::memset(out, 0, static_cast<size_t>(lo - from));
        std::memcpy(out + (lo - from), StreamBuffer + lo, static_cast<size_t>(hi - lo));
        std::memset(out + (hi - from), 0, static_cast<size_t>(to - hi));
    }
    // pos wraps like a 32-bit register instead of overflowing.
    stream->pos = WrapAdd(stream->pos, n);
}

// No range check: any position is allowed, and reads outside [0, size) give zeros.
void MemberPos(MemberStream* stream, int32_t position) { stream->pos = position; }

void MemberSkip(MemberStream* stream, int32_t n) { stream->pos = WrapAdd(stream->pos, n); }

void MemberClose(MemberStream*) {}
