// program/program.cpp: the start-up list, the program body, teardown and report.
#include "program/program.h"

#include <cstdio>
#include <cstring>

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

static struct {
    bool opened;
    int32_t openError;  // ArchiveOpen's, when it failed
    int32_t walkError;
    bool endsEarly;
} DataArchive;  // what LoadShow found of yrd.dat

// Why a file of the show could not be read, after its name.
static const char* MemberFaultText(int32_t code) {
    switch (code) {
        case ArchiveNotFound:
            if (!DataArchive.opened) return "is not there";
            if (DataArchive.walkError != 0) return "is lost: yrd.dat is damaged before it";
            return DataArchive.endsEarly ? "is lost: yrd.dat ends before it" : "is not in yrd.dat";
        case ArchiveDataTruncated:
            return DataArchive.endsEarly ? "is cut short: yrd.dat ends inside its data"
                                         : "is cut short: its compressed data ends early";
        case ArchiveDataMalformed: return "is damaged: its compressed data cannot be decoded";
        case ArchiveBadMethod: return "is packed with a method the show does not read";
        case ArchiveStreamTooLarge: return "is larger than the 512,000 bytes the show reads of a file";
        case ArchiveBadChecksum: return "is damaged: its bytes do not match their checksum";
        default: return std::strerror(code);
    }
}

static bool HasMemberFault(const char* name) {
    for (int32_t i = 0; i < MemberFaultCount; i++) {
        if (NamesMatch(MemberFaults[i].name, static_cast<uint32_t>(std::strlen(MemberFaults[i].name)), name,
                       static_cast<uint32_t>(std::strlen(name))))
            return true;
    }
    return false;
}

void ReportDataFaults() {
    static char lines[MaxMemberFaults + MaxPictureFaults + 1][MaxDiskPath + 320];
    const char* said[MaxMemberFaults + MaxPictureFaults + 1];
    int count = 0;
    // A picture whose bytes were not read says nothing about its form.
    for (int32_t i = 0; i < PictureFaultCount; i++) {
        if (HasMemberFault(PictureFaults[i].name)) continue;
        std::snprintf(lines[count], sizeof lines[count], "%.63s %.255s", PictureFaults[i].name,
                      PictureFaults[i].text);
        count++;
    }
    // The folder yrd.dat was looked for in: the data folder, else the working one.
    char folder[MaxDiskPath];
    std::snprintf(folder, sizeof folder, "%s", DataFolder());
    const size_t length = std::strlen(folder);
    if (length > 1 && (folder[length - 1] == '/' || folder[length - 1] == '\\')) folder[length - 1] = '\0';
    if (folder[0] == '\0' && !CurrentFolder(folder, sizeof folder))
        std::snprintf(folder, sizeof folder, "the working folder");
    if (MemberFaultCount > 0 && !DataArchive.opened) {
        // Every file is then missing but for loose ones: one line says it all.
        if (DataArchive.openError == ArchiveNotFound) {
            std::snprintf(lines[count], sizeof lines[count],
                          "no yrd.dat in %s: the show plays without its pictures, textures and meshes (its "
                          "scenes grey, black and white); put yrd.dat beside system.xm",
                          folder);
        } else {
            std::snprintf(lines[count], sizeof lines[count],
                          "yrd.dat in %s cannot be read (%s): the show plays without its pictures, textures and "
                          "meshes",
                          folder, std::strerror(DataArchive.openError));
        }
        count++;
    } else if (MemberFaultCount > 0) {
        if (DataArchive.walkError != 0 || DataArchive.endsEarly) {
            std::snprintf(lines[count], sizeof lines[count],
                          "yrd.dat in %s is %s: the files after the damage are lost", folder,
                          DataArchive.walkError != 0 ? "damaged" : "cut short");
            count++;
        }
        for (int32_t i = 0; i < MemberFaultCount; i++) {
            std::snprintf(lines[count], sizeof lines[count], "%.63s %s", MemberFaults[i].name,
                          MemberFaultText(MemberFaults[i].code));
            count++;
        }
    }
    for (int i = 0; i < count; i++) said[i] = lines[i];
    ShowWarningLines(said, count);
}

void LoadShow() {
    Letterbox = true;
    StartMusic();
    char dataFile[MaxDiskPath];
    DataFilePath("yrd.dat", dataFile, sizeof dataFile);
    Archive* archive = ArchiveOpen(dataFile, false);
    DataArchive = {archive != nullptr, archive == nullptr ? ArchiveError : 0,
                   archive != nullptr ? archive->walkError : 0, archive != nullptr && archive->endsEarly};
    LoadDemoData();
    if (archive != nullptr) ArchiveClose(archive);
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
    ShowUnknownArgumentsBox();
    LoadShow();
    ReportDataFaults();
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
