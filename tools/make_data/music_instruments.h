// make_data/music_instruments.h: the instruments of the default module, synthesised from nothing
// but arithmetic (oscillators, filters and a seeded noise source), the same bytes on every run.
#pragma once
#include <vector>

#include "lib/xm_writer.h"

// Instrument numbers as the patterns name them (1-based, in the order MakeMusicInstruments
// returns them). Drums and effects sound at their own pitch when played at C-4; the pitched
// instruments are tuned to A-4 = 440 Hz.
enum MusicVoice : int {
    VoiceKick = 1,
    VoiceClap,   // snare body layered with a hand clap: the backbeat
    VoiceSnare,  // short, bright: rolls and fills
    VoiceClosedHat,
    VoiceOpenHat,
    VoiceShaker,
    VoiceCrash,  // looped tail, decays through its volume envelope
    VoiceRide,
    VoiceTom,           // pitched: fills play it at several notes
    VoiceImpact,        // low boom with a noisy tail, for the big downbeats
    VoiceRiser,         // looped noise; risers slide its pitch up
    VoiceReverseCrash,  // a swell that ends 20 rows after it starts (at C-4)
    VoiceBass,
    VoicePad,
    VoiceLead,
    VoicePluck,
    VoiceBell,
    VoiceStab,
    // The kick and the bass again, upside down: the score alternates each with its twin from
    // note to note, so that what a note cut short leaves of its wave's offset cancels out.
    VoiceKickInverted,
    VoiceBassInverted,
    VoiceCount = VoiceBassInverted
};

// Rows a reverse crash lasts when played at C-4, at speed 3 and 150 BPM (50 ms a row).
constexpr int ReverseCrashRows = 20;

std::vector<XmInstrument> MakeMusicInstruments();
