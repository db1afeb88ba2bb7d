// core/numbers.h: the rounding, division and wrapping rules every module shares, one name each.
#pragma once
#include <cmath>
#include <cstdint>

// a / b toward zero: TruncDiv(-7, 2) == -3. Same as '/'; the name shows it was meant.
constexpr int32_t TruncDiv(int32_t a, int32_t b) { return a / b; }

// floor(a / b): FloorDiv(-7, 2) == -4.
constexpr int32_t FloorDiv(int32_t a, int32_t b) {
    const int32_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// floor(a / 2^n): FloorShift(-1, 8) == -1 (C++20 defines >> on negatives this way).
constexpr int32_t FloorShift(int32_t a, int n) { return a >> n; }

// Two's-complement 32-bit sum, difference and product, as 32-bit registers give
// them: WrapAdd(INT32_MAX, 1) == INT32_MIN, with no undefined behaviour.
constexpr int32_t WrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t WrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t WrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// a * 2^n for any sign of a, wrapping like the 32-bit register: ShiftLeft(-3, 8) == -768.
constexpr int32_t ShiftLeft(int32_t a, int n) { return static_cast<int32_t>(static_cast<uint32_t>(a) << n); }

// Nearest integer, halves to the even neighbour: 0.5 -> 0, 1.5 -> 2, -2.5 -> -2.
inline int32_t RoundHalfEven(double x) {
    double f = std::floor(x);
    const double frac = x - f;  // exact for |x| < 2^52
    if (frac > 0.5 || (frac == 0.5 && std::fmod(f, 2.0) != 0.0)) f += 1.0;
    return static_cast<int32_t>(f);
}

// trunc(x) as an integer, for |x| below 2^31.
inline int32_t TruncToInt(double x) { return static_cast<int32_t>(x); }
