// tools/lib/tga_writer.cpp: .vey encoding for tests and data makers.
#include "lib/tga_writer.h"

#include <cstddef>

// Appends one 16-bit pixel, low byte first.
static void PutPixel(std::vector<uint8_t>& out, uint16_t pixel) {
    out.push_back(static_cast<uint8_t>(pixel & 0xFF));
    out.push_back(static_cast<uint8_t>(pixel >> 8));
}

std::vector<uint8_t> EncodeVey(int32_t width, int32_t height, const uint16_t* pixels,
                               const std::string& imageId) {
    // The header's id length is a single byte, so longer ids are cut to their first 255
    // characters.
    const size_t idLength = imageId.size() < 255 ? imageId.size() : 255;
    std::vector<uint8_t> out(18, 0);
    out[0] = static_cast<uint8_t>(idLength);
    out[2] = 10;  // run-length-encoded true colour
    out[12] = static_cast<uint8_t>(width & 0xFF);
    out[13] = static_cast<uint8_t>((width >> 8) & 0xFF);
    out[14] = static_cast<uint8_t>(height & 0xFF);
    out[15] = static_cast<uint8_t>((height >> 8) & 0xFF);
    out[16] = 16;
    // Descriptor bit 5 puts the origin at the top, so rows are stored top first, with 16 bits per
    // pixel.
    out[17] = 0x20;
    for (size_t k = 0; k < idLength; ++k) out.push_back(static_cast<uint8_t>(imageId[k]));

    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    size_t i = 0;
    while (i < count) {
        size_t run = 1;
        while (i + run < count && run < 128 && pixels[i + run] == pixels[i]) ++run;
        if (run >= 2) {
            out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
            PutPixel(out, pixels[i]);
            i += run;
            continue;
        }
        // Raw until the next repeat or 128 pixels.
        size_t raw = 1;
        // A raw packet stops before any pixel that begins an equal pair, so that pair starts the
        // next run. For example, A B C C becomes 01 A B, then 81 C.
        while (i + raw < count && raw < 128 &&
               !(i + raw + 1 < count && pixels[i + raw] == pixels[i + raw + 1]))
            ++raw;
        out.push_back(static_cast<uint8_t>(raw - 1));
        for (size_t k = 0; k < raw; ++k) PutPixel(out, pixels[i + k]);
        i += raw;
    }
    return out;
}
