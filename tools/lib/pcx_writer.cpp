// tools/lib/pcx_writer.cpp: PCX encoding for tests and data makers.
#include "lib/pcx_writer.h"

#include <cstddef>

// Stores the low 16 bits of value little-endian at out[at] and out[at + 1]; the caller must
// already have sized out past at + 1.
static void PutWord(std::vector<uint8_t>& out, size_t at, int32_t value) {
    out[at] = static_cast<uint8_t>(value & 0xFF);
    out[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

std::vector<uint8_t> EncodePcx(int32_t width, int32_t height, const uint8_t* indices,
                               const uint8_t* palette) {
    // Each line is padded to an even byte count: width 5 gives 6 bytes, while width 6 stays 6.
    const int32_t bytesPerLine = width + (width & 1);
    std::vector<uint8_t> out(128, 0);
    out[0] = 10;  // manufacturer
    out[1] = 5;   // version
    out[2] = 1;   // run-length encoding
    out[3] = 8;   // bits per pixel
    // The header words hold the last column and row, so a 320 x 200 picture stores 319 and 199.
    // The words at 12 and 14 give 72 as the resolution.
    PutWord(out, 8, width - 1);
    PutWord(out, 10, height - 1);
    PutWord(out, 12, 72);
    PutWord(out, 14, 72);
    out[65] = 1;  // planes
    PutWord(out, 66, bytesPerLine);
    PutWord(out, 68, 1);  // colour palette

    // Each row is copied into its own buffer and encoded from there, so a run can never join the
    // end of one row to the start of the next.
    std::vector<uint8_t> line(static_cast<size_t>(bytesPerLine));
    for (int32_t row = 0; row < height; ++row) {
        for (int32_t i = 0; i < bytesPerLine; ++i)
            line[i] = i < width ? indices[static_cast<size_t>(row) * width + i] : 0;
        for (int32_t i = 0; i < bytesPerLine;) {
            int32_t run = 1;
            while (i + run < bytesPerLine && run < 63 && line[i + run] == line[i]) ++run;
            if (run == 1 && line[i] < 0xC0) {
                out.push_back(line[i]);
            } else {
                out.push_back(static_cast<uint8_t>(0xC0 | run));
                out.push_back(line[i]);
            }
            i += run;
        }
    }
    // palette must point at 768 readable bytes; they are copied as they are, after the marker.
    out.push_back(12);
    out.insert(out.end(), palette, palette + 768);
    return out;
}
