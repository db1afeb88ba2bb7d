// shell/music_start.cpp: starting the music system, waiting for the song to start, and failing.
#include "shell/music_start.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "core/text.h"
#include "platform/data_folder.h"
#include "platform/files.h"
#include "shell/messages.h"

MIDASmodule MusicModule = nullptr;
MIDASmodulePlayHandle PlayHandle = 0;
MIDASplayStatus PlayStatus = {};

void StartMusic() {
    MIDASstartup();
    if (HasSwitch("nosound")) RequestSilentMusic();
    if (!MIDASinit()) MusicFail();
    if (!MIDASstartBackgroundPlay(0)) MusicFail();
    if (MusicFellBackToSilence()) {
        std::fprintf(stderr, "%s\n", NoAudioDeviceText);
        std::fflush(stderr);
    }
    char module[MaxDiskPath];
    DataFilePath("system.xm", module, sizeof module);
    MusicModule = MIDASloadModule(module);
    if (MusicModule == nullptr) MusicFail();
    PlayStatus = MIDASplayStatus{};
}

void WaitForMusicStart() {
    const auto start = std::chrono::steady_clock::now();
    const auto limit = std::chrono::milliseconds(MusicStartWaitMilliseconds);
    for (;;) {
        MIDASgetPlayStatus(PlayHandle, &PlayStatus);
        if (PlayStatus.row != 0) return;
        if (MusicModuleStalled()) MusicFail();
        // The viewer may end the show before the music has started; the body's message loop
        // then finds the quit request at once.
        if (!PumpMessages()) return;
        if (std::chrono::steady_clock::now() - start >= limit) return;
        // A short sleep rather than a spin: the clock thread already keeps one processor busy and
        // the audio thread needs the other to advance the song we are waiting for.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void MusicFail() {
    char text[700];
    std::snprintf(text, sizeof text, "Midas Sound Error: %s", MIDASgetErrorMessage(MIDASgetLastError()));
    ShowMessage(text, MessageIcon::Error);
    MIDASclose();
    ExitEarly(ExitNormal);
}
