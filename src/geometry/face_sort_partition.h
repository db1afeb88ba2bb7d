// geometry/face_sort_partition.h: the steps of the depth sort, over blocks of key masks (for the
// geometry/face_sort*.cpp files only). They are compiled once for each tier's key masks
// (face_sort_tiers.h), so that the masks are inlined into the steps: Keys has
//   static uint64_t AtLeast(const uint64_t* items, int32_t count, int32_t pivot);
//   static uint64_t AtMost(const uint64_t* items, int32_t count, int32_t pivot);
// giving bit t set where the key of items[t] is at least (at most) the pivot, for t = 0..count - 1
// (count 1..64), the other bits 0; they may read up to three items past the count.
#pragma once
#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>

#include "geometry/face_sort.h"

// The list while it is sorted: each entry's key in the high half and its DrawEntry in the low
// half of one 64-bit word, so that a swap moves both at once. Padded by a block on either side,
// so that the block scans below may read past the range they look at (those bits are dropped).
constexpr int32_t SortBlock = 64;
extern uint64_t SortList[SortBlock + MaxDrawFaces + SortBlock];  // face_sort.cpp
inline uint64_t* const Items = SortList + SortBlock;

inline int32_t KeyOf(uint64_t item) { return static_cast<int32_t>(static_cast<uint32_t>(item >> 32)); }

// Bit t set where the key of Items[first + t] is at least the pivot, for t = 0..count - 1
// (count 1..64); the other bits are 0.
template <typename Keys>
inline uint64_t AtLeastMask(int32_t first, int32_t count, int32_t pivot) {
    return Keys::AtLeast(Items + first, count, pivot);
}
// Bit 63 - t set where the key of Items[last - t] is at most the pivot, for t = 0..count - 1.
template <typename Keys>
inline uint64_t AtMostMask(int32_t last, int32_t count, int32_t pivot) {
    return Keys::AtMost(Items + last - count + 1, count, pivot) << (SortBlock - count);
}

// Partition (below) for a range of at most 64 items: one mask of each kind covers it all.
// countr_zero of an empty mask is 64 and 63 - countl_zero is -1: no next L or R, as there.
template <typename Keys>
inline void PartitionSmall(int32_t lo, int32_t hi, int32_t& iOut, int32_t& jOut) {
    const int32_t count = hi - lo + 1;
    const int32_t pivot = KeyOf(Items[lo + (hi - lo) / 2]);
    uint64_t atLeast = Keys::AtLeast(Items + lo, count, pivot);
    uint64_t atMost = Keys::AtMost(Items + lo, count, pivot);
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
inline constexpr ShortOrders<2> Orders2 = MakeShortOrders<2>();
inline constexpr ShortOrders<3> Orders3 = MakeShortOrders<3>();
inline constexpr ShortOrders<4> Orders4 = MakeShortOrders<4>();
inline constexpr ShortOrders<5> Orders5 = MakeShortOrders<5>();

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
template <typename Keys>
inline void Partition(int32_t lo, int32_t hi, int32_t& iOut, int32_t& jOut) {
    const int32_t pivot = KeyOf(Items[lo + (hi - lo) / 2]);
    // The left scan's block starts at left, the right scan's ends at right; bits outside
    // lo..hi are cleared.
    int32_t left = lo;
    uint64_t leftMask = AtLeastMask<Keys>(left, std::min(SortBlock, hi - left + 1), pivot);
    int32_t right = hi;
    uint64_t rightMask = AtMostMask<Keys>(right, std::min(SortBlock, right - lo + 1), pivot);
    constexpr int32_t None = INT32_MAX;
    auto nextLeft = [&]() -> int32_t {
        while (leftMask == 0) {
            left += SortBlock;
            if (left > hi) return None;
            leftMask = AtLeastMask<Keys>(left, std::min(SortBlock, hi - left + 1), pivot);
        }
        return left + std::countr_zero(leftMask);
    };
    auto nextRight = [&]() -> int32_t {
        while (rightMask == 0) {
            right -= SortBlock;
            if (right < lo) return -1;
            rightMask = AtMostMask<Keys>(right, std::min(SortBlock, right - lo + 1), pivot);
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
template <typename Keys>
inline void SortItemsRange(int32_t lo, int32_t hi) {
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
                PartitionSmall<Keys>(lo, hi, i, j);
            } else {
                Partition<Keys>(lo, hi, i, j);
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
