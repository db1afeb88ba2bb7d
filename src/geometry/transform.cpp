// geometry/transform.cpp: mesh transform, lighting and projection; the portable routines of the
// parts that come in tiers (transform_tiers.h), and their tables.
#include "core/simd.h"
#include "geometry/transform.h"

#include <cmath>
#include <cstring>

#include "geometry/fixed.h"
#include "geometry/transform_tiers.h"
#include "core/frame_buffer.h"
#include "core/numbers.h"
#include "core/processor.h"

// World position of the point light in whole units. TransformMesh takes it into camera space once
// per mesh, through the eye shift and the camera matrix only, never through the mesh's placement.
Point3 LightPos;
int32_t LightScale;
int32_t LightBase;

// With LightScale 0, negScale is 0, so every lit vertex gets exactly LightBase (165) until the
// strength is changed.
void InitTransform() {
    LightPos = {0, 0, 0};
    LightScale = 0;
    LightBase = 165;
}

namespace {

// Sixteen 4.12 values. Entries 4r to 4r+3 form row r, and ApplyRow adds the last of the four as
// the translation.
struct Fixed412Matrix {
    int32_t m[16];
};

Fixed412Matrix ToFixed(const Matrix4& d) {
    Fixed412Matrix f;
    for (int k = 0; k < 16; ++k) f.m[k] = ToFixed412(d.m[k]);
    return f;
}

// Row r of a 4.12 matrix applied to an integer point. The sums wrap like 32-bit registers so
// data beyond the documented ranges stays defined; inside them nothing wraps.
inline int32_t ApplyRow(const int32_t* row, int32_t x, int32_t y, int32_t z) {
    // The sum is x*row[0] + y*row[1] + z*row[2] + row[3]. With row {4096, 0, 0, 8192} (1.0 and 2.0
    // in 4.12) and x = 10, the sum is 49152, and the division by 4096 gives 12 whole units.
    const int32_t sum =
        WrapAdd(WrapAdd(WrapMul(x, row[0]), WrapMul(y, row[1])), WrapAdd(WrapMul(z, row[2]), row[3]));
    return Fixed412ToInt(sum);
}

// Perspective with the focal factor; depth must be positive.
inline int32_t Project(int32_t value, int32_t depth, int32_t centre) {
    // Example: value 100, depth 1000 and centre 160 give 51200 / 1000 = 51 toward zero, then 211.
    // Every caller has already skipped depths of 0 or less.
    return WrapAdd(TruncDiv(WrapMul(value, FocalFactor), depth), centre);
}

// a / b toward zero where INT32_MIN / -1 wraps instead of trapping (only wrapped sums reach it).
inline int32_t WrapTruncDiv(int32_t a, int32_t b) { return b == -1 ? WrapSub(0, a) : TruncDiv(a, b); }

// Each particle vertex becomes a square facing the screen. Corner c of vertex i goes to screen[c *
// n + i], so the four corners fill four blocks of n entries rather than sitting side by side.
void TransformParticles(Mesh& mesh, const Fixed412Matrix& fm, int32_t cx, int32_t cy) {
    const int32_t* m = fm.m;
    const int32_t n = mesh.vertexCount < MaxMeshVertices ? mesh.vertexCount : MaxMeshVertices;
    for (int32_t i = 0; i < n; ++i) {
        const Point3& v = mesh.vertices[i];
        const int32_t x = ApplyRow(m, v.x, v.y, v.z);
        const int32_t y = ApplyRow(m + 4, v.x, v.y, v.z);
        const int32_t z = ApplyRow(m + 8, v.x, v.y, v.z);
        if (z <= 0) {
            // Behind the camera: every corner gets the depth, so that both faces of the square
            // are culled rather than drawn at an earlier frame's corners.
            for (int32_t c = 0; c < 4; ++c) {
                // Only z is stored here, so the x and y of these corners keep the values of an
                // earlier frame.
                const int32_t index = c * n + i;
                if (index < MaxMeshVertices) mesh.screen[index].z = z;
            }
            continue;
        }
        // The square shrinks with depth. At z = 1000, size is 100 and half is 50, so x0 is the
        // projected x minus 50, y0 is the projected y plus 50, x1 = x0 + 100 and y1 = y0 - 100.
        const int32_t size = TruncDiv(100000, z);
        const int32_t half = TruncDiv(size, 2);
        const int32_t x0 = WrapSub(Project(x, z, cx), half);
        const int32_t y0 = WrapAdd(Project(y, z, cy), half);
        const int32_t x1 = WrapAdd(x0, size);
        const int32_t y1 = WrapSub(y0, size);
        // Four corners per vertex fit only while 4 * vertexCount <= MaxMeshVertices; a larger
        // particle mesh loses the corners that would fall outside the array.
        const Point3 corners[4] = {{x0, y0, z}, {x1, y0, z}, {x0, y1, z}, {x1, y1, z}};
        for (int32_t c = 0; c < 4; ++c) {
            const int32_t index = c * n + i;
            if (index < MaxMeshVertices) mesh.screen[index] = corners[c];
        }
    }
}

}  // namespace

// z is written for every vertex in first..last-1. A vertex with z of 0 or less keeps its earlier
// x, y, view normal and shade.
void TransformVertices_portable(Mesh& mesh, const VertexPass& pass, int32_t first, int32_t last) {
    const int32_t* m = pass.m;
    const int32_t* nm = pass.nm;
    for (int32_t i = first; i < last; ++i) {
        const Point3& v = mesh.vertices[i];
        const int32_t x = ApplyRow(m, v.x, v.y, v.z);
        const int32_t y = ApplyRow(m + 4, v.x, v.y, v.z);
        const int32_t z = ApplyRow(m + 8, v.x, v.y, v.z);
        Point3& s = mesh.screen[i];
        s.z = z;
        if (z <= 0) continue;
        s.x = Project(x, z, pass.cx);
        s.y = Project(y, z, pass.cy);

        // Normals go through nm, which holds the rotation and the camera but not the scale or the
        // translation, so the mesh's scale and position do not change them.
        const Point3& normal = mesh.normals[i];
        Point3& vn = mesh.viewNormals[i];
        vn.x = ApplyRow(nm, normal.x, normal.y, normal.z);
        vn.y = ApplyRow(nm + 4, normal.x, normal.y, normal.z);
        vn.z = ApplyRow(nm + 8, normal.x, normal.y, normal.z);

        // (dx, dy, dz) runs from the light to the vertex in camera space, and d2 is its squared
        // length.
        const int32_t dx = WrapSub(x, pass.lx);
        const int32_t dy = WrapSub(y, pass.ly);
        const int32_t dz = WrapSub(z, pass.lz);
        const int32_t d2 = WrapAdd(WrapAdd(WrapMul(dx, dx), WrapMul(dy, dy)), WrapMul(dz, dz));
        // A vertex exactly at the light keeps its old shade, which also keeps a zero divisor out
        // of the next step.
        if (d2 == 0) continue;
        const int32_t dot = WrapAdd(WrapAdd(WrapMul(vn.x, dx), WrapMul(vn.y, dy)), WrapMul(vn.z, dz));
        // Example: normal (0, 0, -127), vertex at z = 1000, light at the origin, LightScale 100.
        // Then dot = -127000, t = -65016 / ... truncated to -65, -100 * -65 = 6500, 6500 / 512 =
        // 12, and the level is 165 + 12 = 177.
        const int32_t t = WrapTruncDiv(WrapMul(dot, 512), d2);
        const int32_t level = WrapAdd(TruncDiv(WrapMul(pass.negScale, t), 512), pass.base);
        mesh.shades[i] = static_cast<uint8_t>(level < 0 ? 0 : (level > 255 ? 255 : level));
    }
}

// Each in-front corner counts toward every side test it fails. A corner behind the camera counts
// only as behind, so the side and far tests can cull a box only when all of it lies in front.
bool BoxOutside_portable(const Mesh& mesh, const int32_t* m, int32_t cx, int32_t cy, int32_t width,
                         int32_t height) {
    int32_t behind = 0, left = 0, right = 0, above = 0, below = 0, far = 0;
    for (const Point3& corner : mesh.boxCorners) {
        const int32_t x = ApplyRow(m, corner.x, corner.y, corner.z);
        const int32_t y = ApplyRow(m + 4, corner.x, corner.y, corner.z);
        const int32_t z = ApplyRow(m + 8, corner.x, corner.y, corner.z);
        if (z <= 0) {
            behind += 1;
            continue;
        }
        const int32_t sx = Project(x, z, cx);
        const int32_t sy = Project(y, z, cy);
        if (sx < 0) left += 1;
        if (sx >= width) right += 1;
        if (sy < 0) above += 1;
        if (sy >= height) below += 1;
        // The far test uses view depth, not screen position.
        if (z > FarDistance) far += 1;
    }
    return behind == BoxCornerCount || left == BoxCornerCount || right == BoxCornerCount ||
           above == BoxCornerCount || below == BoxCornerCount || far == BoxCornerCount;
}

namespace {

// Each routine by tier (core/processor.h, Tiers).
constexpr auto TransformVerticesByTier = Tiers<TransformVertices>(
    TransformVertices_portable, nullptr, YRD_X86(TransformVertices_avx2), nullptr, nullptr);
constexpr auto BoxOutsideByTier =
    Tiers<BoxOutside>(BoxOutside_portable, nullptr, YRD_X86(BoxOutside_avx2), nullptr, nullptr);
// The tier sets of both tables, combined, must satisfy KernelTiersAre for Kernel::Transform, or
// the build fails.
static_assert(KernelTiersAre(Kernel::Transform, TransformVerticesByTier.tiers | BoxOutsideByTier.tiers));

}  // namespace

// Three 4.12 matrices are built once per mesh. fm places the mesh relative to the eye and applies
// the camera, fl takes the world-space light through the camera, and fn turns normals.
void TransformMesh(Mesh& mesh, const Vec3& scale, const Vec3& angles, const Vec3& position) {
    const int32_t width = FrameBuffer.width;
    const int32_t height = FrameBuffer.height;
    const int32_t cx = TruncDiv(width, 2);
    const int32_t cy = TruncDiv(height, 2);

    const Camera& camera = ViewCamera;
    const Matrix4 rotate = MatRotate(angles);
    // The eye is subtracted from position in doubles before the 4.12 conversion, so the
    // fixed-point translation holds the mesh's offset from the camera, not its world position.
    const Matrix4 placed = MatMul(
        MatMul(MatScale(scale), rotate),
        MatTranslate({position.x - camera.eye.x, position.y - camera.eye.y, position.z - camera.eye.z}));
    const Fixed412Matrix fm = ToFixed(MatMul(placed, camera.matrix));
    const Fixed412Matrix fl =
        ToFixed(MatMul(MatTranslate({-camera.eye.x, -camera.eye.y, -camera.eye.z}), camera.matrix));
    const Fixed412Matrix fn = ToFixed(MatMul(rotate, camera.matrix));

    // Particle meshes skip the light, the box test and the visible flag.
    if (mesh.mode == ParticleMode) {
        TransformParticles(mesh, fm, cx, cy);
        return;
    }

    const int32_t* m = fm.m;
    const int32_t* l = fl.m;
    const int32_t* nm = fn.m;
    const int32_t lx = ApplyRow(l, LightPos.x, LightPos.y, LightPos.z);
    const int32_t ly = ApplyRow(l + 4, LightPos.x, LightPos.y, LightPos.z);
    const int32_t lz = ApplyRow(l + 8, LightPos.x, LightPos.y, LightPos.z);

    // A culled mesh returns before the vertex pass, so its screen points, normals and shades stay
    // as an earlier frame left them.
    if (mesh.cullByBox &&
        ChosenRoutine(Kernel::Transform, BoxOutsideByTier)(mesh, m, cx, cy, width, height)) {
        mesh.visible = 0;
        return;
    }
    mesh.visible = 1;

    // negScale is 0 - LightScale with wrapping. A positive LightScale therefore brightens vertices
    // whose normals face the light, where dot is negative.
    const VertexPass pass{m, nm, lx, ly, lz, cx, cy, WrapSub(0, LightScale), LightBase};
    const int32_t n = mesh.vertexCount < MaxMeshVertices ? mesh.vertexCount : MaxMeshVertices;
    ChosenRoutine(Kernel::Transform, TransformVerticesByTier)(mesh, pass, 0, n);
}

void ComputeNormals(Mesh& mesh) {
    const int32_t faceCount = mesh.faceCount < MaxMeshFaces ? mesh.faceCount : MaxMeshFaces;
    const int32_t vertexCount = mesh.vertexCount < MaxMeshVertices ? mesh.vertexCount : MaxMeshVertices;

    // One pass over the faces adds each face normal to its corners' sums in face order, which
    // is the same sequence of additions as searching all faces for every vertex.
    static Vec3 sums[MaxMeshVertices];
    // Both arrays are static, shared between calls and cleared in full on each call, so two meshes
    // must not be processed at once.
    static int32_t counts[MaxMeshVertices];
    for (int32_t v = 0; v < MaxMeshVertices; ++v) {
        sums[v] = {0.0, 0.0, 0.0};
        counts[v] = 0;
    }
    for (int32_t f = 0; f < faceCount; ++f) {
        const Face& face = mesh.faces[f];
        const Point3& a = mesh.vertices[face.a];
        const Point3& b = mesh.vertices[face.b];
        const Point3& c = mesh.vertices[face.c];
        // Differences are taken in 64 bits so far-apart coordinates cannot overflow before the
        // cross product is formed in doubles.
        const double e1x = static_cast<double>(static_cast<int64_t>(b.x) - a.x);
        const double e1y = static_cast<double>(static_cast<int64_t>(b.y) - a.y);
        const double e1z = static_cast<double>(static_cast<int64_t>(b.z) - a.z);
        const double e2x = static_cast<double>(static_cast<int64_t>(c.x) - a.x);
        const double e2y = static_cast<double>(static_cast<int64_t>(c.y) - a.y);
        const double e2z = static_cast<double>(static_cast<int64_t>(c.z) - a.z);
        Point3& normal = mesh.faceNormals[f];
        normal.x = RoundHalfEvenSaturated(e1y * e2z - e1z * e2y);
        normal.y = RoundHalfEvenSaturated(e1z * e2x - e1x * e2z);
        normal.z = RoundHalfEvenSaturated(e1x * e2y - e1y * e2x);

        const int32_t corners[3] = {face.a, face.b, face.c};
        for (int32_t k = 0; k < 3; ++k) {
            const int32_t v = corners[k];
            // A vertex repeated within one face counts that face once. For face (5, 5, 7), vertex
            // 5 gets one sum and one count, not two.
            if ((k >= 1 && v == corners[0]) || (k == 2 && v == corners[1])) continue;
            // Corners at or beyond the clamped vertex count still shape the face normal but add to
            // no vertex.
            if (v >= vertexCount) continue;
            sums[v].x += normal.x;
            sums[v].y += normal.y;
            sums[v].z += normal.z;
            counts[v] += 1;
        }
    }
    for (int32_t v = 0; v < vertexCount; ++v) {
        const int32_t k = counts[v];
        if (k == 0) continue;
        // Example: an average of (3, 0, 4) has length 5 and becomes (76.2, 0, 101.6), which rounds
        // to (76, 0, 102).
        const double ax = sums[v].x / k;
        const double ay = sums[v].y / k;
        const double az = sums[v].z / k;
        const double length = std::sqrt(ax * ax + ay * ay + az * az);
        if (length == 0.0) {
            mesh.normals[v] = {0, 0, 0};
            continue;
        }
        mesh.normals[v] = {RoundHalfEven(ax / length * 127.0), RoundHalfEven(ay / length * 127.0),
                           RoundHalfEven(az / length * 127.0)};
    }
}
