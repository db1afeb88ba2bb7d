// platform/audio_output.h: the sound output the music player feeds. The real file opens an SDL
// audio device whose own thread pulls the samples as it plays them; the offline file opens no
// device, and whoever keeps the time (an offline renderer) pulls them with RenderMusic instead.
#pragma once
#include <cstdint>

// Writes frames stereo sample frames, signed 16-bit interleaved, at MusicSampleRate.
using AudioFill = void (*)(int16_t* out, int frames);

// The audio system up; false with a reason in *reason (the system's own text). When no audio
// system or device can be had (no sound card, no sound server, an audio driver that does not
// exist), the real output falls back to a silent device that takes the samples at the real rate,
// so the song is consumed in time; AudioFellBackToSilence then tells. The sound libraries' own
// lines about the missing device are kept off standard error, since the caller says it in one
// line of its own.
bool StartAudioOutput(const char** reason);
// Before StartAudioOutput: with silent, only the silent device is used (the "nosound" switch).
void ChooseSilentAudio(bool silent);
// Since StartAudioOutput: the output is silent because no device could be opened, not because
// it was chosen.
bool AudioFellBackToSilence();
void StopAudioOutput();

// Opens the output. *live is true when a device now calls fill on its own thread, bufferFrames
// at a time, after every later write of the caller has been made visible by SyncAudioOutput;
// false when nothing pulls (offline). False with *reason when no device can be opened.
bool OpenAudioOutput(AudioFill fill, int bufferFrames, bool* live, const char** reason);
// Returns once no fill call is running; every later call sees what was written before.
void SyncAudioOutput();
void CloseAudioOutput();
