// geometry/face_sort_avx2.cpp: the 256-bit tier of the face sort (face_sort_tiers.h): the cull
// eight faces at once, compiled for AVX2 and taken only where the processor has it.
#include "core/simd.h"
#if defined(YRD_SIMD_X86)
#include <immintrin.h>

#include <bit>
#include <climits>

#include "geometry/face_sort.h"
#include "geometry/face_sort_tiers.h"
#include "geometry/transform.h"

// The lanes are stored as the list's records: x86 is little-endian.
static_assert(std::endian::native == std::endian::little);

namespace {

// For each 8-bit set of kept lanes, the lanes in order, packed to the front: the permutation
// that appends the kept faces of a group of eight.
struct PackTable {
    uint8_t lanes[256][8];
};
constexpr PackTable MakePackTable() {
    PackTable table{};
    for (int32_t mask = 0; mask < 256; ++mask) {
        int32_t n = 0;
        for (int32_t lane = 0; lane < 8; ++lane) {
            if ((mask >> lane) & 1) table.lanes[mask][n++] = static_cast<uint8_t>(lane);
        }
        for (; n < 8; ++n) table.lanes[mask][n] = 0;
    }
    return table;
}
constexpr PackTable PackLanes = MakePackTable();

// One corner of eight faces in lanes (face k in lane k): each corner read as four 32-bit
// values, x, y, z and the next entry's x (inside the mesh record), and four faces' corners
// transposed into x, y and z lanes in each half.
struct CornerLanes {
    __m256i x, y, z;
};
template <uint16_t Face::*Corner>
YRD_TARGET_AVX2 inline CornerLanes LoadCorners(const Mesh& mesh, const Face* faces) {
    __m256i r[4];
    for (int32_t k = 0; k < 4; ++k) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&mesh.screen[faces[k].*Corner]));
        const __m128i high =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(&mesh.screen[faces[k + 4].*Corner]));
        r[k] = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    }
    const __m256i xy01 = _mm256_unpacklo_epi32(r[0], r[1]), xy23 = _mm256_unpacklo_epi32(r[2], r[3]);
    const __m256i z01 = _mm256_unpackhi_epi32(r[0], r[1]), z23 = _mm256_unpackhi_epi32(r[2], r[3]);
    return CornerLanes{_mm256_unpacklo_epi64(xy01, xy23), _mm256_unpackhi_epi64(xy01, xy23),
                       _mm256_unpacklo_epi64(z01, z23)};
}

// (za + zb + zc) / 3 toward zero for four faces.
YRD_TARGET_AVX2 inline __m128i Thirds(__m128i za, __m128i zb, __m128i zc) {
    const __m256d sum =
        _mm256_add_pd(_mm256_add_pd(_mm256_cvtepi32_pd(za), _mm256_cvtepi32_pd(zb)), _mm256_cvtepi32_pd(zc));
    return _mm256_cvttpd_epi32(_mm256_div_pd(sum, _mm256_set1_pd(3.0)));
}

// CullFace for faces f .. f + 7 at once, with the same tests as 32-bit lane operations (the
// facing products wrap the same way) and the key from exact double arithmetic: the sum of three
// 32-bit depths is exact, and the correctly rounded quotient by 3 truncates to the integer
// quotient (a quotient that is not whole lies at least 1/3 from the next integer, far beyond the
// rounding error). Needs room for eight more entries in the list.
YRD_TARGET_AVX2 int32_t CullEight(const Mesh& mesh, int32_t m, int32_t f, __m256i farLimit, __m256i width,
                                  __m256i height, int32_t count) {
    const Face* faces = mesh.faces + f;
    const CornerLanes a = LoadCorners<&Face::a>(mesh, faces);
    const CornerLanes b = LoadCorners<&Face::b>(mesh, faces);
    const CornerLanes c = LoadCorners<&Face::c>(mesh, faces);
    const __m256i zero = _mm256_setzero_si256(), minusOne = _mm256_set1_epi32(-1);
    // In front: the least depth > 0. All far: the least depth > farLimit (FarDistance - 1, or
    // INT32_MAX with noFarClip, which no depth exceeds).
    const __m256i nearest = _mm256_min_epi32(_mm256_min_epi32(a.z, b.z), c.z);
    __m256i keep =
        _mm256_andnot_si256(_mm256_cmpgt_epi32(nearest, farLimit), _mm256_cmpgt_epi32(nearest, zero));
    const __m256i facing =
        _mm256_sub_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(c.x, a.x), _mm256_sub_epi32(b.y, a.y)),
                         _mm256_mullo_epi32(_mm256_sub_epi32(b.x, a.x), _mm256_sub_epi32(c.y, a.y)));
    keep = _mm256_and_si256(keep, _mm256_cmpgt_epi32(facing, zero));
    // On screen: some x >= 0 and some x < width, likewise y.
    const __m256i leastX = _mm256_min_epi32(_mm256_min_epi32(a.x, b.x), c.x);
    const __m256i mostX = _mm256_max_epi32(_mm256_max_epi32(a.x, b.x), c.x);
    const __m256i leastY = _mm256_min_epi32(_mm256_min_epi32(a.y, b.y), c.y);
    const __m256i mostY = _mm256_max_epi32(_mm256_max_epi32(a.y, b.y), c.y);
    keep = _mm256_and_si256(
        keep, _mm256_and_si256(_mm256_cmpgt_epi32(mostX, minusOne), _mm256_cmpgt_epi32(width, leastX)));
    keep = _mm256_and_si256(
        keep, _mm256_and_si256(_mm256_cmpgt_epi32(mostY, minusOne), _mm256_cmpgt_epi32(height, leastY)));
    const int32_t kept = _mm256_movemask_ps(_mm256_castsi256_ps(keep));
    const __m256i keys = _mm256_inserti128_si256(
        _mm256_castsi128_si256(
            Thirds(_mm256_castsi256_si128(a.z), _mm256_castsi256_si128(b.z), _mm256_castsi256_si128(c.z))),
        Thirds(_mm256_extracti128_si256(a.z, 1), _mm256_extracti128_si256(b.z, 1),
               _mm256_extracti128_si256(c.z, 1)),
        1);
    // Entries (m, f + lane) as 32-bit words, mesh in the low half.
    const __m256i entries = _mm256_add_epi32(
        _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(m) | (static_cast<uint32_t>(f) << 16))),
        _mm256_setr_epi32(0, 1 << 16, 2 << 16, 3 << 16, 4 << 16, 5 << 16, 6 << 16, 7 << 16));
    const __m256i order =
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(PackLanes.lanes[kept])));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(DrawKeys + count),
                        _mm256_permutevar8x32_epi32(keys, order));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(DrawEntries + count),
                        _mm256_permutevar8x32_epi32(entries, order));
    return count + std::popcount(static_cast<uint32_t>(kept));
}

}  // namespace

// The faces in groups of eight while the list has room for eight more, the rest by the portable
// routine.
YRD_TARGET_AVX2 int32_t CullFaces_avx2(const Mesh& mesh, int32_t m, int32_t first, int32_t faceCount,
                                       bool noFarClip, int32_t width, int32_t height, int32_t count) {
    const __m256i farLimit = _mm256_set1_epi32(noFarClip ? INT32_MAX : FarDistance - 1);
    const __m256i widths = _mm256_set1_epi32(width), heights = _mm256_set1_epi32(height);
    int32_t f = first;
    for (; f + 8 <= faceCount && count <= MaxDrawFaces - 8; f += 8) {
        count = CullEight(mesh, m, f, farLimit, widths, heights, count);
    }
    return CullFaces_portable(mesh, m, f, faceCount, noFarClip, width, height, count);
}

#endif
