// raster/coverage_runs.h: the coverage maps as the fillers read and mark them (a bit per pixel),
// and the span filters that skip covered spans. Included by the raster files only.
#pragma once
#include <bit>
#include <cstdint>

#include "raster/triangle.h"

// Bits 0 .. count - 1 set, for count 1..64.
inline uint64_t LowBits(int32_t count) { return count == 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1; }

// The bits of pixels pixel .. pixel + count - 1 (count 1..64) of a coverage map holding the words
// from firstWord on, as the low bits of a word.
inline uint64_t CoverageBits(const uint64_t* words, int64_t firstWord, int64_t pixel, int32_t count) {
    const int64_t word = (pixel >> 6) - firstWord;
    const int32_t shift = static_cast<int32_t>(pixel & 63);
    uint64_t bits = words[word] >> shift;
    if (shift + count > 64) bits |= words[word + 1] << (64 - shift);
    return bits & LowBits(count);
}

// Sets the bits of pixels pixel .. pixel + count - 1 (count >= 1) of a whole coverage map.
inline void MarkCoverage(uint64_t* words, int64_t pixel, int32_t count) {
    int64_t word = pixel >> 6;
    int32_t shift = static_cast<int32_t>(pixel & 63);
    while (count > 0) {
        const int32_t n = count < 64 - shift ? count : 64 - shift;
        words[word] |= LowBits(n) << shift;
        count -= n;
        shift = 0;
        ++word;
    }
}

// For a span of count pixels from dst under cover (Coverage, or a copy of it the drawing keeps
// where the compiler sees that no store changes it): run(offset, length) for each run of pixels
// whose test bit is clear, in order from the left (a run may come in pieces), then the span's
// pixels marked in the mark map when there is one.
template <typename Run>
inline void ForUncoveredRuns(const CoverageDrawing& cover, uint16_t* dst, int32_t count, Run run) {
    const int64_t first = dst - cover.view;
    for (int32_t done = 0; done < count; done += 64) {
        const int32_t n = count - done < 64 ? count - done : 64;
        uint64_t open = ~CoverageBits(cover.test, cover.testFirstWord, first + done, n) & LowBits(n);
        while (open != 0) {
            const int32_t start = std::countr_zero(open);
            const int32_t length = std::countr_zero(~(open >> start));
            run(done + start, length);
            open ^= LowBits(length) << start;
        }
    }
    if (cover.mark != nullptr) MarkCoverage(cover.mark, first, count);
}

// Sets the bits of pixels pixel .. pixel + count - 1 (count 1..64) of a whole coverage map: at most
// two words, without a loop.
[[gnu::always_inline]] inline void MarkCoverageShort(uint64_t* words, int64_t pixel, int32_t count) {
    const int64_t word = pixel >> 6;
    const int32_t shift = static_cast<int32_t>(pixel & 63);
    const uint64_t bits = LowBits(count);
    words[word] |= bits << shift;
    if (shift + count > 64) words[word + 1] |= bits >> (64 - shift);
}

// What KeptUncovered read of the test map for the span it passed last: its open (uncovered)
// pixels as the low bits, for a span of 1..64 pixels (count 0: nothing kept).
struct OpenSpan {
    const uint16_t* dst;
    int32_t count;
    uint64_t open;
};

// ForUncoveredRuns for a span whose open bits the filter kept: the test map is not read again.
template <typename Run>
[[gnu::always_inline]] inline void ForKeptUncoveredRuns(const CoverageDrawing& cover, const OpenSpan& kept,
                                                        uint16_t* dst, int32_t count, Run run) {
    if (kept.count != count || kept.dst != dst) {
        ForUncoveredRuns(cover, dst, count, run);
        return;
    }
    uint64_t open = kept.open;
    if (open == LowBits(count)) {
        run(0, count);
    } else {
        while (open != 0) {
            const int32_t start = std::countr_zero(open);
            const int32_t length = std::countr_zero(~(open >> start));
            run(start, length);
            open ^= LowBits(length) << start;
        }
    }
    if (cover.mark != nullptr) MarkCoverageShort(cover.mark, dst - cover.view, count);
}

// The span filters of FillRows and FillInView: AlwaysVisible draws every span; SomeUncovered
// (under Coverage) skips a span, before its values are worked out, when every pixel of it is
// covered; KeptUncovered does the same and keeps the bits it read for ForKeptUncoveredRuns.
struct AlwaysVisible {
    bool operator()(const uint16_t*, int32_t) const { return true; }
};
// Both read the test map through cover, as ForUncoveredRuns.
struct SomeUncovered {
    const CoverageDrawing* cover;
    bool operator()(const uint16_t* dst, int32_t count) const {
        const int64_t first = dst - cover->view;
        for (int32_t done = 0; done < count; done += 64) {
            const int32_t n = count - done < 64 ? count - done : 64;
            if (CoverageBits(cover->test, cover->testFirstWord, first + done, n) != LowBits(n)) return true;
        }
        return false;
    }
};
struct KeptUncovered {
    const CoverageDrawing* cover;
    OpenSpan* kept;
    [[gnu::always_inline]] bool operator()(const uint16_t* dst, int32_t count) const {
        if (count > 64) {
            kept->count = 0;
            return SomeUncovered{cover}(dst, count);
        }
        const int64_t first = dst - cover->view;
        const uint64_t open = ~CoverageBits(cover->test, cover->testFirstWord, first, count) & LowBits(count);
        *kept = OpenSpan{dst, count, open};
        return open != 0;
    }
};
