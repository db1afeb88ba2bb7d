// tools/make_data/textures.h: where things sit in the textures, shared by the texture painters
// and the meshes that map them.
#pragma once

// Mushroom textures: rows 0..MushroomCapRows-1 hold the cap seen from above, stretched to the
// whole width; rows up to MushroomGillRow-1 the gills and up to MushroomStemRow-1 the stem,
// both unrolled around the stem (u = angle, repeating across the width). The shrooms scene's
// textured object also carries its surroundings: rows up to MushroomWallRow-1 are the distant
// wall around the scene (u = angle, sky at the top, far hills from MushroomHillRow on), the rest
// the ground from its middle (top) to its rim (u = angle).
constexpr int MushroomCapRows = 104;
constexpr int MushroomGillRow = 120;
constexpr int MushroomStemRow = 168;
constexpr int MushroomHillRow = 196;  // the wall's sky above this row, its hills from it on
constexpr int MushroomWallRow = 208;

// Land texture: u is the height band from the sea floor (0) to the snow (255); the pattern
// repeats every LandPeriodRows rows along v. The water line lies at band LandShoreBand.
constexpr int LandPeriodRows = 128;
constexpr float LandShoreBand = 0.15f;

// Water texture: rows 0..WaterSkyRows-1 are sky from the zenith down to the horizon, rows up to
// WaterSheenRow-1 the far sea as seen from above, the rest a faint sheen for the open water,
// drawn added to what lies under it. All repeat across u, the two sea parts also along v.
constexpr int WaterSkyRows = 128;
constexpr int WaterSheenRow = 192;
