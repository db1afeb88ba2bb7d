// platform/audio_output_sdl.cpp: the sound output over an SDL audio device at 48 kHz, stereo,
// 16-bit.
#include <SDL.h>

#include "platform/audio_output.h"
#include "platform/music_player.h"

static bool AudioSystemUp = false;      // our SDL audio subsystem reference is held
static SDL_AudioDeviceID Device = 0;    // open between OpenAudioOutput and CloseAudioOutput
static AudioFill Fill = nullptr;

static void AudioCallback(void*, Uint8* stream, int length) {
    Fill(reinterpret_cast<int16_t*>(stream), length / 4);
}

bool StartAudioOutput(const char** reason) {
    if (AudioSystemUp) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        *reason = SDL_GetError();
        return false;
    }
    AudioSystemUp = true;
    return true;
}

void StopAudioOutput() {
    CloseAudioOutput();
    if (AudioSystemUp) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    AudioSystemUp = false;
}

bool OpenAudioOutput(AudioFill fill, int bufferFrames, bool* live, const char** reason) {
    *live = false;
    if (Device != 0) {
        *live = true;
        return true;
    }
    Fill = fill;
    SDL_AudioSpec want{};
    want.freq = MusicSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(bufferFrames);
    want.callback = AudioCallback;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the device takes, so the callback always sees
    // this layout and the sample counts stay in 48 kHz frames.
    Device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (Device == 0) {
        *reason = SDL_GetError();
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
