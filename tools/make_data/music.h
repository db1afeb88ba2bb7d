// make_data/music.h: the default module, "system.xm": a piece of our own in A minor at 150 BPM,
// its instruments synthesised and its 72 patterns composed here. docs/music.md describes its
// sections, which follow the show's scene switches.
#pragma once
#include <cstdint>

#include "lib/xm_writer.h"

constexpr int ShowMusicChannels = 24;
constexpr int ShowMusicPositions = 72;  // 64-row patterns at speed 3 and 150 BPM: 3.2 s each

// The row of the song (64 to a position) on which scene i of ShowScenes (show/timeline.h)
// starts: its switch position and row. The module's sections start there.
int SceneStartRow(int scene);
// Ticks of the show's clock from scene i's start to the next scene's, at the module's tempo (200
// ticks to a position); i is not the last scene.
int32_t SceneTicks(int scene);

// The whole module; the same bytes on every call.
XmModule MakeShowModule();
