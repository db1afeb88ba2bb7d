// lib/png_writer.h: PNG files through libpng, for the capture tool, the peek tool and tests.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// zlib levels: the capture writes thousands of frames and wants speed; one-off pictures want size.
constexpr int PngFastLevel = 1;
constexpr int PngSmallLevel = 9;

// Writes an 8-bit PNG: channels 3 (RGB) or 1 (grey), rows of width * channels bytes, top first.
// False with a one-line reason in error (which may be nullptr) when the file cannot be written;
// a failed write may leave a partial file at path.
bool WritePng(const std::string& path, int width, int height, int channels, const uint8_t* pixels, int level,
              std::string* error);

// The same into a file already open for writing (path names it in messages); the file is closed
// in every case.
bool WritePngToFile(std::FILE* file, const std::string& path, int width, int height, int channels,
                    const uint8_t* pixels, int level, std::string* error);

// One RGB565 pixel as 8-bit RGB: each channel widened by repeating its top bits, so 0 stays 0
// and the largest value becomes 255.
inline void Rgb565ToRgb(uint16_t pixel, uint8_t* rgb) {
    const unsigned r = pixel >> 11, g = (pixel >> 5) & 63u, b = pixel & 31u;
    rgb[0] = static_cast<uint8_t>(r << 3 | r >> 2);
    rgb[1] = static_cast<uint8_t>(g << 2 | g >> 4);
    rgb[2] = static_cast<uint8_t>(b << 3 | b >> 2);
}

// Reads any PNG as 8-bit RGB (alpha dropped, palettes and grey expanded). False when the file is
// missing or not a PNG.
bool ReadPngRgb(const std::string& path, int* width, int* height, std::vector<uint8_t>& rgb);
