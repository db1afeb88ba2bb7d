// platform/audio_output_sdl.cpp: the sound output over an SDL audio device at 48 kHz, stereo,
// 16-bit; SDL's silent "dummy" device when there is no other.
#include <SDL.h>

#include <cstdio>

#include "platform/audio_output.h"
#include "platform/error_output.h"
#include "platform/music_player.h"

static bool AudioSystemUp = false;    // our SDL audio subsystem reference is held
static SDL_AudioDeviceID Device = 0;  // open between OpenAudioOutput and CloseAudioOutput
static AudioFill Fill = nullptr;
static bool SilentChosen = false;  // ChooseSilentAudio(true)
static bool SilentDriver = false;  // the audio system runs the dummy driver
static bool FellBack = false;      // ... because no real one could be had
static char FailureReason[256];

static void AudioCallback(void*, Uint8* stream, int length) {
    Fill(reinterpret_cast<int16_t*>(stream), length / 4);
}

void ChooseSilentAudio(bool silent) {
    SilentChosen = silent;
    FellBack = false;
}

bool AudioFellBackToSilence() { return FellBack; }

// SDL's dummy driver takes each buffer from the callback and throws it away after the buffer's
// duration, so the song is consumed at the real rate. SDL only picks it when it is named, which
// the override does here, above any SDL_AUDIODRIVER setting.
static bool StartSilentDriver() {
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    AudioSystemUp = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    SilentDriver = AudioSystemUp;
    return AudioSystemUp;
}

bool StartAudioOutput(const char** reason) {
    if (AudioSystemUp) return true;
    SilentDriver = false;
    // The sound libraries print their own lines about a missing card or server; they reach the
    // terminal only when a real device came up.
    HoldBackErrorOutput();
    AudioSystemUp = !SilentChosen && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!AudioSystemUp) {
        std::snprintf(FailureReason, sizeof FailureReason, "%s", SDL_GetError());
        if (StartSilentDriver()) {
            FellBack = !SilentChosen;
        } else if (SilentChosen) {
            std::snprintf(FailureReason, sizeof FailureReason, "%s", SDL_GetError());
        }
    }
    ReleaseErrorOutput(AudioSystemUp && !SilentDriver);
    if (!AudioSystemUp) *reason = FailureReason;
    return AudioSystemUp;
}

void StopAudioOutput() {
    CloseAudioOutput();
    if (AudioSystemUp) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    AudioSystemUp = false;
}

static SDL_AudioDeviceID OpenDevice(int bufferFrames) {
    SDL_AudioSpec want{};
    want.freq = MusicSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(bufferFrames);
    want.callback = AudioCallback;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the device takes, so the callback always sees
    // this layout and the sample counts stay in 48 kHz frames.
    return SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
}

bool OpenAudioOutput(AudioFill fill, int bufferFrames, bool* live, const char** reason) {
    *live = false;
    if (Device != 0) {
        *live = true;
        return true;
    }
    Fill = fill;
    HoldBackErrorOutput();
    Device = OpenDevice(bufferFrames);
    if (Device == 0) {
        std::snprintf(FailureReason, sizeof FailureReason, "%s", SDL_GetError());
        // A driver that came up without a device behind it (no card, no server): start again on
        // the silent one.
        if (!SilentDriver) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            if (StartSilentDriver()) {
                Device = OpenDevice(bufferFrames);
                FellBack = Device != 0;
            }
        }
    }
    ReleaseErrorOutput(Device != 0 && !SilentDriver);
    if (Device == 0) {
        *reason = FailureReason;
        return false;
    }
    SDL_PauseAudioDevice(Device, 0);
    *live = true;
    return true;
}

void SyncAudioOutput() {
    if (Device == 0) return;
    SDL_LockAudioDevice(Device);
    SDL_UnlockAudioDevice(Device);
}

void CloseAudioOutput() {
    if (Device == 0) return;
    SDL_CloseAudioDevice(Device);
    Device = 0;
}
