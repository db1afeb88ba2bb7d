// tools/make_data/canvas.cpp: pictures in floating point, noise, blurs and the conversions into
// RGB565 words and 256-colour pictures.
#include "make_data/canvas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numeric>

// Splits 0xRRGGBB into channels of 0 .. 1; for example 0xFF8000 gives (1, 0.502, 0).
Rgb Hex(uint32_t rgb) {
    return {float((rgb >> 16) & 255) / 255.0f, float((rgb >> 8) & 255) / 255.0f, float(rgb & 255) / 255.0f};
}

// Hue wraps to [0, 1), so 1.25 acts as 0.25, and is split into six sectors of 1/6. For example h
// 0.5 gives k 3, case 3, f 0 and q = v, so (p, v, v).
Rgb Hsv(float h, float s, float v) {
    h = h - std::floor(h);
    const float k = h * 6.0f;
    const int i = int(k) % 6;
    const float f = k - std::floor(k);
    const float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i) {
        case 0: return {v, t, p};
        case 1: return {q, v, p};
        case 2: return {p, v, t};
        case 3: return {p, q, v};
        case 4: return {t, p, v};
        default: return {v, p, q};
    }
}

// Bilinear sample with coordinates clamped to the edge pixels; on the last row or column x1 equals
// x0, so no read goes outside. x 2.25 blends 0.75 of column 2 with 0.25 of column 3.
float Gray::Sample(float x, float y) const {
    x = std::clamp(x, 0.0f, float(width - 1));
    y = std::clamp(y, 0.0f, float(height - 1));
    const int x0 = int(x), y0 = int(y);
    const int x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
    const float fx = x - float(x0), fy = y - float(y0);
    const float top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * fx;
    const float bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * fx;
    return top + (bottom - top) * fy;
}

// Mixes three words into one 32-bit value; equal inputs always give equal output, so every noise
// function below repeats for a given seed.
uint32_t Hash(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// The top 24 bits over 2^24 give a value in [0, 1) that a float holds exactly, so the result never
// rounds up to 1.
float HashUnit(uint32_t a, uint32_t b, uint32_t c) { return float(Hash(a, b, c) >> 8) / float(1u << 24); }

// Always a non-negative remainder, so Wrap(-1, 8) is 7; a period of 0 or less leaves v unwrapped.
static int Wrap(int v, int period) {
    if (period <= 0) return v;
    const int m = v % period;
    return m < 0 ? m + period : m;
}

// A pseudo-random unit direction per lattice point, dotted with the offset from that point.
static float Gradient(int ix, int iy, uint32_t seed, float dx, float dy) {
    const float angle = HashUnit(uint32_t(ix), uint32_t(iy), seed) * 6.2831853f;
    return std::cos(angle) * dx + std::sin(angle) * dy;
}

// Lattice coordinates are wrapped by period for the gradient lookup only, so the pattern tiles
// every period cells. The weights use the fade 6t^5 - 15t^4 + 10t^3, whose first two derivatives
// vanish at the cell edges.
float Noise(float x, float y, uint32_t seed, int period) {
    const float fx = std::floor(x), fy = std::floor(y);
    const int ix = int(fx), iy = int(fy);
    const float dx = x - fx, dy = y - fy;
    const int x0 = Wrap(ix, period), x1 = Wrap(ix + 1, period);
    const int y0 = Wrap(iy, period), y1 = Wrap(iy + 1, period);
    const float g00 = Gradient(x0, y0, seed, dx, dy);
    const float g10 = Gradient(x1, y0, seed, dx - 1, dy);
    const float g01 = Gradient(x0, y1, seed, dx, dy - 1);
    const float g11 = Gradient(x1, y1, seed, dx - 1, dy - 1);
    const float u = dx * dx * dx * (dx * (dx * 6 - 15) + 10);
    const float v = dy * dy * dy * (dy * (dy * 6 - 15) + 10);
    const float top = g00 + (g10 - g00) * u;
    const float bottom = g01 + (g11 - g01) * u;
    return (top + (bottom - top) * v) * 1.41f;
}

// Each octave doubles the frequency and the period (keeping the tiling), scales the amplitude by
// gain and shifts the seed by 101. The sum is divided by the total amplitude: three octaves at
// gain 0.5 divide by 1.75.
float Fbm(float x, float y, uint32_t seed, int octaves, float gain, int period) {
    float sum = 0, amplitude = 1, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += Noise(x, y, seed + uint32_t(o) * 101u, period) * amplitude;
        norm += amplitude;
        amplitude *= gain;
        x *= 2;
        y *= 2;
        if (period > 0) period *= 2;
    }
    return sum / norm;
}

// One feature point per cell at a hashed offset; the 3x3 neighbourhood around the point is
// searched for the nearest. Only the hash inputs are wrapped, so distances stay continuous across
// the tile seam, and cellId receives the winning cell's hash.
float Cells(float x, float y, uint32_t seed, uint32_t* cellId, int period) {
    const int ix = int(std::floor(x)), iy = int(std::floor(y));
    float best = 1e9f;
    uint32_t bestId = 0;
    for (int oy = -1; oy <= 1; ++oy) {
        for (int ox = -1; ox <= 1; ++ox) {
            const int cx = ix + ox, cy = iy + oy;
            const uint32_t wx = uint32_t(Wrap(cx, period)), wy = uint32_t(Wrap(cy, period));
            const float px = float(cx) + HashUnit(wx, wy, seed);
            const float py = float(cy) + HashUnit(wx, wy, seed + 1);
            const float d = std::hypot(px - x, py - y);
            if (d < best) {
                best = d;
                bestId = Hash(wx, wy, seed + 2);
            }
        }
    }
    if (cellId != nullptr) *cellId = bestId;
    return best;
}

// t is clamped to 0 .. 1 and then eased as 3t^2 - 2t^3; halfway between the edges gives 0.5.
float Smoothstep(float e0, float e1, float x) {
    const float t = Clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

float Clamp01(float x) { return x < 0 ? 0 : (x > 1 ? 1 : x); }

// Gaussian cut off at three sigma, radius at least 1, normalised to sum 1; sigma 1.5 gives radius
// 5 and 11 taps.
static std::vector<float> Kernel(float sigma) {
    const int radius = std::max(1, int(std::ceil(sigma * 3)));
    std::vector<float> k(size_t(2 * radius + 1));
    float sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        k[size_t(i + radius)] = std::exp(-float(i * i) / (2 * sigma * sigma));
        sum += k[size_t(i + radius)];
    }
    for (float& v : k) v /= sum;
    return k;
}

// One 1-D pass; taps beyond the picture reuse the edge pixel, so borders do not darken. T needs +
// and multiplication by float.
template <typename T>
static void BlurPass(const std::vector<T>& in, std::vector<T>& out, int w, int h, bool vertical,
                     const std::vector<float>& k, T zero) {
    const int radius = int(k.size() / 2);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            T sum = zero;
            for (int i = -radius; i <= radius; ++i) {
                const int sx = vertical ? x : std::clamp(x + i, 0, w - 1);
                const int sy = vertical ? std::clamp(y + i, 0, h - 1) : y;
                sum = sum + in[size_t(sy) * w + sx] * k[size_t(i + radius)];
            }
            out[size_t(y) * w + x] = sum;
        }
    }
}

// Separable blur: a horizontal pass into tmp, then a vertical pass into out.
Gray Blur(const Gray& in, float sigma) {
    const std::vector<float> k = Kernel(sigma);
    Gray tmp(in.width, in.height), out(in.width, in.height);
    BlurPass(in.values, tmp.values, in.width, in.height, false, k, 0.0f);
    BlurPass(tmp.values, out.values, in.width, in.height, true, k, 0.0f);
    return out;
}

Canvas Blur(const Canvas& in, float sigma) {
    const std::vector<float> k = Kernel(sigma);
    Canvas tmp(in.width, in.height), out(in.width, in.height);
    BlurPass(in.pixels, tmp.pixels, in.width, in.height, false, k, Rgb{0, 0, 0});
    BlurPass(tmp.pixels, out.pixels, in.width, in.height, true, k, Rgb{0, 0, 0});
    return out;
}

static const float Bayer4[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};

// Adds a position-dependent offset d = (table value + 0.5) / 16, between 1/32 and 31/32, before
// truncating. For example red 0.5 becomes 15.5 + d, so it is 15 or 16 depending on the pixel's
// place in the 4x4 tile.
std::vector<uint16_t> ToRgb565(const Canvas& canvas, const Gray* alpha) {
    std::vector<uint16_t> out(canvas.pixels.size());
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            const size_t i = size_t(y) * canvas.width + x;
            const float d = (Bayer4[(y & 3) * 4 + (x & 3)] + 0.5f) / 16.0f;
            const Rgb c = canvas.pixels[i];
            const int r = std::clamp(int(Clamp01(c.r) * 31.0f + d), 0, 31);
            const int g = std::clamp(int(Clamp01(c.g) * 63.0f + d), 0, 63);
            const int b = std::clamp(int(Clamp01(c.b) * 31.0f + d), 0, 31);
            uint16_t word = uint16_t((r << 11) | (g << 5) | b);
            if (alpha != nullptr) {
                // With alpha, pixels below 0.5 become word 0 and opaque pixels that would be 0
                // become 0x0821, one step in each of the three channels.
                if (alpha->values[i] < 0.5f) {
                    word = 0;
                } else if (word == 0) {
                    word = 0x0821;  // the darkest grey: not the key
                }
            }
            out[i] = word;
        }
    }
    return out;
}

namespace {
struct Colour6 {
    int r, g, b;  // 0..63
};

struct Box {
    std::vector<uint32_t> members;  // indices into the distinct colour list
};

// Squared distance weighted 3, 4, 2 for red, green, blue, the same weights used for the box spans
// below.
int Distance(const Colour6& a, const Colour6& b) {
    const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr * 3 + dg * dg * 4 + db * db * 2;
}
}  // namespace

Indexed Quantise(const Canvas& canvas) {
    // Pixels as 6-bit colours, counted per distinct colour.
    const size_t n = canvas.pixels.size();
    // Each pixel is packed to an 18-bit key of three 6-bit channels, which indexes the
    // 262144-entry count table directly.
    std::vector<uint32_t> keys(n);
    for (size_t i = 0; i < n; ++i) {
        const Rgb c = canvas.pixels[i];
        const int r = std::clamp(int(Clamp01(c.r) * 63.0f + 0.5f), 0, 63);
        const int g = std::clamp(int(Clamp01(c.g) * 63.0f + 0.5f), 0, 63);
        const int b = std::clamp(int(Clamp01(c.b) * 63.0f + 0.5f), 0, 63);
        keys[i] = uint32_t((r << 12) | (g << 6) | b);
    }
    std::vector<uint32_t> counts(1u << 18, 0);
    for (uint32_t k : keys) counts[k]++;
    std::vector<uint32_t> distinct;
    for (uint32_t k = 0; k < counts.size(); ++k) {
        if (counts[k] != 0) distinct.push_back(k);
    }
    auto colourOf = [](uint32_t k) { return Colour6{int(k >> 12), int((k >> 6) & 63), int(k & 63)}; };
    const bool hasBlack = counts[0] != 0;

    std::vector<Colour6> palette;
    // With 256 or fewer distinct colours the palette is exact, in key order.
    if (distinct.size() <= 256) {
        for (uint32_t k : distinct) palette.push_back(colourOf(k));
    } else {
        // Median cut: split the box with the largest weighted spread along its widest axis.
        std::vector<Box> boxes(1);
        boxes[0].members.resize(distinct.size());
        std::iota(boxes[0].members.begin(), boxes[0].members.end(), 0u);
        while (boxes.size() < 256) {
            size_t pick = boxes.size();
            double bestScore = -1;
            int bestAxis = 0;
            for (size_t b = 0; b < boxes.size(); ++b) {
                // A box holding one colour cannot be split.
                if (boxes[b].members.size() < 2) continue;
                int lo[3] = {63, 63, 63}, hi[3] = {0, 0, 0};
                double weight = 0;
                for (uint32_t m : boxes[b].members) {
                    const Colour6 c = colourOf(distinct[m]);
                    const int v[3] = {c.r, c.g, c.b};
                    for (int a = 0; a < 3; ++a) {
                        lo[a] = std::min(lo[a], v[a]);
                        hi[a] = std::max(hi[a], v[a]);
                    }
                    weight += counts[distinct[m]];
                }
                const int spans[3] = {(hi[0] - lo[0]) * 3, (hi[1] - lo[1]) * 4, (hi[2] - lo[2]) * 2};
                const int axis =
                    spans[0] >= spans[1] && spans[0] >= spans[2] ? 0 : (spans[1] >= spans[2] ? 1 : 2);
                // Spread times the square root of pixel weight, so large, heavily used boxes split
                // first. Boxes with zero span never win, and when none can split the loop ends
                // with fewer than 256 entries.
                const double score = double(spans[axis]) * std::sqrt(weight);
                if (spans[axis] > 0 && score > bestScore) {
                    bestScore = score;
                    pick = b;
                    bestAxis = axis;
                }
            }
            if (pick == boxes.size()) break;
            std::vector<uint32_t>& m = boxes[pick].members;
            auto component = [&](uint32_t index) {
                const Colour6 c = colourOf(distinct[index]);
                return bestAxis == 0 ? c.r : (bestAxis == 1 ? c.g : c.b);
            };
            std::stable_sort(m.begin(), m.end(),
                             [&](uint32_t a, uint32_t b) { return component(a) < component(b); });
            double total = 0;
            for (uint32_t i : m) total += counts[distinct[i]];
            double run = 0;
            // The cut falls at the first place where the running weight reaches half and the next
            // component differs, so equal values never straddle it. Weights 1, 1, 10 with
            // components 2, 5, 5 never meet that test and cut at 2, leaving the last colour alone.
            size_t cut = 1;
            for (size_t i = 0; i + 1 < m.size(); ++i) {
                run += counts[distinct[m[i]]];
                cut = i + 1;
                if (run >= total / 2 && component(m[i]) != component(m[i + 1])) break;
            }
            Box second;
            second.members.assign(m.begin() + long(cut), m.end());
            m.resize(cut);
            boxes.push_back(std::move(second));
        }
        for (const Box& box : boxes) {
            double r = 0, g = 0, b = 0, w = 0;
            for (uint32_t i : box.members) {
                const Colour6 c = colourOf(distinct[i]);
                const double k = counts[distinct[i]];
                r += c.r * k;
                g += c.g * k;
                b += c.b * k;
                w += k;
            }
            // Each entry is the pixel-weighted mean of its box; the weight is never 0 because
            // every member colour occurs.
            palette.push_back({int(r / w + 0.5), int(g / w + 0.5), int(b / w + 0.5)});
        }
        // Refinement: each distinct colour to its nearest entry, entries to their members' mean.
        for (int pass = 0; pass < 3; ++pass) {
            std::vector<double> sr(palette.size()), sg(palette.size()), sb(palette.size()),
                sw(palette.size());
            for (uint32_t k : distinct) {
                const Colour6 c = colourOf(k);
                size_t best = 0;
                int bestD = 1 << 30;
                for (size_t p = 0; p < palette.size(); ++p) {
                    const int d = Distance(c, palette[p]);
                    if (d < bestD) {
                        bestD = d;
                        best = p;
                    }
                }
                sr[best] += c.r * double(counts[k]);
                sg[best] += c.g * double(counts[k]);
                sb[best] += c.b * double(counts[k]);
                sw[best] += counts[k];
            }
            for (size_t p = 0; p < palette.size(); ++p) {
                if (sw[p] > 0) {
                    palette[p] = {int(sr[p] / sw[p] + 0.5), int(sg[p] / sw[p] + 0.5),
                                  int(sb[p] / sw[p] + 0.5)};
                }
            }
        }
    }
    // Pure black kept exact at entry 0 where the picture has it (keyed and additive textures
    // rely on texel value 0).
    if (hasBlack) {
        auto it = std::find_if(palette.begin(), palette.end(),
                               [](const Colour6& c) { return c.r == 0 && c.g == 0 && c.b == 0; });
        if (it != palette.end()) palette.erase(it);
        palette.insert(palette.begin(), Colour6{0, 0, 0});
        if (palette.size() > 256) palette.resize(256);
    }
    // Nearest entry for each distinct colour, then for each pixel.
    std::vector<uint8_t> map(1u << 18, 0);
    for (uint32_t k : distinct) {
        const Colour6 c = colourOf(k);
        size_t best = 0;
        int bestD = 1 << 30;
        for (size_t p = 0; p < palette.size(); ++p) {
            const int d = Distance(c, palette[p]);
            if (d < bestD) {
                bestD = d;
                best = p;
            }
        }
        map[k] = uint8_t(best);
    }
    Indexed out;
    out.width = canvas.width;
    out.height = canvas.height;
    out.indices.resize(n);
    for (size_t i = 0; i < n; ++i) out.indices[i] = map[keys[i]];
    out.palette.assign(768, 0);
    for (size_t p = 0; p < palette.size(); ++p) {
        const int v[3] = {palette[p].r, palette[p].g, palette[p].b};
        // Widens 6 bits to 8 by repeating the top bits: 63 gives 255 and 32 gives 130. Entries
        // past the palette stay 0.
        for (int a = 0; a < 3; ++a) out.palette[p * 3 + a] = uint8_t((v[a] << 2) | (v[a] >> 4));
    }
    return out;
}

// A grey ramp palette where index i is (i, i, i), so value v maps to index round(v * 255).
Indexed GrayIndexed(const Gray& gray) {
    Indexed out;
    out.width = gray.width;
    out.height = gray.height;
    out.indices.resize(gray.values.size());
    for (size_t i = 0; i < gray.values.size(); ++i) {
        out.indices[i] = uint8_t(std::clamp(int(Clamp01(gray.values[i]) * 255.0f + 0.5f), 0, 255));
    }
    out.palette.resize(768);
    for (int i = 0; i < 256; ++i) {
        for (int a = 0; a < 3; ++a) out.palette[size_t(i) * 3 + a] = uint8_t(i);
    }
    return out;
}

// Binary PPM (P6) with channels rounded to 0 .. 255; false when opening or closing fails.
bool WritePpm(const char* path, const Canvas& canvas) {
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", canvas.width, canvas.height);
    for (const Rgb& c : canvas.pixels) {
        const uint8_t bytes[3] = {uint8_t(Clamp01(c.r) * 255 + 0.5f), uint8_t(Clamp01(c.g) * 255 + 0.5f),
                                  uint8_t(Clamp01(c.b) * 255 + 0.5f)};
        std::fwrite(bytes, 1, 3, f);
    }
    return std::fclose(f) == 0;
}
