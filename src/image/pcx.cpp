// image/pcx.cpp: PCX decoding for masks, intensity maps and textures.
#include "image/pcx.h"

#include <cstring>

#include "archive/member_stream.h"
#include "image/picture_form.h"

uint8_t Palette[PaletteSize];

int32_t DecodePcx(const uint8_t* file, int32_t size, uint8_t* destination, int32_t capacity) {
    if (file == nullptr || size < PcxHeaderSize + PcxTrailerSize) {
        std::memset(Palette, 0, sizeof Palette);
        return 0;
    }
    const uint8_t* fileColours = file + size - PaletteSize;
    for (int32_t i = 0; i < PaletteSize; ++i) Palette[i] = static_cast<uint8_t>(fileColours[i] >> 2);

    // The marker byte just before the palette is never part of the stream, whatever its value.
    const uint8_t* packed = file + PcxHeaderSize;
    const int32_t packedSize = size - PcxHeaderSize - PcxTrailerSize;
    int32_t in = 0;
    int32_t out = 0;
    while (in < packedSize && out < capacity) {
        const uint8_t code = packed[in++];
        if (code < 0xC0) {
            destination[out++] = code;
            continue;
        }
        int32_t length = code & 0x3F;
        const uint8_t value = in < packedSize ? packed[in] : 0;
        ++in;
        if (length > capacity - out) length = capacity - out;
        std::memset(destination + out, value, static_cast<size_t>(length));
        out += length;
    }
    return out;
}

int32_t LoadPcx(uint8_t* destination, int32_t capacity, const char* name) {
    // Decoded straight from the shared stream buffer: the whole file is already in memory.
    MemberStream stream;
    MemberOpen(&stream, name);
    NotePictureForm(name, StreamBuffer, stream.size, CheckPcxForm);
    const int32_t written = DecodePcx(StreamBuffer, stream.size, destination, capacity);
    MemberClose(&stream);
    return written;
}
