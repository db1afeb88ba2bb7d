// tools/lib/tga_writer.h: ".vey" pictures: type-10 TGA files of run-length-packed RGB565 pixels.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// width x height RGB565 pixels (rows from the top) as a .vey file: 16-bit depth, descriptor
// 0x20 (top row first), the image ID imageId (at most 255 bytes) after the header, then packets
// that run on across row ends. Repeats of two or more pixels become run packets, everything else
// raw packets, each of at most 128 pixels.
std::vector<uint8_t> EncodeVey(int32_t width, int32_t height, const uint16_t* pixels,
                               const std::string& imageId = std::string());
