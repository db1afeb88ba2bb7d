// tools/make_data/meshes.h: the three 3D scenes as .3ds scenes, and the facts about them that
// the tests check the files against.
#pragma once
#include <cstdint>

#include "lib/mesh3ds_writer.h"

// Ticks each scene runs at the music's timing (200 ticks per order position), and the ticks its
// tracks cover: every track's last key lies beyond the scene's end, so no camera stops early.
constexpr int32_t PilzSceneTicks = 2400;    // positions 17 to 28
constexpr int32_t LandSceneTicks = 4000;    // positions 29 to 48
constexpr int32_t GreetzSceneTicks = 1600;  // position 60 row 32 to position 68 row 32
constexpr int32_t TrackOverrun = 100;       // ticks of keys beyond each scene's end

Mesh3dsScene MushroomScene();
Mesh3dsScene LandScene();
Mesh3dsScene GreetingsScene();
