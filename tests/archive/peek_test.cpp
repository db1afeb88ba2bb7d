// yrd-peek's archive view, run as a program.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/programs.h"
#include "helpers.h"

TEST_F(ArchiveTest, PeekListsAndExtractsMembers) {
    const Bytes data = MakeData(100000, 41);
    const std::string zip = Write(
        "a.zip",
        BuildZipWithCheckpoints({MakeStoredMember("all/up.vey", TextBytes("stored")),
                                 MakeDeflatedMember("Tex/Big.bin", data, 9, CheckpointMode::FreshWindows)}));
    const CommandRun listed = RunCommand(std::string(YRD_PEEK_BINARY) + " " + zip);
    const std::string& list = listed.output;
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_NE(list.find("all/up.vey"), std::string::npos) << list;
    EXPECT_NE(list.find("Tex/Big.bin                              deflated"), std::string::npos) << list;
    EXPECT_NE(list.find("100000           3"), std::string::npos) << list;  // size, checkpoints
    EXPECT_NE(list.find("2 members"), std::string::npos) << list;

    // A loose file of the same name does not stand in for the member here.
    std::filesystem::create_directories("tex");
    WriteBytes("tex/big.bin", TextBytes("loose"));
    EXPECT_EQ(RunCommand(std::string(YRD_PEEK_BINARY) + " " + zip + " 'TEX\\big.bin' out.bin").exitCode, 0);
    EXPECT_TRUE(ReadBytes("out.bin") == data);
    EXPECT_NE(RunCommand(std::string(YRD_PEEK_BINARY) + " " + zip + " missing out2.bin 2>/dev/null").exitCode,
              0);
    EXPECT_NE(RunCommand(std::string(YRD_PEEK_BINARY) + " no_such.zip 2>/dev/null").exitCode, 0);
}

namespace {

// yrd-peek with arguments (already quoted), its standard output and error apart.
CommandRun Peek(const std::string& arguments) {
    return RunCommand(std::string(YRD_PEEK_BINARY) + " " + arguments, true);
}

}  // namespace

// What the archive layer cannot read is said in words, and a request that cannot be met whole
// (a folder, a file that is no archive, a member behind a data descriptor) ends non-zero with one
// line naming the file; nothing aborts.
TEST_F(ArchiveTest, PeekSaysWhatTheArchiveLayerCannotRead) {
    std::filesystem::create_directories("folder.zip");
    WriteBytes("notes.txt", TextBytes("# plain text, not an archive\n"));
    // Regression: a 31-byte archive whose one header claims a member of 4 GB made the member
    // view allocate 4 GB and spend 20 seconds before writing nothing.
    Bytes huge(31, 0);
    PutU32At(huge, 0, 0x04034b50);
    PutU32At(huge, 18, 0xFFFFFFFF);
    PutU32At(huge, 22, 0xFFFFFFFF);
    PutU16At(huge, 26, 1);
    huge[30] = 'x';
    WriteBytes("huge.zip", huge);
    // Regression: back-to-back empty headers (200 MB of them made 6.7 million members, 524 MB
    // in this view); the list stops where the archive layer stops.
    Bytes many(static_cast<size_t>(MaxArchiveMembers + 1) * 30, 0);
    for (size_t at = 0; at < many.size(); at += 30) PutU32At(many, at, 0x04034b50);
    WriteBytes("many.zip", many);
    // Regression: an archive cut short was listed without a word, its lost members simply absent.
    const Bytes cut = BuildZip({MakeDeflatedMember("a.bin", MakeData(9000, 3, 100)), MakeStoredMember("b.bin", MakeData(5000, 4))}, {});
    WriteBytes("cut.zip", Bytes(cut.begin(), cut.begin() + 30 + 5 + 3000));
    const std::string own = std::string(YRD_TEST_DATA_DIR) + "/archive/";
    const std::string streamed = own + "cli_streamed.zip";  // zip writing to a pipe
    const struct {
        std::string arguments;
        bool succeeds;
        const char* out;     // expected in standard output ("" for none)
        const char* errors;  // expected in standard error ("" for none)
    } cases[] = {
        {"folder.zip", false, "", "yrd-peek: folder.zip is a folder, not a file\n"},
        {"notes.txt", false, "", "notes.txt is not a ZIP-layout archive: no member header at byte 0"},
        {"no_such.zip", false, "", "yrd-peek: cannot open no_such.zip: No such file or directory\n"},
        {"notes.txt x out.bin", false, "", "notes.txt is not a ZIP-layout archive"},
        {streamed, true, "the member headers stop at byte 39: a data descriptor follows member plain.txt",
         ""},
        {streamed + " plain.txt out.bin", false, "",
         "plain.txt cannot be read: its sizes are in a data descriptor after its data"},
        {own + "py_comment_long.zip", true,
         "the archive comment is 1503 bytes: the reader looks for the end record only in the last "
         "1500 bytes of the file, so its checkpoint block is not read",
         ""},
        {own + "cli_mixed.zip" + " plain.txt folder.zip", false, "", "cannot write folder.zip"},
        {"huge.zip x out.bin", false, "",
         "x cannot be read: its header gives 4294967295 bytes from 4294967295 packed, which the 31 "
         "bytes of huge.zip cannot hold"},
        {"cut.zip", true, "1 member",
         "yrd-peek: warning: cut.zip is cut short: its 3035 bytes end inside the data of a.bin (3000 of its "},
        {"many.zip", true, "65535 members\nthe member headers stop at byte 1966050: more than 65,535 members",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::filesystem::remove("out.bin");
        const CommandRun run = Peek(c.arguments);
        EXPECT_EQ(run.exitCode == 0, c.succeeds) << run.exitCode;
        EXPECT_NE(run.output.find(c.out), std::string::npos) << run.output;
        EXPECT_NE(run.errors.find(c.errors), std::string::npos) << run.errors;
        if (!c.succeeds) {
            EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
        }
        EXPECT_FALSE(std::filesystem::exists("out.bin"));
    }
}
