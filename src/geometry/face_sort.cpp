// geometry/face_sort.cpp: face culling and the depth sort. The cull tests eight faces at once
// where the processor has 256-bit registers; the sort gives exactly the order of the quicksort
// written in face_sort.h (equal keys included) without its unpredictable branches.
#include "core/simd.h"
#include "geometry/face_sort.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#include "geometry/transform.h"
#include "core/frame_buffer.h"
#include "core/numbers.h"
#include "core/processor.h"

#if defined(YRD_SIMD_X86)
#include <emmintrin.h>
#endif
#if defined(YRD_SIMD_X86)
#include <immintrin.h>
#endif

int32_t DrawCount;
int32_t DrawKeys[MaxDrawFaces];
DrawEntry DrawEntries[MaxDrawFaces];

namespace {

// The tests of one face, combined without branches: about half the faces of a closed mesh face
// away, which no branch predictor guesses. Appends the face when it is kept and the list has
// room; gives the new count.
inline int32_t CullFace(const Mesh& mesh, int32_t m, int32_t f, bool noFarClip, int32_t width,
                        int32_t height, int32_t count) {
    const Face& face = mesh.faces[f];
    const Point3& a = mesh.screen[face.a];
    const Point3& b = mesh.screen[face.b];
    const Point3& c = mesh.screen[face.c];
    const bool inFront = (a.z > 0) & (b.z > 0) & (c.z > 0);
    const bool allFar = (a.z >= FarDistance) & (b.z >= FarDistance) & (c.z >= FarDistance);
    const int32_t facing = WrapSub(WrapMul(WrapSub(c.x, a.x), WrapSub(b.y, a.y)),
                                   WrapMul(WrapSub(b.x, a.x), WrapSub(c.y, a.y)));
    const bool offScreen = ((a.y < 0) & (b.y < 0) & (c.y < 0)) |
                           ((a.y >= height) & (b.y >= height) & (c.y >= height)) |
                           ((a.x < 0) & (b.x < 0) & (c.x < 0)) |
                           ((a.x >= width) & (b.x >= width) & (c.x >= width));
    const bool keep = inFront & (noFarClip | !allFar) & (facing > 0) & !offScreen;
    // Faces beyond the list's capacity are dropped.
    if (count >= MaxDrawFaces) return count;
    // The slot is written for every face and only kept when the face is. int64_t: three depths
    // may exceed the 32-bit range together.
    DrawKeys[count] = static_cast<int32_t>((static_cast<int64_t>(a.z) + b.z + c.z) / 3);
    DrawEntries[count] = {static_cast<uint16_t>(m), static_cast<uint16_t>(f)};
    return count + (keep ? 1 : 0);
}

#if defined(YRD_SIMD_X86)
#define YRD_CULL_WIDE 1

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
__attribute__((target("avx2"))) inline CornerLanes LoadCorners(const Mesh& mesh, const Face* faces) {
    __m256i r[4];
    for (int32_t k = 0; k < 4; ++k) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&mesh.screen[faces[k].*Corner]));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&mesh.screen[faces[k + 4].*Corner]));
        r[k] = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    }
    const __m256i xy01 = _mm256_unpacklo_epi32(r[0], r[1]), xy23 = _mm256_unpacklo_epi32(r[2], r[3]);
    const __m256i z01 = _mm256_unpackhi_epi32(r[0], r[1]), z23 = _mm256_unpackhi_epi32(r[2], r[3]);
    return CornerLanes{_mm256_unpacklo_epi64(xy01, xy23), _mm256_unpackhi_epi64(xy01, xy23),
                       _mm256_unpacklo_epi64(z01, z23)};
}

// (za + zb + zc) / 3 toward zero for four faces.
__attribute__((target("avx2"))) inline __m128i Thirds(__m128i za, __m128i zb, __m128i zc) {
    const __m256d sum = _mm256_add_pd(_mm256_add_pd(_mm256_cvtepi32_pd(za), _mm256_cvtepi32_pd(zb)),
                                      _mm256_cvtepi32_pd(zc));
    return _mm256_cvttpd_epi32(_mm256_div_pd(sum, _mm256_set1_pd(3.0)));
}

// CullFace for faces f .. f + 7 at once, with the same tests as 32-bit lane operations (the
// facing products wrap the same way) and the key from exact double arithmetic: the sum of three
// 32-bit depths is exact, and the correctly rounded quotient by 3 truncates to the integer
// quotient (a quotient that is not whole lies at least 1/3 from the next integer, far beyond the
// rounding error). Needs room for eight more entries in the list.
__attribute__((target("avx2"))) int32_t CullEight(const Mesh& mesh, int32_t m, int32_t f,
                                                  __m256i farLimit, __m256i width, __m256i height,
                                                  int32_t count) {
    const Face* faces = mesh.faces + f;
    const CornerLanes a = LoadCorners<&Face::a>(mesh, faces);
    const CornerLanes b = LoadCorners<&Face::b>(mesh, faces);
    const CornerLanes c = LoadCorners<&Face::c>(mesh, faces);
    const __m256i zero = _mm256_setzero_si256(), minusOne = _mm256_set1_epi32(-1);
    // In front: the least depth > 0. All far: the least depth > farLimit (FarDistance - 1, or
    // INT32_MAX with noFarClip, which no depth exceeds).
    const __m256i nearest = _mm256_min_epi32(_mm256_min_epi32(a.z, b.z), c.z);
    __m256i keep = _mm256_andnot_si256(_mm256_cmpgt_epi32(nearest, farLimit),
                                       _mm256_cmpgt_epi32(nearest, zero));
    const __m256i facing = _mm256_sub_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(c.x, a.x), _mm256_sub_epi32(b.y, a.y)),
                                            _mm256_mullo_epi32(_mm256_sub_epi32(b.x, a.x), _mm256_sub_epi32(c.y, a.y)));
    keep = _mm256_and_si256(keep, _mm256_cmpgt_epi32(facing, zero));
    // On screen: some x >= 0 and some x < width, likewise y.
    const __m256i leastX = _mm256_min_epi32(_mm256_min_epi32(a.x, b.x), c.x);
    const __m256i mostX = _mm256_max_epi32(_mm256_max_epi32(a.x, b.x), c.x);
    const __m256i leastY = _mm256_min_epi32(_mm256_min_epi32(a.y, b.y), c.y);
    const __m256i mostY = _mm256_max_epi32(_mm256_max_epi32(a.y, b.y), c.y);
    keep = _mm256_and_si256(keep, _mm256_and_si256(_mm256_cmpgt_epi32(mostX, minusOne),
                                                   _mm256_cmpgt_epi32(width, leastX)));
    keep = _mm256_and_si256(keep, _mm256_and_si256(_mm256_cmpgt_epi32(mostY, minusOne),
                                                   _mm256_cmpgt_epi32(height, leastY)));
    const int32_t kept = _mm256_movemask_ps(_mm256_castsi256_ps(keep));
    const __m256i keys = _mm256_inserti128_si256(
        _mm256_castsi128_si256(Thirds(_mm256_castsi256_si128(a.z), _mm256_castsi256_si128(b.z),
                                      _mm256_castsi256_si128(c.z))),
        Thirds(_mm256_extracti128_si256(a.z, 1), _mm256_extracti128_si256(b.z, 1),
               _mm256_extracti128_si256(c.z, 1)),
        1);
    // Entries (m, f + lane) as 32-bit words, mesh in the low half.
    const __m256i entries = _mm256_add_epi32(
        _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(m) | (static_cast<uint32_t>(f) << 16))),
        _mm256_setr_epi32(0, 1 << 16, 2 << 16, 3 << 16, 4 << 16, 5 << 16, 6 << 16, 7 << 16));
    const __m256i order = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(PackLanes.lanes[kept])));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(DrawKeys + count), _mm256_permutevar8x32_epi32(keys, order));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(DrawEntries + count), _mm256_permutevar8x32_epi32(entries, order));
    return count + std::popcount(static_cast<uint32_t>(kept));
}

// The mesh's faces from f on in groups of eight while the list has room for eight more; f is
// left at the first face not done.
__attribute__((target("avx2"))) int32_t CullGroupsOfEight(const Mesh& mesh, int32_t m, int32_t faceCount,
                                                          bool noFarClip, int32_t width, int32_t height,
                                                          int32_t count, int32_t& f) {
    const __m256i farLimit = _mm256_set1_epi32(noFarClip ? INT32_MAX : FarDistance - 1);
    const __m256i widths = _mm256_set1_epi32(width), heights = _mm256_set1_epi32(height);
    for (; f + 8 <= faceCount && count <= MaxDrawFaces - 8; f += 8) {
        count = CullEight(mesh, m, f, farLimit, widths, heights, count);
    }
    return count;
}
#endif

}  // namespace

void SortFaces(const Mesh* meshes, int32_t meshCount) {
    const int32_t width = FrameBuffer.width;
    const int32_t height = FrameBuffer.height;
#if defined(YRD_CULL_WIDE)
    const bool wide = KernelTier(Kernel::FaceSort) >= SimdTier::Avx2 && std::endian::native == std::endian::little;
#endif
    int32_t count = 0;
    for (int32_t m = 0; m < meshCount; ++m) {
        const Mesh& mesh = meshes[m];
        if (mesh.cullByBox && !mesh.visible) continue;
        const int32_t faceCount = mesh.faceCount < MaxMeshFaces ? mesh.faceCount : MaxMeshFaces;
        const bool noFarClip = mesh.noFarClip != 0;
        int32_t f = 0;
#if defined(YRD_CULL_WIDE)
        if (wide) count = CullGroupsOfEight(mesh, m, faceCount, noFarClip, width, height, count, f);
#endif
        for (; f < faceCount; ++f) count = CullFace(mesh, m, f, noFarClip, width, height, count);
    }
    DrawCount = count;
    if (count > 0) QuickSortFaces(0, count - 1);
}

namespace {

// The list while it is sorted: each entry's key in the high half and its DrawEntry in the low
// half of one 64-bit word, so that a swap moves both at once. Padded by a block on either side,
// so that the block scans below may read past the range they look at (those bits are dropped).
constexpr int32_t SortBlock = 64;
uint64_t SortItems[SortBlock + MaxDrawFaces + SortBlock];
uint64_t* const Items = SortItems + SortBlock;

inline int32_t KeyOf(uint64_t item) { return static_cast<int32_t>(static_cast<uint32_t>(item >> 32)); }

// Bit t set where the key of Items[first + t] compares with the pivot as asked (AtLeast: key >=
// pivot, else key <= pivot), for t = 0..count - 1 (count 1..64); the other bits are 0. Reads
// up to three items past the count, inside the padding.
template <bool AtLeast>
inline uint64_t KeyMask(int32_t first, int32_t count, int32_t pivot) {
    uint64_t mask = 0;
#if defined(YRD_SIMD_X86)
    if (KernelTier(Kernel::FaceSort) >= SimdTier::Sse2) {
        const __m128i pivots = _mm_set1_epi32(pivot);
        const __m128* from = reinterpret_cast<const __m128*>(Items + first);
        for (int32_t t = 0; t < count; t += 4, from += 2) {
            // The high halves of four items: their keys.
            const __m128i keys = _mm_castps_si128(
                _mm_shuffle_ps(_mm_loadu_ps(reinterpret_cast<const float*>(from)),
                               _mm_loadu_ps(reinterpret_cast<const float*>(from + 1)), _MM_SHUFFLE(3, 1, 3, 1)));
            // The opposite test, inverted below: key < pivot, or key > pivot.
            const __m128i fails = AtLeast ? _mm_cmpgt_epi32(pivots, keys) : _mm_cmpgt_epi32(keys, pivots);
            mask |= static_cast<uint64_t>(_mm_movemask_ps(_mm_castsi128_ps(fails))) << t;
        }
        mask = ~mask;
        return count == 64 ? mask : mask & ((uint64_t{1} << count) - 1);
    }
#endif
    for (int32_t t = 0; t < count; ++t) {
        const int32_t key = KeyOf(Items[first + t]);
        mask |= uint64_t{AtLeast ? key >= pivot : key <= pivot} << t;
    }
    return count == 64 ? mask : mask & ((uint64_t{1} << count) - 1);
}

inline uint64_t AtLeastMask(int32_t first, int32_t count, int32_t pivot) {
    return KeyMask<true>(first, count, pivot);
}
// Bit 63 - t set where the key of Items[last - t] is at most the pivot, for t = 0..count - 1.
inline uint64_t AtMostMask(int32_t last, int32_t count, int32_t pivot) {
    return KeyMask<false>(last - count + 1, count, pivot) << (SortBlock - count);
}

// Partition (below) for a range of at most 64 items: one mask of each kind covers it all.
// countr_zero of an empty mask is 64 and 63 - countl_zero is -1: no next L or R, as there.
void PartitionSmall(int32_t lo, int32_t hi, int32_t& iOut, int32_t& jOut) {
    const int32_t count = hi - lo + 1;
    const int32_t pivot = KeyOf(Items[lo + (hi - lo) / 2]);
    uint64_t atLeast = KeyMask<true>(lo, count, pivot);
    uint64_t atMost = KeyMask<false>(lo, count, pivot);
    uint64_t* const items = Items + lo;
    int32_t l = std::countr_zero(atLeast), r = 63 - std::countl_zero(atMost);
    int32_t lastL, lastR;
    for (;;) {
        const uint64_t item = items[l];
        items[l] = items[r];
        items[r] = item;
        lastL = l;
        lastR = r;
        if (l == r) {
            iOut = lo + l + 1;
            jOut = lo + r - 1;
            return;
        }
        atLeast &= atLeast - 1;
        atMost ^= uint64_t{1} << r;
        l = std::countr_zero(atLeast);
        r = 63 - std::countl_zero(atMost);
        if (l > r) break;
    }
    iOut = lo + (l < lastR ? l : lastR);
    jOut = lo + (r > lastL ? r : lastL);
}

// The whole sort of a range of 2 to 5 items, worked out in advance: the quicksort only compares
// keys, so what it does to a short range depends only on each item's rank, the number of items
// of the range with a smaller key. Entry sum(rank[t] * count^t) lists, for each position of the
// sorted range, which item lands there; it is found by running the partition loop on the ranks.
constexpr int32_t TabledRange = 5;
template <int32_t Count>
struct ShortOrders {
    static constexpr int32_t Entries = Count == 2 ? 4 : Count == 3 ? 27 : Count == 4 ? 256 : 3125;
    uint8_t order[Entries][Count];
};
template <int32_t Count>
constexpr void LiteralSort(int32_t (&keys)[Count], uint8_t (&items)[Count], int32_t lo, int32_t hi) {
    int32_t i = lo, j = hi;
    const int32_t pivot = keys[(lo + hi) / 2];
    do {
        while (keys[i] < pivot) i += 1;
        while (keys[j] > pivot) j -= 1;
        if (i <= j) {
            const int32_t key = keys[i];
            keys[i] = keys[j];
            keys[j] = key;
            const uint8_t item = items[i];
            items[i] = items[j];
            items[j] = item;
            i += 1;
            j -= 1;
        }
    } while (i <= j);
    if (lo < j) LiteralSort(keys, items, lo, j);
    if (i < hi) LiteralSort(keys, items, i, hi);
}
template <int32_t Count>
constexpr ShortOrders<Count> MakeShortOrders() {
    ShortOrders<Count> table{};
    for (int32_t entry = 0; entry < ShortOrders<Count>::Entries; ++entry) {
        int32_t keys[Count];
        uint8_t items[Count];
        int32_t rest = entry;
        for (int32_t t = 0; t < Count; ++t) {
            keys[t] = rest % Count;
            rest /= Count;
            items[t] = static_cast<uint8_t>(t);
        }
        LiteralSort(keys, items, 0, Count - 1);
        for (int32_t t = 0; t < Count; ++t) table.order[entry][t] = items[t];
    }
    return table;
}
constexpr ShortOrders<2> Orders2 = MakeShortOrders<2>();
constexpr ShortOrders<3> Orders3 = MakeShortOrders<3>();
constexpr ShortOrders<4> Orders4 = MakeShortOrders<4>();
constexpr ShortOrders<5> Orders5 = MakeShortOrders<5>();

template <int32_t Count>
inline void SortShort(int32_t lo, const ShortOrders<Count>& orders) {
    uint64_t* const items = Items + lo;
    uint64_t copy[Count];
    int32_t keys[Count];
    for (int32_t t = 0; t < Count; ++t) {
        copy[t] = items[t];
        keys[t] = KeyOf(copy[t]);
    }
    int32_t entry = 0, scale = 1;
    for (int32_t t = 0; t < Count; ++t, scale *= Count) {
        int32_t rank = 0;
        for (int32_t u = 0; u < Count; ++u) rank += keys[u] < keys[t] ? 1 : 0;
        entry += rank * scale;
    }
    const uint8_t* order = orders.order[entry];
    for (int32_t t = 0; t < Count; ++t) items[t] = copy[order[t]];
}

// Items[lo..hi] with 2 to 5 items sorted as the quicksort leaves them.
inline void SortTabled(int32_t lo, int32_t hi) {
    switch (hi - lo + 1) {
        case 2: SortShort(lo, Orders2); break;
        case 3: SortShort(lo, Orders3); break;
        case 4: SortShort(lo, Orders4); break;
        default: SortShort(lo, Orders5); break;
    }
}

// One partition step of the quicksort on Items[lo..hi] (lo < hi), giving the final i and j.
// The loop it reproduces:
//   i = lo, j = hi, pivot = key[(lo + hi) / 2]
//   repeat { while key[i] < pivot: i += 1; while key[j] > pivot: j -= 1;
//            if i <= j { swap i, j; i += 1; j -= 1 } } until i > j
// It swaps the k-th item from the left whose key is at least the pivot (position L_k) with the
// k-th from the right whose key is at most the pivot (R_k), for every k with L_k <= R_k: the
// scans never pass a position swapped before, since L_k <= R_k < every earlier R (and likewise
// on the right). The pivot itself gives L_0 <= R_0, so at least one pair is swapped. After the
// last pair (L, R) the loop ends with i = L + 1, j = R - 1 when L = R; otherwise the scans stop
// once more, i at the next L or at R (which now holds a key at least the pivot), whichever comes
// first, and j at the next R or at L; then i > j. Here the L and R positions come from bit masks
// of 64 positions each, so that no branch depends on a single key: a mask bit read from a
// position some swap has already changed lies beyond the last R (or before the last L), where it
// can only end the pairing, as the loop would.
void Partition(int32_t lo, int32_t hi, int32_t& iOut, int32_t& jOut) {
    const int32_t pivot = KeyOf(Items[lo + (hi - lo) / 2]);
    // The left scan's block starts at left, the right scan's ends at right; bits outside
    // lo..hi are cleared.
    int32_t left = lo;
    uint64_t leftMask = AtLeastMask(left, std::min(SortBlock, hi - left + 1), pivot);
    int32_t right = hi;
    uint64_t rightMask = AtMostMask(right, std::min(SortBlock, right - lo + 1), pivot);
    constexpr int32_t None = INT32_MAX;
    auto nextLeft = [&]() -> int32_t {
        while (leftMask == 0) {
            left += SortBlock;
            if (left > hi) return None;
            leftMask = AtLeastMask(left, std::min(SortBlock, hi - left + 1), pivot);
        }
        return left + std::countr_zero(leftMask);
    };
    auto nextRight = [&]() -> int32_t {
        while (rightMask == 0) {
            right -= SortBlock;
            if (right < lo) return -1;
            rightMask = AtMostMask(right, std::min(SortBlock, right - lo + 1), pivot);
        }
        return right - std::countl_zero(rightMask);
    };
    int32_t l = nextLeft(), r = nextRight();
    int32_t lastL, lastR;
    for (;;) {
        // l <= r here.
        const uint64_t item = Items[l];
        Items[l] = Items[r];
        Items[r] = item;
        lastL = l;
        lastR = r;
        if (l == r) {
            iOut = l + 1;
            jOut = r - 1;
            return;
        }
        leftMask &= leftMask - 1;
        rightMask &= ~(uint64_t{1} << (SortBlock - 1 - std::countl_zero(rightMask)));
        l = nextLeft();
        r = nextRight();
        if (l > r) break;
    }
    iOut = l < lastR ? l : lastR;
    jOut = r > lastL ? r : lastL;
}

// Items[lo..hi] sorted by the quicksort's recursion: partition, then the two sides; the sides
// are disjoint, so the order they are done in does not change the result. The larger side
// waits on a stack, which therefore never holds more than log2(MaxDrawFaces) ranges.
void SortItemsRange(int32_t lo, int32_t hi) {
    struct Range {
        int32_t lo, hi;
    };
    Range pending[64];
    int32_t waiting = 0;
    for (;;) {
        if (lo < hi && hi - lo < TabledRange) {
            SortTabled(lo, hi);
            lo = hi;
        } else if (lo < hi) {
            int32_t i, j;
            if (hi - lo < SortBlock) {
                PartitionSmall(lo, hi, i, j);
            } else {
                Partition(lo, hi, i, j);
            }
            const bool leftSide = lo < j, rightSide = i < hi;
            if (leftSide && rightSide) {
                if (j - lo > hi - i) {
                    pending[waiting++] = {lo, j};
                    lo = i;
                } else {
                    pending[waiting++] = {i, hi};
                    hi = j;
                }
            } else if (leftSide) {
                hi = j;
            } else if (rightSide) {
                lo = i;
            } else {
                lo = hi;
            }
            continue;
        }
        if (waiting == 0) return;
        --waiting;
        lo = pending[waiting].lo;
        hi = pending[waiting].hi;
    }
}

}  // namespace

void QuickSortFaces(int32_t lo, int32_t hi) {
    if (lo >= hi) return;
    for (int32_t k = lo; k <= hi; ++k) {
        uint32_t entry;
        std::memcpy(&entry, &DrawEntries[k], sizeof entry);
        Items[k] = (static_cast<uint64_t>(static_cast<uint32_t>(DrawKeys[k])) << 32) | entry;
    }
    SortItemsRange(lo, hi);
    for (int32_t k = lo; k <= hi; ++k) {
        DrawKeys[k] = KeyOf(Items[k]);
        const uint32_t entry = static_cast<uint32_t>(Items[k]);
        std::memcpy(&DrawEntries[k], &entry, sizeof entry);
    }
}
