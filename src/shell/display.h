// shell/display.h: the letterbox view and the way frames reach the screen; the frame buffer record
// itself stands on the floor below, in core/frame_buffer.h.
#pragma once
#include <atomic>
#include <cstdint>

#include "core/frame_buffer.h"

extern bool Letterbox;      // on for the whole show once the program body starts
extern int32_t FrameCount;  // frames presented since start-up

enum class DisplayModeKind { Windowed, Fullscreen };
extern DisplayModeKind DisplayMode;
extern std::atomic<bool> WindowDc;  // the window may still be drawn into
extern bool ScreenSaverWasActive;

// Start-up step 2: no pixel storage yet, Letterbox off.
void InitFrameBuffer();
// Start-up: display mode from the command line, the window, the frame buffer (black), screen
// saver off, cursor hidden. Exits with code 6 when no window can be made.
void InitDisplay();
void ApplyLetterbox();
void PresentFrame();
void GdiBlit(const uint16_t* pixels);

// Interrupt: SIGINT or SIGTERM, from a terminal or a script rather than from someone at the window.
enum class WindowMessage { Other, KeyDown, Destroy, Interrupt };
// Key, destroy and interrupt: stop the clock, give the window's drawing context back, post quit.
// Interrupt also sets QuitFromTerminal.
void MainWindowProc(WindowMessage message);
extern bool QuitPosted;
// The show was ended by a signal: the reports go to standard error only, with no box to wait on.
extern bool QuitFromTerminal;

void ShutdownDisplay();
