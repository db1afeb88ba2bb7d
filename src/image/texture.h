// image/texture.h: 256-colour PCX pictures turned into what the triangle fillers draw with.
#pragma once
#include <cstdint>

constexpr int32_t ShadeLevels = 256;                   // light levels of a shade table
constexpr int32_t ShadeTableSize = ShadeLevels * 256;  // entries: level x 256 + palette index
constexpr int32_t RampSize = 256;                      // entries of a grey ramp

// A texture's four tables. The record owns them, but copies of it (meshes, draw calls) only
// borrow the pointers; the tables are built once while loading and never released.
struct Texture {
    uint8_t* indexed;      // side x side palette indices, rows from the top, pitch side
    uint16_t* direct;      // side x side RGB565: indexed through the palette, same layout
    uint16_t* shadeTable;  // ShadeTableSize RGB565: palette colour index at light level level
    uint16_t* ramp;        // RampSize RGB565 greys, one per shade 0..255
};

// The largest texture side: the fillers address texels with 8-bit coordinates at a pitch of 256,
// so no larger picture can be drawn.
constexpr int32_t MaxTextureSide = 256;

// Loads the square PCX picture name (side x side pixels) and builds all four tables from its
// palette. overbright 1: levels brighten by 2.5 % each and pass the palette colour near level
// 166; overbright 0: by 1.64 %, reaching the palette colour at level 254. A missing or damaged
// picture leaves zero bytes where it has no pixels; the tables are taken even then. A side
// outside 0..MaxTextureSide is refused: no pixel is read (index 0 and black throughout) and the
// file's palette still builds the other tables. The pixel tables hold MaxTextureSide x
// MaxTextureSide entries whatever side is, so a filler never reads past them.
void LoadTexture(Texture& texture, const char* name, int32_t overbright, int32_t side);

// LoadTexture into tables the caller keeps: texture's four pointers must already point at
// side x side (indexed, direct), ShadeTableSize and RampSize entries. Whatever they held, the
// result is LoadTexture's: texels the picture does not reach become index 0. A refused side (outside
// 0..MaxTextureSide) leaves indexed and direct untouched.
void LoadTextureInto(Texture& texture, const char* name, int32_t overbright, int32_t side);

// count palette indices to RGB565 through Palette (6-bit components): red and blue lose their
// lowest bit, green is used whole.
void IndexedToRgb565(const uint8_t* indexed, uint16_t* direct, int32_t count);

// Fills ShadeTableSize entries from Palette; overbright is 0 or 1 (any non-1 value acts as 0).
void BuildShadeTable(uint16_t* table, int32_t overbright);

// Fills RampSize grey entries; entries 0 to 15 are 0x0020 with overbright 1, never black.
void BuildRamp(uint16_t* ramp, int32_t overbright);
