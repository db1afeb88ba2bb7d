// archive/archive.h: the ZIP-layout data archive: its directory of members, the resume
// checkpoints kept in its comment, name lookup across every open archive, and the last-error code.
#pragma once
#include <cstdint>

#include "platform/files.h"

// Codes of ArchiveError besides the file system's own (errno values, passed through unchanged).
constexpr int32_t ArchiveNotFound = 2;           // name neither on disk nor in an open archive
constexpr int32_t ArchiveNoArchive = 300;        // ArchiveClose without an archive
constexpr int32_t ArchiveNoMemory = 301;         // a member or checkpoint record
constexpr int32_t ArchiveNoMemoryArchive = 302;  // the archive record
constexpr int32_t ArchiveNotOpen = 303;          // DataFile operation on a closed handle
constexpr int32_t ArchiveSeekPastEnd = 304;      // DataFileSeek beyond the member's size
constexpr int32_t ArchiveBadSignature = 306;     // no local header where one was expected
constexpr int32_t ArchiveNameTooLong = 307;      // local header name longer than 255 bytes
constexpr int32_t ArchiveExtraTooLong = 308;     // local header extra field longer than 255 bytes
constexpr int32_t ArchiveDataTruncated = 310;    // compressed data ran out before the range
constexpr int32_t ArchiveDataMalformed = 311;    // malformed compressed data or checkpoint
constexpr int32_t ArchiveBadMethod = 312;        // method other than 0 (stored) and 8 (deflated)
constexpr int32_t ArchiveNoCheckpoints = 313;    // the archive comment is not a checkpoint block
constexpr int32_t ArchiveStreamTooLarge = 314;   // MemberOpen: member larger than StreamBuffer
constexpr int32_t ArchiveTooManyMembers = 315;   // a local header after MaxArchiveMembers members
// A member read whole whose bytes differ from the checksum its header gives; recorded in
// MemberFaults only (archive/member_stream.h), never in ArchiveError.
constexpr int32_t ArchiveBadChecksum = 316;

constexpr int MaxMemberName = 255;   // bytes of a stored name
constexpr int EndRecordScan = 1500;  // tail bytes searched for the end record
// Members one archive registers: the most a ZIP directory can count. The walk stops at the next
// local header with 315, so that a file of back-to-back empty headers cannot take memory without
// end; the members before it stay usable.
constexpr int32_t MaxArchiveMembers = 65535;

// A point at which DEFLATE decoding of a member can resume.
struct Checkpoint {
    uint32_t compressedOffset;  // from the member's dataOffset: first compressed byte not yet fetched
    uint32_t windowOrigin;      // uncompressed position of window byte 0
    uint16_t bitBuffer;         // fetched, unconsumed bits; the next bit is bit 0
    uint8_t bitCount;           // valid bits in bitBuffer; above 16 is malformed
    uint16_t windowPos;         // next write position in the window; 32768 or more is malformed
    uint16_t presetLength;      // bytes of preset
    uint8_t* preset;            // owned; chunks of (u16 offset, u16 count, count bytes), little-endian
    Checkpoint* next;
};

struct ArchiveMember {
    char* name;           // owned, nul-terminated; as stored (prefixed with the option)
    uint16_t nameLength;  // bytes of name, without the nul
    uint16_t method;      // 0 stored, 8 deflated; others refused when read (312)
    uint32_t dataOffset;  // absolute file offset of the first data byte
    uint32_t compressedSize;
    uint32_t size;            // uncompressed
    uint32_t checksum;        // CRC-32 of the uncompressed bytes, as the header gives it
    bool checksumKnown;       // false when the header leaves it to a data descriptor (flag bit 3)
    Checkpoint* checkpoints;  // owned, in block order; null when none
    ArchiveMember* next;
};

struct Archive {
    PlatformFile file;       // open for reading from ArchiveOpen to ArchiveClose
    ArchiveMember* members;  // in local-header order
    Archive* next;           // in ArchiveList
    // Why ArchiveOpen stopped early, kept because ArchiveError is cleared again before it
    // returns: the code that ended the header walk (0 when it reached the central directory or
    // the end of the file: 306, 307, 308, 315, 301 or errno) and that of the checkpoint block
    // (313 when the comment is absent or foreign, 301, or errno).
    int32_t walkError;
    int32_t checkpointError;
    // The walk ran into the end of the file (inside a header, inside a member's data or between
    // members) rather than reaching the central directory: the file is cut short.
    bool endsEarly;
};

extern Archive* ArchiveList;  // open archives in opening order; lookups visit them in this order
extern int32_t ArchiveError;  // last-error code; 0 when the last operation succeeded

// Start-up: empties the list and registers ArchiveCloseAll to run at process exit.
void InitArchive();

// Opens path, reads its members and checkpoint block and appends it to ArchiveList. Returns
// nullptr only when the file cannot be opened (ArchiveError = errno) or the record cannot be
// allocated (302). A damaged file yields the members before the damage.
// prefixWithArchiveName: members are registered as "<base name of path>\<stored name>".
Archive* ArchiveOpen(const char* path, bool prefixWithArchiveName);

// Releases members and checkpoints, closes the file and unlinks the archive; nullptr sets 300.
// No DataFile of this archive may still be open.
void ArchiveClose(Archive* archive);

// Closes every archive still open, in list order.
void ArchiveCloseAll();

// Parses a checkpoint block ("QIV" + entries) and attaches its checkpoints to archive's members.
// Not "QIV": 313 and nothing attached. A record running past length ends the parse.
void ReadCheckpointBlock(Archive* archive, const uint8_t* bytes, uint32_t length);

// The member whose normalised name equals name's, first archive then first member winning;
// false when none. Either out pointer may be null.
bool FindMember(const char* name, Archive** archiveOut, ArchiveMember** memberOut);

// In place: '/' -> '\', a..z -> A..Z, every other byte unchanged; nothing trimmed or collapsed.
void NormaliseName(char* name);

// True when both names normalise to the same bytes (and the same length).
bool NamesMatch(const char* a, uint32_t aLength, const char* b, uint32_t bLength);

// Returns ArchiveError and clears it.
int32_t ArchiveLastError();
