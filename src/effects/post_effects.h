// effects/post_effects.h: whole-view and per-line effects on RGB565 pictures: cross-fades, mask
// dissolves, blurred glow lines and grid warps.
#pragma once
#include <cstdint>

// Pixels of the warp source picture per row.
constexpr int32_t WarpSourceWidth = 640;
// Columns of one warp cell, and the steps its edges are interpolated over.
constexpr int32_t WarpCellSize = 16;

// dst = srcA moved toward srcB by level / 256, per channel, over byteCount / 2 pixels.
// level <= 0 copies srcA (nothing happens when dst is srcA); level >= 255 copies srcB (likewise).
// In between, with a and b the channel values:
//   MmxAvailable:   a + floor((b - a + 64) * level / 256) - floor(level / 4)
//   otherwise:      a + floor((b - a) * level / 256)
// The first equals the second or exceeds it by one. dst may be srcA or srcB itself.
void CrossFade(uint16_t* dst, const uint16_t* srcA, const uint16_t* srcB, int32_t level, uint32_t byteCount);

// The in-between levels of CrossFade one pixel at a time, for processors without the wide
// registers; mmxArithmetic chooses the formula. Gives exactly CrossFade's pixels.
void CrossFadePortable(uint16_t* dst, const uint16_t* srcA, const uint16_t* srcB, int32_t level,
                       int32_t pixelCount, bool mmxArithmetic);

// dst[i] = low 16 bits of colour where mask[i] <= level, for byteCount / 2 pixels. level is read
// as unsigned and capped at 255, so a negative level colours every pixel.
void MaskWipe(uint16_t* dst, const uint8_t* mask, int32_t colour, int32_t level, uint32_t byteCount);

// dst[i] = BlueRamp[(src[i] + ... + src[i + n - 1]) / n] for i < count, one long line across row
// ends; src must hold count + n - 1 bytes. n <= 0 does nothing.
void BoxFilterLine(uint16_t* dst, const uint8_t* src, int32_t n, int32_t count);

// One 16-pixel-wide cell of rows rows (16, or 8 for the last band) at view position (x, y),
// sampled from src (WarpSourceWidth pixels per row) along edges interpolated in 16 steps from
// the corners top-left (tu0, tv0), top-right (tu1, tv1), bottom-left (tu2, tv2) and
// bottom-right (tu3, tv3), nearest neighbour. Rows of dst are FrameBuffer.width apart. Not
// clipped: the caller keeps the cell inside the view and every corner inside the source.
void DrawWarpGrid(uint16_t* dst, const uint16_t* src, int32_t rows, int32_t x, int32_t y, int32_t tu0,
                  int32_t tv0, int32_t tu1, int32_t tv1, int32_t tu2, int32_t tv2, int32_t tu3, int32_t tv3);

// A point of a warp grid: the source pixel (u, v) shown at a corner of its cells.
struct WarpPoint {
    int32_t u, v;
};

// DrawWarpGrid for every cell of a grid of (across + 1) x (bands + 1) points, point (i, j) being
// points[i * (bands + 1) + j]: cell (i, j) goes to view position (16 i, 16 j) with the corners
// (i, j), (i + 1, j), (i, j + 1) and (i + 1, j + 1), 16 rows tall, those of the last band
// lastRows tall. The pixels of those calls, in one.
void DrawWarpCells(uint16_t* dst, const uint16_t* src, const WarpPoint* points, int32_t across, int32_t bands,
                   int32_t lastRows);
