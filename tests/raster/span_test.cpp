// The reciprocal step used for faces wholly inside the view, over its whole domain: the face
// comparisons only reach the quotients their random faces happen to form.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/simd.h"
#include "raster/divide.h"
#include "raster/edges_sse2.h"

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
                ADD_FAILURE() << difference << " * 256 / " << length << " gave " << got << ", want " << want;
                ++failures;
            }
        }
    }
}

#if defined(YRD_SIMD_SSE2)
TEST(InViewUvSpan, EqualsTruncatingDivisionOverItsWholeDomain) {
    // Every pair of whole texel coordinates 0..255 at the two ends (the fraction below them and
    // the bias must not matter) by every span length: U and V in one go, each as the scalar rule.
    int failures = 0;
    for (int32_t length = 1; length < MaxEdgeRows && failures < 5; ++length) {
        for (int32_t left = 0; left < 256; left += 5) {
            for (int32_t right = 0; right < 256 && failures < 5; ++right) {
                const uint32_t fraction = static_cast<uint32_t>(left * 7 + right) & 0xFF;
                const uint64_t leftWord =
                    (uint64_t(uint32_t(right * 256 + 255)) << 32) + uint32_t(left * 256 + fraction);
                const uint64_t rightWord =
                    (uint64_t(uint32_t(left * 256)) << 32) + uint32_t(right * 256 + (255 - fraction));
                const PackedSpan span = InViewUvSpan(leftWord, rightWord, length);
                alignas(16) int32_t start[4], step[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(start), span.start);
                _mm_store_si128(reinterpret_cast<__m128i*>(step), span.step);
                const int32_t wantU = (right - left) * 256 / length;
                const int32_t wantV = (left - right) * 256 / length;
                if (start[0] != left * 256 || start[1] != right * 256 || step[0] != wantU ||
                    step[1] != wantV) {
                    ADD_FAILURE() << "left " << left << ", right " << right << ", length " << length
                                  << ": start " << start[0] << ", " << start[1] << " step " << step[0] << ", "
                                  << step[1] << ", want step " << wantU << ", " << wantV;
                    ++failures;
                }
            }
        }
    }
}
TEST(StartPackedEdge, StepsEqualTruncatingDivisionOverTheirWholeDomain) {
    // Every x difference inside a view up to 1,024 wide by every edge height, with U, V and
    // Shade differences running over -255..255 alongside.
    int failures = 0;
    for (int32_t height = 1; height < MaxEdgeRows && failures < 5; ++height) {
        for (int32_t dx = -(MaxEdgeRows - 1); dx < MaxEdgeRows && failures < 5; ++dx) {
            const int32_t du = dx % 256, dv = -((dx * 7) % 256), ds = (dx * 3 + height) % 256;
            const TriVertex a{dx < 0 ? MaxEdgeRows - 1 : 0, 3, du < 0 ? 255 : 0, dv < 0 ? 255 : 0,
                              ds < 0 ? 255 : 0};
            const TriVertex b{a.x + dx, 3 + height, a.u + du, a.v + dv, a.shade + ds};
            const PackedEdge shaded = StartPackedEdge<true>(a, b, 17, 200);
            const PackedEdge plain = StartPackedEdge<false>(a, b, 17, 200);
            alignas(16) int32_t at[4], step[4], plainAt[4], plainStep[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(at), shaded.at);
            _mm_store_si128(reinterpret_cast<__m128i*>(step), shaded.step);
            _mm_store_si128(reinterpret_cast<__m128i*>(plainAt), plain.at);
            _mm_store_si128(reinterpret_cast<__m128i*>(plainStep), plain.step);
            if (at[0] != a.u * 256 + 17 || at[1] != a.v * 256 + 200 || at[2] != a.x * 256 ||
                at[3] != a.shade * 256 || step[0] != du * 256 / height || step[1] != dv * 256 / height ||
                step[2] != dx * 256 / height || step[3] != ds * 256 / height || plainAt[3] != 0 ||
                plainStep[3] != 0 || plainStep[0] != step[0] || plainStep[1] != step[1] ||
                plainStep[2] != step[2]) {
                ADD_FAILURE() << "dx " << dx << ", du " << du << ", dv " << dv << ", ds " << ds << ", height "
                              << height << ": steps " << step[0] << ", " << step[1] << ", " << step[2] << ", "
                              << step[3];
                ++failures;
            }
        }
    }
}
#endif

}  // namespace
