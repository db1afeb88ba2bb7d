// image/vey.h: ".vey" pictures, the TGA layout with run-length packets of RGB565 pixels.
#pragma once
#include <cstdint>

constexpr int32_t VeyHeaderSize = 18;

// Decodes a whole .vey file held in memory: the packets after the header and image ID are one
// stream of pixels copied unchanged (little-endian words), rows from the top, across row ends.
// Writes at most capacity pixels and stops there; bytes missing at the end of a cut-short
// packet read as 0. With flip, the rows (width and height from the header) are then put in
// reverse order, but only when width x height pixels fit in capacity. Returns the pixels
// written.
int32_t DecodeVey(const uint8_t* file, int32_t size, uint16_t* destination, int32_t capacity, bool flip);

// DecodeVey of the file or archive member name; a name that cannot be read decodes nothing. A
// file in another form is decoded all the same and noted in PictureFaults (image/picture_form.h).
void LoadVey(uint16_t* destination, int32_t capacity, const char* name, bool flip);
