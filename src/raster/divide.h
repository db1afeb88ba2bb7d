// raster/divide.h: the divisions of the edge and span set-up (24.8 steps), through tables of
// reciprocals rather than a divide instruction. Included by the raster files only.
#pragma once
#include <cstdint>

#include "raster/triangle.h"
#include "core/numbers.h"

// Reciprocals for the divisions by short spans and edge heights: entry d is floor(2^64 / d) + 1
// (2^64 / d for a power of two). For a <= 2^31 and d < 2^33, floor(a * entry / 2^64) is exactly
// floor(a / d): the entry overshoots 2^64 / d by at most 1, which moves a * entry / 2^64 by less
// than 1 / d, never across the next integer.
constexpr int32_t ReciprocalCount = 1024;
struct ReciprocalTable {
    uint64_t entry[ReciprocalCount];
};
constexpr ReciprocalTable MakeReciprocals() {
    ReciprocalTable table{};
    for (int32_t d = 2; d < ReciprocalCount; ++d) table.entry[d] = UINT64_MAX / d + 1;
    return table;
}
inline constexpr ReciprocalTable Reciprocals = MakeReciprocals();

// TruncDiv(n, d) for d > 0, without a divide instruction when d is below ReciprocalCount: the
// per-edge and per-span steps of small faces would otherwise be mostly division. Branch-free
// in the sign and in d = 1 (entry 1 is unused), which short spans of small faces hit at random.
inline int32_t TruncDivSmall(int32_t n, int32_t d) {
    if (d >= ReciprocalCount) return TruncDiv(n, d);
    const uint32_t sign = static_cast<uint32_t>(n >> 31);  // 0 or all ones
    const uint32_t magnitude = (static_cast<uint32_t>(n) ^ sign) - sign;
    const uint32_t viaTable =
        static_cast<uint32_t>((static_cast<unsigned __int128>(magnitude) * Reciprocals.entry[d]) >> 64);
    const uint32_t q = d == 1 ? magnitude : viaTable;
    return static_cast<int32_t>((q ^ sign) - sign);
}

// The 24.8 step ((to - from) * 256) / length toward zero. Inside the limits nothing wraps.
inline int32_t FixedStep(int32_t from, int32_t to, int32_t length) {
    return TruncDivSmall(ShiftLeft(WrapSub(to, from), 8), length);
}

// Reciprocals for faces wholly inside a view at most MaxEdgeRows wide: entry d is
// ceil(2^32 / d), so that (n * entry) >> 32 is floor(n / d) for 0 <= n < 2^22 and 1 <= d < 1024
// with one 64-bit multiply. Proof: entry * d = 2^32 + e with 0 <= e < d, so n * entry / 2^32 =
// n / d + n * e / (d * 2^32), and n * e < 2^22 * 2^10 = 2^32 keeps the excess below 1 / d; the
// fraction of n / d is at most (d - 1) / d, so the sum never reaches the next integer. Entry 1
// is 2^32 itself: n comes back unchanged.
struct InViewReciprocalTable {
    uint64_t entry[MaxEdgeRows];
};
constexpr InViewReciprocalTable MakeInViewReciprocals() {
    InViewReciprocalTable table{};
    for (uint64_t d = 1; d < MaxEdgeRows; ++d) table.entry[d] = ((uint64_t{1} << 32) + d - 1) / d;
    return table;
}
inline constexpr InViewReciprocalTable InViewReciprocals = MakeInViewReciprocals();

// The 24.8 step (difference * 256) / length toward zero, for |difference| < 1024 (a coordinate
// difference inside such a view, or an attribute difference within 0..255) and 1 <= length <
// 1024: the numerator's magnitude stays below 2^18, inside the range the table is exact for.
// InViewStep for a numerator already multiplied by 256: n = difference * 256 with |difference| <
// 1024.
inline int32_t InViewStepScaled(int32_t n, int32_t length) {
    const uint32_t sign = static_cast<uint32_t>(n >> 31);  // 0 or all ones
    const uint32_t magnitude = (static_cast<uint32_t>(n) ^ sign) - sign;
    const uint32_t q =
        static_cast<uint32_t>((static_cast<uint64_t>(magnitude) * InViewReciprocals.entry[length]) >> 32);
    return static_cast<int32_t>((q ^ sign) - sign);
}

inline int32_t InViewStep(int32_t difference, int32_t length) {
    return InViewStepScaled(difference * 256, length);
}
