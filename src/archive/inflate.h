// archive/inflate.h: one byte range of a raw DEFLATE member, decoded by zlib from the archive
// file, from the start of the stream or from a checkpoint.
#pragma once
#include <cstdint>

#include "platform/files.h"

constexpr uint32_t InflateWindowSize = 32768;  // bytes of the DEFLATE window

// Decoder state at which decoding starts; all zero for the start of a stream.
struct ResumeState {
    uint32_t compressedOffset;  // from dataOffset: first compressed byte to fetch
    uint16_t bitBuffer;         // fetched, unconsumed bits; next bit in bit 0
    uint8_t bitCount;           // 0..16
    uint16_t windowPos;         // 0..32767: where the next decoded byte goes in the window
    const uint8_t* preset;      // window chunks (u16 offset, u16 count, bytes); may be null
    uint16_t presetLength;
    uint32_t windowOrigin;  // uncompressed position of window byte 0
};

constexpr int InflateOk = 0;          // range complete, or the final block ended first
constexpr int InflateTruncated = -2;  // compressed input ran out
constexpr int InflateMalformed = -3;  // malformed stream or impossible resume state
constexpr int InflateNoMemory = -4;
constexpr int InflateBadMethod = -5;  // method other than 8; the file is not touched

// The CRC-32 of count bytes, as ZIP headers give it.
uint32_t Checksum(const uint8_t* bytes, uint32_t count);

// Start-up: the decoder's window and zlib state.
void InitInflate();

// Decodes the member's stream from resume and copies uncompressed positions
// [start, start + count) to destination (position start at offset 0). *delivered = bytes placed
// (count, or fewer when the stream ended first). Decoding goes on to the end of the 32768-byte
// window run that completes the range (or the stream's end), never further; input is fetched
// 4096 bytes at a time and counts as exhausted once more than compressedSize + 2 bytes past
// dataOffset have been fetched. A resume state with bitCount > 16, compressedOffset beyond
// compressedSize, windowPos >= 32768 or a preset chunk outside the window is malformed (-3).
int InflateRange(PlatformFile* archiveFile, uint32_t dataOffset, uint32_t compressedSize, uint16_t method,
                 const ResumeState* resume, uint32_t start, uint32_t count, uint8_t* destination,
                 uint32_t* delivered);
