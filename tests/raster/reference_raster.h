// raster/reference_raster.h: a slow triangle rasterizer written from the drawing rules alone, one
// pixel at a time in 64-bit arithmetic, to compare DrawTriangle against.
#pragma once
#include <cstdint>
#include <vector>

#include "image/texture.h"

struct ReferenceView {
    uint16_t* pixels;  // row 0, column 0; pitch width
    int32_t width;
    int32_t height;  // at most 1,024
};

// Draws what DrawTriangle should draw for these arguments. Faces beyond the 32-bit limits (any
// x or x difference outside -2^23 .. 2^23 - 1, or a y difference beyond 32 bits) draw nothing in
// the filling modes.
void ReferenceTriangle(const ReferenceView& view, const Texture& texture, int32_t x1, int32_t y1, int32_t x2,
                       int32_t y2, int32_t x3, int32_t y3, int32_t tu1, int32_t tv1, int32_t tu2, int32_t tv2,
                       int32_t tu3, int32_t tv3, int32_t s1, int32_t s2, int32_t s3, int32_t mode);

// One edge from (xa, ya) to (xb, yb), ya <= yb, as the edge walk writes it into rows 0..rows-1:
// written[y] says whether row y was written, and x, shade, u, v hold what was.
struct ReferenceEdgeRows {
    std::vector<bool> written;
    std::vector<int64_t> x, shade, u, v;
};
ReferenceEdgeRows ReferenceEdge(int32_t rows, int32_t xa, int32_t ya, int32_t ua, int32_t va, int32_t sa,
                                int32_t xb, int32_t yb, int32_t ub, int32_t vb, int32_t sb, int32_t biasU,
                                int32_t biasV);

// The 4-connected line, plotted pixel by pixel with clipping.
void ReferenceLine(const ReferenceView& view, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                   uint16_t colour);
