// The music system over libxmp and SDL audio: what it reports against the time a module of known
// tempo reaches each row, channel fades in the rendered samples, the loading rules and error
// texts, and the audio thread at work.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "lib/xm_writer.h"
#include "platform/music_player.h"
#include "shell/frame_clock.h"
#include "shell/music_start.h"
#include "show/timeline.h"
#include "common/fixtures.h"
#include "common/temp_folder.h"

namespace {

namespace fs = std::filesystem;

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A music system started for offline rendering (no device), torn down at the end of the test.
class Music : public ::testing::Test {
protected:
    TempFolder folder{"music"};
    MIDASmodule module = nullptr;
    MIDASmodulePlayHandle play = 0;

    void SetUp() override {
        MIDASstartup();
        ASSERT_TRUE(MIDASinit()) << MIDASgetErrorMessage(MIDASgetLastError());
    }
    void TearDown() override { MIDASclose(); }
    // Loads and starts the module; the test then renders it with RenderMusic.
    void Play(const XmModule& xm, bool loop = true) {
        const std::string path = (folder / "system.xm").string();
        ASSERT_TRUE(WriteXmFile(xm, path.c_str()));
        PlayFile(path, loop);
    }
    void PlayFile(const std::string& path, bool loop = true) {
        module = MIDASloadModule(path.c_str());
        ASSERT_NE(module, nullptr) << MIDASgetErrorMessage(MIDASgetLastError());
        play = MIDASplayModule(module, loop);
        ASSERT_NE(play, 0u);
    }
    std::vector<int16_t> Render(int frames) {
        std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
        EXPECT_TRUE(RenderMusic(out.data(), frames));
        return out;
    }
    void Stop() {
        EXPECT_TRUE(MIDASstopModule(play));
        EXPECT_TRUE(MIDASfreeModule(module));
    }
};

TEST_F(Music, ReportsEachRowFromTheSampleItsTickStarts) {
    // A tick lasts 2.5 / BPM seconds: 120000 / BPM sample frames at 48 kHz.
    const struct { int speed, bpm; } tempos[] = {{6, 125}, {3, 150}, {1, 200}, {4, 100}};
    for (const auto& tempo : tempos) {
        SCOPED_TRACE(testing::Message() << "speed " << tempo.speed << " bpm " << tempo.bpm);
        Play(MakeTestModule(3, tempo.speed, tempo.bpm));
        const uint64_t rowFrames = static_cast<uint64_t>(tempo.speed) * 120000 / tempo.bpm;
        Render(static_cast<int>(rowFrames * (64 * 2 + 10)));
        const struct {
            uint32_t position, row;
        } places[] = {{0, 0}, {0, 1}, {0, 31}, {0, 32}, {0, 63}, {1, 0}, {1, 32}, {2, 5}};
        for (const auto& place : places) {
            const uint64_t first = (place.position * 64 + place.row) * rowFrames;
            MIDASplayStatus status{};
            ASSERT_TRUE(MusicStatusAtSample(first, &status)) << first;
            EXPECT_EQ(status.position, place.position) << first;
            EXPECT_EQ(status.row, place.row) << first;
            EXPECT_EQ(status.pattern, place.position) << first;  // pattern n at position n
            ASSERT_TRUE(MusicStatusAtSample(first + rowFrames - 1, &status));
            EXPECT_EQ(status.row, place.row) << first + rowFrames - 1;
            if (first > 0) {
                ASSERT_TRUE(MusicStatusAtSample(first - 1, &status));
                EXPECT_EQ((status.position * 64 + status.row) + 1, place.position * 64 + place.row);
            }
        }
        // Not rendered yet: no answer.
        MIDASplayStatus status{};
        EXPECT_FALSE(MusicStatusAtSample(RenderedMusicSamples(), &status));
        // Without a device the status is that of the last rendered sample.
        ASSERT_TRUE(MIDASgetPlayStatus(play, &status));
        EXPECT_EQ(status.position, 2u);
        EXPECT_EQ(status.row, 9u);
        Stop();
    }
}

TEST_F(Music, LoopsToTheRestartPositionOrStopsWithoutLoop) {
    XmModule xm = MakeTestModule(3, 1, 200);  // 600 frames a row, 38,400 a pattern
    xm.restart = 1;
    Play(xm);
    Render(38400 * 3 + 600 * 5);
    MIDASplayStatus status{};
    ASSERT_TRUE(MusicStatusAtSample(38400 * 3 + 600 * 4, &status));
    EXPECT_EQ(status.position, 1u);
    EXPECT_EQ(status.row, 4u);
    Stop();

    Play(xm, false);
    const std::vector<int16_t> out = Render(38400 * 3 + 9600);
    int loudTail = 0;
    for (size_t i = static_cast<size_t>(38400 * 3 + 4800) * 2; i < out.size(); i++) loudTail += out[i] != 0;
    EXPECT_EQ(loudTail, 0);
    Stop();
}

// Two channels with tones of their own; channel 0 can be left out.
XmModule TwoTones(bool withChannelZero) {
    XmModule xm;
    xm.channels = 2;
    xm.speed = 6;
    xm.bpm = 125;
    xm.orders = {0};
    XmPattern pattern;
    pattern.rows = 64;
    pattern.cells.resize(128);
    if (withChannelZero) pattern.cells[0] = XmCell{49, 1, 0, 0, 0};
    pattern.cells[1] = XmCell{56, 2, 0, 0, 0};
    xm.patterns = {pattern};
    XmInstrument low, high;
    low.samples.push_back(MakeSineSample(256, 64, 20000, true));
    high.samples.push_back(MakeSineSample(240, 40, 25, false));
    xm.instruments = {low, high};
    return xm;
}

double Energy(const std::vector<int16_t>& samples, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from * 2; i < to * 2; i++) sum += static_cast<double>(samples[i]) * samples[i];
    return sum;
}

TEST_F(Music, FadeZeroSilencesOneChannelFromTheNextTick) {
    constexpr int Tick = 960;
    Play(TwoTones(false));
    const std::vector<int16_t> without = Render(Tick * 40);
    Stop();
    Play(TwoTones(true));
    const std::vector<int16_t> unfaded = Render(Tick * 40);
    Stop();

    Play(TwoTones(true));
    std::vector<int16_t> with = Render(Tick * 10 + 100);  // stops inside tick 10
    ASSERT_GT(Energy(with, Tick * 5, Tick * 10), 4 * Energy(without, Tick * 5, Tick * 10));
    ASSERT_TRUE(MIDASfadeMusicChannel(play, 0, 0));
    const std::vector<int16_t> rest = Render(Tick * 30 - 100);
    with.insert(with.end(), rest.begin(), rest.end());
    // Tick 10 was rendered before the fade and is heard whole.
    for (size_t i = 0; i < Tick * 11 * 2; i++) ASSERT_EQ(with[i], unfaded[i]) << i / 2;
    // From tick 11 on only channel 1 is heard, after the mixer's short ramp against clicks.
    size_t lastDifferent = 0;
    for (size_t i = Tick * 11 * 2; i < with.size(); i++)
        if (with[i] != without[i]) lastDifferent = i / 2;
    EXPECT_LT(lastDifferent, Tick * 11 + Tick / 4);
    EXPECT_GT(Energy(with, Tick * 12, Tick * 40), 0.0);  // channel 1 plays on
    Stop();
}

TEST_F(Music, FadeLevelsScaleTheChannel) {
    constexpr int Tick = 960;
    XmModule xm = TwoTones(true);
    xm.patterns[0].cells[1] = XmCell{};  // channel 0 alone
    Play(xm);
    const std::vector<int16_t> full = Render(Tick * 20);
    Stop();
    const struct {
        uint32_t fade;
        double amplitude;  // against level 63
    } cases[] = {{63, 1.0}, {200, 1.0}, {32, 0.51}, {16, 0.25}, {1, 0.02}};
    for (const auto& c : cases) {
        Play(xm);
        ASSERT_TRUE(MIDASfadeMusicChannel(play, 0, c.fade));
        const std::vector<int16_t> faded = Render(Tick * 20);
        const double ratio =
            std::sqrt(Energy(faded, Tick * 2, Tick * 20) / Energy(full, Tick * 2, Tick * 20));
        EXPECT_NEAR(ratio, c.amplitude, 0.02) << c.fade;
        Stop();
    }
    Play(xm);
    EXPECT_FALSE(MIDASfadeMusicChannel(play, MaxMusicChannels, 0));
    EXPECT_FALSE(MIDASfadeMusicChannel(play + 1, 0, 0));
    Stop();
}

TEST_F(Music, LoadsTheExactNameFirstThenAnyAsciiCase) {
    const std::string valid = (folder / "valid.xm").string();
    ASSERT_TRUE(WriteTestModule(valid.c_str(), 1, 6, 125));
    fs::copy_file(valid, folder / "SyStEm.Xm");
    module = MIDASloadModule((folder / "system.xm").string().c_str());
    ASSERT_NE(module, nullptr) << MIDASgetErrorMessage(MIDASgetLastError());
    ASSERT_TRUE(MIDASfreeModule(module));

    // The exact name wins over a differently cased, broken file.
    fs::copy_file(valid, folder / "system.xm");
    WriteBytes(folder / "SYSTEM.XM", "no module here");
    module = MIDASloadModule((folder / "system.xm").string().c_str());
    ASSERT_NE(module, nullptr) << MIDASgetErrorMessage(MIDASgetLastError());
    ASSERT_TRUE(MIDASfreeModule(module));

    // A plain name is looked up in the working directory.
    const fs::path before = fs::current_path();
    fs::remove(folder / "system.xm");
    fs::remove(folder / "SYSTEM.XM");
    fs::current_path(folder);
    module = MIDASloadModule("system.xm");
    fs::current_path(before);
    ASSERT_NE(module, nullptr) << MIDASgetErrorMessage(MIDASgetLastError());
    ASSERT_TRUE(MIDASfreeModule(module));
}

TEST_F(Music, LoadFailuresSayWhatToDo) {
    const std::string path = (folder / "system.xm").string();
    std::string truncated;
    {
        const std::vector<uint8_t> bytes = WriteXm(MakeTestModule(4, 6, 125));
        truncated.assign(bytes.begin(), bytes.begin() + 400);
    }
    const struct {
        const char* what;
        std::string contents;  // "" and folder: a folder of that name; "-": no file
        int code;
        const char* text;
    } cases[] = {
        {"missing", "-", MusicErrorModuleMissing, "was not found in the working directory"},
        {"empty", "", MusicErrorNotModule, "is not a tracker module"},
        {"text", "just some words, not music at all, long enough to look at", MusicErrorNotModule,
         "is not a tracker module"},
        {"truncated", truncated, MusicErrorModuleDamaged, "is damaged"},
        {"folder", "folder", MusicErrorModuleUnreadable, "cannot be read"},
    };
    for (const auto& c : cases) {
        std::error_code ignored;
        fs::remove_all(path, ignored);
        if (c.contents == "folder") {
            fs::create_directory(path);
        } else if (c.contents != "-") {
            WriteBytes(path, c.contents);
        }
        EXPECT_EQ(MIDASloadModule(path.c_str()), nullptr) << c.what;
        EXPECT_EQ(MIDASgetLastError(), c.code) << c.what;
        const std::string text = MIDASgetErrorMessage(MIDASgetLastError());
        EXPECT_NE(text.find(c.text), std::string::npos) << c.what << ": " << text;
        EXPECT_NE(text.find("system.xm"), std::string::npos) << c.what << ": " << text;
    }
}

TEST_F(Music, HandlesThatWereNotHandedOutAreRefused) {
    MIDASplayStatus status{};
    EXPECT_EQ(MIDASplayModule(nullptr, true), 0u);
    EXPECT_EQ(MIDASgetLastError(), MusicErrorBadHandle);
    EXPECT_FALSE(MIDASgetPlayStatus(7, &status));
    EXPECT_FALSE(MIDASstopModule(7));
    EXPECT_FALSE(MIDASfreeModule(&status));
    Play(MakeTestModule(1, 6, 125));
    EXPECT_EQ(MIDASplayModule(module, true), 0u);
    EXPECT_EQ(MIDASgetLastError(), MusicErrorBusy);
    EXPECT_EQ(MIDASloadModule((folder / "system.xm").string().c_str()), nullptr);
    EXPECT_EQ(MIDASgetLastError(), MusicErrorBusy);
    Stop();
    EXPECT_FALSE(MIDASstopModule(play));
}

// Without a sound device (no such driver; a driver without a card) and with the silent output
// asked for, the song is consumed at the real rate, so the show keeps its time; only a fall-back
// is flagged, and the sound library's own lines about the missing card are not printed.
TEST(MusicThreadedSilent, WithoutADeviceRowsStillFollowTheClock) {
    const TempFolder folder("music");
    const std::string modulePath = (folder / "system.xm").string();
    // Speed 1 at BPM 125: a row every 20 ms.
    ASSERT_TRUE(WriteXmFile(MakeTestModule(2, 1, 125), modulePath.c_str()));
    const char* saved = std::getenv("SDL_AUDIODRIVER");
    const std::string previous = saved != nullptr ? saved : "";
    const struct {
        const char* driver;
        bool requestSilence;
    } cases[] = {{"no-such-driver", false}, {"alsa", false}, {"dummy", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.driver);
        setenv("SDL_AUDIODRIVER", c.driver, 1);
        setenv("ALSA_CARD", "yrd_no_such_card", 1);
        testing::internal::CaptureStderr();
        MIDASstartup();
        if (c.requestSilence) RequestSilentMusic();
        const bool up = MIDASinit() && MIDASstartBackgroundPlay(0);
        const std::string said = testing::internal::GetCapturedStderr();
        unsetenv("ALSA_CARD");
        ASSERT_TRUE(up) << MIDASgetErrorMessage(MIDASgetLastError());
        EXPECT_EQ(MusicFellBackToSilence(), !c.requestSilence);
        EXPECT_EQ(said, "");
        const MIDASmodule module = MIDASloadModule(modulePath.c_str());
        ASSERT_NE(module, nullptr);
        const MIDASmodulePlayHandle play = MIDASplayModule(module, true);
        const auto start = std::chrono::steady_clock::now();
        int64_t row25 = -1;
        while (row25 < 0) {
            MIDASplayStatus status{};
            ASSERT_TRUE(MIDASgetPlayStatus(play, &status));
            const int64_t elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - start)
                                        .count();
            if (status.position * 64 + status.row >= 25) row25 = elapsed;
            ASSERT_LT(elapsed, 3000) << "the song did not reach row 25";
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_GE(row25, 450);
        EXPECT_LE(row25, 750);
        EXPECT_TRUE(MIDASclose());
    }
    setenv("SDL_AUDIODRIVER", previous.c_str(), 1);
    if (saved == nullptr) unsetenv("SDL_AUDIODRIVER");
}

TEST(StartMusic, AMissingOrBrokenModuleEndsTheShowWithTheTextAndCodeZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const TempFolder folder("music");
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    EXPECT_EXIT(StartMusic(), ::testing::ExitedWithCode(0),
                "Midas Sound Error: the music module \"system.xm\" was not found in the working "
                "directory");
    WriteBytes(folder / "SYSTEM.XM", "");
    EXPECT_EXIT(StartMusic(), ::testing::ExitedWithCode(0),
                "Midas Sound Error: the music module \"SYSTEM.XM\" is not a tracker module");
    fs::current_path(before);
}

TEST_F(Music, FixtureModulesPlay) {
    const fs::path fixtures = FixturesFolder() / "xm";
    if (!fs::exists(fixtures)) GTEST_SKIP() << NoFixturesAt(fixtures);
    // Restart position 1: after its two orders the song goes on from order 1, never order 0.
    PlayFile((fixtures / "openmpt_test.xm").string());
    std::vector<uint32_t> positions;
    int rowWraps = 0;
    uint32_t lastRow = 0;
    for (int step = 0; step < 4000; step++) {
        Render(480);
        MIDASplayStatus status{};
        ASSERT_TRUE(MIDASgetPlayStatus(play, &status));
        if (positions.empty() || positions.back() != status.position) positions.push_back(status.position);
        if (status.position == 1 && status.row < lastRow) rowWraps++;
        lastRow = status.row;
    }
    EXPECT_EQ(positions, (std::vector<uint32_t>{0, 1}));
    EXPECT_GE(rowWraps, 2);
    Stop();

    // Modules with sound in them (the two above have silent samples) are heard.
    for (const char* name :
         {"libxmp_stereo.xm", "libxmp_pattern_loop_mpt.xm", "libxmp_pattern_jump_ft2_break.xm"}) {
        PlayFile((fixtures / name).string());
        const std::vector<int16_t> out = Render(48000 * 3);
        size_t loud = 0;
        for (int16_t value : out) loud += value != 0;
        EXPECT_GT(loud, out.size() / 10) << name;
        Stop();
    }

    // A real damaged module: an instrument header size the format does not allow.
    EXPECT_EQ(MIDASloadModule((fixtures / "libxmp_f-load_xm_invalid_instsize.xm").string().c_str()), nullptr);
    EXPECT_EQ(MIDASgetLastError(), MusicErrorModuleDamaged);
}

// No channels, and an order list whose first entry names a pattern the module does not have:
// libxmp loads it and then renders every tick empty.
XmModule ModuleWithoutSound() {
    XmModule xm = MakeTestModule(2, 6, 125);
    xm.channels = 0;
    xm.orders = {5, 0};
    return xm;
}

// Regression: such a module made the renderer ask for the next tick for ever: the song never
// advanced, the audio callback never returned, and stopping the module waited on it for good.
TEST_F(Music, AModuleThatYieldsNoSoundIsReportedDamaged) {
    Play(ModuleWithoutSound());
    EXPECT_FALSE(MusicModuleStalled());
    const std::vector<int16_t> out = Render(48000);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t v) { return v == 0; }));
    EXPECT_TRUE(MusicModuleStalled());
    EXPECT_EQ(MIDASgetLastError(), MusicErrorModuleDamaged);
    EXPECT_NE(std::string(MIDASgetErrorMessage(MusicErrorModuleDamaged)).find("system.xm\" is damaged"),
              std::string::npos)
        << MIDASgetErrorMessage(MusicErrorModuleDamaged);
    Stop();

    // A module of sound is never taken for one, even with its channels faded out.
    Play(MakeTestModule(2, 1, 255));
    MIDASfadeMusicChannel(play, 0, 0);
    MIDASfadeMusicChannel(play, 1, 0);
    Render(48000 * 4);
    EXPECT_FALSE(MusicModuleStalled());
    Stop();
}

TEST_F(Music, TheTimelineSwitchesScenesAtTheRowsThePlayerReports) {
    // 70 orders of 64 rows at speed 1, BPM 255: about 470.6 sample frames a row. Each pass renders
    // about one row and lets the timeline look at the status, as the clock thread would.
    Play(MakeTestModule(70, 1, 255));
    PlayHandle = play;
    InitTimeline();
    DrawCallback.store(SceneIntroLogo);
    struct Switch {
        ClockCallback scene;
        uint32_t position, row;
    };
    std::vector<Switch> switches;
    for (int pass = 0; pass < 70 * 64 + 200; pass++) {
        Render(470);
        const ClockCallback before = DrawCallback.load();
        SceneTime = 5;
        SwitchScene();
        if (DrawCallback.load() != before) {
            switches.push_back({DrawCallback.load(), PlayStatus.position, PlayStatus.row});
            EXPECT_EQ(SceneTime, 0);
        }
    }
    // Every scene after the first, in order, on the first row its switch accepts.
    ASSERT_EQ(switches.size(), static_cast<size_t>(SceneSwitchCount));
    for (size_t i = 0; i < switches.size(); i++) {
        const ShowScene& want = ShowScenes[i + 1];
        EXPECT_EQ(switches[i].scene, want.routine) << want.name;
        EXPECT_EQ(switches[i].position, want.position) << want.name;
        EXPECT_EQ(switches[i].row, want.firstRow) << want.name;
    }
    PlayHandle = 0;
    Stop();
}

// The device plays on SDL's own thread; status queries and fades come from another one.
class MusicThreaded : public Music {
protected:
    void SetUp() override {
        Music::SetUp();
        ASSERT_TRUE(MIDASstartBackgroundPlay(0)) << MIDASgetErrorMessage(MIDASgetLastError());
    }
};

TEST_F(MusicThreaded, ReportedRowsFollowTheClock) {
    // Speed 1 at BPM 125: a row every 20 ms.
    Play(MakeTestModule(2, 1, 125));
    const auto start = std::chrono::steady_clock::now();
    int64_t row25 = -1;
    uint32_t last = 0;
    while (row25 < 0) {
        MIDASplayStatus status{};
        ASSERT_TRUE(MIDASgetPlayStatus(play, &status));
        const uint32_t place = status.position * 64 + status.row;
        EXPECT_GE(place, last);  // what is heard never goes back in this song
        last = place;
        const int64_t elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count();
        if (place >= 25) row25 = elapsed;
        ASSERT_LT(elapsed, 3000) << "the song did not reach row 25";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Row 25 starts 500 ms into the song and is heard one device buffer (21 ms) later.
    EXPECT_GE(row25, 450);
    EXPECT_LE(row25, 750);
    Stop();
}

TEST_F(MusicThreaded, StatusAndFadesFromAnotherThreadWhileItPlays) {
    Play(MakeTestModule(4, 1, 255));
    std::atomic<bool> done{false};
    std::atomic<int> queries{0};
    std::thread clock([&] {
        uint32_t level = 63;
        while (!done.load()) {
            MIDASplayStatus status{};
            MIDASgetPlayStatus(play, &status);
            MIDASfadeMusicChannel(play, level % 2, level);
            level = level == 0 ? 63 : level - 1;
            queries.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    done.store(true);
    clock.join();
    EXPECT_GT(queries.load(), 100);
    EXPECT_GT(RenderedMusicSamples(), 4800u);
    Stop();
    EXPECT_TRUE(MIDASstopBackgroundPlay());
}

// The same module on the device's thread: noticed within a bounded number of ticks, and the
// module stops at once.
TEST_F(MusicThreaded, AModuleThatYieldsNoSoundStopsPromptly) {
    Play(ModuleWithoutSound());
    const auto start = std::chrono::steady_clock::now();
    while (!MusicModuleStalled() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(MusicModuleStalled());
    Stop();
    EXPECT_TRUE(MIDASstopBackgroundPlay());
}

TEST(MusicThreadedDisk, TheDeviceGetsTheSameSamplesAsOfflineRendering) {
    const TempFolder folder("music");
    const std::string modulePath = (folder / "system.xm").string();
    ASSERT_TRUE(WriteTestModule(modulePath.c_str(), 2, 2, 150));

    // Offline first.
    MIDASstartup();
    ASSERT_TRUE(MIDASinit());
    MIDASmodule module = MIDASloadModule(modulePath.c_str());
    ASSERT_NE(module, nullptr);
    MIDASmodulePlayHandle play = MIDASplayModule(module, true);
    std::vector<int16_t> offline(48000 * 2);
    ASSERT_TRUE(RenderMusic(offline.data(), 48000));
    MIDASclose();

    // Then through SDL's disk driver, which writes what the callback hands it to a file.
    const char* saved = std::getenv("SDL_AUDIODRIVER");
    const std::string previous = saved != nullptr ? saved : "";
    const std::string rawPath = (folder / "out.raw").string();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", rawPath.c_str(), 1);
    MIDASstartup();
    const bool up = MIDASinit() && MIDASstartBackgroundPlay(0);
    if (saved != nullptr) setenv("SDL_AUDIODRIVER", previous.c_str(), 1);
    ASSERT_TRUE(up) << MIDASgetErrorMessage(MIDASgetLastError());
    module = MIDASloadModule(modulePath.c_str());
    play = MIDASplayModule(module, true);
    ASSERT_NE(play, 0u);
    const auto start = std::chrono::steady_clock::now();
    while (RenderedMusicSamples() < 48000 &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(MIDASstopModule(play));
    EXPECT_TRUE(MIDASfreeModule(module));
    EXPECT_TRUE(MIDASstopBackgroundPlay());
    EXPECT_TRUE(MIDASclose());

    std::ifstream raw(rawPath, std::ios::binary);
    std::vector<int16_t> device(offline.size());
    raw.read(reinterpret_cast<char*>(device.data()), static_cast<std::streamsize>(device.size() * 2));
    // The device file starts with silence until the module plays; find the song's start.
    size_t lead = 0;
    while (lead < device.size() && device[lead] == 0) lead++;
    size_t songLead = 0;
    while (songLead < offline.size() && offline[songLead] == 0) songLead++;
    ASSERT_GE(lead, songLead);
    const size_t offset = lead - songLead;
    ASSERT_EQ(offset % 2, 0u);
    const size_t compared = std::min<size_t>(device.size() - offset, 24000 * 2);
    ASSERT_GT(compared, 4800u) << "the device file is too short";
    for (size_t i = 0; i < compared; i++) ASSERT_EQ(device[offset + i], offline[i]) << i;
}

}  // namespace
