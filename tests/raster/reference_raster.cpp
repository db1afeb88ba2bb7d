// raster/reference_raster.cpp: the drawing rules written out plainly. Every edge row and every
// span pixel is computed from its own closed form (start + k * step) rather than by stepping, and
// the blends are computed channel by channel.
#include "reference_raster.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// One corner of a face, widened to 64 bits so that values times 256 and their products with row or
// column counts cannot overflow.
struct Corner {
    int64_t x, y, u, v, shade;
};

// Division toward zero and floor division, on 64-bit values.
int64_t Trunc(int64_t a, int64_t b) { return a / b; }
// Rounds toward negative infinity: Floor(-3, 2) gives q = -1 with remainder -1 and differing
// signs, so -2, where Trunc(-3, 2) gives -1.
int64_t Floor(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// One side of a face, row by row: written marks the rows an edge reached, and the other vectors
// hold that row's x and attributes.
struct EdgeRows {
    std::vector<bool> written;
    std::vector<int64_t> x, shade, u, v;
    explicit EdgeRows(int32_t rows)
        : written(rows, false), x(rows, 0), shade(rows, 0), u(rows, 0), v(rows, 0) {}
};

// Requires a.y <= b.y. Clips the rows to 0..rows-1 and returns without writing when the edge lies
// wholly above or below them.
void Walk(EdgeRows& table, int64_t rows, const Corner& a, const Corner& b, int64_t biasU, int64_t biasV) {
    int64_t last;
    if (b.y < rows) {
        last = b.y;
    } else if (a.y >= rows) {
        return;
    } else {
        last = rows - 1;
    }
    int64_t first = a.y;
    if (a.y < 0) {
        if (b.y < 0) return;
        first = 0;
    }
    // A horizontal edge writes only its start corner, and never divides by a zero height.
    if (a.y == b.y) {
        table.written[a.y] = true;
        table.x[a.y] = a.x;
        table.shade[a.y] = a.shade;
        table.u[a.y] = a.u;
        table.v[a.y] = a.v;
        return;
    }
    const int64_t height = b.y - a.y;
    // Each step is an 8-bit fixed-point slope, truncated once. Every row is then computed from its
    // own closed form, so rows above the view can be skipped without changing the rows below.
    const int64_t dx = Trunc((b.x - a.x) * 256, height);
    const int64_t dShade = Trunc((b.shade - a.shade) * 256, height);
    const int64_t du = Trunc((b.u - a.u) * 256, height);
    const int64_t dv = Trunc((b.v - a.v) * 256, height);
    for (int64_t y = first; y <= last; ++y) {
        const int64_t k = y - a.y;
        table.written[y] = true;
        // From (0, 0) to (7, 10), dx = Trunc(1792, 10) = 179, and row 10 gets Trunc(1790, 256) =
        // 6, one short of 7. x truncates toward zero, while the attributes floor and only u and v
        // take a bias.
        table.x[y] = Trunc(a.x * 256 + k * dx, 256);
        table.shade[y] = Floor(a.shade * 256 + k * dShade, 256);
        table.u[y] = Floor(a.u * 256 + biasU + k * du, 256);
        table.v[y] = Floor(a.v * 256 + biasV + k * dv, 256);
    }
}

// Every x, and every difference of two x values, must lie in -2^23..2^23-1 so that it still fits
// 32 bits after multiplying by 256. y differences need only fit 32 bits. When i equals j the
// difference is 0.
bool WithinLimits(const Corner (&c)[3]) {
    const int64_t lo = -(int64_t{1} << 23), hi = (int64_t{1} << 23) - 1;
    for (int i = 0; i < 3; ++i) {
        if (c[i].x < lo || c[i].x > hi) return false;
        for (int j = 0; j < 3; ++j) {
            const int64_t dx = c[j].x - c[i].x, dy = c[j].y - c[i].y;
            if (dx < lo || dx > hi) return false;
            if (dy < INT32_MIN || dy > INT32_MAX) return false;
        }
    }
    return true;
}

// Clips each pixel on its own, so coordinates anywhere in 64 bits are harmless.
void Plot(const ReferenceView& view, int64_t x, int64_t y, uint16_t colour) {
    if (x >= 0 && x < view.width && y >= 0 && y < view.height) {
        view.pixels[y * view.width + x] = colour;
    }
}

// A channel with its lowest bit cleared, and the saturated sum of two such.
uint16_t AddSaturated(uint16_t t, uint16_t d) {
    // 0x1E and 0x3E drop each channel's lowest bit before the add. For example, red 20 + 20 = 40
    // caps at 31, so 0xA000 over 0xA000 gives 0xF800.
    const int tr = (t >> 11) & 0x1E, tg = (t >> 5) & 0x3E, tb = t & 0x1E;
    const int dr = (d >> 11) & 0x1E, dg = (d >> 5) & 0x3E, db = d & 0x1E;
    const int r = std::min(31, tr + dr), g = std::min(63, tg + dg), b = std::min(31, tb + db);
    return static_cast<uint16_t>((r << 11) | (g << 5) | b);
}

// Both channels are even, so the halved sum is exact. 0xFFFF with 0 gives red 15, green 31 and
// blue 15, which is 0x7BEF.
uint16_t MixHalves(uint16_t t, uint16_t d) {
    const int r = (((t >> 11) & 0x1E) + ((d >> 11) & 0x1E)) / 2;
    const int g = (((t >> 5) & 0x3E) + ((d >> 5) & 0x3E)) / 2;
    const int b = ((t & 0x1E) + (d & 0x1E)) / 2;
    return static_cast<uint16_t>((r << 11) | (g << 5) | b);
}

// Halves each channel of d by dropping its low bit, then adds c as one 16-bit integer, so carries
// cross into the next channel and a carry out of red is lost. 0x001F plus 0x0011 gives 0x0020.
uint16_t Tint(uint16_t d, uint16_t c) {
    const int r = (d >> 12) & 0x0F, g = (d >> 6) & 0x1F, b = (d >> 1) & 0x0F;
    const uint32_t half = static_cast<uint32_t>((r << 11) | (g << 5) | b);
    return static_cast<uint16_t>((half + c) % 65536);
}

void Fill(const ReferenceView& view, const Texture& texture, Corner (&c)[3], int32_t mode, int64_t average,
          int64_t biasU, int64_t biasV) {
    // Three compare-swaps, 0-1, 1-2, 0-1, sort the corners by y. Because a swap happens only on a
    // strict greater, corners on equal rows keep their argument order.
    for (int pass = 0; pass < 3; ++pass) {
        const int i = pass == 1 ? 1 : 0;
        if (c[i].y > c[i + 1].y) std::swap(c[i], c[i + 1]);
    }
    const int64_t rows = view.height;
    EdgeRows edgeA(view.height), edgeB(view.height);
    Walk(edgeA, rows, c[0], c[1], biasU, biasV);
    // This walk starts at c[1] with k = 0, so row c[1].y holds c[1]'s own values whichever edge
    // wrote it first.
    Walk(edgeA, rows, c[1], c[2], biasU, biasV);
    Walk(edgeB, rows, c[0], c[2], biasU, biasV);
    const int64_t firstRow = std::max<int64_t>(c[0].y, 0);
    const int64_t lastRow = std::min<int64_t>(c[2].y, rows - 1);
    for (int64_t y = firstRow; y <= lastRow; ++y) {
        int64_t xa = edgeA.x[y], xb = edgeB.x[y];
        int64_t pa[3] = {edgeA.shade[y], edgeA.u[y], edgeA.v[y]};
        int64_t pb[3] = {edgeB.shade[y], edgeB.u[y], edgeB.v[y]};
        // A zero-width span draws nothing, and skipping it also keeps xb - xa from being a zero
        // divisor.
        if (xa == xb) continue;
        if (xa > xb) {
            std::swap(xa, xb);
            for (int p = 0; p < 3; ++p) std::swap(pa[p], pb[p]);
        }
        int64_t step[3];
        for (int p = 0; p < 3; ++p) step[p] = Trunc((pb[p] - pa[p]) * 256, xb - xa);
        const int64_t from = std::max<int64_t>(xa, 0);
        // The right end is exclusive. A span from x 0 to 256 draws columns 0..255, and u stepping
        // 255/256 ends at 254.
        const int64_t to = std::min<int64_t>(xb, view.width);
        for (int64_t x = from; x < to; ++x) {
            // k counts from the unclipped left end, so a span cut by the left border shows the
            // same pixels as the uncut one.
            const int64_t k = x - xa;
            const int64_t level = Floor(pa[0] * 256 + k * step[0], 256);
            const int64_t u = Floor(pa[1] * 256 + k * step[1], 256);
            const int64_t v = Floor(pa[2] * 256 + k * step[2], 256);
            const int64_t texel = 256 * v + u;
            uint16_t& d = view.pixels[y * view.width + x];
            // Mode 3 draws the ramp at the average shade and 4 at the stepped level. Mode 5 draws
            // the texel itself. Modes 6 and 7 pick the shadeTable row by shade and its column by
            // the indexed texel. Mode 9 leaves the destination where the texel is 0. Any other
            // mode leaves the pixel as it is.
            switch (mode) {
                case 3: d = texture.ramp[average]; break;
                case 4: d = texture.ramp[level]; break;
                case 5: d = texture.direct[texel]; break;
                case 6: d = texture.shadeTable[256 * average + texture.indexed[texel]]; break;
                case 7: d = texture.shadeTable[256 * level + texture.indexed[texel]]; break;
                case 8: d = Tint(d, texture.ramp[average]); break;
                case 9:
                    if (texture.direct[texel] != 0) d = texture.direct[texel];
                    break;
                case 100: d = MixHalves(texture.direct[texel], d); break;
                case 101: d = AddSaturated(texture.direct[texel], d); break;
                default: break;
            }
        }
    }
}

}  // namespace

// Runs one Walk alone and copies out its table, so the edge walker can be checked row by row.
ReferenceEdgeRows ReferenceEdge(int32_t rows, int32_t xa, int32_t ya, int32_t ua, int32_t va, int32_t sa,
                                int32_t xb, int32_t yb, int32_t ub, int32_t vb, int32_t sb, int32_t biasU,
                                int32_t biasV) {
    EdgeRows table(rows);
    Walk(table, rows, Corner{xa, ya, ua, va, sa}, Corner{xb, yb, ub, vb, sb}, biasU, biasV);
    return ReferenceEdgeRows{table.written, table.x, table.shade, table.u, table.v};
}

// Each step moves along x or along y, never both, giving the 4-connected path. err starts at
// -dx/2. From (0,0) to (1,1), err is 0, so the y step comes first: (0,1), then (1,1).
void ReferenceLine(const ReferenceView& view, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                   uint16_t colour) {
    const int64_t sx = x2 - x1 >= 0 ? 1 : -1, sy = y2 - y1 >= 0 ? 1 : -1;
    const int64_t dx = (x2 - x1) * sx, dy = (y2 - y1) * sy;
    int64_t err = -Trunc(dx, 2);
    int64_t x = x1, y = y1;
    Plot(view, x, y, colour);
    // Once y reaches y2, the y != y2 test forces every remaining step onto x, so the loop ends at
    // the far end.
    while (x != x2 || y != y2) {
        if (err >= 0 && y != y2) {
            y += sy;
            err -= dx;
        } else {
            x += sx;
            err += dy;
        }
        Plot(view, x, y, colour);
    }
}

void ReferenceTriangle(const ReferenceView& view, const Texture& texture, int32_t x1, int32_t y1, int32_t x2,
                       int32_t y2, int32_t x3, int32_t y3, int32_t tu1, int32_t tv1, int32_t tu2, int32_t tv2,
                       int32_t tu3, int32_t tv3, int32_t s1, int32_t s2, int32_t s3, int32_t mode) {
    Corner c[3] = {{x1, y1, tu1, tv1, s1}, {x2, y2, tu2, tv2, s2}, {x3, y3, tu3, tv3, s3}};
    // The sum is taken in 64 bits because three int32 shades can overflow 32.
    const int64_t sum = int64_t{s1} + s2 + s3;
    const int64_t average = Trunc(sum, 3);
    const bool dark = sum <= 3;
    switch (mode) {
        case 1:
            for (const Corner& corner : c) Plot(view, corner.x, corner.y, texture.ramp[average]);
            return;
        case 2:
            ReferenceLine(view, c[0].x, c[0].y, c[1].x, c[1].y, texture.ramp[average]);
            ReferenceLine(view, c[1].x, c[1].y, c[2].x, c[2].y, texture.ramp[average]);
            ReferenceLine(view, c[2].x, c[2].y, c[0].x, c[0].y, texture.ramp[average]);
            return;
        case 3:
        case 5:
        case 8:
        case 9:
        case 101: break;
        case 666: mode = 101; break;
        case 4:
        case 6:
        case 7:
            // A shade sum of 3 or less replaces the shaded modes with a solid fill at ramp[0].
            if (dark) {
                mode = 3;
                // The fallback is the solid fill at shade 0.
                if (!WithinLimits(c)) return;
                Fill(view, texture, c, 3, 0, 0, 0);
                return;
            }
            break;
        case 100:
            if (!WithinLimits(c)) return;
            // In mode 100, s1 and s2 act as the 8-bit u and v biases. With u at 0.5, a bias of 128
            // or more tips the sample to the next texel.
            Fill(view, texture, c, mode, average, s1, s2);
            return;
        default: return;
    }
    // Only the filling modes are limited. Points and wire lines returned earlier and are clipped
    // pixel by pixel instead.
    if (!WithinLimits(c)) return;
    Fill(view, texture, c, mode, average, 0, 0);
}
