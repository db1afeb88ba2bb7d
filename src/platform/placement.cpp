// platform/placement.cpp: where the frame lands on a fullscreen display.
#include "platform/screen.h"

// On a screen wider than 4:3 only the 640 x 360 band of the frame carries a picture (the bars
// are black for the whole show), so the band is what is fitted. Whole-number factors keep every
// pixel the same size; a fractional factor is used when the best whole one would leave the
// picture much smaller than the screen allows (x1 on 1024 x 768, where 1.6 fits).
ScreenPlacement PlaceFrame(int screenWidth, int screenHeight) {
    ScreenPlacement p{};
    const bool wide = screenWidth * 3 > screenHeight * 4;
    p.sourceY = wide ? 60 : 0;
    p.sourceHeight = wide ? 360 : 480;
    if (screenWidth <= 0 || screenHeight <= 0) return p;
    int factor = screenWidth / 640;
    if (screenHeight / p.sourceHeight < factor) factor = screenHeight / p.sourceHeight;
    if (screenWidth * p.sourceHeight <= screenHeight * 640) {
        p.width = screenWidth;
        p.height = screenWidth * p.sourceHeight / 640;
    } else {
        p.height = screenHeight;
        p.width = screenHeight * 640 / p.sourceHeight;
    }
    // Whole factor when it keeps at least 7/8 of the fitted width.
    if (factor >= 1 && 640 * factor * 8 >= p.width * 7) {
        p.width = 640 * factor;
        p.height = p.sourceHeight * factor;
    }
    p.x = (screenWidth - p.width) / 2;
    p.y = (screenHeight - p.height) / 2;
    return p;
}
