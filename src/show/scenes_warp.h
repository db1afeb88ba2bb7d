// show/scenes_warp.h: the two scenes that draw a picture through a moving grid of source
// coordinates, the rippling credits and the swirling title, with their glows and white flashes.
#pragma once
#include <cstdint>

#include "effects/post_effects.h"

// 41 x 24 points; point [i][j] belongs to view position (16 i, 16 j) and holds the source pixel
// (u, v) of the picture shown there, u in 0..639 and v in 0..359 after clamping.
constexpr int32_t GridColumns = 41;
constexpr int32_t GridRows = 24;
using GridPoint = WarpPoint;
extern GridPoint WarpGrid[GridColumns][GridRows];

// A regular 16-pixel lattice displaced by up to 30 pixels across and 20 down, moving at 1/60 and
// 1/40 radian per tick t.
void UpdateCreditsGrid(int32_t t);
// A vortex around the grid centre [20][11] that twists with distance and breathes with tick t.
void UpdateTitleGrid(int32_t t);

// The whole view as 40 x 23 cells of the warped source (640 pixels a row): cells of 16 x 16,
// the last band 16 x 8, so the 640 x 360 view is covered exactly.
void DrawWarp(const uint16_t* source);

// The drawing of one pass at SceneTime into the letterbox view.
void DrawCredits();
void DrawTitle();
