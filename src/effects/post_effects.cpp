// effects/post_effects.cpp: cross-fades, mask dissolves, glow lines and grid warps; the portable
// routines of the kernels that come in tiers (post_effects_tiers.h), and their tables.
#include "core/simd.h"
#include "effects/post_effects.h"

#include <cstring>

#include "effects/colour_tables.h"
#include "effects/post_effects_tiers.h"
#include "core/frame_buffer.h"
#include "core/memory.h"
#include "core/numbers.h"
#include "core/processor.h"

namespace {

// The fades on whole 16-bit words, as the 128-bit tiers do them, in blocks of sixteen pixels
// with no branch and no access across pixels, so that a compiler puts each block in its vector
// registers where the target has them. Each channel's change is added where the channel lies in
// the word: the pixel's sum then equals composing the three new channels, since every final
// channel is in its range (the lanes wrap mod 2^16 in between). Blocks go through a local line,
// which no source can overlap: dst may be srcA or srcB.
constexpr int32_t FadeBlock = 16;

// a + floor((b - a + 64) * level / 256) - floor(level / 4) per channel: every product below
// 2^16, so each floor is the top byte of a 16-bit product.
[[gnu::always_inline]] inline uint16_t MixMmx(uint16_t a, uint16_t b, uint16_t level, uint16_t bias) {
    const uint16_t xb = static_cast<uint16_t>((b & 0x1F) + 64 - (a & 0x1F));
    const uint16_t xg = static_cast<uint16_t>(((b >> 5) & 0x3F) + 64 - ((a >> 5) & 0x3F));
    const uint16_t xr = static_cast<uint16_t>((b >> 11) + 64 - (a >> 11));
    const uint16_t fb = static_cast<uint16_t>(static_cast<uint16_t>(xb * level) >> 8);
    const uint16_t fg = static_cast<uint16_t>((static_cast<uint16_t>(xg * level) >> 8) << 5);
    const uint16_t fr = static_cast<uint16_t>((static_cast<uint16_t>(xr * level) >> 8) << 11);
    return static_cast<uint16_t>(a + fr + fg + fb - bias);
}

// a + floor((b - a) * level / 256) per channel: |d * level| < 2^15, so the floor is an
// arithmetic shift of the 16-bit product.
[[gnu::always_inline]] inline uint16_t MixPlain(uint16_t a, uint16_t b, int16_t level) {
    const int16_t db = static_cast<int16_t>((b & 0x1F) - (a & 0x1F));
    const int16_t dg = static_cast<int16_t>(((b >> 5) & 0x3F) - ((a >> 5) & 0x3F));
    const int16_t dr = static_cast<int16_t>((b >> 11) - (a >> 11));
    const uint16_t fb = static_cast<uint16_t>(static_cast<int16_t>(db * level) >> 8);
    const uint16_t fg =
        static_cast<uint16_t>(static_cast<uint16_t>(static_cast<int16_t>(dg * level) >> 8) << 5);
    const uint16_t fr =
        static_cast<uint16_t>(static_cast<uint16_t>(static_cast<int16_t>(dr * level) >> 8) << 11);
    return static_cast<uint16_t>(a + fr + fg + fb);
}

template <bool Mmx>
void CrossFadeBlocks(uint16_t* dst, const uint16_t* srcA, const uint16_t* srcB, int32_t level,
                     int32_t pixelCount) {
    const uint16_t levelWord = static_cast<uint16_t>(level);
    const uint16_t bias = static_cast<uint16_t>((level >> 2) * (2048 + 32 + 1));
    auto mix = [&](uint16_t a, uint16_t b) {
        if constexpr (Mmx)
            return MixMmx(a, b, levelWord, bias);
        else
            return MixPlain(a, b, static_cast<int16_t>(level));
    };
    int32_t i = 0;
    for (; i + FadeBlock <= pixelCount; i += FadeBlock) {
        uint16_t a[FadeBlock], b[FadeBlock], out[FadeBlock];
        std::memcpy(a, srcA + i, sizeof a);
        std::memcpy(b, srcB + i, sizeof b);
        for (int32_t k = 0; k < FadeBlock; ++k) out[k] = mix(a[k], b[k]);
        std::memcpy(dst + i, out, sizeof out);
    }
    for (; i < pixelCount; ++i) dst[i] = mix(srcA[i], srcB[i]);
}

}  // namespace

void CrossFadePortable(uint16_t* dst, const uint16_t* srcA, const uint16_t* srcB, int32_t level,
                       int32_t pixelCount, bool mmxArithmetic) {
    if (mmxArithmetic) {
        CrossFadeBlocks<true>(dst, srcA, srcB, level, pixelCount);
    } else {
        CrossFadeBlocks<false>(dst, srcA, srcB, level, pixelCount);
    }
}

// Sixteen pixels at a time with no branch, in a loop a compiler puts in vector registers.
void MaskWipeRows_portable(uint16_t* dst, const uint8_t* mask, uint16_t colour, uint32_t limit,
                           int32_t count) {
    int32_t i = 0;
    for (; i + FadeBlock <= count; i += FadeBlock) {
        uint16_t view[FadeBlock];
        std::memcpy(view, dst + i, sizeof view);
        for (int32_t k = 0; k < FadeBlock; ++k) view[k] = mask[i + k] <= limit ? colour : view[k];
        std::memcpy(dst + i, view, sizeof view);
    }
    for (; i < count; ++i)
        if (mask[i] <= limit) dst[i] = colour;
}

// The windows of the show are 2 to 9 bytes wide: a table from sum to colour then replaces the
// division by n. It is filled by counting, so it needs no division either.
void BoxFilterShort_portable(uint16_t* dst, const uint8_t* src, int32_t n, int32_t count) {
    uint16_t colourOfSum[255 * MaxShortBoxWindow + 1];
    const int32_t sums = 255 * n + 1;
    int32_t quotient = 0, step = 0;
    for (int32_t sum = 0; sum < sums; ++sum) {
        colourOfSum[sum] = BlueRamp[quotient];
        if (++step == n) {
            step = 0;
            ++quotient;
        }
    }
    uint32_t sum = 0;
    for (int32_t k = 0; k < n; ++k) sum += src[k];
    for (int32_t i = 0; i < count - 1; ++i) {
        dst[i] = colourOfSum[sum];
        sum = sum + src[i + n] - src[i];
    }
    dst[count - 1] = colourOfSum[sum];
}

namespace {

// One row of a cell by the rule as stated, for any corners: u and v stepped across the row in
// 32 bits. The sixteen source offsets are worked out first, a pixel's from its own k * du and
// k * dv (what k steps of du and dv add up to), in a loop a compiler puts in vector registers;
// the look-ups follow, sixteen loads that do not wait on each other.
inline void WarpRowPlain(uint16_t* row, const uint16_t* src, WarpRow ends) {
    const int32_t du = TruncDiv(ShiftLeft(ends.c - ends.a, 8), WarpCellSize);
    const int32_t dv = TruncDiv(ShiftLeft(ends.e - ends.b, 8), WarpCellSize);
    // A source row is 640 = 512 + 128 pixels, two shifts instead of a multiplication.
    static_assert(WarpSourceWidth == 512 + 128);
    const uint32_t u = static_cast<uint32_t>(ShiftLeft(ends.a, 8)),
                   v = static_cast<uint32_t>(ShiftLeft(ends.b, 8));
    int32_t offsets[WarpCellSize];
    for (int32_t k = 0; k < WarpCellSize; ++k) {
        // Wrapping as the 32-bit steps would.
        const int32_t uk = static_cast<int32_t>(u + static_cast<uint32_t>(k) * static_cast<uint32_t>(du));
        const int32_t vk = static_cast<int32_t>(v + static_cast<uint32_t>(k) * static_cast<uint32_t>(dv));
        const int32_t sourceRow = FloorShift(vk, 8);
        offsets[k] = ShiftLeft(sourceRow, 9) + ShiftLeft(sourceRow, 7) + FloorShift(uk, 8);
    }
    uint16_t pixels[WarpCellSize];
    for (int32_t k = 0; k < WarpCellSize; ++k) pixels[k] = src[offsets[k]];
    std::memcpy(row, pixels, sizeof pixels);
}

}  // namespace

void WarpRowsPlain(uint16_t* row, int32_t pitch, const uint16_t* src, int32_t rows, WarpEdges edges) {
    for (int32_t i = 0; i < rows; ++i, row += pitch) WarpRowPlain(row, src, NextWarpRow(edges));
}

void WarpCell_portable(uint16_t* row, int32_t pitch, const uint16_t* src, int32_t rows, const WarpPoint& p0,
                       const WarpPoint& p1, const WarpPoint& p2, const WarpPoint& p3) {
    WarpRowsPlain(row, pitch, src, rows, StartWarpEdges(p0, p1, p2, p3));
}

void WarpCells_portable(uint16_t* dst, const uint16_t* src, const WarpPoint* points, int32_t across,
                        int32_t bands, int32_t lastRows) {
    const int32_t pitch = FrameBuffer.width;
    const int32_t column = bands + 1;
    for (int32_t i = 0; i < across; ++i) {
        const WarpPoint* left = points + static_cast<int64_t>(i) * column;
        const WarpPoint* right = left + column;
        for (int32_t j = 0; j < bands; ++j) {
            const int32_t rows = j < bands - 1 ? WarpCellSize : lastRows;
            uint16_t* row = dst + static_cast<int64_t>(WarpCellSize) * j * pitch + WarpCellSize * i;
            WarpRowsPlain(row, pitch, src, rows,
                          StartWarpEdges(left[j], right[j], left[j + 1], right[j + 1]));
        }
    }
}

namespace {

// Each kernel's routine by tier (core/processor.h, Tiers). The wasm128 tier runs the SSE2
// routines through emscripten's SSE2 header, but for the cross-fade: there the portable blocks,
// vectorised by the compiler, are faster than the SSE2 routine's emulated high products.
constexpr auto CrossFadeByTier = Tiers<CrossFadeRows>(CrossFadePortable, YRD_X86(CrossFadeRows_sse2),
                                                      YRD_X86(CrossFadeRows_avx2), nullptr, nullptr);
constexpr auto MaskWipeByTier = Tiers<MaskWipeRows>(MaskWipeRows_portable, YRD_X86(MaskWipeRows_sse2),
                                                    nullptr, nullptr, YRD_WASM(MaskWipeRows_sse2));
constexpr auto BoxFilterByTier =
    Tiers<BoxFilterShort>(BoxFilterShort_portable, YRD_X86(BoxFilterShort_sse2), YRD_X86(BoxFilterShort_avx2),
                          nullptr, YRD_WASM(BoxFilterShort_sse2));
constexpr auto WarpCellByTier =
    Tiers<WarpCell>(WarpCell_portable, YRD_X86(WarpCell_sse2), YRD_X86(WarpCell_avx2),
                    YRD_X86(WarpCell_avx512), YRD_WASM(WarpCell_sse2));
constexpr auto WarpCellsByTier =
    Tiers<WarpCells>(WarpCells_portable, YRD_X86(WarpCells_sse2), YRD_X86(WarpCells_avx2),
                     YRD_X86(WarpCells_avx512), YRD_WASM(WarpCells_sse2));
static_assert(KernelTiersAre(Kernel::CrossFade, CrossFadeByTier.tiers));
static_assert(KernelTiersAre(Kernel::MaskWipe, MaskWipeByTier.tiers));
static_assert(KernelTiersAre(Kernel::BoxFilter, BoxFilterByTier.tiers));
static_assert(KernelTiersAre(Kernel::WarpGrid, WarpCellByTier.tiers | WarpCellsByTier.tiers));

}  // namespace

void CrossFade(uint16_t* dst, const uint16_t* srcA, const uint16_t* srcB, int32_t level, uint32_t byteCount) {
    if (level <= 0) {
        if (srcA != dst) FastMove(srcA, dst, static_cast<int32_t>(byteCount));
        return;
    }
    if (level >= 255) {
        if (srcB != dst) FastMove(srcB, dst, static_cast<int32_t>(byteCount));
        return;
    }
    ChosenRoutine(Kernel::CrossFade, CrossFadeByTier)(dst, srcA, srcB, level,
                                                      static_cast<int32_t>(byteCount / 2), MmxAvailable);
}

void MaskWipe(uint16_t* dst, const uint8_t* mask, int32_t colour, int32_t level, uint32_t byteCount) {
    uint32_t limit = static_cast<uint32_t>(level);
    if (limit > 255) limit = 255;
    ChosenRoutine(Kernel::MaskWipe, MaskWipeByTier)(dst, mask, static_cast<uint16_t>(colour), limit,
                                                    static_cast<int32_t>(byteCount / 2));
}

void BoxFilterLine(uint16_t* dst, const uint8_t* src, int32_t n, int32_t count) {
    if (n <= 0 || count <= 0) return;
    if (n <= MaxShortBoxWindow) {
        ChosenRoutine(Kernel::BoxFilter, BoxFilterByTier)(dst, src, n, count);
        return;
    }
    uint64_t sum = 0;
    for (int32_t k = 0; k < n; ++k) sum += src[k];
    for (int32_t i = 0; i < count; ++i) {
        dst[i] = BlueRamp[sum / static_cast<uint64_t>(n)];
        if (i + 1 < count) sum = sum + src[i + n] - src[i];
    }
}

void DrawWarpCells(uint16_t* dst, const uint16_t* src, const WarpPoint* points, int32_t across, int32_t bands,
                   int32_t lastRows) {
    ChosenRoutine(Kernel::WarpGrid, WarpCellsByTier)(dst, src, points, across, bands, lastRows);
}

void DrawWarpGrid(uint16_t* dst, const uint16_t* src, int32_t rows, int32_t x, int32_t y, int32_t tu0,
                  int32_t tv0, int32_t tu1, int32_t tv1, int32_t tu2, int32_t tv2, int32_t tu3, int32_t tv3) {
    const int32_t pitch = FrameBuffer.width;
    const WarpPoint p0{tu0, tv0}, p1{tu1, tv1}, p2{tu2, tv2}, p3{tu3, tv3};
    ChosenRoutine(Kernel::WarpGrid, WarpCellByTier)(dst + static_cast<int64_t>(y) * pitch + x, pitch, src,
                                                    rows, p0, p1, p2, p3);
}
