// platform/screen_null.h: what the test double of the screen records and lets tests set.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/screen.h"

struct NullScreenState {
    ScreenOpenResult openResult = ScreenOpenResult::Ok;
    bool opened = false;
    bool fullscreen = false;
    bool hidden = false;
    bool contextReleased = false;
    bool directDrawOpen = false;
    bool screenSaverEnabled = true;
    bool cursorHidden = false;
    int framesShown = 0;
    std::vector<uint16_t> lastFrame;    // 640 x 480 once a frame was shown
    std::vector<std::string> messages;  // every message box text, in order
    std::deque<ScreenEvent> events;     // handed out by WaitScreenEvent / PollScreenEvent
    bool fakeClock = false;             // ReadMilliseconds answers milliseconds when set
    uint32_t milliseconds = 0;
};
extern NullScreenState NullScreen;
// Back to a freshly started process.
void ResetNullScreen();
