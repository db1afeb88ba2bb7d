// program/program_web.cpp: the program body in a web page (emscripten, one thread). The browser
// owns the loop and nothing may block in it, so the body runs inverted: one pass per animation
// frame, which does what the clock thread, the wait for the music and the message loop do
// between two frames. The start-up, the loading and the end are the native body's own.
#include "program/program_web.h"

#include <emscripten.h>

#include <cstdlib>

#include "core/text.h"
#include "platform/music_player.h"
#include "platform/screen.h"
#include "platform/screen_web.h"
#include "program/program.h"
#include "shell/display.h"
#include "shell/frame_clock.h"
#include "shell/messages.h"
#include "shell/music_start.h"
#include "show/timeline.h"

namespace {

bool WaitingForMusic = false;
uint32_t WaitStart = 0;

void EndInPage() {
    emscripten_cancel_main_loop();
    FinishShow();
    CloseScreen();
    std::exit(ExitNormal);
}

void AnimationFrame() {
    // The native wait for the music (WaitForMusicStart), one look per frame.
    if (WaitingForMusic) {
        MIDASgetPlayStatus(PlayHandle, &PlayStatus);
        if (MusicModuleStalled()) MusicFail();
        const bool quit = !PumpMessages();
        const uint32_t waited = ReadMilliseconds() - WaitStart;
        if (PlayStatus.row != 0 || quit || waited >= static_cast<uint32_t>(MusicStartWaitMilliseconds)) {
            WaitingForMusic = false;
            TickEnabled.store(true, std::memory_order_release);
            DrawEnabled.store(true, std::memory_order_release);
        }
    } else {
        PumpMessages();
    }
    if (QuitPosted) EndInPage();
    if (!WaitingForMusic && MusicModuleStalled()) MusicFail();

    // The clock thread's pass: the ticks due by the millisecond clock, then one frame.
    // The scene in show order (0..7), -1 for none: the page keeps each frame's time by scene.
    const int scene = DrawEnabled.load() ? FindShowScene(DrawCallback.load()) : -1;
    TakePresentMilliseconds();
    const double start = emscripten_get_now();
    RunClockPass(ReadMilliseconds());
    const double pass = emscripten_get_now() - start;
    const double present = TakePresentMilliseconds();
    EM_ASM(
        {
            if (Module.yrdFrameDone) Module.yrdFrameDone($0, $1, $2, $3, $4);
        },
        scene, pass - present, present, PlayStatus.position, PlayStatus.row);
}

}  // namespace

int RunProgramInPage(int argumentCount, const char* const* arguments) {
    SetArguments(argumentCount, arguments);
    StartModules();
    if (HelpAsked()) {
        ShowHelp();
        ExitEarly(ExitSetupFailed);
    }
    LoadShow();
    ReportDataFaults();
    StartFrameClockWithoutThread(60);
    PlayHandle = MIDASplayModule(MusicModule, true);
    if (!PlayHandle) MusicFail();
    WaitingForMusic = true;
    WaitStart = ReadMilliseconds();
    // Called by the browser before each repaint; main does not return (the runtime unwinds and
    // lives on until the show's end calls exit).
    emscripten_set_main_loop(AnimationFrame, 0, true);
    return ExitNormal;
}
