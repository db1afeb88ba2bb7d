// archive/inflate.cpp: raw DEFLATE ranges over zlib. zlib keeps the history itself; the window
// here only stages runs that straddle the range and holds the checkpoint's restored bytes, and
// runs that lie wholly inside the range are decoded straight into the destination.
#include "archive/inflate.h"

#include <zlib.h>

#include <cstring>

// Input is fetched in 4096-byte steps: a step may begin only while no more than
// compressedSize + 2 bytes have been fetched. Several steps are read at once, which changes
// neither which bytes reach the decoder nor when the input counts as exhausted.
constexpr uint32_t InputChunk = 4096;
constexpr uint32_t InputSteps = 32;

static z_stream Stream;
static bool StreamReady = false;
static uint8_t Window[InflateWindowSize];
static uint8_t History[InflateWindowSize];
static uint8_t Input[InputChunk * InputSteps];

struct InputState {
    PlatformFile* file;
    uint64_t fetched;  // bytes fetched since dataOffset (counting from offset 0)
    uint64_t end;      // end of the last step that may begin (relative to dataOffset)
};

uint32_t Checksum(const uint8_t* bytes, uint32_t count) {
    return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), bytes, count));
}

void InitInflate() {
    if (StreamReady) return;
    std::memset(&Stream, 0, sizeof Stream);
    StreamReady = inflateInit2(&Stream, -15) == Z_OK;
}

static bool Refill(InputState* in) {
    if (in->fetched >= in->end) return false;
    const uint64_t room = in->end - in->fetched;
    const uint32_t want =
        room < sizeof Input ? static_cast<uint32_t>(room) : static_cast<uint32_t>(sizeof Input);
    uint32_t got = 0;
    if (ReadDiskFile(in->file, Input, want, &got) != 0 || got == 0) return false;
    in->fetched += got;
    Stream.next_in = Input;
    Stream.avail_in = got;
    return true;
}

// Decodes into out[0, length); *produced = bytes written; *ended when the final block ended.
static int Pump(InputState* in, uint8_t* out, uint32_t length, uint32_t* produced, bool* ended) {
    Stream.next_out = out;
    Stream.avail_out = length;
    int result = InflateOk;
    while (Stream.avail_out > 0) {
        const int rc = inflate(&Stream, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            *ended = true;
            break;
        }
        if (rc == Z_MEM_ERROR) {
            result = InflateNoMemory;
            break;
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            result = InflateMalformed;
            break;
        }
        if (Stream.avail_out > 0 && Stream.avail_in == 0 && !Refill(in)) {
            result = InflateTruncated;
            break;
        }
    }
    *produced = length - Stream.avail_out;
    return result;
}

// Copies the preset's chunks into the window; false when a chunk is cut off or leaves it.
static bool ApplyPreset(const ResumeState* resume) {
    const uint8_t* p = resume->preset;
    uint32_t left = resume->presetLength;
    if (p == nullptr) return left == 0;
    while (left > 0) {
        if (left < 4) return false;
        const uint32_t offset = p[0] | (p[1] << 8);
        const uint32_t count = p[2] | (p[3] << 8);
        p += 4;
        left -= 4;
        if (count > left || offset + count > InflateWindowSize) return false;
        std::memcpy(Window + offset, p, count);
        p += count;
        left -= count;
    }
    return true;
}

int InflateRange(PlatformFile* archiveFile, uint32_t dataOffset, uint32_t compressedSize, uint16_t method,
                 const ResumeState* resume, uint32_t start, uint32_t count, uint8_t* destination,
                 uint32_t* delivered) {
    *delivered = 0;
    if (method != 8) return InflateBadMethod;
    if (resume->bitCount > 16 || resume->compressedOffset > compressedSize ||
        resume->windowPos >= InflateWindowSize)
        return InflateMalformed;
    InitInflate();
    if (!StreamReady || inflateReset(&Stream) != Z_OK) return InflateNoMemory;
    Stream.next_in = Input;
    Stream.avail_in = 0;

    const bool resumed = resume->windowOrigin > 0 || resume->windowPos > 0;
    if (resumed) std::memset(Window, 0, sizeof Window);  // bytes no preset restores read as 0
    if (!ApplyPreset(resume)) return InflateMalformed;
    const uint32_t windowPos = resume->windowPos;
    if (resume->windowOrigin > 0) {
        // The history, oldest first: the rest of the previous window, then this one's start.
        std::memcpy(History, Window + windowPos, InflateWindowSize - windowPos);
        std::memcpy(History + InflateWindowSize - windowPos, Window, windowPos);
        if (inflateSetDictionary(&Stream, History, InflateWindowSize) != Z_OK) return InflateMalformed;
    } else if (windowPos > 0) {
        if (inflateSetDictionary(&Stream, Window, windowPos) != Z_OK) return InflateMalformed;
    }
    if (resume->bitCount > 0) {
        const int bits = resume->bitCount;
        const int value = static_cast<int>(resume->bitBuffer & ((1u << bits) - 1u));
        if (inflatePrime(&Stream, bits, value) != Z_OK) return InflateMalformed;
    }

    InputState in;
    in.file = archiveFile;
    in.fetched = resume->compressedOffset;
    // Steps start at compressedOffset + k * 4096; the last allowed one starts at or before
    // compressedSize + 2. A short read ends the input early, as it would for single steps.
    const uint64_t steps =
        (static_cast<uint64_t>(compressedSize) + 2 - resume->compressedOffset) / InputChunk + 1;
    in.end = resume->compressedOffset + steps * InputChunk;
    const int32_t seekCode =
        SeekDiskFile(archiveFile, static_cast<uint64_t>(dataOffset) + resume->compressedOffset);
    if (seekCode != 0) return InflateTruncated;

    const uint64_t rangeStart = start;
    const uint64_t rangeEnd = rangeStart + count;
    uint64_t origin = resume->windowOrigin;
    uint32_t pos = windowPos;
    uint64_t deliveredEnd = rangeStart;
    for (;;) {
        const bool direct = origin >= rangeStart && origin + InflateWindowSize <= rangeEnd;
        uint8_t* out = Window;
        uint64_t span = InflateWindowSize;
        if (direct) {
            // Every window run up to the range's last whole run at once; their hand-overs would
            // each copy into the destination anyway.
            span = (rangeEnd - origin) / InflateWindowSize * InflateWindowSize;
            if (span > 0x40000000u) span = 0x40000000u;
            out = destination + (origin - rangeStart);
            if (pos > 0) std::memcpy(out, Window, pos);
        }
        uint32_t produced = 0;
        bool ended = false;
        const int rc = Pump(&in, out + pos, static_cast<uint32_t>(span - pos), &produced, &ended);
        const uint64_t filledEnd = origin + pos + produced;
        if (!direct) {
            const uint64_t from = origin > rangeStart ? origin : rangeStart;
            const uint64_t to = filledEnd < rangeEnd ? filledEnd : rangeEnd;
            if (rc == InflateOk && to > from) {
                std::memcpy(destination + (from - rangeStart), Window + (from - origin), to - from);
            }
        }
        if (rc != InflateOk) return rc;
        const uint64_t reached = filledEnd < rangeEnd ? filledEnd : rangeEnd;
        if (reached > deliveredEnd) deliveredEnd = reached;
        if (ended) break;
        origin += span;
        pos = 0;
        if (rangeEnd < origin) break;  // the run just handed over completed the range
    }
    *delivered = static_cast<uint32_t>(deliveredEnd - rangeStart);
    return InflateOk;
}
