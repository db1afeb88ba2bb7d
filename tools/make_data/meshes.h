// tools/make_data/meshes.h: the three 3D scenes as .3ds scenes, and the facts about them that
// the tests check the files against.
#pragma once
#include <cstdint>

#include "lib/mesh3ds_writer.h"

// Each scene runs for SceneTicks (make_data/music.h) at the music's timing; its tracks' last keys
// lie this many ticks beyond the scene's end, so no camera stops early.
constexpr int32_t TrackOverrun = 100;

Mesh3dsScene ShroomsScene();
Mesh3dsScene LandScene();
Mesh3dsScene GreetingsScene();
