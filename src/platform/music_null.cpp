/*
 * Music calls that do nothing and succeed; playing hands out the non-zero handle 1.
 */
#include "platform/music.h"
bool MIDASstopModule(MIDASmodulePlayHandle) { return true; }
bool MIDASfreeModule(MIDASmodule) { return true; }
bool MIDASstopBackgroundPlay() { return true; }
bool MIDASclose() { return true; }
MIDASmodulePlayHandle MIDASplayModule(MIDASmodule, bool) { return 1; }
