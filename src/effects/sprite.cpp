// effects/sprite.cpp: the sprite blitter: unscaled modes a row at a time (the portable rows two
// pixels per 32-bit access, the tiers' rows eight or sixteen per vector step, sprite_tiers.h),
// scaled modes from a table of source columns stepped once per call by whole pixels plus an
// 8-bit fraction carry.
#include "core/simd.h"
#include "effects/sprite.h"

#include <cstring>

#include "effects/post_effects.h"
#include "effects/sprite_tiers.h"
#include "core/frame_buffer.h"
#include "core/numbers.h"
#include "core/processor.h"

namespace {

void CopyRow(uint16_t* to, const uint16_t* from, int32_t width) {
    std::memcpy(to, from, static_cast<size_t>(width) * 2);
}

}  // namespace

// Sixteen pixels at a time with no branch (each pixel of the block written, the view's own
// where the sprite's is 0), in a loop a compiler puts in vector registers; the rest two by two.
void KeyedRow_portable(uint16_t* to, const uint16_t* from, int32_t width) {
    constexpr int32_t block = 16;
    int32_t i = 0;
    for (; i + block <= width; i += block) {
        uint16_t sprite[block], view[block];
        std::memcpy(sprite, from + i, sizeof sprite);
        std::memcpy(view, to + i, sizeof view);
        for (int32_t k = 0; k < block; ++k) view[k] = sprite[k] != 0 ? sprite[k] : view[k];
        std::memcpy(to + i, view, sizeof view);
    }
    KeyedRowFrom(to, from, width, i);
}
void MixRow_portable(uint16_t* to, const uint16_t* from, int32_t width) { MixRowFrom(to, from, width, 0); }
void KeyedMixRow_portable(uint16_t* to, const uint16_t* from, int32_t width) {
    KeyedMixRowFrom(to, from, width, 0);
}
// As KeyedRow_portable, AddTable's entry for the half sum worked out per channel (each doubled,
// saturating) instead of looked up.
void KeyedAddRow_portable(uint16_t* to, const uint16_t* from, int32_t width) {
    constexpr int32_t block = 16;
    int32_t i = 0;
    for (; i + block <= width; i += block) {
        uint16_t sprite[block], view[block];
        std::memcpy(sprite, from + i, sizeof sprite);
        std::memcpy(view, to + i, sizeof view);
        for (int32_t k = 0; k < block; ++k) {
            const uint16_t half =
                static_cast<uint16_t>(((sprite[k] & 0xF7DEu) >> 1) + ((view[k] & 0xF7DEu) >> 1));
            const uint16_t red = static_cast<uint16_t>(half >> 11 << 1);
            const uint16_t green = static_cast<uint16_t>((half >> 5 & 0x3F) << 1);
            const uint16_t blue = static_cast<uint16_t>((half & 0x1F) << 1);
            const uint16_t added = static_cast<uint16_t>(
                ((red < 31 ? red : 31) << 11) | ((green < 63 ? green : 63) << 5) | (blue < 31 ? blue : 31));
            view[k] = sprite[k] != 0 ? added : view[k];
        }
        std::memcpy(to + i, view, sizeof view);
    }
    KeyedAddRowFrom(to, from, width, i);
}

// The portable rows look the columns up one by one, faster than through chunks.
int32_t PlanZoomChunks_portable(const int32_t*, int32_t, int32_t, ZoomChunk*) { return 0; }

void ZoomRow_portable(uint16_t* to, const uint16_t* from, const int32_t* columns, int32_t width,
                      const ZoomChunk*, int32_t, bool keyed, uint16_t* line) {
    if (!keyed) {
        LookUpColumns(to, from, columns, 0, width);
        return;
    }
    LookUpColumns(line, from, columns, 0, width);
    KeyedRow_portable(to, line, width);
}

namespace {

// Each row routine by tier (core/processor.h, Tiers); a zoomed row and its chunks' plan are of
// one tier. The wasm128 tier runs the SSE2 routines through emscripten's SSE2 header.
constexpr auto KeyedRowByTier = Tiers<SpriteRow>(KeyedRow_portable, YRD_X86(KeyedRow_sse2),
                                                 YRD_X86(KeyedRow_avx2), nullptr, YRD_WASM(KeyedRow_sse2));
constexpr auto MixRowByTier =
    Tiers<SpriteRow>(MixRow_portable, YRD_X86(MixRow_sse2), nullptr, nullptr, YRD_WASM(MixRow_sse2));
constexpr auto KeyedMixRowByTier = Tiers<SpriteRow>(KeyedMixRow_portable, YRD_X86(KeyedMixRow_sse2), nullptr,
                                                    nullptr, YRD_WASM(KeyedMixRow_sse2));
constexpr auto KeyedAddRowByTier =
    Tiers<SpriteRow>(KeyedAddRow_portable, YRD_X86(KeyedAddRow_sse2), YRD_X86(KeyedAddRow_avx2), nullptr,
                     YRD_WASM(KeyedAddRow_sse2));
constexpr auto PlanZoomChunksByTier =
    Tiers<PlanZoomChunks>(PlanZoomChunks_portable, nullptr, YRD_X86(PlanZoomChunks_avx2), nullptr, nullptr);
constexpr auto ZoomRowByTier = Tiers<ZoomRow>(ZoomRow_portable, YRD_X86(ZoomRow_sse2), YRD_X86(ZoomRow_avx2),
                                              nullptr, YRD_WASM(ZoomRow_sse2));
static_assert(KernelTiersAre(Kernel::SpriteRows, KeyedRowByTier.tiers | MixRowByTier.tiers |
                                                     KeyedMixRowByTier.tiers | KeyedAddRowByTier.tiers |
                                                     PlanZoomChunksByTier.tiers | ZoomRowByTier.tiers));

void DrawUnscaled(uint16_t* buffer, int32_t x, int32_t y, int32_t level, const Sprite& sprite, int32_t mode) {
    const int64_t viewWidth = FrameBuffer.width;
    const int64_t viewHeight = FrameBuffer.height;
    const int64_t w = sprite.width, h = sprite.height;
    // 64-bit so that no position can overflow; w / 2 truncates.
    int64_t left = x - w / 2;
    int64_t top = y - h / 2;
    if (left + w < 0 || left >= viewWidth || top + h < 0 || top >= viewHeight) return;
    int64_t skipRows = 0, skipColumns = 0, visibleHeight = h, visibleWidth = w;
    if (top < 0) {
        skipRows = -top;
        visibleHeight = h + top;
        top = 0;
    }
    if (top + visibleHeight >= viewHeight) visibleHeight = viewHeight - top;
    if (left < 0) {
        skipColumns = -left;
        visibleWidth = w + left;
        left = 0;
    }
    if (left + visibleWidth >= viewWidth) visibleWidth = viewWidth - left;
    if (visibleWidth <= 0 || visibleHeight <= 0) return;

    uint16_t* to = buffer + top * viewWidth + left;
    const uint16_t* from = sprite.pixels + skipRows * w + skipColumns;
    const int32_t rowWidth = static_cast<int32_t>(visibleWidth);
    SpriteRow* row = CopyRow;
    switch (mode) {
        case SpriteCopy: break;
        case SpriteKeyed: row = ChosenRoutine(Kernel::SpriteRows, KeyedRowByTier); break;
        case SpriteMix: row = ChosenRoutine(Kernel::SpriteRows, MixRowByTier); break;
        case SpriteKeyedMix: row = ChosenRoutine(Kernel::SpriteRows, KeyedMixRowByTier); break;
        case SpriteKeyedAdd: row = ChosenRoutine(Kernel::SpriteRows, KeyedAddRowByTier); break;
        case SpriteFade:
            for (int64_t r = 0; r < visibleHeight; ++r, to += viewWidth, from += w)
                CrossFade(to, to, from, level, static_cast<uint32_t>(rowWidth) * 2);
            return;
        default: return;
    }
    for (int64_t r = 0; r < visibleHeight; ++r, to += viewWidth, from += w) row(to, from, rowWidth);
}

void DrawScaled(uint16_t* buffer, int32_t x, int32_t y, int32_t c, int32_t d, const Sprite& sprite,
                int32_t mode) {
    const int64_t viewWidth = FrameBuffer.width;
    const int64_t viewHeight = FrameBuffer.height;
    const int64_t w = sprite.width, h = sprite.height;
    // 64-bit so that no scale or position can overflow; every division truncates on its own.
    int64_t x0 = x - (int64_t{c} * w) / 200;
    int64_t x1 = x0 + (int64_t{c} * w) / 100;
    int64_t y0 = y - (int64_t{d} * h) / 200;
    int64_t y1 = y0 + (int64_t{d} * h) / 100;
    if (x1 < 0 || x0 >= viewWidth || y1 < 0 || y0 >= viewHeight || x0 >= x1 || y0 >= y1) return;
    const int64_t du = (w * 256) / (x1 - x0);
    const int64_t dv = (h * 256) / (y1 - y0);
    int64_t u = 0, v = 0;
    if (x0 < 0) {
        u = du * -x0;
        x0 = 0;
    }
    if (x1 >= viewWidth) x1 = viewWidth - 1;
    if (y0 < 0) {
        v = dv * -y0;
        y0 = 0;
    }
    if (y1 >= viewHeight) y1 = viewHeight - 1;
    if (x0 >= x1 || y0 >= y1) return;

    // Source positions stay below w * 256 and h * 256: the steps are rounded down and the
    // clipped rectangle never has more pixels than the unclipped one.
    const int32_t stepWhole = static_cast<int32_t>(du >> 8);
    const int32_t stepFraction = static_cast<int32_t>(du & 0xFF);
    const int32_t width = static_cast<int32_t>(x1 - x0);
    const int32_t startColumn = static_cast<int32_t>(u >> 8);
    const int32_t startFraction = static_cast<int32_t>(u & 0xFF);
    const bool thinColumns = mode == SpriteZoomDots && c > 100;
    // The source column of each target column is the same in every row: stepped once here, so
    // the rows are plain look-ups. Views wider than the table step in the row loop instead.
    constexpr int32_t MaxColumns = 2048;
    int32_t columns[MaxColumns];
    uint16_t line[MaxColumns];
    const bool tabled = width <= MaxColumns;
    if (tabled) {
        int32_t column = startColumn, fraction = startFraction;
        for (int32_t k = 0; k < width; ++k) {
            columns[k] = column;
            fraction += stepFraction;
            column += stepWhole + (fraction >> 8);
            fraction &= 0xFF;
        }
    }
    // At natural width (a step of exactly one pixel) every row is a plain run of sprite pixels.
    const bool natural = stepWhole == 1 && stepFraction == 0 && !thinColumns;
    SpriteRow* const keyedRow = ChosenRoutine(Kernel::SpriteRows, KeyedRowByTier);
    ZoomRow* const zoomRow = ChosenRoutine(Kernel::SpriteRows, ZoomRowByTier);
    // Where the tier has them: whole chunks of sixteen target pixels by byte shuffles.
    int32_t chunkCount = 0;
    ZoomChunk chunks[MaxZoomChunks];
    if (tabled && !natural && !thinColumns && w >= 8)
        chunkCount = ChosenRoutine(Kernel::SpriteRows, PlanZoomChunksByTier)(columns, width,
                                                                             static_cast<int32_t>(w), chunks);
    uint16_t* to = buffer + y0 * viewWidth + x0;
    for (int64_t row = y0; row < y1; ++row, to += viewWidth, v += dv) {
        if (mode == SpriteZoomDots && ((v + dv) >> 8) <= (v >> 8)) continue;
        const uint16_t* from = sprite.pixels + (v >> 8) * w;
        if (natural) {
            // One sprite pixel per target pixel: the row is the sprite row from startColumn.
            if (mode == SpriteZoom) {
                CopyRow(to, from + startColumn, width);
            } else {
                keyedRow(to, from + startColumn, width);
            }
            continue;
        }
        if (tabled && !thinColumns) {
            zoomRow(to, from, columns, width, chunks, chunkCount, mode != SpriteZoom, line);
            continue;
        }
        int32_t column = startColumn;
        int32_t fraction = startFraction;
        for (int32_t k = 0; k < width; ++k) {
            const uint16_t s = from[column];
            fraction += stepFraction;
            column += stepWhole + (fraction >> 8);
            // Thinned: written only on the step where the fraction carries, the last target
            // pixel that still shows this sprite column.
            const bool write = thinColumns ? (fraction >> 8) != 0 && s != 0 : mode == SpriteZoom || s != 0;
            fraction &= 0xFF;
            if (write) to[k] = s;
        }
    }
}

}  // namespace

void DrawSprite(uint16_t* buffer, int32_t x, int32_t y, int32_t c, int32_t d, Sprite sprite, int32_t mode) {
    if (sprite.width <= 0 || sprite.height <= 0 || sprite.pixels == nullptr) return;
    if (mode >= SpriteCopy && mode <= SpriteKeyedAdd) {
        DrawUnscaled(buffer, x, y, 0, sprite, mode);
    } else if (mode == SpriteFade) {
        DrawUnscaled(buffer, x, y, c, sprite, mode);
    } else if (mode >= SpriteZoom && mode <= SpriteZoomDots) {
        DrawScaled(buffer, x, y, c, d, sprite, mode);
    }
}
