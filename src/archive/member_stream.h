// archive/member_stream.h: reading the show's files by name: a loose file on disk first, else a
// member of an open archive; whole files read into one shared buffer for the loaders.
//
// How a loader reads a file:
//
//     MemberStream s;
//     MemberOpen(&s, "all\\up.vey");   // the whole file into StreamBuffer; s.size bytes, s.pos = 0
//     uint8_t header[18];
//     MemberRead(&s, header, 18);      // copies 18 bytes at s.pos, then s.pos += 18
//     MemberPos(&s, 768);              // absolute position (s.pos = 768)
//     MemberSkip(&s, 4);               // relative (s.pos += 4)
//     ... while (s.pos < s.size) ...   // size and pos are plain fields, read them directly
//     MemberClose(&s);                 // releases nothing; the bytes stay until the next open
//
// - A name is "dir\file.ext"; '\' and '/' both separate directories. On disk each component is
//   matched ignoring ASCII case when the exact path is absent; directories are never files.
//   In the archives the whole name is compared ignoring ASCII case, '/' equal to '\'.
// - Failure is silent: a name found nowhere gives size 0 (ArchiveError says why, nobody needs to
//   read it). Every read then yields zeros.
// - Bytes outside [0, size) read as zero: MemberRead past the end (or at a negative pos) fills
//   those bytes of destination with 0 and still advances pos by n. Nothing is ever read or
//   written outside StreamBuffer.
// - A file larger than StreamBufferSize gives its first StreamBufferSize bytes (size is capped)
//   and ArchiveError = 314. A member that cannot be read whole (damaged data, method other than
//   0 and 8) keeps its stated size but reads as zeros, with the reason in ArchiveError; a deflated
//   stream that simply ends early gives what it holds followed by zeros.
// - Only the most recently opened stream holds data: MemberOpen overwrites StreamBuffer. Copy
//   out what must outlive the next MemberOpen. Streams stay readable after ArchiveClose.
#pragma once
#include <cstdint>

#include "archive/archive.h"
#include "platform/files.h"

constexpr int32_t StreamBufferSize = 512000;

// The one buffer every member stream reads into; bytes past the current stream's size are 0.
extern uint8_t StreamBuffer[StreamBufferSize];

// A file read whole into StreamBuffer. The caller owns it; nothing to release.
struct MemberStream {
    int32_t size;  // valid bytes at the start of StreamBuffer, 0..StreamBufferSize
    int32_t pos;   // offset in StreamBuffer of the next byte to read; may be set past size
};

// The files MemberOpen could not give as they are, one entry per name ('\' written as '/', matched
// ignoring ASCII case), in the order first opened: found nowhere (ArchiveNotFound), a read that
// failed (310, 311, 312 or errno), a file larger than StreamBuffer (314), a member whose bytes
// differ from its header's checksum (ArchiveBadChecksum). The stream holds what is said above
// either way; the list only says why. Entries past MaxMemberFaults are dropped.
constexpr int32_t MaxMemberFaults = 32;
struct MemberFault {
    char name[64];  // cut to 63 characters
    int32_t code;
};
extern MemberFault MemberFaults[MaxMemberFaults];
extern int32_t MemberFaultCount;
// Empties the list.
void ClearMemberFaults();

// Start-up: clears StreamBuffer and the list of faults.
void InitMemberStreams();

// Reads the whole file or member named name into StreamBuffer; stream->pos = 0.
void MemberOpen(MemberStream* stream, const char* name);
// Copies n bytes from stream->pos to destination (zeros outside [0, size)); stream->pos += n.
// n <= 0 copies nothing and leaves pos alone.
void MemberRead(MemberStream* stream, void* destination, int32_t n);
// stream->pos = position (absolute).
void MemberPos(MemberStream* stream, int32_t position);
// stream->pos += n.
void MemberSkip(MemberStream* stream, int32_t n);
// Nothing to release; present so every open has its close.
void MemberClose(MemberStream* stream);

// A handle on a disk file or an archive member, for reads at any position.
enum DataFileKind : uint8_t { DataFileClosed = 0, DataFileDisk = 1, DataFileMember = 2 };

// Created by DataFileOpen for a member: copies of the member's fields and a borrowed list.
struct MemberCursor {
    Archive* archive;  // borrowed; the handle must be closed before ArchiveClose
    uint16_t method;
    uint32_t dataOffset;
    uint32_t compressedSize;
    uint32_t size;                  // uncompressed
    uint32_t position;              // next byte to read, 0..size
    uint32_t checksum;              // the member's CRC-32 from its header
    bool checksumKnown;
    const Checkpoint* checkpoints;  // borrowed from the member
};

struct DataFile {
    DataFileKind kind;
    PlatformFile disk;    // kind disk
    MemberCursor cursor;  // kind member
};

// Opens name: a disk file first, else FindMember. Failure (2, or errno) leaves it closed.
void DataFileOpen(DataFile* file, const char* name);
// The disk file's length (capped at 0xFFFFFFFF) or the member's size; 0 when closed.
uint32_t DataFileSize(DataFile* file);
// The current position; 0 when closed.
uint32_t DataFilePos(DataFile* file);
// Member: position > size sets 304 and leaves the position. Closed: 303.
void DataFileSeek(DataFile* file, uint32_t position);
// Reads up to count bytes at the position; *delivered = bytes placed (untouched when count is 0
// or on failure). A deflated member that ends early still succeeds with fewer bytes delivered
// and the position advanced by count (limited to size). Failure leaves the position unchanged:
// 303, 310, 311, 312 or errno.
void DataFileRead(DataFile* file, void* destination, uint32_t count, uint32_t* delivered);
// Closes the disk file or drops the cursor; the handle becomes closed. Closed: 303.
void DataFileClose(DataFile* file);
