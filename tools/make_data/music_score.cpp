// make_data/music_score.cpp: the arrangement of the default module.
//
// The piece is written bar by bar on one long grid (144 bars of 32 rows, a sixteenth note every
// two rows) and cut into 72 patterns at the end. Harmony is one chord per bar; the bass, pad, stab
// and arpeggio parts derive their notes from it, the melodies are written out as note lists, and
// the echo and harmony voices derive from the melodies. The sections follow the scenes of the
// show: each starts on its scene's switch in the scene table (ShowScenes, show/timeline.h), and
// the logo and title scenes flash at fixed times of their own clocks that the hits below land on.
#include "make_data/music.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "make_data/music_instruments.h"
#include "show/timeline.h"

namespace {

constexpr int Channels = ShowMusicChannels;
constexpr int RowsPerBar = 32;
constexpr int Bars = ShowMusicPositions * 2;
constexpr int TotalRows = Bars * RowsPerBar;
constexpr int Sixteenth = 2;  // rows
constexpr int KeyOff = 97;

// Channels. Every part keeps its own channel, so the show's fade reaches everything.
enum Channel : int {
    ChKick,
    ChClap,
    ChHat,
    ChPerc,  // shaker or ride
    ChCrash,
    ChImpact,
    ChBass,
    ChStab0,
    ChStab1,
    ChStab2,
    ChPad0,
    ChPad1,
    ChPad2,
    ChPad3,
    ChLead,
    ChHarmony,   // the lead's line a third or fourth lower
    ChLeadEcho,  // the lead again a dotted eighth later, quieter, to the left
    ChArp,
    ChArpEcho,
    ChBell,
    ChBellEcho,
    ChRiser,
    ChRoll,   // snare rolls and tom fills
    ChSwell,  // reverse crashes
};
static_assert(ChSwell + 1 == Channels);

// Level of each channel at full dynamics, 0 .. 1 of volume 64.
constexpr double Mix[Channels] = {
    0.72,                    // kick
    0.85,                    // clap
    0.75,                    // hats
    0.45,                    // shaker, ride
    0.50,                    // crash
    0.75,                    // impact
    0.56,                    // bass
    0.50, 0.50, 0.50,        // stabs
    0.27, 0.27, 0.27, 0.27,  // pad
    1.00,                    // lead
    0.50,                    // harmony
    0.34,                    // lead echo
    0.42,                    // arpeggio
    0.18,                    // arpeggio echo
    0.30,                    // bell
    0.12,                    // bell echo
    0.36,                    // riser
    0.70,                    // rolls and toms
    0.45,                    // reverse crash
};

// Panning of the channels that set it with effect 8xx on every note (0 left .. 255 right).
// The kick, the clap, the bass and the hits stay in the middle; the chords, the arpeggio and the
// lead's voices spread to both sides, each echo across from its source.
constexpr uint8_t PanHat = 0xc8, PanPerc = 0x30, PanPad[4] = {0x08, 0xf8, 0x30, 0xd0};
constexpr uint8_t PanLead = 0x58, PanHarmony = 0xd8, PanLeadEcho = 0x18, PanArp = 0xe0, PanArpEcho = 0x20;
constexpr uint8_t PanBell = 0x38, PanBellEcho = 0xd8, PanStab[3] = {0x20, 0x80, 0xe0};

// ----- The grid -----

std::vector<XmCell> Grid;

XmCell& Cell(int channel, int row) { return Grid[static_cast<size_t>(row) * Channels + channel]; }
bool OnGrid(int row) { return row >= 0 && row < TotalRows; }
int BarRow(int bar, int row = 0) { return bar * RowsPerBar + row; }

// All levels together: leaves about 3 dB of headroom at the loudest hits.
constexpr double MasterLevel = 0.8;

int VolumeOf(int channel, double dynamics) {
    const double v = std::floor(64.0 * MasterLevel * Mix[channel] * dynamics + 0.5);
    return static_cast<int>(std::clamp(v, 0.0, 64.0));
}

// A note with its instrument and volume (dynamics 0 .. 1 of the channel's level).
void Play(int channel, int row, int note, int voice, double dynamics, int effect = 0, int parameter = 0) {
    if (!OnGrid(row)) return;
    XmCell& cell = Cell(channel, row);
    cell.note = static_cast<uint8_t>(note);
    cell.instrument = static_cast<uint8_t>(voice);
    cell.volume = static_cast<uint8_t>(0x10 + VolumeOf(channel, dynamics));
    cell.effect = static_cast<uint8_t>(effect);
    cell.parameter = static_cast<uint8_t>(parameter);
}

void PlayPanned(int channel, int row, int note, int voice, double dynamics, uint8_t pan) {
    Play(channel, row, note, voice, dynamics, 0x8, pan);
}

void Release(int channel, int row) {
    if (!OnGrid(row)) return;
    XmCell& cell = Cell(channel, row);
    cell = XmCell{};
    cell.note = KeyOff;
}

// Volume column only: the playing note's volume changes.
void SetVolume(int channel, int row, double dynamics) {
    if (!OnGrid(row)) return;
    Cell(channel, row).volume = static_cast<uint8_t>(0x10 + VolumeOf(channel, dynamics));
}

// Rows from..to-1 of a channel lose everything they held (a part falls silent there).
void Clear(int channel, int from, int to) {
    for (int row = std::max(0, from); row < std::min(to, TotalRows); row++) Cell(channel, row) = XmCell{};
}

// ----- Pitch -----

// "A4", "C#5", "Bb3" -> note number (1 = C-0).
int N(const char* name) {
    static const int Letters[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    int pc = Letters[name[0] - 'A'];
    int i = 1;
    if (name[i] == '#') {
        pc++;
        i++;
    } else if (name[i] == 'b') {
        pc--;
        i++;
    }
    return 1 + 12 * (name[i] - '0') + pc;
}

int PitchClass(int note) { return (note - 1 + 120) % 12; }

struct Chord {
    int root;  // pitch class, 0 = C
    bool minor;
    int Tone(int i) const {  // 0 root, 1 third, 2 fifth
        static const int Major[3] = {0, 4, 7}, Minor[3] = {0, 3, 7};
        return (root + (minor ? Minor[i] : Major[i])) % 12;
    }
    bool Has(int pc) const { return pc == Tone(0) || pc == Tone(1) || pc == Tone(2); }
};

Chord ParseChord(const std::string& name) {
    Chord chord{N((name.substr(0, 1) + "4").c_str()) - N("C4"), false};
    size_t i = 1;
    if (i < name.size() && name[i] == '#') {
        chord.root = (chord.root + 1) % 12;
        i++;
    }
    chord.minor = i < name.size() && name[i] == 'm';
    return chord;
}

// The lowest note at or above `low` whose pitch class is pc.
int AtOrAbove(int pc, int low) {
    int note = low;
    while (PitchClass(note) != pc) note++;
    return note;
}

// The bar on which scene i's section starts: its switch in the scene table. The switches fall on
// whole bars (row 0 or 32 of a position).
int SectionBar(int scene) { return SceneStartRow(scene) / RowsPerBar; }

// One chord per bar, each scene's section from its first bar on.
const char* const SectionChords[ShowSceneCount] = {
    // intro
    "Am Am Am F C G Am F C G",
    // credits
    "Am F C G Am F C G Am F C G Am F C G",
    // second logo: the theme at half speed
    "Am Am F F C C G E",
    // shrooms
    "F G Em Am F G Em Am F G Em Am F G Em Am F G Em Am F G Em Am",
    // land: climax, breakdown, climax
    "Am F C G Am F C G Am F C G Am F C G "
    "Dm Am F G Dm Am F E "
    "Am F C G Am F C G Am F C G Am F G E",
    // title, then in its last three bars the turn to B minor
    "Am F Dm E Am F Dm E Am F Dm E Am F Dm E Am F Dm E G A F#",
    // greetings
    "Bm G D A Bm G D A Bm G D A Bm G D A",
    // finale, to the song's end
    "Bm G A Bm Bm Bm Bm",
};

// The chord of each bar, and the key (tonic pitch class of a natural minor scale) of each bar: A
// minor up to the turn in the title's last three bars, B minor from there.
std::array<Chord, Bars> Harmony;
std::array<int, Bars> KeyTonic;

void SetHarmony() {
    for (int scene = 0; scene < ShowSceneCount; scene++) {
        int bar = SectionBar(scene);
        const char* p = SectionChords[scene];
        while (*p != 0 && bar < Bars) {
            while (*p == ' ') p++;
            const char* start = p;
            while (*p != 0 && *p != ' ') p++;
            if (p > start) Harmony[bar++] = ParseChord(std::string(start, p));
        }
    }
    const int turn = SectionBar(FindShowScene(SceneTitle) + 1) - 3;
    for (int b = 0; b < Bars; b++) KeyTonic[b] = b < turn ? 9 : 11;
}

// The scale note two degrees below (a third in the natural minor of the bar's key); notes outside
// the scale take the chord tone a minor or major third below.
int ThirdBelow(int note, int bar) {
    static const int Scale[7] = {0, 2, 3, 5, 7, 8, 10};
    const int degreeOf = (PitchClass(note) - KeyTonic[bar] + 12) % 12;
    for (int d = 0; d < 7; d++) {
        if (Scale[d] == degreeOf) {
            const int target = Scale[(d + 5) % 7];  // two degrees down
            return note - ((degreeOf - target + 12) % 12);
        }
    }
    for (int down = 3; down <= 4; down++) {
        if (Harmony[bar].Has(PitchClass(note - down))) return note - down;
    }
    return note - 3;
}

// ----- Melodies -----

struct MelodyNote {
    int row;     // start on the grid
    int length;  // rows
    int note;
};

// Writes a melody from `startBar`: tokens "A4:3" (note and length in sixteenths), "-:4" (rest),
// "|" (bar line, ignored). A note lasts until the next note or rest; a rest releases it.
std::vector<MelodyNote> ParseMelody(int startBar, const char* text, int transpose = 0) {
    std::vector<MelodyNote> notes;
    int slot = 0;
    const char* p = text;
    while (*p != 0) {
        while (*p == ' ' || *p == '|') p++;
        if (*p == 0) break;
        char name[8] = {};
        int n = 0;
        while (*p != ':' && n < 7) name[n++] = *p++;
        p++;  // ':'
        const int length = std::atoi(p);
        while (*p >= '0' && *p <= '9') p++;
        if (name[0] != '-') {
            notes.push_back({BarRow(startBar) + slot * Sixteenth, length * Sixteenth, N(name) + transpose});
        }
        slot += length;
    }
    return notes;
}

// A melody on a channel: sixteenths on the beat a little louder than those between.
void WriteMelody(int channel, int voice, const std::vector<MelodyNote>& notes, double dynamics,
                 int pan = -1) {
    for (size_t i = 0; i < notes.size(); i++) {
        const MelodyNote& m = notes[i];
        const bool onBeat = (m.row % 8) == 0;
        const double d = dynamics * (onBeat ? 1.0 : 0.9);
        if (pan >= 0) {
            PlayPanned(channel, m.row, m.note, voice, d, static_cast<uint8_t>(pan));
        } else {
            Play(channel, m.row, m.note, voice, d);
        }
        const int end = m.row + m.length;
        if (i + 1 == notes.size() || notes[i + 1].row > end) Release(channel, end);
    }
}

std::vector<MelodyNote> Delayed(std::vector<MelodyNote> notes, int rows) {
    for (MelodyNote& m : notes) m.row += rows;
    return notes;
}

std::vector<MelodyNote> Transposed(std::vector<MelodyNote> notes, int semitones) {
    for (MelodyNote& m : notes) m.note += semitones;
    return notes;
}

// The second voice under a melody note: under a chord tone the next chord tone down (a third or
// a fourth lower, so the pair stays inside the chord), under any other note the scale's third.
int HarmonyBelow(int note, int bar) {
    const Chord& chord = Harmony[bar];
    if (chord.Has(PitchClass(note))) {
        for (int down = 3; down <= 5; down++) {
            if (chord.Has(PitchClass(note - down))) return note - down;
        }
    }
    return ThirdBelow(note, bar);
}

std::vector<MelodyNote> HarmonyLine(std::vector<MelodyNote> notes) {
    for (MelodyNote& m : notes) m.note = HarmonyBelow(m.note, m.row / RowsPerBar);
    return notes;
}

constexpr int NoBell = -1;

// The lead with its echo, and optionally its second voice below and the bell doubling it
// `bell` semitones higher (an octave over the theme, in unison over its high variation).
void Lead(const std::vector<MelodyNote>& notes, double dynamics, bool harmony, int bell) {
    WriteMelody(ChLead, VoiceLead, notes, dynamics, PanLead);
    WriteMelody(ChLeadEcho, VoiceLead, Delayed(notes, 6), dynamics, PanLeadEcho);
    if (harmony) WriteMelody(ChHarmony, VoiceLead, HarmonyLine(notes), dynamics, PanHarmony);
    if (bell != NoBell) {
        const std::vector<MelodyNote> up = Transposed(notes, bell);
        WriteMelody(ChBell, VoiceBell, up, dynamics, PanBell);
        WriteMelody(ChBellEcho, VoiceBell, Delayed(up, 6), dynamics, PanBellEcho);
    }
}

void Bell(const std::vector<MelodyNote>& notes, double dynamics) {
    WriteMelody(ChBell, VoiceBell, notes, dynamics, PanBell);
    WriteMelody(ChBellEcho, VoiceBell, Delayed(notes, 6), dynamics, PanBellEcho);
}

// The main theme, eight bars over Am F C G Am F C G; its first bar is the motif that recurs
// through the piece (a rising arpeggio in 3 + 3 + 2 sixteenths, then a turn).
const char* const ThemeA =
    "A4:3 C5:3 E5:4 D5:2 C5:2 D5:2 | C5:3 A4:3 F5:4 E5:2 C5:4 | "
    "G4:3 C5:3 E5:4 D5:2 E5:2 G5:2 | D5:6 B4:2 D5:8 | "
    "A4:3 C5:3 E5:4 D5:2 C5:2 D5:2 | C5:3 A4:3 F5:4 E5:2 C5:4 | "
    "E5:3 D5:3 C5:4 D5:2 E5:4 | D5:3 B4:3 G4:2 B4:4 D5:4";
// The theme with a climbing fourth bar and a second half an octave higher.
const char* const ThemeAHigh =
    "A4:3 C5:3 E5:4 D5:2 C5:2 D5:2 | C5:3 A4:3 F5:4 E5:2 C5:4 | "
    "G4:3 C5:3 E5:4 D5:2 E5:2 G5:2 | D5:3 E5:3 G5:4 A5:2 B5:4 | "
    "C6:3 B5:3 A5:4 E5:2 C5:2 E5:2 | A5:3 G5:3 F5:4 E5:2 C5:4 | "
    "E5:3 D5:3 C5:4 D5:2 E5:4 | D5:3 B4:3 G4:2 B4:4 D5:4";
// Second theme, over F G Em Am: longer notes, a question and an answer.
const char* const ThemeB =
    "A4:4 C5:4 F5:6 E5:2 | D5:4 B4:4 G4:8 | B4:4 E5:4 G5:6 G5:2 | A5:6 G5:2 E5:8 | "
    "A4:4 C5:4 F5:6 E5:2 | D5:4 B4:4 D5:4 G5:4 | E5:4 G5:2 E5:2 B4:8 | C5:6 B4:2 A4:8";
const char* const ThemeBLate =
    "A4:4 C5:4 F5:6 E5:2 | D5:4 B4:4 G4:8 | B4:4 E5:4 G5:6 G5:2 | A5:6 G5:2 E5:8 | "
    "A4:4 C5:4 F5:6 A5:2 | B5:4 A5:4 G5:4 D5:4 | E5:4 G5:4 B5:8 | A5:12 -:4";

// ----- Harmony parts -----

int BassNote(const Chord& chord) { return AtOrAbove(chord.root, N("A1")); }

std::array<int, 4> PadNotes{};  // what each pad channel holds, 0 when silent
std::array<int, 3> PadUpper{};  // the last chord's three upper voices

// A chord on the pad from `row`: three voices moved as little as possible from the last chord,
// and the root below them. Voices that keep their note are not struck again.
void PadChord(int row, const Chord& chord, double dynamics) {
    std::array<int, 3>& upper = PadUpper;
    std::array<int, 3> best{};
    int bestCost = 1 << 30;
    for (int inversion = 0; inversion < 3; inversion++) {
        for (int low = N("F3"); low <= N("C4"); low++) {
            if (PitchClass(low) != chord.Tone(inversion)) continue;
            std::array<int, 3> v{low, AtOrAbove(chord.Tone((inversion + 1) % 3), low + 1), 0};
            v[2] = AtOrAbove(chord.Tone((inversion + 2) % 3), v[1] + 1);
            int cost = 0;
            for (int i = 0; i < 3; i++) cost += std::abs(v[i] - upper[i]);
            if (cost < bestCost) {
                bestCost = cost;
                best = v;
            }
        }
    }
    upper = best;
    const int notes[4] = {best[0], best[1], best[2], AtOrAbove(chord.root, N("C3"))};
    for (int v = 0; v < 4; v++) {
        if (PadNotes[v] == notes[v]) continue;
        PlayPanned(ChPad0 + v, row, notes[v], VoicePad, dynamics, PanPad[v]);
        PadNotes[v] = notes[v];
    }
}

void Pad(int bar, double dynamics) { PadChord(BarRow(bar), Harmony[bar], dynamics); }

void PadOff(int row) {
    for (int v = 0; v < 4; v++) {
        Release(ChPad0 + v, row);
        PadNotes[v] = 0;
    }
}

// Pad volume moving from one level to another over rows from..to-1 (a swell or a dip).
void PadRamp(int from, int to, double fromDynamics, double toDynamics) {
    for (int row = from; row < to; row++) {
        const double d = fromDynamics + (toDynamics - fromDynamics) * (row - from) / (to - from);
        for (int v = 0; v < 4; v++) SetVolume(ChPad0 + v, row, d);
    }
}

// The pad ducks on every beat and swells back before the next: the pump of the driving parts.
void PadPump(int bar, double dynamics) {
    static const double Shape[4] = {0.45, 0.7, 0.9, 1.0};
    for (int beat = 0; beat < 4; beat++) {
        for (int k = 0; k < 4; k++) {
            for (int v = 0; v < 4; v++)
                SetVolume(ChPad0 + v, BarRow(bar, beat * 8 + k * 2), dynamics * Shape[k]);
        }
    }
}

// A chord hit on the stab channels, close voiced from G4 up.
void Stab(int row, const Chord& chord, double dynamics) {
    const int root = AtOrAbove(chord.root, N("G4"));
    const int notes[3] = {root, AtOrAbove(chord.Tone(1), root), AtOrAbove(chord.Tone(2), root)};
    for (int i = 0; i < 3; i++) PlayPanned(ChStab0 + i, row, notes[i], VoiceStab, dynamics, PanStab[i]);
}

// Bass styles, one bar each. Rolling: three sixteenths after every kick.
void BassRolling(int bar, double dynamics) {
    const int root = BassNote(Harmony[bar]);
    for (int beat = 0; beat < 4; beat++) {
        const int at = BarRow(bar, beat * 8);
        SetVolume(ChBass, at, 0.0);  // out of the kick's way
        for (int k = 1; k <= 3; k++) {
            int note = root;
            if (beat == 3 && bar % 2 == 1) note = k == 1 ? root + 12 : (k == 2 ? root + 7 : root + 12);
            Play(ChBass, at + k * Sixteenth, note, VoiceBass, dynamics * (k == 1 ? 1.0 : 0.85));
        }
    }
}

void BassOffbeat(int bar, double dynamics) {
    const int root = BassNote(Harmony[bar]);
    for (int beat = 0; beat < 4; beat++) {
        const int at = BarRow(bar, beat * 8);
        Play(ChBass, at + 4, beat % 2 == 0 ? root : root + 12, VoiceBass, dynamics);
        Release(ChBass, at + 7);
    }
    // A pickup on the last sixteenth of the bar.
    Play(ChBass, BarRow(bar, 30), root + 12, VoiceBass, dynamics * 0.8);
    Release(ChBass, BarRow(bar, 31));
}

void BassHeld(int bar, double dynamics) {
    Play(ChBass, BarRow(bar), BassNote(Harmony[bar]), VoiceBass, dynamics);
}

// The motif's 3 + 3 + 2 rhythm on the bass: root, root, octave, root, root, octave.
void BassTresillo(int bar, double dynamics) {
    const int root = BassNote(Harmony[bar]);
    const int slots[6] = {0, 3, 6, 8, 11, 14};
    const int octave[6] = {0, 0, 12, 0, 0, 12};
    for (int i = 0; i < 6; i++) {
        const int at = BarRow(bar, slots[i] * Sixteenth);
        Play(ChBass, at, root + octave[i], VoiceBass, dynamics * (i % 3 == 0 ? 1.0 : 0.85));
        Release(ChBass, at + (i % 3 == 2 ? 3 : 5));
    }
}

// Arpeggios over the bar's chord: index into the chord tones from E4 upwards, -1 a rest.
constexpr int ArpRolling[16] = {0, 1, 2, 3, 2, 1, 2, 3, 0, 1, 2, 3, 4, 3, 2, 1};
constexpr int ArpMotif[16] = {0, -1, -1, 1, -1, -1, 2, -1, 3, -1, -1, 2, -1, -1, 1, -1};
constexpr int ArpClimb[16] = {0, 2, 1, 3, 2, 4, 3, 5, 4, 3, 2, 4, 3, 2, 1, 2};

void Arp(int bar, const int* pattern, double dynamics, int low = 0) {
    const Chord chord = Harmony[bar];
    if (low == 0) low = N("E4");
    int tones[8];
    int note = low;
    for (int i = 0; i < 8; i++) {
        while (!chord.Has(PitchClass(note))) note++;
        tones[i] = note++;
    }
    for (int s = 0; s < 16; s++) {
        if (pattern[s] < 0) continue;
        const int row = BarRow(bar, s * Sixteenth);
        // Accents follow the motif: 3 + 3 + 2 sixteenths.
        const bool accent = s % 8 == 0 || s % 8 == 3 || s % 8 == 6;
        const double d = dynamics * (accent ? 1.0 : 0.72);
        PlayPanned(ChArp, row, tones[pattern[s]], VoicePluck, d, PanArp);
        PlayPanned(ChArpEcho, row + 6, tones[pattern[s]], VoicePluck, d, PanArpEcho);
    }
}

// ----- Drums -----

// A bar of one drum from a pattern of sixteen steps: 'X' full, 'x' 70 %, 'o' 45 %, '.' rest.
void Drum(int channel, int bar, const char* pattern, int voice, double dynamics, int pan = -1,
          int note = 49) {
    for (int s = 0; s < 16 && pattern[s] != 0; s++) {
        double level = 0.0;
        if (pattern[s] == 'X') level = 1.0;
        if (pattern[s] == 'x') level = 0.7;
        if (pattern[s] == 'o') level = 0.45;
        if (level == 0.0) continue;
        const int row = BarRow(bar, s * Sixteenth);
        if (pan >= 0) {
            PlayPanned(channel, row, note, voice, dynamics * level, static_cast<uint8_t>(pan));
        } else {
            Play(channel, row, note, voice, dynamics * level);
        }
    }
}

// Closed hats on the beat and the sixteenth after it, open hats on the off-beats (each ringing
// until the next closed one), or closed hats on every sixteenth.
void Hats(int bar, double dynamics, bool open) {
    if (open) {
        Drum(ChHat, bar, "xo..xo..xo..xo..", VoiceClosedHat, dynamics, PanHat);
        Drum(ChHat, bar, "..x...x...x...x.", VoiceOpenHat, dynamics, PanHat);
    } else {
        Drum(ChHat, bar, "oox.oox.oox.oox.", VoiceClosedHat, dynamics, PanHat);
        Drum(ChHat, bar, "...o...o...o...o", VoiceClosedHat, dynamics, PanHat);
    }
}

void Groove(int bar, double dynamics, bool openHats, int percVoice) {
    Drum(ChKick, bar, "X...X...X...X...", VoiceKick, dynamics);
    Drum(ChClap, bar, "....X.......X...", VoiceClap, dynamics);
    Hats(bar, dynamics, openHats);
    if (percVoice == VoiceShaker) Drum(ChPerc, bar, "xoxoxoxoxoxoxoxo", VoiceShaker, dynamics, PanPerc);
    if (percVoice == VoiceRide) Drum(ChPerc, bar, "..X...X...X...X.", VoiceRide, dynamics, PanPerc);
}

void CrashAt(int row, double dynamics) { PlayPanned(ChCrash, row, 49, VoiceCrash, dynamics, 0xa0); }

// A hit: crash, impact, kick and a stab of the bar's chord (or of `chord`), for the scene
// switches and flashes.
void Hit(int row, double dynamics, const Chord* chord = nullptr) {
    CrashAt(row, dynamics);
    Play(ChImpact, row, 49, VoiceImpact, dynamics);
    Play(ChKick, row, 49, VoiceKick, dynamics);
    Stab(row, chord != nullptr ? *chord : Harmony[row / RowsPerBar], dynamics);
}

// A snare roll from `from` to `to` (rows), eighths, then sixteenths, then every row for the last
// quarter, growing from one level to another.
void SnareRoll(int from, int to, double fromDynamics, double toDynamics) {
    const int length = to - from;
    for (int row = from; row < to;) {
        const double d = fromDynamics + (toDynamics - fromDynamics) * (row - from) / length;
        Play(ChRoll, row, 49, VoiceSnare, d);
        const int done = row - from;
        row += done < length / 2 ? 4 : (done < length * 3 / 4 ? 2 : 1);
    }
}

// Sixteenths on the snare through the bar's last beat: the small fill at a phrase's end.
void SmallFill(int bar, double dynamics) { Drum(ChRoll, bar, "............oxxX", VoiceSnare, dynamics); }

// Toms falling in sixteenths over rows from..to-1.
void TomFill(int from, int to, double dynamics) {
    const int notes[4] = {N("A4"), N("F4"), N("D4"), N("A3")};
    const int count = (to - from) / Sixteenth;
    for (int i = 0; i < count; i++) {
        const int pan = 0x50 + 0x60 * i / std::max(1, count - 1);
        PlayPanned(ChRoll, from + i * Sixteenth, notes[i * 4 / count], VoiceTom,
                   dynamics * (0.75 + 0.25 * i / std::max(1, count)), static_cast<uint8_t>(pan));
    }
}

// Noise rising in pitch by `semitones` and in volume from row `from` to `to`, cut at `to`.
void Riser(int from, int to, int semitones, double fromDynamics, double toDynamics) {
    const int rows = to - from;
    // 1xx slides up by 4 x xx of the 64 steps per semitone on each of the two later ticks of a
    // row: xx = semitones x 8 / rows.
    const int slide = std::max(1, (semitones * 8 + rows / 2) / rows);
    Play(ChRiser, from, N("C4"), VoiceRiser, fromDynamics, 0x1, slide);
    for (int row = from + 1; row < to; row++) {
        const double t = static_cast<double>(row - from) / rows;
        const double d = fromDynamics + (toDynamics - fromDynamics) * t * t;
        SetVolume(ChRiser, row, d);
        Cell(ChRiser, row).effect = 0x1;
        Cell(ChRiser, row).parameter = static_cast<uint8_t>(slide);
    }
    Release(ChRiser, to);
}

// A reverse crash whose peak lands on row `downbeat`.
void Swell(int downbeat, double dynamics) {
    Play(ChSwell, downbeat - ReverseCrashRows, 49, VoiceReverseCrash, dynamics);
}

// Silence for the melodic parts from `row` to the end of its bar, after a stop hit.
void Break(int row) {
    const int end = (row / RowsPerBar + 1) * RowsPerBar;
    for (int channel : {ChKick, ChClap, ChHat, ChPerc, ChRoll}) Clear(channel, row + 1, end);
    for (int channel : {ChBass, ChArp, ChArpEcho}) {
        Clear(channel, row + 1, end);
        Release(channel, row + 2);
    }
}

// ----- Sections -----
//
// One section per scene, from the bar of its switch in the scene table (first) to the bar of the
// next one's (next); the bars inside are counted from first. The logo and title flashes the hits
// land on are ticks of the scenes' own clocks, so they move with their sections.

void Intro(int first, int next) {
    // Two bars, black screen: the pad swells on A minor under a slow rise of noise.
    Pad(first, 0.9);
    PadRamp(BarRow(first), BarRow(first + 2), 0.25, 0.9);
    Riser(BarRow(first), BarRow(first + 2), 12, 0.15, 0.7);
    Swell(BarRow(first + 2), 0.7);
    Bell(ParseMelody(first + 1, "A4:3 C5:3 E5:10"), 0.55);
    // Bar 2, the logo appears under a white flash: the first hit; the motif on the pluck.
    Hit(BarRow(first + 2), 0.9);
    for (int bar = first + 2; bar < first + 6; bar++) Pad(bar, 0.9);
    Play(ChBass, BarRow(first + 2), BassNote(Harmony[first + 2]), VoiceBass, 0.7);
    BassHeld(first + 3, 0.7);
    for (int bar = first + 2; bar < first + 6; bar++) {
        Arp(bar, ArpMotif, 0.45 + 0.1 * (bar - first - 2));
        Drum(ChHat, bar, "..o...o...o...o.", VoiceClosedHat, 0.8, PanHat);
        if (bar >= first + 3) Drum(ChPerc, bar, "xoxoxoxoxoxoxoxo", VoiceShaker, 0.6, PanPerc);
    }
    // Bars 4-5: the beat comes in.
    for (int bar = first + 4; bar < first + 6; bar++) {
        Drum(ChKick, bar, "X...X...X...X...", VoiceKick, 0.8);
        BassOffbeat(bar, 0.75);
    }
    // The logo's second flash peaks a sixteenth before bar 6: a pushed hit on the coming chord,
    // after a short snare run.
    Drum(ChRoll, first + 5, "........o.o.oxx.", VoiceSnare, 0.7);
    PadChord(BarRow(first + 5, 30), Harmony[first + 6], 0.9);
    Hit(BarRow(first + 5, 30), 0.85, &Harmony[first + 6]);
    Break(BarRow(first + 5, 30));
    Play(ChBass, BarRow(first + 5, 30), BassNote(Harmony[first + 6]), VoiceBass, 0.8);
    // Bar 6 on: the groove; the last two bars build to the credits.
    for (int bar = first + 6; bar < next; bar++) {
        Groove(bar, 0.85, true, VoiceShaker);
        Pad(bar, 0.9);
        BassRolling(bar, 0.8);
        Arp(bar, bar < first + 8 ? ArpMotif : ArpRolling, 0.75);
    }
    Clear(ChKick, BarRow(next - 1, 16), BarRow(next));
    Clear(ChClap, BarRow(next - 1, 16), BarRow(next));
    SnareRoll(BarRow(next - 2), BarRow(next), 0.35, 1.0);
    Riser(BarRow(next - 2), BarRow(next), 24, 0.3, 1.0);
    Swell(BarRow(next), 0.9);
    Release(ChBass, BarRow(next - 1, 24));
    Clear(ChBass, BarRow(next - 1, 25), BarRow(next));
}

void Credits(int first, int next) {
    // The driving main part, sixteen bars. The theme enters at bar 4.
    Hit(BarRow(first), 1.0);
    for (int bar = first; bar < next; bar++) {
        Groove(bar, 1.0, true, VoiceShaker);
        BassRolling(bar, 1.0);
        Pad(bar, 0.85);
        PadPump(bar, 0.85);
        Arp(bar, ArpRolling, bar < first + 4 ? 0.85 : 0.6);
        if ((bar - first) % 4 == 0 && bar > first) CrashAt(BarRow(bar), 0.8);
        if ((bar - first) % 4 == 3 && bar < next - 1) SmallFill(bar, 0.7);
    }
    Lead(ParseMelody(first + 4, ThemeA), 0.9, false, NoBell);
    Lead(ParseMelody(first + 12,
                     "A4:3 C5:3 E5:4 D5:2 C5:2 D5:2 | C5:3 A4:3 F5:4 E5:2 C5:4 | "
                     "G4:3 C5:3 E5:4 D5:2 E5:2 G5:2 | D5:3 B4:3 G4:2 -:8"),
         0.9, false, NoBell);
    // Into the second logo: toms, a riser and a reverse crash.
    Clear(ChKick, BarRow(next - 1, 24), BarRow(next));
    TomFill(BarRow(next - 1, 16), BarRow(next), 0.9);
    Riser(BarRow(next - 2), BarRow(next), 24, 0.25, 0.9);
    Swell(BarRow(next), 0.9);
}

void SecondLogo(int first, int next) {
    // The breakdown, eight bars: the theme at half speed over the pad, the beat gone. The logo
    // flashes again at bar 4 (the beat returns at half time) and goes white at bar 7, row 26,
    // where everything stops for the drop.
    Hit(BarRow(first), 0.9);
    for (int bar = first; bar < next; bar++) {
        Pad(bar, 0.65);
        if (bar == first || bar == first + 2 || bar == first + 4 || bar >= first + 6) BassHeld(bar, 0.75);
        if (bar < first + 4) Drum(ChPerc, bar, "xoxoxoxoxoxoxoxo", VoiceShaker, 0.55, PanPerc);
    }
    const std::vector<MelodyNote> slow =
        ParseMelody(first,
                    "A4:6 C5:6 E5:8 D5:4 C5:4 D5:4 | C5:6 A4:6 F5:8 E5:4 C5:8 | "
                    "G4:6 C5:6 E5:8 D5:4 E5:4 G5:4 | D5:12 B4:4 D5:11 -:5");
    Lead(slow, 0.6, false, NoBell);
    Bell(Transposed(ParseMelody(first, "A4:6 C5:6 E5:20 | -:32 | G4:6 C5:6 E5:20 | -:32"), 12), 0.4);
    Hit(BarRow(first + 4), 1.0);
    for (int bar = first + 4; bar < first + 6; bar++) {
        Drum(ChKick, bar, "X.........X.....", VoiceKick, 0.9);
        Drum(ChClap, bar, "........X.......", VoiceClap, 0.9);
        Hats(bar, 0.8, false);
        Arp(bar, ArpMotif, 0.7);
    }
    for (int bar = first + 6; bar < next; bar++) {
        Drum(ChKick, bar, "X...X...X...X...", VoiceKick, 0.9);
        Hats(bar, 0.85, true);
        Arp(bar, ArpRolling, 0.7);
    }
    const int drop = BarRow(next - 1, 26);
    SnareRoll(BarRow(next - 2), drop, 0.3, 1.0);
    Riser(BarRow(next - 2), drop, 24, 0.25, 1.0);
    Swell(drop, 0.8);
    Hit(drop, 1.0);
    Play(ChClap, drop, 49, VoiceClap, 1.0);
    Break(drop);
    PadOff(drop + 2);
    Release(ChLead, drop + 1);
}

void Shrooms(int first, int next) {
    // 24 bars, a bouncing groove over F G Em Am; the motif on the pluck, then the second theme.
    Hit(BarRow(first), 1.0);
    for (int bar = first; bar < next; bar++) {
        Groove(bar, 0.95, true, VoiceShaker);
        if ((bar - first) % 2 == 1)
            Drum(ChKick, bar, "..............o.", VoiceKick, 0.95);  // a skip into the next bar
        BassOffbeat(bar, 1.0);
        Pad(bar, 0.8);
        PadPump(bar, 0.8);
        Arp(bar, ArpMotif, bar < first + 8 ? 0.9 : 0.65);
        if ((bar - first) % 8 == 0 && bar > first) CrashAt(BarRow(bar), 0.8);
        if ((bar - first) % 4 == 3 && bar < next - 1) SmallFill(bar, 0.7);
    }
    Lead(ParseMelody(first + 8, ThemeB), 0.9, false, NoBell);
    Lead(ParseMelody(first + 16, ThemeBLate), 0.9, true, NoBell);
    // Into the land: four bars of rising noise, two of snare roll.
    Clear(ChKick, BarRow(next - 1, 24), BarRow(next));
    SnareRoll(BarRow(next - 2), BarRow(next), 0.3, 1.0);
    Riser(BarRow(next - 4), BarRow(next), 32, 0.15, 1.0);
    Swell(BarRow(next), 1.0);
}

void Land(int first, int next) {
    // 40 bars: the climax, a breakdown by the water, and the climax again, fuller.
    const int breakdown = first + 16, second = first + 24;
    Hit(BarRow(first), 1.0);
    for (int bar = first; bar < breakdown; bar++) {
        Groove(bar, 1.0, true, VoiceShaker);
        BassRolling(bar, 1.0);
        Pad(bar, 0.9);
        PadPump(bar, 0.9);
        Arp(bar, ArpRolling, 0.6);
        if ((bar - first) % 4 == 0 && bar > first) CrashAt(BarRow(bar), 0.8);
        if ((bar - first) % 4 == 3 && bar < breakdown - 1) SmallFill(bar, 0.75);
    }
    Lead(ParseMelody(first, ThemeA), 1.0, true, NoBell);
    Lead(ParseMelody(first + 8, ThemeAHigh), 1.0, true, 0);
    TomFill(BarRow(breakdown - 1, 16), BarRow(breakdown), 0.9);
    Clear(ChKick, BarRow(breakdown - 1, 24), BarRow(breakdown));

    // The breakdown, eight bars.
    CrashAt(BarRow(breakdown), 0.8);
    Play(ChImpact, BarRow(breakdown), 49, VoiceImpact, 0.6);
    for (int bar = breakdown; bar < second; bar++) {
        Pad(bar, 1.0);
        BassHeld(bar, 0.7);
        Arp(bar, ArpClimb, 0.55);
        Drum(ChHat, bar, "..o...o...o...o.", VoiceClosedHat, 0.8, PanHat);
        Drum(ChPerc, bar, "xoxoxoxoxoxoxoxo", VoiceShaker, 0.5, PanPerc);
        if (bar >= breakdown + 4)
            Drum(ChKick, bar, "X...X...X...X...", VoiceKick, 0.55 + 0.1 * (bar - breakdown - 4));
        if (bar >= breakdown + 6) Drum(ChClap, bar, "....X.......X...", VoiceClap, 0.8);
    }
    Bell(ParseMelody(breakdown,
                     "F5:6 E5:2 D5:4 A4:4 | C5:6 B4:2 A4:8 | A4:4 C5:4 F5:4 E5:4 | D5:12 B4:4 | "
                     "F5:6 E5:2 D5:4 A5:4 | G5:4 E5:4 C5:8 | F5:4 E5:4 C5:4 A4:4 | B4:8 G#4:8"),
         0.85);
    SnareRoll(BarRow(second - 2), BarRow(second), 0.3, 1.0);
    Riser(BarRow(second - 4), BarRow(second), 32, 0.15, 1.0);
    Swell(BarRow(second), 1.0);
    Clear(ChKick, BarRow(second - 1, 24), BarRow(second));

    // The second climax, sixteen bars, with the ride and the bell above the lead.
    Hit(BarRow(second), 1.0);
    for (int bar = second; bar < next; bar++) {
        Groove(bar, 1.0, true, VoiceRide);
        BassRolling(bar, 1.0);
        Pad(bar, 0.9);
        PadPump(bar, 0.9);
        Arp(bar, ArpClimb, 0.55);
        if ((bar - second) % 4 == 0 && bar > second) CrashAt(BarRow(bar), 0.8);
        if ((bar - second) % 4 == 3 && bar < next - 1) SmallFill(bar, 0.75);
    }
    Lead(ParseMelody(second, ThemeA), 1.0, true, 12);
    Lead(ParseMelody(second + 8,
                     "A4:3 C5:3 E5:4 D5:2 C5:2 D5:2 | C5:3 A4:3 F5:4 E5:2 C5:4 | "
                     "G4:3 C5:3 E5:4 D5:2 E5:2 G5:2 | D5:3 E5:3 G5:4 A5:2 B5:4 | "
                     "C6:3 B5:3 A5:4 E5:2 C5:2 E5:2 | A5:3 G5:3 F5:4 E5:2 C5:4 | "
                     "B5:3 A5:3 G5:4 D5:2 B4:4 | E5:4 G#5:4 B5:6 -:2"),
         1.0, true, 0);
    // Into the title.
    Clear(ChKick, BarRow(next - 1, 16), BarRow(next));
    SnareRoll(BarRow(next - 1), BarRow(next), 0.5, 1.0);
    TomFill(BarRow(next - 1, 24), BarRow(next), 1.0);
    Riser(BarRow(next - 2), BarRow(next), 24, 0.3, 1.0);
    Swell(BarRow(next), 1.0);
}

void Title(int first, int next) {
    // 23 bars, heavy and hypnotic, the motif's rhythm on the bass and the pluck, four-bar phrases
    // over Am F Dm E. The title flashes at its start and near the ends of phrases two, three and
    // four (bar 7 row 26, bar 11 row 24, bar 15 row 22): stop hits on E major.
    const int turn = next - 3;  // the last three bars turn to the key of the greetings
    Hit(BarRow(first), 1.0);
    for (int bar = first; bar < turn; bar++) {
        Groove(bar, 1.0, true, VoiceShaker);
        Drum(ChRoll, bar, "....x.......x...", VoiceSnare, 0.7);  // weight under the clap
        BassTresillo(bar, 1.0);
        Pad(bar, 0.7);
        PadPump(bar, 0.7);
        Arp(bar, ArpMotif, 0.85);
        if ((bar - first) % 4 == 0 && bar > first) CrashAt(BarRow(bar), 0.8);
    }
    const int hits[3] = {BarRow(first + 7, 26), BarRow(first + 11, 24), BarRow(first + 15, 22)};
    for (int row : hits) {
        SnareRoll(row - 12, row, 0.5, 0.9);
        Hit(row, 1.0);
        Play(ChClap, row, 49, VoiceClap, 1.0);
        Break(row);
    }
    // The lead comes in with the glowing title.
    Lead(ParseMelody(first + 8,
                     "A4:3 C5:3 E5:4 D5:2 C5:2 D5:2 | C5:3 A4:3 F5:4 E5:2 C5:4 | "
                     "D5:3 F5:3 A5:4 G5:2 F5:2 E5:2 | E5:6 B4:6 -:4 | "
                     "A4:3 C5:3 E5:4 D5:2 C5:2 D5:2 | C5:3 A4:3 F5:4 A5:2 C6:4 | "
                     "B5:3 A5:3 F5:4 D5:2 F5:2 A5:2 | G#5:6 E5:5 -:5 | "
                     "A5:8 E5:4 C5:4 | F5:8 C5:4 A4:4 | D5:6 F5:6 A5:4 | G#5:8 B5:8 | "
                     "B5:16 | C#6:16 | A#5:12 -:4"),
         0.95, true, NoBell);
    // The last three bars, G, A, F sharp: the turn into B minor, over a three-bar build.
    for (int bar = turn; bar < next; bar++) {
        Pad(bar, 0.9);
        BassHeld(bar, 0.9);
        Arp(bar, ArpRolling, 0.6 + 0.1 * (bar - turn));
        Drum(ChKick, bar, bar < next - 1 ? "X...X...X...X..." : "X.X.X.X.X.X.....", VoiceKick, 0.9);
        Hats(bar, 0.8, true);
    }
    Stab(BarRow(turn), Harmony[turn], 0.9);
    Stab(BarRow(turn + 1), Harmony[turn + 1], 0.9);
    Stab(BarRow(turn + 2), Harmony[turn + 2], 1.0);
    SnareRoll(BarRow(turn), BarRow(next), 0.25, 1.0);
    Riser(BarRow(turn - 1), BarRow(next), 32, 0.15, 1.0);
    Swell(BarRow(next), 1.0);
}

void Greetings(int first, int next) {
    // Sixteen bars: the theme once more, a tone higher, with everything.
    Hit(BarRow(first), 1.0);
    for (int bar = first; bar < next; bar++) {
        Groove(bar, 1.0, true, VoiceRide);
        BassRolling(bar, 1.0);
        Pad(bar, 0.9);
        PadPump(bar, 0.9);
        Arp(bar, ArpRolling, 0.55);
        if ((bar - first) % 4 == 0 && bar > first) CrashAt(BarRow(bar), 0.8);
        if ((bar - first) % 4 == 3 && bar < next - 1) SmallFill(bar, 0.75);
    }
    Lead(ParseMelody(first, ThemeA, 2), 1.0, true, 12);
    Lead(ParseMelody(first + 8, ThemeAHigh, 2), 1.0, true, 0);
    Clear(ChKick, BarRow(next - 1, 24), BarRow(next));
    TomFill(BarRow(next - 1, 16), BarRow(next), 0.9);
    Riser(BarRow(next - 2), BarRow(next), 24, 0.25, 0.9);
    Swell(BarRow(next), 0.9);
}

void Finale(int first, int) {
    // The last switch: the show fades every channel out over the next 4 s (80 rows). The last
    // hit, then the motif once more on the bell and the lead, resolving to the tonic within 3 s
    // (60 rows); the pad and the bass let go before the fade ends, and the bars after it are
    // silent until the song loops.
    Hit(BarRow(first), 1.0);
    Pad(first, 0.9);
    PadRamp(BarRow(first, 16), BarRow(first + 1, 16), 0.9, 0.35);
    PadOff(BarRow(first + 1, 16));
    BassHeld(first, 0.8);
    Release(ChBass, BarRow(first + 1));
    Bell(ParseMelody(first, "B5:3 D6:3 F#6:4 E6:2 D6:2 C#6:2 | B5:10 -:6"), 0.7);
    Lead(ParseMelody(first, "B4:3 D5:3 F#5:4 E5:2 D5:2 C#5:2 | B4:10 -:6"), 0.5, false, NoBell);
}

// Every other kick and bass note, channel by channel in the order they sound, takes the
// instrument's upside-down twin.
void AlternatePolarity() {
    for (int channel = 0; channel < Channels; channel++) {
        bool flip[2] = {false, false};
        for (int row = 0; row < TotalRows; row++) {
            XmCell& cell = Cell(channel, row);
            if (cell.note == 0 || cell.note >= KeyOff) continue;
            const int which = cell.instrument == VoiceKick ? 0 : (cell.instrument == VoiceBass ? 1 : -1);
            if (which < 0) continue;
            if (flip[which])
                cell.instrument = static_cast<uint8_t>(which == 0 ? VoiceKickInverted : VoiceBassInverted);
            flip[which] = !flip[which];
        }
    }
}

std::vector<XmPattern> CutPatterns() {
    std::vector<XmPattern> patterns;
    for (int p = 0; p < ShowMusicPositions; p++) {
        XmPattern pattern;
        pattern.rows = 64;
        const auto first = Grid.begin() + static_cast<std::ptrdiff_t>(p) * 64 * Channels;
        pattern.cells.assign(first, first + 64 * Channels);
        patterns.push_back(pattern);
    }
    return patterns;
}

}  // namespace

int SceneStartRow(int scene) {
    return static_cast<int>(ShowScenes[scene].position) * 64 + static_cast<int>(ShowScenes[scene].firstRow);
}

int32_t SceneTicks(int scene) { return (SceneStartRow(scene + 1) - SceneStartRow(scene)) * 200 / 64; }

XmModule MakeShowModule() {
    Grid.assign(static_cast<size_t>(TotalRows) * Channels, XmCell{});
    PadNotes = {};
    PadUpper = {N("A3"), N("C4"), N("E4")};
    SetHarmony();

    // The scenes' sections in show order, each from its switch to the next (the last to the end).
    void (*const sections[ShowSceneCount])(int first, int next) = {Intro, Credits, SecondLogo, Shrooms,
                                                                   Land,  Title,   Greetings,  Finale};
    for (int scene = 0; scene < ShowSceneCount; scene++)
        sections[scene](SectionBar(scene), scene + 1 < ShowSceneCount ? SectionBar(scene + 1) : Bars);
    AlternatePolarity();

    XmModule module;
    module.name = "yrd";
    module.channels = Channels;
    module.speed = 3;
    module.bpm = 150;
    module.restart = 0;
    module.patterns = CutPatterns();
    for (int p = 0; p < ShowMusicPositions; p++) module.orders.push_back(static_cast<uint8_t>(p));
    module.instruments = MakeMusicInstruments();
    return module;
}
