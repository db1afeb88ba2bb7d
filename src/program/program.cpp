// shell/program.cpp: start-up order, command line, the program body, teardown and report.
#include "shell/program.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "archive/archive.h"
#include "archive/inflate.h"
#include "archive/member_stream.h"
#include "effects/colour_tables.h"
#include "geometry/transform.h"
#include "platform/cpu.h"
#include "platform/music.h"
#include "platform/screen.h"
#include "shell/display.h"
#include "shell/frame_clock.h"
#include "shell/music.h"
#include "shell/report.h"
#include "show/manifest.h"
#include "show/timeline.h"

bool MmxAvailable = false;

static int ArgumentCount = 0;
static const char* const* Arguments = nullptr;

void SetArguments(int count, const char* const* arguments) {
    ArgumentCount = count;
    Arguments = arguments;
}

void UpperCase(const char* text, char* out, int capacity) {
    if (capacity <= 0) return;
    int i = 0;
    for (; text[i] != '\0' && i < capacity - 1; i++) {
        const char c = text[i];
        out[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    out[i] = '\0';
}

bool HasSwitch(const char* word) {
    char wanted[256];
    UpperCase(word, wanted, sizeof wanted);
    if (ArgumentCount <= 0) return false;
    for (int i = 0; i < ArgumentCount; i++) {
        // One more byte than the longest switch form, so a longer argument never matches.
        char argument[258];
        UpperCase(Arguments[i], argument, sizeof argument);
        if (std::strcmp(argument, wanted) == 0) return true;
        if ((argument[0] == '/' || argument[0] == '-') && std::strcmp(argument + 1, wanted) == 0) {
            return true;
        }
    }
    return false;
}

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

// The modules start in dependency order: the processor test before anything with a packed
// path, the frame-buffer variables before the display takes its storage, the display before
// the clock, whose ClockRunning InitDisplay clears.
static void StartModules() {
    MmxAvailable = DetectMmx();
    InitFrameBuffer();
    InitTransform();
    InitInflate();
    InitArchive();
    InitMemberStreams();
    InitColourTables();
    InitDisplay();
    InitFrameClock();
    InitTimeline();
}

static void Teardown() {
    if (!MIDASstopModule(PlayHandle)) MusicFail();
    if (!MIDASfreeModule(MusicModule)) MusicFail();
    if (!MIDASstopBackgroundPlay()) MusicFail();
    if (!MIDASclose()) MusicFail();
    ShutdownDisplay();
    char report[64];
    FormatFrameRateReport(FrameCount, TickCount, report, sizeof report);
    ShowMessage(report, MessageIcon::None);
}

int RunProgram(int argumentCount, const char* const* arguments) {
    SetArguments(argumentCount, arguments);
    StartModules();

    if (HasSwitch("?") || HasSwitch("h") || HasSwitch("help")) {
        ShowMessage("window : RUN IN WINDOW", MessageIcon::Question);
        ExitEarly(ExitSetupFailed);
    }
    Letterbox = true;
    StartMusic();
    Archive* archive = ArchiveOpen("yrd.dat", false);
    LoadDemoData();
    if (archive != nullptr) ArchiveClose(archive);

    TickCallback.store(AdvanceSceneTime);
    DrawCallback.store(SceneIntroLogo);
    StartFrameClock(60);
    PlayHandle = MIDASplayModule(MusicModule, true);
    if (!PlayHandle) MusicFail();
    WaitForMusicStart();
    TickEnabled.store(true, std::memory_order_release);
    DrawEnabled.store(true, std::memory_order_release);

    // Frames are shown as they arrive; other messages are handled at once rather than after a
    // pause each, so window traffic never holds a frame back.
    while (!QuitPosted) Dispatch(WaitScreenEvent(100));

    Teardown();
    CloseScreen();
    return ExitNormal;
}
