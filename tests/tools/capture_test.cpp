// yrd-capture run as a program: repeatable captures, scene switches on the music's positions,
// frame shapes, video files, and the errors of bad use.
#include <gtest/gtest.h>
#if defined(YRD_HAVE_OPENMPT)
#include <libopenmpt/libopenmpt.h>
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lib/files.h"
#include "lib/pcx_writer.h"
#include "lib/png_writer.h"
#include "lib/tga_writer.h"
#include "lib/xm_writer.h"
#include "lib/zip_writer.h"
#include "common/programs.h"
#include "common/temp_folder.h"
#include "make_data/music.h"
#include "show/timeline.h"

namespace {

namespace fs = std::filesystem;

// The scene switches of a capture's log, without its first line, which names the fast paths'
// tiers ("# kernels: cross-fade avx2, ...") and differs from processor to processor.
std::string ReadSwitches(const fs::path& log) {
    const std::string text = ReadText(log);
    if (text.rfind("# kernels: ", 0) != 0) return "no kernel line: " + text;
    const size_t end = text.find('\n');
    return end == std::string::npos ? text : text.substr(end + 1);
}

// The scene switches after the first: the order position and row each fires at.
struct SwitchRow {
    int position, firstRow;
    const char* scene;
};
const std::vector<SwitchRow> SwitchTable = [] {
    std::vector<SwitchRow> rows;
    for (int i = 1; i < ShowSceneCount; i++)
        rows.push_back({static_cast<int>(ShowScenes[i].position), static_cast<int>(ShowScenes[i].firstRow),
                        ShowScenes[i].name});
    return rows;
}();

// Runs yrd-capture in folder with the arguments; environment entries are added ("PATH=...").
ProgramRun Capture(const fs::path& folder, std::vector<std::string> arguments,
                   std::vector<std::string> environment = {}) {
    return RunProcess(YRD_CAPTURE_BINARY, folder, std::move(arguments),
                      {.environment = std::move(environment)});
}

TempFolder MakeFolder(const std::string& name) { return TempFolder("capture_" + name); }

std::vector<uint8_t> Bytes(const fs::path& path) {
    std::vector<uint8_t> bytes;
    ReadWholeFile(path.string(), bytes);
    return bytes;
}

// The names in a folder, hidden ones included.
std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

std::string FrameName(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "%06d.png", index);
    return name;
}

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* At(int x, int y) const { return rgb.data() + (static_cast<size_t>(y) * width + x) * 3; }
};

Picture ReadFrame(const fs::path& path) {
    Picture p;
    EXPECT_TRUE(ReadPngRgb(path.string(), &p.width, &p.height, p.rgb)) << path;
    return p;
}

// The sample frames of a 48 kHz stereo 16-bit WAV written by the capture (a 44-byte header).
std::vector<uint8_t> WavData(const fs::path& path) {
    std::vector<uint8_t> bytes = Bytes(path);
    EXPECT_GE(bytes.size(), 44u) << path;
    if (bytes.size() < 44) return {};
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ(bytes[22], 2);  // channels
    EXPECT_EQ(bytes[24] | bytes[25] << 8, 48000 & 0xFFFF);
    return std::vector<uint8_t>(bytes.begin() + 44, bytes.end());
}

}  // namespace

TEST(Capture, SameSpanGivesIdenticalFramesAndSoundAndALaterStartCarriesTheState) {
    const TempFolder folder = MakeFolder("repeat");
    ASSERT_TRUE(WriteTestModule((folder / "system.xm").c_str(), 4, 3, 125));
    for (const char* out : {"a/", "b/"}) {
        const ProgramRun run = Capture(folder, {"--length", "0.5", "--start", "0.25", "--fps", "30", out});
        ASSERT_EQ(run.exitCode, 0) << run.errors;
    }
    const ProgramRun whole = Capture(folder, {"--length", "1", "--fps", "30", "whole/"});
    ASSERT_EQ(whole.exitCode, 0) << whole.errors;

    // 15 frames and 0.5 s of sound, the same bytes both times.
    std::set<std::string> expected = {"music.wav"};
    for (int i = 0; i < 15; i++) expected.insert(FrameName(i));
    EXPECT_EQ(Names(folder / "a"), expected);
    for (const std::string& name : expected)
        EXPECT_EQ(Bytes(folder / "a" / name), Bytes(folder / "b" / name)) << name;
    const std::vector<uint8_t> sound = WavData(folder / "a" / "music.wav");
    EXPECT_EQ(sound.size(), 24000u * 4);
    bool audible = false;
    for (uint8_t b : sound) audible = audible || b != 0;
    EXPECT_TRUE(audible);

    // Starting at 0.25 s writes what the capture from 0 wrote from its frame 7 (0.25 s at 30 fps
    // rounds to 7.5 -> 8) on: frames and sound alike.
    for (int i = 0; i < 15; i++) {
        EXPECT_EQ(Bytes(folder / "a" / FrameName(i)), Bytes(folder / "whole" / FrameName(i + 8))) << i;
    }
    const std::vector<uint8_t> wholeSound = WavData(folder / "whole" / "music.wav");
    ASSERT_EQ(wholeSound.size(), 48000u * 4);
    EXPECT_TRUE(std::equal(sound.begin(), sound.end(), wholeSound.begin() + 8 * 1600 * 4));
}

TEST(Capture, SceneSwitchesFallOnTheFramesWhereTheMusicReachesEachRow) {
    // 70 order positions of 64 rows, one tick per row at 250 BPM: a row every 480 sample frames
    // (10 ms), so order position p, row r starts at sample frame (64 p + r) * 480, heard at
    // millisecond 10 (64 p + r). The switch comes on that millisecond's pass; at 10 frames per
    // second the frame that shows it first is the next at or after it.
    const TempFolder folder = MakeFolder("switches");
    ASSERT_TRUE(WriteTestModule((folder / "system.xm").c_str(), 70, 1, 250));
    const ProgramRun run = Capture(folder, {"--fps", "10", "--band", "--log", "switches.txt", "out/"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;

    // The clock ticks at 17, 33, 49 ... ms (every 16 ms once 17 have passed): the count at t ms.
    auto ticksAt = [](long long ms) { return ms >= 1 ? static_cast<int>((ms - 1) / 16) : 0; };
    std::ostringstream expected;
    expected << "# frame tick position row scene\n";
    long long finaleMs = 0;
    for (const auto& row : SwitchTable) {
        const int songRow = 64 * row.position + row.firstRow;
        const long long frame = (songRow + 9) / 10;  // the first frame at or past that row
        expected << frame << " " << ticksAt(songRow * 10) << " " << row.position << " " << row.firstRow << " "
                 << row.scene << "\n";
        finaleMs = songRow * 10;
    }
    EXPECT_EQ(ReadSwitches(folder / "switches.txt"), expected.str());

    // By default the capture holds the finale's plain picture for 5 s from the first frame at
    // which it has counted 255 ticks; the song itself ended (and looped) before that.
    long long plain = (finaleMs + 99) / 100;
    while (ticksAt(plain * 100) - ticksAt(finaleMs) < 255) plain++;
    const long long frames = plain + 50;
    EXPECT_TRUE(fs::exists(folder / "out" / FrameName(static_cast<int>(frames - 1))));
    EXPECT_FALSE(fs::exists(folder / "out" / FrameName(static_cast<int>(frames))));
    EXPECT_EQ(WavData(folder / "out" / "music.wav").size(), static_cast<size_t>(frames) * 4800 * 4);
    const Picture first = ReadFrame(folder / "out" / FrameName(0));
    EXPECT_EQ(first.width, 640);
    EXPECT_EQ(first.height, 360);
}

TEST(Capture, ScaledAndBandFramesAreTheWholeFrameReshaped) {
    const TempFolder folder = MakeFolder("shapes");
    ASSERT_TRUE(WriteTestModule((folder / "system.xm").c_str(), 4, 3, 125));
    const std::vector<std::string> span = {"--start", "0.5", "--length", "0.1", "--fps", "20"};
    auto capture = [&](std::vector<std::string> extra, const char* out) {
        std::vector<std::string> arguments = span;
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.push_back(out);
        const ProgramRun run = Capture(folder, arguments);
        ASSERT_EQ(run.exitCode, 0) << out << ": " << run.errors;
    };
    capture({}, "one/");
    capture({"--scale", "2"}, "two/");
    capture({"--band"}, "band/");
    capture({"--band", "--scale", "3"}, "band3/");
    for (int i = 0; i < 2; i++) {
        const Picture one = ReadFrame(folder / "one" / FrameName(i));
        const Picture two = ReadFrame(folder / "two" / FrameName(i));
        const Picture band = ReadFrame(folder / "band" / FrameName(i));
        const Picture band3 = ReadFrame(folder / "band3" / FrameName(i));
        ASSERT_EQ(one.width, 640);
        ASSERT_EQ(one.height, 480);
        ASSERT_EQ(two.width, 1280);
        ASSERT_EQ(two.height, 960);
        ASSERT_EQ(band.width, 640);
        ASSERT_EQ(band.height, 360);
        ASSERT_EQ(band3.width, 1920);
        ASSERT_EQ(band3.height, 1080);
        int wrong = 0;
        for (int y = 0; y < 960; y++) {
            for (int x = 0; x < 1280; x++) wrong += std::memcmp(two.At(x, y), one.At(x / 2, y / 2), 3) != 0;
        }
        for (int y = 0; y < 360; y++) {
            for (int x = 0; x < 640; x++) wrong += std::memcmp(band.At(x, y), one.At(x, y + 60), 3) != 0;
        }
        for (int y = 0; y < 1080; y++) {
            for (int x = 0; x < 1920; x++)
                wrong += std::memcmp(band3.At(x, y), band.At(x / 3, y / 3), 3) != 0;
        }
        EXPECT_EQ(wrong, 0) << "frame " << i;
        // The sound does not depend on the shape.
        EXPECT_EQ(Bytes(folder / "one" / "music.wav"), Bytes(folder / "band3" / "music.wav"));
    }
}

TEST(Capture, BadUseIsOneLineWithExitCode2AndLeavesNothing) {
    const TempFolder folder = MakeFolder("bad");
    ASSERT_TRUE(WriteTestModule((folder / "system.xm").c_str(), 2, 3, 125));
    fs::create_directories(folder / "empty");
    const struct {
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        const char* says;
    } cases[] = {
        {{"--frames", "3", "out/"}, {}, "unknown option --frames"},
        {{"--fps", "0", "out/"}, {}, "--fps"},
        {{"--fps", "sixty", "out/"}, {}, "--fps"},
        {{"--scale", "2.5", "out/"}, {}, "--scale"},
        {{"--length", "-1", "out/"}, {}, "--length"},
        {{"--start", "nan", "out/"}, {}, "--start"},
        {{"--seed"}, {}, "--seed needs a value"},
        {{}, {}, "no OUT"},
        {{"out/", "more/"}, {}, "only one OUT"},
        {{"out.avi"}, {}, "OUT must be a folder"},
        {{"--stills", "out.mp4"}, {}, "--stills"},
        {{"--data", "empty", "--length", "1", "out/"}, {}, "no system.xm"},
        {{"--data", "nowhere", "--length", "1", "out/"}, {}, "does not exist"},
        {{"--length", "1", "system.xm/out/"}, {}, "cannot make the folder"},
        {{"--length", "1", "nowhere/out.mp4"}, {}, "does not exist"},
        {{"--length", "1", "out.mp4"}, {"PATH=/nonexistent"}, "ffmpeg"},
        {{"--start", "600", "out/"}, {}, "past the end of the show, which lasts"},
        // A start past the end once wrote still frames and silence when a length was given.
        {{"--start", "100", "--length", "1", "out/"}, {}, "past the end of the show, which lasts"},
        {{"--fps", "241", "out/"}, {}, "--fps"},
        {{"--fps", "0.5", "out/"}, {}, "--fps"},
        {{"--fps", "62.5001", "out/"}, {}, "--fps"},
        {{"--fps", "62.", "out/"}, {}, "--fps"},
        {{"--quality", "20", "out/"}, {}, "--quality is for video files"},
        {{"--quality", "52", "out.mp4"}, {}, "--quality for .mp4 takes 0 to 51"},
        // A frame the show never draws was once only a message, with exit code 0.
        {{"--at", "credits:0", "out/"}, {}, "never reaches the scene credits"},
        {{"--at", "intro-logo:100000", "out/"}, {}, "ends before that tick"},
        // The log was once tried only after the whole capture, and a log named as one of the
        // capture's own files replaced it (over the lock, the folder stayed locked for good).
        {{"--length", "1", "--log", "nowhere/log.txt", "out/"}, {}, "the folder of the log"},
        {{"--length", "1", "--log", "empty", "out/"}, {}, "is a folder"},
        {{"--length", "1", "--log", "out/.yrd-capture.lock", "out/"}, {}, "one of the capture's own files"},
        {{"--length", "1", "--log", "out/000000.png", "out/"}, {}, "one of the capture's own files"},
        {{"--length", "1", "--log", "out/sub/../MUSIC.WAV", "out/"}, {}, "one of the capture's own files"},
        {{"--stills", "--log", "out/1-intro-logo.png", "out/"}, {}, "one of the capture's own files"},
    };
    const std::set<std::string> before = Names(folder);
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& a : c.arguments) shown += a + " ";
        const ProgramRun run = Capture(folder, c.arguments, c.environment);
        EXPECT_EQ(run.exitCode, 2) << shown << run.errors;
        EXPECT_EQ(run.errors.rfind("yrd-capture: ", 0), 0u) << shown << run.errors;
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << shown << run.errors;
        EXPECT_NE(run.errors.find(c.says), std::string::npos) << shown << run.errors;
        // The one case that gets as far as the output folder leaves it empty.
        if (fs::exists(folder / "out")) {
            EXPECT_TRUE(fs::is_empty(folder / "out")) << shown;
            fs::remove_all(folder / "out");
        }
        EXPECT_EQ(Names(folder), before) << shown;
    }
}

namespace {

// A short song for the switch table: one tick per row at 250 BPM (10 ms a row), position 0 of
// 8 rows, positions 60 and 68 of 33 rows (the table wants row 32 there), every other of one row.
// Returns the song row at which each row of the table is first heard.
std::vector<int> WriteShortSwitchModule(const fs::path& path) {
    XmModule m = MakeTestModule(1, 1, 250);
    auto pattern = [](int rows) {
        XmPattern p;
        p.rows = rows;
        return p;
    };
    m.patterns = {pattern(8), pattern(1), pattern(33)};
    m.orders.assign(70, 1);
    m.orders[0] = 0;
    m.orders[60] = 2;
    m.orders[68] = 2;
    EXPECT_TRUE(WriteXmFile(m, path.c_str()));
    std::vector<int> start(70);
    int row = 0;
    for (int p = 0; p < 70; p++) {
        start[p] = row;
        row += m.patterns[m.orders[p]].rows;
    }
    std::vector<int> switchRows;
    for (const auto& r : SwitchTable) switchRows.push_back(start[r.position] + r.firstRow);
    return switchRows;
}

// The clock ticks at 17, 33, 49 ... ms (every 16 ms once 17 have passed): the count at t ms.
int TicksAt(long long ms) { return ms >= 1 ? static_cast<int>((ms - 1) / 16) : 0; }

}  // namespace

// Below 60 frames a second the switches once came late or never: the switch test ran only on the
// passes that took a frame, and a position shorter than a frame went by unseen. Every pass
// tests now, so the switches fall on the same millisecond, tick and row at every rate.
TEST(Capture, SceneSwitchesAreTheSameAtEveryFrameRate) {
    const TempFolder folder = MakeFolder("rates");
    const std::vector<int> switchRows = WriteShortSwitchModule(folder / "system.xm");
    const struct {
        const char* fps;
        long long frames, seconds;
    } rates[] = {{"1", 1, 1},   {"2", 2, 1},      {"5", 5, 1},    {"30", 30, 1},
                 {"60", 60, 1}, {"62.5", 125, 2}, {"240", 240, 1}};
    for (const auto& rate : rates) {
        std::ostringstream expected;
        expected << "# frame tick position row scene\n";
        for (size_t i = 0; i < switchRows.size(); i++) {
            const long long ms = switchRows[i] * 10LL;
            long long frame = 0;  // the first frame at or after the switch
            while (frame * 1000 * rate.seconds / rate.frames < ms) frame++;
            expected << frame << " " << TicksAt(ms) << " " << SwitchTable[i].position << " "
                     << SwitchTable[i].firstRow << " " << SwitchTable[i].scene << "\n";
        }
        const ProgramRun run =
            Capture(folder, {"--fps", rate.fps, "--at", "finale:0", "--log", "switches.txt", "out/"});
        ASSERT_EQ(run.exitCode, 0) << rate.fps << ": " << run.errors;
        EXPECT_EQ(ReadSwitches(folder / "switches.txt"), expected.str()) << "--fps " << rate.fps;
        fs::remove_all(folder / "out");
    }
}

// On the pass that switches, the old scene draws once more at its time 0; a frame taken on that
// pass once showed it. The frame is now the next pass: the new scene at its time 0.
TEST(Capture, AFrameOnTheSwitchingPassShowsTheNewScene) {
    const TempFolder folder = MakeFolder("switch_frame");
    const std::vector<int> switchRows = WriteShortSwitchModule(folder / "system.xm");
    // At 100 frames a second every switch falls on a frame's own pass (10 ms rows). The credits
    // begin with a white flash; the intro's logo at its time 0 is black.
    const long long creditsFrame = switchRows[0];
    const ProgramRun run = Capture(folder, {"--fps", "100", "--start", std::to_string(creditsFrame / 100.0),
                                            "--length", "0.02", "out/"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const Picture first = ReadFrame(folder / "out" / FrameName(0));
    int notWhite = 0;
    for (int y = 60; y < 420; y++) {
        for (int x = 0; x < 640; x++)
            notWhite += first.At(x, y)[0] != 255 || first.At(x, y)[1] != 255 || first.At(x, y)[2] != 255;
    }
    EXPECT_EQ(notWhite, 0);
}

// At 62.5 frames a second each frame is one tick of the show's clock: every tick is drawn once.
TEST(Capture, At62AndAHalfFramesASecondEveryTickIsAFrame) {
    const TempFolder folder = MakeFolder("every_tick");
    ASSERT_TRUE(WriteTestModule((folder / "system.xm").c_str(), 4, 3, 125));
    std::vector<std::string> arguments = {"--fps", "62.5"};
    std::set<std::string> expected;
    for (int tick = 100; tick < 150; tick++) {
        arguments.push_back("--at");
        arguments.push_back("intro-logo:" + std::to_string(tick));
        expected.insert("intro-logo-" + std::to_string(tick) + ".png");  // named by the tick drawn
    }
    arguments.push_back("out/");
    const ProgramRun run = Capture(folder, arguments);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(Names(folder / "out"), expected);
}

// Two captures into one folder once shared their hidden files: one was left with the other's
// sound, or a frame with broken checksums. A second capture is refused while the first writes;
// an interrupted one leaves no hidden file; a lock whose process has ended is taken over.
TEST(Capture, ASecondCaptureIntoAFolderInUseIsRefused) {
    const TempFolder folder = MakeFolder("two");
    for (const char* run : {"first", "second"}) {
        fs::create_directories(folder / run);
        ASSERT_TRUE(WriteTestModule((folder / run / "system.xm").c_str(), 8, 3, 125));
    }
    const std::string out = (folder / "out").string() + "/";
    ProgramRun first;
    std::thread firstRun([&] {
        first = RunProcess(YRD_CAPTURE_BINARY, folder / "first", {"--length", "120", out},
                           {.stopAfterMs = 8000, .limitMs = 60000});
    });
    // The second starts once the first holds the folder and has written a frame.
    for (int i = 0; i < 2000 && !fs::exists(folder / "out" / FrameName(1)); i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const ProgramRun second = Capture(folder / "second", {"--length", "1", out});
    firstRun.join();
    EXPECT_EQ(second.exitCode, 2) << second.errors;
    EXPECT_NE(second.errors.find("another capture (process "), std::string::npos) << second.errors;
    EXPECT_EQ(std::count(second.errors.begin(), second.errors.end(), '\n'), 1) << second.errors;
    EXPECT_EQ(first.exitCode, 130) << first.errors;  // stopped as by Ctrl+C
    int frames = 0;
    for (const std::string& name : Names(folder / "out")) {
        EXPECT_NE(name[0], '.') << name;  // neither lock nor unfinished files
        if (name != "music.wav") {
            EXPECT_EQ(ReadFrame(folder / "out" / name).width, 640) << name;
            frames++;
        }
    }
    EXPECT_GT(frames, 0);

    // The lock of a capture killed outright names a process that has ended.
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    waitpid(ended, nullptr, 0);
    std::ofstream(folder / "out" / ".yrd-capture.lock") << ended << "\n";
    const ProgramRun third = Capture(folder / "second", {"--length", "0.2", "--fps", "10", out});
    EXPECT_EQ(third.exitCode, 0) << third.errors;
    EXPECT_FALSE(fs::exists(folder / "out" / ".yrd-capture.lock"));
    EXPECT_EQ(WavData(folder / "out" / "music.wav").size(), 9600u * 4);
}

// Captures started together into one folder once both took over a lock left by a killed one
// (and both wrote, their frames mixed), and one refused during another's start was told the lock
// "is not a capture's lock" (it was made empty and its id written afterwards). Exactly one takes
// the folder; each other is refused with the winner's process id.
TEST(Capture, OfCapturesStartedTogetherExactlyOneTakesTheFolder) {
    const TempFolder folder = MakeFolder("together");
    constexpr int Captures = 4;
    for (int i = 0; i < Captures; i++) {
        fs::create_directories(folder / std::to_string(i));
        ASSERT_TRUE(WriteTestModule((folder / std::to_string(i) / "system.xm").c_str(), 8, 3, 125));
    }
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    waitpid(ended, nullptr, 0);
    const fs::path out = folder / "out";
    for (const bool stale : {false, true}) {
        for (int round = 0; round < 16; round++) {
            fs::remove_all(out);
            if (stale) {
                fs::create_directories(out);
                std::ofstream(out / ".yrd-capture.lock") << ended << "\n";
            }
            // The winner writes until the others have been refused, then is stopped.
            std::atomic<bool> othersDone{false};
            std::atomic<int> done{0};
            ProgramRun runs[Captures];
            std::vector<std::thread> threads;
            for (int i = 0; i < Captures; i++) {
                threads.emplace_back([&, i] {
                    runs[i] = RunProcess(YRD_CAPTURE_BINARY, folder / std::to_string(i),
                                         {"--length", "60", out.string() + "/"},
                                         {.stopWhen = &othersDone, .limitMs = 60000});
                    done++;
                });
            }
            const auto start = std::chrono::steady_clock::now();
            while (done < Captures - 1 && std::chrono::steady_clock::now() - start < std::chrono::seconds(8))
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            othersDone = true;
            for (std::thread& t : threads) t.join();
            int winners = 0;
            for (const ProgramRun& run : runs) {
                const std::string said = (stale ? "stale lock, round " : "round ") + std::to_string(round) +
                                         ": " + run.errors;
                if (run.exitCode == 2) {
                    EXPECT_NE(run.errors.find("another capture (process "), std::string::npos) << said;
                } else {
                    EXPECT_EQ(run.exitCode, 130) << said;  // stopped as by Ctrl+C
                    winners++;
                }
            }
            EXPECT_EQ(winners, 1) << (stale ? "stale lock, round " : "round ") << round;
            for (const std::string& name : Names(out)) EXPECT_NE(name[0], '.') << name;
        }
    }
}

// A lock no running capture holds is stale whatever process id it names: one left by a capture
// killed outright (its hidden work folder, with a large unfinished WAV, was once left for good),
// and one naming a process id the system gave again to another program (such a lock once kept
// every capture out). The capture that takes it over removes the work folder the lock names, and
// nothing that a hostile lock names outside the folder.
TEST(Capture, ALockNoRunningCaptureHoldsIsTakenOverWithItsWorkFolder) {
    const TempFolder folder = MakeFolder("stale");
    ASSERT_TRUE(WriteTestModule((folder / "system.xm").c_str(), 8, 3, 125));
    const fs::path out = folder / "out";
    const std::string outArgument = out.string() + "/";
    fs::create_directories(folder / "precious");
    std::ofstream(folder / "precious" / "keep.txt") << "keep";
    const struct {
        const char* what;
        std::function<void()> plant;
    } cases[] = {
        {"a capture killed outright",
         [&] {
             ProgramRun killed;
             std::thread run([&] {
                 killed = RunProcess(YRD_CAPTURE_BINARY, folder, {"--length", "60", outArgument},
                                     {.stopAfterMs = 1500, .stopSignal = SIGKILL, .limitMs = 60000});
             });
             run.join();
             bool hidden = false;
             for (const std::string& name : Names(out)) hidden = hidden || name.rfind(".yrd-capture-", 0) == 0;
             EXPECT_TRUE(hidden) << "the killed capture left no work folder to take over";
         }},
        {"this test's own process id",
         [&] {
             fs::create_directories(out);
             std::ofstream(out / ".yrd-capture.lock") << getpid() << "\n";
         }},
        {"a folder outside",
         [&] {
             fs::create_directories(out);
             std::ofstream(out / ".yrd-capture.lock") << getpid() << " ../precious\n";
         }},
    };
    for (const auto& c : cases) {
        fs::remove_all(out);
        c.plant();
        const ProgramRun run = Capture(folder, {"--length", "0.2", "--fps", "10", outArgument});
        EXPECT_EQ(run.exitCode, 0) << c.what << ": " << run.errors;
        std::set<std::string> expected = {"000000.png", "000001.png", "music.wav"};
        std::set<std::string> names = Names(out);
        // The killed capture's frames stay: they are finished files.
        for (auto it = names.begin(); it != names.end();)
            it = it->size() == 10 && it->substr(6) == ".png" && !expected.count(*it) ? names.erase(it) : ++it;
        EXPECT_EQ(names, expected) << c.what;
    }
    EXPECT_EQ(ReadText(folder / "precious" / "keep.txt"), "keep");

    // A lock naming the capture's own process id (the id of a killed capture, given again): the
    // shell writes its id, which the capture keeps.
    fs::remove_all(out);
    fs::create_directories(out);
    const CommandRun own = RunCommand("cd " + folder.string() + " && sh -c 'echo $$ > out/.yrd-capture.lock && exec " +
                                      YRD_CAPTURE_BINARY + " --length 0.2 --fps 10 out/' 2>&1");
    EXPECT_EQ(own.exitCode, 0) << own.output;
    EXPECT_EQ(Names(out), (std::set<std::string>{"000000.png", "000001.png", "music.wav"}));
}

// A capture writing into ffmpeg that takes no frames once waited for good: the signal only set a
// flag and the blocked write went on. Ctrl+C and SIGTERM now end it at once, ffmpeg with it, and
// nothing is left.
TEST(Capture, ASignalEndsACaptureBlockedOnItsEncoder) {
    const TempFolder folder = MakeFolder("blocked");
    ASSERT_TRUE(WriteTestModule((folder / "system.xm").c_str(), 8, 3, 125));
    fs::create_directories(folder / "bin");
    std::ofstream(folder / "bin" / "ffmpeg") << "#!/bin/sh\nexec /bin/sleep 60\n";
    fs::permissions(folder / "bin" / "ffmpeg", fs::perms::owner_all);
    for (const int signal : {SIGINT, SIGTERM}) {
        const ProgramRun run =
            RunProcess(YRD_CAPTURE_BINARY, folder, {"--length", "10", "show.mp4"},
                       {.environment = {"PATH=" + (folder / "bin").string()},
                        .stopAfterMs = 1500,
                        .stopSignal = signal,
                        .limitMs = 20000});
        EXPECT_EQ(run.exitCode, 130) << signal << ": " << run.errors;
        EXPECT_LT(run.endedAfterStopMs, 3000) << signal;
        EXPECT_NE(run.errors.find("interrupted"), std::string::npos) << run.errors;
        EXPECT_EQ(Names(folder), (std::set<std::string>{"bin", "system.xm"})) << signal;
    }
}

// Links planted at the names the capture once wrote through (its probe, the hidden parts, the
// log's part) had their targets overwritten. Nothing outside the output is written now; a link
// at a finished name is replaced by the file.
TEST(Capture, PlantedLinksAreNeverWrittenThrough) {
    const TempFolder folder = MakeFolder("links");
    ASSERT_TRUE(WriteTestModule((folder / "system.xm").c_str(), 2, 3, 125));
    const fs::path target = folder / "precious.txt";
    std::ofstream(target) << "keep";
    fs::create_directories(folder / "out");
    for (const char* name : {".yrd-capture-probe", ".000000.png.partial", ".000001.png.partial",
                             ".music.wav.partial", "000000.png", "music.wav"}) {
        fs::create_symlink(target, folder / "out" / name);
    }
    fs::create_symlink(target, folder / "switches.txt");
    fs::create_symlink(target, folder / "switches.txt.partial");
    const ProgramRun run =
        Capture(folder, {"--length", "0.2", "--fps", "10", "--log", "switches.txt", "out/"});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(ReadText(target), "keep");
    for (const fs::path& made :
         {folder / "out" / "000000.png", folder / "out" / "music.wav", folder / "switches.txt"}) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(made))) << made;
    }
    EXPECT_EQ(ReadFrame(folder / "out" / FrameName(1)).width, 640);
    EXPECT_EQ(ReadSwitches(folder / "switches.txt"), "# frame tick position row scene\n");

    // A link or a named pipe at the lock's name is no lock: refused at once (the pipe once held
    // the capture in its open for good), and the link's target kept.
    const fs::path lock = folder / "out" / ".yrd-capture.lock";
    for (const bool pipe : {false, true}) {
        fs::remove(lock);
        if (pipe) {
            ASSERT_EQ(mkfifo(lock.c_str(), 0644), 0);
        } else {
            fs::create_symlink(target, lock);
        }
        const ProgramRun locked =
            RunProcess(YRD_CAPTURE_BINARY, folder, {"--length", "0.2", "out/"}, {.limitMs = 20000});
        EXPECT_EQ(locked.exitCode, 2) << locked.errors;
        EXPECT_NE(locked.errors.find("is not a capture's lock"), std::string::npos) << locked.errors;
    }
    EXPECT_EQ(ReadText(target), "keep");
}

TEST(Capture, VideoFileHoldsPictureAndSoundAndNothingElseIsLeft) {
    if (RunCommand("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null").exitCode != 0) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    const TempFolder folder = MakeFolder("video");
    ASSERT_TRUE(WriteTestModule((folder / "system.xm").c_str(), 2, 3, 125));
    // The rate as written in the file: 62.5 as the exact fraction, every frame 2 units of 1/125 s
    // in the MP4, the last one too (1 ms units in Matroska hold 30 frames a second only as 33 and
    // 34 ms).
    const struct {
        const char* name;
        std::vector<std::string> options;
        const char* streams;
    } cases[] = {
        {"show.mkv", {"--fps", "30"}, "video,640,360,30/1,30/1,1/1000\naudio,48000"},
        {"show.mp4", {"--fps", "62.5", "--quality", "30"}, "video,640,360,125/2,125/2,1/125\naudio,48000"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = c.options;
        for (const char* a : {"--length", "0.5", "--band"}) arguments.emplace_back(a);
        arguments.emplace_back(c.name);
        const ProgramRun run = Capture(folder, arguments);
        ASSERT_EQ(run.exitCode, 0) << c.name << ": " << run.errors;
        EXPECT_EQ(Names(folder), (std::set<std::string>{c.name, "system.xm"}));
        const std::string probe =
            "ffprobe -v error -show_entries stream=codec_type,width,height,r_frame_rate,"
            "avg_frame_rate,time_base,sample_rate -of csv=p=0 " +
            (folder / c.name).string();
        const std::string streams = RunCommand(probe).output;
        EXPECT_NE(streams.find(c.streams), std::string::npos) << c.name << ": " << streams;
        fs::remove(folder / c.name);
    }
}

namespace {

// A song shaped for the scenes' checkable frames: order position 0 (the intro) and 49 (the
// title) long, 60 and 68 long enough to reach row 32, every other position one row of one tick.
//   slow:  64 rows, speed 6, 125 BPM: 120 ms a row (5,760 sample frames), 7.68 s
//   title: 64 rows, speed 13, 125 BPM: 260 ms a row, 16.64 s (1,040 clock ticks)
//   fast:  1 row (33 at position 60), speed 1, 250 BPM: 10 ms (480 sample frames) a row
XmModule SceneModule() {
    XmModule m = MakeTestModule(1, 6, 125);
    auto pattern = [](int rows, int speed, int bpm) {
        XmPattern p;
        p.rows = rows;
        p.cells.resize(static_cast<size_t>(rows) * 2);
        p.cells[0].effect = 0xF;
        p.cells[0].parameter = static_cast<uint8_t>(speed);
        p.cells[1].effect = 0xF;
        p.cells[1].parameter = static_cast<uint8_t>(bpm);
        return p;
    };
    m.patterns = {pattern(64, 6, 125), pattern(1, 1, 250), pattern(64, 13, 125), pattern(33, 1, 250)};
    m.orders.assign(70, 1);
    m.orders[0] = 0;
    m.orders[49] = 2;
    m.orders[60] = 3;
    m.orders[68] = 0;
    return m;
}

// 640 x 360 RGB565 pictures as loose files standing in for archive members.
void WriteVey(const fs::path& path, const std::vector<uint16_t>& pixels) {
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(WriteBytes(path.string(), EncodeVey(640, 360, pixels.data())));
}

uint16_t Pixel565(const Picture& p, int x, int y) {
    const uint8_t* c = p.At(x, y);
    return static_cast<uint16_t>((c[0] >> 3) << 11 | (c[1] >> 2) << 5 | (c[2] >> 3));
}

}  // namespace

TEST(Capture, ScenesShowTheirCheckableFramesAtTheirTicks) {
    const TempFolder folder = MakeFolder("scenes");
    ASSERT_TRUE(WriteXmFile(SceneModule(), (folder / "system.xm").c_str()));
    ASSERT_TRUE(WriteBytes((folder / "yrd.dat").string(), BuildZip({}, {})));
    // Logo: a pattern with no black pixel, so that the sprite covers the view; finale: another.
    std::vector<uint16_t> logo(640 * 360), finale(640 * 360), back(640 * 360, 0x39E7);
    for (int y = 0; y < 360; y++) {
        for (int x = 0; x < 640; x++) {
            logo[y * 640 + x] = static_cast<uint16_t>(0x0821 + ((x / 8 + y / 8) % 2) * 0xA000 + x % 31);
            finale[y * 640 + x] = static_cast<uint16_t>((x * 31 / 639) << 11 | (y * 63 / 359) << 5 | 7);
        }
    }
    WriteVey(folder / "kelm" / "kelm.vey", logo);
    WriteVey(folder / "all" / "qi2.vey", finale);
    WriteVey(folder / "title" / "back2.vey", back);  // one colour: every warp of it is that colour
    std::vector<uint8_t> title(512 * 126, 0), palette(768, 0);
    for (int y = 40; y < 80; y++) {
        for (int x = 100; x < 400; x++) title[y * 512 + x] = 200;
    }
    ASSERT_TRUE(WriteBytes((folder / "title" / "yrd.pcx").string(),
                           EncodePcx(512, 126, title.data(), palette.data())));

    // At 125 frames a second every clock tick is seen by two frames (one every 8 ms, a tick
    // every 16 ms), so each of these ticks is drawn exactly.
    const ProgramRun run =
        Capture(folder, {"--fps", "125", "--stills", "--at", "intro-logo:200", "--at", "intro-logo:250",
                         "--at", "title:780", "--at", "title:781", "--at", "title:1000", "--at", "finale:0",
                         "--at", "finale:255", "out/"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(
        Names(folder / "out"),
        (std::set<std::string>{"intro-logo-200.png", "intro-logo-250.png", "title-780.png", "title-781.png",
                               "title-1000.png", "finale-0.png", "finale-255.png", "1-intro-logo.png",
                               "2-credits.png", "3-second-logo.png", "4-shrooms.png", "5-land.png",
                               "6-title.png", "7-greetings.png", "8-finale.png"}));
    auto everyViewPixel = [](const Picture& p, auto&& want) {
        int wrong = 0;
        for (int y = 0; y < 360; y++) {
            for (int x = 0; x < 640; x++) wrong += !want(x, y, Pixel565(p, x, y + 60));
        }
        return wrong;
    };
    const struct {
        const char* name;
        std::function<bool(int, int, uint16_t)> want;
    } checks[] = {
        {"intro-logo-200.png", [](int, int, uint16_t v) { return v == 0xFFFF; }},  // white
        // The logo at full size, white level 0; its last column and row keep the clear's black.
        {"intro-logo-250.png",
         [&](int x, int y, uint16_t v) { return v == (x == 639 || y == 359 ? 0 : logo[y * 640 + x]); }},
        {"title-780.png", [](int, int, uint16_t v) { return v == 0x39E7; }},  // no glow, no flash
        // A flash of level 253: every channel within one step of white.
        {"title-781.png",
         [](int, int, uint16_t v) { return (v >> 11) >= 30 && ((v >> 5) & 63) >= 62 && (v & 31) >= 30; }},
        {"finale-0.png", [](int, int, uint16_t v) { return v == 0xFFFF; }},                      // white
        {"finale-255.png", [&](int x, int y, uint16_t v) { return v == finale[y * 640 + x]; }},  // plain
        // The finale's still comes after its fade (it was once taken half way through the fade,
        // the scene's length being counted only up to the fade's end).
        {"8-finale.png", [&](int x, int y, uint16_t v) { return v == finale[y * 640 + x]; }},
    };
    for (const auto& c : checks) {
        const Picture p = ReadFrame(folder / "out" / c.name);
        ASSERT_EQ(p.width, 640);
        ASSERT_EQ(p.height, 480);
        EXPECT_EQ(everyViewPixel(p, c.want), 0) << c.name;
        // The letterbox bars stay black.
        int lit = 0;
        for (int y = 0; y < 60; y++) {
            for (int x = 0; x < 640; x++) lit += Pixel565(p, x, y) != 0 || Pixel565(p, x, y + 420) != 0;
        }
        EXPECT_EQ(lit, 0) << c.name;
    }
    // Between the flashes the glowing title lies over the background, and only near its lit block.
    const Picture glowing = ReadFrame(folder / "out" / "title-1000.png");
    int changed = 0, changedOutside = 0;
    for (int y = 0; y < 360; y++) {
        for (int x = 0; x < 640; x++) {
            const bool lit = Pixel565(glowing, x, y + 60) != 0x39E7;
            changed += lit;
            // The block, rows 40 to 79 and columns 100 to 399 of the title picture, lands near
            // rows 158 to 197 and columns 165 to 468 of the view, widened by the blur.
            changedOutside += lit && (y < 150 || y >= 206 || x < 150 || x >= 480);
        }
    }
    EXPECT_GT(changed, 5000);
    EXPECT_EQ(changedOutside, 0);
}

#if defined(YRD_HAVE_OPENMPT)
TEST(Capture, SceneSwitchesOfTheDefaultModuleAgreeWithAnIndependentPlayer) {
    // The default module played by libopenmpt: the order position and row heard at the first
    // sample frame of each capture frame (10 a second, 4,800 sample frames each), and from them
    // the frame at which each row of the switch table fires.
    const TempFolder folder = MakeFolder("default_module");
    const std::vector<uint8_t> bytes = WriteXm(MakeShowModule());
    ASSERT_TRUE(WriteBytes((folder / "system.xm").string(), bytes));
    int error = 0;
    openmpt_module* module = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr,
                                                                nullptr, nullptr, &error, nullptr, nullptr);
    ASSERT_NE(module, nullptr) << error;
    // The switch test runs every millisecond: millisecond m hears sample frame 48 m.
    std::ostringstream expected;
    expected << "# frame tick position row scene\n";
    bool fired[SceneSwitchCount] = {};
    std::vector<int16_t> buffer(2 * 48);
    size_t rendered = 0;
    for (long long ms = 0; ms < 1000000 && !fired[SceneSwitchCount - 1]; ms++) {
        // Rendered up to and including the millisecond's first sample frame: the row being played.
        size_t want = static_cast<size_t>(ms) * 48 + 1;
        while (rendered < want) {
            const size_t got = openmpt_module_read_interleaved_stereo(
                module, 48000, std::min<size_t>(48, want - rendered), buffer.data());
            ASSERT_GT(got, 0u);
            rendered += got;
        }
        const int position = openmpt_module_get_current_order(module);
        const int row = openmpt_module_get_current_row(module);
        if (ms == 0) continue;  // the show starts drawing once the song has left row 0
        for (int i = 0; i < SceneSwitchCount; i++) {
            if (!fired[i] && position == SwitchTable[i].position && row >= SwitchTable[i].firstRow) {
                fired[i] = true;
                const int ticks = static_cast<int>((ms - 1) / 16);
                expected << (ms + 99) / 100 << " " << ticks << " " << position << " " << row << " "
                         << SwitchTable[i].scene << "\n";
            }
        }
    }
    openmpt_module_destroy(module);
    ASSERT_TRUE(fired[SceneSwitchCount - 1]);

    const ProgramRun run =
        Capture(folder, {"--fps", "10", "--at", "finale:0", "--log", "switches.txt", "out/"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(ReadSwitches(folder / "switches.txt"), expected.str());
}
#else
TEST(Capture, SceneSwitchesOfTheDefaultModuleAgreeWithAnIndependentPlayer) {
    GTEST_SKIP() << "libopenmpt is not installed";
}
#endif

// Every tier of the fast paths gives the portable code's pixels and samples: with the default
// data set, one still per scene (the show drawn at 10 frames a second up to each) and two
// seconds of frames and sound from the credits on, byte for byte under every cap YRD_SIMD
// names. The log's first line names the tiers taken: the portable cap takes no vector path.
TEST(Capture, EveryTierCapGivesTheSameBytes) {
    const TempFolder folder = MakeFolder("tiers");
    const std::string make = std::string(YRD_MAKE_DATA_BINARY) + " " + folder.string() + " > /dev/null";
    ASSERT_EQ(RunCommand(make).exitCode, 0);
    const char* const caps[] = {"portable", "sse2", "avx2", "avx512"};
    for (const char* cap : caps) {
        const std::string tier = std::string("YRD_SIMD=") + cap;
        const fs::path out = folder / cap;
        ProgramRun run =
            Capture(folder, {"--fps", "10", "--stills", (out / "stills").string() + "/"}, {tier});
        ASSERT_EQ(run.exitCode, 0) << cap << ": " << run.errors;
        run = Capture(folder,
                      {"--fps", "10", "--start", "9", "--length", "2", "--log", (out / "log.txt").string(),
                       (out / "frames").string() + "/"},
                      {tier});
        ASSERT_EQ(run.exitCode, 0) << cap << ": " << run.errors;
        const std::string log = ReadText(out / "log.txt");
        EXPECT_EQ(log.rfind("# kernels: cross-fade ", 0), 0u) << log;
        if (std::string(cap) == "portable") {
            const std::string kernels = log.substr(0, log.find('\n'));
            for (const char* wider : {" sse2", " avx2", " avx512", " wasm128"})
                EXPECT_EQ(kernels.find(wider), std::string::npos) << kernels;
        }
    }
    const std::set<std::string> stills = Names(folder / "portable" / "stills");
    const std::set<std::string> frames = Names(folder / "portable" / "frames");
    EXPECT_EQ(stills.size(), 8u);
    EXPECT_EQ(frames.size(), 21u);  // 20 frames and music.wav
    for (const char* cap : caps) {
        EXPECT_EQ(Names(folder / cap / "stills"), stills) << cap;
        EXPECT_EQ(Names(folder / cap / "frames"), frames) << cap;
        for (const std::string& name : stills)
            EXPECT_EQ(Bytes(folder / cap / "stills" / name), Bytes(folder / "portable" / "stills" / name))
                << cap << " " << name;
        for (const std::string& name : frames)
            EXPECT_EQ(Bytes(folder / cap / "frames" / name), Bytes(folder / "portable" / "frames" / name))
                << cap << " " << name;
    }
}
