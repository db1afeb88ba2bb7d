// platform/music_player_null.cpp: the music system's test double. Nothing plays; the test sets the place
// the status reports, reads back the fades and can make one call fail.
#include <atomic>
#include <cstring>

#include "platform/music_player.h"

static const uintptr_t NullModuleToken = 0x4d4f44;  // any non-zero handle
static const MIDASmodulePlayHandle NullPlayToken = 1;

// The status and fade calls run on the clock thread while a test thread sets the place, so the
// place and the fade records are atomics.
static std::atomic<uint32_t> StatusPosition{0}, StatusPattern{0}, StatusRow{0};
static std::atomic<int> FadeLevels[MaxMusicChannels];
static std::atomic<int> FadeCalls{0}, StatusCalls{0};
static char FailingCall[64];
static int FailingCode = MusicErrorNone;
static char CallLog[1024];
static bool FallBackOnInit = false;  // the test's: MIDASinit behaves as if no device opened
static bool FellBack = false;
static bool NullStalled = false;

static bool Fails(const char* call) {
    std::size_t used = std::strlen(CallLog);
    const std::size_t need = std::strlen(call) + 2;
    if (used + need < sizeof CallLog) {
        if (used > 0) CallLog[used++] = ' ';
        std::strcpy(CallLog + used, call);
    }
    if (FailingCall[0] != '\0' && std::strcmp(FailingCall, call) == 0) {
        SetMusicError(FailingCode, "system.xm");
        return true;
    }
    return false;
}

void SetNullPlayStatus(uint32_t position, uint32_t pattern, uint32_t row) {
    StatusPosition.store(position);
    StatusPattern.store(pattern);
    StatusRow.store(row);
}

int NullFadeLevel(uint32_t channel) { return channel < MaxMusicChannels ? FadeLevels[channel].load() : -1; }
int NullFadeCallCount() { return FadeCalls.load(); }
int NullStatusCallCount() { return StatusCalls.load(); }

void SetNullMusicFailure(const char* callName, int errorCode) {
    FailingCall[0] = '\0';
    if (callName != nullptr) {
        std::strncpy(FailingCall, callName, sizeof FailingCall - 1);
        FailingCall[sizeof FailingCall - 1] = '\0';
    }
    FailingCode = errorCode;
}

const char* NullMusicCallLog() { return CallLog; }

// Resets the log and the fade records; the place and the failing call are the test's and stay.
bool MIDASstartup() {
    CallLog[0] = '\0';
    for (auto& level : FadeLevels) level.store(-1);
    FadeCalls.store(0);
    StatusCalls.store(0);
    FellBack = false;
    Fails("MIDASstartup");
    return true;
}

void SetNullNoAudioDevice(bool none) { FallBackOnInit = none; }

void SetNullMusicStalled(bool stalled) { NullStalled = stalled; }

bool MusicModuleStalled() {
    if (NullStalled) SetMusicError(MusicErrorModuleDamaged, "\"system.xm\"");
    return NullStalled;
}

void RequestSilentMusic() { Fails("RequestSilentMusic"); }

bool MusicFellBackToSilence() { return FellBack; }

bool MIDASinit() {
    if (Fails("MIDASinit")) return false;
    FellBack = FallBackOnInit && std::strstr(CallLog, "RequestSilentMusic") == nullptr;
    return true;
}
bool MIDASstartBackgroundPlay(uint32_t) { return !Fails("MIDASstartBackgroundPlay"); }

MIDASmodule MIDASloadModule(const char*) {
    if (Fails("MIDASloadModule")) return nullptr;
    return reinterpret_cast<MIDASmodule>(NullModuleToken);
}

MIDASmodulePlayHandle MIDASplayModule(MIDASmodule module, bool) {
    if (Fails("MIDASplayModule")) return 0;
    if (module != reinterpret_cast<MIDASmodule>(NullModuleToken)) {
        SetMusicError(MusicErrorBadHandle, nullptr);
        return 0;
    }
    return NullPlayToken;
}

bool MIDASgetPlayStatus(MIDASmodulePlayHandle, MIDASplayStatus* status) {
    StatusCalls.fetch_add(1);
    status->position = StatusPosition.load();
    status->pattern = StatusPattern.load();
    status->row = StatusRow.load();
    status->syncInfo = 0;
    return true;
}

bool MIDASfadeMusicChannel(MIDASmodulePlayHandle, uint32_t channel, uint32_t fade) {
    FadeCalls.fetch_add(1);
    if (channel >= MaxMusicChannels) return false;
    FadeLevels[channel].store(fade > 63 ? 63 : static_cast<int>(fade));
    return true;
}

bool MIDASstopModule(MIDASmodulePlayHandle) { return !Fails("MIDASstopModule"); }
bool MIDASfreeModule(MIDASmodule) { return !Fails("MIDASfreeModule"); }
bool MIDASstopBackgroundPlay() { return !Fails("MIDASstopBackgroundPlay"); }
bool MIDASclose() { return !Fails("MIDASclose"); }
