// Mesh transform, shading, particles, box test and normals.
#include <gtest/gtest.h>

#include <random>

#include "common/simd_cap.h"
#include "core/processor.h"
#include "geometry/face_sort.h"
#include "geometry/fixed.h"
#include "geometry_fixture.h"

namespace {

// Unit scale, used with Zero for no rotation and no move.
const Vec3 One = {1, 1, 1};
const Vec3 Zero = {0, 0, 0};

// With the default camera a world point (x, y, z) is at camera (-x, -z, 100 - y).
Point3 AtDepth(int32_t cameraX, int32_t cameraY, int32_t depth) { return {-cameraX, 100 - depth, -cameraY}; }

// Seeds every screen entry with a marker so a test can tell which entries TransformMesh left
// untouched.
void FillScreen(Mesh& mesh, int32_t value) {
    for (Point3& p : mesh.screen) p = {value, value, value};
}

}  // namespace

// The cases show division toward zero, so -1 and -4095 give 0, not -1; INT32_MIN is an exact
// multiple, -524288 * 4096.
TEST(Fixed412ToInt, DividesBy4096TowardZero) {
    const struct {
        int32_t sum, want;
    } cases[] = {{0, 0},
                 {4095, 0},
                 {4096, 1},
                 {-1, 0},
                 {-4095, 0},
                 {-4096, -1},
                 {-4097, -1},
                 {-8192, -2},
                 {INT32_MIN, -524288},
                 {INT32_MAX, 524287}};
    for (const auto& c : cases) EXPECT_EQ(Fixed412ToInt(c.sum), c.want) << c.sum;
}

// Scales by 4096 and truncates: 0.99999999 * 4096 = 4095.99996 gives 4095. Values beyond the int32
// range give INT32_MAX or INT32_MIN.
TEST(ToFixed412, TruncatesTowardZero) {
    const struct {
        double m;
        int32_t want;
    } cases[] = {{1.0, 4096},  {-1.0, -4096},     {0.99999999, 4095}, {-0.99999999, -4095},
                 {-0.0001, 0}, {1e12, INT32_MAX}, {-1e12, INT32_MIN}};
    for (const auto& c : cases) EXPECT_EQ(ToFixed412(c.m), c.want) << c.m;
}

// The default view puts the screen centre at (320, 180). Vertex 0 sits on the axis at depth 100,
// so it lands on the centre.
TEST(TransformMesh, ProjectsWithFocalFactor512) {
    ResetView();
    auto meshes = NewMeshes(1);
    Mesh& mesh = meshes[0];
    mesh.vertexCount = 4;
    mesh.vertices[0] = {0, 0, 0};
    mesh.vertices[1] = {10, 0, 0};   // camera X -10: -5120 / 100 truncates to -51
    mesh.vertices[2] = {-3, 50, 7};  // camera (3, -7, 50): 1536/50 = 30, -3584/50 = -71
    // At depth 0 only z is written, so x and y keep the 999 marker.
    mesh.vertices[3] = {0, 100, 0};  // depth 0: only z is written
    FillScreen(mesh, 999);
    TransformMesh(mesh, One, Zero, Zero);
    EXPECT_EQ(mesh.screen[0].x, 320);
    EXPECT_EQ(mesh.screen[0].y, 180);
    EXPECT_EQ(mesh.screen[0].z, 100);
    EXPECT_EQ(mesh.screen[1].x, 269);
    EXPECT_EQ(mesh.screen[1].y, 180);
    EXPECT_EQ(mesh.screen[2].x, 350);
    EXPECT_EQ(mesh.screen[2].y, 109);
    EXPECT_EQ(mesh.screen[2].z, 50);
    EXPECT_EQ(mesh.screen[3].x, 999);
    EXPECT_EQ(mesh.screen[3].y, 999);
    EXPECT_EQ(mesh.screen[3].z, 0);
    // Without a box test the mesh is marked visible.
    EXPECT_EQ(mesh.visible, 1);
}

TEST(TransformMesh, PlacesBeforeTheCamera) {
    ResetView();
    auto meshes = NewMeshes(1);
    Mesh& mesh = meshes[0];
    mesh.vertexCount = 1;
    mesh.vertices[0] = {10, 0, 0};
    // Scaled by 2, turned a quarter about z (x -> y), moved by (0, -20, 0): world (0, 0, 0),
    // camera depth 100.
    TransformMesh(mesh, {2, 2, 2}, {1.5707963267948966, 0, 0}, {0, -20, 0});
    EXPECT_EQ(mesh.screen[0].z, 100);
    EXPECT_EQ(mesh.screen[0].x, 320);
    EXPECT_EQ(mesh.screen[0].y, 180);
}

// A particle vertex gets four corners, stored in blocks of vertexCount: corner k of vertex i is at
// screen[k * n + i]. The sizes fit 100000 / depth truncated: 0 at 100001, 1 at 100000, 2000 at 50.
// The square spans (x - s/2, y + s/2) to (x - s/2 + s, y + s/2 - s), so size 2000 about (320, 180)
// gives -680..1320 and 1180..-820.
TEST(TransformMesh, ParticleSquaresShrinkWithDepth) {
    ResetView();
    auto meshes = NewMeshes(1);
    Mesh& mesh = meshes[0];
    mesh.mode = ParticleMode;
    mesh.vertexCount = 4;
    mesh.vertices[0] = AtDepth(0, 0, 100001);  // size 0
    mesh.vertices[1] = AtDepth(0, 0, 100000);  // size 1
    mesh.vertices[2] = AtDepth(0, 0, 50);      // size 2000
    mesh.vertices[3] = AtDepth(0, 0, -5);      // behind: depth only
    FillScreen(mesh, 7);
    mesh.shades[0] = 33;
    mesh.visible = 0;
    TransformMesh(mesh, One, Zero, Zero);
    const int n = 4;
    const struct {
        int vertex;
        Point3 corners[4];
    } cases[] = {
        {0, {{320, 180, 100001}, {320, 180, 100001}, {320, 180, 100001}, {320, 180, 100001}}},
        {1, {{320, 180, 100000}, {321, 180, 100000}, {320, 179, 100000}, {321, 179, 100000}}},
        {2, {{-680, 1180, 50}, {1320, 1180, 50}, {-680, -820, 50}, {1320, -820, 50}}},
        {3, {{7, 7, -5}, {7, 7, -5}, {7, 7, -5}, {7, 7, -5}}},
    };
    for (const auto& c : cases) {
        for (int k = 0; k < 4; ++k) {
            const Point3& got = mesh.screen[k * n + c.vertex];
            EXPECT_EQ(got.x, c.corners[k].x) << "vertex " << c.vertex << " corner " << k;
            EXPECT_EQ(got.y, c.corners[k].y) << "vertex " << c.vertex << " corner " << k;
            EXPECT_EQ(got.z, c.corners[k].z) << "vertex " << c.vertex << " corner " << k;
        }
    }
    // Shades and the visible flag are left as set, so the particle path writes neither.
    EXPECT_EQ(mesh.shades[0], 33);
    EXPECT_EQ(mesh.visible, 0);
}

// The flare moved behind the camera after a frame in front: its square leaves the draw list. Only
// the vertex's own corner once got the new depth, and the face through the other three stayed
// at the last frame's corners.
TEST(TransformMesh, ParticleBehindTheCameraAfterAFrameInFrontIsCulled) {
    ResetView();
    auto meshes = NewMeshes(1);
    Mesh& flare = meshes[0];
    flare.mode = ParticleMode;
    flare.vertexCount = 1;
    // Two triangles over the four corners of vertex 0's square.
    flare.faces[0] = {1, 3, 2};
    flare.faces[1] = {0, 1, 2};
    flare.faceCount = 2;
    flare.noFarClip = 1;
    flare.vertices[0] = AtDepth(0, 0, 100);
    TransformMesh(flare, One, Zero, Zero);
    SortFaces(meshes.get(), 1);
    ASSERT_EQ(DrawCount, 2);  // in front: both halves of the square
    flare.vertices[0] = AtDepth(0, 0, -100);
    TransformMesh(flare, One, Zero, Zero);
    // All four corners now carry the behind depth, so the sort drops both triangles.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(flare.screen[k].z, -100) << "corner " << k;
    SortFaces(meshes.get(), 1);
    EXPECT_EQ(DrawCount, 0);
}

TEST(TransformMesh, ParticleCornersNeverLeaveTheArray) {
    ResetView();
    struct Guarded {
        Mesh mesh;
        uint8_t after[4096];
    };
    // make_unique value-initialises Guarded, so the mesh and the trailing bytes start at zero.
    auto guarded = std::make_unique<Guarded>();
    Mesh& mesh = guarded->mesh;
    mesh.mode = ParticleMode;
    mesh.vertexCount = 200;  // beyond the 137 whose four corners fit
    for (int i = 0; i < 200; ++i) mesh.vertices[i] = AtDepth(i, 0, 200);
    TransformMesh(mesh, One, Zero, Zero);
    // Index 547 is corner 3 of vertex 136, the last vertex whose corners fit.
    EXPECT_EQ(mesh.screen[3 * 137 + 136].z, 200);  // inside: written
    // Corners past the screen array would land in the face arrays behind it, or beyond.
    for (const Face& face : mesh.faces) ASSERT_EQ(face.a | face.b | face.c, 0);
    for (const Point3& n : mesh.faceNormals) ASSERT_EQ(n.x | n.y | n.z, 0);
    for (uint8_t byte : guarded->after) ASSERT_EQ(byte, 0);
}

// The eight box corners are projected, and the mesh is hidden only when all eight fall on the same
// side: behind (depth <= 0), left of x 0, right of x 639, above y 0, below y 359, or past depth
// 25000. A hidden mesh has no vertex transformed, so the screen keeps the 77 marker.
TEST(TransformMesh, BoxTestSkipsMeshesWhollyOutside) {
    ResetView();
    auto meshes = NewMeshes(1);
    Mesh& mesh = meshes[0];
    mesh.vertexCount = 1;
    mesh.vertices[0] = {0, 0, 0};
    // Box from camera corner (x0, y0, z0) to (x1, y1, z1).
    const struct {
        const char* what;
        int x0, y0, z0, x1, y1, z1;
        int visible;
    } cases[] = {
        {"all left", -2000, -10, 100, -1000, 10, 120, 0},
        {"all right", 1000, -10, 100, 2000, 10, 120, 0},
        {"all above", -10, -2000, 100, 10, -1000, 120, 0},
        {"all below", -10, 1000, 100, 10, 2000, 120, 0},
        {"all behind", -10, -10, -50, 10, 10, 0, 0},
        {"all beyond far", -10, -10, 25001, 10, 10, 30000, 0},
        {"far corners at exactly 25000", -10, -10, 25000, 10, 10, 25000, 1},
        {"four left, four right", -1000, -10, 100, 1000, 10, 120, 1},
        {"half behind, half left", -2000, -10, -50, -1000, 10, 120, 1},
        {"inside", -10, -10, 100, 10, 10, 120, 1},
    };
    for (const auto& c : cases) {
        const int32_t xs[2] = {c.x0, c.x1}, ys[2] = {c.y0, c.y1}, zs[2] = {c.z0, c.z1};
        for (int k = 0; k < 8; ++k) {
            // Bit 2 of k picks x, bit 1 picks y and bit 0 picks z, so the loop covers all eight
            // corners.
            mesh.boxCorners[k] = AtDepth(xs[k >> 2], ys[(k >> 1) & 1], zs[k & 1]);
        }
        mesh.cullByBox = 1;
        mesh.visible = 5;
        FillScreen(mesh, 77);
        TransformMesh(mesh, One, Zero, Zero);
        EXPECT_EQ(mesh.visible, c.visible) << c.what;
        EXPECT_EQ(mesh.screen[0].z, c.visible ? 100 : 77) << c.what;
    }
    // Without the box test the mesh always counts as visible.
    mesh.cullByBox = 0;
    mesh.visible = 0;
    TransformMesh(mesh, One, Zero, Zero);
    EXPECT_EQ(mesh.visible, 1);
}

// Shade = clamp(base - scale * t / 512), where t = dot(view normal, vertex - light) * 512 /
// |vertex - light|² and every division truncates. In the first case dot = -127 * 100 and d² =
// 10000, so t = -650; then 400 * 650 / 512 = 507, plus 130 gives 637, clamped to 255. A light at
// world y 1100 sits at depth -1000: d² = 1100², t = -59, and 400 * 59 / 512 = 46, plus 130 gives
// 176.
TEST(TransformMesh, PointLightShading) {
    ResetView();
    auto meshes = NewMeshes(1);
    Mesh& mesh = meshes[0];
    mesh.vertexCount = 1;
    mesh.vertices[0] = {0, 0, 0};  // camera (0, 0, 100)
    // Object normal (0, 127, 0) faces the eye: view normal (0, 0, -127). The light sits at the
    // eye, 100 units from the vertex, unless moved.
    const struct {
        const char* what;
        Point3 normal, light;
        int32_t scale, base;
        int shade;
    } cases[] = {
        {"facing, clamped from 637", {0, 127, 0}, {0, 100, 0}, 400, 130, 255},
        {"facing, 65000/512 -> 126", {0, 127, 0}, {0, 100, 0}, 100, 100, 226},
        {"facing, 32500/512 -> 63", {0, 127, 0}, {0, 100, 0}, 50, 150, 213},
        {"away, -63.47 truncates to -63", {0, -127, 0}, {0, 100, 0}, 50, 150, 87},
        {"away, clamped to 0", {0, -127, 0}, {0, 100, 0}, 400, 130, 0},
        {"edge-on", {127, 0, 0}, {0, 100, 0}, 400, 130, 130},
        {"farther light is dimmer", {0, 127, 0}, {0, 1100, 0}, 400, 130, 176},
        {"base alone", {0, 127, 0}, {0, 100, 0}, 0, 165, 165},
    };
    for (const auto& c : cases) {
        mesh.normals[0] = c.normal;
        LightPos = c.light;
        LightScale = c.scale;
        LightBase = c.base;
        mesh.shades[0] = 1;
        TransformMesh(mesh, One, Zero, Zero);
        EXPECT_EQ(mesh.shades[0], c.shade) << c.what;
    }
    EXPECT_EQ(mesh.viewNormals[0].x, 0);
    EXPECT_EQ(mesh.viewNormals[0].z, -127);
}

// Vertex and light coincide, so the squared distance is 0 and shading is skipped, leaving 42.
TEST(TransformMesh, VertexAtTheLightKeepsItsShade) {
    ResetView();
    auto meshes = NewMeshes(1);
    Mesh& mesh = meshes[0];
    mesh.vertexCount = 1;
    mesh.vertices[0] = {5, 6, 7};
    mesh.normals[0] = {0, 127, 0};
    LightPos = {5, 6, 7};
    LightScale = 400;
    mesh.shades[0] = 42;
    TransformMesh(mesh, One, Zero, Zero);
    EXPECT_EQ(mesh.shades[0], 42);
}

// A face normal is the unscaled cross product (b - a) x (c - a). A vertex normal is the mean of
// its faces' normals scaled to length 127, and normals of vertices on no face keep their values.
TEST(ComputeNormals, AverageOfAdjacentFacesAtLength127) {
    auto meshes = NewMeshes(1);
    Mesh& mesh = meshes[0];
    mesh.vertexCount = 5;
    mesh.vertices[0] = {0, 0, 0};
    mesh.vertices[1] = {1, 0, 0};
    mesh.vertices[2] = {0, 1, 1};
    mesh.vertices[3] = {0, 0, 10};
    mesh.normals[4] = {1, 2, 3};  // used by no face
    mesh.faceCount = 2;
    mesh.faces[0] = {0, 1, 2};  // (1, 0, 0) x (0, 1, 1) = (0, -1, 1)
    mesh.faces[1] = {0, 3, 1};  // (0, 0, 10) x (1, 0, 0) = (0, 10, 0)
    ComputeNormals(mesh);
    EXPECT_EQ(mesh.faceNormals[0].y, -1);
    EXPECT_EQ(mesh.faceNormals[0].z, 1);
    EXPECT_EQ(mesh.faceNormals[1].y, 10);
    // Vertex 2: face 0 only, 127 / sqrt(2) = 89.8 -> 90.
    EXPECT_EQ(mesh.normals[2].x, 0);
    EXPECT_EQ(mesh.normals[2].y, -90);
    EXPECT_EQ(mesh.normals[2].z, 90);
    // Vertex 3: face 1 only.
    EXPECT_EQ(mesh.normals[3].y, 127);
    // Vertex 0: (0, 9, 1) / 2 normalised: 127 * 9 / sqrt(82) = 126.2, 127 / sqrt(82) = 14.02.
    EXPECT_EQ(mesh.normals[0].y, 126);
    EXPECT_EQ(mesh.normals[0].z, 14);
    EXPECT_EQ(mesh.normals[4].x, 1);
    EXPECT_EQ(mesh.normals[4].z, 3);
}

// The same triangle in both windings gives (0, 0, 16) and (0, 0, -16). The zero mean is written as
// (0, 0, 0), overwriting the 9s.
TEST(ComputeNormals, CancellingFacesGiveZero) {
    auto meshes = NewMeshes(1);
    Mesh& mesh = meshes[0];
    mesh.vertexCount = 3;
    mesh.vertices[1] = {4, 0, 0};
    mesh.vertices[2] = {0, 4, 0};
    for (Point3& n : mesh.normals) n = {9, 9, 9};
    mesh.faceCount = 2;
    mesh.faces[0] = {0, 1, 2};
    mesh.faces[1] = {0, 2, 1};
    ComputeNormals(mesh);
    for (int v = 0; v < 3; ++v) {
        EXPECT_EQ(mesh.normals[v].x, 0);
        EXPECT_EQ(mesh.normals[v].y, 0);
        EXPECT_EQ(mesh.normals[v].z, 0);
    }
}

TEST(ComputeNormals, MatchesPerVertexSearchOverAllFaces) {
    // Reference: for every vertex, search all faces in order, as a slow literal routine.
    std::mt19937 random(5);
    auto meshes = NewMeshes(2);
    Mesh& mesh = meshes[0];
    mesh.vertexCount = 300;
    mesh.faceCount = 700;
    for (int i = 0; i < 300; ++i) {
        mesh.vertices[i] = {static_cast<int32_t>(random() % 2001) - 1000,
                            static_cast<int32_t>(random() % 2001) - 1000,
                            static_cast<int32_t>(random() % 201) - 100};
    }
    for (int f = 0; f < 700; ++f) {
        // Vertices 280.. are never used; every 50th face names its first vertex twice.
        const auto a = static_cast<uint16_t>(random() % 280);
        const auto b = static_cast<uint16_t>(random() % 280);
        const auto c = static_cast<uint16_t>(f % 50 == 0 ? a : random() % 280);
        mesh.faces[f] = {a, b, c};
    }
    for (int i = 0; i < 300; ++i) mesh.normals[i] = {i, -i, 3};
    // The copy is taken before ComputeNormals, so the reference starts from the same input.
    meshes[1] = mesh;
    ComputeNormals(mesh);

    Mesh& ref = meshes[1];
    for (int f = 0; f < ref.faceCount; ++f) {
        const Point3 a = ref.vertices[ref.faces[f].a], b = ref.vertices[ref.faces[f].b],
                     c = ref.vertices[ref.faces[f].c];
        const double e1[3] = {double(b.x - a.x), double(b.y - a.y), double(b.z - a.z)};
        const double e2[3] = {double(c.x - a.x), double(c.y - a.y), double(c.z - a.z)};
        ref.faceNormals[f] = {RoundHalfEven(e1[1] * e2[2] - e1[2] * e2[1]),
                              RoundHalfEven(e1[2] * e2[0] - e1[0] * e2[2]),
                              RoundHalfEven(e1[0] * e2[1] - e1[1] * e2[0])};
    }
    for (int v = 0; v < ref.vertexCount; ++v) {
        double sx = 0, sy = 0, sz = 0;
        int k = 0;
        for (int f = 0; f < ref.faceCount; ++f) {
            const Face& face = ref.faces[f];
            // A face that names a vertex twice still adds its zero normal once and counts once in
            // k.
            if (face.a == v || face.b == v || face.c == v) {
                sx += ref.faceNormals[f].x;
                sy += ref.faceNormals[f].y;
                sz += ref.faceNormals[f].z;
                k += 1;
            }
        }
        // Unused vertices 280 to 299 keep their seeded {i, -i, 3}, and the comparison covers them
        // too.
        if (k == 0) continue;
        const double ax = sx / k, ay = sy / k, az = sz / k;
        const double len = std::sqrt(ax * ax + ay * ay + az * az);
        ref.normals[v] = len == 0 ? Point3{0, 0, 0}
                                  : Point3{RoundHalfEven(ax / len * 127.0), RoundHalfEven(ay / len * 127.0),
                                           RoundHalfEven(az / len * 127.0)};
    }
    for (int f = 0; f < mesh.faceCount; ++f) {
        ASSERT_EQ(mesh.faceNormals[f].x, ref.faceNormals[f].x) << f;
        ASSERT_EQ(mesh.faceNormals[f].y, ref.faceNormals[f].y) << f;
        ASSERT_EQ(mesh.faceNormals[f].z, ref.faceNormals[f].z) << f;
    }
    for (int v = 0; v < mesh.vertexCount; ++v) {
        ASSERT_EQ(mesh.normals[v].x, ref.normals[v].x) << v;
        ASSERT_EQ(mesh.normals[v].y, ref.normals[v].y) << v;
        ASSERT_EQ(mesh.normals[v].z, ref.normals[v].z) << v;
    }
}

namespace {

// The per-vertex rules as written, in 64-bit arithmetic cut to 32 bits where the rules wrap.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
// Applies one row of a 4.12 fixed-point matrix to a point with w = 1: the 64-bit sum is cut to 32
// bits, then divided by 4096 toward zero, so the row {4096, 0, 0, 0} returns x.
int32_t Apply(const int32_t* row, const Point3& p) {
    const int32_t sum = Wrap(static_cast<int64_t>(p.x) * row[0] + static_cast<int64_t>(p.y) * row[1] +
                             static_cast<int64_t>(p.z) * row[2] + row[3]);
    return sum / 4096;  // toward zero
}
// Divides in 64 bits so that INT32_MIN / -1 wraps back to INT32_MIN rather than trapping; callers
// divide only by a positive depth, a non-zero d² or 512.
int32_t Quotient(int32_t a, int32_t b) { return Wrap(int64_t{a} / b); }

struct Fixed {
    int32_t m[16];
};
// Each of the 16 entries is converted separately, saturating as ToFixed412 does.
Fixed ToFixedMatrix(const Matrix4& d) {
    Fixed f;
    for (int k = 0; k < 16; ++k) f.m[k] = ToFixed412(d.m[k]);
    return f;
}

// TransformMesh's results for a mesh that is not a particle mesh, from the stated steps.
void ReferenceTransform(Mesh& mesh, const Vec3& position) {
    const Camera& camera = ViewCamera;
    const Matrix4 rotate = MatRotate({0, 0, 0});
    // Built from scale, rotation, translation by position minus eye, then the camera matrix, in
    // that order.
    const Fixed m = ToFixedMatrix(MatMul(
        MatMul(
            MatMul(MatScale({1, 1, 1}), rotate),
            MatTranslate({position.x - camera.eye.x, position.y - camera.eye.y, position.z - camera.eye.z})),
        camera.matrix));
    // The light matrix uses only the eye translation and the camera, so LightPos is a world point
    // with no object transform.
    const Fixed l =
        ToFixedMatrix(MatMul(MatTranslate({-camera.eye.x, -camera.eye.y, -camera.eye.z}), camera.matrix));
    // The normal matrix has no translation, so normals are only turned.
    const Fixed n = ToFixedMatrix(MatMul(rotate, camera.matrix));
    const int32_t cx = 320, cy = 180;
    const int32_t lx = Apply(l.m, LightPos), ly = Apply(l.m + 4, LightPos), lz = Apply(l.m + 8, LightPos);
    // A corner behind the camera counts only as behind, never toward a screen side, so a box half
    // behind and half left stays visible.
    if (mesh.cullByBox) {
        int behind = 0, left = 0, right = 0, above = 0, below = 0, far = 0;
        for (const Point3& c : mesh.boxCorners) {
            const int32_t x = Apply(m.m, c), y = Apply(m.m + 4, c), z = Apply(m.m + 8, c);
            if (z <= 0) {
                ++behind;
                continue;
            }
            const int32_t sx = Wrap(int64_t{Quotient(Wrap(int64_t{x} * 512), z)} + cx);
            const int32_t sy = Wrap(int64_t{Quotient(Wrap(int64_t{y} * 512), z)} + cy);
            left += sx < 0;
            right += sx >= 640;
            above += sy < 0;
            below += sy >= 360;
            far += z > 25000;
        }
        // Returning here leaves screen entries, view normals and shades untouched, as the seeded
        // values then show.
        if (behind == 8 || left == 8 || right == 8 || above == 8 || below == 8 || far == 8) {
            mesh.visible = 0;
            return;
        }
    }
    mesh.visible = 1;
    for (int i = 0; i < mesh.vertexCount; ++i) {
        const Point3& v = mesh.vertices[i];
        const int32_t x = Apply(m.m, v), y = Apply(m.m + 4, v), z = Apply(m.m + 8, v);
        // Depth is written even at or behind the camera; x, y, the view normal and the shade are
        // written only for depth > 0.
        mesh.screen[i].z = z;
        if (z <= 0) continue;
        mesh.screen[i].x = Wrap(int64_t{Quotient(Wrap(int64_t{x} * 512), z)} + cx);
        mesh.screen[i].y = Wrap(int64_t{Quotient(Wrap(int64_t{y} * 512), z)} + cy);
        const Point3 vn = {Apply(n.m, mesh.normals[i]), Apply(n.m + 4, mesh.normals[i]),
                           Apply(n.m + 8, mesh.normals[i])};
        mesh.viewNormals[i] = vn;
        const int32_t dx = Wrap(int64_t{x} - lx), dy = Wrap(int64_t{y} - ly), dz = Wrap(int64_t{z} - lz);
        const int32_t d2 = Wrap(int64_t{dx} * dx + int64_t{dy} * dy + int64_t{dz} * dz);
        // A squared distance of 0 (a vertex at the light, or a sum that wraps to 0) leaves the
        // shade as it was.
        if (d2 == 0) continue;
        const int32_t dot = Wrap(int64_t{vn.x} * dx + int64_t{vn.y} * dy + int64_t{vn.z} * dz);
        const int32_t t = Quotient(Wrap(int64_t{dot} * 512), d2);
        const int32_t s = Wrap(int64_t{Quotient(Wrap(-int64_t{LightScale} * t), 512)} + LightBase);
        // Clamped to 0..255 before the narrowing cast.
        mesh.shades[i] = static_cast<uint8_t>(s < 0 ? 0 : s > 255 ? 255 : s);
    }
}

}  // namespace

// Random meshes, cameras, lights and positions (vertices behind the camera and at the light's
// place included, and now and then coordinates whose sums wrap), with and without the 256-bit
// path: every screen entry, view normal, shade and the box result as the steps give them.
TEST(TransformMesh, MatchesTheStepsOnRandomMeshes) {
    ResetView();
    std::mt19937 random(31);
    auto meshes = NewMeshes(2);
    Mesh& mesh = meshes[0];
    Mesh& want = meshes[1];
    // One draw in 50 returns a full-range 32-bit value so that sums wrap; the rest are uniform in
    // [-range, range].
    auto coordinate = [&](int32_t range) {
        return random() % 50 == 0 ? static_cast<int32_t>(random())
                                  : static_cast<int32_t>(random() % (2 * range + 1)) - range;
    };
    for (int round = 0; round < 400; ++round) {
        SimdCapScope cap(round);  // every tier in turn
        ViewCamera.eye = {double(coordinate(3000)), double(coordinate(3000)), double(coordinate(3000))};
        ViewCamera.target = {double(coordinate(2000)), double(coordinate(2000)), double(coordinate(2000))};
        ViewCamera.roll = 0;
        UpdateCamera(ViewCamera);
        // Every fourth round keeps coordinates small.
        const int32_t range = round % 4 == 0 ? 100 : 4000;
        mesh.mode = 5;
        mesh.vertexCount = 1 + static_cast<int>(random() % MaxMeshVertices);
        for (int i = 0; i < mesh.vertexCount; ++i) {
            mesh.vertices[i] = {coordinate(range), coordinate(range), coordinate(range)};
            mesh.normals[i] = {coordinate(127), coordinate(127), coordinate(127)};
            // Screen entries, view normals and shades start with random values, so entries that
            // should be skipped must still match the copy.
            mesh.screen[i] = {coordinate(9), coordinate(9), coordinate(9)};
            mesh.viewNormals[i] = {coordinate(9), coordinate(9), coordinate(9)};
            mesh.shades[i] = static_cast<uint8_t>(random());
        }
        // Some vertices at the light's place: their shade stays.
        LightPos = mesh.vertices[random() % mesh.vertexCount];
        if (round % 3 == 0) LightPos = {coordinate(3000), coordinate(3000), coordinate(3000)};
        LightScale = static_cast<int32_t>(random() % 3000);
        LightBase = static_cast<int32_t>(random() % 300);
        // The box test runs on every third round.
        mesh.cullByBox = static_cast<uint8_t>(round % 3 == 1);
        for (Point3& c : mesh.boxCorners) c = {coordinate(range), coordinate(range), coordinate(range)};
        // 7 is neither result, so both paths must write visible.
        mesh.visible = 7;
        want = mesh;
        const Vec3 position =
            round % 5 == 0 ? Zero
                           : Vec3{double(coordinate(500)), double(coordinate(500)), double(coordinate(500))};
        // Scale and rotation stay One and Zero to match the fixed scale and rotation inside
        // ReferenceTransform.
        TransformMesh(mesh, One, Zero, position);
        ReferenceTransform(want, position);
        ASSERT_EQ(mesh.visible, want.visible) << "round " << round;
        for (int i = 0; i < mesh.vertexCount; ++i) {
            ASSERT_EQ(mesh.screen[i].x, want.screen[i].x) << "round " << round << " vertex " << i;
            ASSERT_EQ(mesh.screen[i].y, want.screen[i].y) << "round " << round << " vertex " << i;
            ASSERT_EQ(mesh.screen[i].z, want.screen[i].z) << "round " << round << " vertex " << i;
            ASSERT_EQ(mesh.viewNormals[i].x, want.viewNormals[i].x) << "round " << round << " vertex " << i;
            ASSERT_EQ(mesh.viewNormals[i].y, want.viewNormals[i].y) << "round " << round << " vertex " << i;
            ASSERT_EQ(mesh.viewNormals[i].z, want.viewNormals[i].z) << "round " << round << " vertex " << i;
            ASSERT_EQ(mesh.shades[i], want.shades[i]) << "round " << round << " vertex " << i;
        }
    }
}
