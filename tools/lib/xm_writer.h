// lib/xm_writer.h: writes FastTracker 2 extended modules (XM 1.04) from plain descriptions, for
// tests and for the default data set.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One cell of a pattern. Zero everywhere means an empty cell.
struct XmCell {
    uint8_t note = 0;        // 0 none, 1 = C-0 .. 96 = B-7, 97 key off
    uint8_t instrument = 0;  // 0 none, 1 .. instrument count
    uint8_t volume = 0;      // volume column byte: 0 none, 0x10..0x50 set volume 0..64, ...
    uint8_t effect = 0;      // effect number (0xF speed/BPM, 0xB jump, 0xD break, ...)
    uint8_t parameter = 0;   // effect parameter
};

struct XmPattern {
    int rows = 64;              // 1 .. 256
    std::vector<XmCell> cells;  // rows x channels, row by row; missing cells are empty
};

enum class XmLoop : uint8_t { None = 0, Forward = 1, PingPong = 2 };

struct XmSample {
    std::string name;
    bool sixteenBit = false;
    std::vector<int16_t> data;  // one value per sample point; 8-bit samples use -128 .. 127
    int loopStart = 0;          // in sample points
    int loopLength = 0;         // in sample points; 0 = no loop
    XmLoop loop = XmLoop::None;
    uint8_t volume = 64;      // 0 .. 64
    int8_t finetune = 0;      // -128 .. 127 (1/128 semitone)
    uint8_t panning = 128;    // 0 left .. 255 right
    int8_t relativeNote = 0;  // semitones added to the played note
};

// One point of an envelope: `tick` ticks after the note starts (increasing from point to point,
// the first at 0), `value` 0 .. 64 (volume: 0 silent, 64 full; panning: 0 left, 32 centre, 64
// right).
struct XmEnvelopePoint {
    uint16_t tick = 0;
    uint8_t value = 0;
};

// An envelope is in use when it has points (2 .. 12). The sustain point holds until key off; the
// loop (points loopStart .. loopEnd) repeats until the note ends. -1 = none.
struct XmEnvelope {
    std::vector<XmEnvelopePoint> points;  // 0 .. 12
    int sustain = -1;
    int loopStart = -1;
    int loopEnd = -1;
};

enum class XmVibrato : uint8_t { Sine = 0, Square = 1, RampDown = 2, RampUp = 3 };

struct XmInstrument {
    std::string name;
    std::vector<XmSample> samples;  // 0 .. 16
    uint8_t noteSample[96] = {};    // sample index for each note; all 0 by default
    // Without a volume envelope a key off silences the note at once; with one, the envelope goes
    // on past its sustain point and the fadeout takes the volume down from full by `fadeout` /
    // 32768 per tick (0 = no fade).
    XmEnvelope volumeEnvelope;
    XmEnvelope panningEnvelope;
    uint16_t fadeout = 0;  // 0 .. 4095
    // Automatic vibrato on every note: depth 0 .. 15 (in 1/16 semitone steps of the swing), rate
    // 0 .. 63 (in 1/256 of a cycle per tick), sweep 0 .. 255 (ticks to reach the full depth).
    XmVibrato vibratoType = XmVibrato::Sine;
    uint8_t vibratoSweep = 0;
    uint8_t vibratoDepth = 0;
    uint8_t vibratoRate = 0;
};

struct XmModule {
    std::string name;
    std::string tracker = "yrd xm writer";
    int channels = 4;  // 1 .. 32 (even counts are the usual)
    int speed = 6;     // ticks per row
    int bpm = 125;     // a tick lasts 2.5 / bpm seconds
    int restart = 0;   // order position the song goes on from after its end
    bool linearFrequencies = true;
    std::vector<uint8_t> orders;  // pattern number per order position (1 .. 256 entries)
    std::vector<XmPattern> patterns;
    std::vector<XmInstrument> instruments;
};

// The module as the bytes of an XM file.
std::vector<uint8_t> WriteXm(const XmModule& module);
bool WriteXmFile(const XmModule& module, const char* path);

// A sine wave of length points, one period per `period` points, at amplitude (of 32767 for
// 16-bit, 127 for 8-bit), looped forward over its whole length.
XmSample MakeSineSample(int length, int period, int amplitude, bool sixteenBit);

// A small valid module for tests: `orders` order positions (each its own 64-row pattern, the
// order position number written as a note on row 0 of channel 0 so positions sound different),
// two channels, one looped 16-bit sine instrument, the given speed and BPM, restart position 0.
XmModule MakeTestModule(int orders, int speed, int bpm);
// MakeTestModule written to path; false when the file cannot be written.
bool WriteTestModule(const char* path, int orders, int speed, int bpm);
