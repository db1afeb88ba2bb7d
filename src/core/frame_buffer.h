// core/frame_buffer.h: the frame buffer record and the frame and view sizes every drawing routine
// works against.
#pragma once
#include <cstdint>

constexpr int32_t FrameWidth = 640;
constexpr int32_t FrameHeight = 480;
constexpr int32_t ViewHeight = 360;  // the letterbox view, rows 60 to 419
constexpr int32_t ViewBytes = FrameWidth * ViewHeight * 2;

struct FrameBufferRecord {
    uint16_t* pixels;  // RGB565; first pixel of the current view, rows of width pixels
    int32_t width;     // 640, also the pitch in pixels
    int32_t height;    // 480, or 360 between ApplyLetterbox and PresentFrame
};
extern FrameBufferRecord FrameBuffer;
