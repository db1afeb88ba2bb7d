// tools/peek/picture.cpp: yrd-peek picture: a PCX or .vey picture decoded by the show's
// own loaders and written as a PNG file, so that people making data see what the show will see.
#include <zlib.h>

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
#include "image/vey.h"
#include "peek/peek.h"
#include "lib/files.h"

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

bool EndsWith(const std::string& text, const char* tail) {
    const size_t n = std::strlen(tail);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != tail[i]) return false;
    return true;
}

void PutBigEndian(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    PutBigEndian(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBigEndian(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

// An 8-bit RGB (channels 3) or grey (channels 1) PNG, rows unfiltered.
bool WritePng(const std::string& path, int width, int height, int channels, const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(height) * (1 + static_cast<size_t>(width) * channels));
    for (int r = 0; r < height; ++r) {
        raw.push_back(0);
        const auto row = pixels.begin() + static_cast<std::ptrdiff_t>(r) * width * channels;
        raw.insert(raw.end(), row, row + static_cast<std::ptrdiff_t>(width) * channels);
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) return false;
    packed.resize(packedSize);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBigEndian(header, static_cast<uint32_t>(width));
    PutBigEndian(header, static_cast<uint32_t>(height));
    header.push_back(8);
    header.push_back(channels == 3 ? 2 : 0);
    header.push_back(0);
    header.push_back(0);
    header.push_back(0);
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", {});
    return WriteWholeFile(path, png);
}

// The member's bytes from the archive itself, even when a loose file of that name is nearby.
bool ReadMember(const char* archivePath, const char* name, std::vector<uint8_t>& bytes) {
    InitArchive();
    InitInflate();
    Archive* opened = ArchiveOpen(archivePath, false);
    if (opened == nullptr) {
        std::fprintf(stderr, "yrd-peek: cannot open %s: %s\n", archivePath, std::strerror(ArchiveError));
        return false;
    }
    Archive* archive = nullptr;
    ArchiveMember* member = nullptr;
    bool ok = FindMember(name, &archive, &member);
    if (!ok) {
        std::fprintf(stderr, "yrd-peek: no member %s\n", name);
    } else {
        DataFile file;
        file.kind = DataFileMember;
        file.disk.fd = -1;
        file.cursor = MemberCursor{archive,      member->method, member->dataOffset, member->compressedSize,
                                   member->size, 0,              member->checkpoints};
        bytes.assign(member->size, 0);
        uint32_t delivered = 0;
        if (member->size > 0) DataFileRead(&file, bytes.data(), member->size, &delivered);
        if (ArchiveError != 0) {
            std::fprintf(stderr, "yrd-peek: reading %s failed: code %d\n", name, ArchiveError);
            ok = false;
        }
        DataFileClose(&file);
    }
    ArchiveClose(opened);
    return ok;
}

int HeaderWord(const std::vector<uint8_t>& file, size_t at) {
    return file.size() > at + 1 ? file[at] | (file[at + 1] << 8) : 0;
}

uint8_t Widen5(int v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }
uint8_t Widen6(int v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

}  // namespace

int PeekPicture(int argc, char** argv) {
    bool indices = false;
    if (argc > 0 && std::strcmp(argv[0], "--indices") == 0) {
        indices = true;
        --argc;
        ++argv;
    }
    // The output is the argument ending in .png; it says which form was used.
    int outAt = -1;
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
    std::vector<uint8_t> file;
    if (outAt == 1) {
        if (!ReadWholeFile(name, file)) {
            std::fprintf(stderr, "yrd-peek: cannot read %s\n", name.c_str());
            return 1;
        }
    } else if (!ReadMember(argv[0], name.c_str(), file)) {
        return 1;
    }
    int width = 0, height = 0;
    if (argc - outAt - 1 == 2) {
        width = std::atoi(argv[outAt + 1]);
        height = std::atoi(argv[outAt + 2]);
    }
    if (file.size() > static_cast<size_t>(INT32_MAX)) {
        std::fprintf(stderr, "yrd-peek: %s is too large\n", name.c_str());
        return 1;
    }
    const int32_t size = static_cast<int32_t>(file.size());

    std::vector<uint8_t> rgb;
    int channels = 3;
    if (EndsWith(name, ".pcx")) {
        if (width == 0) {
            width = HeaderWord(file, 8) - HeaderWord(file, 4) + 1;
            height = HeaderWord(file, 10) - HeaderWord(file, 6) + 1;
        }
        // The stream holds whole scan lines of bytes-per-line each; the padding is cut off here.
        const int bytesPerLine = std::max(width, HeaderWord(file, 66));
        if (width <= 0 || height <= 0 || static_cast<int64_t>(bytesPerLine) * height > (1 << 26)) {
            std::fprintf(stderr, "yrd-peek: no usable size for %s\n", name.c_str());
            return 1;
        }
        std::vector<uint8_t> stream(static_cast<size_t>(bytesPerLine) * height, 0);
        const int32_t written = DecodePcx(file.data(), size, stream.data(), static_cast<int32_t>(stream.size()));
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
                    for (int c = 0; c < 3; ++c) rgb.push_back(Widen6(Palette[3 * index + c]));
                }
            }
    } else if (EndsWith(name, ".vey") || EndsWith(name, ".tga")) {
        if (width == 0) {
            width = HeaderWord(file, 12);
            height = HeaderWord(file, 14);
        }
        if (width <= 0 || height <= 0 || static_cast<int64_t>(width) * height > (1 << 26)) {
            std::fprintf(stderr, "yrd-peek: no usable size for %s\n", name.c_str());
            return 1;
        }
        std::vector<uint16_t> pixels(static_cast<size_t>(width) * height, 0);
        const int32_t written = DecodeVey(file.data(), size, pixels.data(), static_cast<int32_t>(pixels.size()), false);
        if (written < static_cast<int32_t>(pixels.size()))
            std::fprintf(stderr, "yrd-peek: %s holds %d of %zu pixels; the rest is shown black\n",
                         name.c_str(), written, pixels.size());
        for (uint16_t p : pixels) {
            rgb.push_back(Widen5(p >> 11));
            rgb.push_back(Widen6((p >> 5) & 0x3F));
            rgb.push_back(Widen5(p & 0x1F));
        }
    } else {
        std::fprintf(stderr, "yrd-peek: %s is neither .pcx nor .vey\n", name.c_str());
        return 2;
    }
    if (!WritePng(outPath, width, height, channels, rgb)) {
        std::fprintf(stderr, "yrd-peek: cannot write %s\n", outPath.c_str());
        return 1;
    }
    std::printf("%s: %d x %d -> %s\n", name.c_str(), width, height, outPath.c_str());
    return 0;
}
