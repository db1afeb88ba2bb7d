// The forms of picture the loaders read, told from what ImageMagick writes in the forms picture
// editors save, and the list of pictures loaded in another form.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "image/pcx.h"
#include "image/picture_form.h"
#include "image/vey.h"
#include "common/programs.h"
#include "common/temp_folder.h"
#include "lib/files.h"
#include "lib/pcx_writer.h"
#include "lib/tga_writer.h"

namespace fs = std::filesystem;

namespace {

PictureForm Check(const std::vector<uint8_t>& file, bool pcx, std::string& text) {
    // The checker writes its message into a 256-byte buffer, and that text is copied out beside
    // the returned form.
    char buffer[256];
    const int64_t size = static_cast<int64_t>(file.size());
    const PictureForm form = pcx ? CheckPcxForm(file.data(), size, buffer, sizeof buffer)
                                 : CheckVeyForm(file.data(), size, buffer, sizeof buffer);
    text = buffer;
    return form;
}

}  // namespace

TEST(PictureForm, ImageMagicksFilesInTheFormsEditorsSave) {
    TempFolder folder("picture_form");
    // 96 colours: more than a 16-colour palette, so "-type palette" writes 8 bits.
    const int w = 12, h = 8;
    // This is a binary PPM (P6) of 12 x 8 pixels with a maximum of 255, its bytes following after
    // the header.
    std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int i = 0; i < w * h; ++i) {
        ppm += static_cast<char>(i * 37 % 256);
        ppm += static_cast<char>(i * 91 % 256);
        ppm += static_cast<char>(i * 13 % 256);
    }
    const fs::path source = folder / "source.ppm";
    ASSERT_TRUE(WriteWholeFile(source.string(), std::vector<uint8_t>(ppm.begin(), ppm.end())));
    const struct {
        const char* options;
        const char* file;
        PictureForm form;
        // Each says is matched as a prefix, so an empty one matches any text.
        const char* says;  // the start of the text, empty for a readable picture
    } cases[] = {
        {"", "rgb.pcx", PictureForm::Unreadable,
         "is a 24-bit PCX (8 bits x 3 planes); the show reads only run-length packed 8-bit "
         "pictures with one plane and a 256-colour palette"},
        {"-type palette", "palette.pcx", PictureForm::Readable, ""},
        {"", "rgb.tga", PictureForm::Unreadable,
         "is a 24-bit true-colour TGA (type 2); the show reads only run-length packed true-colour "
         "pictures (type 10) of 16 bits without a colour map"},
        {"-compress RLE", "rle24.tga", PictureForm::Unreadable,
         "is a 24-bit run-length packed true-colour TGA (type 10); the show reads only"},
        {"-type palette", "palette.tga", PictureForm::Unreadable,
         "is an 8-bit colour-mapped TGA (type 1, with a colour map); the show reads only"},
        {"-compress RLE -depth 5", "rle16.tga", PictureForm::Readable, ""},
    };
    int made = 0;
    for (const auto& c : cases) {
        const fs::path out = folder / c.file;
        const std::string command = std::string("convert ") + source.string() + " " + c.options + " " +
                                    out.string() + " > /dev/null 2>&1";
        // A convert that fails skips its case. The skip fires only when none was made, and
        // otherwise all six must be made.
        if (RunCommand(command).exitCode != 0) continue;
        ++made;
        std::vector<uint8_t> file;
        ASSERT_TRUE(ReadWholeFile(out.string(), file));
        std::string text;
        // The file's extension picks the PCX or the TGA checker.
        EXPECT_EQ(Check(file, out.extension() == ".pcx", text), c.form) << c.file << ": " << text;
        EXPECT_EQ(text.rfind(c.says, 0), 0u) << c.file << ": " << text;
    }
    if (made == 0) GTEST_SKIP() << "ImageMagick not available";
    EXPECT_EQ(made, 6);
}

// Forms made by hand at the edges: files too short for their header or palette, a file of
// another kind, and the flaws the loaders read through.
TEST(PictureForm, ShortFilesOtherKindsAndFlaws) {
    std::vector<uint8_t> indices(4 * 3, 7), palette(768, 0x80);
    const std::vector<uint8_t> pcx = EncodePcx(4, 3, indices.data(), palette.data());
    std::vector<uint16_t> pixels(4 * 3, 0x1234);
    const std::vector<uint8_t> vey = EncodeVey(4, 3, pixels.data());
    std::vector<uint8_t> noMarker = pcx, alpha = vey, notPcx = pcx;
    // The byte 769 from the end is the palette marker. Zeroing it should give Flawed, not
    // Unreadable.
    noMarker[noMarker.size() - 769] = 0;
    // Byte 17 of a TGA header is the image descriptor, and its low four bits count the alpha bits
    // per pixel.
    alpha[17] |= 1;
    // 'G' is 0x47, the byte named in the expected text.
    notPcx[0] = 'G';
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        bool pcx;
        PictureForm form;
        const char* says;
    } cases[] = {
        {"our pcx", pcx, true, PictureForm::Readable, ""},
        {"our vey", vey, false, PictureForm::Readable, ""},
        {"a byte",
         {0x0A},
         true,
         PictureForm::Unreadable,
         "is too short for a PCX picture (1 bytes; the header takes 128)"},
        {"header only", std::vector<uint8_t>(pcx.begin(), pcx.begin() + 200), true, PictureForm::Unreadable,
         "is too short to hold a 256-colour palette (200 bytes)"},
        {"other kind", notPcx, true, PictureForm::Unreadable,
         "is not a PCX picture (its first byte is 0x47, not 0x0A)"},
        {"no marker", noMarker, true, PictureForm::Flawed, "has no palette marker (byte 12)"},
        {"short tga",
         {0, 0, 10},
         false,
         PictureForm::Unreadable,
         "is too short for a picture (3 bytes; the header takes 18)"},
        {"alpha", alpha, false, PictureForm::Flawed, "has 1 alpha bit per pixel"},
    };
    for (const auto& c : cases) {
        std::string text;
        EXPECT_EQ(Check(c.file, c.pcx, text), c.form) << c.what << ": " << text;
        EXPECT_EQ(text.rfind(c.says, 0), 0u) << c.what << ": " << text;
    }
}

// The loaders list each picture they cannot read once, by its name, whatever else they load;
// missing and readable pictures are not listed.
TEST(PictureForm, LoadersListEachUnreadablePictureOnce) {
    TempFolder folder("picture_faults");
    fs::create_directories(folder / "title");
    fs::create_directories(folder / "all");
    // Byte 65 of 3 makes this three planes of 8 bits. The file is long enough for a palette, so it
    // is refused only for its form.
    std::vector<uint8_t> rgbPcx(128 + 769 + 48, 0);
    rgbPcx[0] = 0x0A;
    rgbPcx[2] = 1;
    rgbPcx[3] = 8;
    rgbPcx[65] = 3;
    ASSERT_TRUE(WriteWholeFile((folder / "title" / "yrd.pcx").string(), rgbPcx));
    // Image type 2 with 24 bits per pixel.
    std::vector<uint8_t> rgbTga(18 + 12, 0);
    rgbTga[2] = 2;
    rgbTga[16] = 24;
    ASSERT_TRUE(WriteWholeFile((folder / "all" / "bad.vey").string(), rgbTga));
    std::vector<uint8_t> indices(16, 3), palette(768, 9);
    ASSERT_TRUE(WriteWholeFile((folder / "all" / "good.pcx").string(),
                               EncodePcx(4, 4, indices.data(), palette.data())));

    const fs::path saved = fs::current_path();
    fs::current_path(folder);
    // The list is cleared first, so faults from earlier loads in the process are not counted.
    ClearPictureFaults();
    // 64 entries are room enough for the 4 x 4 good picture.
    uint8_t bytes[64];
    uint16_t words[64];
    LoadPcx(bytes, 64, "title\\yrd.pcx");
    LoadPcx(bytes, 64, "all\\good.pcx");
    LoadPcx(bytes, 64, "all\\missing.pcx");
    LoadVey(words, 64, "all\\bad.vey", false);
    // This loads the same picture again with other case and other separators. The test expects no
    // new entry, and the stored name uses forward slashes.
    LoadPcx(bytes, 64, "TITLE\\yrd.pcx");
    LoadPcx(bytes, 64, "title/yrd.pcx");
    fs::current_path(saved);

    // Only the two unreadable pictures are listed. Neither the good nor the missing file is.
    ASSERT_EQ(PictureFaultCount, 2);
    EXPECT_STREQ(PictureFaults[0].name, "title/yrd.pcx");
    EXPECT_EQ(std::string(PictureFaults[0].text).rfind("is a 24-bit PCX (8 bits x 3 planes)", 0), 0u)
        << PictureFaults[0].text;
    EXPECT_STREQ(PictureFaults[1].name, "all/bad.vey");
    EXPECT_EQ(std::string(PictureFaults[1].text).rfind("is a 24-bit true-colour TGA (type 2)", 0), 0u)
        << PictureFaults[1].text;
    ClearPictureFaults();
    // Clearing brings the count back to zero.
    EXPECT_EQ(PictureFaultCount, 0);
}
