// tools/peek/peek.h: the views of yrd-peek, one per kind of data, and what they share.
//
// Every view ends with a one-line error naming the file and a non-zero exit code when it cannot
// do what was asked (a folder, an unreadable file, a file of another kind, a member that cannot
// be read whole), and warns, on standard error, where the show's readers would cut or misread
// what they are given.
#pragma once
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "archive/archive.h"

// yrd-peek ARCHIVE                    lists the members
// yrd-peek ARCHIVE MEMBER OUTFILE     writes one member's bytes
int PeekArchive(int argc, char** argv);

// yrd-peek picture ... (arguments after the verb)
int PeekPicture(int argc, char** argv);

// yrd-peek mesh ... (arguments after the verb)
int PeekMesh(int argc, char** argv);

// Larger inputs are refused rather than read: no file of the show comes near.
constexpr uint64_t MaxInputBytes = 256u << 20;

// The whole file at path; false after a line on standard error (missing, unreadable, a folder,
// not a plain file, too large).
bool ReadInputFile(const char* path, std::vector<uint8_t>& bytes);

// The file at path mapped read-only, for archives: pages are read as the walk touches them, so an
// archive of many small headers costs memory for the headers the walk reads, not for the whole
// file. False after a line on standard error, as ReadInputFile.
struct MappedInput {
    const uint8_t* data = nullptr;  // nullptr for an empty file
    uint64_t size = 0;
    std::span<const uint8_t> Bytes() const { return {data, static_cast<size_t>(size)}; }
};
bool MapInputFile(const char* path, MappedInput& input);
void UnmapInputFile(MappedInput& input);

// Member name read whole from the archive at path itself (a loose file of that name does not
// stand in), as the show's archive layer reads it; false after a line on standard error saying
// why in words (no such member, sizes in a data descriptor, an unknown method, sizes the file
// cannot hold, data that ends early or is damaged). A member larger than the show's member buffer
// is read whole, with a warning.
bool ReadArchiveMember(const char* archivePath, const char* name, std::vector<uint8_t>& bytes);

// What an archive-layer code (ArchiveError, walkError, checkpointError) means, in words.
const char* ArchiveCodeText(int32_t code);

// The local headers as the archive layer walks them, read independently from the file's bytes,
// with what the layer does not keep (the flags).
struct LocalHeader {
    uint64_t offset = 0;      // of the header
    uint64_t dataOffset = 0;  // of the member's data
    uint16_t flags = 0;       // bit 3: sizes in a data descriptor after the data
    uint16_t method = 0;
    uint32_t compressedSize = 0;
    uint32_t size = 0;
    std::vector<uint8_t> name;
};
struct HeaderWalk {
    std::vector<LocalHeader> headers;  // the members the layer registers
    uint64_t stop = 0;                 // where the walk ended
    int32_t code = 0;                  // 0: a normal end; else 306, 307, 308 or 315
    uint32_t length = 0;               // the name or extra length behind 307 and 308
};
HeaderWalk WalkLocalHeaders(std::span<const uint8_t> file);

// The end record and its comment: found anywhere a comment could put it, and whether it lies in
// the tail the archive layer scans (EndRecordScan bytes).
struct CommentPlace {
    bool found = false;
    bool seenByReader = false;
    uint64_t recordOffset = 0;
    uint32_t length = 0;  // of the comment
};
CommentPlace FindArchiveComment(std::span<const uint8_t> file);

// One line on standard error: path is not a ZIP-layout archive, with its first bytes.
void ExplainNotAnArchive(const char* path, std::span<const uint8_t> file);
// One line to out saying where and why the header walk stopped early; nothing for a normal end.
void ExplainWalkStop(const HeaderWalk& walk, std::FILE* out);
