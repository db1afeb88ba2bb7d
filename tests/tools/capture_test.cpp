// yrd-capture run as a program: repeatable captures, scene switches on the music's positions,
// frame shapes, video files, and the errors of bad use.
#include <gtest/gtest.h>
#if defined(YRD_HAVE_OPENMPT)
#include <libopenmpt/libopenmpt.h>
#endif

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "lib/files.h"
#include "lib/pcx_writer.h"
#include "lib/png_writer.h"
#include "lib/tga_writer.h"
#include "lib/xm_writer.h"
#include "lib/zip_writer.h"
#include "run_program.h"
#include "make_data/music.h"

namespace {

namespace fs = std::filesystem;

// The scene switches after the first: the order position and row each fires at.
const struct {
    int position, firstRow;
    const char* scene;
} SwitchTable[] = {{5, 0, "credits"}, {13, 0, "second-logo"}, {17, 0, "shrooms"}, {29, 0, "land"},
                   {49, 0, "title"},  {60, 32, "greetings"},  {68, 32, "finale"}};

// Runs yrd-capture in folder with the arguments; environment entries are added ("PATH=...").
ProgramRun Capture(const fs::path& folder, std::vector<std::string> arguments,
                   std::vector<std::string> environment = {}) {
    return RunProgram(YRD_CAPTURE_BINARY, folder, std::move(arguments), -1, -1, std::move(environment));
}

fs::path MakeFolder(const std::string& name) {
    const fs::path folder = fs::temp_directory_path() / ("yrd_capture_" + std::to_string(getpid()) + "_" + name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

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
    EXPECT_EQ(bytes[22], 2);                      // channels
    EXPECT_EQ(bytes[24] | bytes[25] << 8, 48000 & 0xFFFF);
    return std::vector<uint8_t>(bytes.begin() + 44, bytes.end());
}

}  // namespace

TEST(Capture, SameSpanGivesIdenticalFramesAndSoundAndALaterStartCarriesTheState) {
    const fs::path folder = MakeFolder("repeat");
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
    for (const std::string& name : expected) EXPECT_EQ(Bytes(folder / "a" / name), Bytes(folder / "b" / name)) << name;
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
    fs::remove_all(folder);
}

TEST(Capture, SceneSwitchesFallOnTheFramesWhereTheMusicReachesEachRow) {
    // 70 order positions of 64 rows, one tick per row at 250 BPM: a row every 480 sample frames
    // (10 ms), so order position p, row r starts at sample frame (64 p + r) * 480. At 10 frames
    // per second frame f hears sample frame 4,800 f, that is row 10 f of the song.
    const fs::path folder = MakeFolder("switches");
    ASSERT_TRUE(WriteTestModule((folder / "system.xm").c_str(), 70, 1, 250));
    const ProgramRun run = Capture(folder, {"--fps", "10", "--band", "--log", "switches.txt", "out/"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;

    // The clock ticks at 17, 33, 49 ... ms (every 16 ms once 17 have passed): the count at t ms.
    auto ticksAt = [](long long ms) { return ms >= 1 ? static_cast<int>((ms - 1) / 16) : 0; };
    std::ostringstream expected;
    expected << "# frame tick position row scene\n";
    long long finaleFrame = 0;
    for (const auto& row : SwitchTable) {
        const int songRow = 64 * row.position + row.firstRow;
        const long long frame = (songRow + 9) / 10;  // the first frame at or past that row
        expected << frame << " " << ticksAt(frame * 100) << " " << row.position << " " << (frame * 10) % 64 << " "
                 << row.scene << "\n";
        finaleFrame = frame;
    }
    EXPECT_EQ(ReadText(folder / "switches.txt"), expected.str());

    // By default the capture ends a second after the first frame whose finale has counted 255
    // ticks; the song itself ended (and looped) before that.
    long long plain = finaleFrame;
    while (ticksAt(plain * 100) - ticksAt(finaleFrame * 100) < 255) plain++;
    const long long frames = plain + 1 + 10;
    EXPECT_TRUE(fs::exists(folder / "out" / FrameName(static_cast<int>(frames - 1))));
    EXPECT_FALSE(fs::exists(folder / "out" / FrameName(static_cast<int>(frames))));
    EXPECT_EQ(WavData(folder / "out" / "music.wav").size(), static_cast<size_t>(frames) * 4800 * 4);
    const Picture first = ReadFrame(folder / "out" / FrameName(0));
    EXPECT_EQ(first.width, 640);
    EXPECT_EQ(first.height, 360);
    fs::remove_all(folder);
}

TEST(Capture, ScaledAndBandFramesAreTheWholeFrameReshaped) {
    const fs::path folder = MakeFolder("shapes");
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
            for (int x = 0; x < 1920; x++) wrong += std::memcmp(band3.At(x, y), band.At(x / 3, y / 3), 3) != 0;
        }
        EXPECT_EQ(wrong, 0) << "frame " << i;
        // The sound does not depend on the shape.
        EXPECT_EQ(Bytes(folder / "one" / "music.wav"), Bytes(folder / "band3" / "music.wav"));
    }
    fs::remove_all(folder);
}

TEST(Capture, BadUseIsOneLineWithExitCode2AndLeavesNothing) {
    const fs::path folder = MakeFolder("bad");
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
        {{"--start", "600", "out/"}, {}, "after the end of the show"},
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
    fs::remove_all(folder);
}

TEST(Capture, VideoFileHoldsPictureAndSoundAndNothingElseIsLeft) {
    if (system("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") != 0) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    const fs::path folder = MakeFolder("video");
    ASSERT_TRUE(WriteTestModule((folder / "system.xm").c_str(), 2, 3, 125));
    const ProgramRun run = Capture(folder, {"--length", "0.5", "--fps", "30", "--band", "show.mkv"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(Names(folder), (std::set<std::string>{"show.mkv", "system.xm"}));
    const std::string probe = "ffprobe -v error -show_entries stream=codec_type,width,height,sample_rate -of csv=p=0 " +
                              (folder / "show.mkv").string();
    FILE* pipe = popen(probe.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string streams;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) streams += buffer;
    pclose(pipe);
    EXPECT_NE(streams.find("video,640,360"), std::string::npos) << streams;
    EXPECT_NE(streams.find("audio,48000"), std::string::npos) << streams;
    fs::remove_all(folder);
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
    const fs::path folder = MakeFolder("scenes");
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
    ASSERT_TRUE(WriteBytes((folder / "title" / "yrd.pcx").string(), EncodePcx(512, 126, title.data(), palette.data())));

    // At 125 frames a second every clock tick is seen by two frames (one every 8 ms, a tick
    // every 16 ms), so each of these ticks is drawn exactly.
    const ProgramRun run = Capture(folder, {"--fps", "125", "--stills", "--at", "intro-logo:200", "--at", "intro-logo:250",
                                            "--at", "title:780", "--at", "title:781", "--at", "title:1000",
                                            "--at", "finale:0", "--at", "finale:255", "out/"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(Names(folder / "out"), (std::set<std::string>{"intro-logo-200.png", "intro-logo-250.png", "title-780.png",
                                                             "title-781.png", "title-1000.png", "finale-0.png",
                                                             "finale-255.png", "1-intro-logo.png", "2-credits.png",
                                                             "3-second-logo.png", "4-shrooms.png", "5-land.png",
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
        {"intro-logo-250.png", [&](int x, int y, uint16_t v) { return v == (x == 639 || y == 359 ? 0 : logo[y * 640 + x]); }},
        {"title-780.png", [](int, int, uint16_t v) { return v == 0x39E7; }},  // no glow, no flash
        // A flash of level 253: every channel within one step of white.
        {"title-781.png", [](int, int, uint16_t v) { return (v >> 11) >= 30 && ((v >> 5) & 63) >= 62 && (v & 31) >= 30; }},
        {"finale-0.png", [](int, int, uint16_t v) { return v == 0xFFFF; }},  // white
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
    fs::remove_all(folder);
}

#if defined(YRD_HAVE_OPENMPT)
TEST(Capture, SceneSwitchesOfTheDefaultModuleAgreeWithAnIndependentPlayer) {
    // The default module played by libopenmpt: the order position and row heard at the first
    // sample frame of each capture frame (10 a second, 4,800 sample frames each), and from them
    // the frame at which each row of the switch table fires.
    const fs::path folder = MakeFolder("default_module");
    const std::vector<uint8_t> bytes = WriteXm(MakeShowModule());
    ASSERT_TRUE(WriteBytes((folder / "system.xm").string(), bytes));
    int error = 0;
    openmpt_module* module = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr, nullptr,
                                                               nullptr, &error, nullptr, nullptr);
    ASSERT_NE(module, nullptr) << error;
    std::ostringstream expected;
    expected << "# frame tick position row scene\n";
    bool fired[7] = {};
    std::vector<int16_t> buffer(2 * 4800);
    size_t rendered = 0;
    for (long long frame = 0; frame < 20000 && !fired[6]; frame++) {
        // Rendered up to and including the frame's first sample frame: the row being played.
        size_t want = static_cast<size_t>(frame) * 4800 + 1;
        while (rendered < want) {
            const size_t got = openmpt_module_read_interleaved_stereo(module, 48000, std::min<size_t>(4800, want - rendered),
                                                                      buffer.data());
            ASSERT_GT(got, 0u);
            rendered += got;
        }
        const int position = openmpt_module_get_current_order(module);
        const int row = openmpt_module_get_current_row(module);
        if (frame == 0) continue;  // the show starts drawing once the song has left row 0
        for (int i = 0; i < 7; i++) {
            if (!fired[i] && position == SwitchTable[i].position && row >= SwitchTable[i].firstRow) {
                fired[i] = true;
                const int ticks = static_cast<int>((frame * 100 - 1) / 16);
                expected << frame << " " << ticks << " " << position << " " << row << " " << SwitchTable[i].scene << "\n";
            }
        }
    }
    openmpt_module_destroy(module);
    ASSERT_TRUE(fired[6]);

    const ProgramRun run = Capture(folder, {"--fps", "10", "--at", "finale:0", "--log", "switches.txt", "out/"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(ReadText(folder / "switches.txt"), expected.str());
    fs::remove_all(folder);
}
#else
TEST(Capture, SceneSwitchesOfTheDefaultModuleAgreeWithAnIndependentPlayer) {
    GTEST_SKIP() << "libopenmpt is not installed";
}
#endif
