// The archive directory: the header walk, the end record and checkpoint block, name lookup.
#include <cerrno>
#include <cstring>

#include "helpers.h"

namespace {

Bytes ThreeMembers() {
    return BuildZip(
        {MakeStoredMember("one.txt", TextBytes("first")), MakeDeflatedMember("two.txt", MakeData(5000, 2)),
         MakeStoredMember("three.txt", TextBytes("third"))},
        {});
}

// Offset of the local header of member index (0-based) in an archive from BuildZip.
size_t HeaderOffset(const Bytes& zip, int index) {
    // Walks the local headers from offset 0: each is 30 fixed bytes, then the name (length at
    // bytes 26-27), the extra field (length at 28-29) and the compressed data (size at 18-21), all
    // little-endian. For ThreeMembers, member 1 starts at 30 + 7 + 5 = 42. With index equal to the
    // member count it gives the end of the last member's data, where the directory begins. The
    // result is only right while the headers before index are intact and carry real sizes.
    size_t at = 0;
    for (int i = 0; i < index; i++) {
        const uint32_t csize = zip[at + 18] | zip[at + 19] << 8 | zip[at + 20] << 16 | zip[at + 21] << 24;
        at += 30 + (zip[at + 26] | zip[at + 27] << 8) + (zip[at + 28] | zip[at + 29] << 8) + csize;
    }
    return at;
}

// Encodes one checkpoint record. The third field is always 0, and bit count, window position and
// preset default to zero and empty.
Bytes Record(uint32_t compressedOffset, uint32_t windowOrigin, uint8_t bitCount = 0, uint16_t windowPos = 0,
             const Bytes& preset = {}) {
    ZipCheckpoint c{compressedOffset, windowOrigin, 0, bitCount, windowPos, preset};
    return EncodeCheckpoint(c);
}

// Builds a checkpoint block in the form the comment carries it: the three-byte mark, then the
// entries back to back.
Bytes Block(std::initializer_list<Bytes> parts) {
    Bytes b = TextBytes("QIV");
    for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}

// Builds one entry of a block: the member name, a zero terminator, the records, then 0xFF after
// the last record.
Bytes Entry(const std::string& name, std::initializer_list<Bytes> records) {
    Bytes e = TextBytes(name);
    e.push_back(0);
    for (const Bytes& r : records) e.insert(e.end(), r.begin(), r.end());
    e.push_back(0xFF);
    return e;
}

}  // namespace

TEST_F(ArchiveTest, WalkStopsAtDamageKeepingEarlierMembers) {
    struct Case {
        const char* what;
        void (*damage)(Bytes&);
        int32_t walkError;
        int members;
    };
    const Case cases[] = {
        {"intact", [](Bytes&) {}, 0, 3},
        {"bad signature at the third", [](Bytes& z) { z[HeaderOffset(z, 2)] = 'X'; }, ArchiveBadSignature, 2},
        {"name of 300 bytes at the second", [](Bytes& z) { PutU16At(z, HeaderOffset(z, 1) + 26, 300); },
         ArchiveNameTooLong, 1},
        {"extra field of 256 bytes at the third", [](Bytes& z) { PutU16At(z, HeaderOffset(z, 2) + 28, 256); },
         ArchiveExtraTooLong, 2},
        {"file cut inside the second header", [](Bytes& z) { z.resize(HeaderOffset(z, 1) + 20); }, 0, 1},
        {"file cut after the last member", [](Bytes& z) { z.resize(HeaderOffset(z, 3)); }, 0, 3},
    };
    for (const Case& c : cases) {
        Bytes zip = ThreeMembers();
        c.damage(zip);
        const std::string path = Write("a.zip", zip);
        Archive* a = ArchiveOpen(path.c_str(), false);
        ASSERT_NE(a, nullptr) << c.what;
        // Damage found by the walk is kept in walkError, never in ArchiveError.
        EXPECT_EQ(ArchiveError, 0) << c.what;
        EXPECT_EQ(a->walkError, c.walkError) << c.what;
        EXPECT_EQ(MemberCount(a), c.members) << c.what;
        EXPECT_EQ(ReadWhole("one.txt"), TextBytes("first")) << c.what;
        ArchiveClose(a);
    }
}

// Regression: 200 MB of back-to-back empty local headers made ArchiveOpen keep 6.7 million
// member records, over 500 MB in memory. The walk now stops after the most members a ZIP
// directory can count, with a code of its own, and keeps them.
TEST_F(ArchiveTest, MemberCountIsCapped) {
    // With extra 0 the file holds exactly MaxArchiveMembers headers: the first plus
    // MaxArchiveMembers - 1 empty ones. The walk then ends without a code. With extra 1 there is
    // one header too many, so the walk stops with ArchiveTooManyMembers but still keeps
    // MaxArchiveMembers members.
    for (const int32_t extra : {0, 1}) {
        Bytes zip = BuildZip({MakeStoredMember("first.txt", TextBytes("first"))}, {});
        zip.resize(HeaderOffset(zip, 1));  // no directory: the empty headers follow
        const size_t empty = zip.size();
        // Each empty header is 30 bytes with zero sizes and lengths, so the next header starts
        // right after it. Only the signature written below is non-zero.
        zip.resize(empty + static_cast<size_t>(MaxArchiveMembers - 1 + extra) * 30, 0);
        // 0x04034b50 is the ZIP local header signature, stored little-endian.
        for (size_t at = empty; at < zip.size(); at += 30) PutU32At(zip, at, 0x04034b50);
        Archive* a = ArchiveOpen(Write("a.zip", zip).c_str(), false);
        ASSERT_NE(a, nullptr) << extra;
        EXPECT_EQ(a->walkError, extra == 0 ? 0 : ArchiveTooManyMembers) << extra;
        EXPECT_EQ(MemberCount(a), MaxArchiveMembers) << extra;
        EXPECT_EQ(ReadWhole("first.txt"), TextBytes("first")) << extra;
        ArchiveClose(a);
    }
}

// A 255-byte name is read and its member found. The 256-byte name stops the walk with
// ArchiveNameTooLong, so the member after it, c, is never reached.
TEST_F(ArchiveTest, NamesUpTo255BytesAreRead) {
    const std::string n255(255, 'n'), n256(256, 'm');
    const Bytes zip =
        BuildZip({MakeStoredMember(n255, TextBytes("a")), MakeStoredMember(n256, TextBytes("b")),
                  MakeStoredMember("c", TextBytes("c"))},
                 {});
    Archive* a = ArchiveOpen(Write("a.zip", zip).c_str(), false);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->walkError, ArchiveNameTooLong);
    EXPECT_EQ(MemberCount(a), 1);
    EXPECT_EQ(ReadWhole(n255.c_str()), TextBytes("a"));
}

// Members are listed in file order, so the second record is two.txt. Method 8 is deflate, and size
// is the uncompressed 5000 bytes. Its data starts after the 30-byte header and the 7-byte name
// (there is no extra field) and ends exactly at the next header.
TEST_F(ArchiveTest, MemberRecordsComeFromLocalHeaders) {
    const Bytes zip = ThreeMembers();
    Archive* a = ArchiveOpen(Write("a.zip", zip).c_str(), false);
    ASSERT_NE(a, nullptr);
    const ArchiveMember* m = a->members->next;
    EXPECT_STREQ(m->name, "two.txt");
    EXPECT_EQ(m->method, 8);
    EXPECT_EQ(m->size, 5000u);
    EXPECT_EQ(m->dataOffset, HeaderOffset(zip, 1) + 30 + 7);
    EXPECT_EQ(m->dataOffset + m->compressedSize, HeaderOffset(zip, 2));
}

// A missing file gives nullptr, puts the system's errno in ArchiveError and registers nothing.
TEST_F(ArchiveTest, MissingFileGivesNoArchive) {
    EXPECT_EQ(ArchiveOpen("no_such.dat", false), nullptr);
    EXPECT_EQ(ArchiveError, ENOENT);
    EXPECT_EQ(ArchiveList, nullptr);
    // The stream starts at 7, 7 so the checks show that MemberOpen resets size and position to 0
    // when the name is not found, and reports ArchiveNotFound.
    MemberStream s{7, 7};
    MemberOpen(&s, "all\\up.vey");
    EXPECT_EQ(s.size, 0);
    EXPECT_EQ(s.pos, 0);
    EXPECT_EQ(ArchiveError, ArchiveNotFound);
}

TEST_F(ArchiveTest, CloseReportsMissingArchiveAndLastErrorClears) {
    ArchiveClose(nullptr);
    // ArchiveLastError both returns the pending code and clears ArchiveError, as the next check
    // shows.
    EXPECT_EQ(ArchiveLastError(), ArchiveNoArchive);
    EXPECT_EQ(ArchiveError, 0);
    Archive* a = ArchiveOpen(Write("a.zip", ThreeMembers()).c_str(), false);
    ArchiveClose(a);
    // Closing the only archive leaves ArchiveList empty and ArchiveError 0.
    EXPECT_EQ(ArchiveError, 0);
    EXPECT_EQ(ArchiveList, nullptr);
    ArchiveClose(a);  // already gone: refused, not touched
    EXPECT_EQ(ArchiveError, ArchiveNoArchive);
}

// NormaliseName works in place. It turns ASCII letters to upper case and each '/' to '\', and
// changes nothing else. Dots, spaces, doubled separators and a byte above 0x7F stay as they are,
// and the empty string stays empty.
TEST(NormaliseName, SlashesAndLowerCaseOnly) {
    const struct {
        const char* in;
        const char* want;
    } cases[] = {
        {"all/up.vey", "ALL\\UP.VEY"},
        {"./a//b", ".\\A\\\\B"},
        {" x\\y ", " X\\Y "},
        {"\xe4z{}", "\xe4Z{}"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // Every input is far shorter than the 32-byte buffer.
        char buf[32];
        std::strcpy(buf, c.in);
        NormaliseName(buf);
        EXPECT_STREQ(buf, c.want) << c.in;
    }
}

// A name matches only if it differs from the stored one in letter case or separator kind alone. A
// leading separator, a leading dot segment, a doubled separator, a trailing space or the base name
// alone all miss.
TEST_F(ArchiveTest, LookupIgnoresCaseAndSeparatorButNothingElse) {
    ArchiveOpen(Write("a.zip", BuildZip({MakeStoredMember("all/Up.vey", TextBytes("up"))}, {})).c_str(),
                false);
    const struct {
        const char* name;
        bool found;
    } cases[] = {
        {"all\\up.vey", true},     {"ALL\\UP.VEY", true},    {"all/up.vey", true},
        {"aLL/uP.VeY", true},      {"\\all\\up.vey", false}, {"./all/up.vey", false},
        {".\\all\\up.vey", false}, {"all\\\\up.vey", false}, {"all\\up.vey ", false},
        {"up.vey", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindMember(c.name, nullptr, nullptr), c.found) << c.name;
        // A name that is not found reads as empty bytes, since MemberOpen gives size 0.
        EXPECT_EQ(ReadWhole(c.name), c.found ? TextBytes("up") : Bytes{}) << c.name;
    }
}

// x.txt and X.TXT in a.zip normalise alike, and the first of them wins. Across archives the one
// opened first wins, and y.txt, which only b.zip holds, is still found.
TEST_F(ArchiveTest, FirstArchiveAndFirstMemberWin) {
    ArchiveOpen(Write("a.zip", BuildZip({MakeStoredMember("x.txt", TextBytes("a1")),
                                         MakeStoredMember("X.TXT", TextBytes("a2"))},
                                        {}))
                    .c_str(),
                false);
    Archive* b = ArchiveOpen(Write("b.zip", BuildZip({MakeStoredMember("x.txt", TextBytes("b1")),
                                                      MakeStoredMember("y.txt", TextBytes("b2"))},
                                                     {}))
                                 .c_str(),
                             false);
    EXPECT_EQ(ReadWhole("x.txt"), TextBytes("a1"));
    EXPECT_EQ(ReadWhole("y.txt"), TextBytes("b2"));
    // ArchiveList holds the first opened archive at its head. Closing it unlinks a, leaves b at
    // the head and makes b's x.txt visible to a lookup spelled X.txt.
    ArchiveClose(ArchiveList);
    EXPECT_EQ(ArchiveList, b);
    EXPECT_EQ(ReadWhole("X.txt"), TextBytes("b1"));
}

// With the prefix option the stored name gets the archive's base name in front, without folder and
// extension, followed by a backslash. The rest is kept as stored, '/' included. Lookups must then
// carry the prefix: without it, or with the extension kept, they miss.
TEST_F(ArchiveTest, PrefixOptionRegistersBaseName) {
    std::filesystem::create_directory("data");
    ArchiveOpen(
        Write("data/yrd.dat", BuildZip({MakeStoredMember("all/up.vey", TextBytes("up"))}, {})).c_str(), true);
    ASSERT_NE(ArchiveList, nullptr);
    EXPECT_STREQ(ArchiveList->members->name, "yrd\\all/up.vey");
    EXPECT_EQ(ReadWhole("YRD\\ALL\\UP.VEY"), TextBytes("up"));
    EXPECT_EQ(ReadWhole("yrd/all/up.vey"), TextBytes("up"));
    EXPECT_FALSE(FindMember("all\\up.vey", nullptr, nullptr));
    EXPECT_FALSE(FindMember("yrd.dat\\all\\up.vey", nullptr, nullptr));
}

// Comments shorter than the mark, or with another mark, give ArchiveNoCheckpoints, while the bare
// mark is a valid empty block. The block is only found if the 22-byte end record lies within the
// last 1500 bytes: a 1478-byte comment fits, 1479 does not. Whatever the comment, m.bin reads
// whole.
TEST_F(ArchiveTest, CommentThatIsNoCheckpointBlockLeavesMembersUsable) {
    const Bytes good = Block({Entry("m.bin", {Record(5, 0)})});
    Bytes padded = good;
    padded.resize(1478, 'x');  // end record exactly 1500 bytes from the end
    Bytes tooLong = good;
    tooLong.resize(1479, 'x');
    const struct {
        const char* what;
        Bytes comment;
        int32_t code;
        int checkpoints;
    } cases[] = {
        {"none", {}, ArchiveNoCheckpoints, 0},
        {"1 byte", TextBytes("Q"), ArchiveNoCheckpoints, 0},
        {"2 bytes", TextBytes("QI"), ArchiveNoCheckpoints, 0},
        {"foreign", TextBytes("QIX made by hand"), ArchiveNoCheckpoints, 0},
        {"bare QIV", TextBytes("QIV"), 0, 0},
        {"block", good, 0, 1},
        {"block in 1478 bytes", padded, 0, 1},
        {"block in 1479 bytes", tooLong, ArchiveNoCheckpoints, 0},
    };
    for (const auto& c : cases) {
        const Bytes zip = BuildZip({MakeDeflatedMember("m.bin", MakeData(3000, 1))}, c.comment);
        Archive* a = ArchiveOpen(Write("a.zip", zip).c_str(), false);
        ASSERT_NE(a, nullptr) << c.what;
        EXPECT_EQ(ArchiveError, 0) << c.what;
        EXPECT_EQ(a->checkpointError, c.code) << c.what;
        EXPECT_EQ(CheckpointCount(a->members), c.checkpoints) << c.what;
        EXPECT_EQ(ReadWhole("m.bin"), MakeData(3000, 1)) << c.what;
        ArchiveClose(a);
    }
}

TEST_F(ArchiveTest, EndRecordScanCopesWithTinyFiles) {
    const Bytes endOnly = BuildZip({}, TextBytes("QIV"));  // 25 bytes: the end record alone
    Archive* a = ArchiveOpen(Write("e.zip", endOnly).c_str(), false);
    ASSERT_NE(a, nullptr);
    // With no local header at offset 0 the walk fails, yet the block after the end record is still
    // read.
    EXPECT_EQ(a->walkError, ArchiveBadSignature);
    EXPECT_EQ(a->checkpointError, 0);
    ArchiveClose(a);
    // The signature as the file's last bytes: the record's missing bytes read as 0.
    a = ArchiveOpen(Write("s.zip", Bytes{0x50, 0x4B, 0x05, 0x06}).c_str(), false);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->checkpointError, ArchiveNoCheckpoints);
    ArchiveClose(a);
    // An empty file still opens, with no members.
    a = ArchiveOpen(Write("z.zip", Bytes{}).c_str(), false);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(MemberCount(a), 0);
}

TEST_F(ArchiveTest, CheckpointBlockEntries) {
    const Bytes zip =
        BuildZip({MakeStoredMember("a.bin", TextBytes("a")), MakeStoredMember("b/c.bin", TextBytes("c")),
                  MakeStoredMember("A.BIN", TextBytes("dup"))},
                 {});
    Archive* a = ArchiveOpen(Write("a.zip", zip).c_str(), false);
    ASSERT_NE(a, nullptr);
    // The six preset bytes must come back at that length and with that content.
    const Bytes preset = {0, 0, 2, 0, 'h', 'i'};
    // Missing member skipped, duplicate offset dropped, names matched as lookups match them.
    const Bytes block =
        Block({Entry("missing", {Record(1, 0), Record(2, 0)}),
               Entry("B\\C.BIN", {Record(10, 32768, 3, 7, preset), Record(10, 65536), Record(20, 0)}),
               Entry("a.bin", {Record(30, 0)})});
    ReadCheckpointBlock(a, block.data(), static_cast<uint32_t>(block.size()));
    EXPECT_EQ(ArchiveError, 0);
    const ArchiveMember* first = a->members;
    const ArchiveMember* c = first->next;
    const ArchiveMember* dup = c->next;
    // Of b/c.bin's three records, the second repeats offset 10 and is dropped. That leaves the
    // first, which holds the preset, and the one at offset 20.
    ASSERT_EQ(CheckpointCount(c), 2);
    EXPECT_EQ(c->checkpoints->windowOrigin, 32768u);
    EXPECT_EQ(c->checkpoints->bitCount, 3);
    EXPECT_EQ(c->checkpoints->windowPos, 7);
    ASSERT_EQ(c->checkpoints->presetLength, 6);
    EXPECT_EQ(0, std::memcmp(c->checkpoints->preset, preset.data(), 6));
    EXPECT_EQ(c->checkpoints->next->compressedOffset, 20u);
    // a.bin attaches to the first member, so A.BIN, which lookups never reach, keeps none.
    EXPECT_EQ(CheckpointCount(first), 1);
    EXPECT_EQ(CheckpointCount(dup), 0);
}

TEST_F(ArchiveTest, CheckpointRecordPastBlockEndStopsParse) {
    Archive* a = ArchiveOpen(
        Write("a.zip",
              BuildZip({MakeStoredMember("a", TextBytes("a")), MakeStoredMember("b", TextBytes("b"))}, {}))
            .c_str(),
        false);
    Bytes block =
        Block({Entry("a", {Record(1, 0)}), Entry("b", {Record(2, 0), Record(3, 0, 0, 0, Bytes(40, 1))})});
    block.resize(block.size() - 10);  // the second record of b is cut off, and the entry's end
    ReadCheckpointBlock(a, block.data(), static_cast<uint32_t>(block.size()));
    // b's last record carries a 40-byte preset, so the entry ends with 16 + 40 record bytes and
    // the 0xFF, and cutting 10 bytes leaves that record incomplete. Records read before the cut
    // stay attached: one for a, one for b.
    EXPECT_EQ(CheckpointCount(a->members), 1);
    EXPECT_EQ(CheckpointCount(a->members->next), 1);
    // A wrong mark rejects the whole block with ArchiveNoCheckpoints.
    const Bytes bad = TextBytes("QIW");
    ReadCheckpointBlock(a, bad.data(), 3);
    EXPECT_EQ(ArchiveError, ArchiveNoCheckpoints);
}
