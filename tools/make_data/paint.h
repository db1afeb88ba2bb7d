// tools/make_data/paint.h: the few painting steps the pictures and textures share: layering
// with coverage, raised lettering lit from one side, chrome and glows.
#pragma once
#include "make_data/canvas.h"

// dst = dst * (1 - coverage) + colour * coverage, per pixel; a colour per pixel or one colour.
void Layer(Canvas& dst, const Gray& coverage, Rgb colour, float opacity = 1);
void Layer(Canvas& dst, const Gray& coverage, const Canvas& colours, float opacity = 1);
// dst += colour * amount, per pixel (light added).
void Glow(Canvas& dst, const Gray& amount, Rgb colour);
// max(a, b) per pixel.
Gray Max(const Gray& a, const Gray& b);
// Coverage grown by about radius pixels (a blurred copy pushed to full strength).
Gray Grow(const Gray& coverage, float radius);

// Surface normal of a height field (y downwards on the picture, z towards the viewer), as three
// pictures; depth scales the slopes.
struct Normals {
    Gray x, y, z;
};
Normals SurfaceNormals(const Gray& height, float depth);
// Chrome: the view direction reflected about the normal picks a colour from a sky above a
// horizon and a ground below, lit by a highlight from the upper left.
Canvas Chrome(const Normals& n, Rgb sky, Rgb horizon, Rgb ground, Rgb deep);
// Diffuse and specular light from the upper left on a base colour per pixel.
Canvas Lit(const Normals& n, const Canvas& base, float ambient, float specular, float shininess);
