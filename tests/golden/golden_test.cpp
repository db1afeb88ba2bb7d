// The golden table of frames (tests/golden/frames.txt) holds in this build: the default data set
// drawn here gives every frame of the table, bit for bit.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/programs.h"
#include "golden/golden_frames.h"

namespace {

std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& kind) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(kind + " ", 0) == 0) lines.push_back(line);
    }
    return lines;
}

// The table's lines of a kind against the ones drawn now, each difference named.
void ExpectTableLines(const std::string& kind, std::string (*draw)()) {
    const std::string table = ReadText(std::filesystem::path(YRD_SOURCE_DIR) / "tests/golden/frames.txt");
    const std::vector<std::string> want = LinesStartingWith(table, kind);
    ASSERT_FALSE(want.empty()) << "no " << kind << " lines in tests/golden/frames.txt";
    std::error_code code;
    std::filesystem::current_path(YRD_GOLDEN_DATA_DIR, code);
    ASSERT_FALSE(code) << "no default data set at " << YRD_GOLDEN_DATA_DIR;
    const std::string drawn = draw();
    ASSERT_EQ(drawn.rfind(kind + " ", 0), 0u) << drawn;
    const std::vector<std::string> got = LinesStartingWith(drawn, kind);
    int differ = 0;
    for (size_t i = 0; i < std::max(want.size(), got.size()); i++) {
        const std::string w = i < want.size() ? want[i] : "(none)", g = i < got.size() ? got[i] : "(none)";
        if (w != g && ++differ <= 12) ADD_FAILURE() << "table: " << w << "\ndrawn: " << g;
    }
    EXPECT_EQ(differ, 0) << differ << " of " << want.size() << " " << kind
                         << " lines differ; when the pixels changed on purpose, `make golden` remakes the table";
}

}  // namespace

TEST(FrameHash, IsFnv1aOverTheBytesLowByteFirst) {
    // Published FNV-1a values: "" and "foobar" (the words 0x6f66 0x626f 0x7261).
    const uint16_t foobar[] = {0x6f66, 0x626f, 0x7261};
    EXPECT_EQ(FrameHash(foobar, 0), 0x811c9dc5u);
    EXPECT_EQ(FrameHash(foobar, 3), 0xbf9cf968u);
}

TEST(GoldenFrames, EachSceneStill) { ExpectTableLines("still", GoldenStills); }

TEST(GoldenFrames, EveryTwoSecondsOfTheShow) { ExpectTableLines("frame", GoldenEveryTwoSeconds); }
