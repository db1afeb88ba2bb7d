// shell/messages.cpp: message boxes, the early exits and the dispatch of window messages.
#include "shell/messages.h"

#include <cstdio>
#include <cstdlib>

#include "platform/screen.h"
#include "shell/display.h"
#include "shell/frame_clock.h"

void ShowMessage(const char* text, MessageIcon icon) {
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
    MessageBoxIcon boxIcon = MessageBoxIcon::None;
    if (icon == MessageIcon::Error) boxIcon = MessageBoxIcon::Error;
    if (icon == MessageIcon::Question) boxIcon = MessageBoxIcon::Question;
    ShowMessageBox(text, "yrd", boxIcon);
}

void ExitEarly(int code) {
    // Nothing may still draw or present while the process comes down.
    if (ClockRunning) StopFrameClock();
    ShutdownDisplay();
    CloseScreen();
    std::exit(code);
}

static void Dispatch(ScreenEvent event) {
    if (event == ScreenEvent::KeyDown) MainWindowProc(WindowMessage::KeyDown);
    if (event == ScreenEvent::Destroy) MainWindowProc(WindowMessage::Destroy);
}

bool PumpMessages() {
    for (ScreenEvent event = PollScreenEvent(); event != ScreenEvent::None;
         event = PollScreenEvent()) {
        Dispatch(event);
    }
    return !QuitPosted;
}

void WaitAndDispatchMessage(int timeoutMilliseconds) {
    Dispatch(WaitScreenEvent(timeoutMilliseconds));
}
