// platform/process.cpp: a POSIX program has its terminal's streams from the start.
#include "platform/process.h"

void StartProcess() {}

bool LinesMayGoUnseen() { return false; }
