// shell/music_start.h: starting the music system, waiting for the song to start and the one way out when
// the music system fails.
#pragma once
#include <cstdint>

#include "platform/music_player.h"

extern MIDASmodule MusicModule;           // "system.xm", loaded by StartMusic
extern MIDASmodulePlayHandle PlayHandle;  // set by the program body from MIDASplayModule
extern MIDASplayStatus PlayStatus;        // filled by every status query (main or clock thread)

// How long WaitForMusicStart waits for the song to leave row 0 before the show starts anyway.
constexpr int32_t MusicStartWaitMilliseconds = 3000;

// Said once on standard error when the show plays on without any sound device.
constexpr const char* NoAudioDeviceText = "no audio device: playing without sound";

// Music system up, background playing started, "system.xm" loaded from the data folder
// (platform/data_folder.h); any failure ends in MusicFail.
// With the switch "nosound", or when no audio device can be opened (NoAudioDeviceText is then
// printed), the song plays to a silent output at the real rate, so the scenes keep its time.
void StartMusic();

// Returns once the song is heard past row 0, after MusicStartWaitMilliseconds at the latest (a
// module that stays on row 0, or a sound device that does not advance), or as soon as the viewer
// has asked to quit (a key or the window closed); window messages are handled meanwhile. A module
// that stops yielding sound meanwhile (MusicModuleStalled) ends in MusicFail.
void WaitForMusicStart();

// Shows "Midas Sound Error: " with the music system's text, closes the music system and ends the
// process with exit code 0, giving the display back.
[[noreturn]] void MusicFail();
