// platform/screen.h: every call that reaches the window system, the fullscreen display and the
// system clock. Window and event calls are made on the main thread only; PresentWindowed and
// DirectDrawBlit may be called from the clock thread (they hand the frame to the main thread).
#pragma once
#include <cstdint>

enum class ScreenOpenResult { Ok, VideoFailed, WindowFailed };

// Starts the video system and makes the one window titled "yrd", fullscreen-desktop or with a
// client area of 640 x 480. hidden: the window stays off the screen (the help's box stands alone,
// with no empty window behind it).
ScreenOpenResult OpenScreen(bool fullscreen, bool hidden);

// Gives the video system back at the very end.
void CloseScreen();

// Window mode: copies a 640 x 480 RGB565 frame for showing unscaled.
void PresentWindowed(const uint16_t* pixels);
// The window's drawing context is given back: nothing more is shown.
void ReleaseWindowContext();

// The fullscreen display: one call at start, one per frame with the whole 640 x 480 RGB565
// frame, one at the end. Frames are scaled up sharply with the aspect kept.
void GetDefaultDirectDraw();
void DirectDrawBlit(const uint16_t* pixels);
void CloseDirectDraw();

enum class MessageBoxIcon { None, Error, Question, Warning };
// False when no box could be shown (no display); the caller goes on as if it had been closed.
bool ShowMessageBox(const char* text, const char* caption, MessageBoxIcon icon);

// Interrupt: SIGINT or SIGTERM arrived (caught from OpenScreen on; ReleaseWindowContext gives both
// back their default action unless one has arrived); reported once.
enum class ScreenEvent { None, KeyDown, Destroy, Interrupt, Other };
// Waits up to timeoutMs for the next event and shows any frame handed over meanwhile; None
// after the timeout. A frame arriving ends the wait early so it is shown at once.
ScreenEvent WaitScreenEvent(int timeoutMs);
// The next waiting event, or None at once.
ScreenEvent PollScreenEvent();

bool IsScreenSaverEnabled();
void SetScreenSaverEnabled(bool enabled);
void HideCursor();

// Monotonic milliseconds as a wrapping 32-bit count.
uint32_t ReadMilliseconds();
void SleepMilliseconds(uint32_t milliseconds);

// Scaling of the 640 x 480 frame onto a screen of screenWidth x screenHeight: the part of the
// frame shown (sourceY, sourceHeight rows) and where it lands. Pure arithmetic, shared by the
// real and null layers so that it can be tested.
struct ScreenPlacement {
    int sourceY, sourceHeight;
    int x, y, width, height;
};
ScreenPlacement PlaceFrame(int screenWidth, int screenHeight);
