// lib/zip_writer.h: writes ZIP-layout archives the show reads: stored and deflated members and
// a "QIV" checkpoint block in the archive comment whose checkpoints are real resume points of
// the deflated streams, located with zlib at block boundaries.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ZipCheckpoint {
    uint32_t compressedOffset;    // first compressed byte not yet fetched, from the member's data
    uint32_t windowOrigin;        // uncompressed position of window byte 0 (multiple of 32768)
    uint16_t bitBuffer;           // unconsumed bits fetched before compressedOffset, next in bit 0
    uint8_t bitCount;             // 0..16
    uint16_t windowPos;           // uncompressed resume position - windowOrigin
    std::vector<uint8_t> preset;  // window chunks: u16 offset, u16 count, bytes
};

struct ZipMember {
    std::string name;           // stored as given
    uint16_t method = 0;        // 0 stored, 8 deflated (any value may be written)
    std::vector<uint8_t> data;  // bytes as stored in the archive
    uint32_t size = 0;          // uncompressed size written to the headers
    uint32_t crc = 0;
    std::vector<ZipCheckpoint> checkpoints;
};

enum class CheckpointMode {
    None,
    // Boundaries of an ordinary deflate stream: the first boundary at or after each multiple of
    // 32768 output bytes, with a preset restoring the whole window. A block of such checkpoints
    // is about 32 KB each, longer than the 1478-byte comment the archive reader finds.
    BlockBoundaries,
    // Each 32768-byte run compressed with a fresh history and the streams joined bit by bit, so
    // a resume point needs no preset (16 bytes a checkpoint); its unused bits still vary.
    FreshWindows,
};

// Raw DEFLATE of data (no zlib header), as zlib's deflate writes it.
std::vector<uint8_t> DeflateRaw(const std::vector<uint8_t>& data, int level);

ZipMember MakeStoredMember(const std::string& name, const std::vector<uint8_t>& data);
ZipMember MakeDeflatedMember(const std::string& name, const std::vector<uint8_t>& data, int level = 9,
                             CheckpointMode mode = CheckpointMode::None);

// Every block boundary of a raw DEFLATE stream inside it (not its start or end), as a checkpoint
// with its full window preset; data is the stream's uncompressed bytes.
std::vector<ZipCheckpoint> FindBlockBoundaries(const std::vector<uint8_t>& compressed,
                                               const std::vector<uint8_t>& data);

// "QIV" and one entry per member that has checkpoints.
std::vector<uint8_t> BuildCheckpointBlock(const std::vector<ZipMember>& members);
// One checkpoint record as the block stores it.
std::vector<uint8_t> EncodeCheckpoint(const ZipCheckpoint& checkpoint);

// Local headers with data, central directory and end record with comment (at most 65535 bytes).
std::vector<uint8_t> BuildZip(const std::vector<ZipMember>& members, const std::vector<uint8_t>& comment);
// BuildZip with the checkpoint block as comment (no comment when no member has checkpoints).
std::vector<uint8_t> BuildZipWithCheckpoints(const std::vector<ZipMember>& members);

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytes(const std::string& path);  // empty when unreadable
