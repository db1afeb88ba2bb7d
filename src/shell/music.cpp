/*
 * Start and wait do nothing; a failure shows an error box, then ends early with code 0.
 */
#include "shell/music.h"
#include "shell/program.h"
MIDASmodule MusicModule = nullptr;
MIDASmodulePlayHandle PlayHandle = 0;
void StartMusic() {}
void WaitForMusicStart() {}
void MusicFail() { ShowMessage("Midas Sound Error: ", MessageIcon::Error); ExitEarly(ExitNormal); }
