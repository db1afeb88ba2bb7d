// tools/lib/pcx_writer.h: 256-colour PCX files as the show's loader reads them.
#pragma once
#include <cstdint>
#include <vector>

// A version-5, 8-bit, one-plane, run-length-packed PCX of width x height palette indices (rows
// from the top), with the marker byte 12 and palette (768 bytes, 8 bits per component) at the
// end. Each scan line is padded to an even length with index 0, and runs stop at line ends, as
// the format's other writers do. Indices of 0xC0 and above are written as runs of 1.
std::vector<uint8_t> EncodePcx(int32_t width, int32_t height, const uint8_t* indices, const uint8_t* palette);
