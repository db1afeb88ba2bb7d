// platform/audio_output_offline.cpp: no sound device. The music is mixed only when the offline
// renderer asks for it (RenderMusic), in step with its own clock.
#include "platform/audio_output.h"

bool StartAudioOutput(const char**) { return true; }
void ChooseSilentAudio(bool) {}
bool AudioFellBackToSilence() { return false; }
void StopAudioOutput() {}

bool OpenAudioOutput(AudioFill, int, bool* live, const char**) {
    *live = false;
    return true;
}

void SyncAudioOutput() {}
void CloseAudioOutput() {}
