// shell/report.cpp: the frame-rate report.
#include "shell/report.h"

#include <cstdio>

#include "shell/frame_clock.h"
#include "core/numbers.h"

void FormatFrameRateReport(int32_t frameCount, int32_t tickCount, char* out, int capacity) {
    // With 300 frames in 600 ticks: 300 x 60 = 18000, 18000 / 600 gives "average:30.00 fps"; zero
    // ticks skips the division.
    const int32_t frames = WrapMul(frameCount, 60);
    const double average =
        tickCount != 0 ? static_cast<double>(frames) / static_cast<double>(tickCount) : 0.0;
    std::snprintf(out, static_cast<size_t>(capacity), "average:%.2f fps", average);
}
