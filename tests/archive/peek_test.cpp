// yrd-peek's archive view, run as a program.
#include <cstdio>
#include <cstdlib>

#include "helpers.h"

namespace {

std::string RunCapture(const std::string& command, int* status) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    *status = pclose(p);
    return out;
}

}  // namespace

TEST_F(ArchiveTest, PeekListsAndExtractsMembers) {
    const Bytes data = MakeData(100000, 41);
    const std::string zip = Write("a.zip", BuildZipWithCheckpoints(
        {MakeStoredMember("all/up.vey", TextBytes("stored")),
         MakeDeflatedMember("Tex/Big.bin", data, 9, CheckpointMode::FreshWindows)}));
    int status = -1;
    const std::string list = RunCapture(std::string(YRD_PEEK_BINARY) + " " + zip, &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(list.find("all/up.vey"), std::string::npos) << list;
    EXPECT_NE(list.find("Tex/Big.bin                              deflated"), std::string::npos) << list;
    EXPECT_NE(list.find("100000           3"), std::string::npos) << list;  // size, checkpoints
    EXPECT_NE(list.find("2 members"), std::string::npos) << list;

    // A loose file of the same name does not stand in for the member here.
    std::filesystem::create_directories("tex");
    WriteBytes("tex/big.bin", TextBytes("loose"));
    RunCapture(std::string(YRD_PEEK_BINARY) + " " + zip + " 'TEX\\big.bin' out.bin", &status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(ReadBytes("out.bin") == data);
    RunCapture(std::string(YRD_PEEK_BINARY) + " " + zip + " missing out2.bin 2>/dev/null", &status);
    EXPECT_NE(status, 0);
    RunCapture(std::string(YRD_PEEK_BINARY) + " no_such.zip 2>/dev/null", &status);
    EXPECT_NE(status, 0);
}
