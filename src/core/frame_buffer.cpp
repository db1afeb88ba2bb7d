// core/frame_buffer.cpp: the one frame buffer record; the display gives it its storage.
#include "core/frame_buffer.h"

FrameBufferRecord FrameBuffer{};
