// image/vey.cpp: decoding of the show's true-colour pictures.
#include "image/vey.h"

#include <utility>

#include "archive/member_stream.h"
#include "image/picture_form.h"

// Bytes at or past size read as 0, so a word that straddles the end keeps its low byte and gets a
// zero high byte.
static uint16_t ReadWord(const uint8_t* bytes, int32_t size, int32_t at) {
    const int32_t low = at < size ? bytes[at] : 0;
    const int32_t high = at + 1 < size ? bytes[at + 1] : 0;
    return static_cast<uint16_t>(low | (high << 8));
}

// Swaps rows in pairs from the outside in; with an odd height the middle row stays put. Row
// offsets are computed in 64 bits so that top times width cannot overflow.
static void FlipRows(uint16_t* pixels, int32_t width, int32_t height) {
    for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        uint16_t* a = pixels + static_cast<int64_t>(top) * width;
        uint16_t* b = pixels + static_cast<int64_t>(bottom) * width;
        for (int32_t i = 0; i < width; ++i) std::swap(a[i], b[i]);
    }
}

int32_t DecodeVey(const uint8_t* file, int32_t size, uint16_t* destination, int32_t capacity, bool flip) {
    // Fewer bytes than a header decode nothing.
    if (file == nullptr || size < VeyHeaderSize) return 0;
    // file[0] is the image ID's length, so the pixels start after the header and that ID.
    const int32_t start = VeyHeaderSize + file[0];
    int32_t in = start;
    int32_t out = 0;
    while (in < size && out < capacity) {
        const uint8_t header = file[in++];
        // The low 7 bits give the pixel count minus one (1 to 128). A set top bit marks a run of
        // one repeated word; a clear one marks count literal words.
        int32_t count = (header & 0x7F) + 1;
        // The count is clamped to the room that is left, so the last packet may be cut short and
        // the loop then ends.
        if (count > capacity - out) count = capacity - out;
        if (header >= 0x80) {
            const uint16_t pixel = ReadWord(file, size, in);
            in += 2;
            for (int32_t i = 0; i < count; ++i) destination[out + i] = pixel;
        } else if (in + 2 * count <= size) {
            const uint8_t* bytes = file + in;
            for (int32_t i = 0; i < count; ++i)
                destination[out + i] = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
            in += 2 * ((header & 0x7F) + 1);
        } else {
            // A literal packet cut off by the end of the file is read word by word, with missing
            // bytes as 0.
            for (int32_t i = 0; i < count; ++i) destination[out + i] = ReadWord(file, size, in + 2 * i);
            in += 2 * ((header & 0x7F) + 1);
        }
        out += count;
    }
    if (flip) {
        // Width is at bytes 12 and 13 and height at bytes 14 and 15, little-endian; size is at
        // least 18, so both are readable. For example, 320 by 200 flips only when capacity is at
        // least 64000.
        const int32_t width = file[12] | (file[13] << 8);
        const int32_t height = file[14] | (file[15] << 8);
        if (width > 0 && height > 0 && static_cast<int64_t>(width) * height <= capacity)
            FlipRows(destination, width, height);
    }
    // This can be fewer than width times height when the file runs short.
    return out;
}

void LoadVey(uint16_t* destination, int32_t capacity, const char* name, bool flip) {
    MemberStream stream;
    MemberOpen(&stream, name);
    // The check and the decode both read the member's bytes from StreamBuffer while the stream is
    // open, so they come before MemberClose.
    NotePictureForm(name, StreamBuffer, stream.size, CheckVeyForm);
    DecodeVey(StreamBuffer, stream.size, destination, capacity, flip);
    MemberClose(&stream);
}
