// raster/fillers_flat.cpp: the modes coloured from the face's ramp (points, lines, solid,
// Gouraud and the translucent tint).
#include "raster/coverage_runs.h"
#include "raster/draw_span.h"
#include "raster/edges.h"
#include "raster/triangle.h"

void TriPoints(uint16_t* buffer, const Texture& texture, TriVertex a, TriVertex b, TriVertex c,
               int32_t shade) {
    const uint16_t colour = texture.ramp[shade];
    PutPixel(buffer, a.x, a.y, colour);
    PutPixel(buffer, b.x, b.y, colour);
    PutPixel(buffer, c.x, c.y, colour);
}

void TriWire(uint16_t* buffer, const Texture& texture, TriVertex a, TriVertex b, TriVertex c, int32_t shade) {
    const uint16_t colour = texture.ramp[shade];
    DrawLine(buffer, a.x, a.y, b.x, b.y, colour);
    DrawLine(buffer, b.x, b.y, c.x, c.y, colour);
    DrawLine(buffer, c.x, c.y, a.x, a.y, colour);
}

// Walks only the edge X positions (no shade or UV, zero bias) and returns when no row lies in
// view; every pixel then gets the single ramp colour picked by shade.
void TriFlat(uint16_t* buffer, const Texture& texture, TriVertex a, TriVertex b, TriVertex c, int32_t shade) {
    int32_t firstRow, lastRow;
    if (!WalkTriangle<false, false>(a, b, c, 0, 0, firstRow, lastRow)) return;
    const uint16_t colour = texture.ramp[shade];
    // The colour never changes along a span, so the step callback given to DrawSpan has nothing to
    // advance.
    auto fill = [colour](uint16_t* dst, int32_t count) {
        DrawSpan<false>(
            dst, count, [colour](uint16_t) { return colour; }, [](uint32_t) {});
    };
    // With coverage active, the SomeUncovered filter skips rows whose clipped span has no
    // uncovered pixel, and each remaining span is drawn only on its uncovered runs.
    if (Coverage.active) {
        FillRows<false, false>(
            buffer, firstRow, lastRow,
            [&fill](uint16_t* dst, int32_t count, int32_t, SpanValue, SpanValue, SpanValue) {
                ForUncoveredRuns(Coverage, dst, count,
                                 [&](int32_t offset, int32_t length) { fill(dst + offset, length); });
            },
            SomeUncovered{&Coverage});
        return;
    }
    FillRows<false, false>(buffer, firstRow, lastRow,
                           [&fill](uint16_t* dst, int32_t count, int32_t, SpanValue, SpanValue, SpanValue) {
                               fill(dst, count);
                           });
}

void TriGouraud(uint16_t* buffer, const Texture& texture, TriVertex a, TriVertex b, TriVertex c) {
    int32_t firstRow, lastRow;
    // Shade is interpolated down both edges, and FillRows hands each span its 24.8 shade at the
    // first drawn pixel, already advanced past any clip at column 0.
    if (!WalkTriangle<true, false>(a, b, c, 0, 0, firstRow, lastRow)) return;
    const uint16_t* ramp = texture.ramp;
    FillRows<true, false>(
        buffer, firstRow, lastRow,
        [ramp](uint16_t* dst, int32_t count, int32_t, SpanValue shade, SpanValue, SpanValue) {
            // FloorShift by 8 keeps the whole ramp index; for example, with a full mask, a start
            // of 2560 and a step of 128 give indices 10, 10, 11, 11.
            uint32_t level = shade.start;
            DrawSpan<false>(
                dst, count, [&](uint16_t) { return ramp[FloorShift(static_cast<int32_t>(level), 8)]; },
                [&](uint32_t mask) { level += shade.step & mask; });
        });
}

void TriTint(uint16_t* buffer, const Texture& texture, TriVertex a, TriVertex b, TriVertex c, int32_t shade) {
    int32_t firstRow, lastRow;
    if (!WalkTriangle<false, false>(a, b, c, 0, 0, firstRow, lastRow)) return;
    const uint16_t colour = texture.ramp[shade];
    // DrawSpan<true> reads each old pixel; old 0xFFFF masks to 0xF7DE and halves to 0x7BEF before
    // the ramp colour is added.
    FillRows<false, false>(
        buffer, firstRow, lastRow,
        [colour](uint16_t* dst, int32_t count, int32_t, SpanValue, SpanValue, SpanValue) {
            // The mask keeps each channel's halving inside the channel; the
            // add may carry from one channel into the next, and out of red
            // into nothing.
            DrawSpan<true>(
                dst, count,
                [colour](uint16_t old) { return static_cast<uint16_t>(((old & 0xF7DEu) >> 1) + colour); },
                [](uint32_t) {});
        });
}
