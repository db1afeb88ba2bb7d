// capture/main.cpp: yrd-capture, the show rendered offline, frame-exact and with its music, to
// numbered PNG frames and a WAV file, to one PNG per scene, or to a video file through ffmpeg.
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "capture/offline_show.h"
#include "capture/outputs.h"
#include "capture/own_files.h"
#include "capture/spawn.h"
#include "core/processor.h"
#include "lib/png_writer.h"
#include "platform/data_folder.h"
#include "platform/music_player.h"
#include "platform/screen_offline.h"
#include "program/program.h"
#include "program/version.h"
#include "show/random.h"

namespace fs = std::filesystem;

namespace {

constexpr int ExitBadUse = 2;
constexpr int ExitInterrupted = 130;
// A dry run that finds neither the finale nor the song's end stops here (virtual time).
constexpr int64_t MaxShowSeconds = 3 * 60 * 60;
// The finale's music fade lasts this many ticks; the default capture holds its picture for
// FinaleHoldSeconds after it (the live show holds it until a key).
constexpr int32_t FinaleFadeTicks = 255;
constexpr int FinaleHoldSeconds = 5;

const char* const Usage =
    "usage: yrd-capture [options] OUT\n"
    "Renders the show offline from the data in the current folder.\n"
    "  OUT ending in %s (or an existing folder): numbered PNG frames 000000.png ... and music.wav\n"
    "  OUT ending in .mp4, .mkv or .webm: one video file with its sound, made by ffmpeg\n"
    "options:\n"
    "  --fps N           frames per second, 1 to 240, whole or with up to 3 decimals (default 60);\n"
    "                    62.5 draws every tick of the show's clock once\n"
    "  --start SECONDS   first moment written; the show still runs from its beginning\n"
    "  --length SECONDS  how much to write (default: until the finale has faded, and 5 s more)\n"
    "  --quality N       video only: the encoder's constant rate factor, lower is better and larger\n"
    "                    (default 18 for .mp4 and .mkv, H.264 0 to 51; 24 for .webm, VP9 0 to 63)\n"
    "  --scale N         every pixel as N x N pixels (default 1)\n"
    "  --band            only the 640 x 360 picture band, without the black bars\n"
    "  --seed N          the random widths of the glows (default: the show's own sequence)\n"
    "  --stills          one PNG per scene, named by scene, into the folder OUT\n"
    "  --at SCENE:TICK   a PNG of that scene at that tick of its own clock (or the next tick drawn),\n"
    "                    named SCENE-TICK.png, into the folder OUT; may be repeated. Scenes:\n"
    "                    %s\n"
    "  --log FILE        the fast paths' tiers, then the scene switches: frame, tick, order position,\n"
    "                    row, scene\n"
    "  --data FOLDER     the folder with system.xm and yrd.dat (default: the current one)\n"
    "  --version         this tool's version\n"
    "yrd-capture %s\n";

struct Settings {
    FrameRate rate;
    int quality = -1;  // below 0: the format's default
    double start = 0.0;
    double length = -1.0;  // below 0: the default end
    int scale = 1;
    bool band = false;
    uint64_t seed = DefaultRandomSeed;  // the show's own sequence unless asked otherwise
    bool stills = false;
    std::vector<std::pair<int, int32_t>> at;  // scene index, tick
    std::string out;
    std::string log;
    std::string data;
};

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "yrd-capture: %s\n", message.c_str());
    std::exit(ExitBadUse);
}

bool ParseWhole(const char* text, long long low, long long high, long long* value) {
    if (*text == '\0') return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (*end != '\0' || errno != 0 || v < low || v > high) return false;
    *value = v;
    return true;
}

// 1 to 240 frames a second, whole or with up to three decimals, as an exact fraction.
bool ParseRate(const char* text, FrameRate* rate) {
    long long frames = 0, seconds = 1;
    int digits = 0;
    bool point = false;
    for (const char* c = text; *c != '\0'; c++) {
        if (*c == '.' && !point && digits > 0) {
            point = true;
            continue;
        }
        if (*c < '0' || *c > '9' || (point && seconds == 1000) || frames > 1000000) return false;
        frames = frames * 10 + (*c - '0');
        if (point) seconds *= 10;
        digits++;
    }
    if (digits == 0 || text[std::strlen(text) - 1] == '.' || frames < seconds || frames > 240 * seconds)
        return false;
    const long long common = std::gcd(frames, seconds);
    rate->frames = static_cast<int>(frames / common);
    rate->seconds = static_cast<int>(seconds / common);
    return true;
}

bool ParseSeconds(const char* text, double* value) {
    if (*text == '\0') return false;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (*end != '\0' || !std::isfinite(v) || v < 0.0 || v > static_cast<double>(MaxShowSeconds)) return false;
    *value = v;
    return true;
}

// "intro-logo, credits, ...": the scenes' names in show order.
std::string SceneNames() {
    std::string names;
    for (int i = 0; i < ShowSceneCount; i++) names += std::string(i > 0 ? ", " : "") + ShowScenes[i].name;
    return names;
}

int FindSceneName(const std::string& name) {
    for (int i = 0; i < ShowSceneCount; i++) {
        if (name == ShowScenes[i].name) return i;
    }
    return -1;
}

// A single frame to write: the first frame the scene draws at or past its tick.
struct FrameTarget {
    int scene;
    int32_t tick;
    std::string name;
    bool written = false;
};

Settings ParseOptions(int argc, char** argv) {
    Settings s;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        const char* value = hasValue ? argv[i + 1] : "";
        long long whole = 0;
        auto needValue = [&]() {
            if (!hasValue) Fail(a + " needs a value (see yrd-capture --help)");
            i++;
        };
        if (a == "-h" || a == "--help") {
            std::printf(Usage, FolderEndingText, SceneNames().c_str(), ProgramVersion);
            std::exit(0);
        } else if (a == "--version") {
            std::printf("yrd-capture %s\n", ProgramVersion);
            std::exit(0);
        } else if (a == "--fps") {
            needValue();
            if (!ParseRate(value, &s.rate)) {
                Fail("--fps takes a number from 1 to 240 (whole or like 62.5), not \"" + std::string(value) +
                     "\"");
            }
        } else if (a == "--quality") {
            needValue();
            if (!ParseWhole(value, 0, 63, &whole))
                Fail("--quality takes a whole number from 0 to 63, not \"" + std::string(value) + "\"");
            s.quality = static_cast<int>(whole);
        } else if (a == "--start") {
            needValue();
            if (!ParseSeconds(value, &s.start))
                Fail("--start takes seconds from 0, not \"" + std::string(value) + "\"");
        } else if (a == "--length") {
            needValue();
            if (!ParseSeconds(value, &s.length) || s.length <= 0.0)
                Fail("--length takes seconds above 0, not \"" + std::string(value) + "\"");
        } else if (a == "--scale") {
            needValue();
            if (!ParseWhole(value, 1, 8, &whole))
                Fail("--scale takes a whole number from 1 to 8, not \"" + std::string(value) + "\"");
            s.scale = static_cast<int>(whole);
        } else if (a == "--seed") {
            needValue();
            char* end = nullptr;
            errno = 0;
            s.seed = std::strtoull(value, &end, 10);
            if (*value < '0' || *value > '9' || *end != '\0' || errno != 0) {
                Fail("--seed takes a whole number from 0 to 18446744073709551615, not \"" +
                     std::string(value) + "\"");
            }
        } else if (a == "--band") {
            s.band = true;
        } else if (a == "--stills") {
            s.stills = true;
        } else if (a == "--at") {
            needValue();
            const std::string text = value;
            const size_t colon = text.find(':');
            const int scene = colon == std::string::npos ? -1 : FindSceneName(text.substr(0, colon));
            if (scene < 0 || !ParseWhole(text.c_str() + colon + 1, 0, 1000000, &whole)) {
                Fail("--at takes SCENE:TICK with a scene name (" + SceneNames() +
                     ") and a tick from 0, not \"" + text + "\"");
            }
            s.at.emplace_back(scene, static_cast<int32_t>(whole));
        } else if (a == "--log") {
            needValue();
            s.log = value;
        } else if (a == "--data") {
            needValue();
            s.data = value;
        } else if (a.size() > 1 && a[0] == '-') {
            Fail("unknown option " + a + " (see yrd-capture --help)");
        } else if (!s.out.empty()) {
            Fail("only one OUT may be given, not \"" + s.out + "\" and \"" + a + "\"");
        } else {
            s.out = a;
        }
    }
    if (s.out.empty()) Fail("no OUT given (see yrd-capture --help)");
    if (s.quality >= 0 && !IsVideoName(s.out)) Fail("--quality is for video files (.mp4, .mkv, .webm)");
    if (s.quality > MaxVideoQuality(s.out)) {
        Fail("--quality for " + PathOf(s.out).extension().string() + " takes 0 to " +
             std::to_string(MaxVideoQuality(s.out)) + ", not " + std::to_string(s.quality));
    }
    return s;
}

// The module file as the show finds it: the exact name, else any ASCII case of it.
bool HasModuleFile(const fs::path& folder) {
    std::error_code code;
    if (fs::is_regular_file(folder / "system.xm", code)) return true;
    for (const auto& entry : fs::directory_iterator(folder, code)) {
        std::string name = entry.path().filename().string();
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (name == "system.xm") return true;
    }
    return false;
}

// Frames done of the total on standard error: one line redrawn in place on a terminal, a plain
// line every tenth of the way otherwise.
struct Progress {
    int64_t total = 0;
    bool terminal = false;
    int lastTenth = 0;  // plain lines from the first tenth on
    int64_t lastShown = -1;
    std::chrono::steady_clock::time_point start, lastDrawn;
};

void BeginProgress(Progress& p, int64_t total) {
    p.total = total;
    p.terminal = isatty(2) != 0;
    p.start = p.lastDrawn = std::chrono::steady_clock::now();
}

std::string Clock(double seconds) {
    const long long s = static_cast<long long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    return text;
}

void ShowProgress(Progress& p, int64_t done, bool last) {
    const auto now = std::chrono::steady_clock::now();
    const int tenth = p.total > 0 ? static_cast<int>(done * 10 / p.total) : 10;
    if (p.terminal) {
        if (!last && now - p.lastDrawn < std::chrono::milliseconds(100)) return;
    } else if ((!last && tenth == p.lastTenth) || done == p.lastShown) {
        return;
    }
    p.lastShown = done;
    p.lastDrawn = now;
    p.lastTenth = tenth;
    const double seconds = std::chrono::duration<double>(now - p.start).count();
    const double rate = seconds > 0.0 ? static_cast<double>(done) / seconds : 0.0;
    const double left = rate > 0.0 ? static_cast<double>(p.total - done) / rate : 0.0;
    const int percent = p.total > 0 ? static_cast<int>(done * 100 / p.total) : 100;
    std::fprintf(stderr, "%sframe %lld/%lld %3d%%  %.1f fps  %s left%s", p.terminal ? "\r" : "",
                 static_cast<long long>(done), static_cast<long long>(p.total), percent, rate,
                 Clock(left).c_str(), p.terminal ? (last ? "\x1b[K\n" : "\x1b[K") : "\n");
    std::fflush(stderr);
}

// What a dry run through the music finds: the frame count of the default capture and how long
// each scene lasts.
struct ShowTiming {
    int64_t defaultFrames = 0;
    int32_t longestSceneTime[ShowSceneCount] = {};  // the largest SceneTime each scene drew at
    bool reached[ShowSceneCount] = {};
};

// Frames in a number of seconds, rounded down.
int64_t FramesIn(int64_t seconds, FrameRate rate) { return seconds * rate.frames / rate.seconds; }

ShowTiming TimeShow(FrameRate rate) {
    ShowTiming timing;
    std::string error;
    if (!BeginRun(rate, false, &error)) Fail("the music cannot be played: " + error);
    const int64_t limit = FramesIn(MaxShowSeconds, rate);
    // Every frame up to the end is stepped, so that each scene's length is known to the last.
    for (int64_t f = 0; f < limit; f++) {
        if (InterruptAsked()) std::exit(ExitInterrupted);
        const FrameStep step = StepFrame(false);
        // A module that stops yielding sound is damaged, as the show reports it.
        if (MusicModuleStalled()) {
            Fail(std::string("the music cannot be played: ") + MIDASgetErrorMessage(MIDASgetLastError()));
        }
        const int current = step.drawnScene;
        if (step.drawing && current >= 0) {
            timing.reached[current] = true;
            if (step.sceneTime > timing.longestSceneTime[current])
                timing.longestSceneTime[current] = step.sceneTime;
        }
        if (timing.defaultFrames == 0) {
            if (step.drawing && current == ShowSceneCount - 1 && step.sceneTime >= FinaleFadeTicks) {
                timing.defaultFrames = f + FramesIn(FinaleHoldSeconds, rate);
            } else if (step.songEnded && !timing.reached[ShowSceneCount - 1]) {
                // Without a finale: the song once through and a second more.
                timing.defaultFrames = f + 1 + FramesIn(1, rate);
            }
        }
        if (timing.defaultFrames != 0 && f + 1 >= timing.defaultFrames) break;
    }
    if (timing.defaultFrames == 0) timing.defaultFrames = limit;
    EndRun();
    return timing;
}

}  // namespace

int main(int argc, char** argv) {
    const Settings settings = ParseOptions(argc, argv);
    const FrameRate rate = settings.rate;
    const double fps = static_cast<double>(rate.frames) / rate.seconds;

    // OUT is taken relative to where the tool was started, before it moves to the data.
    std::error_code code;
    const bool videoOut = IsVideoName(settings.out);
    const bool folderOut =
        !videoOut && (EndsWithFolderSeparator(settings.out) || fs::is_directory(PathOf(settings.out), code));
    const bool singleFrames = settings.stills || !settings.at.empty();
    if (singleFrames && !folderOut)
        Fail(std::string("--stills and --at write into a folder: give OUT ending in ") + FolderEndingText);
    if (!videoOut && !folderOut) {
        Fail(std::string("OUT must be a folder (ending in ") + FolderEndingText +
             ") or a .mp4, .mkv or .webm file, not \"" + settings.out + "\"");
    }
    const fs::path out = fs::absolute(PathOf(settings.out), code);
    const fs::path logPath = settings.log.empty() ? fs::path() : fs::absolute(PathOf(settings.log), code);

    // Without --data: the working folder, or the installed data folder when it has neither file
    // (platform/data_folder.h); loose member files are then still read from the working folder.
    const fs::path data = !settings.data.empty()    ? PathOf(settings.data)
                          : *DataFolder() != '\0' ? fs::path(DataFolder())
                                                   : fs::current_path(code);
    if (!fs::is_directory(data, code)) Fail("the data folder " + data.string() + " does not exist");
    if (!HasModuleFile(data)) {
        Fail("no system.xm in " + fs::absolute(data, code).string() +
             ": run yrd-capture in the show's data folder or give --data FOLDER");
    }

    // From here an interruption ends the run at its next frame, or at once where it waits for
    // ffmpeg, with the lock and the work folder removed.
    CatchInterrupts();

    // Nothing is rendered before the output is known to be writable.
    std::string error;
    FrameShape shape;
    shape.band = settings.band;
    shape.scale = settings.scale;
    if (!logPath.empty() && !CheckLogPlace(logPath.string(), out.string(), folderOut, &error)) Fail(error);
    if (folderOut) {
        if (!PrepareFolder(out.string(), &error)) Fail(error);
    } else {
        const fs::path parent = out.parent_path();
        if (!fs::is_directory(parent, code)) Fail("the folder of " + out.string() + " does not exist");
        if (!PrepareFolder(parent.string(), &error)) Fail(error);
        if (FindProgram("ffmpeg").empty()) {
            Fail(FfmpegMissingText());
        }
    }
    if (!settings.data.empty() && chdir(data.string().c_str()) != 0)
        Fail("cannot enter the data folder " + data.string());
    // The data set's files where the show finds them.
    const fs::path dataFiles = DataFolder();

    // A module the show could not play is this tool's error, found before the show's start-up
    // (which would end the process the show's way).
    MIDASstartup();
    if (!MIDASinit() || MIDASloadModule((dataFiles / "system.xm").string().c_str()) == nullptr) {
        Fail(std::string("the music cannot be loaded: ") + MIDASgetErrorMessage(MIDASgetLastError()));
    }
    MIDASclose();

    StartOfflineShow();

    ShowTiming timing;
    // A later start is checked against the show's length, found by a dry run.
    const bool needTiming = singleFrames || settings.length < 0.0 || settings.start > 0.0;
    if (needTiming) timing = TimeShow(rate);

    const int64_t firstFrame =
        singleFrames ? 0 : static_cast<int64_t>(std::floor(settings.start * fps + 0.5));
    int64_t endFrame =
        settings.length >= 0.0
            ? firstFrame + std::max<int64_t>(1, static_cast<int64_t>(std::floor(settings.length * fps + 0.5)))
            : timing.defaultFrames;
    if (singleFrames) endFrame = timing.defaultFrames;
    if (needTiming && firstFrame >= timing.defaultFrames) {
        char text[160];
        std::snprintf(text, sizeof text, "--start %g lies at or past the end of the show, which lasts %.2f s",
                      settings.start, static_cast<double>(timing.defaultFrames) / fps);
        Fail(text);
    }

    // Single frames: each scene's still at its telling tick, or half its length when it ends
    // sooner; the frames asked for with --at.
    std::vector<FrameTarget> targets;
    if (settings.stills) {
        for (int i = 0; i < ShowSceneCount; i++) {
            int32_t tick = ShowScenes[i].stillTick;
            if (timing.longestSceneTime[i] < tick) tick = timing.longestSceneTime[i] / 2;
            targets.push_back({i, tick, std::to_string(i + 1) + "-" + ShowScenes[i].name + ".png"});
        }
    }
    // A frame asked for that the show never draws is refused before anything is written.
    for (const auto& [scene, tick] : settings.at) {
        const std::string name = ShowScenes[scene].name;
        const std::string asked = "--at " + name + ":" + std::to_string(tick);
        if (!timing.reached[scene]) Fail(asked + ": the show never reaches the scene " + name);
        if (tick > timing.longestSceneTime[scene]) {
            Fail(asked + ": the scene " + name + " ends before that tick (its last tick drawn is " +
                 std::to_string(timing.longestSceneTime[scene]) + ")");
        }
        targets.push_back({scene, tick, ""});
    }

    // The data's faults, once the capture is known to go ahead.
    ReportDataFaults();

    size_t targetsLeft = 0;
    for (FrameTarget& target : targets) {
        target.written = !timing.reached[target.scene];
        targetsLeft += target.written ? 0 : 1;
    }

    WavWriter wav;
    VideoWriter video;
    if (folderOut && !singleFrames) {
        if (!OpenWav(wav, (out / "music.wav").string(), &error)) Fail(error);
    } else if (videoOut) {
        if (!OpenVideo(video, out.string(), shape, rate.frames, rate.seconds, settings.quality, &error))
            Fail(error);
    }
    // Drawing takes one processor; the others encode the PNG frames meanwhile.
    const bool frameFolder = folderOut && !singleFrames;
    if (frameFolder) StartPngWriters(std::max(1, static_cast<int>(std::thread::hardware_concurrency()) - 1));
    // A failure that an interruption caused (a write to ffmpeg cut off) is the interruption.
    auto abandon = [&](const std::string& message) {
        if (frameFolder) StopPngWriters();
        if (frameFolder) AbandonWav(wav);
        if (videoOut) AbandonVideo(video);
        if (!InterruptAsked()) Fail(message);
        // The sound is finished only at the end: it is never written in part.
        const char* kept = frameFolder ? "; the frames written are kept, music.wav was not written"
                           : videoOut  ? "; the video was not written"
                                       : "";
        std::fprintf(stderr, "\nyrd-capture: interrupted%s\n", kept);
        std::exit(ExitInterrupted);
    };

    if (!BeginRun(rate, true, &error)) abandon("the music cannot be played: " + error);
    SetRandomSeed(settings.seed);

    // The log's first line names the tier each fast path took (the switchboard StartModules
    // filled, capped by YRD_SIMD).
    char tiers[512];
    FormatKernelTiers(tiers, sizeof tiers);
    std::string switches = std::string("# kernels: ") + tiers + "\n# frame tick position row scene\n";
    Progress progress;
    BeginProgress(progress, singleFrames ? endFrame : endFrame - firstFrame);
    std::vector<uint8_t> rgb;
    char name[64];
    for (int64_t f = 0; f < endFrame; f++) {
        if (InterruptAsked()) abandon("");
        const FrameStep step = StepFrame(true);
        if (MusicModuleStalled()) {
            abandon(std::string("the music cannot be played: ") + MIDASgetErrorMessage(MIDASgetLastError()));
        }
        // Every switch on the first frame that shows its scene.
        for (int i = 0; i < step.switchCount; i++) {
            const SceneSwitch& change = step.switches[i];
            std::snprintf(name, sizeof name, "%lld %d %u %u %s\n", static_cast<long long>(f),
                          change.tickCount, change.position, change.row,
                          change.scene >= 0 ? ShowScenes[change.scene].name : "?");
            switches += name;
        }
        int frameSamples = 0;
        const int16_t* sound = FrameSound(&frameSamples);
        if (singleFrames) {
            // The first frame a scene draws at or past the tick.
            for (FrameTarget& target : targets) {
                if (target.written || !step.drawing || step.drawnScene != target.scene ||
                    step.sceneTime < target.tick) {
                    continue;
                }
                // Named by the tick drawn: below 62.5 frames a second some ticks fall between frames.
                if (target.name.empty()) {
                    target.name = std::string(ShowScenes[target.scene].name) + "-" +
                                  std::to_string(step.sceneTime) + ".png";
                }
                ShapeFrameRgb(OfflineFrame(), shape, rgb);
                if (!WritePngFrame((out / target.name).string(), rgb, shape, PngSmallLevel, &error))
                    abandon(error);
                target.written = true;
                targetsLeft--;
            }
            ShowProgress(progress, f + 1, false);
            if (targetsLeft == 0) break;
            continue;
        }
        if (f < firstFrame) continue;
        if (folderOut) {
            std::snprintf(name, sizeof name, "%06lld.png", static_cast<long long>(f - firstFrame));
            if (!QueuePngFrame((out / name).string(), OfflineFrame(), shape, &error)) abandon(error);
            if (!AppendWav(wav, sound, frameSamples, &error)) abandon(error);
        } else {
            if (!AppendVideo(video, OfflineFrame(), sound, frameSamples, &error)) abandon(error);
        }
        ShowProgress(progress, f + 1 - firstFrame, false);
    }
    EndRun();
    if (frameFolder && !FinishPngWriters(&error)) abandon(error);
    if (frameFolder && !FinishWav(wav, &error)) abandon(error);
    if (frameFolder) {
        std::snprintf(name, sizeof name, "%06lld.png", static_cast<long long>(endFrame - firstFrame));
        if (fs::exists(out / name, code)) {
            std::fprintf(stderr, "yrd-capture: warning: %s also holds older frames from %s on\n",
                         out.string().c_str(), name);
        }
    }
    if (videoOut && !FinishVideo(video, &error)) abandon(error);
    ShowProgress(progress, progress.total, true);
    if (!logPath.empty()) {
        // Made new beside the log under a name of this process's own, then renamed over it.
        const std::string part = OwnPartName(logPath.string());
        std::FILE* file = CreateNewFile(part, &error);
        if (file == nullptr) Fail(error);
        const bool written = std::fwrite(switches.data(), 1, switches.size(), file) == switches.size();
        if (std::fclose(file) != 0 || !written || !MoveIntoPlace(part, logPath.string(), &error)) {
            std::remove(part.c_str());
            Fail("cannot write " + logPath.string());
        }
    }
    for (const FrameTarget& target : targets) {
        if (!timing.reached[target.scene]) {
            std::fprintf(stderr, "yrd-capture: the show never reaches the scene %s\n",
                         ShowScenes[target.scene].name);
        }
    }
    return 0;
}
