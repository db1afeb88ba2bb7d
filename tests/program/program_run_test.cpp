// Runs the built program as a user would, with SDL's dummy video and audio drivers.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "common/programs.h"
#include "common/temp_folder.h"
#include "lib/xm_writer.h"
#include "lib/zip_writer.h"

namespace {

// Starts the program in folder with arguments and the environment settings alone (no display,
// no SDL driver but theirs), sends stopSignal after stopAfterMs (or never when negative) and
// waits for it, at most 20 seconds.
ProgramRun RunShow(const std::filesystem::path& folder, std::vector<std::string> arguments,
                   std::vector<std::string> environment, int stopAfterMs, int stopSignal = SIGTERM) {
    return RunProcess(YRD_BINARY, folder, std::move(arguments),
                      {.environment = std::move(environment),
                       .dummyDrivers = false,
                       .stopAfterMs = stopAfterMs,
                       .stopSignal = stopSignal,
                       .limitMs = 20000});
}

TempFolder MakeShowFolder(const char* name, bool withModule) {
    TempFolder folder(std::string("run_") + name);
    if (withModule) {
        EXPECT_TRUE(WriteTestModule((folder / "system.xm").c_str(), 8, 3, 125));
    }
    return folder;
}

const std::vector<std::string> Headless = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
// "average:" digits "." two digits " fps" on a line of its own.
bool HasReport(const std::string& errors) {
    for (size_t at = errors.find("average:"); at != std::string::npos; at = errors.find("average:", at + 1)) {
        size_t i = at + 8;
        const size_t digits = i;
        while (i < errors.size() && isdigit(static_cast<unsigned char>(errors[i]))) i++;
        if (i == digits || errors.compare(i, 1, ".") != 0) continue;
        if (i + 3 > errors.size() || !isdigit(static_cast<unsigned char>(errors[i + 1])) ||
            !isdigit(static_cast<unsigned char>(errors[i + 2]))) {
            continue;
        }
        if (errors.compare(i + 3, 5, " fps\n") == 0) return true;
    }
    return false;
}

}  // namespace

// A signal comes from a terminal or a script: the report goes to standard error and the
// process is gone at once, with no box to wait on (under the dummy driver no box could show, so
// the time to the end is what tells).
TEST(ProgramRun, SigtermOrSigintEndsTheShowWithTheReportWithinASecond) {
    const auto folder = MakeShowFolder("window", true);
    const struct {
        std::vector<std::string> arguments;
        int signal;
    } cases[] = {{{"window"}, SIGTERM}, {{"window", "nosound"}, SIGINT}, {{}, SIGTERM}};
    for (const auto& c : cases) {
        const ProgramRun r = RunShow(folder, c.arguments, Headless, 1500, c.signal);
        EXPECT_EQ(r.exitCode, 0) << c.signal << ": " << r.errors;
        EXPECT_TRUE(HasReport(r.errors)) << c.signal << ": " << r.errors;
        // Frames were drawn: a rate of 0.00 would mean the clock never drew.
        EXPECT_EQ(r.errors.find("average:0.00 fps"), std::string::npos) << r.errors;
        EXPECT_GE(r.endedAfterStopMs, 0);
        EXPECT_LT(r.endedAfterStopMs, 1000) << c.signal;
    }
}

// With no way to make a sound the show still runs, in time with its silent song, and says so in
// one line; the sound library's own lines about the missing card stay off the terminal.
TEST(ProgramRun, NoAudioDevicePlaysSilentlyWithOneLine) {
    const auto folder = MakeShowFolder("nosound", true);
    const ProgramRun r =
        RunShow(folder, {"window"},
                {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=alsa", "ALSA_CARD=yrd_no_such_card"}, 1500);
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    const std::string line = "no audio device: playing without sound\n";
    EXPECT_EQ(r.errors.rfind(line, 0), 0u) << r.errors;
    EXPECT_EQ(r.errors.find(line, 1), std::string::npos) << r.errors;
    EXPECT_EQ(r.errors.find("ALSA"), std::string::npos) << r.errors;
    EXPECT_EQ(r.errors.find("Midas Sound Error"), std::string::npos) << r.errors;
    EXPECT_TRUE(HasReport(r.errors)) << r.errors;
}

TEST(ProgramRun, HelpSwitchesPrintTheHelpAndExitWith6WithOrWithoutADisplay) {
    const auto folder = MakeShowFolder("help", true);
    const std::vector<std::string> noDisplay = {};
    for (const auto* environment : {&Headless, &noDisplay}) {
        for (const char* argument : {"?", "-HELP", "/h", "--help", "help", "-h"}) {
            const ProgramRun r = RunShow(folder, {argument}, *environment, -1);
            EXPECT_EQ(r.exitCode, 6) << argument;
            EXPECT_EQ(r.output.rfind("window : RUN IN WINDOW\n", 0), 0u) << argument << r.output;
            EXPECT_NE(r.output.find("nosound"), std::string::npos) << r.output;
            // Nothing else: no window failure, no library noise, no copy on standard error.
            EXPECT_EQ(r.errors, "") << argument;
        }
    }
}

// The show and its tools say their version, the same one, from an empty folder and without a
// display: the project's version and, in a build from a git checkout, the commit. The show's help
// ends with it.
TEST(ProgramRun, VersionSwitchesPrintTheVersionOfEachProgram) {
    const TempFolder folder("version");
    const std::regex version(std::string(" ") + std::regex_replace(YRD_PROJECT_VERSION, std::regex("\\."), "\\.") +
                             "( \\(commit [0-9a-f]{12}(, modified)?\\))?\n");
    const struct {
        const char* program;
        const char* name;
        const char* argument;
    } cases[] = {{YRD_BINARY, "yrd", "--version"},
                 {YRD_BINARY, "yrd", "-Version"},
                 {YRD_CAPTURE_BINARY, "yrd-capture", "--version"},
                 {YRD_PEEK_BINARY, "yrd-peek", "--version"}};
    for (const auto& c : cases) {
        const ProgramRun r = RunProcess(c.program, folder, {c.argument}, {.dummyDrivers = false, .limitMs = 20000});
        EXPECT_EQ(r.exitCode, 0) << c.name << " " << c.argument;
        EXPECT_EQ(r.output.rfind(std::string(c.name) + " ", 0), 0u) << r.output;
        EXPECT_TRUE(std::regex_match(r.output.substr(std::strlen(c.name)), version)) << r.output;
        EXPECT_EQ(r.errors, "") << c.name;
    }
    const ProgramRun yrd = RunProcess(YRD_BINARY, folder, {"--version"}, {.dummyDrivers = false});
    const ProgramRun help = RunProcess(YRD_BINARY, folder, {"--help"}, {.dummyDrivers = false});
    EXPECT_EQ(help.exitCode, 6);
    EXPECT_TRUE(help.output.size() > yrd.output.size() &&
                help.output.compare(help.output.size() - yrd.output.size(), yrd.output.size(), yrd.output) == 0)
        << help.output;
}

// A mistyped switch is named on standard error and the show runs as without it.
TEST(ProgramRun, UnknownArgumentsAreNamedAndIgnored) {
    const auto folder = MakeShowFolder("unknown", true);
    const ProgramRun r = RunShow(folder, {"window", "nosund"}, Headless, 1500);
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(r.errors.rfind("unknown argument ignored: \"nosund\"; the switches are window, ", 0), 0u)
        << r.errors;
    EXPECT_TRUE(HasReport(r.errors)) << r.errors;
}

// A picture in a form the show does not read (here the 24-bit PCX most editors save, dropped in
// as a loose title) is drawn as it decodes, with one line naming it and what the show reads.
TEST(ProgramRun, APictureInAnotherFormIsNamedOnce) {
    const auto folder = MakeShowFolder("pictureform", true);
    std::filesystem::create_directories(folder / "Title");
    std::vector<char> pcx(128 + 769 + 3 * 512 * 126, 0);
    pcx[0] = 0x0A;
    pcx[2] = 1;
    pcx[3] = 8;
    pcx[65] = 3;
    std::ofstream(folder / "Title" / "YRD.PCX", std::ios::binary).write(pcx.data(), pcx.size());
    const ProgramRun r = RunShow(folder, {"window"}, Headless, 1500);
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    const std::string line =
        "title/yrd.pcx is a 24-bit PCX (8 bits x 3 planes); the show reads only run-length packed "
        "8-bit pictures with one plane and a 256-colour palette\n";
    EXPECT_EQ(r.errors.rfind(line, 0), 0u) << r.errors;
    EXPECT_EQ(r.errors.find(line, 1), std::string::npos) << r.errors;
    EXPECT_TRUE(HasReport(r.errors)) << r.errors;
}

TEST(ProgramRun, NoDisplayWithoutAskingForOneIsAWindowFailure) {
    const auto folder = MakeShowFolder("nodisplay", true);
    const ProgramRun r = RunShow(folder, {"window"}, {"SDL_AUDIODRIVER=dummy"}, 5000);
    EXPECT_EQ(r.exitCode, 6) << r.errors;
    // The failure in the show's words only, without the video libraries' own lines.
    EXPECT_TRUE(r.errors == "Window Create failed\n" || r.errors == "Register Window Class failed\n")
        << r.errors;
}

TEST(ProgramRun, MissingModuleIsAMusicErrorWithExitCode0) {
    const auto folder = MakeShowFolder("nomodule", false);
    const ProgramRun r = RunShow(folder, {"window"}, Headless, 5000);
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_NE(r.errors.find("Midas Sound Error: "), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("system.xm"), std::string::npos) << r.errors;
}

// Regression: a named pipe called "yrd.dat" held the show in its open call, before the window
// handled any event, until a signal came. Pipes in place of the archive, a loose member or the
// module read as absent files.
TEST(ProgramRun, NamedPipesReadAsAbsentFiles) {
    const auto folder = MakeShowFolder("pipes", true);
    ASSERT_EQ(mkfifo((folder / "yrd.dat").c_str(), 0600), 0);
    std::filesystem::create_directories(folder / "all");
    ASSERT_EQ(mkfifo((folder / "all" / "up.vey").c_str(), 0600), 0);
    const ProgramRun shown = RunShow(folder, {"window"}, Headless, 1500);
    EXPECT_EQ(shown.exitCode, 0) << shown.errors;
    EXPECT_TRUE(HasReport(shown.errors)) << shown.errors;
    EXPECT_EQ(shown.errors.find("average:0.00 fps"), std::string::npos) << shown.errors;

    std::filesystem::remove(folder / "system.xm");
    ASSERT_EQ(mkfifo((folder / "system.xm").c_str(), 0600), 0);
    const ProgramRun silent = RunShow(folder, {"window"}, Headless, 5000);
    EXPECT_EQ(silent.exitCode, 0) << silent.errors;
    EXPECT_NE(silent.errors.find("Midas Sound Error: "), std::string::npos) << silent.errors;
}

// Regression: a module that loads but renders no sound (no channels, an order naming a missing
// pattern) held the audio thread, kept the show in its first scene without music, and sometimes
// kept it from ending at all. It now ends the show as a damaged module does.
TEST(ProgramRun, AModuleWithoutSoundIsADamagedModule) {
    const auto folder = MakeShowFolder("nosoundmodule", false);
    XmModule xm = MakeTestModule(2, 6, 125);
    xm.channels = 0;
    xm.orders = {5, 0};
    ASSERT_TRUE(WriteXmFile(xm, (folder / "system.xm").c_str()));
    const ProgramRun r = RunShow(folder, {"window"}, Headless, -1);
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_NE(r.errors.find("Midas Sound Error: the music module \"system.xm\" is damaged"),
              std::string::npos)
        << r.errors;
}

// An installed show runs from any folder: with neither system.xm nor yrd.dat in the working folder
// the show and yrd-capture take them from YRD_DATA, while a loose member file in the working
// folder (here a title picture in a form the show does not read) still takes its member's place.
TEST(ProgramRun, WithoutDataInTheWorkingFolderTheDataFolderIsUsed) {
    const auto data = MakeShowFolder("datafolder", true);
    const TempFolder working("working");
    std::filesystem::create_directories(working / "title");
    std::vector<char> pcx(128 + 769 + 3 * 512 * 126, 0);
    pcx[0] = 0x0A;
    pcx[2] = 1;
    pcx[3] = 8;
    pcx[65] = 3;
    std::ofstream(working / "title" / "yrd.pcx", std::ios::binary).write(pcx.data(), pcx.size());
    std::vector<std::string> environment = Headless;
    environment.push_back("YRD_DATA=" + data.string());
    const ProgramRun show = RunShow(working, {"window"}, environment, 1500);
    EXPECT_EQ(show.exitCode, 0) << show.errors;
    EXPECT_EQ(show.errors.rfind("title/yrd.pcx is a 24-bit PCX", 0), 0u) << show.errors;
    EXPECT_TRUE(HasReport(show.errors)) << show.errors;

    const ProgramRun capture = RunProcess(YRD_CAPTURE_BINARY, working, {"--fps", "1", "--length", "1", "out/"},
                                          {.environment = {"YRD_DATA=" + data.string()}, .limitMs = 60000});
    EXPECT_EQ(capture.exitCode, 0) << capture.errors;
    EXPECT_TRUE(std::filesystem::exists(working / "out" / "000000.png"));
    EXPECT_TRUE(std::filesystem::exists(working / "out" / "music.wav"));
    // Without YRD_DATA (and a build without an installed data folder) nothing is found.
    const ProgramRun none = RunProcess(YRD_CAPTURE_BINARY, working, {"--fps", "1", "--length", "1", "none/"},
                                       {.limitMs = 60000});
    EXPECT_EQ(none.exitCode, 2) << none.errors;
    EXPECT_NE(none.errors.find("no system.xm in"), std::string::npos) << none.errors;
}

// A missing yrd.dat once played grey, black and white for four minutes without a word, and a
// damaged one lost every file after the damage with at most a misleading line about a picture
// decoded from zeros. After loading the show now says what is missing or damaged, and why.
TEST(ProgramRun, AMissingOrDamagedArchiveIsSaidAfterLoading) {
    const auto folder = MakeShowFolder("archive", true);
    const std::vector<uint8_t> picture(4000, 0x5A);
    std::vector<uint8_t> noise(30000);
    uint32_t seed = 1;
    for (uint8_t& b : noise) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    const ZipMember down = MakeDeflatedMember("all\\down.vey", noise);
    const std::vector<uint8_t> whole = BuildZip({MakeStoredMember("all\\up.vey", picture), down}, {});
    std::vector<uint8_t> changed = whole;
    changed[30 + 10 + 2000] ^= 1;  // inside all\up.vey's stored bytes
    const std::string where = std::filesystem::canonical(folder).string();
    const struct {
        const char* what;
        std::vector<uint8_t> archive;  // none: no yrd.dat
        std::vector<std::string> lines;
    } cases[] = {
        {"missing", {}, {"no yrd.dat in " + where + ": the show plays without its pictures"}},
        {"cut short",
         std::vector<uint8_t>(whole.begin(), whole.begin() + 30 + 10 + 4000 + 30 + 12 + 100),
         {"yrd.dat in " + where + " is cut short: the files after the damage are lost",
          "all/down.vey is cut short: yrd.dat ends inside its data", "kelm/kelm.vey is lost: yrd.dat ends before it"}},
        {"changed", changed,
         {"all/up.vey is damaged: its bytes do not match their checksum", "kelm/kelm.vey is not in yrd.dat"}},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(folder / "yrd.dat");
        if (!c.archive.empty()) {
            ASSERT_TRUE(WriteBytes((folder / "yrd.dat").string(), c.archive));
        }
        const ProgramRun r = RunShow(folder, {"window"}, Headless, 2000);
        EXPECT_EQ(r.exitCode, 0) << c.what << ": " << r.errors;
        for (const std::string& line : c.lines) {
            EXPECT_NE(r.errors.find(line), std::string::npos) << c.what << ": " << line << "\n" << r.errors;
        }
        // The picture decoded from the zeros of a file not read is not named as another form.
        EXPECT_EQ(r.errors.find("is not a"), std::string::npos) << c.what << ": " << r.errors;
        EXPECT_TRUE(HasReport(r.errors)) << c.what << ": " << r.errors;
    }
}
