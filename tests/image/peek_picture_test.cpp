// yrd-peek picture: what it writes, read back by Pillow, is what the loaders decode.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/programs.h"
#include "common/temp_folder.h"
#include "lib/files.h"
#include "lib/pcx_writer.h"
#include "lib/tga_writer.h"

namespace fs = std::filesystem;

namespace {

// Only the exit code is kept, because the peek's output and errors are discarded.
int RunPeek(const std::string& arguments) {
    return RunCommand(std::string(YRD_PEEK_BINARY) + " picture " + arguments + " > /dev/null 2>&1").exitCode;
}

// Pillow's reading of a PNG as RGB bytes (or the grey bytes of an L picture).
bool PillowPixels(const fs::path& png, std::vector<uint8_t>& pixels) {
    // Pillow writes im.tobytes() raw to a .bytes file beside the PNG. This is false if Python or
    // PIL fails, or if the file cannot be read back.
    const fs::path out = png.string() + ".bytes";
    const std::string command =
        "/usr/bin/python3 -c \"import sys; from PIL import Image; "
        "im = Image.open(sys.argv[1]); "
        "open(sys.argv[2], 'wb').write(im.tobytes())\" " +
        png.string() + " " + out.string() + " > /dev/null 2>&1";
    return RunCommand(command).exitCode == 0 && ReadWholeFile(out.string(), pixels);
}

// The top bits are repeated into the low bits, so 0 stays 0 and 31 becomes 248 | 7 = 255. Likewise
// Widen6 maps 63 to 252 | 3 = 255.
uint8_t Widen5(int v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }
uint8_t Widen6(int v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

TEST(PeekPicture, PcxAndVeyFilesBecomePngs) {
    TempFolder folder("peek_picture");
    const int w = 7, h = 5;
    std::vector<uint8_t> indices(w * h), palette(768);
    // Indices of i * 37 and palette bytes of i * 13 give neighbouring pixels different colours.
    for (int i = 0; i < w * h; ++i) indices[i] = static_cast<uint8_t>(i * 37);
    for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(i * 13);
    ASSERT_TRUE(WriteWholeFile((folder / "p.pcx").string(), EncodePcx(w, h, indices.data(), palette.data())));
    std::vector<uint16_t> pixels(w * h);
    // Here i * 2039 covers the three channels. For i = 1 (0x07F7), red is 0, green is 63 and blue
    // is 23.
    for (int i = 0; i < w * h; ++i) pixels[i] = static_cast<uint16_t>(i * 2039);
    ASSERT_TRUE(WriteWholeFile((folder / "p.vey").string(), EncodeVey(w, h, pixels.data())));

    ASSERT_EQ(RunPeek((folder / "p.pcx").string() + " " + (folder / "pcx.png").string()), 0);
    ASSERT_EQ(RunPeek("--indices " + (folder / "p.pcx").string() + " " + (folder / "idx.png").string()), 0);
    // A vey file is given its width and height after the output name.
    ASSERT_EQ(RunPeek((folder / "p.vey").string() + " " + (folder / "vey.png").string() + " 7 5"), 0);

    std::vector<uint8_t> got;
    // The skip comes only after the three peeks, so a failing peek fails the test even where
    // Pillow is missing.
    if (!PillowPixels(folder / "pcx.png", got)) GTEST_SKIP() << "Pillow not available";
    std::vector<uint8_t> want;
    for (uint8_t index : indices)
        for (int c = 0; c < 3; ++c) want.push_back(Widen6(palette[3 * index + c] >> 2));
    EXPECT_EQ(got, want);
    ASSERT_TRUE(PillowPixels(folder / "idx.png", got));
    EXPECT_EQ(got, indices);
    ASSERT_TRUE(PillowPixels(folder / "vey.png", got));
    want.clear();
    // The words are RGB565: red in the top 5 bits, green in the middle 6 and blue in the low 5.
    // For 0x07F7 that gives 0, 255 and Widen5(23) = 189.
    for (uint16_t p : pixels) {
        want.push_back(Widen5(p >> 11));
        want.push_back(Widen6((p >> 5) & 0x3F));
        want.push_back(Widen5(p & 0x1F));
    }
    EXPECT_EQ(got, want);
}

TEST(PeekPicture, MemberOfAnArchive) {
    TempFolder folder("peek_picture");
    std::vector<uint16_t> pixels(640 * 20);
    // Each value covers 64 pixels, so ten values run along each 640-pixel row.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint16_t>(i / 64);
    ASSERT_TRUE(WriteWholeFile((folder / "up.vey").string(), EncodeVey(640, 20, pixels.data())));
    const fs::path archive = folder / "yrd.dat";
    const std::string make =
        "/usr/bin/python3 -c \"import sys, zipfile; "
        "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED); "
        "z.write(sys.argv[2], 'all' + chr(92) + 'up.vey'); z.close()\" " +
        archive.string() + " " + (folder / "up.vey").string() + " > /dev/null 2>&1";
    if (RunCommand(make).exitCode != 0) GTEST_SKIP() << "Python's zipfile not available";
    // Single quotes keep the backslash for the peek.
    ASSERT_EQ(RunPeek(archive.string() + " 'all\\up.vey' " + (folder / "bar.png").string()), 0);
    std::vector<uint8_t> got;
    if (!PillowPixels(folder / "bar.png", got)) GTEST_SKIP() << "Pillow not available";
    ASSERT_EQ(got.size(), pixels.size() * 3);
    // Only the blue byte of each pixel is checked, against the low five bits widened.
    for (size_t i = 0; i < pixels.size(); ++i) ASSERT_EQ(got[3 * i + 2], Widen5(pixels[i] & 0x1F)) << i;
    // A member the archive lacks must fail, and so must a call with no output named.
    EXPECT_NE(RunPeek(archive.string() + " 'all\\none.vey' " + (folder / "none.png").string()), 0);
    EXPECT_NE(RunPeek((folder / "up.vey").string()), 0) << "no output named";
}

// Pictures the loaders would decode to garbage are refused with what they are and what the show
// reads; a folder is refused as a folder. Nothing is written for them.
TEST(PeekPicture, RefusesPicturesTheLoadersDoNotRead) {
    TempFolder folder("peek_picture");
    // The header has manufacturer 0x0A, version 5, run-length encoding, 8 bits, Xmax 7 (width 8),
    // Ymax 1 (two lines), 3 planes and 8 bytes per line.
    std::vector<uint8_t> pcx24(128 + 8 * 3 * 2, 0);  // two lines of three 8-byte planes
    pcx24[0] = 0x0A;
    pcx24[1] = 5;
    pcx24[2] = 1;
    pcx24[3] = 8;
    pcx24[8] = 7;
    pcx24[10] = 1;
    pcx24[65] = 3;
    pcx24[66] = 8;
    ASSERT_TRUE(WriteWholeFile((folder / "rgb.pcx").string(), pcx24));
    // Image type 2 at byte 2, width 2 at 12, height 2 at 14 and 24 bits at 16. The 0x55 bytes
    // after the header stand for the pixels.
    std::vector<uint8_t> tga24(18 + 4 * 3, 0x55);  // uncompressed, 24 bits, 2 x 2
    for (int i = 0; i < 18; ++i) tga24[i] = 0;
    tga24[2] = 2;
    tga24[12] = 2;
    tga24[14] = 2;
    tga24[16] = 24;
    ASSERT_TRUE(WriteWholeFile((folder / "rgb.vey").string(), tga24));
    fs::create_directories(folder / "dir.pcx");
    const struct {
        const char* file;
        const char* says;
    } cases[] = {
        {"rgb.pcx", "rgb.pcx is a 24-bit PCX (8 bits x 3 planes); the show reads only"},
        {"rgb.vey", "rgb.vey is a 24-bit true-colour TGA (type 2); the show reads only"},
        {"dir.pcx", "dir.pcx is a folder, not a file"},
    };
    for (const auto& c : cases) {
        // The second argument of true makes the run keep its error output in run.errors.
        const CommandRun run =
            RunCommand(std::string(YRD_PEEK_BINARY) + " picture " + (folder / c.file).string() + " " +
                           (folder / "out.png").string(),
                       true);
        EXPECT_NE(run.exitCode, 0) << c.file;
        const std::string& said = run.errors;
        // Only the start of each message is checked, so the text after "reads only" may change
        // without failing the test.
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_FALSE(fs::exists(folder / "out.png")) << c.file;
    }
}

}  // namespace
