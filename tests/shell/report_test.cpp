/*
 * Checks the average frame rate line made from a frame count and a tick count: frames times 60
 * over ticks, rounded to two decimals after "average:", 0.00 when either count is zero, with the
 * frames-times-60 product wrapping as 32-bit arithmetic would.
 */
#include <gtest/gtest.h>

#include <string>

#include "shell/report.h"

TEST(FormatFrameRateReport, KeepsTwoDecimals) {
    const struct {
        int32_t frames, ticks;
        const char* want;
    } cases[] = {
        {1, 60, "average:1.00 fps"},
        {123456, 60000, "average:123.46 fps"},  // 123.456
        {5, 40, "average:7.50 fps"},
        {59873, 60000, "average:59.87 fps"},  // 59.873
        {10, 0, "average:0.00 fps"},          // stopped before the first tick
        {0, 100, "average:0.00 fps"},
        {40000000, 1, "average:-1894967296.00 fps"},  // frames x 60 wraps like the 32-bit product
    };
    for (const auto& c : cases) {
        char out[64];
        FormatFrameRateReport(c.frames, c.ticks, out, sizeof out);
        EXPECT_STREQ(out, c.want) << c.frames << " frames, " << c.ticks << " ticks";
    }
}
