// shell/messages.h: message boxes, the early exits and the dispatch of window messages.
#pragma once

// Exit codes of the show.
constexpr int ExitNormal = 0;
constexpr int ExitSetupFailed = 6;

enum class MessageIcon { None, Error, Question, Warning };

// Shows a message box with caption "yrd" and copies text to standard error. Without a display
// the box is skipped, as if it had been closed at once. The box's text is wrapped (WrapMessage).
void ShowMessage(const char* text, MessageIcon icon);

// Standard error only, for a show ended from a terminal, where nobody waits at the window.
void PrintMessage(const char* text);

// What the viewer should know before the show starts (the data is missing or damaged): each line
// on standard error, and where such lines may reach nobody (LinesMayGoUnseen, a windowed program
// on Windows) together in one box with the warning icon as well, at most MaxWarningBoxLines of
// them and a last line saying how many more there are. Nothing when count is 0.
constexpr int MaxWarningBoxLines = 12;
void ShowWarningLines(const char* const* lines, int count);

// Message box lines are at most this many characters: a long message stays a readable box.
constexpr int MessageBoxColumns = 72;
// text into out (capacity bytes, always terminated; longer text is cut) with lines of at most
// MessageBoxColumns characters: a blank where a line is full becomes the line break, a word
// longer than a line is broken inside; line breaks already in text are kept.
void WrapMessage(const char* text, char* out, int capacity);

// The help, one line per switch.
extern const char* const HelpText;
// True for the help switches "?", "h" and "help" (bare or after "/" or "-") and for "--help".
bool HelpAsked();
// HelpText on standard output and in a message box with the question icon; VersionText after it
// on standard output. Where lines may go unseen the box begins with ReportUnknownArguments' line,
// if there was one.
void ShowHelp();

// The show's name and version ("yrd 1.0.0 (commit 0123456789ab)"), set by the program's entry
// point before RunProgram; null where there is none (the web page).
extern const char* VersionText;
// True for "--version" (also "-version" and "/-version").
bool VersionAsked();
// VersionText on standard output.
void PrintVersion();

// The show ignores arguments that are none of its switches; this names them, quoted, in one line
// on standard error with the switches it knows. Nothing when every argument is a switch.
void ReportUnknownArguments();
// Where lines may go unseen, that line and the help in a box with the warning icon (once the
// display is up); nothing elsewhere or when every argument was a switch.
void ShowUnknownArgumentsBox();

// The common early exit after InitDisplay: gives the display back, then ends with code.
[[noreturn]] void ExitEarly(int code);

// Dispatches the window messages already waiting to MainWindowProc without blocking. False once
// the quit message has been posted (a key, the window closed, SIGINT or SIGTERM).
bool PumpMessages();

// Waits up to timeoutMilliseconds for one window message and dispatches it.
void WaitAndDispatchMessage(int timeoutMilliseconds);
