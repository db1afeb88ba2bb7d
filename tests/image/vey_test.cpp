// .vey decoding: packets on hand-made files, damaged files, flipping, and TGA files written by
// ImageMagick decoded the way Pillow decodes them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "image/vey.h"
#include "lib/files.h"
#include "lib/tga_writer.h"
#include "common/fixtures.h"
#include "common/programs.h"
#include "common/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Builds an 18-byte TGA header of image type 10, run-length true colour. Width and height go
// little-endian at bytes 12 and 14, followed by 16 bits per pixel and descriptor 0x20 for a
// top-left origin. The ID and the packets come after the header.
std::vector<uint8_t> VeyFile(int width, int height, const std::vector<uint8_t>& packets,
                             const std::vector<uint8_t>& id = {}) {
    std::vector<uint8_t> file(18, 0);
    file[0] = static_cast<uint8_t>(id.size());
    file[2] = 10;
    file[12] = static_cast<uint8_t>(width);
    file[13] = static_cast<uint8_t>(width >> 8);
    file[14] = static_cast<uint8_t>(height);
    file[15] = static_cast<uint8_t>(height >> 8);
    file[16] = 16;
    file[17] = 0x20;
    file.insert(file.end(), id.begin(), id.end());
    file.insert(file.end(), packets.begin(), packets.end());
    return file;
}

// Eight guard words of 0xEEEE follow the capacity, and any change to them fails the test. The
// returned vector is then trimmed to capacity.
std::vector<uint16_t> Decode(const std::vector<uint8_t>& file, int capacity, bool flip = false,
                             int32_t* written = nullptr) {
    std::vector<uint16_t> out(static_cast<size_t>(capacity) + 8, 0xEEEE);
    const int32_t n = DecodeVey(file.data(), static_cast<int32_t>(file.size()), out.data(), capacity, flip);
    if (written) *written = n;
    for (int i = capacity; i < capacity + 8; ++i) EXPECT_EQ(out[i], 0xEEEE) << "wrote past capacity";
    out.resize(static_cast<size_t>(capacity));
    return out;
}

// A packet byte with the high bit set repeats the next little-endian pixel (low 7 bits + 1) times;
// with the bit clear, that many raw pixels follow. For example, 0x82 gives 3 copies of 0xABCD.
TEST(DecodeVey, Packets) {
    const struct {
        const char* what;
        std::vector<uint8_t> packets;
        std::vector<uint16_t> want;
    } cases[] = {
        {"one raw pixel", {0x00, 0x34, 0x12}, {0x1234}},
        {"run of 3", {0x82, 0xCD, 0xAB}, {0xABCD, 0xABCD, 0xABCD}},
        {"raw of 2 then run of 2", {0x01, 0x01, 0x00, 0x02, 0x00, 0x81, 0xFF, 0xFF}, {1, 2, 0xFFFF, 0xFFFF}},
        {"128 copies", {0xFF, 0x07, 0x00}, std::vector<uint16_t>(128, 7)},
        {"raw packet cut short reads zeros", {0x02, 0x01, 0x00, 0x02}, {1, 2, 0}},
        {"run packet cut short reads zeros", {0x00, 0x05, 0x00, 0x81, 0x09}, {5, 9, 9}},
    };
    for (const auto& c : cases) {
        int32_t written = 0;
        // Capacity exceeds the expected count by 3 and the header claims 160 pixels, so the count
        // shows that decoding stopped where the packets ran out.
        const int capacity = static_cast<int>(c.want.size()) + 3;
        const auto got = Decode(VeyFile(4, 40, c.packets), capacity, false, &written);
        ASSERT_EQ(written, static_cast<int32_t>(c.want.size())) << c.what;
        EXPECT_EQ(std::vector<uint16_t>(got.begin(), got.begin() + written), c.want) << c.what;
    }
}

TEST(DecodeVey, PacketsRunAcrossRowEnds) {
    // 3 x 2: a run of 4 fills row 0 and starts row 1, a raw packet of 2 ends row 1.
    const auto got = Decode(VeyFile(3, 2, {0x83, 0x11, 0x00, 0x01, 0x22, 0x00, 0x33, 0x00}), 6);
    EXPECT_EQ(got, (std::vector<uint16_t>{0x11, 0x11, 0x11, 0x11, 0x22, 0x33}));
}

TEST(DecodeVey, ImageIdIsSkipped) {
    // The ID bytes look like a run packet; decoding them would give 0x8282 pixels.
    const auto got = Decode(VeyFile(2, 1, {0x01, 0x01, 0x00, 0x02, 0x00}, {0x82, 0x82, 0x82}), 2);
    EXPECT_EQ(got, (std::vector<uint16_t>{1, 2}));
}

TEST(DecodeVey, StopsAtCapacity) {
    int32_t written = 0;
    // A run of 128 into room for 5 writes exactly 5.
    auto got = Decode(VeyFile(4, 4, {0xFF, 0x01, 0x00}), 5, false, &written);
    EXPECT_EQ(written, 5);
    got = Decode(VeyFile(4, 4, {0x7F}), 3, false, &written);  // raw of 128 with no pixels
    EXPECT_EQ(written, 3);
    // Even with no data after it, the packet fills the room with zeros.
    EXPECT_EQ(got, std::vector<uint16_t>(3, 0));
    // Files of 0 and 17 bytes are both shorter than the 18-byte header, so nothing is written even
    // with flip.
    for (size_t size : {size_t{0}, size_t{17}}) {
        std::vector<uint8_t> file(size, 0xFF);
        EXPECT_EQ(DecodeVey(file.data(), static_cast<int32_t>(size), got.data(), 3, true), 0) << size;
    }
    // An ID longer than the file leaves nothing to decode.
    auto file = VeyFile(1, 1, {});
    // Set after building, so the ID length now runs past the end of the 18 bytes.
    file[0] = 200;
    EXPECT_EQ(DecodeVey(file.data(), static_cast<int32_t>(file.size()), got.data(), 3, false), 0);
}

TEST(DecodeVey, FlipReversesRows) {
    // One raw packet of 6 pixels, 1 to 6.
    const std::vector<uint8_t> packets = {0x05, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0};
    // 2 by 3 flipped: row 2 (5, 6) comes first and row 0 last. A single row of 6 has nothing to
    // reverse.
    EXPECT_EQ(Decode(VeyFile(2, 3, packets), 6, true), (std::vector<uint16_t>{5, 6, 3, 4, 1, 2}));
    EXPECT_EQ(Decode(VeyFile(6, 1, packets), 6, true), (std::vector<uint16_t>{1, 2, 3, 4, 5, 6}));
    // A header bigger than the destination: the rows are not touched rather than overrun.
    EXPECT_EQ(Decode(VeyFile(2, 4, packets), 6, true), (std::vector<uint16_t>{1, 2, 3, 4, 5, 6}));
}

TEST(DecodeVey, BarRoundTripsThroughEncodeVey) {
    std::vector<uint16_t> bar(640 * 20);
    std::mt19937 random(1);
    // About one pixel in five is random and the rest hold i / 300, so the encoder meets both long
    // runs and raw stretches.
    for (size_t i = 0; i < bar.size(); ++i)
        bar[i] = random() % 5 == 0 ? static_cast<uint16_t>(random()) : static_cast<uint16_t>(i / 300);
    const auto file = EncodeVey(640, 20, bar.data(), "yrd");
    int32_t written = 0;
    EXPECT_EQ(Decode(file, 640 * 20, false, &written), bar);
    // 640 * 20 pixels of two bytes each make 25,600 bytes.
    EXPECT_EQ(written * 2, 25600);
}

TEST(DecodeVey, AgreesWithPillowOnImageMagickFiles) {
    const TempFolder folder("vey_reference");
    // The script makes the TGA files with ImageMagick and the expected words with Pillow; a failed
    // command skips the test.
    const std::string command = "/usr/bin/python3 " + std::string(YRD_SOURCE_DIR) +
                                "/tests/image/pillow_reference.py make " + folder.string() +
                                " tga > /dev/null 2>&1";
    if (RunCommand(command).exitCode != 0) {
        GTEST_SKIP() << "Pillow or ImageMagick not available";
    }
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".tga") continue;
        std::vector<uint8_t> file, words;
        ASSERT_TRUE(ReadWholeFile(entry.path().string(), file));
        ASSERT_TRUE(ReadWholeFile(entry.path().string() + ".words", words));
        // Byte 2 must be 10, or the file would not exercise the run-length path.
        ASSERT_EQ(file[2], 10) << entry.path() << ": ImageMagick did not pack it";
        // Each expected pixel is a little-endian pair of bytes, so capacity is half the word
        // file's size.
        const int capacity = static_cast<int>(words.size() / 2);
        std::vector<uint16_t> want(capacity);
        for (int i = 0; i < capacity; ++i)
            want[i] = static_cast<uint16_t>(words[2 * i] | (words[2 * i + 1] << 8));
        EXPECT_EQ(Decode(file, capacity), want) << entry.path();
        ++checked;
    }
    // Requiring at least five files keeps an empty folder from passing.
    EXPECT_GE(checked, 5);
}

TEST(DecodeVey, AgreesWithSharedFixtures) {
    const fs::path folder = FixturesFolder() / "tga";
    if (!fs::exists(folder)) GTEST_SKIP() << NoFixturesAt(folder);
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".tga") continue;
        std::vector<uint8_t> file, words;
        ASSERT_TRUE(ReadWholeFile(entry.path().string(), file));
        // Each fixture's expected pixels sit beside it under the same name with .raw.
        ASSERT_TRUE(ReadWholeFile(fs::path(entry.path()).replace_extension(".raw").string(), words));
        const int capacity = static_cast<int>(words.size() / 2);
        std::vector<uint16_t> want(capacity);
        for (int i = 0; i < capacity; ++i)
            want[i] = static_cast<uint16_t>(words[2 * i] | (words[2 * i + 1] << 8));
        int32_t written = 0;
        EXPECT_EQ(Decode(file, capacity, false, &written), want) << entry.path();
        // The fixtures decode fully: the count equals the number of pixels expected.
        EXPECT_EQ(written, capacity);
        ++checked;
    }
    // The count pins the fixture set at two files.
    EXPECT_EQ(checked, 2);
}

TEST(LoadVey, ReadsLooseFileByName) {
    const TempFolder folder("vey_loose");
    fs::create_directories(folder / "all");
    const std::vector<uint16_t> pixels = {1, 2, 3, 4, 5, 6};
    // EncodeVey lays out 3 by 2 pixels, with rows (1, 2, 3) and (4, 5, 6).
    ASSERT_TRUE(WriteWholeFile((folder / "all" / "up.vey").string(), EncodeVey(3, 2, pixels.data())));
    const fs::path saved = fs::current_path();
    fs::current_path(folder);
    // Seven words with room for six; the seventh shows that nothing is written past it.
    std::vector<uint16_t> out(7, 0xEEEE);
    // The name uses a backslash separator, yet the file under all/ is found. Flip is set, so the
    // two rows come out swapped.
    LoadVey(out.data(), 6, "all\\up.vey", true);
    fs::current_path(saved);
    EXPECT_EQ(out, (std::vector<uint16_t>{4, 5, 6, 1, 2, 3, 0xEEEE}));
}

}  // namespace
