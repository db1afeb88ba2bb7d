// program/program.h: the start-up list and the program body, on top of every other floor.
#pragma once

// Runs the start-up routines in their fixed order, then the program body; the exit code.
int RunProgram(int argumentCount, const char* const* arguments);

// The two halves of the show's beginning, for RunProgram and for an offline renderer that runs
// the same show on its own clock:
// the start-up routines in their fixed order (the command line must be set first);
void StartModules();
// the program body up to the start of the clock: letterbox on, the music system started and the
// module loaded (a failure ends the process through MusicFail), every asset loaded from
// "yrd.dat" in the data folder (platform/data_folder.h) or from a loose file in the working
// folder, the tick routine and the first scene installed as the clock's callbacks;
void LoadShow();
// then, once, what the loading could not read as it is (ShowWarningLines: standard error, and a
// box where lines may go unseen): each picture in a form the show does not read, a missing or
// damaged yrd.dat, and each file that could not be read and why. Nothing when all is well.
void ReportDataFaults();
// The end of a show that ran: the module stopped and freed, the music system closed, the display
// given back, then the frame-rate report (standard error only when a signal ended the show).
void FinishShow();
