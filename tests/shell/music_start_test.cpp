// Starting the music, the bounded wait for the song to start, and the failure exit, against the
// music test double.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/music_player.h"
#include "platform/screen_null.h"
#include "shell/display.h"
#include "shell/music_start.h"
#include "core/text.h"
#include "shell/messages.h"

namespace {

using Clock = std::chrono::steady_clock;

class MusicStart : public ::testing::Test {
protected:
    void SetUp() override {
        ResetNullScreen();
        SetArguments(0, nullptr);
        InitFrameBuffer();
        InitDisplay();
        SetNullMusicFailure(nullptr, MusicErrorNone);
        SetNullPlayStatus(0, 0, 0);
        MIDASstartup();
        PlayHandle = 1;
    }
};

int64_t MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST_F(MusicStart, StartMusicMakesTheCallsInOrder) {
    StartMusic();
    EXPECT_STREQ(NullMusicCallLog(), "MIDASstartup MIDASinit MIDASstartBackgroundPlay MIDASloadModule");
    EXPECT_NE(MusicModule, nullptr);
}

TEST_F(MusicStart, WaitReturnsOnceTheRowLeavesZero) {
    SetNullPlayStatus(0, 0, 1);
    const auto start = Clock::now();
    WaitForMusicStart();
    EXPECT_LT(MillisecondsSince(start), 500);
    EXPECT_EQ(PlayStatus.row, 1u);
}

// The song never leaving row 0 (or a device that does not advance) used to hang the show with a
// window that could not be closed.
TEST_F(MusicStart, WaitGivesUpAfterItsLimit) {
    const auto start = Clock::now();
    WaitForMusicStart();
    const int64_t waited = MillisecondsSince(start);
    EXPECT_GE(waited, MusicStartWaitMilliseconds);
    EXPECT_LT(waited, MusicStartWaitMilliseconds + 1000);
    EXPECT_GT(NullStatusCallCount(), 10);
}

TEST_F(MusicStart, AKeyOrClosingTheWindowEndsTheWait) {
    for (ScreenEvent event : {ScreenEvent::KeyDown, ScreenEvent::Destroy}) {
        SetUp();
        NullScreen.events.push_back(ScreenEvent::Other);
        NullScreen.events.push_back(event);
        const auto start = Clock::now();
        WaitForMusicStart();
        EXPECT_LT(MillisecondsSince(start), 500);
        EXPECT_TRUE(QuitPosted);
        EXPECT_FALSE(PumpMessages());
    }
}

TEST(MusicStartThreaded, WaitSeesTheRowSetByAnotherThread) {
    ResetNullScreen();
    SetArguments(0, nullptr);
    InitFrameBuffer();
    InitDisplay();
    SetNullPlayStatus(0, 0, 0);
    MIDASstartup();
    PlayHandle = 1;
    std::thread player([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        SetNullPlayStatus(0, 0, 2);
    });
    const auto start = Clock::now();
    WaitForMusicStart();
    const int64_t waited = MillisecondsSince(start);
    player.join();
    EXPECT_GE(waited, 150);
    EXPECT_LT(waited, 1500);
    EXPECT_EQ(PlayStatus.row, 2u);
}

// Each call of the start-up and teardown sequence ends the show the same way when it fails.
TEST_F(MusicStart, FailureShowsTheLibraryTextAndExitsWithZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SetNullMusicFailure("MIDASloadModule", MusicErrorModuleMissing);
            StartMusic();
        },
        ::testing::ExitedWithCode(0),
        "Midas Sound Error: the music module \"system.xm\" was not found in the working "
        "directory");
    EXPECT_EXIT(
        {
            SetNullMusicFailure("MIDASinit", MusicErrorNoAudio);
            StartMusic();
        },
        ::testing::ExitedWithCode(0), "Midas Sound Error: no audio device could be opened");
    EXPECT_EXIT(
        {
            SetNullMusicFailure("MIDASloadModule", MusicErrorNotModule);
            StartMusic();
            std::fprintf(stderr, "not reached\n");
        },
        ::testing::ExitedWithCode(0), "Midas Sound Error: .*is not a tracker module");
}

// A module that stops yielding sound while the show waits for it is a damaged module.
TEST_F(MusicStart, AStalledModuleEndsTheWaitAsADamagedModule) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SetNullMusicStalled(true);
            WaitForMusicStart();
            std::fprintf(stderr, "not reached\n");
        },
        ::testing::ExitedWithCode(0), "Midas Sound Error: the music module .*is damaged");
}

// No sound device is no reason to stop: the show plays on silently and says so once; with
// "nosound" it plays silently by choice and says nothing.
TEST_F(MusicStart, WithoutADeviceOrWithNosoundTheSongPlaysSilently) {
    const char* nosound[] = {"nosound"};
    const struct {
        int argumentCount;
        const char* log;
        const char* said;
    } cases[] = {
        {0, "MIDASstartup MIDASinit MIDASstartBackgroundPlay MIDASloadModule",
         "no audio device: playing without sound\n"},
        {1, "MIDASstartup RequestSilentMusic MIDASinit MIDASstartBackgroundPlay MIDASloadModule", ""},
    };
    for (const auto& c : cases) {
        SetArguments(c.argumentCount, nosound);
        SetNullNoAudioDevice(true);
        testing::internal::CaptureStderr();
        StartMusic();
        const std::string said = testing::internal::GetCapturedStderr();
        SetNullNoAudioDevice(false);
        EXPECT_STREQ(NullMusicCallLog(), c.log);
        EXPECT_EQ(said, c.said);
        EXPECT_NE(MusicModule, nullptr);
    }
    SetArguments(0, nullptr);
}

TEST(MIDASgetErrorMessage, EveryCodeHasItsOwnText) {
    for (int code = 0; code < MusicErrorCount; code++) {
        const std::string text = MIDASgetErrorMessage(code);
        EXPECT_FALSE(text.empty()) << code;
        EXPECT_EQ(text.find('%'), std::string::npos) << code;
        for (int other = 0; other < code; other++)
            EXPECT_NE(text, MIDASgetErrorMessage(other)) << code << " " << other;
    }
    EXPECT_STREQ(MIDASgetErrorMessage(-1), "unknown music system error");
    EXPECT_STREQ(MIDASgetErrorMessage(MusicErrorCount), "unknown music system error");
}

}  // namespace
