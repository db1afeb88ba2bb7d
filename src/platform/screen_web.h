// platform/screen_web.h: what the web page's screen adds to platform/screen.h.
#pragma once

// Milliseconds spent handing frames to the page since the last call (the colour conversion and
// the canvas), so that the page can tell its own share of a frame's time from the show's.
double TakePresentMilliseconds();
