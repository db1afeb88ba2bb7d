// geometry/transform.cpp: mesh transform, lighting and projection.
#include "core/simd.h"
#include "geometry/transform.h"

#include <cmath>
#include <cstring>

#include "geometry/fixed.h"
#include "core/frame_buffer.h"
#include "core/numbers.h"
#include "core/processor.h"

#if defined(YRD_SIMD_X86)
#include <immintrin.h>
#define YRD_TRANSFORM_WIDE 1
#endif

Point3 LightPos;
int32_t LightScale;
int32_t LightBase;

void InitTransform() {
    LightPos = {0, 0, 0};
    LightScale = 0;
    LightBase = 165;
}

namespace {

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
    const int32_t sum = WrapAdd(WrapAdd(WrapMul(x, row[0]), WrapMul(y, row[1])),
                                WrapAdd(WrapMul(z, row[2]), row[3]));
    return Fixed412ToInt(sum);
}

// Perspective with the focal factor; depth must be positive.
inline int32_t Project(int32_t value, int32_t depth, int32_t centre) {
    return WrapAdd(TruncDiv(WrapMul(value, FocalFactor), depth), centre);
}

// a / b toward zero where INT32_MIN / -1 wraps instead of trapping (only wrapped sums reach it).
inline int32_t WrapTruncDiv(int32_t a, int32_t b) {
    return b == -1 ? WrapSub(0, a) : TruncDiv(a, b);
}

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
                const int32_t index = c * n + i;
                if (index < MaxMeshVertices) mesh.screen[index].z = z;
            }
            continue;
        }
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

// The per-vertex work of TransformMesh for vertices first .. last - 1: the light in camera
// space (lx, ly, lz), the 4.12 matrices m (placement), nm (normals), the view centre.
struct VertexPass {
    const int32_t* m;
    const int32_t* nm;
    int32_t lx, ly, lz;
    int32_t cx, cy;
    int32_t negScale, base;
};

void TransformVertices(Mesh& mesh, const VertexPass& pass, int32_t first, int32_t last) {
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

        const Point3& normal = mesh.normals[i];
        Point3& vn = mesh.viewNormals[i];
        vn.x = ApplyRow(nm, normal.x, normal.y, normal.z);
        vn.y = ApplyRow(nm + 4, normal.x, normal.y, normal.z);
        vn.z = ApplyRow(nm + 8, normal.x, normal.y, normal.z);

        const int32_t dx = WrapSub(x, pass.lx);
        const int32_t dy = WrapSub(y, pass.ly);
        const int32_t dz = WrapSub(z, pass.lz);
        const int32_t d2 =
            WrapAdd(WrapAdd(WrapMul(dx, dx), WrapMul(dy, dy)), WrapMul(dz, dz));
        if (d2 == 0) continue;
        const int32_t dot =
            WrapAdd(WrapAdd(WrapMul(vn.x, dx), WrapMul(vn.y, dy)), WrapMul(vn.z, dz));
        const int32_t t = WrapTruncDiv(WrapMul(dot, 512), d2);
        const int32_t level = WrapAdd(TruncDiv(WrapMul(pass.negScale, t), 512), pass.base);
        mesh.shades[i] = static_cast<uint8_t>(level < 0 ? 0 : (level > 255 ? 255 : level));
    }
}

#if defined(YRD_TRANSFORM_WIDE)
// Eight consecutive points (x, y, z records) as x, y and z lanes.
struct PointLanes {
    __m256i x, y, z;
};
__attribute__((target("avx2"))) inline PointLanes LoadPoints(const Point3* points) {
    const __m256i* from = reinterpret_cast<const __m256i*>(points);
    // [x0 y0 z0 x1 y1 z1 x2 y2] [z2 x3 y3 z3 x4 y4 z4 x5] [y5 z5 x6 y6 z6 x7 y7 z7]
    const __m256i r0 = _mm256_loadu_si256(from), r1 = _mm256_loadu_si256(from + 1),
                  r2 = _mm256_loadu_si256(from + 2);
    // Each value taken from the register holding it, then moved to its lane.
    const __m256i x = _mm256_blend_epi32(_mm256_blend_epi32(r0, r1, 0x92), r2, 0x24);
    const __m256i y = _mm256_blend_epi32(_mm256_blend_epi32(r0, r1, 0x24), r2, 0x49);
    const __m256i z = _mm256_blend_epi32(_mm256_blend_epi32(r0, r1, 0x49), r2, 0x92);
    return PointLanes{_mm256_permutevar8x32_epi32(x, _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5)),
                      _mm256_permutevar8x32_epi32(y, _mm256_setr_epi32(1, 4, 7, 2, 5, 0, 3, 6)),
                      _mm256_permutevar8x32_epi32(z, _mm256_setr_epi32(2, 5, 0, 3, 6, 1, 4, 7))};
}

// The inverse of LoadPoints: eight points stored as x, y, z records.
__attribute__((target("avx2"))) inline void StorePoints(Point3* points, const PointLanes& p) {
    const __m256i x = _mm256_permutevar8x32_epi32(p.x, _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5));
    const __m256i y = _mm256_permutevar8x32_epi32(p.y, _mm256_setr_epi32(5, 0, 3, 6, 1, 4, 7, 2));
    const __m256i z = _mm256_permutevar8x32_epi32(p.z, _mm256_setr_epi32(2, 5, 0, 3, 6, 1, 4, 7));
    __m256i* to = reinterpret_cast<__m256i*>(points);
    _mm256_storeu_si256(to, _mm256_blend_epi32(_mm256_blend_epi32(x, y, 0x92), z, 0x24));
    _mm256_storeu_si256(to + 1, _mm256_blend_epi32(_mm256_blend_epi32(x, y, 0x24), z, 0x49));
    _mm256_storeu_si256(to + 2, _mm256_blend_epi32(_mm256_blend_epi32(x, y, 0x49), z, 0x92));
}

// ApplyRow in lanes: the wrapping 32-bit sum of products, then the division by 4096 toward zero.
__attribute__((target("avx2"))) inline __m256i ApplyRowLanes(const int32_t* row, const PointLanes& p) {
    const __m256i sum = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_mullo_epi32(p.x, _mm256_set1_epi32(row[0])),
                         _mm256_mullo_epi32(p.y, _mm256_set1_epi32(row[1]))),
        _mm256_add_epi32(_mm256_mullo_epi32(p.z, _mm256_set1_epi32(row[2])), _mm256_set1_epi32(row[3])));
    return _mm256_srai_epi32(
        _mm256_add_epi32(sum, _mm256_and_si256(_mm256_srai_epi32(sum, 31), _mm256_set1_epi32(4095))), 12);
}

// a / b toward zero in lanes, through doubles: both are exact, the quotient is correctly rounded,
// and a quotient that is not whole lies at least 1 / |a| >= 2^-31 (relative) from the next
// integer, far beyond the rounding, so the truncation is the integer quotient. The one quotient
// beyond 32 bits, INT32_MIN / -1, converts to INT32_MIN, the wrapped value. b = 0 gives some
// value, which the callers do not keep.
__attribute__((target("avx2"))) inline __m256i TruncDivLanes(__m256i a, __m256i b) {
    const __m128i low = _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(a)),
                                                          _mm256_cvtepi32_pd(_mm256_castsi256_si128(b))));
    const __m128i high = _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(a, 1)),
                                                           _mm256_cvtepi32_pd(_mm256_extracti128_si256(b, 1))));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// TransformVertices for whole groups of eight from first; gives the first vertex not done. The
// lanes are written back one vertex at a time, so that the vertices whose depth is not positive
// (and the shades where the light distance is 0) keep their old values.
__attribute__((target("avx2"))) int32_t TransformVerticesWide(Mesh& mesh, const VertexPass& pass,
                                                              int32_t first, int32_t last) {
    int32_t i = first;
    for (; i + 8 <= last; i += 8) {
        const PointLanes v = LoadPoints(mesh.vertices + i);
        const __m256i x = ApplyRowLanes(pass.m, v), y = ApplyRowLanes(pass.m + 4, v),
                      z = ApplyRowLanes(pass.m + 8, v);
        const PointLanes normal = LoadPoints(mesh.normals + i);
        const PointLanes vn{ApplyRowLanes(pass.nm, normal), ApplyRowLanes(pass.nm + 4, normal),
                            ApplyRowLanes(pass.nm + 8, normal)};
        const __m256i sx = _mm256_add_epi32(TruncDivLanes(_mm256_slli_epi32(x, 9), z), _mm256_set1_epi32(pass.cx));
        const __m256i sy = _mm256_add_epi32(TruncDivLanes(_mm256_slli_epi32(y, 9), z), _mm256_set1_epi32(pass.cy));
        const __m256i dx = _mm256_sub_epi32(x, _mm256_set1_epi32(pass.lx));
        const __m256i dy = _mm256_sub_epi32(y, _mm256_set1_epi32(pass.ly));
        const __m256i dz = _mm256_sub_epi32(z, _mm256_set1_epi32(pass.lz));
        const __m256i d2 = _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(dx, dx), _mm256_mullo_epi32(dy, dy)),
                                            _mm256_mullo_epi32(dz, dz));
        const __m256i dot = _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(vn.x, dx), _mm256_mullo_epi32(vn.y, dy)),
                                             _mm256_mullo_epi32(vn.z, dz));
        const __m256i t = TruncDivLanes(_mm256_slli_epi32(dot, 9), d2);
        // (negScale * t) / 512 toward zero, plus the base, clamped to 0..255.
        const __m256i scaled = _mm256_mullo_epi32(_mm256_set1_epi32(pass.negScale), t);
        const __m256i level = _mm256_add_epi32(
            _mm256_srai_epi32(_mm256_add_epi32(scaled, _mm256_and_si256(_mm256_srai_epi32(scaled, 31),
                                                                        _mm256_set1_epi32(511))), 9),
            _mm256_set1_epi32(pass.base));
        const __m256i shade = _mm256_min_epi32(_mm256_max_epi32(level, _mm256_setzero_si256()), _mm256_set1_epi32(255));
        const int32_t inFront = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(z, _mm256_setzero_si256())));
        const int32_t lit = ~_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(d2, _mm256_setzero_si256())));
        if ((inFront & lit & 0xFF) == 0xFF) {
            // The usual case: every value of every vertex is kept.
            StorePoints(mesh.screen + i, PointLanes{sx, sy, z});
            StorePoints(mesh.viewNormals + i, vn);
            // The low byte of each lane, four from each half.
            const __m256i bytes = _mm256_shuffle_epi8(
                shade, _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                        0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
            const uint64_t eight =
                static_cast<uint32_t>(_mm256_extract_epi32(bytes, 0)) |
                (static_cast<uint64_t>(static_cast<uint32_t>(_mm256_extract_epi32(bytes, 4))) << 32);
            std::memcpy(mesh.shades + i, &eight, sizeof eight);
            continue;
        }
        alignas(32) int32_t lanes[8][8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[0]), sx);
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[1]), sy);
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[2]), z);
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[3]), vn.x);
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[4]), vn.y);
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[5]), vn.z);
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[6]), shade);
        for (int32_t k = 0; k < 8; ++k) {
            mesh.screen[i + k].z = lanes[2][k];
            if (((inFront >> k) & 1) == 0) continue;
            mesh.screen[i + k].x = lanes[0][k];
            mesh.screen[i + k].y = lanes[1][k];
            mesh.viewNormals[i + k] = {lanes[3][k], lanes[4][k], lanes[5][k]};
            if (((lit >> k) & 1) != 0) mesh.shades[i + k] = static_cast<uint8_t>(lanes[6][k]);
        }
    }
    return i;
}
#endif

// The box test: true when all eight corners are behind the camera, or all lie in front and
// left of the view (or all right, above, below, beyond FarDistance).
bool BoxOutsidePlain(const Mesh& mesh, const int32_t* m, int32_t cx, int32_t cy, int32_t width,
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
        if (z > FarDistance) far += 1;
    }
    return behind == BoxCornerCount || left == BoxCornerCount || right == BoxCornerCount ||
           above == BoxCornerCount || below == BoxCornerCount || far == BoxCornerCount;
}

#if defined(YRD_TRANSFORM_WIDE)
// True when every lane is all ones.
__attribute__((target("avx2"))) inline bool Every(__m256i lanes) {
    return _mm256_movemask_ps(_mm256_castsi256_ps(lanes)) == 0xFF;
}

// The same test with the eight corners in eight lanes.
static_assert(BoxCornerCount == 8);
__attribute__((target("avx2"))) bool BoxOutsideWide(const Mesh& mesh, const int32_t* m, int32_t cx,
                                                    int32_t cy, int32_t width, int32_t height) {
    const PointLanes corners = LoadPoints(mesh.boxCorners);
    const __m256i x = ApplyRowLanes(m, corners), y = ApplyRowLanes(m + 4, corners),
                  z = ApplyRowLanes(m + 8, corners);
    const __m256i front = _mm256_cmpgt_epi32(z, _mm256_setzero_si256());
    const __m256i sx = _mm256_add_epi32(TruncDivLanes(_mm256_slli_epi32(x, 9), z), _mm256_set1_epi32(cx));
    const __m256i sy = _mm256_add_epi32(TruncDivLanes(_mm256_slli_epi32(y, 9), z), _mm256_set1_epi32(cy));
    const __m256i zero = _mm256_setzero_si256();
    return _mm256_movemask_ps(_mm256_castsi256_ps(front)) == 0 ||
           Every(_mm256_and_si256(front, _mm256_cmpgt_epi32(zero, sx))) ||
           Every(_mm256_and_si256(front, _mm256_cmpgt_epi32(sx, _mm256_set1_epi32(width - 1)))) ||
           Every(_mm256_and_si256(front, _mm256_cmpgt_epi32(zero, sy))) ||
           Every(_mm256_and_si256(front, _mm256_cmpgt_epi32(sy, _mm256_set1_epi32(height - 1)))) ||
           Every(_mm256_and_si256(front, _mm256_cmpgt_epi32(z, _mm256_set1_epi32(FarDistance))));
}
#endif

bool BoxOutside(const Mesh& mesh, const int32_t* m, int32_t cx, int32_t cy, int32_t width,
                int32_t height) {
#if defined(YRD_TRANSFORM_WIDE)
    if (KernelTier(Kernel::Transform) >= SimdTier::Avx2) return BoxOutsideWide(mesh, m, cx, cy, width, height);
#endif
    return BoxOutsidePlain(mesh, m, cx, cy, width, height);
}

}  // namespace

void TransformMesh(Mesh& mesh, const Vec3& scale, const Vec3& angles, const Vec3& position) {
    const int32_t width = FrameBuffer.width;
    const int32_t height = FrameBuffer.height;
    const int32_t cx = TruncDiv(width, 2);
    const int32_t cy = TruncDiv(height, 2);

    const Camera& camera = ViewCamera;
    const Matrix4 rotate = MatRotate(angles);
    const Matrix4 placed =
        MatMul(MatMul(MatScale(scale), rotate),
               MatTranslate({position.x - camera.eye.x, position.y - camera.eye.y,
                             position.z - camera.eye.z}));
    const Fixed412Matrix fm = ToFixed(MatMul(placed, camera.matrix));
    const Fixed412Matrix fl = ToFixed(
        MatMul(MatTranslate({-camera.eye.x, -camera.eye.y, -camera.eye.z}), camera.matrix));
    const Fixed412Matrix fn = ToFixed(MatMul(rotate, camera.matrix));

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

    if (mesh.cullByBox && BoxOutside(mesh, m, cx, cy, width, height)) {
        mesh.visible = 0;
        return;
    }
    mesh.visible = 1;

    const VertexPass pass{m, nm, lx, ly, lz, cx, cy, WrapSub(0, LightScale), LightBase};
    const int32_t n = mesh.vertexCount < MaxMeshVertices ? mesh.vertexCount : MaxMeshVertices;
    int32_t done = 0;
#if defined(YRD_TRANSFORM_WIDE)
    if (KernelTier(Kernel::Transform) >= SimdTier::Avx2) done = TransformVerticesWide(mesh, pass, 0, n);
#endif
    TransformVertices(mesh, pass, done, n);
}

void ComputeNormals(Mesh& mesh) {
    const int32_t faceCount = mesh.faceCount < MaxMeshFaces ? mesh.faceCount : MaxMeshFaces;
    const int32_t vertexCount =
        mesh.vertexCount < MaxMeshVertices ? mesh.vertexCount : MaxMeshVertices;

    // One pass over the faces adds each face normal to its corners' sums in face order, which
    // is the same sequence of additions as searching all faces for every vertex.
    static Vec3 sums[MaxMeshVertices];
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
            if ((k >= 1 && v == corners[0]) || (k == 2 && v == corners[1])) continue;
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
