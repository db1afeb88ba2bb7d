// program/program_web.h: the program body in a web page.
#pragma once

// Start-up and loading as RunProgram does them, then the show driven by the browser's animation
// frames; never returns (the browser's loop takes over). The show's end (a key, the page's stop button,
// a failure) ends the runtime with exit(), after the report or the message went to the page.
int RunProgramInPage(int argumentCount, const char* const* arguments);
