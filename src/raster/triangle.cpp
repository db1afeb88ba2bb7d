// raster/triangle.cpp: the mode dispatch, the edge walker and the single-pixel primitives.
#include "raster/triangle.h"

#include "raster/coverage_runs.h"
#include "raster/edges.h"
#include "core/frame_buffer.h"
#include "core/numbers.h"

EdgeTable EdgeA;
EdgeTable EdgeB;
CoverageDrawing Coverage = {false, nullptr, nullptr, 0, nullptr};

bool CoverageHidesRectangle(const uint64_t* map, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const int32_t width = FrameBuffer.width, height = RasterRows();
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 >= width) x1 = width - 1;
    if (y1 >= height) y1 = height - 1;
    if (x0 > x1 || y0 > y1) return true;
    if ((width & 63) == 0) {
        // Every row starts on a word, so the rectangle is the same bits of the same words in
        // each row: whole words tested against masks, without shifts or a second word per piece.
        const int64_t stride = width >> 6;
        const int32_t w0 = x0 >> 6, w1 = x1 >> 6;
        const uint64_t firstMask = ~uint64_t{0} << (x0 & 63);
        const uint64_t lastMask = LowBits((x1 & 63) + 1);
        const uint64_t* row = map + y0 * stride;
        if (w0 == w1) {
            const uint64_t mask = firstMask & lastMask;
            for (int32_t y = y0; y <= y1; ++y, row += stride) {
                if ((row[w0] & mask) != mask) return false;
            }
            return true;
        }
        for (int32_t y = y0; y <= y1; ++y, row += stride) {
            if ((row[w0] & firstMask) != firstMask || (row[w1] & lastMask) != lastMask) return false;
            for (int32_t w = w0 + 1; w < w1; ++w) {
                if (row[w] != ~uint64_t{0}) return false;
            }
        }
        return true;
    }
    for (int32_t y = y0; y <= y1; ++y) {
        const int64_t first = static_cast<int64_t>(y) * width + x0;
        for (int32_t done = 0; done <= x1 - x0; done += 64) {
            const int32_t n = x1 - x0 + 1 - done < 64 ? x1 - x0 + 1 - done : 64;
            if (CoverageBits(map, 0, first + done, n) != LowBits(n)) return false;
        }
    }
    return true;
}

void ScanEdge(EdgeTable& table, const TriVertex& a, const TriVertex& b, int32_t carry, int32_t biasU,
              int32_t biasV) {
    const bool withShade = (carry & EdgeCarryShade) != 0;
    const bool withUv = (carry & EdgeCarryUv) != 0;
    if (withShade && withUv) {
        WalkEdge<true, true>(table, a, b, biasU, biasV);
    } else if (withShade) {
        WalkEdge<true, false>(table, a, b, biasU, biasV);
    } else if (withUv) {
        WalkEdge<false, true>(table, a, b, biasU, biasV);
    } else {
        WalkEdge<false, false>(table, a, b, biasU, biasV);
    }
}

void DrawTriangle(uint16_t* buffer, Texture texture, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                  int32_t x3, int32_t y3, int32_t tu1, int32_t tv1, int32_t tu2, int32_t tv2, int32_t tu3,
                  int32_t tv3, int32_t s1, int32_t s2, int32_t s3, int32_t mode) {
    const TriVertex a{x1, y1, tu1, tv1, s1};
    const TriVertex b{x2, y2, tu2, tv2, s2};
    const TriVertex c{x3, y3, tu3, tv3, s3};
    // Summed wide so that no shade value can overflow the test; inside 0..255 it is the plain sum.
    const int64_t shadeSum = static_cast<int64_t>(s1) + s2 + s3;
    const int32_t average = static_cast<int32_t>(shadeSum / 3);
    const bool dark = shadeSum <= 3;
    namespace M = TriangleMode;
    switch (mode) {
        case M::TriPoints: TriPoints(buffer, texture, a, b, c, average); break;
        case M::TriWire: TriWire(buffer, texture, a, b, c, average); break;
        case M::TriFlat: TriFlat(buffer, texture, a, b, c, average); break;
        case M::TriGouraud:
            if (dark) {
                TriFlat(buffer, texture, a, b, c, 0);
            } else {
                TriGouraud(buffer, texture, a, b, c);
            }
            break;
        case M::TriTexture: TriTexture(buffer, texture, a, b, c); break;
        case M::TriTextureLit:
            if (dark) {
                TriFlat(buffer, texture, a, b, c, 0);
            } else {
                TriTextureLit(buffer, texture, a, b, c, average);
            }
            break;
        case M::TriTextureGouraud:
            if (dark) {
                TriFlat(buffer, texture, a, b, c, 0);
            } else {
                TriTextureGouraud(buffer, texture, a, b, c);
            }
            break;
        case M::TriTint: TriTint(buffer, texture, a, b, c, average); break;
        case M::TriTextureKeyed: TriTextureKeyed(buffer, texture, a, b, c); break;
        case M::TriTextureMix: TriTextureMix(buffer, texture, a, b, c, s1, s2); break;
        case M::TriTextureAdd:
        case M::TriTextureAddParticles: TriTextureAdd(buffer, texture, a, b, c); break;
        default: break;
    }
}

void PutPixel(uint16_t* buffer, int32_t x, int32_t y, uint16_t colour) {
    if (static_cast<uint32_t>(x) < static_cast<uint32_t>(FrameBuffer.width) &&
        static_cast<uint32_t>(y) < static_cast<uint32_t>(FrameBuffer.height)) {
        buffer[static_cast<ptrdiff_t>(y) * FrameBuffer.width + x] = colour;
    }
}

void DrawLine(uint16_t* buffer, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t colour) {
    // 64-bit so that lines between any two 32-bit points step without overflow.
    const int64_t sx = x2 >= x1 ? 1 : -1;
    const int64_t sy = y2 >= y1 ? 1 : -1;
    const int64_t dx = (static_cast<int64_t>(x2) - x1) * sx;
    const int64_t dy = (static_cast<int64_t>(y2) - y1) * sy;
    const int64_t half = dx / 2;
    const int64_t width = FrameBuffer.width;
    const int64_t height = FrameBuffer.height;
    // After i steps in x and j in y, err = -half + i * dy - j * dx, and a y step is taken as
    // soon as err >= 0: the y step with index j comes right when i reaches
    // ceil((j * dx + half) / dy). That lets a line that starts far outside the view skip to
    // where it enters instead of walking there pixel by pixel.
    int64_t i = 0, j = 0;
    auto errorAt = [&](int64_t xs, int64_t ys) {
        return static_cast<int64_t>(-static_cast<__int128>(half) + static_cast<__int128>(xs) * dy -
                                    static_cast<__int128>(ys) * dx);
    };
    int64_t err = -half;
    PutPixel(buffer, x1, y1, colour);
    bool jumped = false;
    // Into the view's columns: the first point after x step number target.
    const int64_t xTarget = sx > 0 ? -static_cast<int64_t>(x1) : x1 - (width - 1);
    if (dx > 0 && xTarget > i && xTarget <= dx) {
        // y steps taken before that x step: those with j * dx + half <= (target - 1) * dy.
        const __int128 limit = static_cast<__int128>(xTarget - 1) * dy - half;
        int64_t ys = limit < 0 ? 0 : static_cast<int64_t>(limit / dx + 1);
        if (ys > dy) ys = dy;
        i = xTarget;
        j = ys;
        jumped = true;
    }
    const int64_t yTarget = sy > 0 ? -static_cast<int64_t>(y1) : y1 - (height - 1);
    if (dy > 0 && yTarget > j && yTarget <= dy) {
        // The first point after y step number target (index target - 1).
        const __int128 need = static_cast<__int128>(yTarget - 1) * dx + half;
        const int64_t xs = static_cast<int64_t>((need + dy - 1) / dy);
        if (xs > i) i = xs;
        j = yTarget;
        jumped = true;
    }
    int64_t x = x1 + sx * i, y = y1 + sy * j;
    if (jumped) {
        err = errorAt(i, j);
        PutPixel(buffer, static_cast<int32_t>(x), static_cast<int32_t>(y), colour);
    }
    while (x != x2 || y != y2) {
        // The line only moves toward its end: once the rest of it lies on the far side of a view
        // edge, nothing more can be plotted.
        if ((x < 0 && x2 < 0) || (x >= width && x2 >= width) || (y < 0 && y2 < 0) ||
            (y >= height && y2 >= height)) {
            return;
        }
        if (err >= 0 && y != y2) {
            y += sy;
            err -= dx;
        } else {
            x += sx;
            err += dy;
        }
        PutPixel(buffer, static_cast<int32_t>(x), static_cast<int32_t>(y), colour);
    }
}
