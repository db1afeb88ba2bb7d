// shell/messages.h: message boxes, the early exits and the dispatch of window messages.
#pragma once

// Exit codes of the show.
constexpr int ExitNormal = 0;
constexpr int ExitSetupFailed = 6;

enum class MessageIcon { None, Error, Question };

// Shows a message box with caption "yrd" and copies text to standard error. Without a display
// the box is skipped, as if it had been closed at once.
void ShowMessage(const char* text, MessageIcon icon);

// The common early exit after InitDisplay: gives the display back, then ends with code.
[[noreturn]] void ExitEarly(int code);

// Dispatches the window messages already waiting to MainWindowProc without blocking. False once
// the quit message has been posted (a key, the window closed, SIGINT or SIGTERM).
bool PumpMessages();

// Waits up to timeoutMilliseconds for one window message and dispatches it.
void WaitAndDispatchMessage(int timeoutMilliseconds);
