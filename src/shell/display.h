// shell/display.h: the one frame buffer, the letterbox view and the way frames reach the screen.
#pragma once
#include <atomic>
#include <cstdint>

constexpr int32_t FrameWidth = 640;
constexpr int32_t FrameHeight = 480;
constexpr int32_t ViewHeight = 360;    // the letterbox view, rows 60 to 419
constexpr int32_t ViewBytes = FrameWidth * ViewHeight * 2;

struct FrameBufferRecord {
    uint16_t* pixels;  // RGB565; first pixel of the current view, rows of width pixels
    int32_t width;     // 640, also the pitch in pixels
    int32_t height;    // 480, or 360 between ApplyLetterbox and PresentFrame
};
extern FrameBufferRecord FrameBuffer;
extern bool Letterbox;         // on for the whole show once the program body starts
extern int32_t FrameCount;     // frames presented since start-up

enum class DisplayModeKind { Windowed, Fullscreen };
extern DisplayModeKind DisplayMode;
extern std::atomic<bool> WindowDc;   // the window may still be drawn into
extern bool ScreenSaverWasActive;

// Start-up step 2: no pixel storage yet, Letterbox off.
void InitFrameBuffer();
// Start-up: display mode from the command line, the window, the frame buffer (black), screen
// saver off, cursor hidden. Exits with code 6 when no window can be made.
void InitDisplay();
void ApplyLetterbox();
void PresentFrame();
void GdiBlit(const uint16_t* pixels);

enum class WindowMessage { Other, KeyDown, Destroy };
// Key and destroy: stop the clock, give the window's drawing context back, post quit.
void MainWindowProc(WindowMessage message);
extern bool QuitPosted;

void ShutdownDisplay();
