// effects/post_effects_tiers.h: the routines of post_effects.cpp that come in tiers, and what the
// tiers share (for the effects/post_effects*.cpp files only). The portable routines are in
// post_effects.cpp; each other tier's are in post_effects_<tier>.cpp, built where the build has
// that tier (core/simd.h). post_effects.cpp calls them through one table per kernel, by the
// switchboard's tier. Each routine does the whole job it is given: a wide tier leaves what its
// lanes do not cover to the next narrower one.
#pragma once
#include <cstdint>

#include "core/numbers.h"
#include "effects/post_effects.h"

// CrossFade's in-between levels (0 < level < 255) over count pixels; mmxArithmetic chooses the
// formula. The portable one is CrossFadePortable.
using CrossFadeRows = void(uint16_t* dst, const uint16_t* srcA, const uint16_t* srcB, int32_t level,
                           int32_t count, bool mmxArithmetic);
void CrossFadeRows_sse2(uint16_t* dst, const uint16_t* srcA, const uint16_t* srcB, int32_t level,
                        int32_t count, bool mmxArithmetic);
void CrossFadeRows_avx2(uint16_t* dst, const uint16_t* srcA, const uint16_t* srcB, int32_t level,
                        int32_t count, bool mmxArithmetic);

// MaskWipe over count pixels: dst[i] = colour where mask[i] <= limit (0..255).
using MaskWipeRows = void(uint16_t* dst, const uint8_t* mask, uint16_t colour, uint32_t limit, int32_t count);
void MaskWipeRows_portable(uint16_t* dst, const uint8_t* mask, uint16_t colour, uint32_t limit,
                           int32_t count);
void MaskWipeRows_sse2(uint16_t* dst, const uint8_t* mask, uint16_t colour, uint32_t limit, int32_t count);

// BoxFilterLine for windows of n = 1 to MaxShortBoxWindow bytes (count > 0).
constexpr int32_t MaxShortBoxWindow = 16;
using BoxFilterShort = void(uint16_t* dst, const uint8_t* src, int32_t n, int32_t count);
void BoxFilterShort_portable(uint16_t* dst, const uint8_t* src, int32_t n, int32_t count);
void BoxFilterShort_sse2(uint16_t* dst, const uint8_t* src, int32_t n, int32_t count);
void BoxFilterShort_avx2(uint16_t* dst, const uint8_t* src, int32_t n, int32_t count);

// One cell of DrawWarpGrid: rows rows from row on (pitch apart), corners p0 top-left, p1
// top-right, p2 bottom-left, p3 bottom-right.
using WarpCell = void(uint16_t* row, int32_t pitch, const uint16_t* src, int32_t rows, const WarpPoint& p0,
                      const WarpPoint& p1, const WarpPoint& p2, const WarpPoint& p3);
void WarpCell_portable(uint16_t* row, int32_t pitch, const uint16_t* src, int32_t rows, const WarpPoint& p0,
                       const WarpPoint& p1, const WarpPoint& p2, const WarpPoint& p3);
void WarpCell_sse2(uint16_t* row, int32_t pitch, const uint16_t* src, int32_t rows, const WarpPoint& p0,
                   const WarpPoint& p1, const WarpPoint& p2, const WarpPoint& p3);
void WarpCell_avx2(uint16_t* row, int32_t pitch, const uint16_t* src, int32_t rows, const WarpPoint& p0,
                   const WarpPoint& p1, const WarpPoint& p2, const WarpPoint& p3);
void WarpCell_avx512(uint16_t* row, int32_t pitch, const uint16_t* src, int32_t rows, const WarpPoint& p0,
                     const WarpPoint& p1, const WarpPoint& p2, const WarpPoint& p3);

// DrawWarpCells.
using WarpCells = void(uint16_t* dst, const uint16_t* src, const WarpPoint* points, int32_t across,
                       int32_t bands, int32_t lastRows);
void WarpCells_portable(uint16_t* dst, const uint16_t* src, const WarpPoint* points, int32_t across,
                        int32_t bands, int32_t lastRows);
void WarpCells_sse2(uint16_t* dst, const uint16_t* src, const WarpPoint* points, int32_t across,
                    int32_t bands, int32_t lastRows);
void WarpCells_avx2(uint16_t* dst, const uint16_t* src, const WarpPoint* points, int32_t across,
                    int32_t bands, int32_t lastRows);
void WarpCells_avx512(uint16_t* dst, const uint16_t* src, const WarpPoint* points, int32_t across,
                      int32_t bands, int32_t lastRows);

// sum / n for every sum of n = 1..16 bytes, as the high half of sum * Reciprocal16(n): with
// e = ceil(65536 / n) * n - 65536 < n the product overshoots sum / n * 65536 by sum * e / n, and
// sum * e <= 255 n (n - 1) < 65536 keeps the quotient below the next integer.
inline uint16_t Reciprocal16(int32_t n) { return static_cast<uint16_t>((65536 + n - 1) / n); }

// The edges of a warp cell: 24.8 positions of the left and right ends of the current row.
struct WarpEdges {
    int32_t uL, vL, uR, vR;
    int32_t duL, dvL, duR, dvR;
};

inline WarpEdges StartWarpEdges(const WarpPoint& p0, const WarpPoint& p1, const WarpPoint& p2,
                                const WarpPoint& p3) {
    return WarpEdges{ShiftLeft(p0.u, 8),
                     ShiftLeft(p0.v, 8),
                     ShiftLeft(p1.u, 8),
                     ShiftLeft(p1.v, 8),
                     TruncDiv(ShiftLeft(WrapSub(p2.u, p0.u), 8), WarpCellSize),
                     TruncDiv(ShiftLeft(WrapSub(p2.v, p0.v), 8), WarpCellSize),
                     TruncDiv(ShiftLeft(WrapSub(p3.u, p1.u), 8), WarpCellSize),
                     TruncDiv(ShiftLeft(WrapSub(p3.v, p1.v), 8), WarpCellSize)};
}

// The current row's whole source positions at its ends (a, b) and (c, e), and the edges moved
// one row on.
struct WarpRow {
    int32_t a, b, c, e;
};
inline WarpRow NextWarpRow(WarpEdges& edges) {
    const WarpRow row{static_cast<int32_t>(static_cast<uint32_t>(edges.uL) >> 8),
                      static_cast<int32_t>(static_cast<uint32_t>(edges.vL) >> 8),
                      static_cast<int32_t>(static_cast<uint32_t>(edges.uR) >> 8),
                      static_cast<int32_t>(static_cast<uint32_t>(edges.vR) >> 8)};
    edges.uL = WrapAdd(edges.uL, edges.duL);
    edges.vL = WrapAdd(edges.vL, edges.dvL);
    edges.uR = WrapAdd(edges.uR, edges.duR);
    edges.vR = WrapAdd(edges.vR, edges.dvR);
    return row;
}

// The rows of a cell by the rule as stated, for any corners: u and v stepped across each row in
// 32 bits (post_effects.cpp).
void WarpRowsPlain(uint16_t* row, int32_t pitch, const uint16_t* src, int32_t rows, WarpEdges edges);

// Corners below this (and not negative) keep every row's whole positions a, b, c, e below it
// too (each lies between two corners, a cell having at most 16 rows), so the row steps fit 16
// bits: |du| <= (WarpVectorLimit - 1) * 16 < 2^15. The vector tiers take the cells of at most
// WarpCellSize rows whose corners all lie in 0 .. WarpVectorLimit - 1.
constexpr int32_t WarpVectorLimit = 2048;

inline bool WarpCellInLanes(int32_t rows, const WarpPoint& p0, const WarpPoint& p1, const WarpPoint& p2,
                            const WarpPoint& p3) {
    auto within = [](int32_t t) { return static_cast<uint32_t>(t) < static_cast<uint32_t>(WarpVectorLimit); };
    return rows <= WarpCellSize && within(p0.u) && within(p0.v) && within(p1.u) && within(p1.v) &&
           within(p2.u) && within(p2.v) && within(p3.u) && within(p3.v);
}
