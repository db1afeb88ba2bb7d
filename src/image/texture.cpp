// image/texture.cpp: textures, their RGB565 copies, shade tables and grey ramps.
#include "image/texture.h"

void LoadTexture(Texture& texture, const char*, int32_t, int32_t) { texture = Texture{}; }
void IndexedToRgb565(const uint8_t*, uint16_t*, int32_t) {}
void BuildShadeTable(uint16_t*, int32_t) {}
void BuildRamp(uint16_t*, int32_t) {}
