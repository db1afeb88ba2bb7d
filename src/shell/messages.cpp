// shell/messages.cpp: message boxes, the early exits and the dispatch of window messages.
#include "shell/messages.h"

#include <cstdio>
#include <cstdlib>

#include "core/text.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "shell/display.h"
#include "shell/frame_clock.h"

const char* const HelpText =
    "window : RUN IN WINDOW\n"
    "nosound : PLAY WITHOUT SOUND\n"
    "help : THIS HELP (also ?, h and --help)\n"
    "A switch may also start with / or -. Any key ends the show.";

const char* VersionText = nullptr;

bool HelpAsked() { return HasSwitch("?") || HasSwitch("h") || HasSwitch("help") || HasSwitch("-help"); }

// Breaks text into lines of at most MessageBoxColumns characters and copies it into out, cutting
// it at capacity - 1 bytes. A long line breaks at a blank that arrives once the line is full, or
// else at the line's last blank, or else hard. Example: if the limit were 5, "ab cdefg" puts 'e'
// on a full line "ab cd", so the blank at out[2] becomes '\n' and the result is "ab\ncdefg".
void WrapMessage(const char* text, char* out, int capacity) {
    if (capacity <= 0) return;
    int used = 0;        // bytes in out
    int lineStart = 0;   // where the current line begins in out
    int lastBlank = -1;  // the last blank of the current line in out, -1 when none
    for (const char* p = text; *p != '\0' && used < capacity - 1; ++p) {
        const char c = *p;
        // The test runs before c is stored, so a line holds exactly MessageBoxColumns characters
        // before it breaks.
        if (c != '\n' && used - lineStart >= MessageBoxColumns) {
            if (c == ' ') {  // the blank itself becomes the break
                out[used++] = '\n';
                lineStart = used;
                lastBlank = -1;
                continue;
            }
            // Turning the earlier blank into the break leaves used unchanged; the characters after
            // that blank move to the new line.
            if (lastBlank >= 0) {
                out[lastBlank] = '\n';
                lineStart = lastBlank + 1;
                lastBlank = -1;
            } else {
                out[used++] = '\n';
                lineStart = used;
                // A hard break that takes the last free byte leaves no room for c, so the loop
                // stops here.
                if (used == capacity - 1) break;
            }
        }
        out[used++] = c;
        if (c == '\n') {
            lineStart = used;
            lastBlank = -1;
        } else if (c == ' ') {
            lastBlank = used - 1;
        }
    }
    // The loop stops at capacity - 1, so the terminator always fits.
    out[used] = '\0';
}

// Text longer than the 2047 bytes wrapped holds is cut short; an icon with no matching case shows
// none.
static void ShowBox(const char* text, MessageIcon icon) {
    char wrapped[2048];
    WrapMessage(text, wrapped, sizeof wrapped);
    MessageBoxIcon boxIcon = MessageBoxIcon::None;
    if (icon == MessageIcon::Error) boxIcon = MessageBoxIcon::Error;
    if (icon == MessageIcon::Question) boxIcon = MessageBoxIcon::Question;
    if (icon == MessageIcon::Warning) boxIcon = MessageBoxIcon::Warning;
    ShowMessageBox(wrapped, "yrd", boxIcon);
}

void PrintMessage(const char* text) {
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
}

// The text goes to standard error first, so it stays readable even where no box can appear.
void ShowMessage(const char* text, MessageIcon icon) {
    PrintMessage(text);
    ShowBox(text, icon);
}

bool VersionAsked() { return HasSwitch("-version"); }

void PrintVersion() {
    if (VersionText != nullptr) std::printf("%s\n", VersionText);
    std::fflush(stdout);
}

// Every line goes to standard error. A box follows only when LinesMayGoUnseen, with at most
// MaxWarningBoxLines lines and a count of the rest.
void ShowWarningLines(const char* const* lines, int count) {
    for (int i = 0; i < count; i++) PrintMessage(lines[i]);
    if (count == 0 || !LinesMayGoUnseen()) return;
    char text[4096];
    int used = 0;
    for (int i = 0; i < count && i < MaxWarningBoxLines; i++) {
        const int n = std::snprintf(text + used, sizeof text - static_cast<size_t>(used), "%s%s",
                                    i > 0 ? "\n" : "", lines[i]);
        // snprintf returns the length it wanted, not the length it wrote; clamping used to sizeof
        // text - 1 makes later writes start at the terminator.
        used += n < static_cast<int>(sizeof text) - used ? n : static_cast<int>(sizeof text) - 1 - used;
    }
    if (count > MaxWarningBoxLines) {
        std::snprintf(text + used, sizeof text - static_cast<size_t>(used), "\n... and %d more",
                      count - MaxWarningBoxLines);
    }
    ShowBox(text, MessageIcon::Warning);
}

// ReportUnknownArguments' line, without its newline; empty when every argument was a switch.
static char UnknownArgumentsLine[1280] = "";

// The line, a blank line and the help.
static void ShowHelpAfterUnknownArguments(MessageIcon icon) {
    // snprintf cuts the combined text to this buffer.
    char text[sizeof UnknownArgumentsLine + 512];
    std::snprintf(text, sizeof text, "%s\n\n%s", UnknownArgumentsLine, HelpText);
    ShowBox(text, icon);
}

void ShowHelp() {
    std::printf("%s\n", HelpText);
    PrintVersion();
    // The box repeats the unknown-arguments line only when printed lines may go unseen and there
    // was such a line.
    if (LinesMayGoUnseen() && UnknownArgumentsLine[0] != '\0') {
        ShowHelpAfterUnknownArguments(MessageIcon::Question);
    } else {
        ShowBox(HelpText, MessageIcon::Question);
    }
}

void ShowUnknownArgumentsBox() {
    if (LinesMayGoUnseen() && UnknownArgumentsLine[0] != '\0') ShowHelpAfterUnknownArguments(MessageIcon::Warning);
}

// Each argument matching none of the switches is quoted, cut to 64 characters, and joined with
// commas. Unknown arguments are counted even after line is full, so the plural follows the true
// count.
void ReportUnknownArguments() {
    // Every switch some part of the show asks HasSwitch about.
    static const char* const switches[] = {"window", "nosound", "help", "h", "?", "-help", "-version"};
    char line[1024] = "";
    int used = 0;
    int unknown = 0;
    for (int i = 0; i < ArgumentCount(); i++) {
        const char* argument = ArgumentAt(i);
        bool known = false;
        for (const char* word : switches) known = known || IsSwitch(argument, word);
        if (known) continue;
        // Each argument shown up to 64 characters; the list stops growing when line is full.
        const int room = static_cast<int>(sizeof line) - used;
        if (room > 1) {
            const int n = std::snprintf(line + used, static_cast<size_t>(room), "%s\"%.64s\"",
                                        unknown == 0 ? "" : ", ", argument);
            // The same clamp as in ShowWarningLines: line stays terminated when snprintf
            // truncates.
            used += n < room ? n : room - 1;
        }
        unknown++;
    }
    // Cleared first, so a call that finds every argument known leaves no line from an earlier
    // call.
    UnknownArgumentsLine[0] = '\0';
    if (unknown == 0) return;
    std::snprintf(UnknownArgumentsLine, sizeof UnknownArgumentsLine,
                  "unknown argument%s ignored: %s; the switches are window, nosound and help "
                  "(also ?, h, --help), bare or after / or -",
                  unknown == 1 ? "" : "s", line);
    PrintMessage(UnknownArgumentsLine);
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
    if (event == ScreenEvent::Interrupt) MainWindowProc(WindowMessage::Interrupt);
}

bool PumpMessages() {
    // Drains every pending event; the result turns false once any of them has posted quit.
    for (ScreenEvent event = PollScreenEvent(); event != ScreenEvent::None; event = PollScreenEvent()) {
        Dispatch(event);
    }
    return !QuitPosted;
}

// Waits for one event or the timeout; an event matching no case in Dispatch does nothing.
void WaitAndDispatchMessage(int timeoutMilliseconds) { Dispatch(WaitScreenEvent(timeoutMilliseconds)); }
