// The default data set as yrd-make-data writes it, read back with the show's own readers: every
// member the show loads is there at the size its loader fills, the meshes fit their records and
// the scenes' arithmetic, every track runs through its scene, and the same bytes come out of
// every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/programs.h"
#include "archive/archive.h"
#include "archive/member_stream.h"
#include "core/frame_buffer.h"
#include "effects/colour_tables.h"
#include "effects/sprite.h"
#include "geometry/face_sort.h"
#include "geometry/load_3ds.h"
#include "geometry/maths.h"
#include "geometry/mesh.h"
#include "geometry/track.h"
#include "geometry/transform.h"
#include "image/pcx.h"
#include "image/texture.h"
#include "image/vey.h"
#include "lib/zip_writer.h"
#include "raster/triangle.h"
#include "show/members.h"
#include "show/timeline.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string Folder(const char* tag) {
    const std::filesystem::path p =
        std::filesystem::temp_directory_path() / ("yrd_data_set_" + std::to_string(getpid()) + "_" + tag);
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p.string();
}

bool MakeData(const std::string& folder) {
    const std::string command = std::string(YRD_MAKE_DATA_BINARY) + " " + folder + " >/dev/null";
    return RunCommand(command).exitCode == 0;
}

// The 3D scenes, by their place in ShowScenes.
const int Shrooms = FindShowScene(SceneShrooms), Land = FindShowScene(SceneLand),
          Greetings = FindShowScene(SceneGreetings);

// Ticks of a scene at the music's timing: 200 ticks to a 64-row pattern, up to the next switch
// (2400, 4000 and 1600 for the 3D scenes).
int32_t SceneTicks(int scene) {
    const ShowScene &from = ShowScenes[scene], &to = ShowScenes[scene + 1];
    return static_cast<int32_t>((to.position * 64 + to.firstRow) - (from.position * 64 + from.firstRow)) *
           200 / 64;
}

const char* NameOf(ShowMemberId id) { return ShowMembers[id].name; }

Bytes Member(const char* name) {
    MemberStream s;
    MemberOpen(&s, name);
    Bytes bytes(StreamBuffer, StreamBuffer + s.size);
    MemberClose(&s);
    return bytes;
}

std::vector<uint16_t> Picture(const char* name, int32_t pixels) {
    const Bytes file = Member(name);
    std::vector<uint16_t> out(size_t(pixels) + 1, 0);
    EXPECT_EQ(DecodeVey(file.data(), int32_t(file.size()), out.data(), pixels + 1, false), pixels) << name;
    out.resize(size_t(pixels));
    return out;
}

Bytes Indices(const char* name, int32_t count) {
    const Bytes file = Member(name);
    Bytes out(size_t(count) + 1, 0);
    EXPECT_EQ(DecodePcx(file.data(), int32_t(file.size()), out.data(), count + 1), count) << name;
    out.resize(size_t(count));
    return out;
}

// The archive made once for the whole program, opened as the show opens it.
class DataSet : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = Folder("a");
        made = MakeData(folder);
        if (made) archive = ArchiveOpen((folder + "/yrd.dat").c_str(), false);
        InitColourTables();
        InitTransform();
    }
    static void TearDownTestSuite() {
        if (archive != nullptr) ArchiveClose(archive);
        archive = nullptr;
        std::filesystem::remove_all(folder);
    }
    void SetUp() override {
        ASSERT_TRUE(made) << "yrd-make-data failed";
        ASSERT_NE(archive, nullptr);
    }
    static inline std::string folder;
    static inline bool made = false;
    static inline Archive* archive = nullptr;
};

TEST_F(DataSet, EveryMemberIsThereAtTheSizeItsLoaderFills) {
    int count = 0;
    for (ArchiveMember* m = archive->members; m != nullptr; m = m->next) ++count;
    EXPECT_EQ(count, ShowMemberCount);
    EXPECT_EQ(archive->walkError, 0);
    EXPECT_EQ(archive->checkpointError, 0) << "the checkpoint block must be found";
    bool anyCheckpoints = false;
    for (ArchiveMember* m = archive->members; m != nullptr; m = m->next)
        anyCheckpoints |= m->checkpoints != nullptr;
    EXPECT_TRUE(anyCheckpoints);
    // Each at the size the show's list gives it: pictures, masks, names and textures in pixels,
    // meshes in objects.
    for (const ShowMember& e : ShowMembers) {
        SCOPED_TRACE(e.name);
        ASSERT_TRUE(FindMember(e.name, nullptr, nullptr));
        const Bytes file = Member(e.name);
        ASSERT_LE(file.size(), size_t(StreamBufferSize));
        if (e.kind == MemberKind::Picture) {
            ASSERT_GE(file.size(), 18u);
            EXPECT_EQ(file[12] | file[13] << 8, e.width);
            EXPECT_EQ(file[14] | file[15] << 8, e.height);
            Picture(e.name, e.width * e.height);
        } else if (e.kind == MemberKind::Indexed || e.kind == MemberKind::Texture) {
            Indices(e.name, e.width * e.height);
        } else {
            static Mesh meshes[80];
            EXPECT_EQ(Load3dsBytes(file.data(), int32_t(file.size()), meshes, 80), e.width);
        }
    }
}

TEST_F(DataSet, TwoRunsWriteTheSameBytes) {
    const std::string second = Folder("b");
    ASSERT_TRUE(MakeData(second));
    const Bytes a = ReadBytes(folder + "/yrd.dat"), b = ReadBytes(second + "/yrd.dat");
    EXPECT_FALSE(a.empty());
    EXPECT_TRUE(a == b);
    std::filesystem::remove_all(second);
}

TEST_F(DataSet, KeyedPicturesShowThroughWhereTheyAreBlack) {
    // The bars: solid along the view's edge, open towards the scene.
    for (const bool top : {true, false}) {
        const std::vector<uint16_t> bar = Picture(top ? NameOf(MemberUp) : NameOf(MemberDown), 640 * 20);
        const int outer = top ? 0 : 19, inner = top ? 19 : 0;
        int holesOuter = 0, holesInner = 0;
        for (int x = 0; x < 640; ++x) {
            holesOuter += bar[size_t(outer * 640 + x)] == 0;
            holesInner += bar[size_t(inner * 640 + x)] == 0;
        }
        EXPECT_EQ(holesOuter, 0);
        EXPECT_GT(holesInner, 400);
    }
    // Logos and the credits centre: black corners around a picture.
    struct Keyed {
        const char* name;
        int w, h;
    };
    for (const Keyed& k :
         {Keyed{NameOf(MemberIntroLogo), 640, 360}, Keyed{NameOf(MemberSecondLogo), 640, 360},
          Keyed{NameOf(MemberCreditsCentre), 340, 340}}) {
        const std::vector<uint16_t> p = Picture(k.name, k.w * k.h);
        EXPECT_EQ(p[0], 0) << k.name;
        EXPECT_EQ(p[size_t(k.w * k.h - 1)], 0) << k.name;
        const size_t lit = size_t(std::count_if(p.begin(), p.end(), [](uint16_t v) { return v != 0; }));
        EXPECT_GT(lit, p.size() / 8) << k.name;
        EXPECT_LT(lit, p.size() * 9 / 10) << k.name;
    }
}

// Luminance of an RGB565 colour, 0..255.
double Luminance(uint16_t c) {
    const double r = (c >> 11) * 255.0 / 31, g = ((c >> 5) & 63) * 255.0 / 63, b = (c & 31) * 255.0 / 31;
    return 0.299 * r + 0.587 * g + 0.114 * b;
}

struct KeyedEdge {
    int strays = 0;     // lit pixels without a lit neighbour, and pinholes inside the picture
    int fringes = 0;    // edge pixels darker than both the view behind and the picture inside
    int nearBlack = 0;  // edge pixels dark enough to read as an outline over a light view
};

// The picture drawn keyed (black shows the view) over a view of one colour, and its key edge
// looked at: the lit pixels next to a transparent one.
KeyedEdge KeyedEdgeOver(const std::vector<uint16_t>& picture, int w, int h, uint16_t view) {
    std::vector<uint16_t> shown(picture.size());
    for (size_t i = 0; i < picture.size(); ++i) shown[i] = picture[i] != 0 ? picture[i] : view;
    // Beyond the picture's own border there is no key: a bar's outer row lies on the view's edge.
    auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h; };
    auto lit = [&](int x, int y) { return inside(x, y) && picture[size_t(y * w + x)] != 0; };
    auto key = [&](int x, int y) { return inside(x, y) && picture[size_t(y * w + x)] == 0; };
    auto edge = [&](int x, int y) {
        return lit(x, y) && (key(x - 1, y) || key(x + 1, y) || key(x, y - 1) || key(x, y + 1));
    };
    KeyedEdge out;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int litAround = lit(x - 1, y) + lit(x + 1, y) + lit(x, y - 1) + lit(x, y + 1);
            if (lit(x, y) && litAround == 0) out.strays++;
            if (key(x, y) && litAround == 4) out.strays++;
            if (!edge(x, y)) continue;
            const double here = Luminance(shown[size_t(y * w + x)]);
            if (here < 40) out.nearBlack++;
            double within = 1e9;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    if (lit(x + dx, y + dy) && !edge(x + dx, y + dy))
                        within = std::min(within, Luminance(shown[size_t((y + dy) * w + x + dx)]));
                }
            }
            if (within < 1e9 && here + 32 < std::min(within, Luminance(view))) out.fringes++;
        }
    }
    return out;
}

TEST_F(DataSet, KeyedPicturesHoldTheirEdgesOverAnyView) {
    // Drawn keyed over whatever the scene shows: the border bars over the 3D scenes, the credits'
    // centre over the rippling glass. Over white and over mid-grey their edges show no dark or
    // off-colour fringe and no stray pixels. (The glowing names, the title and the flare are
    // added to the view, so they cannot darken it.)
    struct Keyed {
        const char* name;
        int w, h;
    };
    for (const Keyed& k : {Keyed{NameOf(MemberUp), 640, 20}, Keyed{NameOf(MemberDown), 640, 20},
                           Keyed{NameOf(MemberCreditsCentre), 340, 340}}) {
        const std::vector<uint16_t> p = Picture(k.name, k.w * k.h);
        for (const uint16_t view : {uint16_t(0xFFFF), uint16_t(0x8410)}) {
            const KeyedEdge e = KeyedEdgeOver(p, k.w, k.h, view);
            EXPECT_EQ(e.strays, 0) << k.name << " over " << std::hex << view;
            EXPECT_EQ(e.fringes, 0) << k.name << " over " << std::hex << view;
            EXPECT_EQ(e.nearBlack, 0) << k.name << " over " << std::hex << view;
        }
    }
}

TEST_F(DataSet, CreditsBackgroundRepeatsWithoutStreaksWhereTheRippleClamps) {
    // The credits' grid moves its points up to 30 columns and 20 rows off their places and
    // clamps them to the picture, repeating its outermost column or row. Within that reach of
    // each edge every pixel is the same all along the edge (corners aside), so a repeated column
    // or row shows nothing new; further in, the glass is lively.
    constexpr int W = 640, H = 360, Columns = 30, Rows = 20;
    const std::vector<uint16_t> p = Picture(NameOf(MemberCreditsBack), W * H);
    auto at = [&](int x, int y) { return p[size_t(y * W + x)]; };
    int differ = 0;
    for (int x = 0; x < Columns; ++x) {
        for (int y = Rows; y < H - Rows; ++y)
            differ += (at(x, y) != at(x, Rows)) + (at(W - 1 - x, y) != at(W - 1 - x, Rows));
    }
    for (int y = 0; y < Rows; ++y) {
        for (int x = Columns; x < W - Columns; ++x)
            differ += (at(x, y) != at(Columns, y)) + (at(x, H - 1 - y) != at(Columns, H - 1 - y));
    }
    EXPECT_EQ(differ, 0);
    size_t changes = 0;
    for (int y = 60; y < 300; ++y) {
        for (int x = 60; x < 580; ++x) changes += at(x, y) != at(x + 1, y);
    }
    EXPECT_GT(changes, size_t(240 * 520 / 2));
}

TEST_F(DataSet, TitleVortexIsSmoothWhereTheGridMagnifiesItMost) {
    // The title's grid shows the picture's middle many times enlarged, each pixel a block: near
    // the centre neighbouring pixels differ by one step of each colour at most (two of the
    // six-bit green), so the blocks join into gradients. Further out there are rings, knots and
    // stars to see.
    constexpr int W = 640, H = 360;
    const std::vector<uint16_t> p = Picture(NameOf(MemberTitleBack), W * H);
    auto step = [](uint16_t a, uint16_t b) {
        return std::max({std::abs((a >> 11) - (b >> 11)),
                         (std::abs(((a >> 5) & 63) - ((b >> 5) & 63)) + 1) / 2,
                         std::abs((a & 31) - (b & 31))});
    };
    int steep = 0, lively = 0;
    for (int y = 0; y + 1 < H; ++y) {
        for (int x = 0; x + 1 < W; ++x) {
            const uint16_t here = p[size_t(y * W + x)];
            const int most =
                std::max(step(here, p[size_t(y * W + x + 1)]), step(here, p[size_t((y + 1) * W + x)]));
            const double r = std::hypot(x + 0.5 - 320, y + 0.5 - 180);
            if (r < 40) steep += most > 1;
            if (r > 100 && r < 150) lively += most > 1;
        }
    }
    EXPECT_EQ(steep, 0);
    EXPECT_GT(lively, 2000);
}

TEST_F(DataSet, GlowPicturesAreIntensitiesWithDarkEdges) {
    struct Glow {
        const char* name;
        int w, h;
    };
    for (const Glow& g :
         {Glow{NameOf(MemberCreditA), 230, 126}, Glow{NameOf(MemberCreditB), 230, 126},
          Glow{NameOf(MemberCreditC), 230, 126}, Glow{NameOf(MemberTitleIndexed), 512, 125}}) {
        SCOPED_TRACE(g.name);
        const Bytes p = Indices(g.name, g.w * g.h);
        EXPECT_GE(*std::max_element(p.begin(), p.end()), 250);
        // The glow filter averages along one long line, so the first and last columns of each
        // row stay dark and nothing bleeds across row ends.
        for (int y = 0; y < g.h; ++y) {
            for (int x : {0, 1, g.w - 2, g.w - 1}) EXPECT_EQ(p[size_t(y * g.w + x)], 0) << x << "," << y;
        }
        const size_t bright = size_t(std::count_if(p.begin(), p.end(), [](uint8_t v) { return v > 200; }));
        EXPECT_GT(bright, p.size() / 12) << "letters should be large";
    }
}

TEST_F(DataSet, MasksSpreadEvenlyInTheirOwnOrders) {
    const Bytes credits = Indices(NameOf(MemberCreditsMask), 640 * 360);
    const Bytes shrooms = Indices(NameOf(MemberShroomsMask), 640 * 360);
    for (const Bytes* mask : {&credits, &shrooms}) {
        std::vector<int> histogram(256, 0);
        for (uint8_t v : *mask) histogram[v]++;
        for (int v = 0; v < 256; ++v) {
            EXPECT_GE(histogram[size_t(v)], 800) << v;
            EXPECT_LE(histogram[size_t(v)], 1000) << v;
        }
    }
    // The credits open from the middle outwards, the mushrooms from the top left.
    auto at = [](const Bytes& m, int x, int y) { return int(m[size_t(y * 640 + x)]); };
    EXPECT_GT(at(credits, 320, 180), 200);
    EXPECT_LT(at(credits, 2, 2), 60);
    EXPECT_GT(at(shrooms, 5, 5), 200);
    EXPECT_LT(at(shrooms, 634, 354), 60);
    size_t differ = 0;
    for (size_t i = 0; i < credits.size(); ++i) differ += std::abs(int(credits[i]) - int(shrooms[i])) > 32;
    EXPECT_GT(differ, credits.size() / 2);
}

TEST_F(DataSet, AddedTexturesFadeToBlackAtTheirBorders) {
    for (const char* name : {NameOf(MemberFlareTexture), NameOf(MemberPhongTexture)}) {
        SCOPED_TRACE(name);
        Texture t{};
        LoadTexture(t, name, 1, 256);
        for (int k = 0; k < 256; ++k) {
            EXPECT_EQ(t.direct[k], 0);
            EXPECT_EQ(t.direct[255 * 256 + k], 0);
            EXPECT_EQ(t.direct[k * 256], 0);
            EXPECT_EQ(t.direct[k * 256 + 255], 0);
        }
        const uint16_t centre = t.direct[128 * 256 + 128];
        EXPECT_GE(centre >> 11, 24);  // bright red channel in the middle
    }
}

// --- meshes ----------------------------------------------------------------------------------

uint16_t U16(const Bytes& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
uint32_t U32(const Bytes& b, size_t at) { return U16(b, at) | uint32_t(U16(b, at + 2)) << 16; }
float F32(const Bytes& b, size_t at) {
    const uint32_t bits = U32(b, at);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

struct RawFacts {
    int mappingLists = 0, tracks = 0, rolls = 0;
    bool mappingInRange = true, flagsZero = true, framesAscending = true, keysFit = true, cameraRoll = false;
    bool listsFit = true;  // every object's vertex and face lists within the mesh record's capacities
    std::vector<std::vector<uint32_t>> positionFrames;  // per position track
};

// Walks the chunk tree as written and checks the values the show's reader trusts.
void Walk(const Bytes& b, size_t start, size_t end, RawFacts& facts) {
    size_t at = start;
    while (at + 6 <= end) {
        const uint16_t id = U16(b, at);
        const uint32_t length = U32(b, at + 2);
        ASSERT_GE(length, 6u);
        ASSERT_LE(at + length, end);
        const size_t body = at + 6, stop = at + length;
        switch (id) {
            case 0x4D4D:
            case 0x3D3D:
            case 0x4100:
            case 0xB000:
            case 0xB002:
            case 0xB004:
            case 0xB005: Walk(b, body, stop, facts); break;
            case 0xB003: {
                const int rolls = facts.rolls;
                Walk(b, body, stop, facts);
                if (facts.rolls > rolls) facts.cameraRoll = true;
                break;
            }
            case 0x4000: {
                size_t p = body;
                while (b[p] != 0) ++p;
                Walk(b, p + 1, stop, facts);
                break;
            }
            case 0x4110:
                if (U16(b, body) > MaxMeshVertices) facts.listsFit = false;
                break;
            case 0x4120:
                if (U16(b, body) > MaxMeshFaces) facts.listsFit = false;
                break;
            case 0x4140: {
                facts.mappingLists++;
                if (U16(b, body) > MaxMeshVertices) facts.listsFit = false;
                const uint16_t n = U16(b, body);
                for (size_t k = 0; k < n * 2u; ++k) {
                    const float v = F32(b, body + 2 + 4 * k);
                    if (!(v >= 0.0f && v <= 1.0f)) facts.mappingInRange = false;
                }
                break;
            }
            case 0xB020:
            case 0xB024: {
                facts.tracks++;
                if (id == 0xB024) facts.rolls++;
                const uint16_t flags = U16(b, body);
                const uint32_t keys = U32(b, body + 10);
                if (keys > 51) facts.keysFit = false;
                if (flags != 0) facts.flagsZero = false;
                const size_t keySize = id == 0xB020 ? 18 : 10;
                std::vector<uint32_t> frames;
                for (uint32_t k = 0; k < keys; ++k) {
                    const size_t key = body + 14 + k * keySize;
                    frames.push_back(U32(b, key));
                    if (U16(b, key + 4) != 0) facts.flagsZero = false;
                    if (k > 0 && frames[k] <= frames[k - 1]) facts.framesAscending = false;
                }
                if (id == 0xB020) facts.positionFrames.push_back(frames);
                break;
            }
            default: break;
        }
        at = stop;
    }
}

struct MeshFile {
    const char* name;
    int objects;
    int32_t sceneTicks;
};
const MeshFile MeshFiles[] = {{NameOf(MemberPilzMeshes), 2, SceneTicks(Shrooms)},
                              {NameOf(MemberLandMeshes), 70, SceneTicks(Land)},
                              {NameOf(MemberGreetzMeshes), 4, SceneTicks(Greetings)}};

TEST_F(DataSet, MeshesFitTheirRecordsAndTheirTracksRunThroughTheScene) {
    static Mesh meshes[80];
    for (const MeshFile& f : MeshFiles) {
        SCOPED_TRACE(f.name);
        const Bytes file = Member(f.name);
        RawFacts facts;
        Walk(file, 0, file.size(), facts);
        EXPECT_TRUE(facts.mappingInRange);
        EXPECT_TRUE(facts.listsFit);
        EXPECT_TRUE(facts.flagsZero);
        EXPECT_TRUE(facts.framesAscending);
        EXPECT_TRUE(facts.keysFit);
        // Each camera brings its own roll: the show does not reset the roll track between the
        // files, so a file without one would roll like the file loaded before it.
        EXPECT_TRUE(facts.cameraRoll);
        EXPECT_GE(facts.mappingLists, f.objects - 1);  // the polished mushroom maps by its normals
        // Every position track: camera, target, light and moving objects, from the scene's
        // first tick to beyond its last.
        EXPECT_GE(facts.positionFrames.size(), 2u);
        for (const std::vector<uint32_t>& frames : facts.positionFrames) {
            ASSERT_GE(frames.size(), 2u);
            EXPECT_EQ(frames.front(), 0u);
            EXPECT_GT(frames.back(), uint32_t(f.sceneTicks));
        }
        InitCamera(ViewCamera);
        const int32_t count = Load3dsBytes(file.data(), int32_t(file.size()), meshes, 80);
        ASSERT_EQ(count, f.objects);
        for (int32_t m = 0; m < count; ++m) {
            const Mesh& mesh = meshes[m];
            EXPECT_GT(mesh.vertexCount, 2);
            EXPECT_LE(mesh.vertexCount, MaxMeshVertices);
            EXPECT_GT(mesh.faceCount, 0);
            EXPECT_LE(mesh.faceCount, MaxMeshFaces);
            EXPECT_LE(mesh.mapCount, MaxMeshVertices);
            EXPECT_TRUE(mesh.mapCount == 0 || mesh.mapCount == mesh.vertexCount) << m;
            for (int32_t k = 0; k < mesh.faceCount; ++k) {
                const Face& face = mesh.faces[k];
                EXPECT_LT(std::max({face.a, face.b, face.c}), mesh.vertexCount) << m;
            }
        }
        EXPECT_EQ(CameraEyeTrack.keys[0].frame, 0);
        EXPECT_GT(CameraTargetTrack.keys[CameraTargetTrack.count - 1].frame, f.sceneTicks);
    }
    // The land scene's walking mushroom has a path of its own through the whole scene.
    const Bytes land = Member(NameOf(MemberLandMeshes));
    ASSERT_EQ(Load3dsBytes(land.data(), int32_t(land.size()), meshes, 80), 70);
    EXPECT_GE(meshes[65].track.count, 2);
    EXPECT_EQ(meshes[65].track.keys[0].frame, 0);
    EXPECT_GT(meshes[65].track.keys[meshes[65].track.count - 1].frame, SceneTicks(Land));
}

// --- the scenes, tick by tick ------------------------------------------------------------------

struct SavedCamera {
    Track eye, target, roll, light;
    Camera camera;
};

Mesh ShroomsSet[3], LandSet[70], GreetingsSet[4];
uint16_t View[640 * 360];

struct Scene {
    Mesh* meshes;
    int32_t count;
    SavedCamera saved;
    int32_t ticks;
};

// Loads a scene's meshes and textures the way the show's loading step prepares them.
Scene LoadScene(int scene) {
    Scene s{};
    static Texture textures[11];
    if (scene != Greetings) InitCamera(ViewCamera);
    if (scene == Shrooms) {
        s.meshes = ShroomsSet;
        s.count = Load3ds(NameOf(MemberPilzMeshes), ShroomsSet, 2);
        s.ticks = SceneTicks(Shrooms);
    } else if (scene == Land) {
        s.meshes = LandSet;
        s.count = Load3ds(NameOf(MemberLandMeshes), LandSet, 70);
        s.ticks = SceneTicks(Land);
    } else {
        s.meshes = GreetingsSet;
        s.count = Load3ds(NameOf(MemberGreetzMeshes), GreetingsSet, 4);
        s.ticks = SceneTicks(Greetings);
    }
    s.saved = {CameraEyeTrack, CameraTargetTrack, CameraRollTrack, LightTrack, ViewCamera};
    for (int32_t m = 0; m < s.count; ++m) {
        ComputeNormals(s.meshes[m]);
        s.meshes[m].noFarClip = scene != Land;
        s.meshes[m].cullByBox = scene == Land;
        s.meshes[m].mode = scene == Land ? TriangleMode::TriTextureLit : TriangleMode::TriTextureGouraud;
    }
    if (scene == Shrooms) {
        LoadTexture(textures[0], NameOf(MemberPilzBTexture), 1, 256);
        LoadTexture(textures[1], NameOf(MemberPilzPTexture), 1, 256);
        LoadTexture(textures[2], NameOf(MemberFlareTexture), 1, 256);
        ShroomsSet[1].texture = textures[0];
        ShroomsSet[0].texture = textures[1];
        Mesh& flare = ShroomsSet[2];
        flare.texture = textures[2];
        flare.mode = ParticleMode;
        flare.texCoords[1] = {255, 0};
        flare.texCoords[2] = {0, 255};
        flare.texCoords[3] = {255, 255};
        flare.vertexCount = 1;
        flare.faces[0] = {1, 3, 2};
        flare.faces[1] = {0, 1, 2};
        flare.faceCount = 2;
        s.count = 3;
    } else if (scene == Land) {
        LoadTexture(textures[3], NameOf(MemberLand7Texture), 1, 256);
        LoadTexture(textures[4], NameOf(MemberWater1Texture), 1, 256);
        LoadTexture(textures[5], NameOf(MemberPilz5Texture), 1, 256);
        for (int32_t m = 0; m < 70; ++m) LandSet[m].texture = textures[3];
        LandSet[64].texture = textures[4];
        LandSet[64].mode = TriangleMode::TriTextureAdd;
        for (int32_t m = 65; m <= 68; ++m) {
            LandSet[m].texture = textures[5];
            LandSet[m].mode = TriangleMode::TriTexture;
        }
        LandSet[69].texture = textures[4];
        LandSet[69].mode = TriangleMode::TriTexture;
        LandSet[69].noFarClip = 1;
    } else {
        for (int k = 0; k < 4; ++k) {
            LoadTexture(textures[6 + k], NameOf(ShowMemberId(MemberGreetzTextures + k)), 1, 256);
            GreetingsSet[k].texture = textures[6 + k];
        }
    }
    return s;
}

void PlaceCamera(const Scene& s, int32_t t) {
    CameraEyeTrack = s.saved.eye;
    CameraTargetTrack = s.saved.target;
    CameraRollTrack = s.saved.roll;
    LightTrack = s.saved.light;
    ViewCamera = s.saved.camera;
    double roll = ViewCamera.roll, y = 0, z = 0;
    TrackEval(CameraRollTrack, t, roll, y, z);
    ViewCamera.roll = roll;
    // Inside its keys every track writes: a track that fell silent would leave the camera at
    // its load-time place.
    Vec3 eye{1e30, 1e30, 1e30}, target{1e30, 1e30, 1e30};
    TrackEval(CameraEyeTrack, t, eye.x, eye.y, eye.z);
    TrackEval(CameraTargetTrack, t, target.x, target.y, target.z);
    ASSERT_LT(eye.x, 1e29) << "eye track silent at tick " << t;
    ASSERT_LT(target.x, 1e29) << "target track silent at tick " << t;
    ViewCamera.eye = eye;
    ViewCamera.target = target;
    UpdateCamera(ViewCamera);
}

// The transform's 32-bit limits for a mesh placed at position: coordinates plus the distance
// to the eye below 2^19, and every vertex of a mesh that is drawn within 2^22 / 127 of the light.
void CheckLimits(const Mesh& mesh, const Vec3& position, int32_t t, int32_t m) {
    const Vec3& eye = ViewCamera.eye;
    const double move =
        std::sqrt((position.x - eye.x) * (position.x - eye.x) + (position.y - eye.y) * (position.y - eye.y) +
                  (position.z - eye.z) * (position.z - eye.z));
    double far = 0, lightFar = 0;
    for (int32_t i = 0; i < mesh.vertexCount; ++i) {
        const Point3& v = mesh.vertices[i];
        far = std::max(far, double(std::abs(v.x) + std::abs(v.y) + std::abs(v.z)));
        const double dx = v.x + position.x - LightPos.x, dy = v.y + position.y - LightPos.y,
                     dz = v.z + position.z - LightPos.z;
        lightFar = std::max(lightFar, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    ASSERT_LT(far + move, 524288.0) << "mesh " << m << " tick " << t;
    if (mesh.mode != ParticleMode && (!mesh.cullByBox || mesh.visible)) {
        ASSERT_LT(lightFar, 4194304.0 / 127.0) << "mesh " << m << " tick " << t;
    }
}

// Runs a scene's pass for every tick; every stepth tick also paints the faces over a view filled
// with two different colours, and counts the pixels no face covered.
void RunScene(Scene& s, int scene, int32_t step, int32_t* uncoveredMost, int32_t* facesMost) {
    FrameBuffer.pixels = View;
    FrameBuffer.width = 640;
    FrameBuffer.height = 360;
    Vec3 object{0, 0, 0};
    *uncoveredMost = 0;
    *facesMost = 0;
    for (int32_t t = 0; t <= s.ticks; ++t) {
        if (scene == Land) {
            LightScale = 2000;
            LightBase = 150;
        } else if (scene == Greetings) {
            LightScale = 400;
            LightBase = 80;
        } else {
            LightScale = 400;
            LightBase = 130;
        }
        PlaceCamera(s, t);
        if (scene == Shrooms) {
            TrackEval(LightTrack, t, object.x, object.y, object.z);
            LightPos = {int32_t(object.x), int32_t(object.y), int32_t(object.z)};
            s.meshes[2].vertices[0] = LightPos;
        } else {
            LightPos = {int32_t(ViewCamera.eye.x), int32_t(ViewCamera.eye.y), int32_t(ViewCamera.eye.z)};
        }
        for (int32_t m = 0; m < s.count; ++m) {
            TransformMesh(s.meshes[m], {1, 1, 1}, {0, 0, 0}, {0, 0, 0});
            CheckLimits(s.meshes[m], {0, 0, 0}, t, m);
        }
        if (scene == Land) {
            TrackEval(s.meshes[65].track, t, object.x, object.y, object.z);
            TransformMesh(s.meshes[65], {1, 1, 1}, {0, 0, 0}, object);
            CheckLimits(s.meshes[65], object, t, 65);
        }
        if (::testing::Test::HasFatalFailure()) return;
        SortFaces(s.meshes, s.count);
        *facesMost = std::max(*facesMost, DrawCount);
        if (step == 0 || t % step != 0) continue;
        int32_t uncovered = 0;
        static uint16_t first[640 * 360];
        for (const uint16_t fill : {uint16_t(0xF81F), uint16_t(0x07E0)}) {
            std::fill(std::begin(View), std::end(View), fill);
            for (int32_t k = DrawCount - 1; k >= 0; --k) {
                const Mesh& mesh = s.meshes[DrawEntries[k].mesh];
                const Face& f = mesh.faces[DrawEntries[k].face];
                DrawTriangle(View, mesh.texture, mesh.screen[f.a].x, mesh.screen[f.a].y, mesh.screen[f.b].x,
                             mesh.screen[f.b].y, mesh.screen[f.c].x, mesh.screen[f.c].y,
                             mesh.texCoords[f.a].u, mesh.texCoords[f.a].v, mesh.texCoords[f.b].u,
                             mesh.texCoords[f.b].v, mesh.texCoords[f.c].u, mesh.texCoords[f.c].v,
                             mesh.shades[f.a], mesh.shades[f.b], mesh.shades[f.c], mesh.mode);
            }
            if (fill == 0xF81F) {
                std::copy(std::begin(View), std::end(View), first);
            } else {
                // Rows 20..339 only: the border bars cover the rest.
                for (int32_t i = 20 * 640; i < 340 * 640; ++i)
                    uncovered += first[i] == 0xF81F && View[i] == 0x07E0;
            }
        }
        *uncoveredMost = std::max(*uncoveredMost, uncovered);
    }
}

TEST_F(DataSet, ScenesStayWithinTheArithmeticAndCoverTheView) {
    struct Run {
        int scene;
        int32_t step;  // ticks between painted frames; 0 = none (the scene clears to black)
    };
    for (const Run& r : {Run{Shrooms, 40}, Run{Land, 50}, Run{Greetings, 0}}) {
        SCOPED_TRACE(ShowScenes[r.scene].name);
        Scene s = LoadScene(r.scene);
        int32_t uncovered = 0, faces = 0;
        RunScene(s, r.scene, r.step, &uncovered, &faces);
        if (HasFatalFailure()) return;
        // Scenes that do not clear must leave no pixel of the last frame showing.
        EXPECT_EQ(uncovered, 0);
        EXPECT_LT(faces, MaxDrawFaces);
        EXPECT_GT(faces, 100);
    }
}

TEST_F(DataSet, LandFlightNeverLooksAtOpenWaterForLong) {
    // Every 5th tick the faces are drawn in two flat colours, the ground above the sea and the
    // mushrooms in one, the water, the sea floor and the sky in the other: a view with ground
    // over less than a third of it looks at open water. No such stretch lasts over 2 s
    // (125 ticks).
    Scene s = LoadScene(Land);
    FrameBuffer.pixels = View;
    FrameBuffer.width = 640;
    FrameBuffer.height = 360;
    static uint16_t groundTexels[256 * 256], waterTexels[256 * 256];
    std::fill(std::begin(groundTexels), std::end(groundTexels), uint16_t(0x07E0));
    std::fill(std::begin(waterTexels), std::end(waterTexels), uint16_t(0xF800));
    const Texture ground{nullptr, groundTexels, nullptr, nullptr},
        water{nullptr, waterTexels, nullptr, nullptr};
    const int32_t seaLevel = s.meshes[64].vertices[0].z;
    Vec3 object{0, 0, 0};
    int32_t openFrom = -1, longest = 0, longestFrom = 0, least = 640 * 320;
    for (int32_t t = 0; t <= s.ticks; t += 5) {
        PlaceCamera(s, t);
        LightPos = {int32_t(ViewCamera.eye.x), int32_t(ViewCamera.eye.y), int32_t(ViewCamera.eye.z)};
        for (int32_t m = 0; m < s.count; ++m) TransformMesh(s.meshes[m], {1, 1, 1}, {0, 0, 0}, {0, 0, 0});
        TrackEval(s.meshes[65].track, t, object.x, object.y, object.z);
        TransformMesh(s.meshes[65], {1, 1, 1}, {0, 0, 0}, object);
        SortFaces(s.meshes, s.count);
        std::fill(std::begin(View), std::end(View), uint16_t(0xF800));
        for (int32_t k = DrawCount - 1; k >= 0; --k) {
            const int32_t m = DrawEntries[k].mesh;
            const Mesh& mesh = s.meshes[m];
            const Face& f = mesh.faces[DrawEntries[k].face];
            // The sea floor lies under the water, which the show adds over it.
            const bool wet = m == 64 || m == 69 ||
                             (m < 64 && std::max({mesh.vertices[f.a].z, mesh.vertices[f.b].z,
                                                  mesh.vertices[f.c].z}) <= seaLevel);
            DrawTriangle(View, wet ? water : ground, mesh.screen[f.a].x, mesh.screen[f.a].y,
                         mesh.screen[f.b].x, mesh.screen[f.b].y, mesh.screen[f.c].x, mesh.screen[f.c].y, 0, 0,
                         0, 0, 0, 0, 0, 0, 0, TriangleMode::TriTexture);
        }
        int32_t land = 0;
        for (int32_t i = 20 * 640; i < 340 * 640; ++i) land += View[i] == 0x07E0;
        least = std::min(least, land);
        const bool open = land < 640 * 320 / 3;
        if (open && openFrom < 0) openFrom = t;
        if (!open) openFrom = -1;
        if (openFrom >= 0 && t - openFrom > longest) {
            longest = t - openFrom;
            longestFrom = openFrom;
        }
    }
    EXPECT_LE(longest, 125) << "open water from tick " << longestFrom;
    // Never all water: the ground fills at least a third of the view at every moment.
    EXPECT_GE(least, 640 * 320 / 3);
}

}  // namespace
