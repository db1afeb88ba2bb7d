// The default module, rendered offline through libxmp (the show's player) and read by libopenmpt
// as an independent player.
#include <gtest/gtest.h>
#include <xmp.h>
#if defined(YRD_HAVE_OPENMPT)
#include <libopenmpt/libopenmpt.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lib/xm_writer.h"
#include "make_data/music.h"
#include "make_data/music_instruments.h"
#include "show/timeline.h"

namespace {

constexpr int Rate = 48000;
constexpr double PatternSeconds = 3.2;  // 64 rows at speed 3, 150 BPM

const std::vector<uint8_t>& ModuleBytes() {
    static const std::vector<uint8_t> bytes = WriteXm(MakeShowModule());
    return bytes;
}

// One pass through the song as libxmp plays it for the show: 48 kHz stereo, default settings.
struct Rendering {
    std::vector<int16_t> samples;  // stereo, interleaved
    std::vector<double> rowStart;  // seconds at which each (position * 64 + row) first sounds
    int channels = 0;
    int orders = 0;
    std::vector<int> orderList;
    double libxmpDuration = 0.0;  // the player's own estimate, seconds
};

const Rendering& Rendered() {
    static const Rendering rendering = [] {
        Rendering r;
        const std::vector<uint8_t>& bytes = ModuleBytes();
        xmp_context context = xmp_create_context();
        if (xmp_load_module_from_memory(context, bytes.data(), static_cast<long>(bytes.size())) != 0) {
            xmp_free_context(context);
            return r;
        }
        xmp_module_info info;
        xmp_get_module_info(context, &info);
        r.channels = info.mod->chn;
        r.orders = info.mod->len;
        for (int i = 0; i < info.mod->len; i++) r.orderList.push_back(info.mod->xxo[i]);
        r.libxmpDuration = info.seq_data[0].duration / 1000.0;
        r.rowStart.assign(static_cast<size_t>(r.orders) * 256, -1.0);
        xmp_start_player(context, Rate, 0);
        xmp_frame_info frame;
        while (xmp_play_frame(context) == 0) {
            xmp_get_frame_info(context, &frame);
            if (frame.loop_count > 0) break;
            const size_t place = static_cast<size_t>(frame.pos) * 256 + frame.row;
            if (place < r.rowStart.size() && r.rowStart[place] < 0.0) {
                r.rowStart[place] = static_cast<double>(r.samples.size() / 2) / Rate;
            }
            const int16_t* buffer = static_cast<const int16_t*>(frame.buffer);
            r.samples.insert(r.samples.end(), buffer, buffer + frame.buffer_size / 2);
        }
        xmp_end_player(context);
        xmp_release_module(context);
        xmp_free_context(context);
        return r;
    }();
    return rendering;
}

// Where scene i starts in the song, in patterns: its switch position and row.
double ScenePatterns(int i) { return ShowScenes[i].position + ShowScenes[i].firstRow / 64.0; }

double RowStart(int position, int row) {
    return Rendered().rowStart[static_cast<size_t>(position) * 256 + row];
}

TEST(ShowMusic, IsTheSameOnEveryRunAndFitsItsLimits) {
    const std::vector<uint8_t> again = WriteXm(MakeShowModule());
    EXPECT_TRUE(again == ModuleBytes());
    EXPECT_LE(ModuleBytes().size(), 1u << 20);
    const XmModule module = MakeShowModule();
    EXPECT_LE(module.channels, 24);
    EXPECT_GE(module.orders.size(), 72u);
    EXPECT_EQ(module.speed, 3);
    EXPECT_EQ(module.bpm, 150);
    // Every instrument carries 16-bit sound; the sustaining ones loop.
    for (const XmInstrument& instrument : module.instruments) {
        ASSERT_FALSE(instrument.samples.empty()) << instrument.name;
        for (const XmSample& sample : instrument.samples) {
            EXPECT_TRUE(sample.sixteenBit) << instrument.name;
            if (sample.loop != XmLoop::None) {
                EXPECT_LE(sample.loopStart + sample.loopLength, static_cast<int>(sample.data.size()));
            }
        }
    }
    for (const char* name : {"pad", "lead", "bass"}) {
        const auto found = std::find_if(module.instruments.begin(), module.instruments.end(),
                                        [&](const XmInstrument& i) { return i.name == name; });
        ASSERT_NE(found, module.instruments.end()) << name;
        EXPECT_NE(found->samples[0].loop, XmLoop::None) << name;
        EXPECT_FALSE(found->volumeEnvelope.points.empty()) << name;
    }
}

TEST(ShowMusic, LibxmpReachesEverySceneSwitchOnTime) {
    const Rendering& r = Rendered();
    ASSERT_FALSE(r.samples.empty());
    EXPECT_LE(r.channels, 24);
    ASSERT_GE(r.orders, 72);
    // Each position starts 3.2 s after the one before: within one tick (1/60 s).
    for (int position = 0; position < 72; position++) {
        EXPECT_NEAR(RowStart(position, 0), position * PatternSeconds, 1.0 / 60) << position;
    }
    // The scene switches: the finale's row 32 of position 68 arrives at 68.5 patterns.
    for (int i = 0; i < ShowSceneCount; i++) {
        EXPECT_NEAR(RowStart(ShowScenes[i].position, ShowScenes[i].firstRow),
                    ScenePatterns(i) * PatternSeconds, 1.0 / 60)
            << ShowScenes[i].name;
    }
    EXPECT_NEAR(r.samples.size() / 2.0 / Rate, 72 * PatternSeconds, 0.05);
}

// Root mean square of both channels over seconds [from, to), in dB of full scale.
double LevelDb(const std::vector<int16_t>& samples, double from, double to) {
    const size_t first = static_cast<size_t>(from * Rate) * 2;
    const size_t last = std::min(samples.size(), static_cast<size_t>(to * Rate) * 2);
    double sum = 0.0;
    for (size_t i = first; i < last; i++) sum += static_cast<double>(samples[i]) * samples[i];
    const double rms = std::sqrt(sum / std::max<size_t>(1, last - first));
    return 20.0 * std::log10(rms / 32768.0 + 1e-12);
}

TEST(ShowMusic, NeverClipsAndNeverFallsSilentWhileTheScenesRun) {
    const Rendering& r = Rendered();
    ASSERT_FALSE(r.samples.empty());
    int peak = 0;
    for (int16_t v : r.samples) peak = std::max(peak, std::abs(static_cast<int>(v)));
    // Below full scale with room to spare: a sum that clipped would sit at 32767.
    EXPECT_LT(peak, 29000) << "peak " << 20.0 * std::log10(peak / 32768.0) << " dBFS";
    EXPECT_GT(peak, 8000);
    // Every half pattern (a bar) sounds from the start to the finale, which fades out in the show.
    for (int bar = 0; bar < 137; bar++) {
        const double level = LevelDb(r.samples, bar * PatternSeconds / 2, (bar + 1) * PatternSeconds / 2);
        EXPECT_GT(level, -40.0) << "bar " << bar << " (position " << bar / 2 << ")";
    }
    // The main parts play louder than the breakdowns: the piece has a shape.
    const double credits = LevelDb(r.samples, 5 * PatternSeconds, 13 * PatternSeconds);
    const double breakdown = LevelDb(r.samples, 13 * PatternSeconds, 15 * PatternSeconds);
    const double intro = LevelDb(r.samples, 0, PatternSeconds);
    EXPECT_GT(credits, breakdown + 3.0);
    EXPECT_GT(credits, intro + 6.0);
}

// Second-order sections for the measures below (the usual bilinear-transform recipes).
struct Section2 {
    double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double Run(double x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};
Section2 LowPass(double hz) {
    const double w = 2.0 * M_PI * hz / Rate, alpha = std::sin(w) / (2.0 * 0.7071), c = std::cos(w),
                 a0 = 1.0 + alpha;
    return {(1.0 - c) / 2.0 / a0, (1.0 - c) / a0, (1.0 - c) / 2.0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0};
}
Section2 HighPass(double hz) {
    const double w = 2.0 * M_PI * hz / Rate, alpha = std::sin(w) / (2.0 * 0.7071), c = std::cos(w),
                 a0 = 1.0 + alpha;
    return {(1.0 + c) / 2.0 / a0, -(1.0 + c) / a0, (1.0 + c) / 2.0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0};
}

// What a listener hears of one stretch: the share of its energy below 60 Hz and between 2 and
// 8 kHz (fourth-order filters on the sum of both sides), and how alike the two sides are.
struct Balance {
    double subBass = 0, presence = 0, correlation = 0;
};
Balance BalanceOf(const std::vector<int16_t>& samples, double from, double to) {
    Section2 low[2] = {LowPass(60), LowPass(60)};
    Section2 band[4] = {HighPass(2000), HighPass(2000), LowPass(8000), LowPass(8000)};
    const size_t first = static_cast<size_t>(from * Rate),
                 last = std::min(samples.size() / 2, static_cast<size_t>(to * Rate));
    double all = 0, sub = 0, mid = 0, lr = 0, ll = 0, rr = 0, sumL = 0, sumR = 0;
    for (size_t i = first; i < last; i++) {
        const double l = samples[2 * i], r = samples[2 * i + 1], m = (l + r) / 2;
        const double s = low[1].Run(low[0].Run(m));
        const double p = band[3].Run(band[2].Run(band[1].Run(band[0].Run(m))));
        all += m * m;
        sub += s * s;
        mid += p * p;
        sumL += l;
        sumR += r;
        lr += l * r;
        ll += l * l;
        rr += r * r;
    }
    const double n = static_cast<double>(std::max<size_t>(1, last - first));
    const double cov = lr / n - sumL / n * sumR / n;
    const double varL = ll / n - sumL / n * sumL / n, varR = rr / n - sumR / n * sumR / n;
    return {sub / std::max(1.0, all), mid / std::max(1.0, all), cov / std::sqrt(std::max(1e-9, varL * varR))};
}

TEST(ShowMusic, IsMixedCleanWideAndWithoutOffset) {
    const Rendering& r = Rendered();
    ASSERT_FALSE(r.samples.empty());
    // The sections, as the scenes follow them: start and end in patterns, and whether the whole
    // band plays (the main parts, stereo from the pads, arpeggios, hats and lead over the
    // centred kick and bass).
    // The finale's part ends at position 71.
    struct Part {
        const char* name;
        double from, to;
        bool main;
    };
    const bool main[ShowSceneCount] = {false, true, false, true, true, true, true, false};
    std::vector<Part> parts;
    for (int i = 0; i < ShowSceneCount; i++) {
        const double to = i + 1 < ShowSceneCount ? ScenePatterns(i + 1) : 71;
        parts.push_back({ShowScenes[i].name, ScenePatterns(i), to, main[i]});
    }
    for (const Part& p : parts) {
        const Balance b = BalanceOf(r.samples, p.from * PatternSeconds, p.to * PatternSeconds);
        std::printf("%-12s below 60 Hz %5.1f %%  2-8 kHz %5.1f %%  L/R correlation %.3f\n", p.name,
                    100 * b.subBass, 100 * b.presence, b.correlation);
        EXPECT_LE(b.subBass, 0.15) << p.name;
        if (p.main) {
            EXPECT_GE(b.correlation, 0.5) << p.name;
            EXPECT_LE(b.correlation, 0.85) << p.name;
            EXPECT_GE(b.presence, 0.04) << p.name;
        }
    }
    // No offset: each side's mean below -80 dBFS over the whole piece.
    for (int side = 0; side < 2; side++) {
        double sum = 0;
        for (size_t i = static_cast<size_t>(side); i < r.samples.size(); i += 2) sum += r.samples[i];
        const double mean = sum / static_cast<double>(r.samples.size() / 2);
        const double dbfs = 20.0 * std::log10(std::fabs(mean) / 32768.0 + 1e-12);
        std::printf("side %d: offset %.2f LSB, %.1f dBFS\n", side, mean, dbfs);
        EXPECT_LT(dbfs, -80.0) << "side " << side;
    }
}

TEST(ShowMusic, EndsWithinTheFinalesFade) {
    // The finale fades every channel out over 252 ticks of 16 ms from its switch (position 68,
    // row 32): the last notes start within 3 s (60 rows) of the switch, and nothing sounds after
    // the fade, even without it.
    const XmModule module = MakeShowModule();
    const int finale = ShowSceneCount - 1;
    const int switchRow = static_cast<int>(ShowScenes[finale].position * 64 + ShowScenes[finale].firstRow);
    int lastNote = 0;
    for (int row = switchRow; row < static_cast<int>(module.orders.size()) * 64; row++) {
        const XmPattern& pattern = module.patterns[module.orders[row / 64]];
        for (int channel = 0; channel < module.channels; channel++) {
            const XmCell& cell = pattern.cells[static_cast<size_t>(row % 64) * module.channels + channel];
            if (cell.note != 0 && cell.note < 97) lastNote = row;
        }
    }
    EXPECT_LE(lastNote - switchRow, 60);
    const Rendering& r = Rendered();
    ASSERT_FALSE(r.samples.empty());
    const double fadeStart = ScenePatterns(finale) * PatternSeconds, fadeEnd = fadeStart + 252 * 0.016;
    EXPECT_GT(LevelDb(r.samples, fadeStart, fadeStart + 3.0), -30.0);
    EXPECT_LT(LevelDb(r.samples, fadeEnd, 72 * PatternSeconds), -60.0);
}

// The module follows the scene table: each section opens with a hit (impact, crash and kick
// together) on the very row of its scene's switch, and each scene lasts, as libxmp plays the
// song, the ticks of 16 ms that the data maker's camera tracks are made for.
TEST(ShowMusic, FollowsTheSceneTable) {
    const XmModule module = MakeShowModule();
    auto plays = [&](int songRow, int voice, int twin) {
        const XmPattern& pattern = module.patterns[module.orders[songRow / 64]];
        for (int channel = 0; channel < module.channels; channel++) {
            const XmCell& cell = pattern.cells[static_cast<size_t>(songRow % 64) * module.channels + channel];
            if (cell.note != 0 && cell.note < 97 && (cell.instrument == voice || cell.instrument == twin))
                return true;
        }
        return false;
    };
    for (int i = 1; i < ShowSceneCount; i++) {
        const int row = static_cast<int>(ShowScenes[i].position * 64 + ShowScenes[i].firstRow);
        EXPECT_TRUE(plays(row, VoiceImpact, VoiceImpact)) << ShowScenes[i].name;
        EXPECT_TRUE(plays(row, VoiceCrash, VoiceCrash)) << ShowScenes[i].name;
        EXPECT_TRUE(plays(row, VoiceKick, VoiceKickInverted)) << ShowScenes[i].name;
    }
    ASSERT_FALSE(Rendered().samples.empty());
    for (int i = 0; i + 1 < ShowSceneCount; i++) {
        const double seconds = RowStart(ShowScenes[i + 1].position, ShowScenes[i + 1].firstRow) -
                               RowStart(ShowScenes[i].position, ShowScenes[i].firstRow);
        EXPECT_NEAR(SceneTicks(i), seconds / 0.016, 1.0) << ShowScenes[i].name;
    }
}

// The scenes flash at fixed ticks of their own clocks (200 ticks to a pattern); the crash cymbal
// marks each flash and each switch within one row. The first scene's clock starts once row 0 has
// passed, one row late.
TEST(ShowMusic, CrashesLandOnTheSceneFlashesAndSwitches) {
    const XmModule module = MakeShowModule();
    int crash = 0;
    for (size_t i = 0; i < module.instruments.size(); i++) {
        if (module.instruments[i].name == "crash") crash = static_cast<int>(i) + 1;
    }
    ASSERT_NE(crash, 0);
    auto crashNear = [&](int songRow) {
        for (int row = songRow - 1; row <= songRow + 1; row++) {
            const XmPattern& pattern = module.patterns[module.orders[row / 64]];
            for (int channel = 0; channel < module.channels; channel++) {
                const XmCell& cell = pattern.cells[static_cast<size_t>(row % 64) * module.channels + channel];
                if (cell.note != 0 && cell.note < 97 && cell.instrument == crash) return true;
            }
        }
        return false;
    };
    struct Flash {
        int scene;  // index into ShowScenes
        int tick;
    };
    const Flash flashes[] = {
        {0, 200}, {0, 590}, {0, 1000},             // first logo
        {2, 0},   {2, 400}, {2, 780},              // second logo
        {5, 0},   {5, 780}, {5, 1175}, {5, 1570},  // title
        {1, 0},   {3, 0},   {4, 0},                // the other switches
        {6, 0},   {7, 0},
    };
    for (const Flash& f : flashes) {
        const ShowScene& scene = ShowScenes[f.scene];
        const int start = static_cast<int>(scene.position * 64 + scene.firstRow) + (f.scene == 0 ? 1 : 0);
        const int row = start + static_cast<int>(std::lround(f.tick * 64 / 200.0));
        EXPECT_TRUE(crashNear(row)) << "position " << row / 64 << " row " << row % 64;
    }
}

#if defined(YRD_HAVE_OPENMPT)
TEST(ShowMusic, LibopenmptReadsTheSameSong) {
    const Rendering& r = Rendered();
    const std::vector<uint8_t>& bytes = ModuleBytes();
    int error = 0;
    openmpt_module* module = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr,
                                                                nullptr, nullptr, &error, nullptr, nullptr);
    ASSERT_NE(module, nullptr) << error;
    EXPECT_EQ(openmpt_module_get_num_channels(module), r.channels);
    ASSERT_EQ(openmpt_module_get_num_orders(module), r.orders);
    for (int i = 0; i < r.orders; i++)
        EXPECT_EQ(openmpt_module_get_order_pattern(module, i), r.orderList[i]) << i;
    const double duration = openmpt_module_get_duration_seconds(module);
    EXPECT_NEAR(duration, r.libxmpDuration, 0.05);
    EXPECT_NEAR(duration, r.samples.size() / 2.0 / Rate, 0.05);
    // Played by libopenmpt, the song is at the finale's switch (position 68, row 32) at 68.5
    // patterns, and sounds.
    const ShowScene& finale = ShowScenes[ShowSceneCount - 1];
    std::vector<int16_t> buffer(2 * 4800);
    size_t frames = 0;
    double sum = 0.0;
    const size_t until =
        static_cast<size_t>(ScenePatterns(ShowSceneCount - 1) * PatternSeconds * Rate) + 240;  // 5 ms in
    while (frames < until) {
        const size_t want = std::min<size_t>(4800, until - frames);
        const size_t got = openmpt_module_read_interleaved_stereo(module, Rate, want, buffer.data());
        ASSERT_GT(got, 0u);
        for (size_t i = 0; i < got * 2; i++) sum += static_cast<double>(buffer[i]) * buffer[i];
        frames += got;
    }
    EXPECT_EQ(openmpt_module_get_current_order(module), static_cast<int>(finale.position));
    EXPECT_EQ(openmpt_module_get_current_row(module), static_cast<int>(finale.firstRow));
    EXPECT_GT(20.0 * std::log10(std::sqrt(sum / (2.0 * frames)) / 32768.0), -30.0);
    openmpt_module_destroy(module);
}
#else
TEST(ShowMusic, LibopenmptReadsTheSameSong) { GTEST_SKIP() << "libopenmpt is not installed"; }
#endif

}  // namespace
