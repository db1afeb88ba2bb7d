// image/pcx.h: 256-colour PCX pictures (8 bits, one plane, run-length packed, palette at the end).
#pragma once
#include <cstdint>

constexpr int32_t PaletteSize = 768;  // 256 entries of red, green, blue
constexpr int32_t PcxHeaderSize = 128;
constexpr int32_t PcxTrailerSize = 769;  // marker byte and 8-bit palette after the packed data

// The palette of the picture decoded last: entry i at 3i (red), 3i + 1, 3i + 2, each 0..63.
extern uint8_t Palette[PaletteSize];

// Decodes a whole PCX file held in memory. The header is not consulted: the packed bytes between
// the header and the marker byte are one continuous stream, so the output is the file's scan
// lines (bytes-per-line each, padding included) one after another. Writes at most capacity
// bytes and stops there; a run code that is the last packed byte writes its run with value 0.
// Replaces Palette; a file shorter than header plus trailer decodes nothing and zeroes Palette.
// Returns the number of bytes written.
int32_t DecodePcx(const uint8_t* file, int32_t size, uint8_t* destination, int32_t capacity);

// DecodePcx of the file or archive member name; a name that cannot be read decodes nothing. A
// file in another form is decoded all the same and noted in PictureFaults (image/picture_form.h).
// Returns the number of bytes written.
int32_t LoadPcx(uint8_t* destination, int32_t capacity, const char* name);
