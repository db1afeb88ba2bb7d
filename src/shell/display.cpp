// shell/display.cpp: the frame buffer, the letterbox view and the hand-over of frames.
#include "shell/display.h"

#include <cstdlib>

#include "platform/screen.h"
#include "shell/frame_clock.h"
#include "core/text.h"
#include "shell/messages.h"

bool Letterbox = false;
int32_t FrameCount = 0;
DisplayModeKind DisplayMode = DisplayModeKind::Fullscreen;
std::atomic<bool> WindowDc{false};
bool ScreenSaverWasActive = false;
bool QuitPosted = false;
bool QuitFromTerminal = false;

alignas(64) static uint16_t FrameStorage[FrameWidth * FrameHeight];

// The move between the storage and the view, counted as width x height - width x width x 9 / 16
// bytes: 76,800 bytes (60 rows) from the full frame, 0 when the view is already applied, so a
// second ApplyLetterbox in one pass changes nothing.
static int32_t LetterboxOffset(int32_t height) {
    const int32_t bytes = FrameBuffer.width * height - (FrameBuffer.width * FrameBuffer.width * 9) / 16;
    return bytes / 2;
}

void InitFrameBuffer() {
    FrameBuffer.pixels = nullptr;
    FrameBuffer.width = 0;
    FrameBuffer.height = 0;
    Letterbox = false;
    FrameCount = 0;
    QuitPosted = false;
    QuitFromTerminal = false;
}

void InitDisplay() {
    ClockRunning = false;
    FrameBuffer.width = FrameWidth;
    FrameBuffer.height = FrameHeight;
    const bool windowed = HasSwitch("window") || HelpAsked();
    DisplayMode = windowed ? DisplayModeKind::Windowed : DisplayModeKind::Fullscreen;

    // The help's box is all the help shows: its window stays hidden.
    const ScreenOpenResult opened = OpenScreen(!windowed, HelpAsked());
    if (opened != ScreenOpenResult::Ok && HelpAsked()) {
        // The help needs no window: without a display it is printed alone.
        CloseScreen();
    } else if (opened == ScreenOpenResult::VideoFailed) {
        ShowMessage("Register Window Class failed", MessageIcon::Error);
        std::exit(ExitSetupFailed);
    } else if (opened == ScreenOpenResult::WindowFailed) {
        ShowMessage("Window Create failed", MessageIcon::Error);
        CloseScreen();
        std::exit(ExitSetupFailed);
    }
    WindowDc.store(true);
    if (DisplayMode == DisplayModeKind::Fullscreen) GetDefaultDirectDraw();

    for (uint16_t& pixel : FrameStorage) pixel = 0;
    FrameBuffer.pixels = FrameStorage;

    ScreenSaverWasActive = IsScreenSaverEnabled();
    if (ScreenSaverWasActive) SetScreenSaverEnabled(false);
    HideCursor();
}

void ApplyLetterbox() {
    if (!Letterbox) return;
    FrameBuffer.pixels += LetterboxOffset(FrameBuffer.height);
    FrameBuffer.height = (FrameBuffer.width * 9) / 16;
}

void PresentFrame() {
    if (Letterbox) {
        FrameBuffer.height = FrameHeight;
        FrameBuffer.pixels -= LetterboxOffset(FrameHeight);
    }
    if (DisplayMode == DisplayModeKind::Fullscreen) {
        DirectDrawBlit(FrameBuffer.pixels);
    } else {
        GdiBlit(FrameBuffer.pixels);
    }
    FrameCount++;
}

void GdiBlit(const uint16_t* pixels) {
    if (!WindowDc.load(std::memory_order_acquire)) return;
    PresentWindowed(pixels);
}

void MainWindowProc(WindowMessage message) {
    if (message == WindowMessage::Other) return;
    if (message == WindowMessage::Interrupt) QuitFromTerminal = true;
    // The clock thread draws through the window's context: stop it before giving that back.
    if (ClockRunning) StopFrameClock();
    WindowDc.store(false, std::memory_order_release);
    ReleaseWindowContext();
    QuitPosted = true;
}

void ShutdownDisplay() {
    if (ScreenSaverWasActive) SetScreenSaverEnabled(true);
    if (DisplayMode == DisplayModeKind::Fullscreen) CloseDirectDraw();
}
