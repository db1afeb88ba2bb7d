// lib/xm_writer.cpp: XM 1.04 writer: header, packed patterns, instruments with delta-coded samples.
#include "lib/xm_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Little-endian byte sink shared by every writer below; each field goes through U8, so a value
// wider than its field keeps only its low bytes.
struct Bytes {
    std::vector<uint8_t> out;
    void U8(int value) { out.push_back(static_cast<uint8_t>(value)); }
    void U16(int value) {
        U8(value & 0xff);
        U8((value >> 8) & 0xff);
    }
    // Low half first, so U32(0x00010104) emits the bytes 04 01 01 00.
    void U32(uint32_t value) {
        U16(static_cast<int>(value & 0xffff));
        U16(static_cast<int>(value >> 16));
    }
    // Fixed-size text field, cut or padded with fill.
    void Text(const std::string& text, size_t size, uint8_t fill = 0) {
        for (size_t i = 0; i < size; i++) U8(i < text.size() ? static_cast<uint8_t>(text[i]) : fill);
    }
    void Zeros(size_t count) { out.insert(out.end(), count, 0); }
    // Overwrites a 16-bit field written earlier; at and at + 1 must already lie inside out, as
    // they do for the pattern size placeholder.
    void PutU16At(size_t at, int value) {
        out[at] = static_cast<uint8_t>(value & 0xff);
        out[at + 1] = static_cast<uint8_t>((value >> 8) & 0xff);
    }
};

// Counted as the 4-byte size field, eight 16-bit fields and the 256-byte order table: 4 + 16 + 256
// = 276.
constexpr uint32_t HeaderSize = 276;            // from the header-size field to the pattern data
constexpr uint32_t InstrumentHeaderSize = 263;  // what FastTracker 2 writes for an instrument
constexpr uint32_t SampleHeaderSize = 40;
constexpr size_t MaxEnvelopePoints = 12;

// Caps the stored count at 12 because the instrument header holds exactly 12 point pairs per
// envelope; points past the twelfth are dropped without notice.
int EnvelopePointCount(const XmEnvelope& envelope) {
    return static_cast<int>(std::min(envelope.points.size(), MaxEnvelopePoints));
}

// Every pattern is written for module.channels channels. The packed size is first written as 0 and
// patched at the end, because its length depends on how many fields each cell carries.
void WritePattern(Bytes& bytes, const XmPattern& pattern, int channels) {
    bytes.U32(9);  // pattern header length
    bytes.U8(0);   // packing type
    bytes.U16(pattern.rows);
    const size_t sizeAt = bytes.out.size();
    bytes.U16(0);
    const size_t dataStart = bytes.out.size();
    // Cells past the end of a short cells vector are written as this all-zero cell, which packs to
    // the single byte 0x80.
    const XmCell empty{};
    for (int row = 0; row < pattern.rows; row++) {
        for (int channel = 0; channel < channels; channel++) {
            const size_t index = static_cast<size_t>(row) * channels + channel;
            const XmCell& cell = index < pattern.cells.size() ? pattern.cells[index] : empty;
            // Packed form: a flag byte says which of the five fields follow.
            int flags = 0x80;
            if (cell.note) flags |= 1;
            if (cell.instrument) flags |= 2;
            if (cell.volume) flags |= 4;
            if (cell.effect) flags |= 8;
            if (cell.parameter) flags |= 16;
            // 0x9f is bit 7 plus all five field bits; a leading byte without bit 7 is read in XM
            // as a note followed by all four other fields, so the flag byte can be dropped.
            if (flags == 0x9f) {
                bytes.U8(cell.note);  // all five present: the plain form is one byte shorter
            } else {
                bytes.U8(flags);
                if (cell.note) bytes.U8(cell.note);
            }
            if (cell.instrument) bytes.U8(cell.instrument);
            if (cell.volume) bytes.U8(cell.volume);
            if (cell.effect) bytes.U8(cell.effect);
            if (cell.parameter) bytes.U8(cell.parameter);
        }
    }
    // The size counts only the packed cell bytes, not the 9-byte header; with no rows it stays 0.
    bytes.PutU16At(sizeAt, static_cast<int>(bytes.out.size() - dataStart));
}

// An instrument without samples stops after 29 bytes (4 size, 22 name, 1 type, 2 count); with
// samples the header is padded to 263 bytes, then come all sample headers, then all sample data.
void WriteInstrument(Bytes& bytes, const XmInstrument& instrument) {
    const size_t start = bytes.out.size();
    const int sampleCount = static_cast<int>(instrument.samples.size());
    bytes.U32(sampleCount > 0 ? InstrumentHeaderSize : 29);
    bytes.Text(instrument.name, 22);
    bytes.U8(0);  // type
    bytes.U16(sampleCount);
    if (sampleCount == 0) return;
    bytes.U32(SampleHeaderSize);
    // 96 bytes, one sample index per note.
    for (uint8_t sample : instrument.noteSample) bytes.U8(sample);
    const XmEnvelope* envelopes[2] = {&instrument.volumeEnvelope, &instrument.panningEnvelope};
    for (const XmEnvelope* envelope : envelopes) {  // 12 points of tick and value, 16 bits each
        for (size_t i = 0; i < MaxEnvelopePoints; i++) {
            const bool used = i < envelope->points.size();
            bytes.U16(used ? envelope->points[i].tick : 0);
            bytes.U16(used ? envelope->points[i].value : 0);
        }
    }
    for (const XmEnvelope* envelope : envelopes) bytes.U8(EnvelopePointCount(*envelope));
    for (const XmEnvelope* envelope : envelopes) {
        // An index of -1 (none) is stored as 0; only the flags byte written below tells whether
        // the sustain or loop is in effect.
        bytes.U8(envelope->sustain >= 0 ? envelope->sustain : 0);
        bytes.U8(envelope->loopStart >= 0 ? envelope->loopStart : 0);
        bytes.U8(envelope->loopEnd >= 0 ? envelope->loopEnd : 0);
    }
    // Bit 0 turns the envelope on only with at least two points, so a one-point envelope gets
    // flags 0 even with a sustain set; loop bit 4 needs both loop ends set and loopEnd >=
    // loopStart.
    for (const XmEnvelope* envelope : envelopes) {
        int flags = 0;
        if (EnvelopePointCount(*envelope) >= 2) {
            flags = 1;
            if (envelope->sustain >= 0) flags |= 2;
            if (envelope->loopStart >= 0 && envelope->loopEnd >= envelope->loopStart) flags |= 4;
        }
        bytes.U8(flags);
    }
    bytes.U8(static_cast<int>(instrument.vibratoType));
    bytes.U8(instrument.vibratoSweep);
    bytes.U8(instrument.vibratoDepth);
    bytes.U8(instrument.vibratoRate);
    bytes.U16(instrument.fadeout);
    // The fields above take 241 bytes (4+22+1+2+4+96+96+2+6+2+4+2), so 22 zero bytes bring the
    // header to 263.
    bytes.Zeros(start + InstrumentHeaderSize - bytes.out.size());

    for (const XmSample& sample : instrument.samples) {
        // Length and loop fields are in bytes, so 16-bit samples double them: 256 points give 512.
        const uint32_t width = sample.sixteenBit ? 2 : 1;
        // A loop type with length 0 is written as no loop, with start and length 0 as well.
        const bool looped = sample.loop != XmLoop::None && sample.loopLength > 0;
        bytes.U32(static_cast<uint32_t>(sample.data.size()) * width);
        bytes.U32(looped ? static_cast<uint32_t>(sample.loopStart) * width : 0);
        bytes.U32(looped ? static_cast<uint32_t>(sample.loopLength) * width : 0);
        bytes.U8(sample.volume);
        bytes.U8(static_cast<uint8_t>(sample.finetune));
        // The low two bits hold the loop type (1 forward, 2 ping-pong) and 0x10 marks 16-bit data.
        bytes.U8((looped ? static_cast<int>(sample.loop) : 0) | (sample.sixteenBit ? 0x10 : 0));
        bytes.U8(sample.panning);
        bytes.U8(static_cast<uint8_t>(sample.relativeNote));
        bytes.U8(0);
        bytes.Text(sample.name, 22);
    }
    // Sample data: each point stored as the difference from the one before.
    for (const XmSample& sample : instrument.samples) {
        // Deltas start from 0 for each sample and wrap to the sample width; for example 8-bit
        // values 10 then 5 are stored as 0x0a and 0xfb.
        int previous = 0;
        for (int16_t value : sample.data) {
            const int delta = value - previous;
            previous = value;
            if (sample.sixteenBit) {
                bytes.U16(delta & 0xffff);
            } else {
                bytes.U8(delta & 0xff);
            }
        }
    }
}

}  // namespace

// Layout: 17-byte ID, 20-byte name, 0x1a, 20-byte tracker name, version 0x0104, the 276-byte
// header, then all patterns, then all instruments. Counts come from the vector sizes, and only the
// first 256 orders fit the order table.
std::vector<uint8_t> WriteXm(const XmModule& module) {
    Bytes bytes;
    bytes.Text("Extended Module: ", 17);
    bytes.Text(module.name, 20);
    bytes.U8(0x1a);
    bytes.Text(module.tracker, 20, ' ');
    bytes.U16(0x0104);
    bytes.U32(HeaderSize);
    bytes.U16(static_cast<int>(module.orders.size()));
    bytes.U16(module.restart);
    bytes.U16(module.channels);
    bytes.U16(static_cast<int>(module.patterns.size()));
    bytes.U16(static_cast<int>(module.instruments.size()));
    bytes.U16(module.linearFrequencies ? 1 : 0);
    bytes.U16(module.speed);
    bytes.U16(module.bpm);
    for (size_t i = 0; i < 256; i++) bytes.U8(i < module.orders.size() ? module.orders[i] : 0);
    for (const XmPattern& pattern : module.patterns) WritePattern(bytes, pattern, module.channels);
    for (const XmInstrument& instrument : module.instruments) WriteInstrument(bytes, instrument);
    return bytes.out;
}

// False when the file cannot be opened, not every byte was written, or closing fails; a partly
// written file is not removed.
bool WriteXmFile(const XmModule& module, const char* path) {
    const std::vector<uint8_t> bytes = WriteXm(module);
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

// For example length 256 with period 64 holds four whole cycles, so the forward loop over the full
// length joins without a jump.
XmSample MakeSineSample(int length, int period, int amplitude, bool sixteenBit) {
    XmSample sample;
    sample.name = "sine";
    sample.sixteenBit = sixteenBit;
    sample.data.resize(static_cast<size_t>(length));
    for (int i = 0; i < length; i++) {
        const double phase = 2.0 * M_PI * i / period;
        sample.data[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(amplitude * std::sin(phase)));
    }
    sample.loop = XmLoop::Forward;
    sample.loopStart = 0;
    sample.loopLength = length;
    return sample;
}

XmModule MakeTestModule(int orders, int speed, int bpm) {
    XmModule module;
    module.name = "test module";
    module.channels = 2;
    module.speed = speed;
    module.bpm = bpm;
    // The order count is clamped to 1 .. 256, and each position gets its own pattern with the same
    // number.
    if (orders < 1) orders = 1;
    if (orders > 256) orders = 256;
    for (int order = 0; order < orders; order++) {
        XmPattern pattern;
        pattern.rows = 64;
        // 64 rows of 2 channels, indexed row * 2 + channel, so index 32 * 2 + 1 is row 32 of
        // channel 1.
        pattern.cells.resize(64 * 2);
        // C-4 and up by the position number within two octaves, so positions sound different.
        pattern.cells[0] = XmCell{static_cast<uint8_t>(49 + order % 24), 1, 0x40, 0, 0};
        // An octave above the first note's base (61 against 49), stepping by position modulo 12,
        // at volume column 0x30.
        pattern.cells[32 * 2 + 1] = XmCell{static_cast<uint8_t>(61 + order % 12), 1, 0x30, 0, 0};
        module.patterns.push_back(pattern);
        module.orders.push_back(static_cast<uint8_t>(order));
    }
    XmInstrument instrument;
    instrument.name = "sine";
    instrument.samples.push_back(MakeSineSample(256, 64, 12000, true));
    module.instruments.push_back(instrument);
    return module;
}

bool WriteTestModule(const char* path, int orders, int speed, int bpm) {
    return WriteXmFile(MakeTestModule(orders, speed, bpm), path);
}
