// tools/make_data/meshes.cpp: the objects, cameras, lights and keyframe tracks of the three 3D
// scenes: two mushrooms under a wandering light, an island flown over, and four greetings.
#include "make_data/meshes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "geometry/track.h"
#include "make_data/canvas.h"
#include "make_data/music.h"
#include "make_data/textures.h"
#include "show/timeline.h"

namespace {

// How long each 3D scene runs (2400, 4000 and 1600 ticks).
const int32_t ShroomsSceneTicks = SceneTicks(FindShowScene(SceneShrooms));
const int32_t LandSceneTicks = SceneTicks(FindShowScene(SceneLand));
const int32_t GreetingsSceneTicks = SceneTicks(FindShowScene(SceneGreetings));

constexpr double Pi = 3.14159265358979;

struct V3 {
    double x, y, z;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(V3 a, double k) { return {a.x * k, a.y * k, a.z * k}; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Builds one object; every face is turned so that its outward side (the side the show draws)
// faces the direction the caller names.
struct Builder {
    Mesh3dsObject object;
    bool mapped = false;

    int Vertex(V3 p, double u = 0, double v = 0) {
        object.vertices.push_back({float(p.x), float(p.y), float(p.z)});
        if (mapped)
            object.mapping.push_back({float(std::clamp(u, 0.0, 1.0)), float(std::clamp(v, 0.0, 1.0))});
        return int(object.vertices.size()) - 1;
    }
    V3 At(int i) const {
        const auto& p = object.vertices[size_t(i)];
        return {p[0], p[1], p[2]};
    }
    // outward: a direction the face's drawn side should point along (roughly).
    void Tri(int a, int b, int c, V3 outward) {
        const V3 n = Cross(At(b) - At(a), At(c) - At(a));
        if (Dot(n, outward) < 0) std::swap(b, c);
        object.faces.push_back({uint16_t(a), uint16_t(b), uint16_t(c)});
    }
    // A quad a-b-c-d around its edge, split along a-c.
    void Quad(int a, int b, int c, int d, V3 outward) {
        Tri(a, b, c, outward);
        Tri(a, c, d, outward);
    }
    V3 Centroid(int a, int b, int c) const { return (At(a) + At(b) + At(c)) * (1.0 / 3.0); }
};

// --- mushrooms ---------------------------------------------------------------------------------

struct MushroomShape {
    double height;  // top of the cap above the base
    double capRadius;
    double rimZ;                 // height of the cap's rim
    double lip;                  // how far the rim curls down
    double gillZ;                // where the gills meet the stem
    double stemTop, stemBottom;  // stem radii
    double lean;                 // sideways bend of the stem's top (x), units
};

struct Ring {
    double r, z, shift;  // radius, height, x offset of the ring's centre
};

// A mushroom standing at (cx, cy, baseZ) around segments angles, the top of its cap in topRings
// rings. Mapped: the cap top takes the upper rows of the mushroom texture as seen from above,
// the rest is unrolled around the stem (with a seam column of its own); unmapped: one smooth
// surface without seams.
void AddMushroom(Builder& b, V3 base, const MushroomShape& s, int segments, int topRings = 8) {
    std::vector<Ring> top, lower;
    for (int k = 1; k <= topRings; ++k) {
        const double phi = double(k) / topRings * (Pi / 2) * 0.97;
        const double dome = std::pow(std::cos(phi), 0.75);
        top.push_back({s.capRadius * std::sin(phi) / std::sin(Pi / 2 * 0.97),
                       s.rimZ + (s.height - s.rimZ) * dome, s.lean});
    }
    top.back().z = s.rimZ - s.lip * 0.3;
    lower.push_back(top.back());
    lower.push_back({s.capRadius * 0.93, s.rimZ - s.lip, s.lean});
    lower.push_back({s.capRadius * 0.55, s.gillZ + (s.rimZ - s.lip - s.gillZ) * 0.5, s.lean});
    lower.push_back({s.stemTop * 1.3, s.gillZ, s.lean});
    const int stemRings = 5;
    for (int k = 0; k < stemRings; ++k) {
        const double t = double(k) / (stemRings - 1);  // 0 at the top, 1 at the base
        const double z = s.gillZ * (1 - t) * 0.97;
        const double bulge = 1 + 0.25 * std::exp(-std::pow((1 - t) / 0.18, 2));
        const double r = (s.stemTop + (s.stemBottom - s.stemTop) * t) * bulge;
        lower.push_back({r, k == stemRings - 1 ? 0.0 : z, s.lean * (1 - t) * (1 - t)});
    }
    auto point = [&](const Ring& ring, double angle) {
        return V3{base.x + ring.shift + ring.r * std::cos(angle), base.y + ring.r * std::sin(angle),
                  base.z + ring.z};
    };
    const V3 below{base.x, base.y, base.z + s.rimZ - s.capRadius * 1.5};
    // Cap top: the apex and its rings.
    const double capV = double(MushroomCapRows - 1) / 255.0;
    const int apex = b.Vertex({base.x + s.lean, base.y, base.z + s.height}, 0.5, 0.5 * capV);
    std::vector<std::vector<int>> topIds;
    for (const Ring& ring : top) {
        std::vector<int> ids;
        for (int j = 0; j < segments; ++j) {
            const double a = 2 * Pi * j / segments;
            const double dx = ring.r / s.capRadius * std::cos(a), dy = ring.r / s.capRadius * std::sin(a);
            ids.push_back(b.Vertex(point(ring, a), 0.5 + 0.49 * dx, (0.5 + 0.49 * dy) * capV));
        }
        topIds.push_back(ids);
    }
    for (int j = 0; j < segments; ++j) {
        const int j1 = (j + 1) % segments;
        b.Tri(apex, topIds[0][size_t(j)], topIds[0][size_t(j1)], {0, 0, 1});
    }
    for (size_t i = 0; i + 1 < topIds.size(); ++i) {
        for (int j = 0; j < segments; ++j) {
            const int j1 = (j + 1) % segments;
            const int p = topIds[i][size_t(j)], q = topIds[i][size_t(j1)], r = topIds[i + 1][size_t(j1)],
                      t = topIds[i + 1][size_t(j)];
            b.Quad(p, q, r, t, b.Centroid(p, q, r) - below);
        }
    }
    // Underside and stem: unrolled with a seam when mapped, else closing on the cap's rim ring.
    const int columns = b.mapped ? segments + 1 : segments;
    std::vector<std::vector<int>> lowerIds;
    const double gillStart = double(MushroomCapRows) / 255.0, gillEnd = double(MushroomGillRow - 1) / 255.0;
    const double stemStart = double(MushroomGillRow) / 255.0, stemEnd = double(MushroomStemRow - 1) / 255.0;
    for (size_t i = 0; i < lower.size(); ++i) {
        if (i == 0 && !b.mapped) {
            lowerIds.push_back(topIds.back());
            continue;
        }
        double v;
        if (i < 4) {
            v = gillStart + (gillEnd - gillStart) * double(i) / 3.0;
        } else {
            v = stemStart + (stemEnd - stemStart) * double(i - 4) / double(lower.size() - 5);
        }
        std::vector<int> ids;
        for (int j = 0; j < columns; ++j) {
            const double a = 2 * Pi * j / segments;
            ids.push_back(b.Vertex(point(lower[i], a), double(j) / segments, v));
        }
        lowerIds.push_back(ids);
    }
    const V3 above{base.x, base.y, base.z + s.height * 2};
    for (size_t i = 0; i + 1 < lowerIds.size(); ++i) {
        for (int j = 0; j < segments; ++j) {
            const int j1 = b.mapped ? j + 1 : (j + 1) % segments;
            const int p = lowerIds[i][size_t(j)], q = lowerIds[i][size_t(j1)],
                      r = lowerIds[i + 1][size_t(j1)], t = lowerIds[i + 1][size_t(j)];
            const V3 c = b.Centroid(p, q, r);
            // The underside faces down and out, the stem straight out.
            const V3 outward = i < 3 ? c - above : V3{c.x - base.x - lower[i].shift, c.y - base.y, 0};
            b.Quad(p, q, r, t, outward);
        }
    }
}

// --- tracks ------------------------------------------------------------------------------------

// Keys every step ticks from 0 to last, values from f(frame).
template <typename F>
std::vector<Mesh3dsKey> Keys(int32_t last, int count, F f) {
    std::vector<Mesh3dsKey> keys;
    for (int k = 0; k < count; ++k) {
        const uint32_t frame = uint32_t(int64_t(last) * k / (count - 1));
        const V3 p = f(double(frame));
        keys.push_back({frame, float(p.x), float(p.y), float(p.z)});
    }
    return keys;
}

Mesh3dsNode Node(uint16_t kind, const std::string& name, std::vector<Mesh3dsKey> keys) {
    Mesh3dsNode node;
    node.kind = kind;
    node.name = name;
    node.position = std::move(keys);
    return node;
}

// The track the show builds from keys, to check a path the way the show will fly it.
Track ShowTrack(const std::vector<Mesh3dsKey>& keys, double ox = 0, double oy = 0, double oz = 0) {
    Track t;
    TrackInit(t, int32_t(keys.size()));
    for (const Mesh3dsKey& k : keys) TrackAddKey(t, int32_t(k.frame), 0.5, k.x - ox, k.y - oy, k.z - oz);
    TrackPrepare(t);
    return t;
}

void SetCamera(Mesh3dsScene& scene, const std::vector<Mesh3dsKey>& eye,
               const std::vector<Mesh3dsKey>& target) {
    scene.hasCamera = true;
    scene.camera = {eye[0].x, eye[0].y, eye[0].z, target[0].x, target[0].y, target[0].z, 0.0f, 50.0f};
    scene.hasKeyframer = true;
    scene.firstFrame = 0;
    scene.lastFrame = eye.back().frame;
    scene.nodes.push_back(Node(Node3dsCamera, scene.cameraName, eye));
    scene.nodes.push_back(Node(Node3dsTarget, scene.cameraName, target));
}

}  // namespace

// --- the shrooms scene -------------------------------------------------------------------------

// The scene is built in these units and then scaled up by ShroomsScale: the light's strength falls
// with the distance in whole units, so the larger the scene, the gentler its light from near to
// far. Least distances (building units) from the light to the caps and to the moss: from
// closer, the light burns them white.
constexpr double ShroomsScale = 1.5;
constexpr double LightCapClearance = 440;
constexpr double LightGroundClearance = 370;

// Every vertex, camera place and key of a scene times k.
void ScaleScene(Mesh3dsScene& scene, double k) {
    for (Mesh3dsObject& o : scene.objects) {
        for (auto& v : o.vertices) {
            for (float& c : v) c = float(c * k);
        }
    }
    for (float& c : scene.light) c = float(c * k);
    for (int i = 0; i < 6; ++i) scene.camera[size_t(i)] = float(scene.camera[size_t(i)] * k);
    for (Mesh3dsNode& n : scene.nodes) {
        for (Mesh3dsKey& key : n.position) {
            key.x = float(key.x * k);
            key.y = float(key.y * k);
            key.z = float(key.z * k);
        }
    }
}

Mesh3dsScene ShroomsScene() {
    Mesh3dsScene scene;
    // Object 0: a tall polished mushroom, environment-mapped by the show.
    Builder polished;
    polished.object.name = "Polished";
    AddMushroom(polished, {-360, 0, 0}, {600, 280, 420, 60, 330, 62, 82, -25}, 24);
    scene.objects.push_back(polished.object);
    // Object 1: a spotted mushroom on the moss, with the ground and the far wall around both.
    Builder spotted;
    spotted.mapped = true;
    spotted.object.name = "Spotted";
    AddMushroom(spotted, {360, 40, 0}, {470, 250, 330, 50, 250, 56, 74, 20}, 16);
    {
        const int segments = 16;
        const double radii[] = {0, 110, 240, 400, 600, 850, 1200, 1600, 2200, 3300, 6000};
        const int rings = int(sizeof radii / sizeof radii[0]);
        const double rim = radii[rings - 1];
        const double groundV0 = double(MushroomWallRow) / 255.0, groundV1 = 1.0;
        auto around = [&](double r, int j) {
            const double a = 2 * Pi * j / segments + 0.1;
            return V3{r * std::cos(a), r * std::sin(a), 0};
        };
        std::vector<std::vector<int>> ids;
        for (int i = 0; i < rings; ++i) {
            std::vector<int> row;
            const double v = groundV0 + (groundV1 - groundV0) * std::sqrt(radii[i] / rim);
            const int columns = i == 0 ? 1 : segments + 1;
            for (int j = 0; j < columns; ++j) {
                row.push_back(spotted.Vertex(around(radii[i], j), i == 0 ? 0.5 : double(j) / segments, v));
            }
            ids.push_back(row);
        }
        for (int j = 0; j < segments; ++j)
            spotted.Tri(ids[0][0], ids[1][size_t(j)], ids[1][size_t(j + 1)], {0, 0, 1});
        for (int i = 1; i + 1 < rings; ++i) {
            for (int j = 0; j < segments; ++j) {
                spotted.Quad(ids[size_t(i)][size_t(j)], ids[size_t(i)][size_t(j + 1)],
                             ids[size_t(i + 1)][size_t(j + 1)], ids[size_t(i + 1)][size_t(j)], {0, 0, 1});
            }
        }
        // The wall stands on the ground's rim and faces the middle: sky above a line of far hills.
        // The hills' outline is an edge of the faces, drawn sharp at any distance, where the
        // texture's rows would show as steps; the wall's top and foot keep to the rim's corners,
        // each side of the rim holding a few points of the outline.
        const int split = 3;  // outline points per side of the rim
        const int columns = segments * split;
        const double skyV = double(MushroomStemRow) / 255.0, hillV = double(MushroomHillRow) / 255.0,
                     footV = double(MushroomWallRow - 1) / 255.0;
        std::vector<int> top, line, foot;
        for (int j = 0; j <= segments; ++j) {
            const V3 p = around(rim, j);
            top.push_back(spotted.Vertex({p.x, p.y, 2600}, double(j) / segments, skyV));
            foot.push_back(spotted.Vertex({p.x, p.y, -10}, double(j) / segments, footV));
        }
        for (int j = 0; j <= columns; ++j) {
            const int side = std::min(j / split, segments - 1);
            const double f = double(j - side * split) / split;
            const V3 p = around(rim, side) * (1 - f) + around(rim, side + 1) * f;
            const double a = 2 * Pi * double(j) / columns;
            const double height = 640 + 150 * std::sin(2 * a + 0.7) + 110 * std::sin(5 * a + 2.1) +
                                  70 * std::sin(9 * a + 0.3) +
                                  140 * std::pow(std::max(0.0, std::sin(3 * a + 1.2)), 6.0);
            line.push_back(spotted.Vertex({p.x, p.y, height}, double(j) / columns, hillV));
        }
        for (int side = 0; side < segments; ++side) {
            const double a = 2 * Pi * (side + 0.5) / segments + 0.1;
            const V3 inward{-std::cos(a), -std::sin(a), 0};
            for (int k = 0; k < split; ++k) {
                const int j = side * split + k;
                spotted.Tri(line[size_t(j)], line[size_t(j + 1)],
                            top[size_t(k * 2 < split ? side : side + 1)], inward);
                spotted.Tri(line[size_t(j)], line[size_t(j + 1)],
                            foot[size_t(k * 2 < split ? side : side + 1)], inward);
            }
            const int middle = side * split + (split + 1) / 2;
            spotted.Tri(top[size_t(side)], top[size_t(side + 1)], line[size_t(middle)], inward);
            spotted.Tri(foot[size_t(side)], foot[size_t(side + 1)], line[size_t(middle)], inward);
        }
    }
    scene.objects.push_back(spotted.object);

    // The camera circles one and a quarter times, drawing closer and lower; it looks between the
    // two mushrooms, leaning towards each in turn.
    const int32_t last = ShroomsSceneTicks + TrackOverrun;
    auto eyeAt = [](double t) {
        const double f = t / ShroomsSceneTicks;
        const double angle = -Pi / 2 - 0.4 + 2 * Pi * 1.25 * f;
        const double radius = 1700 - 700 * f + 120 * std::sin(f * 9);
        const double height = 860 - 300 * f + 60 * std::sin(f * 7);
        return V3{radius * std::cos(angle), radius * std::sin(angle), height};
    };
    auto targetAt = [](double t) {
        const double f = t / ShroomsSceneTicks;
        return V3{260 * std::sin(f * 2 * Pi * 2.5), 30 * std::cos(f * 11), 260 + 50 * std::sin(f * 5)};
    };
    SetCamera(scene, Keys(last, 51, eyeAt), Keys(last, 51, targetAt));
    scene.nodes[0].hasRoll = true;
    scene.nodes[0].roll = Keys(last, 51, [](double t) { return V3{3 * std::sin(t / 230), 0, 0}; });
    // The light flies ahead of the camera, about halfway to the mushrooms, and wanders from side
    // to side and up and down: it lights the sides the camera sees, from the left and from the
    // right in turn, and its flare stays in view. The light's strength falls with distance only,
    // so it keeps some way off the caps (which it would burn white from close by) and off the
    // moss (where its pool would turn white).
    std::vector<V3> capPoints;
    for (const Mesh3dsObject* o : {&scene.objects[0], &spotted.object}) {
        for (const auto& v : o->vertices) {
            if (v[2] > 150 && std::hypot(v[0], v[1]) < 700) capPoints.push_back({v[0], v[1], v[2]});
        }
    }
    auto lightAt = [&](double t) {
        const V3 e = eyeAt(t), g = targetAt(t);
        const double reach = std::hypot(g.x - e.x, g.y - e.y);
        const V3 forward{(g.x - e.x) / reach, (g.y - e.y) / reach, 0};
        const V3 side{-forward.y, forward.x, 0};
        const double w = t / ShroomsSceneTicks * 2 * Pi;
        const double ahead = reach * (0.5 + 0.06 * std::sin(w * 5));
        V3 p = e + forward * ahead + side * (330 * std::sin(w * 3.5));
        // Up to a little above the line of sight, where the flare shows in the view's upper part.
        p.z = e.z + (g.z - e.z) * ahead / reach + ahead * (0.1 + 0.05 * std::sin(w * 4 + 1));
        // Off the caps: pushed sideways, away from the nearer mushroom's stem, until clear (so it
        // stays at the height where it shows).
        for (int pass = 0; pass < 40; ++pass) {
            V3 nearest{0, 0, 0};
            double best = 1e9;
            for (const V3& c : capPoints) {
                const double d = std::sqrt(Dot(p - c, p - c));
                if (d < best) {
                    best = d;
                    nearest = c;
                }
            }
            if (best >= LightCapClearance) break;
            const V3 stem = nearest.x < 0 ? V3{-360, 0, 0} : V3{360, 40, 0};
            const double away = std::max(1.0, std::hypot(p.x - stem.x, p.y - stem.y));
            p = p + V3{p.x - stem.x, p.y - stem.y, 0} * ((LightCapClearance - best + 5) / away);
        }
        p.z = std::max(p.z, LightGroundClearance);
        return p;
    };
    const std::vector<Mesh3dsKey> light = Keys(last, 51, lightAt);
    scene.hasLight = true;
    scene.light = {light[0].x, light[0].y, light[0].z};
    scene.nodes.push_back(Node(Node3dsLight, scene.lightName, light));
    ScaleScene(scene, ShroomsScale);
    return scene;
}

// --- the land scene ----------------------------------------------------------------------------
//
// An island in the sea with a river, a lake, three standing mushrooms and one that walks along
// the river, under a sky, flown over once. What it looks like is set here, at the top; the steps
// that build it follow.

namespace {

// The island: terrain tiles over -IslandHalf..IslandHalf on x and y, heights from the sea floor
// to the peaks.
constexpr double IslandHalf = 8000;
constexpr int TileCount = 8;  // tiles across
constexpr int TileQuads = 9;  // quads across a tile
constexpr double SeaFloor = -700;
constexpr double PeakHeight = 2400;
constexpr double IslandRadius = 7700;               // where the island's ground meets the sea floor, roughly
constexpr float HillHeight = 520, HillRange = 560;  // float: the heights are summed in float
constexpr double HillSize = 4200;
constexpr double PeakRise = 1170, RidgeSize = 5200;
// The river meanders along y = RiverSwing sin(x / RiverWave + RiverPhase) + RiverWiggle
// sin(x / RiverWiggleWave), in a valley RiverValley wide, down to RiverBed; the lake lies where
// it bends.
constexpr double RiverSwing = 1800, RiverWave = 2600, RiverPhase = 0.6, RiverWiggle = 700,
                 RiverWiggleWave = 900;
constexpr double RiverValley = 750, RiverBed = -250;
constexpr double LakeX = 1200, LakeY = 1900, LakeHalfX = 1500, LakeHalfY = 1100;

// The water sheen: cells over the open water, tried from fine to coarse until the quads fit one
// object. A cell whose ground lies wholly below OpenWaterBelow is open water.
constexpr int WaterCells[] = {20, 16, 14, 12, 10, 8};
constexpr double OpenWaterBelow = -60;
constexpr size_t MaxWaterVertices = 548;

// The mushrooms: three standing, one that walks along the river's north bank.
struct Placement {
    double x, y;
    double scale;
};
constexpr Placement Standing[3] = {{-2500, -4300, 1.1}, {1300, -1300, 0.9}, {-1600, -5300, 1.25}};
constexpr double StandingSink = 40;  // how far a standing mushroom's foot sits in the ground
constexpr double WalkerScale = 0.8;
constexpr double WalkerFromX = -3800, WalkerToX = 3400;   // the walk, west to east
constexpr double WalkerBank = 1050;                       // north of the river's middle
constexpr double WalkerHops = 14, WalkerHopHeight = 260;  // hops over the scene
constexpr int MushroomSegments = 16, MushroomTopRings = 6;

// The sky and the far sea: a sphere of SkyRadius around everything, seen from inside, in rings
// at these elevations (degrees) from the deepest sea ring to the last ring below the zenith.
constexpr double SkyRadius = 20000;
constexpr int SkySegments =
    40;  // narrow enough that the unweighted texture mapping keeps the horizon straight
constexpr double SkyElevations[] = {-50, -28, -14, -6, -2, 0, 2, 6, 12, 22, 36, 54, 72};

// The flight: it comes in high from the south-west and drops into the river valley, flies low
// along the river past the lake, turns south over the east of the island, sweeps back west low
// past the standing mushrooms, turns north and climbs until the whole island lies below. The
// waypoints are evenly spaced in time but not in distance, so the camera slows on the low passes
// and speeds up in the climbs; clearance is the height over the highest ground near the path.
struct Waypoint {
    double x, y, clearance;
};
constexpr Waypoint Route[] = {{-5600, -4200, 3400}, {-4600, -1900, 2300}, {-3500, -900, 1300},
                              {-2200, -600, 1150},  {-900, 300, 1150},    {300, 1500, 1250},
                              {1700, 2900, 1500},   {3100, 2300, 1700},   {4100, 700, 2100},
                              {3600, -1300, 1800},  {1900, -2700, 1250},  {300, -3400, 1150},
                              {-1300, -3500, 1150}, {-3000, -3100, 1600}, {-3700, -900, 2700},
                              {-2600, 1500, 4000},  {-800, 2500, 5000},   {900, 1900, 5500}};
constexpr int RouteCount = int(sizeof Route / sizeof Route[0]);
constexpr int FlightKeys = 51;
constexpr double LookAhead = 0.08;               // of the flight
constexpr double ViewClearance = 2100;           // least distance from the camera to any ground
constexpr double WalkerClearance = 2600;         // least distance across the ground, camera to walker
constexpr double BankFactor = 1.2, MaxBank = 6;  // degrees of roll per degree of turn, at most

// The grid's lines lie evenly over the island and further and further apart over the sea floor
// towards the border, where the ground is flat: the faces go where the camera flies near the
// hills. Spacing at x: GridSpacing(x) times a common factor, found so that the lines fill the
// terrain exactly.
double GridSpacing(double x) {
    const double beyond = std::max(0.0, std::fabs(x) - 5000) / 1500;
    return 1 + beyond * beyond;
}
double GridLine(int k) {
    static std::vector<double> lines;
    if (lines.empty()) {
        // Lines at equal steps of the integral of 1 / spacing from -IslandHalf.
        const int steps = 160000;
        std::vector<double> integral(size_t(steps) + 1, 0);
        for (int i = 0; i < steps; ++i) {
            const double x = -IslandHalf + (i + 0.5) * 2 * IslandHalf / steps;
            integral[size_t(i) + 1] = integral[size_t(i)] + 1 / GridSpacing(x);
        }
        const int n = TileCount * TileQuads;
        size_t i = 0;
        for (int line = 0; line <= n; ++line) {
            const double want = integral.back() * line / n;
            while (i + 1 < integral.size() && integral[i + 1] < want) ++i;
            const double f =
                i + 1 < integral.size() ? (want - integral[i]) / (integral[i + 1] - integral[i]) : 0;
            lines.push_back(-IslandHalf + (double(i) + f) * 2 * IslandHalf / steps);
        }
        lines.front() = -IslandHalf;
        lines.back() = IslandHalf;
    }
    return lines[size_t(k)];
}

// The river's middle at x.
double RiverCentre(double x) {
    return RiverSwing * std::sin(x / RiverWave + RiverPhase) + RiverWiggle * std::sin(x / RiverWiggleWave);
}

// Distance from (x, y) to the river.
double RiverDistance(double x, double y) {
    const double centre = RiverCentre(x);
    return std::fabs(y - centre) * 0.9;
}

double Ground(double x, double y) {
    const double d =
        std::hypot(x, y * 1.1) / IslandRadius + 0.12 * Fbm(float(x / 3000), float(y / 3000), 91, 3);
    const double island = Smoothstep(1.0f, 0.7f, float(d));
    // Broad shapes only: the ground is drawn in faces some 180 units across, each in one light
    // level, so any bend sharper than a few faces would show as facets: hills of two octaves
    // (the third bent the slopes face by face), and ridges rounded over several faces (a soft
    // fold instead of a crease) for the same reason.
    const double hills = HillHeight + HillRange * Fbm(float(x / HillSize), float(y / HillSize), 92, 2);
    const double fold = Fbm(float(x / RidgeSize + 3), float(y / RidgeSize), 93, 3);
    constexpr double Round = 0.014;
    const double ridge = (1.0 - std::sqrt(fold * fold + Round) * 2.2) / (1.0 - std::sqrt(Round) * 2.2);
    const double peaks =
        PeakRise * std::pow(std::max(0.0, ridge), 2.5) * Smoothstep(0.1f, 0.5f, float(1 - d));
    double h = hills + peaks;
    // The river valley and a lake where it bends.
    const double river = std::exp(-std::pow(RiverDistance(x, y) / RiverValley, 2));
    const double lake =
        std::exp(-(std::pow((x - LakeX) / LakeHalfX, 2) + std::pow((y - LakeY) / LakeHalfY, 2)));
    const double carve = std::max(river, lake);
    h = h * (1 - carve) + RiverBed * carve;
    return SeaFloor + (h - SeaFloor) * island;
}

// The height band of the land texture for a height.
double Band(double z) {
    if (z < 0) return std::max(0.0, LandShoreBand * (1 + z / -SeaFloor));
    return std::min(1.0, LandShoreBand + (1 - LandShoreBand) * z / PeakHeight);
}

// The walking mushroom's way along the river's north bank, from s = 0 (west) to 1 (east),
// hopping as the scene's time t goes on.
V3 WalkerPath(double s, double t) {
    const double x = WalkerFromX + (WalkerToX - WalkerFromX) * s;
    const double centre = RiverCentre(x);
    const double y = centre + WalkerBank;
    const double hop = std::fabs(std::sin(t / LandSceneTicks * Pi * WalkerHops)) * WalkerHopHeight;
    return {x, y, std::max(0.0, Ground(x, y)) + hop};
}

MushroomShape LandShape(double scale) {
    return {1000 * scale, 560 * scale, 700 * scale, 110 * scale,
            560 * scale,  120 * scale, 160 * scale, 30 * scale};
}

// The ground, or the top of a standing mushroom near (x, y), for keeping the camera clear.
double Obstacle(double x, double y) {
    double h = Ground(x, y);
    for (const Placement& p : Standing) {
        const MushroomShape s = LandShape(p.scale);
        if (std::hypot(x - p.x, y - p.y) < s.capRadius + 500) h = std::max(h, Ground(p.x, p.y) + s.height);
    }
    return h;
}

// Objects 0..63: terrain tiles, row by row.
void AddTerrain(Mesh3dsScene& scene) {
    for (int ty = 0; ty < TileCount; ++ty) {
        for (int tx = 0; tx < TileCount; ++tx) {
            Builder b;
            b.mapped = true;
            char name[16];
            std::snprintf(name, sizeof name, "Land%02d", ty * TileCount + tx);
            b.object.name = name;
            std::vector<int> ids;
            for (int j = 0; j <= TileQuads; ++j) {
                for (int i = 0; i <= TileQuads; ++i) {
                    const double x = GridLine(tx * TileQuads + i), y = GridLine(ty * TileQuads + j);
                    const double z = Ground(x, y);
                    // v runs along the diagonal and takes half the texture per tile, so tiles
                    // meet where the pattern repeats.
                    const double v = (double(i) + double(j)) / (2.0 * TileQuads) *
                                     (double(2 * LandPeriodRows - 1) / 255.0);
                    ids.push_back(b.Vertex({x, y, z}, Band(z), v));
                }
            }
            for (int j = 0; j < TileQuads; ++j) {
                for (int i = 0; i < TileQuads; ++i) {
                    const int a = ids[size_t(j * (TileQuads + 1) + i)],
                              c = ids[size_t((j + 1) * (TileQuads + 1) + i + 1)];
                    const int b1 = ids[size_t(j * (TileQuads + 1) + i + 1)],
                              d = ids[size_t((j + 1) * (TileQuads + 1) + i)];
                    // Alternate the diagonal so the faces follow the slopes evenly.
                    if ((i + j) % 2 == 0) {
                        b.Tri(a, b1, c, {0, 0, 1});
                        b.Tri(a, c, d, {0, 0, 1});
                    } else {
                        b.Tri(a, b1, d, {0, 0, 1});
                        b.Tri(b1, c, d, {0, 0, 1});
                    }
                }
            }
            scene.objects.push_back(b.object);
        }
    }
}

// Object 64: a sheen on the open water, one quad with one period of the water pattern per cell
// wherever the ground lies wholly under the water line (the shallows are coloured by the land
// texture's lowest bands, so no land is drawn over by a water quad sorted in front of it). Cells
// next to the coast or at the island's border take the fading copy of the pattern, turned to
// fade towards that side, so the sheen has no hard edge.
void AddWaterSheen(Mesh3dsScene& scene) {
    Builder b;
    b.mapped = true;
    b.object.name = "Water";
    const double v0 = double(WaterSheenRow) / 255.0, v1 = 1.0;
    for (int cells : WaterCells) {
        b.object.vertices.clear();
        b.object.mapping.clear();
        b.object.faces.clear();
        const double size = 2 * IslandHalf / cells;
        std::vector<char> open(size_t(cells) * cells, 0);
        for (int cy = 0; cy < cells; ++cy) {
            for (int cx = 0; cx < cells; ++cx) {
                const double x0 = -IslandHalf + cx * size, y0 = -IslandHalf + cy * size;
                double highest = -1e9;
                for (int sy = 0; sy <= 8; ++sy) {
                    for (int sx = 0; sx <= 8; ++sx)
                        highest = std::max(highest, Ground(x0 + size * sx / 8, y0 + size * sy / 8));
                }
                open[size_t(cy * cells + cx)] = highest < OpenWaterBelow;
            }
        }
        auto isOpen = [&](int cx, int cy) {
            return cx >= 0 && cy >= 0 && cx < cells && cy < cells && open[size_t(cy * cells + cx)];
        };
        for (int cy = 0; cy < cells; ++cy) {
            for (int cx = 0; cx < cells; ++cx) {
                if (!isOpen(cx, cy)) continue;
                const double x0 = -IslandHalf + cx * size, y0 = -IslandHalf + cy * size;
                // Corners in the order (x0, y0), (x1, y0), (x1, y1), (x0, y1); the pattern's
                // u across the cell from 0 to 0.5, or from 0.5 to 1 towards an edge.
                double us[4] = {0, 0.5, 0.5, 0}, vs[4] = {v0, v0, v1, v1};
                if (!isOpen(cx - 1, cy)) {
                    us[0] = us[3] = 1;
                    us[1] = us[2] = 0.5;
                } else if (!isOpen(cx + 1, cy)) {
                    us[0] = us[3] = 0.5;
                    us[1] = us[2] = 1;
                } else if (!isOpen(cx, cy - 1) || !isOpen(cx, cy + 1)) {
                    const bool low = !isOpen(cx, cy - 1);
                    us[0] = us[1] = low ? 1 : 0.5;
                    us[2] = us[3] = low ? 0.5 : 1;
                    vs[0] = vs[3] = v0;
                    vs[1] = vs[2] = v1;
                }
                const int a = b.Vertex({x0, y0, 0}, us[0], vs[0]),
                          c = b.Vertex({x0 + size, y0, 0}, us[1], vs[1]);
                const int d = b.Vertex({x0 + size, y0 + size, 0}, us[2], vs[2]),
                          e = b.Vertex({x0, y0 + size, 0}, us[3], vs[3]);
                b.Quad(a, c, d, e, {0, 0, 1});
            }
        }
        if (b.object.vertices.size() <= MaxWaterVertices) break;
    }
    scene.objects.push_back(b.object);
}

// Objects 65..68: the mushrooms; 65 walks along the river on its own track (AddWalkerTrack).
// Returns where the walker is built.
V3 AddMushrooms(Mesh3dsScene& scene) {
    const V3 walkerStart = WalkerPath(0, 0);
    {
        Builder b;
        b.mapped = true;
        b.object.name = "Walker";
        AddMushroom(b, walkerStart, LandShape(WalkerScale), MushroomSegments, MushroomTopRings);
        scene.objects.push_back(b.object);
    }
    for (int k = 0; k < 3; ++k) {
        Builder b;
        b.mapped = true;
        b.object.name = "Grower" + std::to_string(k + 1);
        const Placement& p = Standing[k];
        AddMushroom(b, {p.x, p.y, Ground(p.x, p.y) - StandingSink}, LandShape(p.scale), MushroomSegments,
                    MushroomTopRings);
        scene.objects.push_back(b.object);
    }
    return walkerStart;
}

// Object 69: the sky and the far sea, a sphere around everything seen from inside.
void AddSky(Mesh3dsScene& scene) {
    Builder b;
    b.mapped = true;
    b.object.name = "Sky";
    const double radius = SkyRadius;
    const int segments = SkySegments;
    const double* const elevations = SkyElevations;
    const int rings = int(sizeof SkyElevations / sizeof SkyElevations[0]);
    std::vector<std::vector<int>> ids;
    for (int i = 0; i < rings; ++i) {
        const double e = elevations[i] * Pi / 180;
        // More of the sky's rows near the horizon, where the camera looks.
        double v;
        if (elevations[i] >= 0) {
            v = (1 - std::sqrt(elevations[i] / 90.0)) * (double(WaterSkyRows - 1) / 255.0);
        } else {
            const double seaTop = double(WaterSkyRows) / 255.0, seaBottom = double(WaterSheenRow - 1) / 255.0;
            v = seaTop + (-elevations[i] / 50.0) * (seaBottom - seaTop);
        }
        std::vector<int> row;
        for (int j = 0; j <= segments; ++j) {
            const double a = 2 * Pi * j / segments;
            row.push_back(b.Vertex({radius * std::cos(e) * std::cos(a), radius * std::cos(e) * std::sin(a),
                                    radius * std::sin(e)},
                                   double(j) / segments, v));
        }
        ids.push_back(row);
    }
    for (int i = 0; i + 1 < rings; ++i) {
        for (int j = 0; j < segments; ++j) {
            const int p = ids[size_t(i)][size_t(j)], q = ids[size_t(i)][size_t(j + 1)],
                      r = ids[size_t(i + 1)][size_t(j + 1)], t = ids[size_t(i + 1)][size_t(j)];
            b.Quad(p, q, r, t, V3{0, 0, 0} - b.Centroid(p, q, r));
        }
    }
    const int zenith = b.Vertex({0, 0, radius}, 0.5, 0);
    for (int j = 0; j < segments; ++j) {
        const int p = ids[size_t(rings - 1)][size_t(j)], q = ids[size_t(rings - 1)][size_t(j + 1)];
        b.Tri(p, q, zenith, V3{0, 0, 0} - b.Centroid(p, q, zenith));
    }
    scene.objects.push_back(b.object);
}

// The route at f from 0 to 1: Catmull-Rom through the waypoints.
Waypoint RouteAt(double f) {
    const double s = std::clamp(f, 0.0, 1.0) * (RouteCount - 1);
    const int i = std::min(int(s), RouteCount - 2);
    const double t = s - i;
    auto at = [&](int k) { return Route[std::clamp(k, 0, RouteCount - 1)]; };
    const Waypoint p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
    auto cr = [&](double a, double b, double c, double d) {
        return 0.5 * ((2 * b) + (-a + c) * t + (2 * a - 5 * b + 4 * c - d) * t * t +
                      (-a + 3 * b - 3 * c + d) * t * t * t);
    };
    return Waypoint{cr(p0.x, p1.x, p2.x, p3.x), cr(p0.y, p1.y, p2.y, p3.y),
                    cr(p0.clearance, p1.clearance, p2.clearance, p3.clearance)};
}

// The highest ground (or standing mushroom) near a point of the path.
double GroundNear(double x, double y) {
    double h = 0;
    for (int k = 0; k < 9; ++k) {
        const double a = 2 * Pi * k / 8;
        const double r = k == 8 ? 0 : 500;
        h = std::max(h, Obstacle(x + r * std::cos(a), y + r * std::sin(a)));
    }
    return h;
}

// Where the camera is at tick t of a flight that ends at last.
V3 EyeAt(double t, int32_t last) {
    const Waypoint w = RouteAt(t / last);
    return V3{w.x, w.y, GroundNear(w.x, w.y) + w.clearance};
}

// Where it looks: ahead along its own path and in towards the island's middle, down on the land
// rather than out to sea.
V3 TargetAt(double t, int32_t last) {
    // Look along the path, a little ahead, tipped down by about a sixth of the way ahead.
    const double ahead = std::min(1.0, t / last + LookAhead);
    const Waypoint w = RouteAt(ahead);
    const V3 e = EyeAt(t, last);
    const double reach = std::max(1500.0, std::hypot(w.x - e.x, w.y - e.y));
    const V3 dir{(w.x - e.x) / reach, (w.y - e.y) / reach, 0};
    // Turned in towards the island's middle the further out the camera is, so that the view
    // holds land and not open sea.
    const double out = std::hypot(e.x, e.y);
    const double inward = 0.8 * Smoothstep(1000.0f, 4000.0f, float(out));
    double lx = dir.x - inward * e.x / std::max(out, 1.0), ly = dir.y - inward * e.y / std::max(out, 1.0);
    const double l = std::max(1e-6, std::hypot(lx, ly));
    lx /= l;
    ly /= l;
    // Tipped down the more the higher the camera flies; steeply in the climb at the end, which
    // looks down on the island and not out to sea.
    const double dip = 0.34 + 0.00005 * (e.z - 1500) + 0.00012 * std::max(0.0, e.z - 3800);
    return V3{e.x + lx * 3000, e.y + ly * 3000, e.z - 3000 * dip};
}

// The walker keeps its distance: seen from above as the camera flies over, a mushroom fills the
// lower view. Its walk along the bank is scheduled (by dynamic programming over the places it can
// reach every 20 ticks, never backwards) to stay as close as it can to an even walk while keeping
// WalkerClearance from the camera's ground track, which LiftFlight leaves as it is. The result:
// how far along the walk (0..1) the walker is every 20 ticks.
constexpr int32_t WalkStep = 20;
std::vector<double> ScheduleWalk(const std::vector<Mesh3dsKey>& eye, int32_t last) {
    std::vector<double> walkerS;
    const int32_t step = WalkStep;
    const int steps = last / step + 2, places = 201, reach = 2;
    const Track flight = ShowTrack(eye);
    std::vector<double> cost(size_t(steps) * places, 1e30);
    std::vector<int> from(size_t(steps) * places, 0);
    auto stepCost = [&](int i, int k) {
        const double t = double(i) * step, s = double(k) / (places - 1);
        double x = 0, y = 0, z = 0;
        TrackEval(flight, int32_t(std::min<double>(t, last - 1)), x, y, z);
        const V3 w = WalkerPath(s, t);
        const double gap = std::max(0.0, WalkerClearance - std::hypot(w.x - x, w.y - y));
        const double even = s - std::min(1.0, t / LandSceneTicks);
        return even * even + gap * gap * 1e-3;
    };
    for (int k = 0; k < places; ++k) cost[size_t(k)] = stepCost(0, k) + double(k) * 1e-3;
    for (int i = 1; i < steps; ++i) {
        for (int k = 0; k < places; ++k) {
            const double here = stepCost(i, k);
            for (int d = 0; d <= reach; ++d) {
                const int j = k - d;
                if (j < 0) continue;
                const double c = cost[size_t((i - 1) * places + j)] + here + d * d * 1e-5;
                if (c < cost[size_t(i * places + k)]) {
                    cost[size_t(i * places + k)] = c;
                    from[size_t(i * places + k)] = j;
                }
            }
        }
    }
    int k = 0;
    for (int j = 1; j < places; ++j) {
        if (cost[size_t((steps - 1) * places + j)] < cost[size_t((steps - 1) * places + k)]) k = j;
    }
    walkerS.assign(size_t(steps), 0);
    for (int i = steps - 1; i >= 0; --i) {
        walkerS[size_t(i)] = double(k) / (places - 1);
        if (i > 0) k = from[size_t(i * places + k)];
    }
    return walkerS;
}

// Where the walker is at tick t of its scheduled walk.
V3 WalkerAt(const std::vector<double>& walkerS, double t) {
    const double f = std::clamp(t / WalkStep, 0.0, double(walkerS.size() - 1));
    const size_t i = std::min(size_t(f), walkerS.size() - 2);
    const double s = walkerS[i] + (walkerS[i + 1] - walkerS[i]) * (f - double(i));
    return WalkerPath(s, t);
}

// The show flies a curve through the keys; lift keys wherever that curve comes near the ground
// or the walker.
void LiftFlight(std::vector<Mesh3dsKey>& eye, const std::vector<double>& walkerS, int32_t last) {
    for (int pass = 0; pass < 20; ++pass) {
        const Track t = ShowTrack(eye);
        bool changed = false;
        for (int32_t frame = 0; frame < last; ++frame) {
            double x = 0, y = 0, z = 0;
            TrackEval(t, frame, x, y, z);
            // Keep clear of the walking mushroom too, wherever it is at this tick.
            const V3 walker = WalkerAt(walkerS, frame);
            const MushroomShape walkerShape = LandShape(WalkerScale);
            double need = Obstacle(x, y) + 450;
            // The light rides with the camera and burns ground that faces it from close by to
            // white: keep every bit of ground some way off.
            for (int k = 0; k < 16; ++k) {
                const double a = 2 * Pi * k / 8;
                const double r = k < 8 ? 1000 : 1900;
                const double gx = x + r * std::cos(a), gy = y + r * std::sin(a);
                need = std::max(need, Ground(gx, gy) + std::sqrt(ViewClearance * ViewClearance - r * r));
            }
            if (std::hypot(x - walker.x, y - walker.y) < walkerShape.capRadius + 900) {
                need = std::max(need, walker.z + walkerShape.height + 700);
            }
            if (z < need) {
                const int k =
                    std::clamp(int(std::lround(double(frame) / last * (FlightKeys - 1))), 0, FlightKeys - 1);
                eye[size_t(k)].z += float(need - z + 50);
                changed = true;
                frame = (k + 1) * last / (FlightKeys - 1);
            }
        }
        if (!changed) break;
    }
}

// Banking into the turns.
void AddBanking(Mesh3dsScene& scene, int32_t last) {
    Mesh3dsNode& camera = scene.nodes[0];
    camera.hasRoll = true;
    camera.roll = Keys(last, FlightKeys, [&](double t) {
        const Waypoint a = RouteAt(t / last), b = RouteAt(std::min(1.0, t / last + 0.02)),
                       c = RouteAt(std::min(1.0, t / last + 0.04));
        const double h1 = std::atan2(b.y - a.y, b.x - a.x), h2 = std::atan2(c.y - b.y, c.x - b.x);
        double turn = h2 - h1;
        while (turn > Pi) turn -= 2 * Pi;
        while (turn < -Pi) turn += 2 * Pi;
        return V3{std::clamp(-turn * 180 / Pi * BankFactor, -MaxBank, MaxBank), 0, 0};
    });
}

// The walker's own path. The show stores object keys relative to the object's box centre (halved
// in whole units, as it rounds the vertices), so each key names where that centre goes: the
// centre as built plus the walk so far.
void AddWalkerTrack(Mesh3dsScene& scene, V3 walkerStart, const std::vector<double>& walkerS, int32_t last) {
    const Mesh3dsObject& walker = scene.objects[65];
    double centre[3];
    for (int axis = 0; axis < 3; ++axis) {
        long lo = 10000000, hi = -10000000;
        for (const auto& v : walker.vertices) {
            const long c = std::lrint(v[size_t(axis)]);
            lo = std::min(lo, c);
            hi = std::max(hi, c);
        }
        centre[axis] = double(lo + (hi - lo) / 2);
    }
    scene.nodes.push_back(Node(Node3dsObject, "Walker", Keys(last, FlightKeys, [&](double t) {
                                   const V3 at = WalkerAt(walkerS, t);
                                   return V3{centre[0] + at.x - walkerStart.x,
                                             centre[1] + at.y - walkerStart.y,
                                             centre[2] + at.z - walkerStart.z};
                               })));
}

}  // namespace

Mesh3dsScene LandScene() {
    Mesh3dsScene scene;
    AddTerrain(scene);                           // objects 0..63
    AddWaterSheen(scene);                        // 64
    const V3 walkerStart = AddMushrooms(scene);  // 65..68
    AddSky(scene);                               // 69
    const int32_t last = LandSceneTicks + TrackOverrun;
    std::vector<Mesh3dsKey> eye = Keys(last, FlightKeys, [&](double t) { return EyeAt(t, last); });
    const std::vector<Mesh3dsKey> target =
        Keys(last, FlightKeys, [&](double t) { return TargetAt(t, last); });
    const std::vector<double> walk = ScheduleWalk(eye, last);
    LiftFlight(eye, walk, last);
    SetCamera(scene, eye, target);
    AddBanking(scene, last);
    AddWalkerTrack(scene, walkerStart, walk, last);
    return scene;
}

// --- the greetings -----------------------------------------------------------------------------

namespace {
// Banners stand side by side on an arc of this circle and face its middle. The scene lights
// them from the camera with a strength that falls with distance, so they are sized for a camera
// that stays close: at about 540 units a banner fills most of the view's height and its colours
// show at their own brightness. They stand just far enough apart that a banner's neighbours
// stay out of view while it is read, and close enough that the next one comes into view as the
// camera turns away from the last: the scene clears to black, and there is never nothing to see.
constexpr double BannerRing = 1000;
constexpr double BannerWidth = 380, BannerHeight = 316;
constexpr double BannerView = 535;      // the camera's distance while it reads a banner
constexpr double BannerSpacing = 0.56;  // radians of the ring from one banner's middle to the next
double BannerAngle(int k) { return Pi / 2 - k * BannerSpacing; }
}  // namespace

Mesh3dsScene GreetingsScene() {
    Mesh3dsScene scene;
    for (int k = 0; k < 4; ++k) {
        Builder b;
        b.mapped = true;
        b.object.name = "Thanks" + std::to_string(k + 1);
        const int across = 20, down = 14;
        const double angle = BannerAngle(k);
        const double span = BannerWidth / BannerRing;  // radians of the ring the banner covers
        std::vector<int> ids;
        for (int j = 0; j <= down; ++j) {
            for (int i = 0; i <= across; ++i) {
                const double u = double(i) / across, v = double(j) / down;
                // A gentle wave across the cloth, stronger towards the free edge.
                const double wave =
                    20 * std::sin(u * Pi * 2.2 + k) * (0.4 + 0.6 * u) + 8 * std::sin(v * Pi * 1.5 + u * 3);
                const double a = angle + (u - 0.5) * span;
                const double r = BannerRing + wave;
                const double z = BannerHeight * (0.5 - v) + 10 * std::sin(u * Pi * 3 + k * 2);
                ids.push_back(b.Vertex({r * std::cos(a), r * std::sin(a), z}, 1 - u, v));
            }
        }
        for (int j = 0; j < down; ++j) {
            for (int i = 0; i < across; ++i) {
                const int p = ids[size_t(j * (across + 1) + i)], q = ids[size_t(j * (across + 1) + i + 1)];
                const int r = ids[size_t((j + 1) * (across + 1) + i + 1)],
                          t = ids[size_t((j + 1) * (across + 1) + i)];
                const V3 c = b.Centroid(p, q, r);
                b.Quad(p, q, r, t, V3{-c.x, -c.y, 0});
            }
        }
        scene.objects.push_back(b.object);
    }
    // The camera stands inside the ring, close to one banner at a time; between two banners it
    // turns quickly, drawing back a little on the way, so that every banner is read near and lit
    // for most of its quarter of the scene and both show while it turns.
    const int32_t last = GreetingsSceneTicks + TrackOverrun;
    const double segment = double(GreetingsSceneTicks) / 4;
    const double swing = 60;  // ticks from a turn's middle to its ends
    auto facing = [&](double t) {
        double a = BannerAngle(0);
        for (int k = 1; k < 4; ++k)
            a -= Smoothstep(float(k * segment - swing), float(k * segment + swing), float(t)) * BannerSpacing;
        return a;
    };
    auto distance = [&](double t) {
        // Out of the white from a little further, then a slow breath in and out per banner and
        // a step back at each turn.
        double d =
            BannerView + 12 * std::cos(2 * Pi * t / segment) + 200 * (1 - Smoothstep(0.0f, 150.0f, float(t)));
        for (int k = 1; k < 4; ++k) d += 170 * std::exp(-std::pow((t - k * segment) / (swing * 0.8), 2));
        return d;
    };
    auto eyeAt = [&](double t) {
        const double a = facing(t), d = distance(t);
        const double sway = 0.08 * std::sin(t / 70);
        return V3{(BannerRing - d) * std::cos(a + sway), (BannerRing - d) * std::sin(a + sway),
                  25 * std::sin(t / 90)};
    };
    auto targetAt = [&](double t) {
        const double a = facing(t);
        return V3{BannerRing * std::cos(a), BannerRing * std::sin(a), 0};
    };
    SetCamera(scene, Keys(last, 51, eyeAt), Keys(last, 51, targetAt));
    // A slow sway. The file needs a roll track of its own in any case: the show loads this
    // scene after the land scene without resetting the camera, so without one the land scene's
    // banking would carry over.
    Mesh3dsNode& camera = scene.nodes[0];
    camera.hasRoll = true;
    camera.roll = Keys(last, 51, [](double t) { return V3{4 * std::sin(t / 160), 0, 0}; });
    return scene;
}
