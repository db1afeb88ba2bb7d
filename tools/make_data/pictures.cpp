// tools/make_data/pictures.cpp: the show's pictures: border bars, the two logos, the credits
// background, centre piece and name pictures, the title and its vortex, the dissolve masks and
// the finale.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "lib/pcx_writer.h"
#include "lib/tga_writer.h"
#include "make_data/canvas.h"
#include "make_data/data_set.h"
#include "make_data/paint.h"
#include "make_data/text.h"

namespace {

constexpr int ViewW = 640, ViewH = 360;
constexpr float Pi = 3.14159265f;

DataMember Vey(ShowMemberId id, const Canvas& canvas, const Gray* alpha = nullptr) {
    const std::vector<uint16_t> words = ToRgb565(canvas, alpha);
    return {MemberName(id, MemberKind::Picture, canvas.width, canvas.height),
            EncodeVey(canvas.width, canvas.height, words.data())};
}

// A picture given as RGB565 words already.
DataMember Vey(ShowMemberId id, int width, int height, const std::vector<uint16_t>& words) {
    return {MemberName(id, MemberKind::Picture, width, height), EncodeVey(width, height, words.data())};
}

// The nearest RGB565 word, without dithering.
uint16_t Rgb565Nearest(Rgb c) {
    return uint16_t((int(Clamp01(c.r) * 31.0f + 0.5f) << 11) | (int(Clamp01(c.g) * 63.0f + 0.5f) << 5) |
                    int(Clamp01(c.b) * 31.0f + 0.5f));
}

DataMember Pcx(ShowMemberId id, const Indexed& picture) {
    return {MemberName(id, MemberKind::Indexed, picture.width, picture.height),
            EncodePcx(picture.width, picture.height, picture.indices.data(), picture.palette.data())};
}

// Coverage of a filled polygon (even-odd), 4 x 4 samples per pixel.
Gray Polygon(int w, int h, const std::vector<std::pair<float, float>>& points) {
    Gray out(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int inside = 0;
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    const float px = float(x) + (float(sx) + 0.5f) / 4,
                                py = float(y) + (float(sy) + 0.5f) / 4;
                    bool in = false;
                    for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
                        const auto [xi, yi] = points[i];
                        const auto [xj, yj] = points[j];
                        if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) in = !in;
                    }
                    inside += in ? 1 : 0;
                }
            }
            out.at(x, y) = float(inside) / 16.0f;
        }
    }
    return out;
}

// Coverage of an ellipse ring or disc: distance from the ellipse outline within halfWidth, or
// inside it when halfWidth < 0. angle turns the ellipse (radians).
Gray Ellipse(int w, int h, float cx, float cy, float rx, float ry, float angle, float halfWidth) {
    Gray out(w, h);
    const float c = std::cos(angle), s = std::sin(angle);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
            const float u = (dx * c + dy * s) / rx, v = (-dx * s + dy * c) / ry;
            const float r = std::sqrt(u * u + v * v);
            // Distance in pixels, roughly, from the outline.
            const float scale =
                std::min(rx, ry) + (std::max(rx, ry) - std::min(rx, ry)) * (std::fabs(u) / (r + 1e-6f));
            const float d = (r - 1) * scale;
            out.at(x, y) = halfWidth < 0 ? Clamp01(0.5f - d) : Clamp01(halfWidth + 0.5f - std::fabs(d));
        }
    }
    return out;
}

Gray Multiply(const Gray& a, const Gray& b) {
    Gray out = a;
    for (size_t i = 0; i < out.values.size(); ++i) out.values[i] *= b.values[i];
    return out;
}

Gray Subtract(const Gray& a, const Gray& b) {
    Gray out = a;
    for (size_t i = 0; i < out.values.size(); ++i) out.values[i] = Clamp01(a.values[i] - b.values[i]);
    return out;
}

// Values 0..255 spread evenly in the order of field, the highest field value getting 255; ties
// go by position.
std::vector<uint8_t> RankBytes(const std::vector<float>& field) {
    std::vector<uint32_t> order(field.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return field[a] < field[b]; });
    std::vector<uint8_t> out(field.size());
    for (size_t rank = 0; rank < order.size(); ++rank) out[order[rank]] = uint8_t(rank * 256 / order.size());
    return out;
}

// --- border bars -------------------------------------------------------------------------------

Canvas BarMetal(int w, int h, uint32_t seed) {
    Canvas c(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float t = float(y) / float(h - 1);
            const float brushed = Fbm(float(x) / 90.0f, float(y) * 1.7f, seed, 3) * 0.05f;
            Rgb base = Mix(Hex(0x1b2030), Hex(0x394258), t) + Rgb{1, 1, 1} * brushed;
            c.at(x, y) = base;
        }
    }
    return c;
}

// The top bar drawn as it sits at the top of the view; the bottom bar is a mirrored variant.
void BuildBar(Canvas& out, Gray& alpha, bool top) {
    const int w = ViewW, h = 20;
    // Rows counted from the outer edge of the view.
    constexpr float band = 11.0f;
    const float tabL = 236, tabR = 404, tabDepth = 19.0f;
    std::vector<std::pair<float, float>> outline = {{0, 0},
                                                    {float(w), 0},
                                                    {float(w), band},
                                                    {tabR + 8, band},
                                                    {tabR + 8 - (tabDepth - band), tabDepth},
                                                    {tabL - 8 + (tabDepth - band), tabDepth},
                                                    {tabL - 8, band},
                                                    {0, band}};
    Gray shape = Polygon(w, h, outline);
    Gray inner = Polygon(w, h,
                         {{0, 0},
                          {float(w), 0},
                          {float(w), band - 2},
                          {tabR + 6, band - 2},
                          {tabR + 6 - (tabDepth - band), tabDepth - 2},
                          {tabL - 6 + (tabDepth - band), tabDepth - 2},
                          {tabL - 6, band - 2},
                          {0, band - 2}});
    Canvas metal = BarMetal(w, h, top ? 11 : 12);
    out = Canvas(w, h);
    // The accent: a glowing edge from cyan through violet to cyan along the outline.
    Canvas accent(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float t = std::fabs(float(x) - 320.0f) / 320.0f;
            accent.at(x, y) =
                Mix(Hex(0xff6ad5), Hex(0x38d8ff), Smoothstep(0.05f, 0.8f, t)) * (1.0f - 0.35f * t);
        }
    }
    Layer(out, shape, accent);
    Layer(out, inner, metal);
    // A highlight along the outer edge and a shadow line inside the accent.
    for (int x = 0; x < w; ++x) {
        out.at(x, 0) = out.at(x, 0) * 0.5f + Rgb{0.55f, 0.6f, 0.7f};
        out.at(x, 1) = out.at(x, 1) + Rgb{0.12f, 0.13f, 0.16f};
    }
    // Engraved slots along the band, each with a lit lower lip.
    for (int k = 0; k < 16; ++k) {
        const int cx = 20 + k * 40;
        if (cx > tabL - 30 && cx < tabR + 30) continue;
        for (int x = cx - 9; x <= cx + 9; ++x) {
            out.at(x, 4) = out.at(x, 4) * 0.35f;
            out.at(x, 5) = out.at(x, 5) * 0.35f;
            out.at(x, 6) = out.at(x, 6) + Rgb{0.15f, 0.17f, 0.22f};
        }
    }
    // Three chevrons at each end pointing inwards.
    for (int side = 0; side < 2; ++side) {
        for (int k = 0; k < 3; ++k) {
            for (int y = 3; y <= 7; ++y) {
                const int dx = 2 - std::abs(y - 5);
                const int x = side == 0 ? 606 + k * 7 + dx : 33 - k * 7 - dx;
                const Rgb c = Mix(Hex(0x38d8ff), Hex(0xffffff), 0.3f) * (0.9f - 0.25f * float(k));
                out.at(x, y) = c;
                out.at(x + 1, y) = c * 0.6f;
            }
        }
    }
    // The tab carries the show's name in the accent colours.
    Gray letters(w, h);
    if (top) {
        DrawTextCentred(letters, "yrd", 320, 9.0f, 13.0f, 1.5f);
    } else {
        for (int k = -2; k <= 2; ++k) {
            const float cx = 320.0f + float(k) * 16.0f;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const float d = std::fabs(float(x) + 0.5f - cx) + std::fabs(float(y) + 0.5f - 8.5f);
                    letters.at(x, y) = std::max(letters.at(x, y), Clamp01(3.0f - d) * (k == 0 ? 1.0f : 0.7f));
                }
            }
        }
    }
    Canvas letterColour(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            letterColour.at(x, y) = Mix(Hex(0xb8f4ff), Hex(0xff9be8), float(y) / 19.0f);
    }
    Layer(out, letters, letterColour);
    alpha = shape;
    if (!top) {
        // Mirror: row r of the top design becomes row 19 - r.
        Canvas flipped(w, h);
        Gray flippedAlpha(w, h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                flipped.at(x, y) = out.at(x, h - 1 - y);
                flippedAlpha.at(x, y) = alpha.at(x, h - 1 - y);
            }
        }
        out = flipped;
        alpha = flippedAlpha;
    }
    // The layers were blended over black; where the key keeps a pixel, it takes the colour of
    // what covers it, so the edge carries the accent's colour and not a darker blend.
    for (size_t i = 0; i < out.pixels.size(); ++i) {
        if (alpha.values[i] >= 0.5f) out.pixels[i] = out.pixels[i] * (1.0f / alpha.values[i]);
    }
}

// --- logos -------------------------------------------------------------------------------------

Canvas ChromeLetters(const Gray& mask, float bevel) {
    const Normals n = SurfaceNormals(Blur(mask, bevel), bevel * 9.0f);
    return Chrome(n, Hex(0x4f8dff), Hex(0xf4f8ff), Hex(0x3a1d12), Hex(0xffb36b));
}

Canvas IntroLogo() {
    Canvas out(ViewW, ViewH);
    const std::string name = "yrd";
    const float size = FitText(name, 430, 300, 330, -4);
    const TextBox box = MeasureText(name, size, -4);
    Gray letters(ViewW, ViewH);
    const float baseline = 205;
    DrawText(letters, name, 320 - box.width / 2, baseline, size, -4);
    // The orbit: an ellipse tilted across the letters, behind them at the top, in front below.
    const float ocx = 320, ocy = 168, orx = 296, ory = 74, tilt = -0.16f;
    const Gray orbit = Ellipse(ViewW, ViewH, ocx, ocy, orx, ory, tilt, 3.2f);
    Gray orbitBack(ViewW, ViewH), orbitFront(ViewW, ViewH);
    for (int y = 0; y < ViewH; ++y) {
        for (int x = 0; x < ViewW; ++x) {
            const float dx = float(x) - ocx, dy = float(y) - ocy;
            const float v = -dx * std::sin(tilt) + dy * std::cos(tilt);
            (v < 0 ? orbitBack : orbitFront).at(x, y) = orbit.at(x, y);
        }
    }
    Canvas orbitColour(ViewW, ViewH);
    for (int y = 0; y < ViewH; ++y) {
        for (int x = 0; x < ViewW; ++x) {
            orbitColour.at(x, y) = Mix(Hex(0xff4fc8), Hex(0x43e0ff), Smoothstep(40, 600, float(x)));
        }
    }
    // Soft light behind everything.
    Glow(out, Blur(Max(letters, orbit), 14), Hex(0x2a3d8a));
    Glow(out, Blur(orbitBack, 3), Hex(0x7a5cff));
    Layer(out, orbitBack, orbitColour);
    // Letters: a dark rim, a thin bright outer line, then chrome.
    const Gray rim = Grow(letters, 7);
    const Gray line = Subtract(Grow(letters, 9), rim);
    Layer(out, line, Hex(0x68e4ff));
    Layer(out, rim, Hex(0x070a1c));
    Layer(out, letters, ChromeLetters(letters, 3.5f));
    Glow(out, Blur(orbitFront, 3), Hex(0x7a5cff));
    Layer(out, orbitFront, orbitColour);
    // A sparkle where the orbit crosses the front.
    Gray spark(ViewW, ViewH);
    for (int y = 0; y < ViewH; ++y) {
        for (int x = 0; x < ViewW; ++x) {
            const float dx = float(x) - 470, dy = float(y) - 215;
            const float r = std::hypot(dx, dy);
            const float star = std::exp(-r / 5.0f) +
                               0.5f * std::exp(-std::fabs(dy) / 1.2f - std::fabs(dx) / 40.0f) +
                               0.5f * std::exp(-std::fabs(dx) / 1.2f - std::fabs(dy) / 28.0f);
            spark.at(x, y) = star;
        }
    }
    Glow(out, spark, Hex(0xd8f6ff));
    // The line below.
    Gray tag(ViewW, ViewH);
    DrawTextCentred(tag, "software rendered  -  in real time", 320, 300, 19, 2.5f);
    Glow(out, Blur(tag, 3), Hex(0x203a80));
    Layer(out, tag, Hex(0xbfd2ff));
    return out;
}

Canvas Night(int w, int h, float cy, float radius) {
    Canvas c(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float t = Clamp01((float(y) - (cy - radius)) / (2 * radius));
            Rgb sky = Mix(Hex(0x120a36), Hex(0x1c5f7a), t * t);
            const uint32_t hx = uint32_t(x), hy = uint32_t(y);
            const float star = HashUnit(hx, hy, 77);
            if (star > 0.996f) sky = sky + Rgb{1, 1, 1} * ((star - 0.996f) / 0.004f * 0.8f);
            c.at(x, y) = sky;
        }
    }
    return c;
}

Canvas SecondLogo() {
    Canvas out(ViewW, ViewH);
    const float cx = 320, cy = 150, radius = 128;
    const Gray disc = Ellipse(ViewW, ViewH, cx, cy, radius, radius, 0, -1);
    Canvas scene = Night(ViewW, ViewH, cy, radius);
    // A moon and hills inside the disc.
    Glow(scene, Ellipse(ViewW, ViewH, cx + 62, cy - 60, 16, 16, 0, -1), Hex(0xfff3c4));
    Glow(scene, Blur(Ellipse(ViewW, ViewH, cx + 62, cy - 60, 16, 16, 0, -1), 10), Hex(0x4a4a70));
    Gray hill(ViewW, ViewH);
    for (int y = 0; y < ViewH; ++y) {
        for (int x = 0; x < ViewW; ++x) {
            const float ridge =
                cy + 70 - 18 * std::cos((float(x) - cx) / 70.0f) + 6 * Fbm(float(x) / 40.0f, 0, 5, 3);
            hill.at(x, y) = Clamp01(float(y) - ridge + 0.5f);
        }
    }
    Layer(scene, hill, Hex(0x0f3a2a));
    // The mushroom: a spotted cap and a stem, lit from the upper left.
    const float capY = cy + 12;
    Gray cap(ViewW, ViewH), stem(ViewW, ViewH), capHeight(ViewW, ViewH);
    for (int y = 0; y < ViewH; ++y) {
        for (int x = 0; x < ViewW; ++x) {
            const float u = (float(x) + 0.5f - cx) / 84.0f, v = (float(y) + 0.5f - capY) / 66.0f;
            const float r = u * u + v * v;
            const float lip = (float(y) + 0.5f - capY) / 10.0f;
            cap.at(x, y) = Clamp01((1 - r) * 40) * Clamp01(0.5f - lip + 0.5f * std::cos(u * 9.0f) * 0.2f);
            capHeight.at(x, y) = std::sqrt(Clamp01(1 - r));
            const float sx = (float(x) + 0.5f - cx) / (20.0f + (float(y) - capY) * 0.12f);
            stem.at(x, y) = Clamp01((1 - std::fabs(sx)) * 12) * Clamp01(float(y) - capY + 4) *
                            Clamp01(cy + 80 - float(y));
        }
    }
    Canvas stemColour(ViewW, ViewH), capColour(ViewW, ViewH);
    for (int y = 0; y < ViewH; ++y) {
        for (int x = 0; x < ViewW; ++x) {
            const float sx = (float(x) - cx) / 22.0f;
            stemColour.at(x, y) = Mix(Hex(0xf4e6cf), Hex(0x8a7a6a), Clamp01(sx * 0.5f + 0.5f)) *
                                  (1 - 0.15f * Fbm(float(x) / 3, float(y) / 12, 9, 2));
            const float u = (float(x) - cx) / 84.0f, v = (float(y) - capY) / 66.0f;
            uint32_t id;
            const float spot = Cells(u * 3.2f + 7.0f, v * 3.2f + 3.0f, 31, &id);
            Rgb c = Mix(Hex(0xe0202a), Hex(0x7a0a1a), Clamp01(v + 0.9f));
            if (spot < 0.26f + 0.08f * HashUnit(id)) c = Mix(Hex(0xfff6e6), c, Smoothstep(0.18f, 0.3f, spot));
            capColour.at(x, y) = c;
        }
    }
    const Normals capNormals = SurfaceNormals(capHeight, 60);
    Layer(scene, Blur(stem, 0.6f), stemColour);
    Layer(scene, Blur(Ellipse(ViewW, ViewH, cx, capY + 2, 70, 8, 0, -1), 3), Hex(0x2a0a0a), 0.6f);
    Layer(scene, cap, Lit(capNormals, capColour, 0.35f, 0.5f, 30));
    Layer(out, disc, scene);
    // The ring: gold chrome with a dark inner line.
    const Gray ring = Subtract(Ellipse(ViewW, ViewH, cx, cy, radius + 16, radius + 16, 0, -1), disc);
    const Normals ringNormals = SurfaceNormals(Blur(ring, 3), 26);
    Canvas goldBase(ViewW, ViewH);
    for (int y = 0; y < ViewH; ++y) {
        for (int x = 0; x < ViewW; ++x) {
            const float a = std::atan2(float(y) - cy, float(x) - cx);
            goldBase.at(x, y) = Mix(Hex(0xe8b040), Hex(0xa86a18), 0.5f + 0.5f * std::sin(a * 3.0f));
        }
    }
    const Canvas gold = Lit(ringNormals, goldBase, 0.45f, 0.9f, 18);
    Layer(out, Ellipse(ViewW, ViewH, cx, cy, radius + 20, radius + 20, 0, -1), Hex(0x150b02), 1.0f);
    Layer(out, disc, scene);
    Layer(out, ring, gold);
    // Small studs around the ring.
    for (int k = 0; k < 24; ++k) {
        const float a = float(k) / 24.0f * 2 * Pi;
        const Gray stud = Ellipse(ViewW, ViewH, cx + std::cos(a) * (radius + 8),
                                  cy + std::sin(a) * (radius + 8), 2.2f, 2.2f, 0, -1);
        Layer(out, stud, Hex(0x6a3c08));
    }
    // The ribbon across the bottom of the badge, with folded ends.
    const float top = cy + radius - 30, bottom = top + 52;
    const Gray ribbon = Polygon(ViewW, ViewH, {{170, top}, {470, top}, {470, bottom}, {170, bottom}});
    const Gray endL = Polygon(ViewW, ViewH,
                              {{120, top + 14},
                               {180, top + 14},
                               {180, bottom + 14},
                               {120, bottom + 14},
                               {138, (top + bottom) / 2 + 14}});
    const Gray endR = Polygon(ViewW, ViewH,
                              {{460, top + 14},
                               {520, top + 14},
                               {502, (top + bottom) / 2 + 14},
                               {520, bottom + 14},
                               {460, bottom + 14}});
    Canvas crimson(ViewW, ViewH), darkCrimson(ViewW, ViewH);
    for (int y = 0; y < ViewH; ++y) {
        for (int x = 0; x < ViewW; ++x) {
            const float t = Clamp01((float(y) - top) / 52.0f);
            crimson.at(x, y) = Mix(Hex(0xd8344a), Hex(0x701024), t);
            darkCrimson.at(x, y) = Mix(Hex(0x7a1528), Hex(0x3a0614), t);
        }
    }
    Layer(out, Grow(Max(endL, endR), 2), Hex(0x12040a));
    Layer(out, endL, darkCrimson);
    Layer(out, endR, darkCrimson);
    Layer(out, Grow(ribbon, 2), Hex(0x12040a));
    Layer(out, ribbon, crimson);
    Gray stitch(ViewW, ViewH);
    for (int x = 176; x < 465; ++x) {
        if ((x / 4) % 2 == 0) {
            stitch.at(x, int(top) + 5) = 0.8f;
            stitch.at(x, int(bottom) - 6) = 0.8f;
        }
    }
    Layer(out, stitch, Hex(0xffb3c0));
    Gray word(ViewW, ViewH);
    DrawTextCentred(word, "yrd", 320, (top + bottom) / 2, 46, 2);
    Layer(out, Grow(word, 2.5f), Hex(0x2a0410));
    Layer(out, word, ChromeLetters(word, 1.6f));
    Gray sub(ViewW, ViewH);
    DrawTextCentred(sub, "part two  -  into the garden", 320, bottom + 36, 17, 2);
    Glow(out, Blur(sub, 2.5f), Hex(0x402a10));
    Layer(out, sub, Hex(0xffe2a8));
    return out;
}

// --- credits -----------------------------------------------------------------------------------

struct Voronoi {
    float f1, f2;
    uint32_t id;
    float cx, cy;  // the nearest point
};

Voronoi VoronoiAt(float x, float y, uint32_t seed) {
    const int ix = int(std::floor(x)), iy = int(std::floor(y));
    Voronoi v{1e9f, 1e9f, 0, 0, 0};
    for (int oy = -2; oy <= 2; ++oy) {
        for (int ox = -2; ox <= 2; ++ox) {
            const int cx = ix + ox, cy = iy + oy;
            const float px = float(cx) + 0.1f + 0.8f * HashUnit(uint32_t(cx), uint32_t(cy), seed);
            const float py = float(cy) + 0.1f + 0.8f * HashUnit(uint32_t(cx), uint32_t(cy), seed + 1);
            const float d = std::hypot(px - x, py - y);
            if (d < v.f1) {
                v.f2 = v.f1;
                v.f1 = d;
                v.id = Hash(uint32_t(cx), uint32_t(cy), seed + 2);
                v.cx = px;
                v.cy = py;
            } else if (d < v.f2) {
                v.f2 = d;
            }
        }
    }
    return v;
}

Canvas CreditsBack(Gray& frame) {
    Canvas out(ViewW, ViewH);
    const float cell = 30;
    for (int y = 0; y < ViewH; ++y) {
        for (int x = 0; x < ViewW; ++x) {
            const float fx = (float(x) + 0.5f) / cell, fy = (float(y) + 0.5f) / cell;
            const Voronoi v = VoronoiAt(fx, fy, 4242);
            const float edge = (v.f2 - v.f1) * cell;  // pixels to the border, about twice
            const float hue = 0.55f + 0.45f * (v.cx * cell / 640.0f) + 0.25f * (v.cy * cell / 360.0f) +
                              0.07f * (HashUnit(v.id) - 0.5f);
            const float sat = 0.65f + 0.3f * HashUnit(v.id, 1);
            const float val = 0.55f + 0.4f * HashUnit(v.id, 2);
            Rgb glass = Hsv(hue, sat, val);
            // Light through uneven glass: brighter towards the cell's upper left.
            const float dx = fx - v.cx, dy = fy - v.cy;
            const float bulge = Clamp01(1 - (dx * dx + dy * dy) * 2.2f);
            glass = glass * (0.65f + 0.45f * bulge - 0.35f * (dx + dy));
            const float grain = Fbm(float(x) / 7.0f, float(y) / 7.0f, 99, 3);
            glass = glass * (0.9f + 0.18f * grain);
            // Fine concentric lines in every pane.
            const float rings = std::sin(std::hypot(dx, dy) * cell * 0.9f);
            glass = glass * (0.92f + 0.08f * rings);
            // The lead between the panes, with a bright lip.
            const float lead = Smoothstep(2.2f, 3.8f, edge);
            const float lip = std::exp(-std::fabs(edge - 3.8f) / 0.9f) * 0.35f;
            Rgb c = Mix(Hex(0x0e0b14), glass, lead) + Rgb{1.0f, 0.95f, 0.85f} * lip;
            // A soft vignette of warm light from the middle.
            const float r = std::hypot(float(x) - 320, float(y) - 180) / 360.0f;
            c = c * (1.15f - 0.45f * r * r);
            out.at(x, y) = c;
        }
    }
    // The window's frame of lead: the rippling grid reads up to 30 columns beyond the picture's
    // left and right edges and 20 rows beyond the top and bottom, and repeats the outermost
    // column or row there. The frame is as wide and a little more, and every pixel of it depends
    // only on the distance to its edge: repeated, a column of it is the same column again. Its
    // pixels are exact colours (frame = 1), so no dither pattern repeats into streaks either.
    frame = Gray(ViewW, ViewH);
    constexpr float FrameColumns = 34, FrameRows = 24;
    for (int y = 0; y < ViewH; ++y) {
        for (int x = 0; x < ViewW; ++x) {
            const float across[4] = {float(x) / FrameColumns, float(ViewW - 1 - x) / FrameColumns,
                                     float(y) / FrameRows, float(ViewH - 1 - y) / FrameRows};
            int side = 0;
            for (int k = 1; k < 4; ++k) {
                if (across[k] < across[side]) side = k;
            }
            const float f = across[side];
            if (f >= 1) continue;
            // Lit from the upper left: the left and top sides catch the light.
            const bool lit = side == 0 || side == 2;
            float shade = 0.22f;
            if (f >= 0.22f && f < 0.8f) {
                const float bump = std::sin(Pi * (f - 0.22f) / 0.58f);
                const float slope = std::cos(Pi * (f - 0.22f) / 0.58f);  // > 0 on the outer half
                shade += bump * (lit ? 0.32f : 0.16f) + (lit ? 0.14f : -0.06f) * slope * bump;
            } else if (f >= 0.8f) {
                shade = 0.16f;
            }
            const Rgb lead = Mix(Hex(0x120f18), Hex(0x8c86a4), shade);
            // The last columns and rows give way to the glass under a bright lip.
            const float open = Smoothstep(0.86f, 1.0f, f);
            const float lip = std::exp(-std::fabs(f - 0.9f) / 0.03f) * 0.25f * open;
            out.at(x, y) = Mix(lead, out.at(x, y), open) + Rgb{1.0f, 0.95f, 0.85f} * lip;
            frame.at(x, y) = open > 0 ? 0.0f : 1.0f;
        }
    }
    return out;
}

// The chrome of the credits' ring, seen along a normal: sky above a horizon, a lit ground
// below, never darker than a mid blue, so its edge holds up over any background.
Rgb RingChrome(float nx, float ny, float nz) {
    const float t = 2 * nz * ny + 0.3f * nz * nx;  // above the horizon for t < 0
    const Rgb c = t < 0 ? Mix(Hex(0xd8ecff), Hex(0x5aa0f0), Smoothstep(0.0f, 0.9f, -t))
                        : Mix(Hex(0x4a78b8), Hex(0x9cc8ff), Smoothstep(0.0f, 0.8f, t));
    const float shine = std::pow(Clamp01(nx * -0.5f + ny * -0.6f + nz * 0.62f), 24.0f);
    return c + Rgb{1, 1, 1} * (shine * 0.6f);
}

Canvas CreditsCentre(Gray& alpha) {
    // A lens in a ring: dark glass inside, so the glowing names read over it, a chrome ring with
    // ticks, and the four points of a compass standing out of the ring. The ring and the points
    // are shaded from their own shapes (a rounded ring, four-sided points) at 4 x 4 samples a
    // pixel, and the coverage is the picture's key: its edge pixels carry the chrome's own
    // colour, not a blend with black.
    const int s = 340;
    const float c = 170;
    Canvas out(s, s);
    alpha = Gray(s, s);
    for (int y = 0; y < s; ++y) {
        for (int x = 0; x < s; ++x) {
            Rgb sum{0, 0, 0};
            int inside = 0;
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    const float dx = float(x) + (float(sx) + 0.5f) / 4 - c,
                                dy = float(y) + (float(sy) + 0.5f) / 4 - c;
                    const float d = std::hypot(dx, dy);
                    const float ca = dx / std::max(d, 1e-3f), sa = dy / std::max(d, 1e-3f);
                    bool hit = false;
                    Rgb colour{0, 0, 0};
                    // The compass points: four-sided pyramids over the ring.
                    for (int k = 0; k < 4 && !hit; ++k) {
                        const float a = float(k) * Pi / 2 - Pi / 2;
                        const float ux = std::cos(a), uy = std::sin(a);
                        const float u = dx * ux + dy * uy, v = -dx * uy + dy * ux;
                        const float tipOut = 169, tipIn = 118, mid = 150, half = 11;
                        const float along = u >= mid ? (u - mid) / (tipOut - mid) : (mid - u) / (mid - tipIn);
                        if (along > 1 || std::fabs(v) > half * (1 - along)) continue;
                        hit = true;
                        const float su = u >= mid ? 1.0f : -1.0f, sv = v >= 0 ? 1.0f : -1.0f;
                        // Each facet leans out along the point and to its side.
                        float nx = ux * su * 0.35f - uy * sv * 0.6f, ny = uy * su * 0.35f + ux * sv * 0.6f,
                              nz = 0.72f;
                        const float l = std::sqrt(nx * nx + ny * ny + nz * nz);
                        nx /= l;
                        ny /= l;
                        nz /= l;
                        colour = RingChrome(nx, ny, nz);
                    }
                    if (!hit && d >= 141 && d <= 158) {
                        hit = true;
                        const float across = (d - 149.5f) / 8.5f;
                        // Rounded, flattened towards the edges so that they do not darken.
                        const float nr = 0.75f * across, nz = std::sqrt(Clamp01(1 - 0.8f * across * across));
                        const float l = std::sqrt(nr * nr + nz * nz);
                        colour = RingChrome(nr * ca / l, nr * sa / l, nz / l);
                        // Ticks engraved across the ring's middle, every 7.5 degrees, longer every 30.
                        const float turn = std::atan2(dy, dx) / (2 * Pi) * 48 + 48;
                        const int k = int(std::lround(turn)) % 48;
                        const float off = std::fabs(turn - std::round(turn)) * 2 * Pi / 48 * d;
                        const float r0 = k % 4 == 0 ? 145.0f : 149.0f;
                        if (k % 12 != 0 && off < 0.7f && d >= r0 && d <= 155) colour = colour * 0.45f;
                    } else if (!hit && d < 141) {
                        hit = true;
                        const float r = d / 140.0f;
                        Rgb g = Mix(Hex(0x0c1436), Hex(0x060a1c), r * r);
                        g = g + Hex(0x203070) * (0.5f + 0.5f * std::cos(r * 40.0f)) * (0.12f * (1 - r));
                        // A soft reflection across the upper left.
                        g = g + Hex(0x405a90) * (std::exp(-std::pow((dx + dy) / 140.0f + 0.9f, 2.0f) * 6.0f) *
                                                 0.35f * Clamp01(1 - r * r));
                        // A dark line where the glass meets the ring.
                        colour = g * (1 - 0.6f * Smoothstep(137, 141, d));
                    }
                    if (hit) {
                        sum = sum + colour;
                        ++inside;
                    }
                }
            }
            alpha.at(x, y) = float(inside) / 16;
            if (inside > 0) out.at(x, y) = sum * (1.0f / float(inside));
        }
    }
    // Lettering inside the ring, top and bottom, small and quiet.
    Gray words(s, s);
    DrawTextCentred(words, "credits", c, 58, 17, 3);
    DrawTextCentred(words, "yrd", c, 284, 17, 4);
    Glow(out, Blur(words, 3), Hex(0x1a3a8a));
    Layer(out, words, Hex(0xa8d0ff));
    return out;
}

// A word in white-hot strokes with a dim halo, as intensities for the blue glow.
Gray GlowWord(int w, int h, const std::string& word, float maxHeight) {
    Gray letters(w, h);
    const float size = FitText(word, float(w) - 24, maxHeight, 160, 1);
    DrawTextCentred(letters, word, float(w) / 2, float(h) / 2 - 4, size, 1);
    const Gray halo = Blur(letters, 5.0f);
    Gray out(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float core = std::min(1.0f, letters.at(x, y) * (1.08f - 0.16f * float(y) / float(h)));
            const float aura = Clamp01(halo.at(x, y) * 1.1f) * 0.42f;
            // The outermost columns stay dark: the glow filter reads across row ends.
            const float edge = Smoothstep(0, 10, float(x)) * Smoothstep(0, 10, float(w - 1 - x));
            out.at(x, y) = std::max(core, aura) * edge;
        }
    }
    return out;
}

// --- title -------------------------------------------------------------------------------------

Canvas Vortex() {
    // The title's grid only looks at the middle of this picture, within 150 pixels of the
    // centre, and magnifies it: a source radius r is seen up to 41600 / (130 - breath r)^2 times
    // along the radius as the grid breathes (breath 0 to 2), which peaks at some fifteen to
    // twenty times between radii 30 and 70, and across it up to eight times. Sampled pixel by
    // pixel, each source pixel there becomes a block, so the picture is smooth at the pixel
    // level, without dithering (see AddPictures), and varies slowly where the grid magnifies
    // most: three soft arms winding out of a calm glow, which they reach only gradually (near
    // the middle the angle turns fast). Further out, where the grid magnifies less and shows
    // only when it breathes out, there is more to look at as it swirls: rings of light, bright
    // knots along the arms, dark lanes between them, and soft stars at the rim.
    Canvas out(ViewW, ViewH);
    struct Knot {
        float x, y, size, glow;
    };
    std::vector<Knot> knots;
    for (int k = 0; k < 30; ++k) {
        const float r = 58 + 92 * HashUnit(uint32_t(k), 5, 61);
        const float beyond = std::max(0.0f, r - 65);
        const float wind = r / 30.0f + 0.09f * (beyond - 35 * (1 - std::exp(-beyond / 35)));
        // On an arm's crest: 3 a + wind = pi / 2 + 2 pi m.
        const float a =
            (Pi / 2 + 2 * Pi * float(k % 3) - wind) / 3 + 0.12f * (HashUnit(uint32_t(k), 6, 61) - 0.5f);
        // Wide and faint where the grid magnifies most, smaller and brighter further out.
        const float wide = Smoothstep(90, 60, r);
        knots.push_back({320 + r * std::cos(a), 180 + r * std::sin(a),
                         3.5f + 8.5f * wide + 3.0f * HashUnit(uint32_t(k), 7, 61),
                         (0.25f + 0.25f * HashUnit(uint32_t(k), 8, 61)) * (1 - 0.6f * wide)});
    }
    for (int y = 0; y < ViewH; ++y) {
        for (int x = 0; x < ViewW; ++x) {
            const float dx = float(x) + 0.5f - 320, dy = float(y) + 0.5f - 180;
            const float r = std::hypot(dx, dy);
            const float a = std::atan2(dy, dx);
            const float beyond = std::max(0.0f, r - 65);
            const float wind = r / 30.0f + 0.09f * (beyond - 35 * (1 - std::exp(-beyond / 35)));
            const float arm = a * 3.0f + wind;
            const float reach = Smoothstep(6, 50, r);
            const float band = 0.5f + 0.5f * std::sin(arm) * reach;
            // Colour turns gently with the angle and outwards along the arms, from violet
            // through magenta to teal.
            const float hue =
                0.76f + 0.12f * std::sin(a + wind * 0.25f) * reach + 0.1f * Smoothstep(40, 150, r);
            Rgb c = Hsv(hue, 0.7f, 0.14f + (0.52f + 0.1f * Smoothstep(60, 105, r)) * band);
            const float edge = std::sin(arm * 0.5f - 0.5f);
            c = c + Hsv(hue + 0.1f, 0.3f, 1.0f) *
                        (std::exp(-edge * edge / 0.35f) * (0.09f + 0.07f * Smoothstep(60, 105, r)) * reach);
            // Dark lanes between the arms, and rings of light: broad and faint where the grid
            // magnifies most, finer and stronger further out.
            const float outer = Smoothstep(60, 105, r), inner = Smoothstep(22, 45, r);
            const float lane = std::pow(std::max(0.0f, -std::sin(arm)), 6.0f);
            const float rings = r < 80 ? 0.05f * std::sin(r / 6.5f) : 0.16f * std::sin(r / 4.5f);
            c = c * (1 - (0.12f * inner + 0.33f * outer) * lane) *
                (1 + rings * Smoothstep(22, 45, r) * Smoothstep(75, 70, r) + rings * Smoothstep(80, 100, r));
            for (const Knot& k : knots) {
                const float d2 = (float(x) + 0.5f - k.x) * (float(x) + 0.5f - k.x) +
                                 (float(y) + 0.5f - k.y) * (float(y) + 0.5f - k.y);
                if (d2 < 25 * k.size * k.size)
                    c = c + Hsv(hue + 0.05f, 0.35f, 1.0f) * (k.glow * std::exp(-d2 / (2 * k.size * k.size)));
            }
            // Stars at the rim, each a soft dot.
            const float rim = Smoothstep(100, 130, r);
            if (rim > 0) {
                const int cx = x / 7, cy = y / 7;
                for (int oy = -1; oy <= 1; ++oy) {
                    for (int ox = -1; ox <= 1; ++ox) {
                        const uint32_t hx = uint32_t(cx + ox), hy = uint32_t(cy + oy);
                        if (HashUnit(hx, hy, 62) > 0.45f) continue;
                        const float sx = float(cx + ox) * 7 + 7 * HashUnit(hx, hy, 63),
                                    sy = float(cy + oy) * 7 + 7 * HashUnit(hx, hy, 64);
                        const float d2 = (float(x) + 0.5f - sx) * (float(x) + 0.5f - sx) +
                                         (float(y) + 0.5f - sy) * (float(y) + 0.5f - sy);
                        c = c + Rgb{0.9f, 0.92f, 1.0f} *
                                    (rim * (0.3f + 0.6f * HashUnit(hx, hy, 65)) * std::exp(-d2 / 1.6f));
                    }
                }
            }
            // The middle: the arms fade into a soft glow, over a radius the grid magnifies only
            // a few times.
            const float q = r / 26.0f;
            const float core = std::exp(-q * q);
            c = Mix(c, Mix(Hex(0x5e46b8), Hex(0x9a7ae0), core), core);
            out.at(x, y) = c;
        }
    }
    // Softened where the grid magnifies most, so that neighbouring pixels there differ by a
    // step of the 16-bit colours at most.
    const Canvas soft = Blur(out, 2.5f);
    for (int y = 0; y < ViewH; ++y) {
        for (int x = 0; x < ViewW; ++x) {
            const float r = std::hypot(float(x) + 0.5f - 320, float(y) + 0.5f - 180);
            out.at(x, y) = Mix(soft.at(x, y), out.at(x, y), Smoothstep(72, 92, r));
        }
    }
    return out;
}

// --- masks -------------------------------------------------------------------------------------

std::vector<uint8_t> RadialMask() {
    std::vector<float> field(size_t(ViewW) * ViewH);
    for (int y = 0; y < ViewH; ++y) {
        for (int x = 0; x < ViewW; ++x) {
            const float dx = (float(x) - 320) / 320.0f, dy = (float(y) - 180) / 320.0f;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float a = std::atan2(dy, dx);
            const float petals = 0.06f * std::sin(a * 7.0f + r * 9.0f);
            const float noise = 0.16f * Fbm(float(x) / 60.0f, float(y) / 60.0f, 123, 5) +
                                0.03f * (HashUnit(uint32_t(x), uint32_t(y), 7) - 0.5f);
            // Revealed first where the field is highest: the middle.
            field[size_t(y) * ViewW + x] = -(r + petals + noise);
        }
    }
    return RankBytes(field);
}

std::vector<uint8_t> DiagonalMask() {
    std::vector<float> field(size_t(ViewW) * ViewH);
    for (int y = 0; y < ViewH; ++y) {
        for (int x = 0; x < ViewW; ++x) {
            const float t = (float(x) / 640.0f * 0.64f + float(y) / 360.0f * 0.36f);
            const float streaks = 0.05f * Fbm(float(x + y) / 14.0f, float(x - y) / 90.0f, 321, 3);
            const float noise = 0.22f * Fbm(float(x) / 45.0f, float(y) / 45.0f, 654, 5) +
                                0.025f * (HashUnit(uint32_t(x), uint32_t(y), 8) - 0.5f);
            // Revealed first at the top left.
            field[size_t(y) * ViewW + x] = -(t + streaks + noise);
        }
    }
    return RankBytes(field);
}

// --- finale ------------------------------------------------------------------------------------

Canvas Finale() {
    Canvas out(ViewW, ViewH);
    const float horizon = 228, sunX = 430, sunY = 188;
    auto skyAt = [&](float x, float y) {
        const float t = Clamp01(y / horizon);
        Rgb c = t < 0.55f ? Mix(Hex(0x100a2e), Hex(0x6a2a78), t / 0.55f)
                          : Mix(Hex(0x6a2a78), Hex(0xff9a4a), (t - 0.55f) / 0.45f);
        const float d = std::hypot(x - sunX, (y - sunY) * 1.2f);
        c = c + Hex(0xffb060) * (std::exp(-d / 70.0f) * 0.6f) + Hex(0xfff0c0) * Clamp01((26 - d) * 0.5f);
        // Streaks of cloud, lit from below.
        const float cloud = Clamp01(Fbm(x / 150.0f, y / 14.0f, 808, 5) * 1.6f - 0.15f) *
                            Smoothstep(40, 200, y) * (1 - Smoothstep(205, 225, y));
        c = Mix(c, Mix(Hex(0x3a1848), Hex(0xff8aa0), Clamp01((y - 80) / 140.0f)), cloud * 0.75f);
        // Stars high up.
        const float s = HashUnit(uint32_t(x), uint32_t(y), 91);
        if (s > 0.997f && y < 110) c = c + Rgb{1, 1, 1} * ((s - 0.997f) / 0.003f * (1 - y / 110.0f));
        return c;
    };
    for (int y = 0; y < ViewH; ++y) {
        for (int x = 0; x < ViewW; ++x) {
            const float fx = float(x), fy = float(y);
            Rgb c;
            if (fy < horizon) {
                c = skyAt(fx, fy);
            } else {
                // Water: the sky mirrored, rippled sideways, darker with depth.
                const float depth = fy - horizon;
                const float wobble =
                    6.0f * Fbm(fx / 60.0f, depth * depth / 200.0f, 17, 3) * (0.3f + depth / 60.0f);
                const float my = horizon - depth * 0.9f - 1;
                c = skyAt(std::clamp(fx + wobble, 0.0f, 639.0f), std::max(my, 0.0f)) *
                    (0.55f - depth / 400.0f);
                const float glint = std::exp(-std::fabs(fx + wobble * 2 - sunX) / (8 + depth * 0.6f)) *
                                    Clamp01(Fbm(fx / 6.0f, depth / 2.0f, 23, 2) + 0.3f);
                c = c + Hex(0xffc080) * (glint * 0.8f);
            }
            out.at(x, y) = c;
        }
    }
    // Far and near hills.
    Gray far(ViewW, ViewH), nearHill(ViewW, ViewH);
    for (int y = 0; y < ViewH; ++y) {
        for (int x = 0; x < ViewW; ++x) {
            const float fx = float(x);
            const float ridgeFar = horizon - 20 - 26 * Clamp01(Fbm(fx / 120.0f, 0, 31, 4) + 0.4f);
            far.at(x, y) = Clamp01(float(y) - ridgeFar) * Clamp01(horizon + 1 - float(y));
            const float ridgeNear = 250 - 110 * Smoothstep(300, 0, fx) - 14 * Fbm(fx / 50.0f, 0, 32, 4);
            nearHill.at(x, y) = Clamp01(float(y) - ridgeNear);
        }
    }
    Layer(out, far, Hex(0x3a1c4a));
    Canvas hillColour(ViewW, ViewH);
    for (int y = 0; y < ViewH; ++y) {
        for (int x = 0; x < ViewW; ++x)
            hillColour.at(x, y) = Mix(Hex(0x1a0c24), Hex(0x08040c), float(y) / 360.0f);
    }
    Layer(out, nearHill, hillColour);
    // Two mushrooms on the near hill, in silhouette with a warm rim.
    auto mushroom = [&](float mx, float my, float scale) {
        Gray shape(ViewW, ViewH), rim(ViewW, ViewH);
        for (int y = 0; y < ViewH; ++y) {
            for (int x = 0; x < ViewW; ++x) {
                const float u = (float(x) - mx) / scale, v = (float(y) - my) / scale;
                const float capV = v + 1.35f;
                const float cap = (u * u / 1.0f + capV * capV / 0.45f < 1 && capV < 0.12f) ? 1.0f : 0.0f;
                const float stemW = 0.22f + 0.05f * v;
                const float stem =
                    (std::fabs(u + 0.08f * std::sin(v * 2)) < stemW && v > -1.3f && v < 0.2f) ? 1.0f : 0.0f;
                shape.at(x, y) = std::max(cap, stem);
                rim.at(x, y) = (u > 0.15f) ? 1.0f : 0.0f;
            }
        }
        shape = Blur(shape, 0.7f);
        const Gray edge = Subtract(shape, Grow(Subtract(Gray(ViewW, ViewH, 1), shape), 2.5f));
        Layer(out, shape, Hex(0x0c0610));
        Layer(out, Multiply(Subtract(shape, edge), rim), Hex(0xff8a50), 0.7f);
    };
    mushroom(120, 208, 40);
    mushroom(196, 236, 26);
    // The name and a line of thanks.
    Gray name(ViewW, ViewH), line(ViewW, ViewH);
    DrawTextCentred(name, "yrd", 455, 92, 96, 0);
    DrawTextCentred(line, "thanks for watching", 455, 148, 20, 2.5f);
    Glow(out, Blur(name, 10), Hex(0x80305a));
    Layer(out, Grow(name, 2), Hex(0x1a0820), 0.8f);
    Canvas nameColour(ViewW, ViewH);
    for (int y = 0; y < ViewH; ++y) {
        for (int x = 0; x < ViewW; ++x)
            nameColour.at(x, y) = Mix(Hex(0xfff4e0), Hex(0xffa060), Clamp01((float(y) - 50) / 60.0f));
    }
    Layer(out, name, nameColour);
    Glow(out, Blur(line, 3), Hex(0x402040));
    Layer(out, line, Hex(0xffe8d8));
    return out;
}

// A name as palette indices, at the size the show reads it.
DataMember Lettering(ShowMemberId id, const char* word, float size) {
    const ShowMember& m = ShowMembers[id];
    return Pcx(id, GrayIndexed(GlowWord(m.width, m.height, word, size)));
}

}  // namespace

void AddPictures(std::vector<DataMember>& members) {
    Canvas bar;
    Gray alpha;
    BuildBar(bar, alpha, true);
    members.push_back(Vey(MemberUp, bar, &alpha));
    BuildBar(bar, alpha, false);
    members.push_back(Vey(MemberDown, bar, &alpha));

    members.push_back(Vey(MemberIntroLogo, IntroLogo()));
    members.push_back(Vey(MemberSecondLogo, SecondLogo()));
    members.push_back(Vey(MemberFinalePicture, Finale()));

    {
        Gray frame;
        const Canvas back = CreditsBack(frame);
        std::vector<uint16_t> words = ToRgb565(back);
        for (size_t i = 0; i < words.size(); ++i) {
            if (frame.values[i] > 0) words[i] = Rgb565Nearest(back.pixels[i]);
        }
        members.push_back(Vey(MemberCreditsBack, ViewW, ViewH, words));
    }
    {
        Gray ringAlpha;
        const Canvas centre = CreditsCentre(ringAlpha);
        members.push_back(Vey(MemberCreditsCentre, centre, &ringAlpha));
    }
    members.push_back(Lettering(MemberCreditA, "code", 100));
    members.push_back(Lettering(MemberCreditB, "graphics", 100));
    members.push_back(Lettering(MemberCreditC, "music", 100));

    members.push_back(Lettering(MemberTitleIndexed, "yrd", 118));
    {
        // Undithered: the title grid magnifies each pixel, and with it any dither pattern.
        const Canvas vortex = Vortex();
        std::vector<uint16_t> words(vortex.pixels.size());
        for (size_t i = 0; i < words.size(); ++i) words[i] = Rgb565Nearest(vortex.pixels[i]);
        members.push_back(Vey(MemberTitleBack, ViewW, ViewH, words));
    }

    Indexed mask;
    mask.width = ViewW;
    mask.height = ViewH;
    mask.palette.resize(768);
    for (int i = 0; i < 256; ++i) {
        for (int a = 0; a < 3; ++a) mask.palette[size_t(i) * 3 + a] = uint8_t(i);
    }
    mask.indices = RadialMask();
    members.push_back(Pcx(MemberCreditsMask, mask));
    mask.indices = DiagonalMask();
    members.push_back(Pcx(MemberShroomsMask, mask));
}
