// shell/music.h: placeholder until the music player lands.
#pragma once
#include "platform/music.h"
extern MIDASmodule MusicModule;
extern MIDASmodulePlayHandle PlayHandle;
void StartMusic();
void WaitForMusicStart();
[[noreturn]] void MusicFail();
