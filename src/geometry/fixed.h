// geometry/fixed.h: the 4.12 fixed-point rules of the per-vertex work and the rounding of file
// and normal values to whole units.
#pragma once
#include <cmath>
#include <cstdint>

#include "core/numbers.h"

// The 4.12 form of a matrix element: trunc(4096 * m). Values beyond the 32-bit range (a
// position far outside what the scenes use) saturate, NaN gives 0; inside it, plain truncation.
inline int32_t ToFixed412(double m) {
    const double scaled = 4096.0 * m;
    if (!(scaled == scaled)) return 0;
    if (scaled >= 2147483647.0) return INT32_MAX;
    if (scaled <= -2147483648.0) return INT32_MIN;
    return TruncToInt(scaled);
}

// A 4.12 product sum back to whole units: negative sums get 4,095 added before the arithmetic
// shift by 12, so the result is the sum / 4096 truncated toward zero: -1 -> 0, -4097 -> -1.
constexpr int32_t Fixed412ToInt(int32_t sum) { return (sum < 0 ? sum + 4095 : sum) >> 12; }

// Nearest integer with halves to even, as RoundHalfEven, but values outside the 32-bit range
// saturate and NaN gives 0 (a damaged file may hold any float).
inline int32_t RoundHalfEvenSaturated(double x) {
    if (!(x == x)) return 0;
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return RoundHalfEven(x);
}
