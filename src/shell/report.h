// shell/report.h: the frame-rate report shown at the end.
#pragma once
#include <cstdint>

// "average:" + frames x 60 / ticks with exactly two decimals + " fps". The product is a
// wrapping 32-bit value; with no ticks counted the average is 0.
void FormatFrameRateReport(int32_t frameCount, int32_t tickCount, char* out, int capacity);
