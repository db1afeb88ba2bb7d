// image/texture.cpp: textures, their RGB565 copies, shade tables and grey ramps.
#include "image/texture.h"

#include <cmath>
#include <cstring>
#include <new>

#include "image/pcx.h"
#include "core/numbers.h"

// Powers of the light factor: first exponent first. Neither factor ever lands on an exact half,
// so the rounding rule cannot change an entry.
static void LightFactors(int32_t overbright, int32_t firstExponent, int32_t* factors) {
    const double k = overbright == 1 ? 1.025 : 1.0164;
    for (int32_t i = 0; i < 256; ++i) factors[i] = RoundHalfEven(std::pow(k, firstExponent + i));
}

static int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }
static uint32_t MinUnsigned(uint32_t a, uint32_t b) { return a < b ? a : b; }
static uint32_t MaxUnsigned(uint32_t a, uint32_t b) { return a > b ? a : b; }

void IndexedToRgb565(const uint8_t* indexed, uint16_t* direct, int32_t count) {
    uint16_t colours[256];
    for (int32_t i = 0; i < 256; ++i) {
        const int32_t r = Palette[3 * i], g = Palette[3 * i + 1], b = Palette[3 * i + 2];
        colours[i] = static_cast<uint16_t>(((r >> 1) << 11) | (g << 5) | (b >> 1));
    }
    for (int32_t i = 0; i < count; ++i) direct[i] = colours[indexed[i]];
}

void BuildShadeTable(uint16_t* table, int32_t overbright) {
    int32_t factors[ShadeLevels];
    LightFactors(overbright, 2, factors);
    // Overbright lifts a zero component to 1 so that black, too, lightens at the top levels;
    // without it s stays at or below 65 and no component can pass its maximum.
    const uint32_t floorComponent = overbright == 1 ? 1 : 0;
    // The lifted components, one array each, so that a row is a plain loop over unsigned values,
    // which compilers turn into vector code (65536 entries a texture).
    uint32_t reds[256], greens[256], blues[256];
    for (int32_t i = 0; i < 256; ++i) {
        reds[i] = MaxUnsigned(Palette[3 * i], floorComponent);
        greens[i] = MaxUnsigned(Palette[3 * i + 1], floorComponent);
        blues[i] = MaxUnsigned(Palette[3 * i + 2], floorComponent);
    }
    for (int32_t level = 0; level < ShadeLevels; ++level) {
        const uint32_t s = static_cast<uint32_t>(factors[level]);
        uint16_t* row = table + level * 256;
        // Low levels share their factors (148 distinct of 256 with overbright, 65 without): a
        // level of the same factor as the one below repeats its row.
        if (level > 0 && factors[level] == factors[level - 1]) {
            std::memcpy(row, row - 256, 256 * sizeof(uint16_t));
            continue;
        }
        for (int32_t i = 0; i < 256; ++i) {
            const uint32_t red = MinUnsigned(31, (reds[i] * s) >> 7);
            const uint32_t green = MinUnsigned(63, (greens[i] * s) >> 6);
            const uint32_t blue = MinUnsigned(31, (blues[i] * s) >> 7);
            row[i] = static_cast<uint16_t>((red << 11) | (green << 5) | blue);
        }
    }
}

void BuildRamp(uint16_t* ramp, int32_t overbright) {
    int32_t factors[RampSize];
    LightFactors(overbright, 1, factors);
    for (int32_t i = 0; i < RampSize; ++i) {
        const int32_t v = factors[i];
        const int32_t half = Min(31, v >> 1);
        ramp[i] = static_cast<uint16_t>((half << 11) | (Min(63, v) << 5) | half);
    }
}

void LoadTexture(Texture& texture, const char* name, int32_t overbright, int32_t side) {
    constexpr int32_t Room = MaxTextureSide * MaxTextureSide;
    // Value-initialised: what the picture does not reach is index 0 and black.
    texture.indexed = new uint8_t[Room]();
    texture.direct = new uint16_t[Room]();
    texture.shadeTable = new uint16_t[ShadeTableSize];
    texture.ramp = new uint16_t[RampSize];
    LoadTextureInto(texture, name, overbright, side);
}

void LoadTextureInto(Texture& texture, const char* name, int32_t overbright, int32_t side) {
    // side * side cannot overflow once side is in range.
    const int32_t texels = side > 0 && side <= MaxTextureSide ? side * side : 0;
    // Texels a short picture does not reach are index 0, not garbage; the conversion then
    // writes every pixel of direct.
    const int32_t written = LoadPcx(texture.indexed, texels, name);
    std::memset(texture.indexed + written, 0, static_cast<size_t>(texels - written));
    IndexedToRgb565(texture.indexed, texture.direct, texels);
    BuildShadeTable(texture.shadeTable, overbright);
    BuildRamp(texture.ramp, overbright);
}
