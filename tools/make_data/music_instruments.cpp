// make_data/music_instruments.cpp: drum and synthesiser sounds for the default module.
//
// Drums are rendered in the time domain at 33,452 Hz (8,363 Hz x 4, so a drum played at C-4 with
// relative note +24 runs at its own rate). Pitched sounds are sums of harmonics: one period of the
// reference note C-4 spans a power-of-two number of sample points, each harmonic is read from a
// sine table by an integer index (no drift, loops that close exactly), and the filters act on the
// harmonic amplitudes. Instruments played over several octaves carry one sample per octave band
// with fewer harmonics higher up, so that nothing folds back above the output's Nyquist rate.
// Every random value comes from one seeded generator; the maths is plain double arithmetic, so
// the output is the same on every run.
#include "make_data/music_instruments.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double DrumRate = 33452.0;               // 8,363 Hz x 4
constexpr double ReferenceHz = 261.6255653005987;  // C-4 at A-4 = 440 Hz
constexpr double TickSeconds = 2.5 / 150.0;        // one tick at 150 BPM
constexpr double MaxPartialHz = 17000.0;           // highest harmonic kept at the top of a band

// xorshift32: the only source of randomness.
struct Noise {
    uint32_t state;
    double Next() {  // -1 .. 1
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double>(state) / 2147483648.0 - 1.0;
    }
};

// Second-order filter sections (the usual bilinear-transform recipes).
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double Run(double x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

enum class FilterKind { LowPass, HighPass, BandPass };

Biquad MakeFilter(FilterKind kind, double hz, double q, double rate) {
    const double w = 2.0 * Pi * hz / rate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    const double a0 = 1.0 + alpha;
    Biquad f;
    switch (kind) {
        case FilterKind::LowPass:
            f.b0 = (1.0 - c) / 2.0;
            f.b1 = 1.0 - c;
            f.b2 = (1.0 - c) / 2.0;
            break;
        case FilterKind::HighPass:
            f.b0 = (1.0 + c) / 2.0;
            f.b1 = -(1.0 + c);
            f.b2 = (1.0 + c) / 2.0;
            break;
        case FilterKind::BandPass:
            f.b0 = alpha;
            f.b1 = 0.0;
            f.b2 = -alpha;
            break;
    }
    f.b0 /= a0;
    f.b1 /= a0;
    f.b2 /= a0;
    f.a1 = -2.0 * c / a0;
    f.a2 = (1.0 - alpha) / a0;
    return f;
}

// Gain of a resonant two-pole low-pass at `ratio` = frequency / cutoff.
double LowPassGain(double ratio, double q) {
    const double a = 1.0 - ratio * ratio;
    return 1.0 / std::sqrt(a * a + (ratio / q) * (ratio / q));
}

// Scales the wave so that its largest magnitude is `peak` of full scale and rounds to 16 bits.
std::vector<int16_t> Quantise(const std::vector<double>& wave, double peak) {
    double largest = 1e-12;
    for (double v : wave) largest = std::max(largest, std::fabs(v));
    const double scale = peak * 32767.0 / largest;
    std::vector<int16_t> out(wave.size());
    for (size_t i = 0; i < wave.size(); i++) {
        const double v = std::floor(wave[i] * scale + 0.5);
        out[i] = static_cast<int16_t>(std::clamp(v, -32767.0, 32767.0));
    }
    return out;
}

// Soft clipping: the wave scaled to a peak of 1, then through tanh(drive x). Raises the body of
// a sound against its first spike.
void Saturate(std::vector<double>& wave, double drive) {
    double largest = 1e-12;
    for (double v : wave) largest = std::max(largest, std::fabs(v));
    for (double& v : wave) v = std::tanh(drive * v / largest);
}

// A short linear fade over the last `points` values, so that an unlooped sound ends at zero.
void FadeTail(std::vector<double>& wave, int points) {
    const int n = static_cast<int>(wave.size());
    for (int i = 0; i < points && i < n; i++) wave[n - 1 - i] *= static_cast<double>(i) / points;
}

// Takes out the wave's offset, so that a note adds nothing to the mix's mean. An unlooped wave
// (loopStart < 0) loses it as a gentle swell that is zero at both ends, which leaves its sum
// zero and its start and end where they were. A looped wave's loop loses its own mean as a
// constant, reached by a ramp over the attack, whose remaining sum goes as the unlooped one's.
void RemoveOffset(std::vector<double>& wave, int loopStart) {
    const int n = static_cast<int>(wave.size());
    int end = n;
    if (loopStart >= 0) {
        double loopSum = 0.0;
        for (int i = loopStart; i < n; i++) loopSum += wave[i];
        const double loopMean = loopSum / std::max(1, n - loopStart);
        for (int i = loopStart; i < n; i++) wave[i] -= loopMean;
        for (int i = 0; i < loopStart; i++) wave[i] -= loopMean * static_cast<double>(i) / loopStart;
        end = loopStart;
    }
    if (end < 2) return;
    // Every note starts from silence: a wave that opens on a large value would be cut short by
    // the player's ramp at the note's start, and what it cuts would add to the mean.
    const int opening = std::min(end / 4, 24);
    for (int i = 0; i < opening; i++) wave[i] *= static_cast<double>(i) / opening;
    double sum = 0.0, weights = 0.0;
    for (int i = 0; i < end; i++) sum += wave[i];
    std::vector<double> w(end);
    for (int i = 0; i < end; i++) {
        const double s = std::sin(Pi * (i + 0.5) / end);
        w[i] = s * s;
        weights += w[i];
    }
    for (int i = 0; i < end; i++) wave[i] -= sum * w[i] / weights;
}

XmSample DrumSample(const char* name, std::vector<double> wave, double peak, int relativeNote = 24,
                    int loopStart = -1) {
    XmSample sample;
    sample.name = name;
    sample.sixteenBit = true;
    RemoveOffset(wave, loopStart);
    sample.data = Quantise(wave, peak);
    sample.relativeNote = static_cast<int8_t>(relativeNote);
    return sample;
}

XmInstrument OneSample(const char* name, XmSample sample) {
    XmInstrument instrument;
    instrument.name = name;
    instrument.samples.push_back(std::move(sample));
    return instrument;
}

// Blends the last `blend` points of a loop running to the end of `wave` toward the points just
// before `loopStart`, so that the jump from the end back to loopStart continues the signal.
void CloseLoop(std::vector<double>& wave, int loopStart, int blend) {
    const int end = static_cast<int>(wave.size());
    for (int i = 0; i < blend; i++) {
        const double a = static_cast<double>(i + 1) / blend;
        double& v = wave[end - blend + i];
        v = v * (1.0 - a) + wave[loopStart - blend + i] * a;
    }
}

double Seconds(int i, double rate) { return static_cast<double>(i) / rate; }

// The six square waves of a metallic cymbal tone, summed (frequencies in Hz).
double MetalTone(double t, double scale) {
    static const double Hz[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    double sum = 0.0;
    for (double hz : Hz) sum += std::fmod(t * hz * scale, 1.0) < 0.5 ? 1.0 : -1.0;
    return sum / 6.0;
}

// ----- Drums -----

XmInstrument MakeKick() {
    const int n = static_cast<int>(0.42 * DrumRate);
    std::vector<double> wave(n);
    Noise noise{0x2545f491u};
    Biquad clickFilter = MakeFilter(FilterKind::LowPass, 5000.0, 0.7, DrumRate);
    double phase = 0.0;
    for (int i = 0; i < n; i++) {
        const double t = Seconds(i, DrumRate);
        const double hz = 54.0 + 120.0 * std::exp(-t / 0.03) + 260.0 * std::exp(-t / 0.004);
        phase += 2.0 * Pi * hz / DrumRate;
        const double body = std::sin(phase) * std::exp(-t / 0.15) * std::min(1.0, t / 0.0008);
        const double click = clickFilter.Run(noise.Next()) * std::exp(-t / 0.003) * 0.5;
        wave[i] = std::tanh(1.8 * body) / std::tanh(1.8) + click;
    }
    FadeTail(wave, 600);
    return OneSample("kick", DrumSample("kick", wave, 0.95));
}

XmInstrument MakeClap() {
    const int n = static_cast<int>(0.36 * DrumRate);
    std::vector<double> wave(n);
    Noise noise{0x9e3779b9u};
    Biquad band = MakeFilter(FilterKind::BandPass, 1600.0, 0.9, DrumRate);
    Biquad high = MakeFilter(FilterKind::HighPass, 700.0, 0.7, DrumRate);
    const double bursts[4] = {0.0, 0.009, 0.019, 0.030};
    for (int i = 0; i < n; i++) {
        const double t = Seconds(i, DrumRate);
        double clapEnvelope = 0.0;
        for (double start : bursts) {
            if (t >= start) clapEnvelope = std::max(clapEnvelope, std::exp(-(t - start) / 0.0045));
        }
        if (t >= bursts[3]) clapEnvelope = std::max(clapEnvelope, 0.8 * std::exp(-(t - bursts[3]) / 0.09));
        const double white = noise.Next();
        const double clap = band.Run(white) * 2.2 * clapEnvelope;
        const double snareNoise = high.Run(white) * 0.45 * std::exp(-t / 0.07);
        const double body = 0.55 * std::sin(2.0 * Pi * 188.0 * t) * std::exp(-t / 0.045) +
                            0.25 * std::sin(2.0 * Pi * 331.0 * t) * std::exp(-t / 0.03);
        wave[i] = clap + snareNoise + body * std::min(1.0, t / 0.001);
    }
    Saturate(wave, 2.5);
    FadeTail(wave, 800);
    return OneSample("clap", DrumSample("clap", wave, 0.9));
}

XmInstrument MakeSnare() {
    const int n = static_cast<int>(0.2 * DrumRate);
    std::vector<double> wave(n);
    Noise noise{0x7f4a7c15u};
    Biquad high = MakeFilter(FilterKind::HighPass, 1200.0, 0.7, DrumRate);
    for (int i = 0; i < n; i++) {
        const double t = Seconds(i, DrumRate);
        const double body = 0.6 * std::sin(2.0 * Pi * 205.0 * t) * std::exp(-t / 0.035);
        const double rattle = high.Run(noise.Next()) * std::exp(-t / 0.055);
        wave[i] = (body + rattle) * std::min(1.0, t / 0.0008);
    }
    Saturate(wave, 2.0);
    FadeTail(wave, 500);
    return OneSample("snare", DrumSample("snare", wave, 0.9));
}

std::vector<double> HatWave(double seconds, double decay, uint32_t seed) {
    const int n = static_cast<int>(seconds * DrumRate);
    std::vector<double> wave(n);
    Noise noise{seed};
    Biquad band = MakeFilter(FilterKind::BandPass, 9000.0, 0.8, DrumRate);
    Biquad high = MakeFilter(FilterKind::HighPass, 6500.0, 0.7, DrumRate);
    for (int i = 0; i < n; i++) {
        const double t = Seconds(i, DrumRate);
        const double metal = MetalTone(t, 2.0);
        const double raw = 0.6 * metal + 0.5 * noise.Next();
        wave[i] = high.Run(band.Run(raw)) * std::exp(-t / decay) * std::min(1.0, t / 0.0005);
    }
    FadeTail(wave, 300);
    return wave;
}

XmInstrument MakeClosedHat() {
    return OneSample("closed hat", DrumSample("closed hat", HatWave(0.09, 0.018, 0x1234567u), 0.85));
}

XmInstrument MakeOpenHat() {
    return OneSample("open hat", DrumSample("open hat", HatWave(0.42, 0.13, 0x7654321u), 0.85));
}

XmInstrument MakeShaker() {
    const int n = static_cast<int>(0.1 * DrumRate);
    std::vector<double> wave(n);
    Noise noise{0x51ed270bu};
    Biquad band = MakeFilter(FilterKind::BandPass, 7000.0, 1.2, DrumRate);
    for (int i = 0; i < n; i++) {
        const double t = Seconds(i, DrumRate);
        const double envelope = std::min(1.0, t / 0.012) * std::exp(-std::max(0.0, t - 0.012) / 0.025);
        wave[i] = band.Run(noise.Next()) * envelope;
    }
    FadeTail(wave, 300);
    return OneSample("shaker", DrumSample("shaker", wave, 0.8));
}

// Cymbal noise: metallic squares and white noise, high-passed.
std::vector<double> CymbalWave(int n, uint32_t seed, double brightHz) {
    std::vector<double> wave(n);
    Noise noise{seed};
    Biquad high = MakeFilter(FilterKind::HighPass, brightHz, 0.6, DrumRate);
    Biquad high2 = MakeFilter(FilterKind::HighPass, brightHz * 0.7, 0.6, DrumRate);
    for (int i = 0; i < n; i++) {
        const double t = Seconds(i, DrumRate);
        wave[i] = high2.Run(high.Run(0.5 * MetalTone(t, 1.47) + noise.Next()));
    }
    return wave;
}

XmInstrument MakeCrash() {
    // A burst that settles onto a steady wash; the wash loops and the volume envelope lets it
    // ring for about four seconds.
    const int attack = static_cast<int>(0.2 * DrumRate);
    const int loop = static_cast<int>(0.5 * DrumRate);
    std::vector<double> wave = CymbalWave(attack + loop, 0xc2b2ae35u, 3500.0);
    CloseLoop(wave, attack, static_cast<int>(0.03 * DrumRate));
    for (int i = 0; i < attack; i++) {
        const double t = Seconds(i, DrumRate);
        wave[i] *= std::min(1.0, t / 0.001) * (0.55 + 0.45 * std::exp(-t / 0.05));
    }
    for (int i = attack; i < attack + loop; i++) wave[i] *= 0.55;
    XmSample sample = DrumSample("crash", wave, 0.9, 24, attack);
    sample.loop = XmLoop::Forward;
    sample.loopStart = attack;
    sample.loopLength = loop;
    XmInstrument instrument = OneSample("crash", sample);
    instrument.volumeEnvelope.points = {{0, 64}, {20, 46}, {60, 26}, {120, 12}, {180, 4}, {240, 0}};
    instrument.fadeout = 400;
    return instrument;
}

XmInstrument MakeRide() {
    const int n = static_cast<int>(0.9 * DrumRate);
    std::vector<double> wave = CymbalWave(n, 0x27d4eb2fu, 5000.0);
    const double pings[3] = {2350.0, 3710.0, 5120.0};
    for (int i = 0; i < n; i++) {
        const double t = Seconds(i, DrumRate);
        double ping = 0.0;
        for (double hz : pings) ping += std::sin(2.0 * Pi * hz * t);
        wave[i] = (0.35 * wave[i] * std::exp(-t / 0.35) + 0.25 * ping * std::exp(-t / 0.25)) *
                  std::min(1.0, t / 0.0005);
    }
    FadeTail(wave, 2000);
    return OneSample("ride", DrumSample("ride", wave, 0.8));
}

XmInstrument MakeTom() {
    const int n = static_cast<int>(0.45 * DrumRate);
    std::vector<double> wave(n);
    Noise noise{0x165667b1u};
    Biquad low = MakeFilter(FilterKind::LowPass, 3000.0, 0.7, DrumRate);
    double phase = 0.0;
    for (int i = 0; i < n; i++) {
        const double t = Seconds(i, DrumRate);
        const double hz = 130.0 * (1.0 + 0.6 * std::exp(-t / 0.05));
        phase += 2.0 * Pi * hz / DrumRate;
        const double body = std::sin(phase) * std::exp(-t / 0.2);
        const double skin = low.Run(noise.Next()) * 0.4 * std::exp(-t / 0.02);
        wave[i] = (std::tanh(1.5 * body) + skin) * std::min(1.0, t / 0.0008);
    }
    FadeTail(wave, 600);
    return OneSample("tom", DrumSample("tom", wave, 0.9));
}

XmInstrument MakeImpact() {
    constexpr double rate = DrumRate / 2.0;  // relative note +12
    const int n = static_cast<int>(2.2 * rate);
    std::vector<double> wave(n);
    Noise noise{0xd3a2646cu};
    Biquad burstFilter = MakeFilter(FilterKind::LowPass, 1800.0, 0.7, rate);
    Biquad tailFilter = MakeFilter(FilterKind::BandPass, 700.0, 0.5, rate);
    double phase = 0.0;
    for (int i = 0; i < n; i++) {
        const double t = Seconds(i, rate);
        const double hz = 46.0 + 46.0 * std::exp(-t / 0.12);
        phase += 2.0 * Pi * hz / rate;
        const double boom = std::sin(phase) * std::exp(-t / 0.45);
        const double white = noise.Next();
        const double burst = burstFilter.Run(white) * std::exp(-t / 0.08);
        const double tail = tailFilter.Run(white) * 0.5 * std::exp(-t / 0.6);
        wave[i] = (std::tanh(1.4 * boom) + burst + tail) * std::min(1.0, t / 0.001);
    }
    FadeTail(wave, 3000);
    return OneSample("impact", DrumSample("impact", wave, 0.95, 12));
}

XmInstrument MakeRiser() {
    // Band-limited noise in a half-second loop; a riser plays it with a pitch slide upwards, so
    // the band sweeps up, and with rising volume.
    const int n = static_cast<int>(0.5 * DrumRate);
    std::vector<double> wave(n);
    Noise noise{0x85ebca6bu};
    Biquad band = MakeFilter(FilterKind::BandPass, 1400.0, 0.6, DrumRate);
    for (int i = 0; i < n; i++) wave[i] = band.Run(noise.Next());
    // Crossfade the loop's last 40 ms into its first, so the join does not tick.
    const int blend = static_cast<int>(0.04 * DrumRate);
    std::vector<double> head(wave.begin(), wave.begin() + blend);
    for (int i = 0; i < blend; i++) {
        const double a = static_cast<double>(i) / blend;
        wave[n - blend + i] = wave[n - blend + i] * (1.0 - a) + head[i] * a;
    }
    wave.erase(wave.begin(), wave.begin() + blend);
    XmSample sample = DrumSample("riser", wave, 0.8, 24, 0);
    sample.loop = XmLoop::Forward;
    sample.loopStart = 0;
    sample.loopLength = static_cast<int>(sample.data.size());
    XmInstrument instrument = OneSample("riser", sample);
    // Drifts from left to right and back while it rises; full volume until key off.
    instrument.panningEnvelope.points = {{0, 12}, {96, 52}, {192, 12}};
    instrument.panningEnvelope.loopStart = 0;
    instrument.panningEnvelope.loopEnd = 2;
    instrument.volumeEnvelope.points = {{0, 64}, {1, 64}};
    instrument.volumeEnvelope.sustain = 1;
    instrument.fadeout = 4000;
    return instrument;
}

XmInstrument MakeReverseCrash() {
    // Exactly ReverseCrashRows rows long at C-4: its loudest point lands on the downbeat.
    const int n = static_cast<int>(ReverseCrashRows * 3 * TickSeconds * DrumRate);
    std::vector<double> wave = CymbalWave(n, 0x94d049bbu, 3000.0);
    const double total = Seconds(n, DrumRate);
    for (int i = 0; i < n; i++) {
        const double left = total - Seconds(i, DrumRate);
        wave[i] *= std::exp(-left / 0.28) * std::min(1.0, left / 0.004);
    }
    return OneSample("reverse crash", DrumSample("reverse crash", wave, 0.85));
}

// ----- Pitched sounds -----

// A sine table of `size` points: Sine[k] = sin(2 pi k / size).
std::vector<double> SineTable(int size) {
    std::vector<double> table(size);
    for (int k = 0; k < size; k++) table[k] = std::sin(2.0 * Pi * k / size);
    return table;
}

// Adds a * sin(2 pi h i / n) to wave[i] for i below n = the table's size (h whole cycles).
void AddHarmonic(std::vector<double>& wave, const std::vector<double>& sine, int h, double a) {
    const int64_t n = static_cast<int64_t>(sine.size());
    const int64_t step = h % n;
    int64_t index = 0;  // h * i mod n
    for (size_t i = 0; i < wave.size(); i++) {
        wave[i] += a * sine[static_cast<size_t>(index)];
        index += step;
        if (index >= n) index -= n;
    }
}

// One octave band of a pitched instrument: notes from `lowNote` to `highNote` (1 = C-0) use a
// sample whose reference period (C-4) spans `period` points.
struct Band {
    int lowNote;
    int highNote;
    int period;  // a power of two: 32 .. 512
};

double NoteHz(int note) { return 440.0 * std::pow(2.0, (note - 58) / 12.0); }

// The note at which a band's attack is timed: its lowest, or an octave below its top for the
// open-ended lowest band.
int PlayedNote(const Band& band) { return std::max(band.lowNote, band.highNote - 11); }

// Harmonics a band may hold: below MaxPartialHz at its top note, below half its period.
int HarmonicLimit(const Band& band) {
    const int byHz = static_cast<int>(MaxPartialHz / NoteHz(band.highNote));
    return std::max(1, std::min(band.period / 2 - 1, byHz));
}

// Relative note that makes a sample with `period` points per C-4 period sound at pitch; every
// band shares the same finetune of +2/128 semitone (0.02 semitone left over from the ratio).
int RelativeNoteFor(int period) {
    int note = 24;
    for (int p = period; p > 128; p /= 2) note += 12;
    for (int p = period; p < 128; p *= 2) note -= 12;
    return note;
}
constexpr int8_t PitchedFinetune = 2;

XmSample PitchedSample(const char* name, std::vector<double> wave, int loopStart, int loopLength, int period,
                       double peak) {
    XmSample sample;
    sample.name = name;
    sample.sixteenBit = true;
    RemoveOffset(wave, loopStart);
    sample.data = Quantise(wave, peak);
    sample.loop = XmLoop::Forward;
    sample.loopStart = loopStart;
    sample.loopLength = loopLength;
    sample.relativeNote = static_cast<int8_t>(RelativeNoteFor(period));
    sample.finetune = PitchedFinetune;
    return sample;
}

void MapBands(XmInstrument& instrument, const std::vector<Band>& bands) {
    for (int note = 1; note <= 96; note++) {
        int index = 0;
        for (size_t b = 0; b < bands.size(); b++) {
            if (note >= bands[b].lowNote) index = static_cast<int>(b);
        }
        instrument.noteSample[note - 1] = static_cast<uint8_t>(index);
    }
}

// Detuned oscillators over a loop of `cycles` reference periods: oscillator j runs
// cycles + detune[j] whole cycles in the loop (so the loop closes exactly) and starts at its own
// phase. `amplitude(h)` gives harmonic h's weight; the harmonics stop at the band's limit.
std::vector<double> DetunedLoop(const Band& band, int cycles, const std::vector<int>& detune,
                                const std::function<double(int)>& amplitude, Noise& noise) {
    const int length = band.period * cycles;
    const int harmonics = HarmonicLimit(band);
    const std::vector<double> sine = SineTable(length);
    std::vector<double> cycle(length, 0.0);  // one period of the wave over `length` points
    for (int h = 1; h <= harmonics; h++) {
        const double a = amplitude(h);
        if (a == 0.0) continue;
        AddHarmonic(cycle, sine, h, a);
    }
    std::vector<double> wave(length, 0.0);
    for (int d : detune) {
        const int64_t step = cycles + d;
        const int64_t offset = static_cast<int64_t>((noise.Next() + 1.0) * 0.5 * (length - 1));
        int64_t index = offset;  // (step * i + offset) mod length
        for (int i = 0; i < length; i++) {
            wave[i] += cycle[static_cast<size_t>(index)];
            index += step;
            if (index >= length) index -= length;
        }
    }
    return wave;
}

// A single oscillator whose harmonic weights change over an attack of `attackCycles` periods and
// then hold for a loop of `loopCycles` periods. `amplitude(t, h)`: t in seconds as heard at
// `playedNote`.
std::vector<double> EvolvingWave(const Band& band, int attackCycles, int loopCycles, int playedNote,
                                 const std::function<double(double, int)>& amplitude) {
    const int period = band.period;
    const int harmonics = HarmonicLimit(band);
    const std::vector<double> sine = SineTable(period);
    const double rate = NoteHz(playedNote) * period;  // points per second at that note
    const int attack = attackCycles * period;
    const int total = attack + loopCycles * period;
    std::vector<double> wave(total, 0.0);
    std::vector<double> weights(harmonics + 1, 0.0);
    for (int c = 0; c < attackCycles + loopCycles; c++) {
        // Weights change once per period; the loop keeps those of the attack's end.
        const double t = Seconds(std::min(c, attackCycles) * period, rate);
        for (int h = 1; h <= harmonics; h++) weights[h] = amplitude(t, h);
        for (int k = 0; k < period; k++) {
            double sum = 0.0;
            for (int h = 1; h <= harmonics; h++) sum += weights[h] * sine[(h * k) & (period - 1)];
            wave[c * period + k] = sum;
        }
    }
    return wave;
}

double Saw(int h) { return 1.0 / h; }
double Square(int h) { return (h % 2 == 1) ? 1.0 / h : 0.0; }

XmInstrument MakeBass() {
    // Saw and square through a resonant low-pass that closes fast: a round pluck with a growl at
    // the start, a strong fundamental underneath.
    const Band band{1, 46, 256};
    const std::vector<double> wave = EvolvingWave(band, 14, 4, 22, [](double t, int h) {
        const double cutoff = 3.0 + 15.0 * std::exp(-t / 0.07);
        const double shape = 0.7 * Saw(h) + 0.5 * Square(h) + (h == 1 ? 0.2 : 0.0);
        return shape * LowPassGain(h / cutoff, 1.6);
    });
    XmInstrument instrument;
    instrument.name = "bass";
    instrument.samples.push_back(
        PitchedSample("bass", wave, 14 * band.period, 4 * band.period, band.period, 0.9));
    instrument.volumeEnvelope.points = {{0, 64}, {6, 54}, {30, 42}};
    instrument.volumeEnvelope.sustain = 2;
    instrument.fadeout = 2600;
    return instrument;
}

XmInstrument MakePad() {
    // Five detuned saws (about 13 cents apart) through a gentle low-pass, with slow attack and
    // release: a wide, warm chord bed.
    const std::vector<Band> bands = {{1, 48, 128}, {49, 60, 128}, {61, 72, 64}};
    XmInstrument instrument;
    instrument.name = "pad";
    Noise noise{0x68e31da4u};
    for (const Band& band : bands) {
        const std::vector<double> wave = DetunedLoop(
            band, 128, {-2, -1, 0, 1, 2}, [](int h) { return Saw(h) * LowPassGain(h / 9.0, 0.8); }, noise);
        instrument.samples.push_back(
            PitchedSample("pad", wave, 0, static_cast<int>(wave.size()), band.period, 0.9));
    }
    MapBands(instrument, bands);
    instrument.volumeEnvelope.points = {{0, 8}, {14, 64}, {40, 58}};
    instrument.volumeEnvelope.sustain = 2;
    instrument.fadeout = 520;
    instrument.vibratoDepth = 1;
    instrument.vibratoRate = 6;
    instrument.vibratoSweep = 60;
    return instrument;
}

XmInstrument MakeLead() {
    // Two saws 13 cents apart and a square an octave down, brighter than the pad, with a delayed
    // vibrato.
    const std::vector<Band> bands = {{1, 60, 128}, {61, 72, 64}, {73, 84, 32}};
    XmInstrument instrument;
    instrument.name = "lead";
    Noise noise{0x3c6ef372u};
    for (const Band& band : bands) {
        std::vector<double> wave = DetunedLoop(
            band, 128, {-1, 1}, [](int h) { return Saw(h) * LowPassGain(h / 20.0, 1.2); }, noise);
        // The sub-octave square: 64 cycles in the loop.
        const int length = static_cast<int>(wave.size());
        const std::vector<double> sine = SineTable(length);
        const int harmonics = HarmonicLimit(band);
        for (int h = 1; h <= 2 * harmonics; h += 2) {  // sub-octave harmonic h sounds at h / 2
            const double a = 0.45 * Square(h) * LowPassGain(h / 28.0, 0.7);
            AddHarmonic(wave, sine, h * 64, a);
        }
        instrument.samples.push_back(PitchedSample("lead", wave, 0, length, band.period, 0.9));
    }
    MapBands(instrument, bands);
    instrument.volumeEnvelope.points = {{0, 30}, {2, 64}, {20, 52}};
    instrument.volumeEnvelope.sustain = 2;
    instrument.fadeout = 1800;
    instrument.vibratoType = XmVibrato::Sine;
    instrument.vibratoSweep = 40;
    instrument.vibratoDepth = 4;
    instrument.vibratoRate = 20;
    return instrument;
}

XmInstrument MakePluck() {
    // A resonant filter snapping shut over a saw-square mix: the arpeggio sound.
    const std::vector<Band> bands = {{1, 60, 128}, {61, 72, 64}, {73, 84, 32}};
    XmInstrument instrument;
    instrument.name = "pluck";
    for (const Band& band : bands) {
        const int played = PlayedNote(band);
        const int attackCycles = static_cast<int>(0.16 * NoteHz(played));
        const std::vector<double> wave = EvolvingWave(band, attackCycles, 8, played, [](double t, int h) {
            const double cutoff = 3.5 + 30.0 * std::exp(-t / 0.05);
            return (0.8 * Saw(h) + 0.5 * Square(h)) * LowPassGain(h / cutoff, 2.4);
        });
        instrument.samples.push_back(
            PitchedSample("pluck", wave, attackCycles * band.period, 8 * band.period, band.period, 0.9));
    }
    MapBands(instrument, bands);
    instrument.volumeEnvelope.points = {{0, 64}, {5, 40}, {18, 18}, {50, 5}, {90, 0}};
    instrument.fadeout = 3000;
    return instrument;
}

XmInstrument MakeBell() {
    // Whole-number partials that die away at different speeds, the highest first: a glassy bell.
    const std::vector<Band> bands = {{1, 60, 128}, {61, 72, 64}, {73, 84, 32}};
    struct Partial {
        int harmonic;
        double level;
        double decay;  // seconds
    };
    static const Partial Partials[] = {{1, 1.0, 3.0},   {2, 0.5, 0.6},   {3, 0.35, 0.35}, {4, 0.25, 0.2},
                                       {6, 0.18, 0.12}, {9, 0.12, 0.06}, {13, 0.08, 0.04}};
    XmInstrument instrument;
    instrument.name = "bell";
    for (const Band& band : bands) {
        const int played = PlayedNote(band);
        const int attackCycles = static_cast<int>(0.25 * NoteHz(played));
        const std::vector<double> wave = EvolvingWave(band, attackCycles, 4, played, [](double t, int h) {
            double a = 0.0;
            for (const Partial& p : Partials) {
                if (p.harmonic == h) a += p.level * std::exp(-t / p.decay);
            }
            return a;
        });
        instrument.samples.push_back(
            PitchedSample("bell", wave, attackCycles * band.period, 4 * band.period, band.period, 0.9));
    }
    MapBands(instrument, bands);
    instrument.volumeEnvelope.points = {{0, 64}, {30, 44}, {100, 22}, {200, 8}, {300, 0}};
    instrument.fadeout = 600;
    return instrument;
}

XmInstrument MakeStab() {
    // Bright detuned saws with a fast filter fall: short chord hits.
    const std::vector<Band> bands = {{1, 48, 128}, {49, 60, 128}, {61, 72, 64}};
    XmInstrument instrument;
    instrument.name = "stab";
    for (const Band& band : bands) {
        const int played = PlayedNote(band);
        const int attackCycles = static_cast<int>(0.2 * NoteHz(played));
        const std::vector<double> wave = EvolvingWave(band, attackCycles, 8, played, [](double t, int h) {
            const double cutoff = 5.0 + 30.0 * std::exp(-t / 0.08);
            // Three saws a few cents apart are approximated by a saw whose upper harmonics
            // thin out a little: a fuller top than one saw.
            return Saw(h) * (1.0 - 0.25 * std::min(1.0, h / 24.0)) * LowPassGain(h / cutoff, 1.4);
        });
        instrument.samples.push_back(
            PitchedSample("stab", wave, attackCycles * band.period, 8 * band.period, band.period, 0.9));
    }
    MapBands(instrument, bands);
    instrument.volumeEnvelope.points = {{0, 64}, {8, 44}, {30, 16}, {60, 0}};
    instrument.fadeout = 2000;
    return instrument;
}

}  // namespace

std::vector<XmInstrument> MakeMusicInstruments() {
    std::vector<XmInstrument> instruments;
    instruments.push_back(MakeKick());
    instruments.push_back(MakeClap());
    instruments.push_back(MakeSnare());
    instruments.push_back(MakeClosedHat());
    instruments.push_back(MakeOpenHat());
    instruments.push_back(MakeShaker());
    instruments.push_back(MakeCrash());
    instruments.push_back(MakeRide());
    instruments.push_back(MakeTom());
    instruments.push_back(MakeImpact());
    instruments.push_back(MakeRiser());
    instruments.push_back(MakeReverseCrash());
    instruments.push_back(MakeBass());
    instruments.push_back(MakePad());
    instruments.push_back(MakeLead());
    instruments.push_back(MakePluck());
    instruments.push_back(MakeBell());
    instruments.push_back(MakeStab());
    for (const int voice : {VoiceKick, VoiceBass}) {
        XmInstrument inverted = instruments[static_cast<size_t>(voice - 1)];
        inverted.name += " inverted";
        for (XmSample& sample : inverted.samples) {
            for (int16_t& v : sample.data) v = static_cast<int16_t>(-v);
        }
        instruments.push_back(inverted);
    }
    return instruments;
}
