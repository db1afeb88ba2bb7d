// tools/make_data/textures.cpp: the 256 x 256 textures of the 3D scenes, each a 256-colour PCX
// picture whose palette the show turns into shade tables.
#include <algorithm>
#include <cmath>

#include "lib/pcx_writer.h"
#include "make_data/canvas.h"
#include "make_data/data_set.h"
#include "make_data/paint.h"
#include "make_data/text.h"
#include "make_data/textures.h"

namespace {

constexpr int Side = 256;
constexpr float Pi = 3.14159265f;

DataMember TextureMember(ShowMemberId id, const Canvas& canvas) {
    const Indexed picture = Quantise(canvas);
    return {MemberName(id, MemberKind::Texture, Side, Side),
            EncodePcx(Side, Side, picture.indices.data(), picture.palette.data())};
}

// The view direction reflected about a sphere-map normal (texel -> normal facing the viewer).
struct Direction {
    float x, y, z;
};
Direction SphereNormal(int u, int v) {
    float nx = (float(u) + 0.5f - 128) / 127.0f, ny = (float(v) + 0.5f - 128) / 127.0f;
    const float r2 = nx * nx + ny * ny;
    if (r2 > 0.995f) {
        // Beyond the rim (no normal reaches there): the rim's own value.
        const float r = std::sqrt(r2 / 0.995f);
        nx /= r;
        ny /= r;
    }
    return {nx, ny, std::sqrt(std::max(0.0f, 1 - nx * nx - ny * ny))};
}

// Environment map of the polished mushroom: a violet sky over a teal horizon glow and warm
// ground, with two bright windows of light.
Canvas PolishedEnvironment() {
    Canvas out(Side, Side);
    for (int v = 0; v < Side; ++v) {
        for (int u = 0; u < Side; ++u) {
            const Direction n = SphereNormal(u, v);
            // Reflection of the ray (0, 0, -1) looking into the screen.
            const float rx = 2 * n.z * n.x, ry = 2 * n.z * n.y, rz = 2 * n.z * n.z - 1;
            const float t = ry + 0.25f * rx;
            Rgb c;
            if (t < 0) {
                c = Mix(Hex(0xffb0e8), Hex(0x8a7aff), Smoothstep(0.0f, 0.8f, -t));
                c = Mix(c, Hex(0x4a3ac0), Smoothstep(0.7f, 1.2f, -t));
            } else {
                c = Mix(Hex(0x6af0e0), Hex(0x2a8a6a), Smoothstep(0.0f, 0.35f, t));
                c = Mix(c, Hex(0xf0a040), Smoothstep(0.4f, 1.0f, t));
            }
            // Windows: soft bright patches in the upper left and to the right.
            const float w1 = std::exp(-((rx + 0.45f) * (rx + 0.45f) + (ry + 0.5f) * (ry + 0.5f)) / 0.03f);
            const float w2 = std::exp(-((rx - 0.7f) * (rx - 0.7f) + (ry + 0.05f) * (ry + 0.05f)) / 0.012f);
            c = c + Hex(0xfff4f0) * (w1 * 0.9f) + Hex(0xc0f0ff) * (w2 * 0.7f);
            // Fresnel: the rim reflects more of the dark surroundings.
            c = c * (0.75f + 0.25f * Clamp01(rz + 1));
            // The light comes from near the camera and brightens the side it sees up to about
            // three times the texture's colours: these are kept dark enough for that.
            out.at(u, v) = c * 0.6f;
        }
    }
    return out;
}

// Shared layout of the mushroom textures: rows 0..159 hold the cap seen from above (an ellipse
// of the whole width), rows 160..175 the gills and rows 176..255 the stem, both unrolled around
// the stem (u = angle).
struct MushroomColours {
    Rgb capCentre, capEdge, spot, rim, gills, stemLight, stemDark;
    bool glowingSpots;
};

Canvas MushroomTexture(const MushroomColours& colours, uint32_t seed, bool bakedLight) {
    Canvas out(Side, Side);
    for (int v = 0; v < Side; ++v) {
        for (int u = 0; u < Side; ++u) {
            Rgb c;
            if (v < MushroomCapRows) {
                const float dx = (float(u) + 0.5f - 128) / 128.0f;
                const float dy = (float(v) + 0.5f - MushroomCapRows / 2.0f) / (MushroomCapRows / 2.0f);
                const float r = std::min(1.0f, std::sqrt(dx * dx + dy * dy));
                c = Mix(colours.capCentre, colours.capEdge, Smoothstep(0.0f, 0.9f, r));
                c = c * (0.88f + 0.2f * Fbm(dx * 6, dy * 6, seed, 4));
                // Spots, larger towards the top of the cap.
                uint32_t id;
                const float cell = Cells(dx * 4.5f + 11, dy * 4.5f + 5, seed + 7, &id);
                const float size = (0.34f - 0.1f * r) * (0.75f + 0.5f * HashUnit(id));
                // None near the rim, where the cap turns down and the view from above would
                // draw them out into streaks.
                const float spot =
                    (1 - Smoothstep(size * 0.8f, size, cell)) * (1 - Smoothstep(0.72f, 0.84f, r));
                if (HashUnit(id, 3) < 0.8f) {
                    const Rgb spotColour =
                        colours.spot *
                        (colours.glowingSpots ? 1.0f : 0.92f + 0.12f * Fbm(dx * 20, dy * 20, seed + 3, 2));
                    c = Mix(c, spotColour, spot);
                }
                c = Mix(c, colours.rim, Smoothstep(0.9f, 0.99f, r));
                if (bakedLight) {
                    // The cap's own shading from above left (a dome).
                    const float nz = std::sqrt(std::max(0.0f, 1 - r * r * 0.8f));
                    const float lambert = Clamp01(-dx * 0.4f - dy * 0.45f + nz * 0.8f);
                    c = c * (0.45f + 0.7f * lambert);
                }
            } else if (v < MushroomGillRow) {
                const float a = float(u) / 256.0f;
                const float line = 0.55f + 0.45f * std::fabs(std::sin(a * Pi * 40));
                c = colours.gills * line *
                    (0.7f + 0.3f * float(v - MushroomCapRows) / float(MushroomGillRow - MushroomCapRows));
            } else if (v < MushroomStemRow) {
                const float a = float(u) / 256.0f;
                const float along = float(v - MushroomGillRow) / float(MushroomStemRow - MushroomGillRow);
                const float fibres = Fbm(a * 32, along * 3, seed + 11, 4, 0.55f, 32);
                c = Mix(colours.stemLight, colours.stemDark, Clamp01(0.35f + 0.6f * fibres + 0.25f * along));
                // A skirt ring just under the cap.
                c = c + Rgb{0.12f, 0.1f, 0.08f} * std::exp(-std::fabs(along - 0.12f) / 0.03f);
                if (bakedLight) c = c * (0.6f + 0.4f * (0.5f + 0.5f * std::cos(a * 2 * Pi)));
            } else if (v < MushroomHillRow) {
                // The wall's sky, from its top down to the far hills' outline, which the faces
                // draw: a night sky that pales towards the hills.
                const float t =
                    (float(v - MushroomStemRow) + 0.5f) / float(MushroomHillRow - MushroomStemRow);
                c = Mix(Hex(0x262a8a), Hex(0x5a8ad8), Smoothstep(0.0f, 0.8f, t));
                c = Mix(c, Hex(0x9ad0f0), Smoothstep(0.7f, 1.0f, t));
            } else if (v < MushroomWallRow) {
                // The far hills, from their outline down to the rim of the ground: dark woods,
                // a little paler where they meet the sky. Each texel spans many pixels of the
                // view, so the pattern is broad and soft.
                const float a = float(u) / 256.0f;
                const float t =
                    (float(v - MushroomHillRow) + 0.5f) / float(MushroomWallRow - MushroomHillRow);
                c = Mix(Hex(0x2e6a5a), Hex(0x1a3a2a), Smoothstep(0.0f, 0.6f, t));
                c = c * (0.9f + 0.2f * Fbm(a * 24, t * 2, seed + 21, 2, 0.5f, 24));
            } else {
                // The ground: moss with darker and paler patches. The noise is laid
                // out on the ground itself (u is the angle round the middle, the rows run out to
                // the rim at a radius growing with their square, as the ground's rings are
                // mapped), so the pattern keeps its size from the middle to the rim.
                const float a = float(u) / 256.0f * 2 * Pi + 0.1f;
                const float t = float(v - MushroomWallRow) / float(Side - 1 - MushroomWallRow);
                const float radius = 6000.0f * t * t;
                const float gx = radius * std::cos(a), gy = radius * std::sin(a);
                const float moss = Fbm(gx / 260.0f, gy / 260.0f, seed + 30, 4, 0.5f);
                c = Mix(Hex(0x6a7a34), Hex(0x34421a), Clamp01(0.5f + 0.8f * moss));
                c = c * (0.9f + 0.15f * Fbm(gx / 60.0f, gy / 60.0f, seed + 32, 2, 0.5f));
                // Paler patches of dry moss here and there.
                c = Mix(c, Hex(0x7a7a4a),
                        0.35f * Smoothstep(0.25f, 0.55f, Fbm(gx / 700.0f, gy / 700.0f, seed + 31, 2)));
            }
            out.at(u, v) = c;
        }
    }
    return out;
}

Canvas Flare() {
    Canvas out(Side, Side);
    for (int v = 0; v < Side; ++v) {
        for (int u = 0; u < Side; ++u) {
            const float dx = float(u) + 0.5f - 128, dy = float(v) + 0.5f - 128;
            const float r = std::hypot(dx, dy);
            const float a = std::atan2(dy, dx);
            float core =
                std::exp(-r / 9.0f) * 1.4f + std::exp(-r / 28.0f) * 0.55f + std::exp(-r / 60.0f) * 0.2f;
            // Six soft rays and a faint halo ring.
            const float rays = std::pow(std::fabs(std::cos(a * 3.0f)), 40.0f) * std::exp(-r / 70.0f) * 0.55f;
            const float ring = std::exp(-std::fabs(r - 84) / 4.0f) * 0.12f;
            core += rays + ring;
            core *= Smoothstep(126, 96, r);
            const Rgb warm = Mix(Hex(0xff7a2a), Hex(0xfff2c0), Clamp01(core - 0.2f));
            out.at(u, v) = warm * core;
        }
    }
    // Exact black where the glow has faded, so nothing is added around the square.
    for (Rgb& c : out.pixels) {
        if (c.r + c.g + c.b < 0.012f) c = {0, 0, 0};
    }
    return out;
}

Canvas PhongSpot() {
    Canvas out(Side, Side);
    for (int v = 0; v < Side; ++v) {
        for (int u = 0; u < Side; ++u) {
            const float r = std::hypot(float(u) + 0.5f - 128, float(v) + 0.5f - 128);
            float k = std::exp(-(r / 42.0f) * (r / 42.0f)) * 0.8f + std::exp(-r / 26.0f) * 0.25f;
            k *= Smoothstep(127, 100, r);
            Rgb c = Mix(Hex(0xff9ad0), Hex(0xfff8f0), Clamp01(k * 1.3f)) * k;
            if (c.r + c.g + c.b < 0.012f) c = {0, 0, 0};
            out.at(u, v) = c;
        }
    }
    return out;
}

// Land: u is the height band (shore at the left, snow at the right), v runs along the ground and
// repeats every LandPeriodRows rows.
Canvas Land() {
    Canvas out(Side, Side);
    const int period = LandPeriodRows;
    for (int v = 0; v < Side; ++v) {
        for (int u = 0; u < Side; ++u) {
            const float fv = float(v % period) / float(period);
            const float h = float(u) / 255.0f;
            const float n = Fbm(float(u) / 20.0f, fv * 8, 301, 4, 0.5f, 0);
            const float fine = Fbm(float(u) / 4.0f, fv * 32, 302, 3, 0.6f, 32);
            // Tileable along v: noise periodic in v.
            const float jitter = Fbm(fv * 6, float(u) / 64.0f, 303, 3, 0.5f, 0) * 0.05f +
                                 Fbm(fv * 4, 0.5f, 304, 3, 0.5f, 4) * 0.04f;
            const float band = h + jitter;
            Rgb c;
            const Rgb deep = Hex(0x124c8a), shallow = Hex(0x1a8a9a), sand = Hex(0x8a7a50),
                      grassLow = Hex(0x2e6a1e), grassHigh = Hex(0x4a6a22), rock = Hex(0x5a4a3a),
                      rockDark = Hex(0x2e2620), snow = Hex(0xc8ccd8);
            if (band < LandShoreBand) {
                // Under the water line the ground shows as water: deep blue to turquoise shallows
                // with ripples running along v, and a line of surf at the shore.
                c = Mix(deep, shallow, Smoothstep(0.0f, LandShoreBand, band));
                const float ripple =
                    0.5f + 0.5f * std::sin((fv * 10 + Fbm(fv * 4, float(u) / 30.0f, 308, 3, 0.5f, 4) * 1.2f) *
                                           2 * Pi);
                // The ripples show in the shallows only: the open sea floor meets the far sea
                // at the island's border, where any pattern would end in a straight line.
                c = c * (0.9f + Smoothstep(0.03f, 0.1f, band) * (0.35f * ripple * ripple - 0.1f));
                c = Mix(c, Hex(0xa8e0e0), std::exp(-std::fabs(band - LandShoreBand + 0.01f) / 0.006f) * 0.6f);
            } else if (band < 0.2f) {
                c = Mix(sand, grassLow, Smoothstep(0.17f, 0.2f, band));
            } else if (band < 0.56f) {
                c = Mix(grassLow, grassHigh, Smoothstep(0.2f, 0.56f, band));
                // Meadows with darker patches and bright flowers.
                c = c * (0.8f + 0.35f * Fbm(fv * 16, float(u) / 12.0f, 305, 3, 0.5f, 16));
                if (HashUnit(uint32_t(u), uint32_t(v % period), 306) > 0.985f)
                    c = Mix(c, Hsv(HashUnit(uint32_t(u), uint32_t(v), 307), 0.5f, 0.8f), 0.7f);
            } else if (band < 0.8f) {
                c = Mix(grassHigh, rock, Smoothstep(0.56f, 0.62f, band));
                // Strata: lines of equal height.
                const float strata = 0.5f + 0.5f * std::sin(band * 90.0f + n * 3.0f);
                c = Mix(c, rockDark, strata * 0.45f * Smoothstep(0.58f, 0.66f, band));
            } else {
                c = Mix(rock, snow, Smoothstep(0.8f, 0.86f, band));
            }
            if (band >= LandShoreBand) c = c * (0.85f + 0.18f * n + 0.12f * fine);
            // The light at the camera brightens near ground well above the palette colours.
            out.at(u, v) = c * 0.42f;
        }
    }
    return out;
}

// Water: the sky (rows 0..127, zenith to horizon), the far sea and the open water's sheen.
const Rgb FarSeaTop = Hex(0x26365a);  // the far sea at the horizon
Canvas Water() {
    Canvas out(Side, Side);
    for (int v = 0; v < Side; ++v) {
        for (int u = 0; u < Side; ++u) {
            const float fu = float(u) / 256.0f;
            Rgb c;
            if (v < WaterSkyRows) {
                const float t = float(v) / float(WaterSkyRows - 1);
                c = Mix(Hex(0x0c1c5a), Hex(0x3a6ac8), Smoothstep(0.0f, 0.6f, t));
                c = Mix(c, Hex(0x9ac0f0), Smoothstep(0.55f, 0.9f, t));
                c = Mix(c, Hex(0xe8c4b0), Smoothstep(0.84f, 1.0f, t));
                // Clouds that thin out towards the zenith and the horizon.
                const float cloud = Clamp01(Fbm(fu * 8, t * 6, 401, 5, 0.55f, 8) * 2.0f + 0.05f) *
                                    Smoothstep(0.2f, 0.6f, t) * (1 - Smoothstep(0.88f, 0.98f, t));
                c = Mix(c, Mix(Hex(0xf0f4ff), Hex(0xffe0d8), t), cloud * 0.75f);
                // The last rows already show the sea's first colour: the fillers' steps may reach
                // a row across the horizon, and the ring next to it spreads each row of the sea
                // over several rows of the view, so the horizon is drawn here, where a row of the
                // texture is about a row of the view.
                c = Mix(c, FarSeaTop, Smoothstep(0.972f, 0.985f, t));
            } else if (v < WaterSheenRow) {
                // The far sea, from the horizon (top) down: even in its first rows, then slowly
                // the dark blue of the lit sea near the island's edge, with broad soft swells only
                // (the fine crests of the near water would flicker at this distance).
                const float fv = float(v - WaterSkyRows) / float(WaterSheenRow - WaterSkyRows);
                const float w1 = Fbm(fu * 6, fv * 3, 402, 3, 0.5f, 6);
                c = Mix(Hex(0x04122a), Hex(0x071a34), Clamp01(0.5f + w1));
                c = Mix(c, FarSeaTop, 1 - Smoothstep(0.05f, 0.16f, fv));
            } else {
                // The sheen: u 0..127 one period of it (the open water), u 128..255 the same
                // period fading out towards u 255 (the cells at its edges, mapped towards the
                // coast or the island's border), so the sheen ends softly.
                const float fv = float(v - WaterSheenRow) / float(Side - WaterSheenRow);
                const float fu2 = float(u % 128) / 128.0f;
                // Broad soft swells: thin crests turn into squiggles a little way off, where a
                // cell of the sheen spans only a few dozen pixels.
                const float w1 = Fbm(fu2 * 2, fv * 2, 403, 2, 0.5f, 2);
                const float crest =
                    std::pow(Clamp01(0.5f + 0.5f * std::sin((fv * 2 + w1 * 0.6f) * 2 * Pi)), 2.0f);
                c = Hex(0x0a2a3a) * (0.12f + 0.08f * w1) + Hex(0x4a9ac0) * (crest * 0.07f);
                if (u >= 128) c = c * (1 - Smoothstep(0.0f, 1.0f, float(u - 128) / 127.0f));
            }
            out.at(u, v) = c;
        }
    }
    return out;
}

struct Greeting {
    const char* name;
    const char* line;
    float hue;
};

Canvas GreetingTexture(const Greeting& g, uint32_t seed) {
    Canvas out(Side, Side);
    // A panel: gradient with a fine diagonal weave, a bevelled frame.
    for (int v = 0; v < Side; ++v) {
        for (int u = 0; u < Side; ++u) {
            const float t = float(v) / 255.0f;
            Rgb c = Mix(Hsv(g.hue, 0.75f, 0.8f), Hsv(g.hue + 0.08f, 0.85f, 0.48f), t);
            const float weave = std::sin(float(u + v) * 0.5f) * std::sin(float(u - v) * 0.5f);
            c = c * (0.92f + 0.08f * weave + 0.1f * Fbm(float(u) / 30.0f, float(v) / 30.0f, seed, 3));
            out.at(u, v) = c;
        }
    }
    Gray frame(Side, Side), frameInner(Side, Side);
    for (int v = 0; v < Side; ++v) {
        for (int u = 0; u < Side; ++u) {
            const int d = std::min(std::min(u, v), std::min(255 - u, 255 - v));
            frame.at(u, v) = d < 10 ? 1.0f : 0.0f;
            frameInner.at(u, v) = d == 13 || d == 14 ? 1.0f : 0.0f;
        }
    }
    const Normals frameN = SurfaceNormals(Blur(frame, 2.0f), 14);
    Layer(out, frame, Chrome(frameN, Hex(0xfff0c0), Hex(0xffffff), Hex(0x4a2a08), Hex(0xe0a040)));
    Layer(out, frameInner, Hex(0xfff0c0), 0.7f);
    // Lettering: a small line above, the name large, a line of what it did below.
    Gray top(Side, Side), name(Side, Side), line(Side, Side);
    DrawTextCentred(top, "thank you", 128, 58, 22, 1.5f);
    const float size = FitText(g.name, 200, 90, 84, 0);
    DrawTextCentred(name, g.name, 128, 128, size, 0);
    const float lineSize = FitText(g.line, 206, 30, 19, 0.5f);
    DrawTextCentred(line, g.line, 128, 196, lineSize, 0.5f);
    const Gray all = Max(Max(top, name), line);
    Layer(out, Blur(all, 3.0f), Hsv(g.hue + 0.05f, 0.9f, 0.12f), 1.4f);
    Layer(out, Grow(name, 2.5f), Hsv(g.hue + 0.05f, 0.9f, 0.1f));
    // The name in pale gold over a dark outline: lit by the scene, it must stay readable.
    Canvas nameColour(Side, Side);
    for (int v = 0; v < Side; ++v) {
        for (int u = 0; u < Side; ++u)
            nameColour.at(u, v) = Mix(Hex(0xffffff), Hex(0xffd890), Smoothstep(100, 160, float(v)));
    }
    const Normals nameN = SurfaceNormals(Blur(name, 1.8f), 10);
    Layer(out, name, Lit(nameN, nameColour, 0.75f, 0.35f, 16));
    Layer(out, top, Hex(0xfff4d8));
    Layer(out, line, Hex(0xf0f8ff));
    return out;
}

}  // namespace

void AddTextures(std::vector<DataMember>& members) {
    const MushroomColours spotted{Hex(0x8a1a10), Hex(0xc0361f), Hex(0xf4ece0), Hex(0xa04028),
                                  Hex(0x9a8a70), Hex(0xf0e6d0), Hex(0x9a8a70), false};
    members.push_back(TextureMember(MemberPilzBTexture, MushroomTexture(spotted, 500, false)));
    members.push_back(TextureMember(MemberPilzPTexture, PolishedEnvironment()));
    members.push_back(TextureMember(MemberFlareTexture, Flare()));
    members.push_back(TextureMember(MemberLand7Texture, Land()));
    members.push_back(TextureMember(MemberWater1Texture, Water()));
    const MushroomColours glowing{Hex(0x3a1a8a), Hex(0x8a3ad8), Hex(0x9af8ff), Hex(0xe0b0ff),
                                  Hex(0x6a4a9a), Hex(0xd8d0f0), Hex(0x5a4a80), true};
    members.push_back(TextureMember(MemberPilz5Texture, MushroomTexture(glowing, 600, true)));
    members.push_back(TextureMember(MemberPhongTexture, PhongSpot()));
    const Greeting greetings[GreetzTextureCount] = {{"SDL", "window, sound and keys", 0.58f},
                                                    {"libxmp", "plays our music", 0.83f},
                                                    {"zlib", "inflates our data", 0.08f},
                                                    {"FreeType", "drew these letters", 0.36f}};
    for (int k = 0; k < GreetzTextureCount; ++k) {
        members.push_back(TextureMember(ShowMemberId(MemberGreetzTextures + k),
                                        GreetingTexture(greetings[k], 700 + uint32_t(k))));
    }
}
