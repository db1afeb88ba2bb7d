// platform/process.h: what a program does first on its system.
#pragma once

// Called first thing in main. On Windows a GUI program has no standard output of its own: when
// started from a console it writes its lines there (streams already redirected to a file or
// a pipe stay as they are). Elsewhere nothing to do.
void StartProcess();

// True where a line on standard error may reach nobody: a windowed Windows program is mostly
// started without a console (double-clicked). What the viewer must know goes into a box there too.
bool LinesMayGoUnseen();
