// PCX decoding: packet rules on hand-made files, damaged files, and files written by Pillow,
// ImageMagick and our own writer decoded the way Pillow decodes them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <algorithm>
#include <vector>

#include "image/pcx.h"
#include "common/programs.h"
#include "common/temp_folder.h"
#include "lib/files.h"
#include "lib/pcx_writer.h"
#include "common/fixtures.h"

namespace fs = std::filesystem;

namespace {

// A file of the given packed bytes between a blank header and marker plus palette.
std::vector<uint8_t> PcxFile(const std::vector<uint8_t>& packed, uint8_t marker = 12) {
    // The 128 header bytes stay zero. The marker follows the packed bytes, and then 768 palette
    // bytes of i * 7 cut to 8 bits. The marker always sits 769 bytes from the end.
    std::vector<uint8_t> file(128 + packed.size(), 0);
    std::copy(packed.begin(), packed.end(), file.begin() + 128);
    file.push_back(marker);
    for (int i = 0; i < 768; ++i) file.push_back(static_cast<uint8_t>(i * 7));
    return file;
}

// The buffer is capacity + 16 bytes, all 0xEE. After the call, the guard bytes must still be 0xEE,
// and the result is cut back to capacity. Bytes past the written count keep 0xEE.
std::vector<uint8_t> Decode(const std::vector<uint8_t>& file, int capacity, int32_t* written = nullptr) {
    // Guard bytes after the capacity show any write past it.
    std::vector<uint8_t> out(static_cast<size_t>(capacity) + 16, 0xEE);
    const int32_t n = DecodePcx(file.data(), static_cast<int32_t>(file.size()), out.data(), capacity);
    if (written) *written = n;
    for (int i = capacity; i < capacity + 16; ++i) EXPECT_EQ(out[i], 0xEE) << "wrote past capacity";
    out.resize(static_cast<size_t>(capacity));
    return out;
}

// Packed bytes of 0xC0 and above are run codes: the low six bits are the count and the next byte
// is the value, whatever that value is. A count of 0 writes nothing but still consumes its value,
// and 0xFF gives the longest run of 63.
TEST(DecodePcx, PacketRules) {
    const struct {
        const char* what;
        std::vector<uint8_t> packed;
        std::vector<uint8_t> want;
    } cases[] = {
        {"literals up to 0xBF", {0x00, 0x05, 0xBF}, {0x00, 0x05, 0xBF}},
        {"run of length 0 eats its value", {0xC0, 0x07, 0x01}, {0x01}},
        {"run values 0xC0 and above are data", {0xC3, 0xC5, 0xC1, 0xFF}, {0xC5, 0xC5, 0xC5, 0xFF}},
        {"longest run", {0xFF, 0x02}, std::vector<uint8_t>(63, 0x02)},
        {"runs ignore scan lines", {0xC5, 0x09, 0x01}, {9, 9, 9, 9, 9, 1}},
        {"run code without its value writes zeros", {0x04, 0xC2}, {0x04, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        // The capacity leaves four spare bytes, so a decoder that writes too much shows up in the
        // written count instead of being stopped by the capacity.
        const int capacity = static_cast<int>(c.want.size()) + 4;
        int32_t written = 0;
        const auto got = Decode(PcxFile(c.packed), capacity, &written);
        EXPECT_EQ(written, static_cast<int32_t>(c.want.size())) << c.what;
        EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + written), c.want) << c.what;
    }
}

TEST(DecodePcx, MarkerByteIsNeverDecoded) {
    // 0x10 is a literal, and 0xC2 0x20 writes two 0x20 bytes, so 3 bytes are written. Markers that
    // are run codes (0xC5, 0xFF) must not be read as packed data either.
    const std::vector<uint8_t> packed = {0x10, 0xC2, 0x20};
    for (uint8_t marker : {uint8_t{12}, uint8_t{0x41}, uint8_t{0xC5}, uint8_t{0xFF}}) {
        int32_t written = 0;
        const auto got = Decode(PcxFile(packed, marker), 8, &written);
        EXPECT_EQ(written, 3) << int(marker);
        EXPECT_EQ(got[0], 0x10);
        EXPECT_EQ(got[2], 0x20);
    }
}

TEST(DecodePcx, PaletteScaledToSixBits) {
    auto file = PcxFile({0x01});
    const uint8_t tail[] = {0xFF, 0x00, 0x03, 0x04, 0x80, 0xFE};
    // The six bytes overwrite the start of the palette.
    std::copy(std::begin(tail), std::end(tail), file.end() - 768);
    Decode(file, 1);
    // Each byte is shifted right by two, for example 0x80 to 32 and 0x04 to 1.
    const uint8_t want[] = {63, 0, 0, 1, 32, 63};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Palette[i], want[i]) << i;
    // The last palette byte is 767 * 7 = 5369, which cut to 8 bits is 249, and 249 >> 2 = 62.
    EXPECT_EQ(Palette[767], static_cast<uint8_t>(767 * 7) >> 2);
}

TEST(DecodePcx, StopsAtCapacity) {
    // A run that would overflow is cut; the literal after it is not written either.
    int32_t written = 0;
    // The first literal fills byte 0. The run of 63 sevens is cut to the 9 bytes left, and the
    // literal 0x02 after it is dropped, so 10 bytes are written.
    auto got = Decode(PcxFile({0x01, 0xFF, 0x07, 0x02}), 10, &written);
    EXPECT_EQ(written, 10);
    EXPECT_EQ(got[9], 0x07);
    got = Decode(PcxFile({0x01, 0x02, 0x03}), 2, &written);
    EXPECT_EQ(written, 2);
    Decode(PcxFile({0x01}), 0, &written);
    EXPECT_EQ(written, 0);
}

TEST(DecodePcx, TooShortDecodesNothing) {
    // Every size here is below 897, the 128 header bytes plus marker plus 768 palette bytes.
    for (size_t size : {size_t{0}, size_t{100}, size_t{768}, size_t{896}}) {
        std::vector<uint8_t> file(size, 0xC5);  // every byte a run code: nothing may be read
        // Palette[5] is set beforehand because the test expects a too-short file to leave the
        // palette zeroed.
        Palette[5] = 9;
        int32_t written = -1;
        const auto got = Decode(file, 4, &written);
        EXPECT_EQ(written, 0) << size;
        EXPECT_EQ(got, std::vector<uint8_t>(4, 0xEE)) << size;
        EXPECT_EQ(Palette[5], 0) << size;
    }
    // 897 bytes: no packed data, but a palette.
    int32_t written = -1;
    // This is exactly 897 bytes. Nothing is written, but the palette is still read, so Palette[1]
    // = 7 >> 2 = 1.
    Decode(PcxFile({}), 4, &written);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(Palette[1], 7 >> 2);
}

// The folder with Pillow's decodes of PCX files written by Pillow, ImageMagick and EncodePcx.
struct ReferenceFolder {
    // ready is true only when the reference script exited with 0.
    TempFolder path{"pcx_reference"};
    bool ready = false;
};

const ReferenceFolder& References() {
    // As a function-local static, the folder and its files are made once per process, on the first
    // call.
    static ReferenceFolder folder = [] {
        ReferenceFolder f;
        const std::string script = std::string(YRD_SOURCE_DIR) + "/tests/image/pillow_reference.py";
        // Our writer's files go in too, for Pillow to read back.
        std::mt19937 random(17);
        const int sizes[][2] = {{1, 1}, {5, 3}, {256, 256}, {77, 40}};
        for (const auto& s : sizes) {
            std::vector<uint8_t> indices(size_t(s[0]) * s[1]), palette(768);
            // A third of the indices are 0xC7. Of the rest, half are random bytes and half are
            // 0xC0 to 0xFF, so many indices fall in the run-code range the writer has to pack as
            // runs.
            for (auto& i : indices)
                i = static_cast<uint8_t>(random() % 3 == 0 ? 0xC7
                                         : random() % 2    ? random()
                                                           : 0xC0 + random() % 64);
            for (auto& p : palette) p = static_cast<uint8_t>(random());
            WriteWholeFile(
                (f.path / ("ours_" + std::to_string(s[0]) + "x" + std::to_string(s[1]) + ".pcx")).string(),
                EncodePcx(s[0], s[1], indices.data(), palette.data()));
            // The .src file keeps the indices EncodePcx was given, to compare with Pillow's
            // reading of the .pcx.
            WriteWholeFile(
                (f.path / ("ours_" + std::to_string(s[0]) + "x" + std::to_string(s[1]) + ".src")).string(),
                indices);
        }
        // The test then expects a .idx and a .pal beside every .pcx in the folder. The script's
        // own output is discarded.
        const std::string command =
            "/usr/bin/python3 " + script + " make " + f.path.string() + " pcx" + " > /dev/null 2>&1";
        f.ready = RunCommand(command).exitCode == 0;
        return f;
    }();
    return folder;
}

// This reads a little-endian 16-bit header word.
int HeaderWord(const std::vector<uint8_t>& file, int at) { return file[at] | (file[at + 1] << 8); }

// Decodes file and checks it against Pillow's indices (rows of width bytes) and palette.
void ExpectSameAsPillow(const std::string& name, const std::vector<uint8_t>& file,
                        const std::vector<uint8_t>& indices, const std::vector<uint8_t>& palette) {
    // Width is Xmax (offset 8) minus Xmin (offset 4) plus 1, so Xmin 0 and Xmax 76 give 77. Height
    // uses Ymax (10) and Ymin (6), and offset 66 holds the bytes per line.
    const int width = HeaderWord(file, 8) - HeaderWord(file, 4) + 1;
    const int height = HeaderWord(file, 10) - HeaderWord(file, 6) + 1;
    const int bytesPerLine = HeaderWord(file, 66);
    ASSERT_EQ(indices.size(), size_t(width) * height) << name;
    // The whole stream of bytesPerLine per row is decoded and must be written in full. Only the
    // first width bytes of each row are compared, so any line padding goes unchecked.
    std::vector<uint8_t> out(size_t(bytesPerLine) * height);
    const int32_t written = DecodePcx(file.data(), static_cast<int32_t>(file.size()), out.data(),
                                      static_cast<int32_t>(out.size()));
    EXPECT_EQ(written, static_cast<int32_t>(out.size())) << name;
    for (int r = 0; r < height; ++r)
        for (int k = 0; k < width; ++k)
            ASSERT_EQ(out[size_t(r) * bytesPerLine + k], indices[size_t(r) * width + k])
                << name << " row " << r << " column " << k;
    ASSERT_EQ(palette.size(), 768u) << name;
    // Pillow's palette bytes are compared after a two-bit shift, because the decoder keeps six
    // bits.
    for (int i = 0; i < 768; ++i) ASSERT_EQ(Palette[i], palette[i] >> 2) << name << " palette byte " << i;
}

TEST(DecodePcx, AgreesWithPillowOnFilesOfOtherWriters) {
    const auto& folder = References();
    if (!folder.ready) GTEST_SKIP() << "Pillow or ImageMagick not available";
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(folder.path)) {
        if (entry.path().extension() != ".pcx") continue;
        std::vector<uint8_t> file, indices, palette;
        ASSERT_TRUE(ReadWholeFile(entry.path().string(), file));
        ASSERT_TRUE(ReadWholeFile(entry.path().string() + ".idx", indices));
        ASSERT_TRUE(ReadWholeFile(entry.path().string() + ".pal", palette));
        // Byte 3 holds bits per pixel and byte 65 the planes. Files of other depths are skipped
        // and not counted.
        if (file[3] != 8 || file[65] != 1) continue;  // a writer that chose fewer bits
        ExpectSameAsPillow(entry.path().filename().string(), file, indices, palette);
        if (entry.path().filename().string().rfind("ours_", 0) == 0) {
            std::vector<uint8_t> source;
            ASSERT_TRUE(ReadWholeFile(fs::path(entry.path()).replace_extension(".src").string(), source));
            EXPECT_EQ(indices, source) << "Pillow reads back what EncodePcx was given";
        }
        ++checked;
    }
    // Fewer than 12 checked files fails the test, so a script that made too few files cannot pass.
    EXPECT_GE(checked, 12);
    fs::remove_all(folder.path);
}

// Shared fixtures use .raw for the indices. An optional .padded.raw holds the whole decoded
// stream, line padding included.
TEST(DecodePcx, AgreesWithSharedFixtures) {
    const fs::path folder = FixturesFolder() / "pcx";
    if (!fs::exists(folder)) GTEST_SKIP() << NoFixturesAt(folder);
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".pcx") continue;
        std::vector<uint8_t> file, indices, palette;
        ASSERT_TRUE(ReadWholeFile(entry.path().string(), file));
        ASSERT_TRUE(ReadWholeFile(fs::path(entry.path()).replace_extension(".raw").string(), indices));
        ASSERT_TRUE(ReadWholeFile(fs::path(entry.path()).replace_extension(".pal").string(), palette));
        ExpectSameAsPillow(entry.path().filename().string(), file, indices, palette);
        const fs::path padded = fs::path(entry.path()).replace_extension(".padded.raw");
        if (fs::exists(padded)) {
            std::vector<uint8_t> stream, out;
            ASSERT_TRUE(ReadWholeFile(padded.string(), stream));
            // The output is sized to the padded stream, so DecodePcx is asked for exactly that
            // many bytes and they are compared byte for byte.
            out.resize(stream.size());
            DecodePcx(file.data(), static_cast<int32_t>(file.size()), out.data(),
                      static_cast<int32_t>(out.size()));
            EXPECT_EQ(out, stream) << entry.path();
        }
        ++checked;
    }
    EXPECT_GE(checked, 4);
}

TEST(LoadPcx, ReadsLooseFileByName) {
    const TempFolder folder("pcx_loose");
    fs::create_directories(folder / "pics");
    std::vector<uint8_t> indices(256 * 256);
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>(i % 251);
    std::vector<uint8_t> palette(768, 0x40);
    ASSERT_TRUE(WriteWholeFile((folder / "pics" / "tex.pcx").string(),
                               EncodePcx(256, 256, indices.data(), palette.data())));
    const fs::path saved = fs::current_path();
    // LoadPcx resolves the name against the working folder, so the folder is entered for the call
    // and left straight after.
    fs::current_path(folder);
    std::vector<uint8_t> out(256 * 256 + 1, 0xEE);
    // The name uses a backslash, yet the file written is pics/tex.pcx. The test expects the loader
    // to find it by that name.
    LoadPcx(out.data(), 256 * 256, "pics\\tex.pcx");
    fs::current_path(saved);
    EXPECT_TRUE(std::equal(indices.begin(), indices.end(), out.begin()));
    // One guard byte past 65536 must stay 0xEE. The palette of 0x40 bytes should load as 0x40 >> 2
    // = 0x10.
    EXPECT_EQ(out[256 * 256], 0xEE);
    EXPECT_EQ(Palette[100], 0x10);
}

}  // namespace
