// platform/screen_null.cpp: a screen that records instead of showing, for tests.
#include "platform/screen_null.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

NullScreenState NullScreen;
// Only Keep takes this lock, so it guards lastFrame and framesShown and nothing else in
// NullScreen.
static std::mutex FrameLock;  // frames arrive on the clock thread

void ResetNullScreen() { NullScreen = NullScreenState{}; }

ScreenOpenResult OpenScreen(bool fullscreen, bool hidden) {
    NullScreen.fullscreen = fullscreen;
    NullScreen.hidden = hidden;
    // A test that sets openResult to a failure still gets fullscreen and hidden recorded, but
    // opened stays false.
    NullScreen.opened = NullScreen.openResult == ScreenOpenResult::Ok;
    return NullScreen.openResult;
}

void CloseScreen() { NullScreen.opened = false; }

static void Keep(const uint16_t* pixels) {
    std::lock_guard<std::mutex> lock(FrameLock);
    // Always copies 640 x 480 = 307200 values, so pixels must point at a whole frame.
    NullScreen.lastFrame.assign(pixels, pixels + 640 * 480);
    NullScreen.framesShown++;
}

void PresentWindowed(const uint16_t* pixels) {
    // After ReleaseWindowContext, windowed frames are dropped without being counted;
    // DirectDrawBlit frames are still kept.
    if (!NullScreen.contextReleased) Keep(pixels);
}
void ReleaseWindowContext() { NullScreen.contextReleased = true; }
void GetDefaultDirectDraw() { NullScreen.directDrawOpen = true; }
void DirectDrawBlit(const uint16_t* pixels) { Keep(pixels); }
void CloseDirectDraw() { NullScreen.directDrawOpen = false; }

bool ShowMessageBox(const char* text, const char*, MessageBoxIcon) {
    NullScreen.messages.emplace_back(text);
    return true;
}

ScreenEvent PollScreenEvent() {
    if (NullScreen.events.empty()) return ScreenEvent::None;
    const ScreenEvent event = NullScreen.events.front();
    NullScreen.events.pop_front();
    return event;
}

ScreenEvent WaitScreenEvent(int timeoutMs) {
    const ScreenEvent event = PollScreenEvent();
    // An empty queue costs the full timeout in real time, even with fakeClock set; a queued event
    // returns at once without sleeping.
    if (event == ScreenEvent::None) SleepMilliseconds(static_cast<uint32_t>(timeoutMs));
    return event;
}

bool IsScreenSaverEnabled() { return NullScreen.screenSaverEnabled; }
void SetScreenSaverEnabled(bool enabled) { NullScreen.screenSaverEnabled = enabled; }
void HideCursor() { NullScreen.cursorHidden = true; }

uint32_t ReadMilliseconds() {
    // With fakeClock set, the clock moves only when a test changes milliseconds.
    if (NullScreen.fakeClock) return NullScreen.milliseconds;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // Truncating to 32 bits gives the wrapping count that screen.h promises.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void SleepMilliseconds(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
