// tools/make_data/paint.cpp: layering, raised lettering, chrome and glows.
#include "make_data/paint.h"

#include <algorithm>
#include <cmath>

// Opacity scales the coverage before clamping, so an opacity above 1 can saturate partial
// coverage: coverage 0.4 at opacity 2 blends fully. Coverage is indexed by dst's pixel count, so
// it needs at least that many values.
void Layer(Canvas& dst, const Gray& coverage, Rgb colour, float opacity) {
    for (size_t i = 0; i < dst.pixels.size(); ++i) {
        const float a = Clamp01(coverage.values[i] * opacity);
        dst.pixels[i] = Mix(dst.pixels[i], colour, a);
    }
}

void Layer(Canvas& dst, const Gray& coverage, const Canvas& colours, float opacity) {
    for (size_t i = 0; i < dst.pixels.size(); ++i) {
        const float a = Clamp01(coverage.values[i] * opacity);
        dst.pixels[i] = Mix(dst.pixels[i], colours.pixels[i], a);
    }
}

// The added light is not clamped, so pixels can go above 1.
void Glow(Canvas& dst, const Gray& amount, Rgb colour) {
    for (size_t i = 0; i < dst.pixels.size(); ++i) dst.pixels[i] = dst.pixels[i] + colour * amount.values[i];
}

Gray Max(const Gray& a, const Gray& b) {
    Gray out = a;
    for (size_t i = 0; i < out.values.size(); ++i) out.values[i] = std::max(a.values[i], b.values[i]);
    return out;
}

// The blur uses half the radius. Smoothstep then lifts any blurred value of 0.25 or more to full
// coverage and drops values under 0.02. Max with the input means coverage never shrinks.
Gray Grow(const Gray& coverage, float radius) {
    Gray out = Blur(coverage, radius * 0.5f);
    for (float& v : out.values) v = Smoothstep(0.02f, 0.25f, v);
    return Max(out, coverage);
}

// Slopes come from central differences over two pixels, halved. At the picture's edges the
// neighbour index is clamped, so the border uses a one-pixel difference at half weight. The normal
// is (-dx, -dy, 1) divided by its length, so it is always unit length. A flat height field gives
// (0, 0, 1).
Normals SurfaceNormals(const Gray& height, float depth) {
    Normals n{Gray(height.width, height.height), Gray(height.width, height.height),
              Gray(height.width, height.height)};
    for (int y = 0; y < height.height; ++y) {
        for (int x = 0; x < height.width; ++x) {
            const int xl = std::max(x - 1, 0), xr = std::min(x + 1, height.width - 1);
            const int yu = std::max(y - 1, 0), yd = std::min(y + 1, height.height - 1);
            const float dx = (height.at(xr, y) - height.at(xl, y)) * 0.5f * depth;
            const float dy = (height.at(x, yd) - height.at(x, yu)) * 0.5f * depth;
            const float len = std::sqrt(dx * dx + dy * dy + 1);
            n.x.at(x, y) = -dx / len;
            n.y.at(x, y) = -dy / len;
            n.z.at(x, y) = 1 / len;
        }
    }
    return n;
}

Canvas Chrome(const Normals& n, Rgb sky, Rgb horizon, Rgb ground, Rgb deep) {
    Canvas out(n.x.width, n.x.height);
    const float lx = -0.5f, ly = -0.6f, lz = 0.62f;
    for (size_t i = 0; i < out.pixels.size(); ++i) {
        const float nx = n.x.values[i], ny = n.y.values[i], nz = n.z.values[i];
        // Reflection of the view ray (0, 0, -1): r = v - 2 (v.n) n.
        const float ry = 2 * nz * ny;
        const float rx = 2 * nz * nx;
        const float t = ry + 0.15f * rx;  // above the horizon for t < 0
        Rgb c;
        if (t < 0) {
            c = Mix(horizon, sky, Smoothstep(0.0f, 0.9f, -t));
        } else {
            c = Mix(ground, deep, Smoothstep(0.0f, 0.8f, t));
        }
        // The light vector has length about 0.997, close enough to unit. The power of 24 keeps the
        // highlight to normals facing the upper left.
        const float shine = std::pow(Clamp01(nx * lx + ny * ly + nz * lz), 24.0f);
        out.pixels[i] = c + Rgb{1, 1, 1} * (shine * 0.8f);
    }
    return out;
}

Canvas Lit(const Normals& n, const Canvas& base, float ambient, float specular, float shininess) {
    Canvas out(base.width, base.height);
    const float lx = -0.45f, ly = -0.55f, lz = 0.70f;
    for (size_t i = 0; i < out.pixels.size(); ++i) {
        const float d = Clamp01(n.x.values[i] * lx + n.y.values[i] * ly + n.z.values[i] * lz);
        // Half vector between the light and the viewer (0, 0, 1).
        const float hx = lx, hy = ly, hz = lz + 1;
        const float hl = std::sqrt(hx * hx + hy * hy + hz * hz);
        const float s =
            std::pow(Clamp01((n.x.values[i] * hx + n.y.values[i] * hy + n.z.values[i] * hz) / hl), shininess);
        // On a flat normal d = 0.70. With ambient 0.35 the base is scaled by 0.35 + 0.65 × 0.70 =
        // 0.805.
        out.pixels[i] = base.pixels[i] * (ambient + (1 - ambient) * d) + Rgb{1, 1, 1} * (s * specular);
    }
    return out;
}
