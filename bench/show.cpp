// yrd-bench-show: the cost of one frame of each scene, drawn offscreen at ticks spread evenly
// over the scene's length, as the median and the worst frame, each also as a multiple of a
// memcpy of one whole 640 x 480 frame measured in the same run.
//
// yrd-bench-show [DATA-FOLDER]   the folder holding yrd.dat; also YRD_BENCH_DATA. Without
// either: build/data (which `make run` fills), else a data set written by build/yrd-make-data
// into a scratch folder, else the stand-in of the tests.
// YRD_BENCH_ONLY=NAME times only the scene of that name (as printed), for profiling one scene.
#include <time.h>
#include <unistd.h>
#include <xmp.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/processor.h"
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
// does not count, for the frames and for the memcpy alike. A web page has no such clock (and one
// thread): there it is the page's monotonic clock, as fine as the browser makes it.
struct Clock {
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<Clock, duration>;
    static time_point now() {
        timespec t;
#if defined(__EMSCRIPTEN__)
        clock_gettime(CLOCK_MONOTONIC, &t);
#else
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
#endif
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

// The best time zlib takes to inflate every deflated member of the archive at path, in us.
double InflateMembersMicroseconds(const Archive& archive, const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return 1e30;
    std::vector<uint8_t> bytes;
    std::fseek(file, 0, SEEK_END);
    bytes.resize(static_cast<size_t>(std::ftell(file)));
    std::fseek(file, 0, SEEK_SET);
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    if (got != bytes.size()) return 1e30;
    std::vector<uint8_t> out;
    double best = 1e30;
    for (int run = 0; run < 3; run++) {
        const auto start = Clock::now();
        for (const ArchiveMember* m = archive.members; m != nullptr; m = m->next) {
            if (m->method != 8 || uint64_t{m->dataOffset} + m->compressedSize > bytes.size()) continue;
            out.resize(m->size + 1);
            z_stream z{};
            inflateInit2(&z, -15);
            z.next_in = bytes.data() + m->dataOffset;
            z.avail_in = m->compressedSize;
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            inflate(&z, Z_FINISH);
            inflateEnd(&z);
        }
        best = std::min(best, Microseconds(Clock::now() - start));
    }
    return best;
}

// When each scene starts in the module, in seconds, and the module's length: the order positions
// (and rows) of the timeline's switch table, looked up in the module itself.
struct SceneTimes {
    bool known;
    double start[ShowSceneCount];
    double end;
};
SceneTimes ReadSceneTimes(const char* path) {
    SceneTimes times{};
    xmp_context context = xmp_create_context();
    if (xmp_load_module(context, path) != 0) {
        xmp_free_context(context);
        return times;
    }
    xmp_start_player(context, 44100, 0);
    xmp_module_info info;
    xmp_get_module_info(context, &info);
    times.known = true;
    for (int s = 0; s < ShowSceneCount; s++) {
        const int position = static_cast<int>(ShowScenes[s].position);
        xmp_set_position(context, position);
        xmp_play_frame(context);
        xmp_frame_info frame;
        xmp_get_frame_info(context, &frame);
        // The row's share of the position's time, at the position's speed.
        times.start[s] =
            (frame.time + ShowScenes[s].firstRow * (frame.frame_time * frame.speed / 1000.0)) / 1000.0;
        if (frame.pos != position) times.known = false;
    }
    times.end = info.seq_data[0].duration / 1000.0;
    xmp_end_player(context);
    xmp_release_module(context);
    xmp_free_context(context);
    return times;
}

// What each scene of ShowScenes is measured over, in show order: the 2D scenes to the last key
// of their tracks and flashes, in ticks; the 3D scenes (0 here) as long as their camera flights.
constexpr int32_t FlatSceneTicks[ShowSceneCount] = {1050, 1550, 830, 0, 0, 1698, 0, 255};

}  // namespace

int main(int argc, char** argv) {
    // The fast paths up to the cap YRD_SIMD names, and the tier each kernel took.
    SelectKernels(SimdCapFromEnvironment());
    char tiers[512];
    FormatKernelTiers(tiers, sizeof tiers);
    std::printf("kernels: %s\n", tiers);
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
    // The loading again, timed, against zlib inflating every compressed member of the archive.
    double loadUs = 1e30, inflateUs = 1e30;
    if (archive != nullptr) {
        for (int run = 0; run < 3; run++) {
            const auto start = Clock::now();
            LoadDemoData();
            loadUs = std::min(loadUs, Microseconds(Clock::now() - start));
        }
        inflateUs = InflateMembersMicroseconds(*archive, "yrd.dat");
    }
    const SceneTimes times = ReadSceneTimes("system.xm");
    if (archive != nullptr) ArchiveClose(archive);
    fs::current_path(before);
    if (data.string().rfind("/tmp/yrd_bench_show_", 0) == 0) fs::remove_all(data);

    // The 3D scenes last as long as their camera flights, at least 600 ticks.
    auto flight = [](const CameraSet& set) {
        const int32_t last = set.eye.count > 0 ? set.eye.keys[set.eye.count - 1].frame : 0;
        return std::max(last, 600);
    };
    const int32_t flights[ShowSceneCount] = {
        0, 0, 0, flight(PilzCameraSet), flight(LandCameraSet), 0, flight(GreetzCameraSet), 0};

    constexpr int frames = 120;  // per scene, evenly spread over its length
    constexpr int sweeps = 5;    // each frame's time is its best of these
    // Two columns measured in one run, each frame drawn by both in turn: the tiers up to the cap
    // (YRD_SIMD) and the portable code, so that both see the same load on a shared machine.
    const SimdTier cap = SimdCapFromEnvironment();
    const SimdTier columnTiers[2] = {cap, SimdTier::Portable};
    SelectKernels(cap);
    const SimdTier widest = KernelTier(Kernel::TextureSpans);
    const int columns = widest == SimdTier::Portable ? 1 : 2;
    std::printf("data: %s\n", what.c_str());
    std::printf("memcpy of one 640 x 480 frame: %.1f us (measured again beside each scene)\n",
                FrameCopyMicroseconds());
    std::printf("%-12s %7s %7s | %10s %10s | %8s %8s\n", "scene", "ticks", "frames", "median us", "worst us",
                "median x", "worst x");
    ApplyLetterbox();
    double medians[ShowSceneCount] = {}, worsts[ShowSceneCount] = {};
    double portableMedians[ShowSceneCount] = {}, portableWorsts[ShowSceneCount] = {};
    const char* only = std::getenv("YRD_BENCH_ONLY");
    for (int s = 0; s < ShowSceneCount; s++) {
        const ShowScene& scene = ShowScenes[s];
        if (only != nullptr && std::strcmp(only, scene.name) != 0) continue;
        const int32_t length = FlatSceneTicks[s] > 0 ? FlatSceneTicks[s] : flights[s];
        std::vector<double> best[2] = {std::vector<double>(frames, 1e30), std::vector<double>(frames, 1e30)};
        for (int sweep = 0; sweep < sweeps; sweep++) {
            for (int k = 0; k < frames; k++) {
                SceneTime = static_cast<int32_t>(static_cast<int64_t>(k) * length / (frames - 1));
                for (int c = 0; c < columns; c++) {
                    SelectKernels(columnTiers[c]);
                    const auto start = Clock::now();
                    scene.draw();
                    best[c][k] = std::min(best[c][k], Microseconds(Clock::now() - start));
                }
            }
        }
        for (int c = 0; c < columns; c++) std::sort(best[c].begin(), best[c].end());
        // The yardstick again beside each scene: a shared machine's load drifts over the run.
        const double copy = std::min(FrameCopyMicroseconds(), FrameCopyMicroseconds());
        const double median = best[0][frames / 2], worst = best[0].back();
        std::printf("%-12s %7d %7d | %10.1f %10.1f | %8.2f %8.2f\n", scene.name, length, frames, median,
                    worst, median / copy, worst / copy);
        medians[s] = median / copy;
        worsts[s] = worst / copy;
        portableMedians[s] = best[columns - 1][frames / 2] / copy;
        portableWorsts[s] = best[columns - 1].back() / copy;
    }
    SelectKernels(cap);
    PresentFrame();

    // The rows of the performance table this program measures.
    for (int s = 0; s < ShowSceneCount; s++) {
        if (FlatSceneTicks[s] > 0) {
            std::printf("| 2D scene %s | %.1f frame copies per frame (worst %.1f) | at most 15 |\n",
                        ShowScenes[s].name, medians[s], worsts[s]);
        } else {
            std::printf(
                "| 3D scene %s | %.1f frame copies per frame, worst %.1f | at most 60, worst at most 120 |\n",
                ShowScenes[s].name, medians[s], worsts[s]);
        }
    }
    if (times.known) {
        // Each scene's median frame weighted by the time the scene is on screen: the cost of the
        // frame showing at a random moment of the show. The busy loop draws more frames of the
        // cheap scenes, so the plain average over all frames drawn is lower still; both printed.
        double weighted = 0, frames = 0, total = 0;
        for (int s = 0; s < ShowSceneCount; s++) {
            const double seconds = (s + 1 < ShowSceneCount ? times.start[s + 1] : times.end) - times.start[s];
            weighted += seconds * medians[s];
            frames += seconds / medians[s];
            total += seconds;
        }
        std::printf(
            "| the whole show (%.0f s of music) | %.1f frame copies per frame, time-weighted (%.1f over the "
            "frames a busy loop draws) | average at most 30 |\n",
            total, weighted / total, total / frames);
    } else {
        std::printf(
            "| the whole show | not measured: no module with the switch positions | average at most 30 |\n");
    }
    if (loadUs < 1e29 && inflateUs < 1e29) {
        std::printf(
            "| LoadDemoData with this data | %.1fx zlib inflating the same compressed bytes (%.1f ms, %.1f "
            "ms) | at most 100x |\n",
            loadUs / inflateUs, loadUs / 1000, inflateUs / 1000);
    } else {
        std::printf("| LoadDemoData | not measured: no archive | at most 100x |\n");
    }
    // The widest tier beside the portable code, frame copies per frame (lower is better), with
    // the goals of each.
    struct Goal {
        const char* portable;
        const char* widest;
    };
    const Goal goals[ShowSceneCount] = {
        {"", ""},     {"15", "15"}, {"", ""},    {"60", "40"}, {"90 (worst 150)", "60 (worst 100)"},
        {"15", "15"}, {"30", "25"}, {"15", "15"}};
    std::printf(
        "\nframe copies per frame, medians (worst) measured in this run, each frame by both in turn:\n");
    std::printf("| scene | widest tier (%s) | YRD_SIMD=portable | goal, portable | goal, widest |\n",
                SimdTierName(widest));
    std::printf("|---|---|---|---|---|\n");
    for (int s = 0; s < ShowSceneCount; s++) {
        if (medians[s] == 0) continue;
        std::printf("| %s | %.1f (worst %.0f) | %.1f (worst %.0f) | %s | %s |\n", ShowScenes[s].name,
                    medians[s], worsts[s], portableMedians[s], portableWorsts[s], goals[s].portable,
                    goals[s].widest);
    }
    if (times.known && only == nullptr) {
        double weighted[2] = {0, 0}, total = 0;
        for (int s = 0; s < ShowSceneCount; s++) {
            const double seconds = (s + 1 < ShowSceneCount ? times.start[s + 1] : times.end) - times.start[s];
            weighted[0] += seconds * medians[s];
            weighted[1] += seconds * portableMedians[s];
            total += seconds;
        }
        std::printf("| whole show, time-weighted | %.1f | %.1f | 35 | 30 |\n", weighted[0] / total,
                    weighted[1] / total);
    }
    std::printf("\n");
    return 0;
}
