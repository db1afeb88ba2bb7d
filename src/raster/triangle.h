// raster/triangle.h: screen-space triangles into an RGB565 view, coloured by a mode number.
#pragma once
#include <cstdint>

#include "image/texture.h"

// The mode numbers DrawTriangle understands; every other value draws nothing.
namespace TriangleMode {
constexpr int32_t TriPoints = 1;          // the three vertex pixels in ramp[r]
constexpr int32_t TriWire = 2;            // three 4-connected lines in ramp[r]
constexpr int32_t TriFlat = 3;            // solid ramp[r]
constexpr int32_t TriGouraud = 4;         // ramp[interpolated shade]
constexpr int32_t TriTexture = 5;         // direct texels copied
constexpr int32_t TriTextureLit = 6;      // shadeTable at level r
constexpr int32_t TriTextureGouraud = 7;  // shadeTable at the interpolated level
constexpr int32_t TriTint = 8;            // half the background plus ramp[r]
constexpr int32_t TriTextureKeyed = 9;    // direct texels, value 0 transparent
constexpr int32_t TriTextureMix = 100;    // half texel plus half background
constexpr int32_t TriTextureAdd = 101;    // saturated texel plus background through AddTable
// Draws exactly as TriTextureAdd; the mesh transform treats such a mesh's vertices as particles.
constexpr int32_t TriTextureAddParticles = 666;
}  // namespace TriangleMode

// Rows the edge tables hold; rows of a taller view are not drawn.
constexpr int32_t MaxEdgeRows = 1024;

// Where one side of the triangle crosses each row, with the attributes there. Only the rows the
// last call wrote are meaningful; the tables are scratch shared by all fillers. A row's four
// values sit together because a span reads them together.
struct EdgeRow {
    int32_t x;      // whole pixels, 24.8 position truncated toward zero
    int32_t shade;  // whole shade 0..255, fraction dropped
    int32_t u;      // whole texels 0..255, fraction dropped
    int32_t v;
};
struct EdgeTable {
    EdgeRow rows[MaxEdgeRows];
};
extern EdgeTable EdgeA;  // the two short edges: top to middle, then middle to bottom
extern EdgeTable EdgeB;  // the long edge, top to bottom

// One corner of a face with everything a filler may interpolate.
struct TriVertex {
    int32_t x, y;   // view pixels
    int32_t u, v;   // texels 0..255
    int32_t shade;  // 0..255
};

// Which attributes ScanEdge carries besides X (bits, combined with |).
constexpr int32_t EdgeCarryShade = 1;
constexpr int32_t EdgeCarryUv = 2;

// Writes the edge from a to b (a.y <= b.y) into the rows 0..H-1 of table: X always, Shade and
// U, V as carry says. biasU and biasV (0..255, 1/256 texel) start U and V off the vertex values
// (the mix mode's sub-texel bias); a horizontal edge stores the plain vertex values.
// The edge must be within TriangleWithinLimits. The fillers fill both tables in one pass with
// the same values, and textured faces wholly inside the view step the same values without
// storing them (see raster/in_view.h); this is the single-edge form.
void ScanEdge(EdgeTable& table, const TriVertex& a, const TriVertex& b, int32_t carry, int32_t biasU,
              int32_t biasV);

// True when every quantity the fixed-point edge and span arithmetic forms fits 32 bits: each x
// and each difference of two x within -2^23 .. 2^23 - 1 (they are shifted left by 8), and each
// difference of two y within 32 bits. A face close to the camera can project far beyond that;
// the filling modes draw nothing for it rather than draw wrapped garbage.
inline bool TriangleWithinLimits(const TriVertex& a, const TriVertex& b, const TriVertex& c) {
    auto least = [](int64_t p, int64_t q, int64_t r) { return p < q ? (p < r ? p : r) : (q < r ? q : r); };
    auto most = [](int64_t p, int64_t q, int64_t r) { return p > q ? (p > r ? p : r) : (q > r ? q : r); };
    const int64_t left = least(a.x, b.x, c.x), right = most(a.x, b.x, c.x);
    const int64_t top = least(a.y, b.y, c.y), bottom = most(a.y, b.y, c.y);
    constexpr int64_t shiftable = (int64_t{1} << 23) - 1;  // the largest value whose x256 fits
    // Every difference of two x lies within +-(right - left), of two y within +-(bottom - top).
    return left >= -shiftable - 1 && right <= shiftable && right - left <= shiftable &&
           bottom - top <= INT32_MAX;
}

// Drawing a painter's list from the nearest face to the farthest: while Coverage.active, the
// modes 3, 5, 6, 7, 101 and 666 (and the dark fallback) leave alone every pixel whose bit is set
// in the test map, and set the bits of the pixels they draw in the mark map when there is one.
// Pixel (x, y) of the view is bit y * W + x counted from bit 0 of the view's first word (W =
// FrameBuffer.width); the test map holds the words from testFirstWord on. Which pixels a face
// covers, and what it draws on each, do not change. The other modes ignore the maps.
struct CoverageDrawing {
    bool active;
    const uint16_t* view;  // the buffer's pixel (0, 0)
    const uint64_t* test;  // word testFirstWord of the map of pixels to leave alone
    int64_t testFirstWord;
    uint64_t* mark;  // whole map of pixels drawn, or nullptr
};
extern CoverageDrawing Coverage;

// Words of a map of every pixel of a 640 x 480 frame, with one spare word after the last.
constexpr int32_t CoverageWords = 640 * 480 / 64 + 1;

// True when every pixel of the rectangle x0..x1, y0..y1 (inclusive, clipped to the view W x H
// given by FrameBuffer) has its bit set in map (whole, from word 0), or when none of the rectangle
// lies in the view.
bool CoverageHidesRectangle(const uint64_t* map, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// Draws one triangle into buffer (the view's first pixel; FrameBuffer width and height are read
// at every call) in the given mode. Vertex coordinates may be anything: the triangle is clipped
// to the view. u, v and shades must lie in 0..255 and the textures must be 256 x 256, so that
// every look-up stays inside texture's tables. Modes 4, 6 and 7 draw a solid ramp[0] triangle
// when s1 + s2 + s3 <= 3. Not reentrant: the edge tables are shared.
void DrawTriangle(uint16_t* buffer, Texture texture, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                  int32_t x3, int32_t y3, int32_t tu1, int32_t tv1, int32_t tu2, int32_t tv2, int32_t tu3,
                  int32_t tv3, int32_t s1, int32_t s2, int32_t s3, int32_t mode);

// One pixel when 0 <= x < W and 0 <= y < H; nothing otherwise.
void PutPixel(uint16_t* buffer, int32_t x, int32_t y, uint16_t colour);

// A 4-connected line from (x1, y1) to (x2, y2), both ends included, |dx| + |dy| + 1 pixels
// through PutPixel. Not symmetric: where a step could go either way it goes in y first. Any
// 32-bit ends: a line from far outside skips to where it enters the view.
void DrawLine(uint16_t* buffer, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t colour);

// The fillers DrawTriangle chooses by mode; callable directly with vertices in argument order.
// shade is the face's single light level (the average r, or 0 for the dark fallback).
void TriPoints(uint16_t* buffer, const Texture& texture, TriVertex a, TriVertex b, TriVertex c,
               int32_t shade);
void TriWire(uint16_t* buffer, const Texture& texture, TriVertex a, TriVertex b, TriVertex c, int32_t shade);
void TriFlat(uint16_t* buffer, const Texture& texture, TriVertex a, TriVertex b, TriVertex c, int32_t shade);
void TriGouraud(uint16_t* buffer, const Texture& texture, TriVertex a, TriVertex b, TriVertex c);
void TriTint(uint16_t* buffer, const Texture& texture, TriVertex a, TriVertex b, TriVertex c, int32_t shade);
void TriTexture(uint16_t* buffer, const Texture& texture, TriVertex a, TriVertex b, TriVertex c);
void TriTextureKeyed(uint16_t* buffer, const Texture& texture, TriVertex a, TriVertex b, TriVertex c);
// biasU and biasV (0..255) start every sloped edge's U and V that many 1/256 texels on.
void TriTextureMix(uint16_t* buffer, const Texture& texture, TriVertex a, TriVertex b, TriVertex c,
                   int32_t biasU, int32_t biasV);
void TriTextureAdd(uint16_t* buffer, const Texture& texture, TriVertex a, TriVertex b, TriVertex c);
// TriTexture with base and a, b, c, its pixels left out of Coverage's mark map, then
// TriTextureAdd with over and oa, ob, oc over it (a texture with a highlight added). The second
// corners have the same x and y as the first, only their U and V differ; a face inside the view
// is walked once for both.
void TriTextureThenAdd(uint16_t* buffer, const Texture& base, const Texture& over, TriVertex a, TriVertex b,
                       TriVertex c, TriVertex oa, TriVertex ob, TriVertex oc);
void TriTextureLit(uint16_t* buffer, const Texture& texture, TriVertex a, TriVertex b, TriVertex c,
                   int32_t shade);
void TriTextureGouraud(uint16_t* buffer, const Texture& texture, TriVertex a, TriVertex b, TriVertex c);
