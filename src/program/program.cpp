// program/program.cpp: the start-up list, the program body, teardown and report.
#include "program/program.h"

#include <cstdio>

#include "archive/archive.h"
#include "archive/inflate.h"
#include "archive/member_stream.h"
#include "effects/colour_tables.h"
#include "geometry/transform.h"
#include "image/picture_form.h"
#include "core/processor.h"
#include "core/text.h"
#include "platform/data_folder.h"
#include "platform/files.h"
#include "platform/music_player.h"
#include "platform/screen.h"
#include "shell/display.h"
#include "shell/frame_clock.h"
#include "shell/messages.h"
#include "shell/music_start.h"
#include "shell/report.h"
#include "show/manifest.h"
#include "show/random.h"
#include "show/timeline.h"

// The modules start in dependency order: the frame-buffer variables before the display takes its storage, the display
// before the clock, whose ClockRunning InitDisplay clears.
void StartModules() {
    // The fast paths: the widest each kernel has that the processor runs, capped by YRD_SIMD.
    bool validCap = true;
    SelectKernels(SimdCapFromEnvironment(&validCap));
    if (!validCap) PrintMessage("YRD_SIMD names no tier (portable, sse2, avx2, avx512, wasm128): not capped");
    InitFrameBuffer();
    InitTransform();
    InitInflate();
    InitArchive();
    InitMemberStreams();
    InitColourTables();
    InitDisplay();
    InitFrameClock();
    InitTimeline();
    InitRandom();
}

void FinishShow() {
    if (!MIDASstopModule(PlayHandle)) MusicFail();
    if (!MIDASfreeModule(MusicModule)) MusicFail();
    if (!MIDASstopBackgroundPlay()) MusicFail();
    if (!MIDASclose()) MusicFail();
    ShutdownDisplay();
    char report[64];
    FormatFrameRateReport(FrameCount, TickCount, report, sizeof report);
    // A show ended by a signal has nobody at the window to close a box.
    if (QuitFromTerminal) {
        PrintMessage(report);
    } else {
        ShowMessage(report, MessageIcon::None);
    }
}

void LoadShow() {
    Letterbox = true;
    StartMusic();
    char dataFile[MaxDiskPath];
    DataFilePath("yrd.dat", dataFile, sizeof dataFile);
    Archive* archive = ArchiveOpen(dataFile, false);
    LoadDemoData();
    if (archive != nullptr) ArchiveClose(archive);
    // The show draws such pictures as they decode; the line says why one looks wrong.
    for (int32_t i = 0; i < PictureFaultCount; i++) {
        char line[sizeof(PictureFault::name) + sizeof(PictureFault::text) + 2];
        std::snprintf(line, sizeof line, "%.63s %.255s", PictureFaults[i].name, PictureFaults[i].text);
        PrintMessage(line);
    }
    TickCallback.store(AdvanceSceneTime);
    DrawCallback.store(SceneIntroLogo);
}

int RunProgram(int argumentCount, const char* const* arguments) {
    SetArguments(argumentCount, arguments);
    // The version alone: no window, no music, nothing loaded.
    if (VersionAsked()) {
        PrintVersion();
        return ExitNormal;
    }
    ReportUnknownArguments();
    StartModules();

    if (HelpAsked()) {
        ShowHelp();
        ExitEarly(ExitSetupFailed);
    }
    LoadShow();
    StartFrameClock(60);
    PlayHandle = MIDASplayModule(MusicModule, true);
    if (!PlayHandle) MusicFail();
    WaitForMusicStart();
    TickEnabled.store(true, std::memory_order_release);
    DrawEnabled.store(true, std::memory_order_release);

    // Frames are shown as they arrive; other messages are handled at once rather than after a
    // pause each, so window traffic never holds a frame back. A module that stops yielding sound
    // is reported as the damaged module it is, at most one wait after its last tick.
    while (!QuitPosted) {
        WaitAndDispatchMessage(100);
        if (MusicModuleStalled()) MusicFail();
    }

    FinishShow();
    CloseScreen();
    return ExitNormal;
}
