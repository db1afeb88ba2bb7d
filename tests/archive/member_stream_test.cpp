// Data files and member streams: positions, ends, errors, DEFLATE ranges and resuming.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "helpers.h"

namespace {

// Pairs a DataFile with whether opening it worked; ok is false when DataFileOpen left the handle's
// kind at DataFileClosed, which is how a failed lookup shows.
struct Opened {
    DataFile file;
    bool ok;
};

// The returned struct carries the open handle, so the caller must pass o.file to DataFileClose
// when done.
Opened OpenFile(const char* name) {
    Opened o;
    DataFileOpen(&o.file, name);
    o.ok = o.file.kind != DataFileClosed;
    return o;
}

// Reads count bytes at position; returns the error code, fills out with delivered bytes.
int32_t ReadAt(const char* name, uint32_t position, uint32_t count, Bytes* out,
               uint32_t* posAfter = nullptr) {
    Opened o = OpenFile(name);
    if (!o.ok) return ArchiveError;
    // The seek's error is checked before reading, so a seek past the end returns
    // ArchiveSeekPastEnd without a read being tried.
    DataFileSeek(&o.file, position);
    if (ArchiveError != 0) return ArchiveError;
    // The 0xEE fill and the 0xFFFFFFFF count mark whatever the read leaves untouched, so bytes or
    // a count it never writes cannot match the expected data by chance.
    out->assign(count, 0xEE);
    uint32_t delivered = 0xFFFFFFFF;
    DataFileRead(&o.file, out->data(), count, &delivered);
    // ArchiveError is taken right after the read, because DataFilePos and DataFileClose come next
    // and a close can itself set the error.
    const int32_t code = ArchiveError;
    // Only a successful read trims out to the delivered count; on failure out keeps count bytes of
    // 0xEE.
    if (code == 0) out->resize(delivered);
    if (posAfter != nullptr) *posAfter = DataFilePos(&o.file);
    DataFileClose(&o.file);
    return code;
}

// Copies b[from, from + n); the caller keeps from + n within b.
Bytes Slice(const Bytes& b, size_t from, size_t n) { return Bytes(b.begin() + from, b.begin() + from + n); }

}  // namespace

// Stored and deflated 200000-byte members, one deflated at level 1, and an empty member of each
// method must all read back byte for byte.
TEST_F(ArchiveTest, WholeMembersReadBack) {
    const Bytes big = MakeData(200000, 3);
    ArchiveOpen(Write("a.zip", BuildZip({MakeStoredMember("s.bin", big), MakeDeflatedMember("d.bin", big),
                                         MakeDeflatedMember("d1.bin", big, 1), MakeStoredMember("e0", {}),
                                         MakeDeflatedMember("e8", {})},
                                        {}))
                    .c_str(),
                false);
    EXPECT_EQ(ReadWhole("s.bin"), big);
    EXPECT_EQ(ReadWhole("d.bin"), big);
    EXPECT_EQ(ReadWhole("d1.bin"), big);
    EXPECT_EQ(ReadWhole("e0"), Bytes{});
    EXPECT_EQ(ReadWhole("e8"), Bytes{});
}

// A damaged archive once lost its members without a word, or with a misleading one about the
// picture decoded from the zeros read. Each file that cannot be given as it is is listed once,
// with why; what the stream holds is unchanged.
TEST_F(ArchiveTest, MemberOpenListsWhatItCouldNotRead) {
    const Bytes data = MakeData(20000, 7);
    Bytes flipped = data;
    // One bit at byte 12345 is flipped in the stored copy only, so the member's checksum no longer
    // matches what it holds.
    flipped[12345] ^= 0x40;
    ZipMember changed = MakeStoredMember("pictures\\changed.vey", data);
    changed.data = flipped;  // the header keeps the checksum of data
    const ZipMember deflated = MakeDeflatedMember("cut.bin", data);
    // Member order is good, changed, stored, deflated; the cut cases below rely on it, since a cut
    // loses every member after the one it lands in.
    Bytes zip = BuildZip({MakeStoredMember("all/good.vey", data), changed, MakeStoredMember("stored.bin", data),
                          deflated},
                         {});
    // A loose file on disk, so asking for loose.bin adds no fault.
    ASSERT_TRUE(WriteBytes("loose.bin", data));
    const struct {
        const char* what;
        size_t keep;  // bytes of the archive kept
        std::vector<std::pair<const char*, int32_t>> faults;
    } cases[] = {
        {"whole", zip.size(), {{"pictures/changed.vey", ArchiveBadChecksum}, {"missing.bin", ArchiveNotFound}}},
        // Cut inside the deflated member's data, then inside the stored one before it.
        {"cut in a deflated member", zip.size() - deflated.data.size() / 2 - 120,
         {{"pictures/changed.vey", ArchiveBadChecksum},
          {"cut.bin", ArchiveDataTruncated},
          {"missing.bin", ArchiveNotFound}}},
        {"cut in a stored member", 3 * (30 + 12) + 2 * 20000 + 10,
         {{"pictures/changed.vey", ArchiveBadChecksum},
          {"stored.bin", ArchiveDataTruncated},
          {"cut.bin", ArchiveNotFound},
          {"missing.bin", ArchiveNotFound}}},
    };
    // Each case closes every archive and clears the fault list first, so the list compared below
    // holds this case's faults only.
    for (const auto& c : cases) {
        ArchiveCloseAll();
        ClearMemberFaults();
        Archive* archive =
            ArchiveOpen(Write("a.zip", Bytes(zip.begin(), zip.begin() + static_cast<long>(c.keep))).c_str(), false);
        ASSERT_NE(archive, nullptr);
        // The archive reports ending early exactly when bytes were cut off.
        EXPECT_EQ(archive->endsEarly, c.keep < zip.size()) << c.what;
        // The names mix case and both separators and ask for missing.bin twice. The expected list
        // still names each member once, in the form pictures/changed.vey, and in the order first
        // asked for. So lookups ignore case and separator style, and a repeated fault is not
        // listed again.
        for (const char* name : {"ALL\\GOOD.VEY", "pictures/changed.vey", "stored.bin", "cut.bin", "missing.bin",
                                 "loose.bin", "Pictures/Changed.vey", "missing.bin"}) {
            // Results are dropped here; only the faults these reads record are checked below.
            ReadWhole(name);
        }
        // A checksum mismatch is reported, yet the stream still gives the stored bytes as they
        // are.
        EXPECT_EQ(ReadWhole("pictures/changed.vey"), flipped) << c.what;
        std::vector<std::pair<std::string, int32_t>> listed;
        for (int32_t i = 0; i < MemberFaultCount; i++) listed.emplace_back(MemberFaults[i].name, MemberFaults[i].code);
        std::vector<std::pair<std::string, int32_t>> expected(c.faults.begin(), c.faults.end());
        EXPECT_EQ(listed, expected) << c.what;
    }
}

// Both a stored and a deflated member must treat the end alike: a read at the end delivers
// nothing, a read across it delivers only what is left, and a seek may reach the end but not pass
// it.
TEST_F(ArchiveTest, ReadsAtAndPastTheEnd) {
    const Bytes data = MakeData(70000, 4);
    ArchiveOpen(
        Write("a.zip", BuildZip({MakeStoredMember("s", data), MakeDeflatedMember("d", data)}, {})).c_str(),
        false);
    for (const char* name : {"s", "d"}) {
        Bytes out;
        uint32_t pos = 0;
        // Reading 100 bytes at exactly the size succeeds with zero bytes and leaves the position
        // at 70000.
        EXPECT_EQ(ReadAt(name, 70000, 100, &out, &pos), 0) << name;
        EXPECT_EQ(out.size(), 0u) << name;
        EXPECT_EQ(pos, 70000u) << name;
        // From 69990 only 10 bytes remain, so 10 are delivered and the position stops at the end,
        // not at 70090.
        EXPECT_EQ(ReadAt(name, 69990, 100, &out, &pos), 0) << name;
        EXPECT_EQ(out, Slice(data, 69990, 10)) << name;
        EXPECT_EQ(pos, 70000u) << name;
        Opened o = OpenFile(name);
        DataFileSeek(&o.file, 70000);
        EXPECT_EQ(ArchiveError, 0) << name;
        DataFileSeek(&o.file, 123);
        // A failed seek leaves the position where the previous seek put it, 123, and leaves the
        // size unchanged.
        DataFileSeek(&o.file, 70001);
        EXPECT_EQ(ArchiveError, ArchiveSeekPastEnd) << name;
        EXPECT_EQ(DataFilePos(&o.file), 123u) << name;
        EXPECT_EQ(DataFileSize(&o.file), 70000u) << name;
        DataFileClose(&o.file);
    }
}

// A handle whose open failed stays closed. Read, seek and close then report ArchiveNotOpen, the
// delivered count keeps its 77, and the size reads as 0.
TEST_F(ArchiveTest, ClosedHandleIsRefused) {
    DataFile f;
    DataFileOpen(&f, "nowhere");
    EXPECT_EQ(ArchiveError, ArchiveNotFound);
    // An open archive without that name does not change the outcome of the failed open.
    ArchiveOpen(Write("a.zip", BuildZip({MakeStoredMember("s", TextBytes("x"))}, {})).c_str(), false);
    DataFileOpen(&f, "nowhere");
    EXPECT_EQ(ArchiveError, ArchiveNotFound);
    uint8_t b[4];
    uint32_t got = 77;
    DataFileRead(&f, b, 4, &got);
    EXPECT_EQ(ArchiveError, ArchiveNotOpen);
    EXPECT_EQ(got, 77u);
    DataFileSeek(&f, 0);
    EXPECT_EQ(ArchiveError, ArchiveNotOpen);
    DataFileClose(&f);
    EXPECT_EQ(ArchiveError, ArchiveNotOpen);
    EXPECT_EQ(DataFileSize(&f), 0u);
}

TEST_F(ArchiveTest, DamagedDeflatedMembers) {
    const Bytes data = MakeData(50000, 5);
    const ZipMember good = MakeDeflatedMember("d", data);
    struct Case {
        const char* what;
        void (*damage)(Bytes& zip, size_t dataOffset, size_t csize);
        int32_t code;
    };
    // Each damage function gets the zip, the offset of the member's compressed data and its
    // compressed size.
    const Case cases[] = {
        {"truncated file", [](Bytes& z, size_t off, size_t cs) { z.resize(off + cs / 2); },
         ArchiveDataTruncated},
        {"block type 3", [](Bytes& z, size_t off, size_t) { z[off] = 0x07; }, ArchiveDataMalformed},
        {"stored length mismatch",
         [](Bytes& z, size_t off, size_t) {
             // With the final bit set and block type 0, the data starts with a stored DEFLATE
             // block. Its length is 5, but its complement field is also 5 instead of the one's
             // complement of 5, so the decoder must reject it as malformed.
             z[off] = 0x01;
             z[off + 1] = 5;
             z[off + 2] = 0;
             z[off + 3] = 5;
             z[off + 4] = 0;
         },
         ArchiveDataMalformed},
        {"method 6", [](Bytes& z, size_t, size_t) { z[8] = 6; }, ArchiveBadMethod},
        {"method 9", [](Bytes& z, size_t, size_t) { z[8] = 9; }, ArchiveBadMethod},
    };
    for (const Case& c : cases) {
        Bytes zip = BuildZip({good}, {});
        // The data starts after the 30-byte local header and the one-byte name "d".
        c.damage(zip, 30 + 1, good.data.size());
        Archive* a = ArchiveOpen(Write("a.zip", zip).c_str(), false);
        Bytes out;
        uint32_t pos = 0;
        Opened o = OpenFile("d");
        // Starting at 10, a failed read must leave the delivered count at its 99 and the position
        // at 10.
        DataFileSeek(&o.file, 10);
        uint32_t delivered = 99;
        out.resize(60000);
        DataFileRead(&o.file, out.data(), 60000, &delivered);
        EXPECT_EQ(ArchiveError, c.code) << c.what;
        EXPECT_EQ(delivered, 99u) << c.what;
        pos = DataFilePos(&o.file);
        EXPECT_EQ(pos, 10u) << c.what;
        DataFileClose(&o.file);
        // MemberOpen reports the same code as DataFileRead. Its size still comes from the header's
        // 50000, and the stream buffer's first byte is zero, not decoded data.
        MemberStream s;
        MemberOpen(&s, "d");
        EXPECT_EQ(ArchiveError, c.code) << c.what;
        EXPECT_EQ(s.size, 50000) << c.what;
        EXPECT_EQ(StreamBuffer[0], 0) << c.what;
        // Each case closes its archive, so the next ArchiveOpen starts without it.
        ArchiveClose(a);
    }
}

// Every method but deflate is refused with InflateBadMethod, even with a handle of -1 that names
// no file, and the delivered count is set to 0.
TEST(InflateRange, OtherMethodsTouchNothing) {
    PlatformFile none{-1};
    ResumeState resume = {};
    uint8_t out[4];
    uint32_t delivered = 5;
    for (uint16_t method : {0, 6, 9, 12}) {
        EXPECT_EQ(InflateRange(&none, 0, 10, method, &resume, 0, 4, out, &delivered), InflateBadMethod);
    }
    EXPECT_EQ(delivered, 0u);
}

TEST_F(ArchiveTest, ExactRangesMatchTheData) {
    const Bytes data = MakeData(150000, 6);
    ArchiveOpen(Write("a.zip", BuildZip({MakeDeflatedMember("d", data)}, {})).c_str(), false);
    std::mt19937 rng(6);
    // The fixed ranges hit single bytes at both ends and spans that start, end or straddle 32 KiB
    // multiples, DEFLATE's window size.
    std::vector<std::pair<uint32_t, uint32_t>> ranges = {{0, 1},         {0, 32768},     {32767, 2},
                                                         {32768, 32768}, {65535, 1},     {1, 149999},
                                                         {149999, 1},    {100000, 50000}};
    // The 40 random ranges come from a seeded generator, so every run repeats them. For example, a
    // start of 149990 gives a count from 1 to 10, so a range never runs past the member.
    for (int i = 0; i < 40; i++) {
        const uint32_t start = rng() % 150000;
        ranges.push_back({start, 1 + rng() % (150000 - start)});
    }
    for (const auto& [start, count] : ranges) {
        Bytes out;
        ASSERT_EQ(ReadAt("d", start, count, &out), 0) << start << "+" << count;
        EXPECT_TRUE(out == Slice(data, start, count)) << start << "+" << count;
    }
}

// Incompressible data cut short in the archive: a read succeeds as long as the window run that
// completes its range is whole, which proves the decoder stops there.
TEST_F(ArchiveTest, DecodingStopsAtTheWindowThatCompletesTheRange) {
    const Bytes data = MakeData(100000, 7, 100);
    const ZipMember m = MakeDeflatedMember("d", data);
    // A compressed size of at least 99000 for 100000 bytes confirms the data barely compresses, so
    // 38000 compressed bytes hold little more than the first 32768 bytes.
    ASSERT_GT(m.data.size(), 99000u);
    Bytes zip = BuildZip({m}, {});
    // After the 30-byte header and one-byte name, 38000 bytes of compressed data are kept and the
    // rest of the archive is dropped.
    zip.resize(30 + 1 + 38000);  // about 38000 compressed bytes: the first window and a little more
    ArchiveOpen(Write("a.zip", zip).c_str(), false);
    const struct {
        uint32_t start, count;
        int32_t code;
    } cases[] = {
        {0, 100, 0},
        {0, 32767, 0},
        {32000, 767, 0},
        {0, 32768, ArchiveDataTruncated},  // ends with a run: goes on to the next hand-over
        {32768, 1, ArchiveDataTruncated},
        {0, 100000, ArchiveDataTruncated},
    };
    for (const auto& c : cases) {
        Bytes out;
        EXPECT_EQ(ReadAt("d", c.start, c.count, &out), c.code) << c.start << "+" << c.count;
        // Bytes are compared only on success; a failed read leaves out filled with 0xEE.
        if (c.code == 0) {
            EXPECT_TRUE(out == Slice(data, c.start, c.count)) << c.start;
        }
    }
}

TEST_F(ArchiveTest, ShortStreamDeliversWhatItHasAndMovesOn) {
    // The headers claim more than the stream holds: not an error, fewer bytes delivered.
    const Bytes data = MakeData(1000, 8);
    ZipMember m = MakeDeflatedMember("d", data);
    // The header now claims 5000 bytes while the stream decodes to 1000.
    m.size = 5000;
    ArchiveOpen(Write("a.zip", BuildZip({m}, {})).c_str(), false);
    Bytes out;
    uint32_t pos = 0;
    // A 300-byte read at 900 delivers the 100 bytes that exist, yet the position moves by the 300
    // asked for, to 1200.
    EXPECT_EQ(ReadAt("d", 900, 300, &out, &pos), 0);
    EXPECT_EQ(out, Slice(data, 900, 100));
    EXPECT_EQ(pos, 1200u);
    MemberStream s;
    MemberOpen(&s, "d");
    // The stream's size follows the header's 5000. The 1000 decoded bytes fill the start of the
    // buffer, and byte 1000 is zero.
    EXPECT_EQ(s.size, 5000);
    EXPECT_EQ(0, std::memcmp(StreamBuffer, data.data(), 1000));
    EXPECT_EQ(StreamBuffer[1000], 0);
}

// A member whose first bytes are wrecked: reads that can start at a checkpoint still succeed,
// and give what the intact member gives from its start.
TEST_F(ArchiveTest, ReadsInsideDeflatedMemberResumeAtCheckpoints) {
    const Bytes data = MakeData(200000, 9);
    const ZipMember m = MakeDeflatedMember("d", data, 9, CheckpointMode::FreshWindows);
    // Level 9 with fresh windows on 200000 bytes must give 6 checkpoints; the cases below depend
    // on where they fall.
    ASSERT_EQ(m.checkpoints.size(), 6u);
    Bytes zip = BuildZipWithCheckpoints({m});
    Write("intact.zip", zip);
    // Offset 31 is the data start, after the 30-byte header and one-byte name, so the compressed
    // data's first 64 bytes are overwritten.
    for (size_t i = 0; i < 64; i++) zip[31 + i] = 0xFF;  // the first block becomes garbage
    Archive* wrecked = ArchiveOpen(Write("wrecked.zip", zip).c_str(), false);
    // The checkpoint block is still read from the damaged archive, so all six checkpoints are
    // available to resume from.
    ASSERT_EQ(CheckpointCount(wrecked->members), 6);
    const struct {
        uint32_t start, count;
        bool resumes;
    } cases[] = {
        {0, 10, false},    {32768, 10, false},  // a checkpoint at the position itself is not taken
        {32769, 10, true}, {40000, 100000, true}, {65537, 134463, true}, {199999, 1, true},
    };
    for (const auto& c : cases) {
        Bytes out;
        const int32_t code = ReadAt("d", c.start, c.count, &out);
        if (c.resumes) {
            EXPECT_EQ(code, 0) << c.start;
            const Bytes want = Slice(data, c.start, c.count);
            size_t i = 0;
            while (i < out.size() && i < want.size() && out[i] == want[i]) i++;
            EXPECT_TRUE(out == want) << c.start << " first difference at " << i << " of " << out.size();
        } else {
            EXPECT_NE(code, 0) << c.start;
        }
    }
}

TEST_F(ArchiveTest, WholeWindowCheckpointsFromBlockBoundaries) {
    const Bytes data = MakeData(300000, 10, 90);
    const ZipMember m = MakeDeflatedMember("d", data, 6, CheckpointMode::BlockBoundaries);
    // At least two checkpoints must exist, so the first has compressed data both before and after
    // it.
    ASSERT_GE(m.checkpoints.size(), 2u);
    Bytes zip = BuildZip({m}, {});
    const size_t firstOffset = m.checkpoints[0].compressedOffset;
    // Every compressed byte before the first checkpoint's offset is spoilt except the last one, so
    // only a read that resumes at the checkpoint can succeed.
    for (size_t i = 0; i + 1 < firstOffset; i++) zip[31 + i] ^= 0x5A;
    Archive* a = ArchiveOpen(Write("a.zip", zip).c_str(), false);
    // Full-window presets make the block too long for the comment scan: attached by hand.
    const Bytes block = BuildCheckpointBlock({m});
    ASSERT_GT(block.size(), 1478u);
    // The block is fed to the archive directly after the open, so the checkpoints it holds apply
    // to the member's later reads.
    ReadCheckpointBlock(a, block.data(), static_cast<uint32_t>(block.size()));
    ASSERT_GE(CheckpointCount(a->members), 1);
    const ZipCheckpoint& c0 = m.checkpoints[0];
    // resumeAt is the member position where decoding from the first checkpoint picks up; bytes
    // from windowOrigin up to it come from the checkpoint's restored window.
    const uint32_t resumeAt = c0.windowOrigin + c0.windowPos;
    // Every read beyond the first checkpoint's origin resumes there or later, including reads
    // that begin in the part of the window its preset restores.
    ASSERT_GT(c0.windowOrigin, 0u);
    ASSERT_GT(c0.windowPos, 0u);
    // Starts run from just past the origin, around resumeAt, to 299000. The count is 40000 unless
    // the data ends first; for 299000 it is 1000.
    for (uint32_t start : {c0.windowOrigin + 1, resumeAt - 1, resumeAt, resumeAt + 5000, 299000u}) {
        Bytes out;
        const uint32_t count = std::min<uint32_t>(40000, 300000 - start);
        ASSERT_EQ(ReadAt("d", start, count, &out), 0) << start;
        EXPECT_TRUE(out == Slice(data, start, count)) << start;
    }
}

TEST_F(ArchiveTest, ImpossibleCheckpointsAreMalformedData) {
    const Bytes data = MakeData(100000, 11);
    const ZipMember m = MakeDeflatedMember("d", data, 9, CheckpointMode::FreshWindows);
    // Each case spoils one field of a copy of the first real checkpoint.
    const ZipCheckpoint real = m.checkpoints[0];
    const struct {
        const char* what;
        void (*spoil)(ZipCheckpoint&);
    } cases[] = {
        {"bit count 17", [](ZipCheckpoint& c) { c.bitCount = 17; }},
        {"offset past the member", [](ZipCheckpoint& c) { c.compressedOffset = 0x00FFFF00; }},
        {"window position 40000", [](ZipCheckpoint& c) { c.windowPos = 40000; }},
        {"preset chunk past the window",
         [](ZipCheckpoint& c) {
             c.preset = {0xF0, 0x7F, 0x20, 0x00};
             c.preset.resize(36, 1);
         }},
        {"preset chunk cut off", [](ZipCheckpoint& c) { c.preset = {0, 0, 9, 0, 1, 2}; }},
    };
    for (const auto& c : cases) {
        ZipMember spoilt = m;
        // Only that one checkpoint is kept, so the member has exactly 1.
        spoilt.checkpoints = {real};
        c.spoil(spoilt.checkpoints[0]);
        Archive* a = ArchiveOpen(Write("a.zip", BuildZipWithCheckpoints({spoilt})).c_str(), false);
        // Even a spoilt checkpoint is accepted when the archive opens; the fault only shows when a
        // read tries to resume from it.
        ASSERT_EQ(CheckpointCount(a->members), 1) << c.what;
        Bytes out;
        // At 50000 the read takes the checkpoint and fails as malformed instead of falling back to
        // decoding from the start.
        EXPECT_EQ(ReadAt("d", 50000, 10, &out), ArchiveDataMalformed) << c.what;
        EXPECT_EQ(ReadAt("d", 0, 10, &out), 0) << c.what;  // position 0 never resumes
        ArchiveClose(a);
    }
}

TEST_F(ArchiveTest, ReadFromStartIgnoresCheckpointAtOriginZero) {
    const Bytes data = MakeData(20000, 12);
    ZipMember m = MakeDeflatedMember("d", data);
    m.checkpoints = {ZipCheckpoint{7, 0, 0, 0, 3, {}}};  // nonsense, but well-formed
    ArchiveOpen(Write("a.zip", BuildZipWithCheckpoints({m})).c_str(), false);
    // A read from position 0 never consults checkpoints, so it gives the whole data.
    EXPECT_EQ(ReadWhole("d"), data);
    Bytes out;
    const int32_t code = ReadAt("d", 1, 19999, &out);
    EXPECT_FALSE(code == 0 && out == Slice(data, 1, 19999));  // position 1 takes the checkpoint
}

TEST_F(ArchiveTest, StreamBufferIsNeverOverrun) {
    const Bytes exact = MakeData(StreamBufferSize, 13);
    Bytes over = MakeData(StreamBufferSize + 1, 14);
    // Three members: one deflated that exactly fills StreamBuffer, and a deflated and a stored one
    // each a byte larger.
    ArchiveOpen(Write("a.zip", BuildZip({MakeDeflatedMember("exact", exact), MakeDeflatedMember("over", over),
                                         MakeStoredMember("over0", over)},
                                        {}))
                    .c_str(),
                false);
    EXPECT_EQ(ReadWhole("exact"), exact);
    EXPECT_EQ(ArchiveError, 0);
    // over is cut to StreamBufferSize bytes, the prefix the stream should keep.
    over.pop_back();
    for (const char* name : {"over", "over0"}) {
        MemberStream s;
        MemberOpen(&s, name);
        // Both methods report ArchiveStreamTooLarge, cap the size at StreamBufferSize and keep the
        // first StreamBufferSize bytes.
        EXPECT_EQ(ArchiveError, ArchiveStreamTooLarge) << name;
        EXPECT_EQ(s.size, StreamBufferSize) << name;
        EXPECT_EQ(0, std::memcmp(StreamBuffer, over.data(), StreamBufferSize)) << name;
    }
    // A loose file 100 bytes too large is capped the same way.
    WriteBytes("loose.bin", MakeData(StreamBufferSize + 100, 15));
    MemberStream s;
    MemberOpen(&s, "loose.bin");
    EXPECT_EQ(s.size, StreamBufferSize);
    EXPECT_EQ(ArchiveError, ArchiveStreamTooLarge);
}

TEST_F(ArchiveTest, MemberReadOutsideTheStreamGivesZeros) {
    WriteBytes("f.bin", TextBytes("abcdef"));
    MemberStream s;
    MemberOpen(&s, "f.bin");
    ASSERT_EQ(s.size, 6);
    const struct {
        int32_t pos, n;
        const char* want;
        int32_t posAfter;
    } cases[] = {
        {0, 6, "abcdef", 6},
        {4, 4, "ef\0\0", 8},
        {6, 3, "\0\0\0", 9},
        {-2, 4, "\0\0ab", 2},
        {StreamBufferSize - 1, 3, "\0\0\0", StreamBufferSize + 2},
        {-100, 2, "\0\0", -98},
        {INT32_MAX - 1, 2, "\0\0", INT32_MIN},
        {2, 0, "", 2},
        {2, -5, "", 2},
    };
    for (const auto& c : cases) {
        MemberPos(&s, c.pos);
        char out[8];
        std::memset(out, 'X', sizeof out);
        MemberRead(&s, out, c.n);
        EXPECT_EQ(0, std::memcmp(out, c.want, static_cast<size_t>(std::max(c.n, 0)))) << c.pos << "+" << c.n;
        // The byte after the n requested is still 'X', so MemberRead never writes past n.
        EXPECT_EQ(out[std::max(c.n, 0)], 'X') << c.pos;
        EXPECT_EQ(s.pos, c.posAfter) << c.pos;
    }
    MemberPos(&s, 1);
    // MemberSkip moves the position forward by 3, from 1 to 4.
    MemberSkip(&s, 3);
    EXPECT_EQ(s.pos, 4);
}

TEST_F(ArchiveTest, SecondOpenReplacesTheBufferOnly) {
    WriteBytes("one", TextBytes("first file"));
    WriteBytes("two", TextBytes("2nd"));
    MemberStream a, b;
    MemberOpen(&a, "one");
    MemberPos(&a, 3);
    // Both streams share StreamBuffer, so opening b replaces the bytes that a reads. a keeps its
    // own size 10 and position 3.
    MemberOpen(&b, "two");
    EXPECT_EQ(a.size, 10);
    EXPECT_EQ(a.pos, 3);
    char out[10];
    MemberPos(&a, 0);
    MemberRead(&a, out, 10);
    // a now reads b's "2nd", followed by zeros up to its old size.
    EXPECT_EQ(0, std::memcmp(out, "2nd\0\0\0\0\0\0\0", 10));
}

TEST_F(ArchiveTest, LooseFilesReplaceMembers) {
    ArchiveOpen(Write("a.zip", BuildZip({MakeStoredMember("all/up.vey", TextBytes("member")),
                                         MakeStoredMember("tex/a.pcx", TextBytes("texture"))},
                                        {}))
                    .c_str(),
                false);
    // A loose file under a differently cased path is matched when asked for by the member's name
    // with either separator. The loose file wins over the member.
    std::filesystem::create_directories("ALL");
    WriteBytes("ALL/Up.Vey", TextBytes("loose"));
    // A directory named like tex/a.pcx is skipped, so the member is read.
    std::filesystem::create_directories("tex/a.pcx");  // a directory is not a file
    EXPECT_EQ(ReadWhole("all\\up.vey"), TextBytes("loose"));
    EXPECT_EQ(ReadWhole("all/UP.VEY"), TextBytes("loose"));
    EXPECT_EQ(ReadWhole("tex\\a.pcx"), TextBytes("texture"));
    // Asking for a directory's name gives no bytes.
    EXPECT_EQ(ReadWhole("ALL"), Bytes{});
    std::filesystem::remove("ALL/Up.Vey");
    // Once the loose file is gone, the member is read again.
    EXPECT_EQ(ReadWhole("all\\up.vey"), TextBytes("member"));
    // Nothing open: names are looked for on disk only.
    ArchiveCloseAll();
    EXPECT_EQ(ReadWhole("all\\up.vey"), Bytes{});
    EXPECT_EQ(ArchiveError, ArchiveNotFound);
}

TEST(FindDiskFile, MatchesComponentsWithoutCase) {
    const TempFolder folder("files");
    const std::string root = folder.generic_string();
    // A real tree with mixed-case names, plus a plain file "other" that a later case tries to use
    // as a folder.
    std::filesystem::create_directories(root + "/Data/Sub");
    WriteBytes(root + "/Data/Sub/File.TXT", TextBytes("x"));
    WriteBytes(root + "/Data/other", TextBytes("y"));
    const struct {
        std::string name;
        bool found;
    } cases[] = {
        {root + "/data\\sub\\file.txt", true}, {root + "\\DATA\\SUB\\FILE.TXT", true},
        {root + "/Data/Sub/File.TXT", true},   {root + "/data//sub\\\\file.txt", true},
        {root + "/data/sub", false},           {root + "/data/other/x", false},
        {root + "/data/sub/file.tx", false},
    };
    for (const auto& c : cases) {
        char path[MaxDiskPath];
        EXPECT_EQ(FindDiskFile(c.name.c_str(), path, MaxDiskPath), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(std::string(path), root + "/Data/Sub/File.TXT") << c.name;
        }
    }
}

// Input is fetched in 4096-byte steps from the member's data; a step may begin while no more
// than compressedSize + 2 bytes have been fetched. A header that understates the size lets the
// decoder run ahead that far and no further.
TEST_F(ArchiveTest, InputRunsAheadOfCompressedSizeByWholeSteps) {
    const Bytes data = MakeData(30000, 51, 100);
    const ZipMember m = MakeDeflatedMember("d", data);
    const uint32_t streamLength = static_cast<uint32_t>(m.data.size());
    // Steps are rounded up. For example, a 10000-byte stream needs 3 steps, so lastOk is 2 * 4096
    // - 2 = 8190. A claim of 8190 lets the third step begin, since 8192 fetched is within 8190 +
    // 2, while a claim of 8189 stops the stream at 8192 bytes, before its end.
    const uint32_t stepsNeeded = (streamLength + 4095) / 4096;
    // At least three steps keep lastOk - 1 well above zero and leave a step the lower claims must
    // cut off.
    ASSERT_GE(stepsNeeded, 3u);
    const uint32_t lastOk = (stepsNeeded - 1) * 4096 - 2;
    const struct {
        uint32_t claimed;
        int32_t code;
    } cases[] = {
        {streamLength, 0}, {lastOk, 0}, {lastOk - 1, ArchiveDataTruncated}, {0, ArchiveDataTruncated}};
    for (const auto& c : cases) {
        Bytes zip = BuildZip({m}, {});
        // Offset 18 of the local header is the compressed-size field, so only the size the header
        // claims changes.
        PutU32At(zip, 18, c.claimed);
        Archive* a = ArchiveOpen(Write("a.zip", zip).c_str(), false);
        const Bytes got = ReadWhole("d");
        EXPECT_EQ(ArchiveError, c.code) << c.claimed;
        if (c.code == 0) {
            EXPECT_TRUE(got == data) << c.claimed;
        }
        ArchiveClose(a);
    }
}
