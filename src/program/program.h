// shell/program.h: start-up order, command line, the program body and its exits.
#pragma once
#include <cstdint>

// The processor has the 64-bit packed integer unit (identification leaf 1, EDX bit 23). Set once
// by StartModules; tests assign it to run both arithmetic paths on any machine.
extern bool MmxAvailable;

// Exit codes of the show.
constexpr int ExitNormal = 0;
constexpr int ExitSetupFailed = 6;

enum class MessageIcon { None, Error, Question };

// The program's arguments without the program name; HasSwitch reads them.
void SetArguments(int count, const char* const* arguments);

// True when some whole argument equals word, "/" + word or "-" + word, ignoring ASCII case.
bool HasSwitch(const char* word);

// ASCII upper case into out (capacity bytes, always terminated; longer text is cut).
void UpperCase(const char* text, char* out, int capacity);

// Shows a message box with caption "yrd" and copies text to standard error. Without a display
// the box is skipped, as if it had been closed at once.
void ShowMessage(const char* text, MessageIcon icon);

// The common early exit after InitDisplay: gives the display back, then ends with code.
[[noreturn]] void ExitEarly(int code);

// Dispatches the window messages already waiting to MainWindowProc without blocking. False once
// the quit message has been posted (a key, the window closed, SIGINT or SIGTERM).
bool PumpMessages();

// Runs the start-up routines in their fixed order, then the program body; the exit code.
int RunProgram(int argumentCount, const char* const* arguments);
