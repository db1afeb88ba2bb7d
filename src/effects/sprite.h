// effects/sprite.h: rectangular RGB565 pictures drawn into the view, centred on a point.
#pragma once
#include <cstdint>

// A picture the record does not own: width x height RGB565 pixels, rows from the top, each row
// width pixels long. In the keyed modes the pixel value 0 is transparent.
struct Sprite {
    int32_t width;     // pixels, at least 1 to draw anything
    int32_t height;    // pixels, at least 1 to draw anything
    uint16_t* pixels;  // RGB565
};

// The modes of DrawSprite; c and d are read only where given.
constexpr int32_t SpriteCopy = 1;       // p = s
constexpr int32_t SpriteKeyed = 2;      // p = s where s != 0
constexpr int32_t SpriteMix = 3;        // p = ((s & 0xF7DE) + (p & 0xF7DE)) >> 1
constexpr int32_t SpriteKeyedMix = 4;   // as SpriteMix where s != 0
constexpr int32_t SpriteKeyedAdd = 5;   // p = AddTable[((s & 0xF7DE) + (p & 0xF7DE)) >> 1] where s != 0
constexpr int32_t SpriteZoom = 6;       // scaled to c % of the width, d % of the height; p = s
constexpr int32_t SpriteZoomKeyed = 7;  // scaled; p = s where s != 0
constexpr int32_t SpriteZoomDots = 8;   // scaled and keyed, each sprite pixel drawn at most once
constexpr int32_t SpriteFade = 9;       // each covered row cross-faded toward the sprite at level c

// Draws sprite centred on view position (x, y) into buffer (rows FrameBuffer.width apart,
// clipped to FrameBuffer.width x FrameBuffer.height). Unscaled modes put the top-left corner at
// (x - width / 2, y - height / 2). Scaled modes cover columns x0 .. x1 - 1 and rows y0 .. y1 - 1
// with x0 = x - c * width / 200, x1 = x0 + c * width / 100 (and likewise with d), sampled nearest
// neighbour; a rectangle reaching the view's right or bottom edge stops one column or row short
// of it. Any mode outside 1..9 draws nothing.
void DrawSprite(uint16_t* buffer, int32_t x, int32_t y, int32_t c, int32_t d, Sprite sprite, int32_t mode);
