/*
 * Tests the display layer against the null screen, which records what the display code does to it.
 * Each test first resets that screen and the argument list, then sets up the frame buffer before
 * the display. They check four things: letterboxing and its undoing by PresentFrame, the display
 * mode chosen from the arguments, the quit paths of the window procedure, and how PlaceFrame fits
 * the frame onto different screen sizes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/screen.h"
#include "platform/screen_null.h"
#include "shell/display.h"
#include "shell/frame_clock.h"
#include "core/text.h"

namespace {

// Brings the display up windowed on a fresh null screen, then clears the arguments so that no
// later test inherits them.
void StartWindowedDisplay() {
    ResetNullScreen();
    static const char* arguments[] = {"window"};
    SetArguments(1, arguments);
    InitFrameBuffer();
    InitDisplay();
    SetArguments(0, nullptr);
}

}  // namespace

TEST(ApplyLetterbox, MovesToRow60AndPresentFrameMovesBack) {
    StartWindowedDisplay();
    uint16_t* const storage = FrameBuffer.pixels;
    Letterbox = true;
    ApplyLetterbox();
    // The frame is 640 pixels wide, so skipping the 60-row top bar moves the pointer 60 * 640
    // pixels. That leaves 480 - 2 * 60 = 360 visible rows.
    EXPECT_EQ(FrameBuffer.pixels, storage + 60 * 640);
    EXPECT_EQ(FrameBuffer.height, 360);
    ApplyLetterbox();  // a second call in the same pass moves by 0
    EXPECT_EQ(FrameBuffer.pixels, storage + 60 * 640);
    EXPECT_EQ(FrameBuffer.height, 360);

    // A scene that fills its whole view leaves the bars black.
    for (int i = 0; i < 640 * 360; i++) FrameBuffer.pixels[i] = 0xFFFF;
    // PresentFrame should count exactly one frame, so the counter is read first.
    const int32_t before = FrameCount;
    PresentFrame();
    EXPECT_EQ(FrameBuffer.pixels, storage);
    EXPECT_EQ(FrameBuffer.height, 480);
    EXPECT_EQ(FrameCount, before + 1);
    // Stops the test here if the frame has the wrong size, so the row loop below never reads past
    // it.
    ASSERT_EQ(NullScreen.lastFrame.size(), 640u * 480u);
    // Only the first and last column of each row are checked: rows 0-59 and 420-479 must be black
    // bars, and rows 60-419 must hold the scene's white.
    for (int row = 0; row < 480; row++) {
        const uint16_t want = (row >= 60 && row < 420) ? 0xFFFF : 0;
        ASSERT_EQ(NullScreen.lastFrame[row * 640], want) << "row " << row;
        ASSERT_EQ(NullScreen.lastFrame[row * 640 + 639], want) << "row " << row;
    }
}

TEST(ApplyLetterbox, DoesNothingWhileLetterboxIsOff) {
    StartWindowedDisplay();
    uint16_t* const storage = FrameBuffer.pixels;
    ApplyLetterbox();
    EXPECT_EQ(FrameBuffer.pixels, storage);
    EXPECT_EQ(FrameBuffer.height, 480);
}

// The help's window stays hidden: its box once stood before an empty black window.
TEST(InitDisplay, ChoosesTheModeAndHoldsTheScreenSaverOff) {
    // One case per argument list, giving the expected mode and whether the window stays hidden.
    // "helpme" and "nosound" show that only whole help words switch to the hidden window.
    const struct {
        std::vector<const char*> arguments;
        DisplayModeKind want;
        bool hidden;
    } cases[] = {
        {{}, DisplayModeKind::Fullscreen, false},          {{"-Window"}, DisplayModeKind::Windowed, false},
        {{"?"}, DisplayModeKind::Windowed, true},          {{"/help"}, DisplayModeKind::Windowed, true},
        {{"--help"}, DisplayModeKind::Windowed, true},     {{"helpme"}, DisplayModeKind::Fullscreen, false},
        {{"nosound"}, DisplayModeKind::Fullscreen, false},
    };
    for (const auto& c : cases) {
        ResetNullScreen();
        // An empty case passes a count of 0, so no arguments are read.
        SetArguments(static_cast<int>(c.arguments.size()), c.arguments.data());
        InitFrameBuffer();
        InitDisplay();
        EXPECT_EQ(DisplayMode, c.want);
        EXPECT_EQ(NullScreen.fullscreen, c.want == DisplayModeKind::Fullscreen);
        EXPECT_EQ(NullScreen.hidden, c.hidden);
        // Only the fullscreen mode opens the DirectDraw side.
        EXPECT_EQ(NullScreen.directDrawOpen, c.want == DisplayModeKind::Fullscreen);
        EXPECT_FALSE(NullScreen.screenSaverEnabled);
        EXPECT_TRUE(NullScreen.cursorHidden);
        // Shutdown must turn the screen saver back on and close DirectDraw.
        ShutdownDisplay();
        EXPECT_TRUE(NullScreen.screenSaverEnabled);
        EXPECT_FALSE(NullScreen.directDrawOpen);
    }
    SetArguments(0, nullptr);
}

// Help needs no window: without a display it goes on so that the help can be printed, while
// the show itself stops with "Window Create failed".
TEST(InitDisplay, WithoutADisplayOnlyTheHelpGoesOn) {
    const char* help[] = {"--help"};
    SetArguments(1, help);
    ResetNullScreen();
    NullScreen.openResult = ScreenOpenResult::WindowFailed;
    InitFrameBuffer();
    InitDisplay();
    // With help asked for, a failed window leaves no error message and the call returns.
    EXPECT_TRUE(NullScreen.messages.empty());
    const char* window[] = {"window"};
    SetArguments(1, window);
    ResetNullScreen();
    NullScreen.openResult = ScreenOpenResult::WindowFailed;
    InitFrameBuffer();
    // Runs in a child process, which must exit with code 6 and print the message.
    EXPECT_EXIT(InitDisplay(), ::testing::ExitedWithCode(6), "Window Create failed");
    SetArguments(0, nullptr);
}

TEST(InitDisplay, LeavesADisabledScreenSaverDisabled) {
    ResetNullScreen();
    // The screen saver starts off, so shutdown must leave it off rather than switch it on.
    NullScreen.screenSaverEnabled = false;
    InitFrameBuffer();
    InitDisplay();
    ShutdownDisplay();
    EXPECT_FALSE(NullScreen.screenSaverEnabled);
}

TEST(MainWindowProc, KeyDestroyAndSignalEndTheShowOtherMessagesDoNot) {
    for (WindowMessage message : {WindowMessage::KeyDown, WindowMessage::Destroy, WindowMessage::Interrupt}) {
        StartWindowedDisplay();
        // An ordinary message first proves that quitting is not posted for everything.
        MainWindowProc(WindowMessage::Other);
        EXPECT_FALSE(QuitPosted);
        MainWindowProc(message);
        EXPECT_TRUE(QuitPosted);
        // Only a signal sends the report to the terminal alone.
        EXPECT_EQ(QuitFromTerminal, message == WindowMessage::Interrupt);
        EXPECT_TRUE(NullScreen.contextReleased);
        // After the context is given back nothing more reaches the window.
        const int shown = NullScreen.framesShown;
        // A blit after the context is released must not raise the shown-frame count.
        GdiBlit(FrameBuffer.pixels);
        EXPECT_EQ(NullScreen.framesShown, shown);
    }
}

TEST(PlaceFrame, FillsWideScreensWithTheBandAtWholeFactors) {
    const struct {
        int screenWidth, screenHeight;
        // The expected values are the source row, source height, x, y, width and height. For
        // 1366x768, the 640x360 band doubles to 1280x720, centred at ((1366-1280)/2, (768-720)/2)
        // = (43, 24).
        ScreenPlacement want;
    } cases[] = {
        {1920, 1080, {60, 360, 0, 0, 1920, 1080}},
        {2560, 1440, {60, 360, 0, 0, 2560, 1440}},
        {3840, 2160, {60, 360, 0, 0, 3840, 2160}},
        {1920, 1200, {60, 360, 0, 60, 1920, 1080}},
        {1366, 768, {60, 360, 43, 24, 1280, 720}},
        {640, 480, {0, 480, 0, 0, 640, 480}},
        {1280, 960, {0, 480, 0, 0, 1280, 960}},
        {1024, 768, {0, 480, 0, 0, 1024, 768}},  // x1 would waste most of the screen
        {320, 240, {0, 480, 0, 0, 320, 240}},
    };
    for (const auto& c : cases) {
        // Each failure is labelled with the screen size of its case.
        const ScreenPlacement p = PlaceFrame(c.screenWidth, c.screenHeight);
        EXPECT_EQ(p.sourceY, c.want.sourceY) << c.screenWidth << "x" << c.screenHeight;
        EXPECT_EQ(p.sourceHeight, c.want.sourceHeight) << c.screenWidth << "x" << c.screenHeight;
        EXPECT_EQ(p.x, c.want.x) << c.screenWidth << "x" << c.screenHeight;
        EXPECT_EQ(p.y, c.want.y) << c.screenWidth << "x" << c.screenHeight;
        EXPECT_EQ(p.width, c.want.width) << c.screenWidth << "x" << c.screenHeight;
        EXPECT_EQ(p.height, c.want.height) << c.screenWidth << "x" << c.screenHeight;
    }
}
