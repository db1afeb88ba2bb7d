// geometry/transform_avx2.cpp: the 256-bit tier of the transform (transform_tiers.h), eight
// vertices or box corners in the lanes, compiled for AVX2 and taken only where the processor
// has it.
#include "core/simd.h"
#if defined(YRD_SIMD_X86)
#include <immintrin.h>

#include <cstring>

#include "geometry/transform.h"
#include "geometry/transform_tiers.h"

namespace {

// Eight consecutive points (x, y, z records) as x, y and z lanes.
struct PointLanes {
    __m256i x, y, z;
};
YRD_TARGET_AVX2 inline PointLanes LoadPoints(const Point3* points) {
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
YRD_TARGET_AVX2 inline void StorePoints(Point3* points, const PointLanes& p) {
    const __m256i x = _mm256_permutevar8x32_epi32(p.x, _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5));
    const __m256i y = _mm256_permutevar8x32_epi32(p.y, _mm256_setr_epi32(5, 0, 3, 6, 1, 4, 7, 2));
    const __m256i z = _mm256_permutevar8x32_epi32(p.z, _mm256_setr_epi32(2, 5, 0, 3, 6, 1, 4, 7));
    __m256i* to = reinterpret_cast<__m256i*>(points);
    _mm256_storeu_si256(to, _mm256_blend_epi32(_mm256_blend_epi32(x, y, 0x92), z, 0x24));
    _mm256_storeu_si256(to + 1, _mm256_blend_epi32(_mm256_blend_epi32(x, y, 0x24), z, 0x49));
    _mm256_storeu_si256(to + 2, _mm256_blend_epi32(_mm256_blend_epi32(x, y, 0x49), z, 0x92));
}

// ApplyRow in lanes: the wrapping 32-bit sum of products, then the division by 4096 toward zero.
YRD_TARGET_AVX2 inline __m256i ApplyRowLanes(const int32_t* row, const PointLanes& p) {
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
YRD_TARGET_AVX2 inline __m256i TruncDivLanes(__m256i a, __m256i b) {
    const __m128i low = _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(a)),
                                                          _mm256_cvtepi32_pd(_mm256_castsi256_si128(b))));
    const __m128i high =
        _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(a, 1)),
                                          _mm256_cvtepi32_pd(_mm256_extracti128_si256(b, 1))));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// True when every lane is all ones.
YRD_TARGET_AVX2 inline bool Every(__m256i lanes) {
    return _mm256_movemask_ps(_mm256_castsi256_ps(lanes)) == 0xFF;
}

}  // namespace

// Whole groups of eight from first, the rest by the portable routine. Where some vertex of a group
// has a depth that is not positive (or a light distance of 0) the lanes are written back one
// vertex at a time, so that its values (or its shade) keep their old values.
YRD_TARGET_AVX2 void TransformVertices_avx2(Mesh& mesh, const VertexPass& pass, int32_t first, int32_t last) {
    int32_t i = first;
    for (; i + 8 <= last; i += 8) {
        const PointLanes v = LoadPoints(mesh.vertices + i);
        const __m256i x = ApplyRowLanes(pass.m, v), y = ApplyRowLanes(pass.m + 4, v),
                      z = ApplyRowLanes(pass.m + 8, v);
        const PointLanes normal = LoadPoints(mesh.normals + i);
        const PointLanes vn{ApplyRowLanes(pass.nm, normal), ApplyRowLanes(pass.nm + 4, normal),
                            ApplyRowLanes(pass.nm + 8, normal)};
        const __m256i sx =
            _mm256_add_epi32(TruncDivLanes(_mm256_slli_epi32(x, 9), z), _mm256_set1_epi32(pass.cx));
        const __m256i sy =
            _mm256_add_epi32(TruncDivLanes(_mm256_slli_epi32(y, 9), z), _mm256_set1_epi32(pass.cy));
        const __m256i dx = _mm256_sub_epi32(x, _mm256_set1_epi32(pass.lx));
        const __m256i dy = _mm256_sub_epi32(y, _mm256_set1_epi32(pass.ly));
        const __m256i dz = _mm256_sub_epi32(z, _mm256_set1_epi32(pass.lz));
        const __m256i d2 =
            _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(dx, dx), _mm256_mullo_epi32(dy, dy)),
                             _mm256_mullo_epi32(dz, dz));
        const __m256i dot =
            _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(vn.x, dx), _mm256_mullo_epi32(vn.y, dy)),
                             _mm256_mullo_epi32(vn.z, dz));
        const __m256i t = TruncDivLanes(_mm256_slli_epi32(dot, 9), d2);
        // (negScale * t) / 512 toward zero, plus the base, clamped to 0..255.
        const __m256i scaled = _mm256_mullo_epi32(_mm256_set1_epi32(pass.negScale), t);
        const __m256i level = _mm256_add_epi32(
            _mm256_srai_epi32(_mm256_add_epi32(scaled, _mm256_and_si256(_mm256_srai_epi32(scaled, 31),
                                                                        _mm256_set1_epi32(511))),
                              9),
            _mm256_set1_epi32(pass.base));
        const __m256i shade =
            _mm256_min_epi32(_mm256_max_epi32(level, _mm256_setzero_si256()), _mm256_set1_epi32(255));
        const int32_t inFront =
            _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(z, _mm256_setzero_si256())));
        const int32_t lit =
            ~_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(d2, _mm256_setzero_si256())));
        if ((inFront & lit & 0xFF) == 0xFF) {
            // The usual case: every value of every vertex is kept.
            StorePoints(mesh.screen + i, PointLanes{sx, sy, z});
            StorePoints(mesh.viewNormals + i, vn);
            // The low byte of each lane, four from each half.
            const __m256i bytes = _mm256_shuffle_epi8(
                shade, _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8,
                                        12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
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
    TransformVertices_portable(mesh, pass, i, last);
}

// The same test with the eight corners in eight lanes.
static_assert(BoxCornerCount == 8);
YRD_TARGET_AVX2 bool BoxOutside_avx2(const Mesh& mesh, const int32_t* m, int32_t cx, int32_t cy,
                                     int32_t width, int32_t height) {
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
