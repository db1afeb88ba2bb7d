// make_data/music.h: the default module, "system.xm": a piece of our own in A minor at 150 BPM,
// its instruments synthesised and its 72 patterns composed here. docs/music.md describes its
// sections, which follow the show's scene switches.
#pragma once
#include "lib/xm_writer.h"

constexpr int ShowMusicChannels = 24;
constexpr int ShowMusicPositions = 72;  // 64-row patterns at speed 3 and 150 BPM: 3.2 s each

// The whole module; the same bytes on every call.
XmModule MakeShowModule();
