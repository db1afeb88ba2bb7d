// Scene switching by song position, the scenes' common frame and the finale's fade, against the
// music test double.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/music_player.h"
#include "platform/screen_null.h"
#include "shell/display.h"
#include "shell/frame_clock.h"
#include "shell/music_start.h"
#include "core/text.h"
#include "show/timeline.h"

namespace {

// The scene's name in ShowScenes, "?" for anything else.
std::string NameOf(ClockCallback scene) {
    const int index = FindShowScene(scene);
    return index < 0 ? "?" : ShowScenes[index].name;
}

class Timeline : public ::testing::Test {
protected:
    void SetUp() override {
        ResetNullScreen();
        SetArguments(0, nullptr);
        InitFrameBuffer();
        InitDisplay();
        Letterbox = true;
        SetNullMusicFailure(nullptr, MusicErrorNone);
        SetNullPlayStatus(0, 0, 0);
        MIDASstartup();
        PlayHandle = 1;
        InitTimeline();
        DrawCallback.store(SceneIntroLogo);
    }
    // One pass of the clock loop's draw with the song at position and row.
    void Pass(uint32_t position, uint32_t row) {
        SetNullPlayStatus(position, 0, row);
        DrawCallback.load()();
    }
};

TEST_F(Timeline, SwitchTableFromTheFirstScene) {
    // Each row of the table fires from any scene; the position test is equality and the row test
    // is "at least".
    const struct {
        uint32_t position, row;
        const char* want;
    } cases[] = {
        {0, 0, "intro-logo"},   {4, 63, "intro-logo"},      {5, 0, "credits"},      {5, 63, "credits"},
        {6, 0, "intro-logo"},   {13, 7, "second-logo"},     {17, 0, "shrooms"},     {29, 1, "land"},
        {49, 40, "title"},      {60, 0, "intro-logo"},      {60, 31, "intro-logo"}, {60, 32, "greetings"},
        {60, 255, "greetings"}, {68, 31, "intro-logo"},     {68, 32, "finale"},     {61, 32, "intro-logo"},
        {69, 40, "intro-logo"}, {0x10005, 0, "intro-logo"},
    };
    for (const auto& c : cases) {
        InitTimeline();
        DrawCallback.store(SceneIntroLogo);
        SceneTime = 77;
        Pass(c.position, c.row);
        EXPECT_EQ(NameOf(DrawCallback.load()), c.want) << c.position << "/" << c.row;
        EXPECT_EQ(SceneTime, std::string(c.want) == "intro-logo" ? 77 : 0) << c.position << "/" << c.row;
    }
}

TEST_F(Timeline, WholeSongVisitsTheScenesInOrderAndALoopChangesNothing) {
    // The rows around the row condition, and the first and last.
    const uint32_t rows[] = {0, 1, 31, 32, 33, 63};
    std::vector<std::string> seen{NameOf(DrawCallback.load())};
    for (int loop = 0; loop < 2; loop++) {
        for (uint32_t position = 0; position < 72; position++) {
            for (uint32_t row : rows) {
                Pass(position, row);
                AdvanceSceneTime();
                if (NameOf(DrawCallback.load()) != seen.back()) seen.push_back(NameOf(DrawCallback.load()));
            }
        }
    }
    const std::vector<std::string> want = {"intro-logo", "credits", "second-logo", "shrooms",
                                           "land",       "title",   "greetings",   "finale"};
    EXPECT_EQ(seen, want);
    for (bool flag : SceneSwitched) EXPECT_TRUE(flag);
    // The second time round no row fired, so the finale's time ran on from its start.
    EXPECT_EQ(SceneTime, 72 * 6 * 2 - (68 * 6 + 3));
}

TEST_F(Timeline, OnceFlagsKeepAFiredRowFromFiringAgain) {
    Pass(5, 0);
    ASSERT_EQ(NameOf(DrawCallback.load()), "credits");
    SceneTime = 40;
    Pass(13, 0);
    ASSERT_EQ(NameOf(DrawCallback.load()), "second-logo");
    SceneTime = 90;
    Pass(5, 0);  // the song jumps back
    EXPECT_EQ(NameOf(DrawCallback.load()), "second-logo");
    EXPECT_EQ(SceneTime, 90);
    // A row not yet fired can still take the show backwards in the table.
    Pass(49, 0);
    EXPECT_EQ(NameOf(DrawCallback.load()), "title");
    Pass(17, 0);
    EXPECT_EQ(NameOf(DrawCallback.load()), "shrooms");
}

TEST_F(Timeline, TheSwitchingSceneDrawsOnceMoreAtTimeZero) {
    SceneTime = 500;
    const int32_t framesBefore = FrameCount;
    const int statusBefore = NullStatusCallCount();
    Pass(5, 3);
    // The intro made the switch and presented its own frame; the credits draw from the next pass.
    EXPECT_EQ(FrameCount, framesBefore + 1);
    EXPECT_EQ(NullStatusCallCount(), statusBefore + 1);
    EXPECT_EQ(NameOf(DrawCallback.load()), "credits");
    EXPECT_EQ(SceneTime, 0);
    AdvanceSceneTime();
    Pass(5, 4);
    EXPECT_EQ(FrameCount, framesBefore + 2);
    EXPECT_EQ(SceneTime, 1);
}

TEST_F(Timeline, EveryScenePresentsALetterboxedFrame) {
    for (const ShowScene& entry : ShowScenes) {
        // The scene draws inside the view only: the bars stay black.
        for (int i = 0; i < FrameWidth * FrameHeight; i++) FrameBuffer.pixels[i] = 0;
        const uint16_t* frameStart = FrameBuffer.pixels;
        SetNullPlayStatus(0, 0, 0);
        entry.routine();
        EXPECT_EQ(FrameBuffer.pixels, frameStart) << entry.name;
        EXPECT_EQ(FrameBuffer.height, FrameHeight) << entry.name;
        ASSERT_EQ(NullScreen.lastFrame.size(), static_cast<size_t>(FrameWidth * FrameHeight));
        int lit = 0;
        for (int i = 0; i < FrameWidth * 60; i++)
            lit += (NullScreen.lastFrame[i] != 0) + (NullScreen.lastFrame[420 * FrameWidth + i] != 0);
        EXPECT_EQ(lit, 0) << entry.name;
    }
}

TEST_F(Timeline, FinaleFadesTwentyFourChannelsOverItsFirstTicks) {
    const struct {
        int32_t tick;
        int want;  // level of every channel 0..23; -1: no call made
    } cases[] = {{0, 63},  {3, 63},  {4, 62},  {5, 62},   {100, 38},
                 {251, 1}, {252, 0}, {254, 0}, {255, -1}, {1000, -1}};
    for (const auto& c : cases) {
        MIDASstartup();  // clears the fade records
        SceneTime = c.tick;
        SceneFinale();
        EXPECT_EQ(NullFadeCallCount(), c.want < 0 ? 0 : 24) << c.tick;
        for (uint32_t channel = 0; channel < 24; channel++)
            EXPECT_EQ(NullFadeLevel(channel), c.want) << c.tick << " channel " << channel;
        EXPECT_EQ(NullFadeLevel(24), -1) << c.tick;
    }
}

TEST_F(Timeline, FinaleFadesFromTheFirstPassAfterItsSwitch) {
    // The title makes the switch and draws once more without touching the music.
    DrawCallback.store(SceneTitle);
    Pass(68, 32);
    EXPECT_EQ(NullFadeCallCount(), 0);
    Pass(68, 33);
    EXPECT_EQ(NullFadeLevel(0), 63);
}

}  // namespace

// A scene left to loop for 414 days reaches the largest SceneTime: there it stays (it once
// overflowed, undefined, to a negative time).
TEST_F(Timeline, SceneTimeHoldsAtItsLargestValue) {
    SceneTime = INT32_MAX - 2;
    TickCallback.store(AdvanceSceneTime);
    TickEnabled.store(true);
    DrawEnabled.store(false);
    LastTickTime = 1000;
    RunClockPass(1000 + 5 * 16);  // five ticks
    EXPECT_EQ(SceneTime, INT32_MAX);
    TickEnabled.store(false);
}
