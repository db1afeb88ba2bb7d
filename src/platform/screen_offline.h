// platform/screen_offline.h: the screen of an offline renderer. No window: the last frame
// presented is kept for the renderer to take, and the millisecond clock is the renderer's.
#pragma once
#include <cstdint>

// The last frame presented, 640 x 480 RGB565 (black until the first one).
const uint16_t* OfflineFrame();
// Frames presented since start.
int64_t OfflineFramesPresented();
// What ReadMilliseconds answers from now on.
void SetOfflineMilliseconds(uint32_t milliseconds);
