// platform/music_player_errors.cpp: the music system's last error and the texts a person can act on,
// shared by the real player and the test double so that both report alike.
#include <atomic>
#include <cstdio>

#include "platform/music_player.h"

// The last error is set on the main thread by failing calls; an atomic keeps a status or fade
// call from another thread that fails from being a race.
static std::atomic<int> LastError{MusicErrorNone};
static char LastErrorText[512];  // the detailed text of TextError; main thread only
static std::atomic<int> TextError{MusicErrorNone};

static const char* const ErrorTexts[MusicErrorCount] = {
    "no error",
    "the music system was used before it was started",
    "no audio device could be opened (%s); connect or enable a sound device, or choose another "
    "audio driver with SDL_AUDIODRIVER",
    "the music module \"%s\" was not found in the working directory; put it next to yrd.dat and "
    "start the show from that folder",
    "the music module %s cannot be read; check that it is a readable file",
    "the music module %s is not a tracker module (the file is empty or of an unknown format); "
    "replace it with an XM module",
    "the music module %s is damaged and cannot be loaded; replace it with an intact copy",
    "the music module or play handle is not one the music system handed out",
    "a module is already loaded or playing; free it first",
};

void SetMusicError(int errorCode, const char* detail) {
    if (errorCode < 0 || errorCode >= MusicErrorCount) errorCode = MusicErrorNotStarted;
    std::snprintf(LastErrorText, sizeof LastErrorText, ErrorTexts[errorCode],
                  detail != nullptr ? detail : "unknown reason");
    TextError.store(errorCode);
    LastError.store(errorCode);
}

void SetMusicErrorCode(int errorCode) {
    if (errorCode < 0 || errorCode >= MusicErrorCount) errorCode = MusicErrorNotStarted;
    TextError.store(MusicErrorNone);
    LastError.store(errorCode);
}

int MIDASgetLastError() { return LastError.load(); }

const char* MIDASgetErrorMessage(int errorCode) {
    if (errorCode < 0 || errorCode >= MusicErrorCount) return "unknown music system error";
    if (errorCode != MusicErrorNone && errorCode == LastError.load() && errorCode == TextError.load())
        return LastErrorText;
    // A code other than the last one has no detail to fill in.
    static char generic[512];
    std::snprintf(generic, sizeof generic, ErrorTexts[errorCode], "unknown reason");
    return generic;
}
