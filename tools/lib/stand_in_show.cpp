// tools/lib/stand_in_show.cpp: pattern pictures and simple solids, at the show's sizes.
#include "lib/stand_in_show.h"

#include <array>
#include <cmath>

#include "lib/files.h"
#include "lib/pcx_writer.h"
#include "lib/tga_writer.h"
#include "show/members.h"

namespace {

// Seeds every pattern from the name: each byte is XORed in, then the value is multiplied. Equal
// names give equal seeds, and an empty name returns the starting value. Bytes are read as unsigned
// char so that high characters are not sign-extended.
uint32_t NameHash(const std::string& name) {
    uint32_t h = 2166136261u;
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    return h;
}

using Point = std::array<float, 3>;

// Plain vector arithmetic, used only to choose the winding of faces.
Point Sub(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Point Cross(const Point& a, const Point& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float Dot(const Point& a, const Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A face whose (b - a) x (c - a) points along outward, the side the show draws.
void AddFace(Mesh3dsObject& object, uint16_t a, uint16_t b, uint16_t c, const Point& outward) {
    // The winding comes from the right-hand cross product of the two edges from a. Swapping b and
    // c reverses it when the normal points against outward; a normal exactly perpendicular to
    // outward keeps the given order. a, b and c must index existing vertices.
    const Point& pa = object.vertices[a];
    const Point normal = Cross(Sub(object.vertices[b], pa), Sub(object.vertices[c], pa));
    if (Dot(normal, outward) < 0) std::swap(b, c);
    object.faces.push_back({a, b, c});
}

// Averages the listed corners, which must not be empty, or the division by the count fails.
Point Centroid(const Mesh3dsObject& object, std::initializer_list<uint16_t> corners) {
    Point sum{0, 0, 0};
    for (uint16_t k : corners)
        for (int i = 0; i < 3; i++) sum[i] += object.vertices[k][i];
    for (float& s : sum) s /= static_cast<float>(corners.size());
    return sum;
}

// A closed box; mapping spans the box in x (u) and z (v).
Mesh3dsObject Box(const std::string& name, const Point& lo, const Point& hi) {
    Mesh3dsObject box;
    box.name = name;
    // Bit 4 of k picks the x bound, bit 2 the y bound and bit 1 the z bound. For example, k = 5 is
    // (hi x, lo y, hi z), mapped to (1, 1).
    for (int k = 0; k < 8; k++) {
        const Point p = {(k & 4) ? hi[0] : lo[0], (k & 2) ? hi[1] : lo[1], (k & 1) ? hi[2] : lo[2]};
        box.vertices.push_back(p);
        box.mapping.push_back({(k & 4) ? 1.0f : 0.0f, (k & 1) ? 1.0f : 0.0f});
    }
    const Point centre = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
    // Each side: the four corners with one coordinate bit fixed.
    const uint16_t sides[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                  {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    // Each side lists its corners in cycle order, so (s0, s1, s2) and (s0, s2, s3) split the quad
    // along the s0 to s2 diagonal. Outward is the side's centre minus the box centre.
    for (const auto& s : sides) {
        const Point out = Sub(Centroid(box, {s[0], s[1], s[2], s[3]}), centre);
        AddFace(box, s[0], s[1], s[2], out);
        AddFace(box, s[0], s[2], s[3], out);
    }
    return box;
}

// Eight faces round a centre: the mushroom's cap.
Mesh3dsObject Octahedron(const std::string& name, const Point& centre, float radius) {
    Mesh3dsObject solid;
    solid.name = name;
    // The vertices are pushed as +x, -x, +y, -y, +z, -z, so indices 0 and 1 lie on x, 2 and 3 on
    // y, and 4 and 5 on z. Mapping projects x and z onto 0..1, so radius must not be zero.
    for (int axis = 0; axis < 3; axis++) {
        for (float sign : {1.0f, -1.0f}) {
            Point p = centre;
            p[axis] += sign * radius;
            solid.vertices.push_back(p);
            solid.mapping.push_back(
                {0.5f + 0.5f * (p[0] - centre[0]) / radius, 0.5f + 0.5f * (p[2] - centre[2]) / radius});
        }
    }
    // Each face takes one vertex from each axis, which gives all eight faces of the solid.
    for (uint16_t x : {0, 1})
        for (uint16_t y : {2, 3})
            for (uint16_t z : {4, 5}) AddFace(solid, x, y, z, Sub(Centroid(solid, {x, y, z}), centre));
    return solid;
}

// A flat square facing up (+z).
Mesh3dsObject Tile(const std::string& name, float x0, float y0, float side, float z) {
    Mesh3dsObject tile;
    tile.name = name;
    tile.vertices = {{x0, y0, z}, {x0 + side, y0, z}, {x0, y0 + side, z}, {x0 + side, y0 + side, z}};
    tile.mapping = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // The edges (side, 0, 0) and (0, side, 0) already cross to +z, so neither face is swapped.
    AddFace(tile, 0, 1, 2, {0, 0, 1});
    AddFace(tile, 1, 3, 2, {0, 0, 1});
    return tile;
}

// The node keeps its default position track, which is written even when keys is empty, and has no
// roll track.
Mesh3dsNode PositionNode(uint16_t kind, const std::string& name, std::vector<Mesh3dsKey> keys) {
    Mesh3dsNode node;
    node.kind = kind;
    node.name = name;
    node.position = std::move(keys);
    return node;
}

// Turns on both the camera and the keyframer. It pushes the camera node before a target node of
// the same name. A roll track is added only when there are roll keys, so an empty list leaves the
// camera with none.
void AddCamera(Mesh3dsScene& scene, const std::array<float, 8>& camera, std::vector<Mesh3dsKey> eyeKeys,
               std::vector<Mesh3dsKey> targetKeys, std::vector<Mesh3dsKey> rollKeys) {
    scene.hasCamera = true;
    scene.camera = camera;
    scene.hasKeyframer = true;
    Mesh3dsNode eye = PositionNode(Node3dsCamera, scene.cameraName, std::move(eyeKeys));
    if (!rollKeys.empty()) {
        eye.hasRoll = true;
        eye.roll = std::move(rollKeys);
    }
    scene.nodes.push_back(eye);
    scene.nodes.push_back(PositionNode(Node3dsTarget, scene.cameraName, std::move(targetKeys)));
}

StandInFile Picture(const std::string& name, const std::vector<uint16_t>& pixels, int width, int height) {
    return {name, EncodeVey(width, height, pixels.data())};
}

StandInFile Indexed(const std::string& name, const std::vector<uint8_t>& indices, int width, int height,
                    const std::vector<uint8_t>& palette) {
    return {name, EncodePcx(width, height, indices.data(), palette.data())};
}

// Byte i gets i / 3, so entry n is (n, n, n); for example, bytes 15, 16 and 17 are all 5.
std::vector<uint8_t> GreyPalette() {
    std::vector<uint8_t> palette(768);
    for (int i = 0; i < 768; i++) palette[i] = static_cast<uint8_t>(i / 3);
    return palette;
}

// A 256 x 256 PCX whose indices and palette both come from the same name and radial flag.
StandInFile TextureMember(const std::string& name, bool radial) {
    return Indexed(name, StandInTextureIndices(name, radial), 256, 256, StandInPalette(name, radial));
}

}  // namespace

std::vector<uint16_t> StandInPicture(const std::string& name, int width, int height, bool keyed) {
    const uint32_t s = NameHash(name);
    std::vector<uint16_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            // Red stays within 0..30 and blue within 1..31 in their 5-bit fields, so neither
            // 0xFFFF nor 0 can come out before keying.
            const uint32_t r = (x / 8 + s) % 31;  // never 31: never white
            const uint32_t g = (y / 4 + (s >> 8)) % 64;
            const uint32_t b = 1 + ((x + y) / 16 + (s >> 16)) % 31;  // never 0: never black
            uint16_t p = static_cast<uint16_t>((r << 11) | (g << 5) | b);
            // Keying blanks blocks 16 pixels wide and 4 rows high: at x 20, y 9, the sum 1 + 2 = 3
            // is divisible by 3, so that pixel is black.
            if (keyed && (x / 16 + y / 4) % 3 == 0) p = 0;
            pixels[static_cast<size_t>(y) * width + x] = p;
        }
    }
    return pixels;
}

std::vector<uint16_t> StandInDisc(const std::string& name, int side) {
    std::vector<uint16_t> pixels = StandInPicture(name, side, side, false);
    // Pixels farther than 0.47 * side from the centre become 0. With side 100, the centre is 50
    // and the radius 47, so corner (0, 0), at about 70.7, is black.
    const float centre = side / 2.0f, radius = side * 0.47f;
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++)
            if (std::hypot(x - centre, y - centre) > radius) pixels[static_cast<size_t>(y) * side + x] = 0;
    return pixels;
}

std::vector<uint8_t> StandInMask(const std::string& name, int width, int height) {
    const uint32_t s = NameHash(name);
    std::vector<uint8_t> mask(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            mask[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(x / 3 + y * 7 + s);
    return mask;
}

std::vector<uint8_t> StandInLettering(const std::string& name, int width, int height) {
    const uint32_t s = NameHash(name) % 5;
    std::vector<uint8_t> bytes(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            uint8_t v = 0;
            // The seed, 0..4, shifts columns 6 pixels wide through a cycle of four. Two columns
            // hold 200, except in every third band of 9 rows; one column holds 90 on even rows;
            // the last column stays 0.
            if ((x / 6 + s) % 4 < 2 && (y / 9) % 3 != 0)
                v = 200;
            else if ((x / 6 + s) % 4 == 2 && y % 2 == 0)
                v = 90;
            bytes[static_cast<size_t>(y) * width + x] = v;
        }
    }
    return bytes;
}

std::vector<uint8_t> StandInTextureIndices(const std::string& name, bool radial) {
    const uint32_t s = NameHash(name);
    std::vector<uint8_t> indices(256 * 256);
    for (int y = 0; y < 256; y++) {
        for (int x = 0; x < 256; x++) {
            int v;
            if (radial) {
                // The distance is measured from 127.5, between the two middle pixels. Pixel (127,
                // 127) lies about 0.71 away and gets 253; the rim and everything beyond it get 0.
                const double d = std::hypot(x - 127.5, y - 127.5);
                v = d >= 127.5 ? 0 : static_cast<int>(255.0 * (1.0 - d / 127.5));
            } else {
                // Blocks of 32 pixels mixed with an XOR pattern in steps of 8 and the seed, kept
                // to 8 bits.
                v = static_cast<int>(((x / 32) * 37 + (y / 32) * 11 + (x ^ y) / 8 + s) & 255);
            }
            indices[y * 256 + x] = static_cast<uint8_t>(v);
        }
    }
    return indices;
}

std::vector<uint8_t> StandInPalette(const std::string& name, bool radial) {
    if (radial) return GreyPalette();
    const uint32_t s = NameHash(name);
    std::vector<uint8_t> palette(768);
    for (int i = 0; i < 256; i++) {
        // Red and green wrap modulo 256, while blue falls from 255 to 128. Entry 0 therefore
        // always has full blue.
        palette[3 * i] = static_cast<uint8_t>(i * 3 + s);
        palette[3 * i + 1] = static_cast<uint8_t>(i * 5 + (s >> 8));
        palette[3 * i + 2] = static_cast<uint8_t>(255 - i / 2);
    }
    return palette;
}

Mesh3dsScene StandInShroomsScene(int objects) {
    Mesh3dsScene scene;
    // Object 0 is the cap and object 1 the stem; any further objects are spare boxes 600 apart
    // along x.
    if (objects > 0) scene.objects.push_back(Octahedron("Cap", {0, 0, 500}, 400));
    if (objects > 1) scene.objects.push_back(Box("Stem", {-120, -120, 0}, {120, 120, 400}));
    for (int k = 2; k < objects; k++)
        scene.objects.push_back(
            Box("Spare" + std::to_string(k), {600.0f * k, 0, 0}, {600.0f * k + 200, 200, 200}));
    scene.hasLight = true;
    scene.light = {300, -900, 500};
    // The camera array is eye (0, -1700, 600), target (0, 0, 350), bank 0 and lens 50. Keys read
    // {frame, x, y, z}; the eye path ends where it starts, and the final roll key puts 15 in x.
    AddCamera(scene, {0, -1700, 600, 0, 0, 350, 0, 50},
              {{0, 0, -1700, 600}, {200, 1200, -1200, 800}, {400, 1700, 0, 600}, {600, 0, -1700, 600}},
              {{0, 0, 0, 350}, {600, 0, 0, 350}}, {{0, 0, 0, 0}, {600, 15, 0, 0}});
    scene.lastFrame = 600;
    scene.nodes.push_back(PositionNode(Node3dsLight, scene.lightName,
                                       {{0, 300, -900, 500}, {300, -400, -800, 700}, {600, 0, -1000, 400}}));
    return scene;
}

Mesh3dsScene StandInLandScene(int objects) {
    Mesh3dsScene scene;
    constexpr float side = 400;
    for (int i = 0; i < objects; i++) {
        // Column i mod 10 and row (i / 10) mod 7; from object 70 on, the grid wraps onto cells
        // already used.
        const float x0 = -2000 + side * (i % 10), y0 = -1400 + side * ((i / 10) % 7);
        const std::string name = "Land" + std::to_string(i);
        // Objects 65 to 68 become 200-wide, 300-high boxes inside their cells, and tiles 64 and
        // 69, on either side of them, sit 20 lower.
        if (i >= 65 && i <= 68)
            scene.objects.push_back(Box(name, {x0 + 100, y0 + 100, 0}, {x0 + 300, y0 + 300, 300}));
        else
            scene.objects.push_back(Tile(name, x0, y0, side, (i == 64 || i == 69) ? -20.0f : 0.0f));
    }
    AddCamera(scene, {0, -4200, 3000, 0, 0, 0, 0, 50},
              {{0, 0, -4200, 3000}, {450, 1500, -3800, 2600}, {900, 0, -4200, 3000}},
              {{0, 0, 0, 0}, {900, 0, 0, 0}}, {});
    scene.lastFrame = 900;
    // The node is added only when object 65 exists.
    if (objects > 65) {
        // Keys are world positions; the reader makes them relative to the box centre.
        const float cx = -2000 + side * 5 + 200, cy = -1400 + side * 6 + 200, cz = 150;
        scene.nodes.push_back(PositionNode(Node3dsObject, "Land65",
                                           {{100, cx, cy, cz}, {250, cx, cy, cz + 400}, {400, cx, cy, cz}}));
    }
    return scene;
}

Mesh3dsScene StandInGreetingsScene(int objects) {
    Mesh3dsScene scene;
    for (int i = 0; i < objects; i++) {
        // The boards stand at x -1500, -500, 500 and 1500, each 800 wide, 100 deep and 600 tall.
        // From object 4 on, the positions repeat.
        const float x = -1500 + 1000.0f * (i % 4);
        scene.objects.push_back(Box("Greet" + std::to_string(i), {x - 400, -50, -300}, {x + 400, 50, 300}));
    }
    AddCamera(scene, {0, -4000, 0, 0, 0, 0, 0, 50},
              {{0, 0, -4000, 0}, {250, 500, -3800, 300}, {500, 0, -4000, 0}}, {{0, 0, 0, 0}, {500, 0, 0, 0}},
              {});
    scene.lastFrame = 500;
    return scene;
}

// The order of the push_back calls is the order of the files returned.
std::vector<StandInFile> MakeStandInFiles(const StandInOptions& options) {
    std::vector<StandInFile> m;
    const std::vector<uint8_t> grey = GreyPalette();
    // Each member at the size the show's list gives it.
    auto name = [](ShowMemberId id) { return std::string(ShowMembers[id].name); };
    // Sizes come from ShowMembers; lettering alone takes its height from the caller.
    auto picture = [&m, &name](ShowMemberId id, bool keyed) {
        const ShowMember& member = ShowMembers[id];
        m.push_back(Picture(name(id), StandInPicture(name(id), member.width, member.height, keyed),
                            member.width, member.height));
    };
    auto mask = [&m, &grey, &name](ShowMemberId id) {
        const ShowMember& member = ShowMembers[id];
        m.push_back(Indexed(name(id), StandInMask(name(id), member.width, member.height), member.width,
                            member.height, grey));
    };
    auto lettering = [&m, &grey, &name](ShowMemberId id, int height) {
        const int width = ShowMembers[id].width;
        m.push_back(Indexed(name(id), StandInLettering(name(id), width, height), width, height, grey));
    };
    auto texture = [&m, &name](ShowMemberId id, bool radial) {
        m.push_back(TextureMember(name(id), radial));
    };
    picture(MemberUp, true);
    picture(MemberDown, true);
    picture(MemberIntroLogo, false);
    mask(MemberCreditsMask);
    picture(MemberCreditsBack, false);
    lettering(MemberCreditA, ShowMembers[MemberCreditA].height);
    lettering(MemberCreditC, ShowMembers[MemberCreditC].height);
    lettering(MemberCreditB, ShowMembers[MemberCreditB].height);
    const int side = ShowMembers[MemberCreditsCentre].width;
    m.push_back(Picture(name(MemberCreditsCentre), StandInDisc(name(MemberCreditsCentre), side), side, side));
    picture(MemberSecondLogo, false);
    mask(MemberShroomsMask);
    m.push_back({name(MemberPilzMeshes), Write3ds(StandInShroomsScene(options.shroomsObjects))});
    texture(MemberPilzBTexture, false);
    texture(MemberPilzPTexture, false);
    texture(MemberFlareTexture, true);
    m.push_back({name(MemberLandMeshes), Write3ds(StandInLandScene(options.landObjects))});
    texture(MemberLand7Texture, false);
    texture(MemberWater1Texture, false);
    texture(MemberPilz5Texture, false);
    texture(MemberPhongTexture, true);
    picture(MemberTitleBack, false);
    // The title with the row the show filters but does not draw.
    lettering(MemberTitleIndexed, ShowMembers[MemberTitleIndexed].height + 1);
    m.push_back({name(MemberGreetzMeshes), Write3ds(StandInGreetingsScene(options.greetingsObjects))});
    // Textures for the ids MemberGreetzTextures through MemberGreetzTextures + GreetzTextureCount
    // - 1, in that order.
    for (int k = 0; k < GreetzTextureCount; k++) texture(ShowMemberId(MemberGreetzTextures + k), false);
    picture(MemberFinalePicture, false);
    return m;
}

std::vector<ZipMember> MakeStandInMembers(const StandInOptions& options) {
    std::vector<ZipMember> members;
    // Each file becomes one deflated member, under the same name and in the same order.
    for (const StandInFile& file : MakeStandInFiles(options))
        members.push_back(MakeDeflatedMember(file.name, file.bytes));
    return members;
}

bool WriteStandInArchive(const std::string& path, const StandInOptions& options) {
    // The whole archive is built in memory and then handed to WriteBytes, whose result is
    // returned.
    return WriteBytes(path, BuildZipWithCheckpoints(MakeStandInMembers(options)));
}
