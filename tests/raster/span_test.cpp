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

}  // namespace
