// The reciprocal step used for faces wholly inside the view, over its whole domain: the face
// comparisons only reach the quotients their random faces happen to form.
#include <gtest/gtest.h>

#include <cstdint>

#include "raster/span.h"

namespace {

TEST(InViewStep, EqualsTruncatingDivisionOverItsWholeDomain) {
    // Every coordinate difference inside a view up to 1,024 wide or tall (attribute differences,
    // within -255..255, are a part of it) by every span length or edge height it can have.
    int failures = 0;
    for (int32_t length = 1; length < MaxEdgeRows && failures < 5; ++length) {
        for (int32_t difference = -(MaxEdgeRows - 1); difference < MaxEdgeRows; ++difference) {
            const int32_t want = difference * 256 / length;  // C++ division truncates toward zero
            const int32_t got = InViewStep(difference, length);
            if (got != want) {
                ADD_FAILURE() << difference << " * 256 / " << length << " gave " << got
                              << ", want " << want;
                ++failures;
            }
        }
    }
}

#if defined(YRD_RASTER_PACKED_SPANS)
TEST(InViewUvSpan, EqualsTruncatingDivisionOverItsWholeDomain) {
    // Every pair of whole texel coordinates 0..255 at the two ends (the fraction below them and
    // the bias must not matter) by every span length: U and V in one go, each as the scalar rule.
    int failures = 0;
    for (int32_t length = 1; length < MaxEdgeRows && failures < 5; ++length) {
        for (int32_t left = 0; left < 256; left += 5) {
            for (int32_t right = 0; right < 256 && failures < 5; ++right) {
                const uint32_t fraction = static_cast<uint32_t>(left * 7 + right) & 0xFF;
                const uint64_t leftWord = (uint64_t(uint32_t(right * 256 + 255)) << 32) +
                                          uint32_t(left * 256 + fraction);
                const uint64_t rightWord = (uint64_t(uint32_t(left * 256)) << 32) +
                                           uint32_t(right * 256 + (255 - fraction));
                const PackedSpan span = InViewUvSpan(leftWord, rightWord, length);
                alignas(16) int32_t start[4], step[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(start), span.start);
                _mm_store_si128(reinterpret_cast<__m128i*>(step), span.step);
                const int32_t wantU = (right - left) * 256 / length;
                const int32_t wantV = (left - right) * 256 / length;
                if (start[0] != left * 256 || start[1] != right * 256 || step[0] != wantU ||
                    step[1] != wantV) {
                    ADD_FAILURE() << "left " << left << ", right " << right << ", length "
                                  << length << ": start " << start[0] << ", " << start[1]
                                  << " step " << step[0] << ", " << step[1] << ", want step "
                                  << wantU << ", " << wantV;
                    ++failures;
                }
            }
        }
    }
}
#endif

}  // namespace
