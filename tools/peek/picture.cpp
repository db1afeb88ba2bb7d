// tools/peek/picture.cpp: yrd-peek picture: a PCX or .vey picture decoded by the show's
// own loaders and written as a PNG file, so that people making data see what the show will see.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/inflate.h"
#include "archive/member_stream.h"
#include "image/pcx.h"
#include "image/picture_form.h"
#include "image/vey.h"
#include "peek/peek.h"
#include "lib/png_writer.h"

namespace {

void PrintUsage() {
    std::fprintf(stderr,
                 "usage: yrd-peek picture [--indices] FILE OUT.png [WIDTH HEIGHT]\n"
                 "       yrd-peek picture [--indices] ARCHIVE MEMBER OUT.png [WIDTH HEIGHT]\n"
                 "  .pcx: 8-bit PCX, coloured through its palette (6-bit, as the show keeps it);\n"
                 "        --indices writes the palette indices as greys (masks, intensity maps).\n"
                 "        WIDTH and HEIGHT default to the header's.\n"
                 "  .vey: RLE RGB565 pictures; WIDTH and HEIGHT default to the header's.\n");
}

// Compares the last strlen(tail) characters of text, lowered one by one, with tail, so tail must
// be written in lower case; "OUT.PNG" matches ".png", and a text shorter than tail never matches.
bool EndsWith(const std::string& text, const char* tail) {
    const size_t n = std::strlen(tail);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != tail[i]) return false;
    return true;
}

// False after a line when the loader would not read the picture as it is meant; a warning where
// it reads it with a flaw.
bool CheckPicture(const std::string& name, const std::vector<uint8_t>& file, bool pcx) {
    char text[256];
    const int64_t size = static_cast<int64_t>(file.size());
    // The form checker writes its reason into text, and that reason is printed after the name,
    // both for a refusal and for a warning.
    const PictureForm form = pcx ? CheckPcxForm(file.data(), size, text, sizeof text)
                                 : CheckVeyForm(file.data(), size, text, sizeof text);
    if (form == PictureForm::Unreadable) {
        std::fprintf(stderr, "yrd-peek: %s %s\n", name.c_str(), text);
        return false;
    }
    if (form == PictureForm::Flawed) std::fprintf(stderr, "yrd-peek: warning: %s %s\n", name.c_str(), text);
    return true;
}

// Little-endian 16-bit word at offset at, or 0 when the file cannot hold both bytes; bytes 0x3F
// 0x01 give 319.
int HeaderWord(const std::vector<uint8_t>& file, size_t at) {
    return file.size() > at + 1 ? file[at] | (file[at + 1] << 8) : 0;
}

// Repeats the top bits in the freed low bits so 0 stays 0 and 31 becomes 255; 16 gives 128 | 4 =
// 132.
uint8_t Widen5(int v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }
// The same for 6 bits: 63 gives 252 | 3 = 255.
uint8_t Widen6(int v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

}  // namespace

int PeekPicture(int argc, char** argv) {
    bool indices = false;
    // The flag is taken only as the first argument; shifting argv leaves the rest indexed as if it
    // were absent.
    if (argc > 0 && std::strcmp(argv[0], "--indices") == 0) {
        indices = true;
        --argc;
        ++argv;
    }
    // The output is the argument ending in .png; it says which form was used.
    int outAt = -1;
    // Only positions 1 and 2 can hold the output: 1 means FILE OUT.png, 2 means ARCHIVE MEMBER
    // OUT.png. After it come either no arguments or exactly WIDTH HEIGHT; with five arguments and
    // the output at 2, two are left, so sizes are given.
    for (int i = 1; i < argc && i <= 2; ++i)
        if (EndsWith(argv[i], ".png")) {
            outAt = i;
            break;
        }
    if (outAt < 0 || (argc - outAt - 1 != 0 && argc - outAt - 1 != 2)) {
        PrintUsage();
        return 2;
    }
    const std::string name = argv[outAt - 1];
    const std::string outPath = argv[outAt];
    const bool pcx = EndsWith(name, ".pcx");
    if (!pcx && !EndsWith(name, ".vey") && !EndsWith(name, ".tga")) {
        std::fprintf(stderr, "yrd-peek: %s is neither .pcx nor .vey\n", name.c_str());
        return 2;
    }
    std::vector<uint8_t> file;
    // The output at position 1 means a loose file; otherwise argv[0] is the archive and name is
    // the member inside it.
    if (outAt == 1) {
        if (!ReadInputFile(name.c_str(), file)) return 1;
    } else if (!ReadArchiveMember(argv[0], name.c_str(), file)) {
        return 1;
    }
    if (!CheckPicture(name, file, pcx)) return 1;
    int width = 0, height = 0;
    if (argc - outAt - 1 == 2) {
        width = std::atoi(argv[outAt + 1]);
        height = std::atoi(argv[outAt + 2]);
    }
    // The decoders take 32-bit sizes, so a larger file is refused before the cast below.
    if (file.size() > static_cast<size_t>(INT32_MAX)) {
        std::fprintf(stderr, "yrd-peek: %s is too large\n", name.c_str());
        return 1;
    }
    const int32_t size = static_cast<int32_t>(file.size());

    std::vector<uint8_t> rgb;
    int channels = 3;
    if (pcx) {
        if (width == 0) {
            // Window corners from the PCX header: xmax at 8 minus xmin at 4, plus 1; xmin 0 and
            // xmax 319 give 320.
            width = HeaderWord(file, 8) - HeaderWord(file, 4) + 1;
            height = HeaderWord(file, 10) - HeaderWord(file, 6) + 1;
        }
        // The stream holds whole scan lines of bytes-per-line each; the padding is cut off here.
        const int bytesPerLine = std::max(width, HeaderWord(file, 66));
        // Refuses zero or negative sizes (a reversed window, or atoi of a non-number) and streams
        // over 1 << 26 bytes.
        if (width <= 0 || height <= 0 || static_cast<int64_t>(bytesPerLine) * height > (1 << 26)) {
            std::fprintf(stderr, "yrd-peek: no usable size for %s\n", name.c_str());
            return 1;
        }
        std::vector<uint8_t> stream(static_cast<size_t>(bytesPerLine) * height, 0);
        const int32_t written =
            DecodePcx(file.data(), size, stream.data(), static_cast<int32_t>(stream.size()));
        // The stream was zero-filled, so bytes the decoder did not write read as index 0.
        if (written < static_cast<int32_t>(stream.size()))
            std::fprintf(stderr, "yrd-peek: %s holds %d of %zu bytes; the rest is shown as index 0\n",
                         name.c_str(), written, stream.size());
        channels = indices ? 1 : 3;
        for (int r = 0; r < height; ++r)
            for (int k = 0; k < width; ++k) {
                const uint8_t index = stream[static_cast<size_t>(r) * bytesPerLine + k];
                if (indices) {
                    rgb.push_back(index);
                } else {
                    // Each index selects three 6-bit palette components, widened to 8 bits.
                    for (int c = 0; c < 3; ++c) rgb.push_back(Widen6(Palette[3 * index + c]));
                }
            }
    } else {
        if (width == 0) {
            // The .vey header keeps width at offset 12 and height at 14.
            width = HeaderWord(file, 12);
            height = HeaderWord(file, 14);
        }
        if (width <= 0 || height <= 0 || static_cast<int64_t>(width) * height > (1 << 26)) {
            std::fprintf(stderr, "yrd-peek: no usable size for %s\n", name.c_str());
            return 1;
        }
        std::vector<uint16_t> pixels(static_cast<size_t>(width) * height, 0);
        const int32_t written =
            DecodeVey(file.data(), size, pixels.data(), static_cast<int32_t>(pixels.size()), false);
        if (written < static_cast<int32_t>(pixels.size()))
            std::fprintf(stderr, "yrd-peek: %s holds %d of %zu pixels; the rest is shown black\n",
                         name.c_str(), written, pixels.size());
        // RGB565: red in the top 5 bits, green in the middle 6, blue in the low 5; 0xF800 becomes
        // 255, 0, 0. Pixels left at 0 come out black.
        for (uint16_t p : pixels) {
            rgb.push_back(Widen5(p >> 11));
            rgb.push_back(Widen6((p >> 5) & 0x3F));
            rgb.push_back(Widen5(p & 0x1F));
        }
    }
    // rgb holds width × height × channels bytes row by row; channels is 1 only for PCX with
    // --indices.
    if (!WritePng(outPath, width, height, channels, rgb.data(), PngSmallLevel, nullptr)) {
        std::fprintf(stderr, "yrd-peek: cannot write %s\n", outPath.c_str());
        return 1;
    }
    std::printf("%s: %d x %d -> %s\n", name.c_str(), width, height, outPath.c_str());
    return 0;
}
