// geometry/face_sort_sse2.cpp: the 128-bit tier of the face sort (face_sort_tiers.h): the sort's
// key masks four keys per step.
#include "core/simd.h"
#if defined(YRD_SIMD_SSE2)
#include <emmintrin.h>

#include "geometry/face_sort_partition.h"
#include "geometry/face_sort_tiers.h"

namespace {

struct Sse2Keys {
    template <bool AtLeast>
    static uint64_t Mask(const uint64_t* items, int32_t count, int32_t pivot) {
        uint64_t mask = 0;
        const __m128i pivots = _mm_set1_epi32(pivot);
        const __m128* from = reinterpret_cast<const __m128*>(items);
        for (int32_t t = 0; t < count; t += 4, from += 2) {
            // The high halves of four items: their keys.
            const __m128i keys = _mm_castps_si128(_mm_shuffle_ps(
                _mm_loadu_ps(reinterpret_cast<const float*>(from)),
                _mm_loadu_ps(reinterpret_cast<const float*>(from + 1)), _MM_SHUFFLE(3, 1, 3, 1)));
            // The opposite test, inverted below: key < pivot, or key > pivot.
            const __m128i fails = AtLeast ? _mm_cmpgt_epi32(pivots, keys) : _mm_cmpgt_epi32(keys, pivots);
            mask |= static_cast<uint64_t>(_mm_movemask_ps(_mm_castsi128_ps(fails))) << t;
        }
        mask = ~mask;
        return count == 64 ? mask : mask & ((uint64_t{1} << count) - 1);
    }
    static uint64_t AtLeast(const uint64_t* items, int32_t count, int32_t pivot) {
        return Mask<true>(items, count, pivot);
    }
    static uint64_t AtMost(const uint64_t* items, int32_t count, int32_t pivot) {
        return Mask<false>(items, count, pivot);
    }
};

}  // namespace

void SortRange_sse2(int32_t lo, int32_t hi) { SortItemsRange<Sse2Keys>(lo, hi); }

#endif
