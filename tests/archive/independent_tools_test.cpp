// Archives written by other tools (Info-ZIP zip, Python's zipfile) read as Python's zipfile
// reads them, within what a local-header walk can see.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>

#include "common/programs.h"
#include "helpers.h"
#include "common/fixtures.h"

namespace {

const char* const Python = "/usr/bin/python3";

// Every member's bytes as Python's zipfile extracts them, by stored name.
std::map<std::string, Bytes> ExtractWithPython(const std::string& zip, const std::string& outDir) {
    std::map<std::string, Bytes> members;
    const std::string script =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "with open(sys.argv[2] + '/list', 'w') as f:\n"
        "    for i, info in enumerate(z.infolist()):\n"
        "        open(sys.argv[2] + '/%d' % i, 'wb').write(z.read(info))\n"
        "        f.write(info.filename + '\\n')\n";
    WriteBytes(outDir + "/extract.py", TextBytes(script));
    const std::string command = std::string(Python) + " " + outDir + "/extract.py '" + zip + "' " + outDir;
    if (RunCommand(command).exitCode != 0) return members;
    std::ifstream list(outDir + "/list");
    std::string name;
    for (int i = 0; std::getline(list, name); i++)
        members[name] = ReadBytes(outDir + "/" + std::to_string(i));
    return members;
}

std::string SharedZip(const char* name) { return (FixturesFolder() / "zip" / name).string(); }
std::string OwnZip(const char* name) { return std::string(YRD_TEST_DATA_DIR) + "/archive/" + name; }

}  // namespace

class IndependentTools : public ArchiveTest {
protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        if (!std::filesystem::exists(Python)) GTEST_SKIP() << "no " << Python;
    }
    // Opens zip, checks that the members the walk reaches read as Python reads them; returns
    // the archive.
    Archive* OpenAndCompare(const std::string& zip, int expectMembers) {
        if (!std::filesystem::exists(zip)) return nullptr;
        const std::map<std::string, Bytes> want = ExtractWithPython(zip, dir_);
        EXPECT_FALSE(want.empty()) << zip;
        Archive* a = ArchiveOpen(zip.c_str(), false);
        EXPECT_NE(a, nullptr) << zip;
        if (a == nullptr) return nullptr;
        EXPECT_EQ(MemberCount(a), expectMembers) << zip;
        for (const ArchiveMember* m = a->members; m != nullptr; m = m->next) {
            const auto it = want.find(m->name);
            if (it == want.end()) continue;
            if (m->compressedSize == 0 && m->size != 0) continue;  // sizes in a data descriptor
            EXPECT_TRUE(ReadWhole(m->name) == it->second) << zip << ": " << m->name;
            EXPECT_EQ(ArchiveError, 0) << zip << ": " << m->name;
        }
        return a;
    }
};

TEST_F(IndependentTools, OwnFixtures) {
    Archive* a = OpenAndCompare(OwnZip("cli_mixed.zip"), 3);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->walkError, 0);
    EXPECT_EQ(a->checkpointError, ArchiveNoCheckpoints);  // a plain text comment
    EXPECT_EQ(a->members->method, 0);
    EXPECT_EQ(ReadWhole("all\\up.vey").size(), 38559u);
    ArchiveClose(a);
    a = OpenAndCompare(OwnZip("py_comment_long.zip"), 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->checkpointError, ArchiveNoCheckpoints);  // 1503-byte comment: end record not seen
    ArchiveClose(a);
    // Written to a pipe: sizes 0 in the local header and a data descriptor after the data. The
    // walk looks for the next header at the data and stops there.
    a = OpenAndCompare(OwnZip("cli_streamed.zip"), 1);
    ASSERT_NE(a, nullptr);
    // This zip leaves only the compressed size 0. The first fetch of 4096 bytes runs ahead of
    // the member's (empty) data and holds its whole stream, so the member still decodes.
    EXPECT_EQ(a->walkError, ArchiveBadSignature);
    EXPECT_EQ(a->members->size, 9000u);
    EXPECT_EQ(a->members->compressedSize, 0u);
    const Bytes plain = ReadWhole("plain.txt");
    EXPECT_EQ(ArchiveError, 0);
    EXPECT_EQ(plain.size(), 9000u);
    EXPECT_EQ(std::string(plain.begin(), plain.begin() + 30), "line 00000 of the stored text\n");
}

TEST_F(IndependentTools, SharedFixtures) {
    if (!std::filesystem::exists(SharedZip("py_deflated.zip")))
        GTEST_SKIP() << NoFixturesAt(SharedZip("py_deflated.zip"));
    Archive* a = OpenAndCompare(SharedZip("py_deflated.zip"), 7);
    EXPECT_EQ(ReadWhole("big\\exact_512000.bin").size(), 512000u);
    EXPECT_EQ(ArchiveError, 0);
    ArchiveClose(a);
    a = OpenAndCompare(SharedZip("py_comment_len1.zip"), 2);
    EXPECT_EQ(a->checkpointError, ArchiveNoCheckpoints);
    ArchiveClose(a);
    a = OpenAndCompare(SharedZip("py_comment_qiv_only.zip"), 2);
    EXPECT_EQ(a->checkpointError, 0);
    ArchiveClose(a);
    a = OpenAndCompare(SharedZip("py_name300.zip"), 1);
    EXPECT_EQ(a->walkError, ArchiveNameTooLong);
    EXPECT_FALSE(FindMember("after.txt", nullptr, nullptr));
    ArchiveClose(a);
    // Its first member's stream is longer than one fetch beyond compressed size 0: it runs out.
    a = OpenAndCompare(SharedZip("cli_streamed_dd.zip"), 1);
    EXPECT_EQ(a->walkError, ArchiveBadSignature);
    EXPECT_EQ(a->members->compressedSize, 0u);
    MemberStream s;
    MemberOpen(&s, "all\\up.vey");
    EXPECT_EQ(ArchiveError, ArchiveDataTruncated);
    ArchiveClose(a);
}

// The checkpoints of this file were found with zlib by another program. Its block is too long for
// the end-record scan, so it is attached by hand; the member's start is then wrecked so that only
// resumed reads can succeed.
TEST_F(IndependentTools, ForeignCheckpointsResume) {
    const std::string zip = SharedZip("checkpoints.zip");
    if (!std::filesystem::exists(zip)) GTEST_SKIP() << NoFixturesAt(zip);
    const std::map<std::string, Bytes> want = ExtractWithPython(zip, dir_);
    const Bytes& mixed = want.at("noise/Mixed.bin");
    Bytes bytes = ReadBytes(zip);
    const size_t commentLength = 49229;
    const size_t end = bytes.size() - commentLength - 22;
    ASSERT_EQ(bytes[end], 0x50);
    ASSERT_EQ(bytes[end + 3], 0x06);
    const Bytes block(bytes.begin() + static_cast<long>(end + 22), bytes.end());
    const uint32_t dataOffset = 122;
    for (uint32_t i = 0; i < 16000; i++) bytes[dataOffset + i] = static_cast<uint8_t>(i * 131);
    Archive* a = ArchiveOpen(Write("wrecked.zip", bytes).c_str(), false);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->checkpointError, ArchiveNoCheckpoints);
    ReadCheckpointBlock(a, block.data(), static_cast<uint32_t>(block.size()));
    ArchiveMember* m = nullptr;
    ASSERT_TRUE(FindMember("NOISE\\MIXED.BIN", nullptr, &m));
    ASSERT_EQ(CheckpointCount(m), 2);
    EXPECT_EQ(m->checkpoints->next->windowPos, 32121);
    // Starts after origin 0 resume at 16397 (window bytes before it come from the preset);
    // starts after 32768 at 64889, from a preset holding the whole window.
    const struct {
        uint32_t start, count;
    } cases[] = {{1, 30000},   {16396, 2}, {16397, 100},  {32769, 117231},
                 {40000, 100}, {64888, 2}, {149000, 1000}};
    for (const auto& c : cases) {
        DataFile f;
        DataFileOpen(&f, "noise/Mixed.bin");
        DataFileSeek(&f, c.start);
        Bytes out(c.count);
        uint32_t delivered = 0;
        DataFileRead(&f, out.data(), c.count, &delivered);
        EXPECT_EQ(ArchiveError, 0) << c.start;
        EXPECT_EQ(delivered, c.count) << c.start;
        EXPECT_TRUE(0 == std::memcmp(out.data(), mixed.data() + c.start, c.count)) << c.start;
        DataFileClose(&f);
    }
    MemberStream s;
    MemberOpen(&s, "noise/Mixed.bin");  // from position 0: the wrecked start is decoded
    EXPECT_NE(ArchiveError, 0);
}
