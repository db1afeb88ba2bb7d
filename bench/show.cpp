// yrd-bench-show: the cost of one frame of each scene, drawn offscreen at ticks spread evenly
// over the scene's length, as the median and the worst frame, each also as a multiple of a
// memcpy of one whole 640 x 480 frame measured in the same run.
//
// yrd-bench-show [DATA-FOLDER]   the folder holding yrd.dat; also YRD_BENCH_DATA. Without
// either: build/data (which `make run` fills), else a data set written by build/yrd-make-data
// into a scratch folder, else the stand-in of the tests.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "core/frame_buffer.h"
#include "lib/stand_in_show.h"
#include "program/program.h"
#include "shell/display.h"
#include "shell/music_start.h"
#include "show/manifest.h"
#include "show/scenes_3d.h"
#include "show/scenes_logo.h"
#include "show/scenes_warp.h"
#include "show/timeline.h"
#include "core/text.h"

namespace fs = std::filesystem;

namespace {

// The thread's own processor time: on a shared machine the time others take the processor away
// does not count, for the frames and for the memcpy alike.
struct Clock {
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<Clock, duration>;
    static time_point now() {
        timespec t;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return time_point(duration(int64_t{t.tv_sec} * 1000000000 + t.tv_nsec));
    }
};

// The folder to load from, and what it is, for the report.
fs::path FindData(int argc, char** argv, std::string& what) {
    if (argc > 1) {
        what = argv[1];
        return argv[1];
    }
    if (const char* env = std::getenv("YRD_BENCH_DATA")) {
        what = env;
        return env;
    }
    // The benchmarks sit in build/bench, the show's data and tools in build.
    const fs::path beside = fs::absolute(argv[0]).parent_path();
    const fs::path places[] = {beside, beside.parent_path()};
    for (const fs::path& place : places) {
        if (fs::exists(place / "data" / "yrd.dat")) {
            what = (place / "data").string();
            return place / "data";
        }
    }
    char pattern[] = "/tmp/yrd_bench_show_XXXXXX";
    const fs::path scratch = mkdtemp(pattern);
    for (const fs::path& place : places) {
        const fs::path maker = place / "yrd-make-data";
        if (!fs::exists(maker)) continue;
        const std::string command = maker.string() + " " + scratch.string() + " > /dev/null";
        if (std::system(command.c_str()) == 0 && fs::exists(scratch / "yrd.dat")) {
            what = "the default data set (yrd-make-data, in " + scratch.string() + ")";
            return scratch;
        }
    }
    WriteStandInArchive((scratch / "yrd.dat").string());
    what = "the stand-in data set";
    return scratch;
}

double Microseconds(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Best of several batches: the machine is shared, and the fastest batch is the least disturbed.
double FrameCopyMicroseconds() {
    std::vector<uint8_t> from(FrameWidth * FrameHeight * 2, 1), to(from.size());
    double best = 1e30;
    for (int batch = 0; batch < 30; batch++) {
        const auto start = Clock::now();
        constexpr int copies = 40;
        for (int i = 0; i < copies; i++) {
            from[i] = static_cast<uint8_t>(i);
            std::memcpy(to.data(), from.data(), from.size());
        }
        best = std::min(best, Microseconds(Clock::now() - start) / copies);
    }
    volatile uint8_t sink = to[7];
    (void)sink;
    return best;
}

struct BenchScene {
    const char* name;
    void (*draw)();
    int32_t length;  // ticks: to the last key of its tracks and flashes
};

}  // namespace

int main(int argc, char** argv) {
    std::string what;
    const fs::path data = fs::absolute(FindData(argc, argv, what));
    SetArguments(0, nullptr);
    StartModules();
    Letterbox = true;
    PlayHandle = 1;  // the finale's fades go to the music test double
    const fs::path before = fs::current_path();
    fs::current_path(data);
    Archive* archive = ArchiveOpen("yrd.dat", false);
    if (archive == nullptr) std::printf("no yrd.dat in %s: drawing without data\n", data.string().c_str());
    LoadDemoData();
    if (archive != nullptr) ArchiveClose(archive);
    fs::current_path(before);
    if (data.string().rfind("/tmp/yrd_bench_show_", 0) == 0) fs::remove_all(data);

    const BenchScene scenes[] = {
        {"intro logo", DrawIntroLogo, 1050}, {"credits", DrawCredits, 1550},
        {"second logo", DrawSecondLogo, 830}, {"shrooms", DrawShrooms, 0},
        {"land", DrawLand, 0},               {"title", DrawTitle, 1698},
        {"greetings", DrawGreetings, 0},     {"finale", DrawFinale, 255},
    };
    // The 3D scenes last as long as their camera flights, at least 600 ticks.
    auto flight = [](const CameraSet& set) {
        const int32_t last = set.eye.count > 0 ? set.eye.keys[set.eye.count - 1].frame : 0;
        return std::max(last, 600);
    };
    const int32_t flights[] = {0, 0, 0, flight(PilzCameraSet), flight(LandCameraSet), 0,
                               flight(GreetzCameraSet), 0};

    constexpr int frames = 120;  // per scene, evenly spread over its length
    constexpr int sweeps = 5;    // each frame's time is its best of these
    const double copy = FrameCopyMicroseconds();
    std::printf("data: %s\n", what.c_str());
    std::printf("memcpy of one 640 x 480 frame: %.1f us\n", copy);
    std::printf("%-12s %7s %7s | %10s %10s | %8s %8s\n", "scene", "ticks", "frames", "median us",
                "worst us", "median x", "worst x");
    ApplyLetterbox();
    for (int s = 0; s < 8; s++) {
        const BenchScene& scene = scenes[s];
        const int32_t length = scene.length > 0 ? scene.length : flights[s];
        std::vector<double> best(frames, 1e30);
        for (int sweep = 0; sweep < sweeps; sweep++) {
            for (int k = 0; k < frames; k++) {
                SceneTime = static_cast<int32_t>(static_cast<int64_t>(k) * length / (frames - 1));
                const auto start = Clock::now();
                scene.draw();
                best[k] = std::min(best[k], Microseconds(Clock::now() - start));
            }
        }
        std::vector<double> sorted = best;
        std::sort(sorted.begin(), sorted.end());
        const double median = sorted[frames / 2], worst = sorted.back();
        std::printf("%-12s %7d %7d | %10.1f %10.1f | %8.2f %8.2f\n", scene.name, length, frames,
                    median, worst, median / copy, worst / copy);
    }
    PresentFrame();
    return 0;
}
