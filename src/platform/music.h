// platform/music.h: placeholder music seam until the player lands.
#pragma once
#include <cstdint>
using MIDASmodule = void*;
using MIDASmodulePlayHandle = uint32_t;
struct MIDASplayStatus { uint32_t position, pattern, row; };
bool MIDASstopModule(MIDASmodulePlayHandle playHandle);
bool MIDASfreeModule(MIDASmodule module);
bool MIDASstopBackgroundPlay();
bool MIDASclose();
MIDASmodulePlayHandle MIDASplayModule(MIDASmodule module, bool loopSong);
