// lib/zip_writer.cpp: the archive writer for tests and data makers.
#include "lib/zip_writer.h"

#include <zlib.h>

#include <cstdio>
#include <algorithm>
#include <cstring>

// The deflate history size; checkpoint windows start at multiples of it.
constexpr uint32_t WindowSize = 32768;

static void PutU16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
static void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}
static void PutBytes(std::vector<uint8_t>& out, const uint8_t* p, size_t n) {
    if (n > 0) out.insert(out.end(), p, p + n);
}

// CRC-32 of the whole buffer through zlib, starting from 0.
static uint32_t Crc(const std::vector<uint8_t>& data) {
    return static_cast<uint32_t>(crc32(0L, data.data(), static_cast<uInt>(data.size())));
}

// windowBits -15 selects raw deflate with no zlib header or trailer. The output is sized from
// deflateBound plus slack so that one Z_FINISH call completes; any other result gives an empty
// vector, which callers treat as failure.
std::vector<uint8_t> DeflateRaw(const std::vector<uint8_t>& data, int level) {
    z_stream s{};
    if (deflateInit2(&s, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    std::vector<uint8_t> out(deflateBound(&s, static_cast<uLong>(data.size())) + 16);
    s.next_in = const_cast<Bytef*>(data.data());
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    if (rc != Z_STREAM_END) return {};
    return out;
}

ZipMember MakeStoredMember(const std::string& name, const std::vector<uint8_t>& data) {
    ZipMember m;
    m.name = name;
    m.method = 0;
    m.data = data;
    m.size = static_cast<uint32_t>(data.size());
    m.crc = Crc(data);
    return m;
}

// Bits are numbered from the least significant end of each byte, the order deflate packs them in.
static int BitAt(const std::vector<uint8_t>& bytes, uint64_t bit) {
    return (bytes[bit >> 3] >> (bit & 7)) & 1;
}

// A resume point at bit position bit of compressed, before uncompressed position outPos.
// False when it cannot be stored (the offset's low byte would be 0xFF and no room for 8 bits).
static bool MakeResumePoint(const std::vector<uint8_t>& compressed, uint64_t bit, uint32_t outPos,
                            ZipCheckpoint* c) {
    // offset rounds the bit position up to a whole byte, and count is the number of bits left
    // before that byte; for example bit 8195 gives offset 1025 and count 5.
    uint32_t offset = static_cast<uint32_t>((bit + 7) / 8);
    uint32_t count = offset * 8 - static_cast<uint32_t>(bit);
    if ((offset & 0xFF) == 0xFF) {
        // A record may not begin with 0xFF: take one more byte into the saved bits.
        if (offset >= compressed.size()) return false;
        offset++;
        count += 8;
    }
    if (count > 16) return false;
    uint32_t buffer = 0;
    // Copies those bits starting from bit, the first one into bit 0, as ZipCheckpoint.bitBuffer
    // expects.
    for (uint32_t i = 0; i < count; i++) buffer |= static_cast<uint32_t>(BitAt(compressed, bit + i)) << i;
    c->compressedOffset = offset;
    c->bitCount = static_cast<uint8_t>(count);
    c->bitBuffer = static_cast<uint16_t>(buffer);
    // For example outPos 70000 gives windowOrigin 65536 and windowPos 4464.
    c->windowOrigin = outPos / WindowSize * WindowSize;
    c->windowPos = static_cast<uint16_t>(outPos % WindowSize);
    c->preset.clear();
    return true;
}

// Chunk record: 16-bit target offset in the window, 16-bit byte count, then the bytes; empty
// chunks are left out. Counts here never exceed 32768, so they fit the field.
static void AddPresetChunk(std::vector<uint8_t>& preset, uint32_t offset, const uint8_t* p, uint32_t n) {
    if (n == 0) return;
    PutU16(preset, offset);
    PutU16(preset, n);
    PutBytes(preset, p, n);
}

// Block boundaries as bit positions and the output position at each; also the bit position of
// the final block's header and the stream's end in bits.
struct StreamShape {
    std::vector<uint64_t> bits;
    std::vector<uint32_t> outPos;
    uint64_t finalHeaderBit = 0;
    uint64_t endBit = 0;
    bool ok = false;
};

// Inflates with Z_BLOCK so zlib pauses at each block boundary. In data_type, the low six bits are
// the unused bits of the last input byte, 128 marks a boundary and 64 the end of the last block,
// so the exact bit position is total_in * 8 minus the unused bits.
static StreamShape ScanStream(const std::vector<uint8_t>& compressed, size_t size) {
    StreamShape shape;
    z_stream s{};
    if (inflateInit2(&s, -15) != Z_OK) return shape;
    // One byte more than expected, so a stream that yields extra output shows as total_out !=
    // size.
    std::vector<uint8_t> out(size + 1);
    s.next_in = const_cast<Bytef*>(compressed.data());
    s.avail_in = static_cast<uInt>(compressed.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    bool endSeen = false;
    for (;;) {
        const int rc = inflate(&s, Z_BLOCK);
        const uint64_t bit = static_cast<uint64_t>(s.total_in) * 8 - (s.data_type & 63);
        if (rc == Z_STREAM_END) {
            if (!endSeen) shape.endBit = bit;
            // Succeeds only when the stream ends having produced exactly size bytes.
            shape.ok = s.total_out == size;
            break;
        }
        if (rc != Z_OK) break;
        if ((s.data_type & 128) && (s.data_type & 64)) {
            // Just past the final block's end code, before the padding to a whole byte.
            shape.endBit = bit;
            endSeen = true;
        } else if (s.data_type & 128) {
            // Each boundary lies before a block header; the first one recorded is bit 0.
            shape.bits.push_back(bit);
            shape.outPos.push_back(static_cast<uint32_t>(s.total_out));
        }
    }
    inflateEnd(&s);
    // The last boundary seen is where the final block's header begins.
    if (!shape.bits.empty()) shape.finalHeaderBit = shape.bits.back();
    return shape;
}

// Uses the uncompressed bytes to fill each checkpoint's preset with the history that precedes its
// resume position.
std::vector<ZipCheckpoint> FindBlockBoundaries(const std::vector<uint8_t>& compressed,
                                               const std::vector<uint8_t>& data) {
    std::vector<ZipCheckpoint> found;
    const StreamShape shape = ScanStream(compressed, data.size());
    if (!shape.ok) return found;
    for (size_t i = 0; i < shape.bits.size(); i++) {
        const uint32_t u = shape.outPos[i];
        if (shape.bits[i] == 0) continue;  // the stream's start
        ZipCheckpoint c;
        if (!MakeResumePoint(compressed, shape.bits[i], u, &c)) continue;
        // For example a resume point at 70000 (origin 65536, windowPos 4464) gets
        // data[65536..70000) at offset 0 and 28304 bytes from data[37232..65536) at offset 4464,
        // filling the full 32768-byte window.
        if (c.windowOrigin > 0) {
            // History oldest first: the previous window's tail sits at windowPos onward.
            AddPresetChunk(c.preset, 0, data.data() + c.windowOrigin, c.windowPos);
            AddPresetChunk(c.preset, c.windowPos, data.data() + c.windowOrigin - WindowSize + c.windowPos,
                           WindowSize - c.windowPos);
        } else {
            // In the first window only the bytes since the stream start exist; windowPos 5000
            // gives one 5000-byte chunk at offset 0.
            AddPresetChunk(c.preset, 0, data.data(), c.windowPos);
        }
        found.push_back(c);
    }
    return found;
}

// Appends bits least significant first, opening a new zero byte every eighth bit; bit is the total
// written so far.
struct BitWriter {
    std::vector<uint8_t> bytes;
    uint64_t bit = 0;
    void Put(int b) {
        if ((bit & 7) == 0) bytes.push_back(0);
        if (b) bytes.back() |= static_cast<uint8_t>(1u << (bit & 7));
        bit++;
    }
};

// Each window's worth compressed on its own and the streams joined: the final-block flag of all
// but the last is cleared, and each stream starts right after the previous one's last bit.
static bool DeflateFreshWindows(const std::vector<uint8_t>& data, int level, ZipMember* m) {
    BitWriter w;
    std::vector<uint64_t> starts;
    size_t at = 0;
    // The do/while makes empty data still produce one empty stream.
    do {
        const size_t n = std::min<size_t>(WindowSize, data.size() - at);
        const std::vector<uint8_t> part(data.begin() + at, data.begin() + at + n);
        const std::vector<uint8_t> z = DeflateRaw(part, level);
        const StreamShape shape = ScanStream(z, part.size());
        if (!shape.ok) return false;
        const bool last = at + n == data.size();
        starts.push_back(w.bit);
        // Stops at endBit so each stream's padding to a whole byte is dropped and the next stream
        // begins at the following bit.
        for (uint64_t b = 0; b < shape.endBit; b++) {
            const bool finalFlag = b == shape.finalHeaderBit;
            // In a non-last part only the BFINAL flag is cleared: the first bit of the final
            // block's header, at finalHeaderBit.
            w.Put(finalFlag && !last ? 0 : BitAt(z, b));
        }
        at += n;
    } while (at < data.size());
    m->data = w.bytes;
    // One checkpoint at each stream start after the first, at output position i * 32768, so
    // windowPos is 0 and no preset is needed; starts that cannot be stored are skipped.
    for (size_t i = 1; i < starts.size(); i++) {
        ZipCheckpoint c;
        if (MakeResumePoint(m->data, starts[i], static_cast<uint32_t>(i * WindowSize), &c))
            m->checkpoints.push_back(c);
    }
    return true;
}

ZipMember MakeDeflatedMember(const std::string& name, const std::vector<uint8_t>& data, int level,
                             CheckpointMode mode) {
    ZipMember m;
    m.name = name;
    m.method = 8;
    m.size = static_cast<uint32_t>(data.size());
    m.crc = Crc(data);
    // If the fresh-window path fails, the member falls back to a single ordinary stream with no
    // checkpoints.
    if (mode == CheckpointMode::FreshWindows && DeflateFreshWindows(data, level, &m)) return m;
    m.data = DeflateRaw(data, level);
    if (mode == CheckpointMode::BlockBoundaries) {
        // Keeps the first boundary at or past each 32768 multiple; boundaries at 30000, 40000,
        // 50000 and 70000 keep 40000 and 70000.
        uint32_t next = WindowSize;
        for (const ZipCheckpoint& c : FindBlockBoundaries(m.data, data)) {
            const uint32_t u = c.windowOrigin + c.windowPos;
            if (u < next) continue;
            m.checkpoints.push_back(c);
            next = (u / WindowSize + 1) * WindowSize;
        }
    }
    return m;
}

// Layout: offset (4), window origin (4), bit buffer (2), bit count (1), a zero byte, windowPos
// (2), preset length (2), then the preset; 16 bytes plus the preset.
std::vector<uint8_t> EncodeCheckpoint(const ZipCheckpoint& c) {
    std::vector<uint8_t> r;
    PutU32(r, c.compressedOffset);
    PutU32(r, c.windowOrigin);
    PutU16(r, c.bitBuffer);
    r.push_back(c.bitCount);
    r.push_back(0);
    PutU16(r, c.windowPos);
    PutU16(r, static_cast<uint32_t>(c.preset.size()));
    PutBytes(r, c.preset.data(), c.preset.size());
    return r;
}

// Layout: "QIV", then for each member its name, a 0 byte, its records and a 0xFF end byte. Once a
// name no longer fits, the loop stops; single records that would not fit are dropped, keeping one
// byte for the 0xFF.
std::vector<uint8_t> BuildCheckpointBlock(const std::vector<ZipMember>& members) {
    constexpr size_t MaxComment = 65535;
    std::vector<uint8_t> block = {'Q', 'I', 'V'};
    for (const ZipMember& m : members) {
        if (m.checkpoints.empty()) continue;
        if (block.size() + m.name.size() + 2 > MaxComment) break;
        PutBytes(block, reinterpret_cast<const uint8_t*>(m.name.data()), m.name.size());
        block.push_back(0);
        for (const ZipCheckpoint& c : m.checkpoints) {
            // Checkpoints that would not fit the comment are left out.
            const std::vector<uint8_t> r = EncodeCheckpoint(c);
            if (block.size() + r.size() + 1 <= MaxComment) PutBytes(block, r.data(), r.size());
        }
        block.push_back(0xFF);
    }
    return block;
}

// Offsets from the first pass feed the central directory. All sizes and offsets are 32-bit, with
// flags 0, time 0 and version 20 throughout.
std::vector<uint8_t> BuildZip(const std::vector<ZipMember>& members, const std::vector<uint8_t>& comment) {
    std::vector<uint8_t> out;
    std::vector<uint32_t> offsets;
    for (const ZipMember& m : members) {
        offsets.push_back(static_cast<uint32_t>(out.size()));
        PutU32(out, 0x04034b50);
        PutU16(out, 20);
        PutU16(out, 0);
        PutU16(out, m.method);
        PutU16(out, 0);
        PutU16(out, 0x21);  // 1980-01-01
        PutU32(out, m.crc);
        PutU32(out, static_cast<uint32_t>(m.data.size()));
        PutU32(out, m.size);
        PutU16(out, static_cast<uint32_t>(m.name.size()));
        PutU16(out, 0);
        PutBytes(out, reinterpret_cast<const uint8_t*>(m.name.data()), m.name.size());
        PutBytes(out, m.data.data(), m.data.size());
    }
    const uint32_t centralStart = static_cast<uint32_t>(out.size());
    for (size_t i = 0; i < members.size(); i++) {
        const ZipMember& m = members[i];
        PutU32(out, 0x02014b50);
        PutU16(out, 20);
        PutU16(out, 20);
        PutU16(out, 0);
        PutU16(out, m.method);
        PutU16(out, 0);
        PutU16(out, 0x21);
        PutU32(out, m.crc);
        PutU32(out, static_cast<uint32_t>(m.data.size()));
        PutU32(out, m.size);
        PutU16(out, static_cast<uint32_t>(m.name.size()));
        PutU16(out, 0);
        PutU16(out, 0);
        PutU16(out, 0);
        PutU16(out, 0);
        PutU32(out, 0);
        PutU32(out, offsets[i]);
        PutBytes(out, reinterpret_cast<const uint8_t*>(m.name.data()), m.name.size());
    }
    const uint32_t centralSize = static_cast<uint32_t>(out.size()) - centralStart;
    // The comment is cut to 65535 bytes, the limit of its 16-bit length field.
    const size_t commentLength = std::min<size_t>(comment.size(), 65535);
    PutU32(out, 0x06054b50);
    PutU16(out, 0);
    PutU16(out, 0);
    PutU16(out, static_cast<uint32_t>(members.size()));
    PutU16(out, static_cast<uint32_t>(members.size()));
    PutU32(out, centralSize);
    PutU32(out, centralStart);
    PutU16(out, static_cast<uint32_t>(commentLength));
    PutBytes(out, comment.data(), commentLength);
    return out;
}

std::vector<uint8_t> BuildZipWithCheckpoints(const std::vector<ZipMember>& members) {
    bool any = false;
    for (const ZipMember& m : members) any = any || !m.checkpoints.empty();
    return BuildZip(members, any ? BuildCheckpointBlock(members) : std::vector<uint8_t>{});
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    // An empty vector writes nothing but still leaves an empty file.
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// Reads in 64 KB chunks until fread returns 0; an unreadable file gives the same empty result as
// an empty one.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return bytes;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return bytes;
}
