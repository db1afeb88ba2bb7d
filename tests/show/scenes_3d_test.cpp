// The three 3D scenes against their steps carried out with the primitives alone, and the
// behaviours that come from what a pass keeps or restores.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "common/simd_cap.h"
#include "core/frame_buffer.h"
#include "core/processor.h"
#include "core/memory.h"
#include "effects/colour_tables.h"
#include "effects/post_effects.h"
#include "effects/sprite.h"
#include "geometry/face_sort.h"
#include "geometry/track.h"
#include "geometry/transform.h"
#include "raster/triangle.h"
#include "show/manifest.h"
#include "show/scenes_3d.h"
#include "show/timeline.h"
#include "show_fixture.h"

namespace {

constexpr uint16_t Sentinel = 0x1234;

// The 3D scenes, by their place in ShowScenes.
enum class Which { Shrooms = 3, Land = 4, Greetings = 6 };

// One pass of a 3D scene from its steps, into view (640 x 360), with the primitives only. The
// light position and moving object's place carried between passes come in and go out in
// carried.
void ReferencePass(Which which, int32_t tick, Frame& view, Vec3& carried) {
    FrameBuffer.height = ViewHeight;  // the letterbox view, as the scenes see it
    const CameraSet* set = which == Which::Shrooms ? &PilzCameraSet
                           : which == Which::Land  ? &LandCameraSet
                                                   : &GreetzCameraSet;
    Mesh* meshes = which == Which::Shrooms ? PilzMeshes : which == Which::Land ? LandMeshes : GreetzMeshes;
    const int32_t count = which == Which::Shrooms ? PilzCount
                          : which == Which::Land  ? LandCount
                                                  : GreetzCount;
    if (which == Which::Land) LightScale = 2000, LightBase = 150;
    if (which == Which::Greetings) {
        LightScale = 400, LightBase = 80;
        std::fill(view.begin(), view.end(), 0);
    }
    CameraEyeTrack = set->eye;
    CameraTargetTrack = set->target;
    CameraRollTrack = set->roll;
    LightTrack = set->light;
    ViewCamera = set->camera;
    double ignored = 0;
    TrackEval(CameraRollTrack, tick, ViewCamera.roll, ignored, ignored);
    TrackEval(CameraEyeTrack, tick, ViewCamera.eye.x, ViewCamera.eye.y, ViewCamera.eye.z);
    TrackEval(CameraTargetTrack, tick, ViewCamera.target.x, ViewCamera.target.y, ViewCamera.target.z);
    UpdateCamera(ViewCamera);
    if (which == Which::Shrooms) {
        TrackEval(LightTrack, tick, carried.x, carried.y, carried.z);
        LightPos = {int32_t(carried.x), int32_t(carried.y), int32_t(carried.z)};
        meshes[2].vertices[0] = LightPos;
    } else {
        LightPos = {int32_t(ViewCamera.eye.x), int32_t(ViewCamera.eye.y), int32_t(ViewCamera.eye.z)};
    }
    for (int m = 0; m < count; m++) TransformMesh(meshes[m], {1, 1, 1}, {0, 0, 0}, {0, 0, 0});
    if (which == Which::Land) {
        TrackEval(meshes[65].track, tick, carried.x, carried.y, carried.z);
        TransformMesh(meshes[65], {1, 1, 1}, {0, 0, 0}, carried);
    }
    SortFaces(meshes, count);
    for (int k = DrawCount - 1; k >= 0; k--) {
        const Mesh& mesh = meshes[DrawEntries[k].mesh];
        const Face& f = mesh.faces[DrawEntries[k].face];
        const int idx[3] = {f.a, f.b, f.c};
        int32_t uv[6], env[6];
        for (int n = 0; n < 3; n++) {
            uv[2 * n] = mesh.texCoords[idx[n]].u;
            uv[2 * n + 1] = mesh.texCoords[idx[n]].v;
            env[2 * n] = mesh.viewNormals[idx[n]].x + 128;
            env[2 * n + 1] = mesh.viewNormals[idx[n]].y + 128;
        }
        const bool envFirst = which == Which::Shrooms && DrawEntries[k].mesh == 0;
        const int32_t* t = envFirst ? env : uv;
        const Point3 *a = &mesh.screen[f.a], *b = &mesh.screen[f.b], *c = &mesh.screen[f.c];
        DrawTriangle(view.data(), mesh.texture, a->x, a->y, b->x, b->y, c->x, c->y, t[0], t[1], t[2], t[3],
                     t[4], t[5], mesh.shades[f.a], mesh.shades[f.b], mesh.shades[f.c], mesh.mode);
        if (which == Which::Land && DrawEntries[k].mesh > 64 && DrawEntries[k].mesh != 69)
            DrawTriangle(view.data(), PhongTexture, a->x, a->y, b->x, b->y, c->x, c->y, env[0], env[1],
                         env[2], env[3], env[4], env[5], mesh.shades[f.a], mesh.shades[f.b], mesh.shades[f.c],
                         101);
    }
    if (which != Which::Greetings) {
        DrawSprite(view.data(), 320, 10, 0, 0, UpSprite, 2);
        DrawSprite(view.data(), 320, 350, 0, 0, DownSprite, 2);
    }
    if (tick < 128) {
        if (which == Which::Shrooms)
            MaskWipe(view.data(), ShroomsMask, 0xFFFF, 255 - 2 * tick, 460800);
        else
            CrossFade(view.data(), view.data(), WhiteBuffer, 255 - 2 * tick, 460800);
    }
    FrameBuffer.height = FrameHeight;
}

ClockCallback SceneOf(Which which) { return ShowScenes[static_cast<int>(which)].routine; }
const char* NameOf(Which which) { return ShowScenes[static_cast<int>(which)].name; }

TEST_F(ShowTest, ThreeDeeScenesFollowTheirSteps) {
    // Ticks inside the fades, on keys, between keys and past every camera key; passes follow
    // each other so that the carried light and object positions and the kept view play a part.
    const int32_t ticks[] = {0, 1, 64, 127, 128, 200, 250, 300, 450, 599, 650, 1000};
    for (Which which : {Which::Shrooms, Which::Land, Which::Greetings}) {
        FillView(Sentinel);
        Frame expected(FrameWidth * ViewHeight, Sentinel);
        Vec3 carried = ObjectValue;
        for (int32_t tick : ticks) {
            ReferencePass(which, tick, expected, carried);
            const Frame got = RunPass(SceneOf(which), tick);
            ASSERT_EQ(FirstDifference(got, expected), -1) << NameOf(which) << " at tick " << tick;
            EXPECT_TRUE(BarsBlack()) << NameOf(which) << " at tick " << tick;
            EXPECT_EQ(ObjectValue.x, carried.x);
            EXPECT_EQ(ObjectValue.z, carried.z);
        }
    }
}

TEST_F(ShowTest, UncoveredPixelsKeepThePreviousFrameExceptInTheGreetings) {
    for (Which which : {Which::Shrooms, Which::Land, Which::Greetings}) {
        FillView(Sentinel);
        const Frame got = RunPass(SceneOf(which), 200);
        int kept = 0, black = 0;
        for (int i = 20 * 640; i < 340 * 640; i++) kept += got[i] == Sentinel, black += got[i] == 0;
        if (which == Which::Greetings) {
            EXPECT_EQ(kept, 0);
            EXPECT_GT(black, 100000);
        } else {
            EXPECT_GT(kept, 50000) << NameOf(which);
            EXPECT_LT(kept, 640 * 320) << NameOf(which);
        }
    }
}

TEST_F(ShowTest, ThreeDeeScenesOpenFromWhite) {
    for (Which which : {Which::Shrooms, Which::Land, Which::Greetings}) {
        FillView(Sentinel);
        for (uint16_t p : RunPass(SceneOf(which), 0)) ASSERT_EQ(p, 0xFFFF) << NameOf(which);
    }
}

TEST_F(ShowTest, LandDrawListReachesTheMushroomsAndThePond) {
    // What the reference comparison above relies on: the highlighted meshes and the one without
    // highlight are drawn at those ticks.
    RunPass(SceneLand, 200);
    bool seen[70] = {};
    for (int k = 0; k < DrawCount; k++) seen[DrawEntries[k].mesh] = true;
    for (int m = 64; m < 70; m++) EXPECT_TRUE(seen[m]) << m;
}

TEST_F(ShowTest, BorderPicturesGoOverTheFaces) {
    // A camera close enough for the cap to cover the whole view.
    PilzCameraSet.eye.count = PilzCameraSet.target.count = PilzCameraSet.roll.count = 0;
    PilzCameraSet.camera.eye = {0, -700, 500};
    PilzCameraSet.camera.target = {0, 0, 500};
    FillView(Sentinel);
    const Frame got = RunPass(SceneShrooms, 200);
    const std::vector<uint16_t> up(UpSprite.pixels, UpSprite.pixels + 640 * 20);
    const std::vector<uint16_t> down(DownSprite.pixels, DownSprite.pixels + 640 * 20);
    int facesUnderBlack = 0;
    for (int y = 0; y < 20; y++) {
        for (int x = 0; x < 640; x++) {
            const struct {
                uint16_t border, view;
            } rows[2] = {{up[y * 640 + x], got[y * 640 + x]}, {down[y * 640 + x], got[(340 + y) * 640 + x]}};
            for (const auto& r : rows) {
                if (r.border != 0) {
                    ASSERT_EQ(r.view, r.border) << x << ", " << y;
                } else {
                    facesUnderBlack += r.view != Sentinel;
                }
            }
        }
    }
    // Faces did reach the border rows: they show through the black of the pictures.
    EXPECT_GT(facesUnderBlack, 1000);
}

TEST_F(ShowTest, CameraPastItsLastKeyIsTheOneSavedAtLoading) {
    const struct {
        Which which;
        const CameraSet* set;
        int32_t inside, beyond;
    } cases[] = {// the greetings' file has no roll track and keeps the mushrooms' (to 600)
                 {Which::Shrooms, &PilzCameraSet, 300, 600},
                 {Which::Land, &LandCameraSet, 300, 5000},
                 {Which::Greetings, &GreetzCameraSet, 100, 5000}};
    for (const auto& c : cases) {
        RunPass(SceneOf(c.which), c.inside);
        ASSERT_NE(ViewCamera.eye.x, c.set->camera.eye.x) << NameOf(c.which);
        RunPass(SceneOf(c.which), c.beyond);
        EXPECT_EQ(ViewCamera.eye.x, c.set->camera.eye.x) << NameOf(c.which);
        EXPECT_EQ(ViewCamera.eye.y, c.set->camera.eye.y) << NameOf(c.which);
        EXPECT_EQ(ViewCamera.target.z, c.set->camera.target.z) << NameOf(c.which);
        EXPECT_EQ(ViewCamera.roll, c.set->camera.roll) << NameOf(c.which);
        Camera fresh = c.set->camera;
        UpdateCamera(fresh);
        for (int k = 0; k < 16; k++) EXPECT_EQ(ViewCamera.matrix.m[k], fresh.matrix.m[k]) << NameOf(c.which);
    }
}

// screen of mesh as TransformMesh puts it at position under the current camera and light.
std::vector<Point3> ScreenAt(const Mesh& mesh, const Vec3& position) {
    static Mesh copy;
    copy = mesh;
    TransformMesh(copy, {1, 1, 1}, {0, 0, 0}, position);
    return std::vector<Point3>(copy.screen, copy.screen + copy.vertexCount);
}

bool SameScreen(const std::vector<Point3>& a, const Point3* b) {
    for (size_t i = 0; i < a.size(); i++)
        if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z) return false;
    return true;
}

TEST_F(ShowTest, FlareSitsAtTheLight) {
    ASSERT_EQ(PilzCount, 3);
    FillView(Sentinel);
    const Frame got = RunPass(SceneShrooms, 300);  // the light's key: (-400, -800, 700)
    EXPECT_EQ(LightPos.x, -400);
    EXPECT_EQ(LightPos.y, -800);
    EXPECT_EQ(LightPos.z, 700);
    const Point3 v = PilzMeshes[2].vertices[0];
    EXPECT_TRUE(v.x == -400 && v.y == -800 && v.z == 700);
    // Its square is centred on the light's projection and drawn.
    static Mesh point;
    point = {};
    point.vertexCount = 1;
    point.vertices[0] = {-400, -800, 700};
    FrameBuffer.height = ViewHeight;
    TransformMesh(point, {1, 1, 1}, {0, 0, 0}, {0, 0, 0});
    FrameBuffer.height = FrameHeight;
    const Point3 light = point.screen[0];
    const Point3* corners = PilzMeshes[2].screen;
    EXPECT_EQ(corners[0].x + (corners[1].x - corners[0].x) / 2, light.x);
    EXPECT_EQ(corners[2].y + (corners[0].y - corners[2].y) / 2, light.y);
    bool flareDrawn = false;
    for (int k = 0; k < DrawCount; k++) flareDrawn |= DrawEntries[k].mesh == 2;
    EXPECT_TRUE(flareDrawn);
    // The middle of the flare texture is white: added, it whitens the view there.
    EXPECT_EQ(got[light.y * 640 + light.x], 0xFFFF);
}

TEST_F(ShowTest, MovingObjectStaysWhereTheLightLastWasOutsideItsKeys) {
    RunPass(SceneShrooms, 150);
    const Vec3 light = ObjectValue;
    ASSERT_NE(light.x, 0.0);
    // The object's keys run from tick 100 to 400: at 50 its track writes nothing.
    RunPass(SceneLand, 50);
    EXPECT_EQ(ObjectValue.x, light.x);
    EXPECT_EQ(ObjectValue.y, light.y);
    EXPECT_EQ(ObjectValue.z, light.z);
    FrameBuffer.height = ViewHeight;
    const std::vector<Point3> there = ScreenAt(LandMeshes[65], light);
    const std::vector<Point3> home = ScreenAt(LandMeshes[65], {0, 0, 0});
    FrameBuffer.height = FrameHeight;
    EXPECT_TRUE(SameScreen(there, LandMeshes[65].screen));
    EXPECT_FALSE(SameScreen(home, LandMeshes[65].screen));
    // Inside its keys it follows them: at 250 it is lifted 400 above its place.
    RunPass(SceneLand, 250);
    EXPECT_DOUBLE_EQ(ObjectValue.x, 0.0);
    EXPECT_DOUBLE_EQ(ObjectValue.z, 400.0);
}

}  // namespace

namespace {

// Random textures and faces for DrawListNearToFar: one mesh per kind of face.
struct NearToFarScene {
    std::vector<uint8_t> indexed = std::vector<uint8_t>(65536);
    std::vector<uint16_t> direct = std::vector<uint16_t>(65536), shades = std::vector<uint16_t>(65536),
                          ramp = std::vector<uint16_t>(256), glow = std::vector<uint16_t>(65536);
    Texture texture{}, highlight{};
};
NearToFarScene* Scene;
Mesh* SceneMeshes;
// Mesh 0: mode 6, mesh 1: mode 7, mesh 2: mode 5 drawn twice (the second pass additive),
// mesh 3: mode 101 (translucent), mesh 4: mode 666 (translucent).
FaceKind KindOfTestFace(const DrawEntry& entry) {
    return entry.mesh == 2   ? FaceKind::OpaqueTwice
           : entry.mesh >= 3 ? FaceKind::Translucent
                             : FaceKind::Opaque;
}
void DrawTestFace(uint16_t* view, const DrawEntry& entry, int32_t pass) {
    const Mesh& mesh = SceneMeshes[entry.mesh];
    const Face& face = mesh.faces[entry.face];
    if (pass == 0) {
        DrawMeshFace(view, mesh, face, mesh.texture, mesh.mode, false);
    } else {
        DrawMeshFace(view, mesh, face, Scene->highlight, TriangleMode::TriTextureAdd, true);
    }
}

// As DrawTestFace, with the twice-drawn faces' two passes together when the second is asked for.
void DrawTestFaceTogether(uint16_t* view, const DrawEntry& entry, int32_t pass) {
    if (KindOfTestFace(entry) != FaceKind::OpaqueTwice) {
        DrawTestFace(view, entry, pass);
    } else if (pass == 1) {
        const Mesh& mesh = SceneMeshes[entry.mesh];
        DrawMeshFaceTwice(view, mesh, mesh.faces[entry.face], Scene->highlight);
    }
}

}  // namespace

// Dense random draw lists of every kind of face, in and beyond the view, some dark: drawn from
// the nearest face on with the coverage, they give exactly the pixels of drawing them from the
// farthest on, over any previous frame.
TEST(DrawListNearToFar, SamePixelsAsDrawingFromTheFarthestFace) {
    InitColourTables();  // the additive faces read AddTable
    std::mt19937 random(41);
    NearToFarScene scene;
    for (auto& t : scene.indexed) t = static_cast<uint8_t>(random());
    for (auto& t : scene.direct) t = static_cast<uint16_t>(random());
    for (auto& t : scene.shades) t = static_cast<uint16_t>(random());
    for (auto& t : scene.ramp) t = static_cast<uint16_t>(random());
    for (auto& t : scene.glow) t = static_cast<uint16_t>(random() % 4 == 0 ? 0 : random());
    scene.texture = {scene.indexed.data(), scene.direct.data(), scene.shades.data(), scene.ramp.data()};
    scene.highlight = {scene.indexed.data(), scene.glow.data(), scene.shades.data(), scene.ramp.data()};
    Scene = &scene;
    auto meshes = std::make_unique<Mesh[]>(5);
    SceneMeshes = meshes.get();
    const int32_t modes[5] = {6, 7, 5, 101, 666};
    const FrameBufferRecord saved = FrameBuffer;
    std::vector<uint16_t> painted(FrameWidth * ViewHeight), nearFirst(FrameWidth * ViewHeight);
    FrameBuffer = {painted.data(), FrameWidth, ViewHeight};
    for (int round = 0; round < 60; ++round) {
        const int faces = round % 10 == 0 ? 3000 : 1 + static_cast<int>(random() % 400);
        for (int m = 0; m < 5; ++m) {
            Mesh& mesh = meshes[m];
            mesh.mode = modes[m];
            mesh.texture = scene.texture;
            mesh.vertexCount = 300;
            for (int v = 0; v < 300; ++v) {
                // Mostly in the view, some beyond its edges, a few far beyond.
                const int32_t spread = v % 10 == 0 ? 1400 : 700;
                mesh.screen[v] = {static_cast<int32_t>(random() % spread) - (spread - 640) / 2,
                                  static_cast<int32_t>(random() % (spread / 2)) - (spread / 2 - 360) / 2,
                                  100};
                // Every other round the texture is stretched over the faces, a texel to several
                // pixels, as on the show's meshes.
                mesh.texCoords[v] =
                    round % 2 == 0
                        ? TexCoord{static_cast<int32_t>(random() % 256), static_cast<int32_t>(random() % 256)}
                        : TexCoord{std::clamp(mesh.screen[v].x / 8 + 60 + static_cast<int32_t>(random() % 3),
                                              0, 255),
                                   std::clamp(mesh.screen[v].y / 6 + 60 + static_cast<int32_t>(random() % 3),
                                              0, 255)};
                mesh.viewNormals[v] = {static_cast<int32_t>(random() % 255) - 127,
                                       static_cast<int32_t>(random() % 255) - 127, 0};
                mesh.shades[v] = static_cast<uint8_t>(random() % 5 == 0 ? random() % 2 : random());
            }
            mesh.faceCount = MaxMeshFaces;
            for (Face& f : mesh.faces) {
                // Small faces near one another, so that they overlap.
                const uint16_t a = static_cast<uint16_t>(random() % 300);
                f = {a, static_cast<uint16_t>((a + 1 + random() % 8) % 300),
                     static_cast<uint16_t>((a + 1 + random() % 8) % 300)};
            }
        }
        DrawCount = faces;
        for (int k = 0; k < faces; ++k) {
            DrawEntries[k] = {static_cast<uint16_t>(random() % 5),
                              static_cast<uint16_t>(random() % MaxMeshFaces)};
        }
        for (size_t i = 0; i < painted.size(); ++i)
            painted[i] = nearFirst[i] = static_cast<uint16_t>(random());
        // One way with the fillers' 512-bit paths (where the processor has them), the other
        // without, trading places from round to round.
        const bool widest = round % 4 < 2;
        SimdCapScope cap(widest ? SimdTier::Avx512 : SimdTier::Avx2);
        for (int k = DrawCount - 1; k >= 0; --k) {
            DrawTestFace(painted.data(), DrawEntries[k], 0);
            if (KindOfTestFace(DrawEntries[k]) == FaceKind::OpaqueTwice)
                DrawTestFace(painted.data(), DrawEntries[k], 1);
        }
        cap.Select(widest ? SimdTier::Avx2 : SimdTier::Avx512);
        DrawListNearToFar(nearFirst.data(), meshes.get(), KindOfTestFace,
                          round % 3 == 0 ? DrawTestFace : DrawTestFaceTogether);
        ASSERT_EQ(FirstDifference(nearFirst, painted), -1) << "round " << round;
        ASSERT_FALSE(Coverage.active);
    }
    FrameBuffer = saved;
}
