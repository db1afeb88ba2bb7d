// platform/screen_offline.cpp: a screen without a window for offline rendering: every frame
// presented is kept, messages go nowhere (the shell copies them to standard error), no events
// arrive and the clock stands still until the renderer moves it.
#include "platform/screen_offline.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/screen.h"

constexpr int Width = 640;
constexpr int Height = 480;

alignas(64) static uint16_t KeptFrame[Width * Height];
static int64_t FramesPresented = 0;
static uint32_t Milliseconds = 0;

const uint16_t* OfflineFrame() { return KeptFrame; }
int64_t OfflineFramesPresented() { return FramesPresented; }
void SetOfflineMilliseconds(uint32_t milliseconds) { Milliseconds = milliseconds; }

ScreenOpenResult OpenScreen(bool, bool) {
    std::memset(KeptFrame, 0, sizeof KeptFrame);
    FramesPresented = 0;
    return ScreenOpenResult::Ok;
}

void CloseScreen() {}

static void Keep(const uint16_t* pixels) {
    std::memcpy(KeptFrame, pixels, sizeof KeptFrame);
    FramesPresented++;
}

void PresentWindowed(const uint16_t* pixels) { Keep(pixels); }
void ReleaseWindowContext() {}
void GetDefaultDirectDraw() {}
void DirectDrawBlit(const uint16_t* pixels) { Keep(pixels); }
void CloseDirectDraw() {}

bool ShowMessageBox(const char*, const char*, MessageBoxIcon) { return false; }

ScreenEvent WaitScreenEvent(int) { return ScreenEvent::None; }
ScreenEvent PollScreenEvent() { return ScreenEvent::None; }

bool IsScreenSaverEnabled() { return false; }
void SetScreenSaverEnabled(bool) {}
void HideCursor() {}

uint32_t ReadMilliseconds() { return Milliseconds; }

void SleepMilliseconds(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
