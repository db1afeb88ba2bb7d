// tests/golden/golden_frames.h: the lines of the golden table of frames (tests/golden/frames.txt),
// made from the data in the working folder with the capture tool's offline show: each scene's
// still and a frame every two seconds of the whole show, each frame by its hash.
#pragma once
#include <cstdint>
#include <string>

// FNV-1a, 32 bits, over the frame's bytes, each RGB565 word low byte first (web/tests has its
// twin; the two must change together).
uint32_t FrameHash(const uint16_t* pixels, int count);

// Each of the two runs below starts the show from the data in the working folder, and only one of
// them can run in a process: a run leaves state behind (the last frame kept, the scenes' carried
// values) that a second run would start from. A second call returns a line saying so.

// "still SCENE TICK HASH" for each scene: at 60 frames a second, the first frame the scene draws
// at or past its still tick, as yrd-capture --stills writes it (TICK: the tick drawn).
std::string GoldenStills();

// "frame SECONDS SCENE TICK HASH" for a capture at one frame every two seconds, from the start
// until the finale has faded its music out and held its picture for five seconds, as the default
// capture ends ("-" and 0 before the first scene draws).
std::string GoldenEveryTwoSeconds();

// The table's opening comment: what it holds and how to make it again.
extern const char* const GoldenTableHeader;
