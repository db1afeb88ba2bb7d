// The XM writer, read back by libxmp as the independent reader.
#include <gtest/gtest.h>
#include <xmp.h>

#include <vector>

#include "lib/xm_writer.h"

namespace {

// Owns one libxmp context for a test. It loads the bytes from memory, reads the module info only
// when loading returned 0, and releases the module only in that case. The context is always freed.
// While result is nonzero, info stays zeroed and info.mod is null, so tests check result before
// calling Event or reading info.
struct LoadedModule {
    xmp_context context = xmp_create_context();
    int result = -1;
    xmp_module_info info{};
    explicit LoadedModule(const std::vector<uint8_t>& bytes) {
        result = xmp_load_module_from_memory(context, bytes.data(), static_cast<long>(bytes.size()));
        if (result == 0) xmp_get_module_info(context, &info);
    }
    ~LoadedModule() {
        if (result == 0) xmp_release_module(context);
        xmp_free_context(context);
    }
    // Goes in two steps: the pattern's index array turns a channel into a track number, and that
    // track's event array is indexed by row. For example, Event(0, 5, 2) reads row 5 of track
    // xxp[0]->index[2].
    const xmp_event& Event(int pattern, int row, int channel) const {
        const xmp_module* mod = info.mod;
        return mod->xxt[mod->xxp[pattern]->index[channel]]->event[row];
    }
};

// Cells are stored row by row, at index row * channels + channel. With 3 channels, row 5 channel 2
// is cell 17. The order list plays pattern 1 twice around pattern 0, with a restart position of 2.
XmModule RichModule() {
    XmModule module;
    module.name = "writer check";
    module.channels = 3;
    module.speed = 5;
    module.bpm = 140;
    module.restart = 2;
    module.orders = {1, 0, 1};
    XmPattern first;
    first.rows = 16;
    first.cells.resize(16 * 3);
    first.cells[0] = XmCell{49, 1, 0x30, 0, 0};             // C-4, volume 32
    first.cells[1] = XmCell{97, 0, 0, 0, 0};                // key off
    first.cells[5 * 3 + 2] = XmCell{60, 2, 0x50, 0x0f, 3};  // all five fields: plain form
    first.cells[15 * 3 + 1] = XmCell{0, 0, 0, 0x0d, 0};     // pattern break, no parameter
    XmPattern second;
    second.rows = 33;
    second.cells.resize(33 * 3);
    second.cells[32 * 3 + 2] = XmCell{0, 0, 0, 0x0f, 0x7d};  // BPM 125
    module.patterns = {first, second};

    XmInstrument eight;
    eight.name = "eight";
    XmSample ramp;
    ramp.name = "ramp";
    // (i * 37) % 256 - 128 stays within -128..127, so every value fits an 8-bit sample. For
    // example, i = 1 gives 37 - 128 = -91.
    for (int i = 0; i < 300; i++) ramp.data.push_back(static_cast<int16_t>((i * 37) % 256 - 128));
    ramp.loop = XmLoop::PingPong;
    // Start 100 plus length 150 puts the loop end at 250, which is the lpe the sample test
    // expects.
    ramp.loopStart = 100;
    ramp.loopLength = 150;
    ramp.volume = 40;
    ramp.panning = 20;
    ramp.relativeNote = -12;
    ramp.finetune = -16;
    eight.samples.push_back(ramp);
    XmInstrument sixteen;
    sixteen.name = "sixteen";
    sixteen.samples.push_back(MakeSineSample(200, 50, 30000, true));
    XmSample noise;
    noise.sixteenBit = true;
    // A linear congruential step; the top 16 bits of each state become one 16-bit sample. Its 77
    // values plus the two extremes below give 79 samples.
    uint32_t seed = 12345;
    for (int i = 0; i < 77; i++) {
        seed = seed * 1103515245u + 12345u;
        noise.data.push_back(static_cast<int16_t>(seed >> 16));
    }
    // Going from -32768 to 32767 is a step of 65535, which does not fit in an int16 delta.
    noise.data.push_back(-32768);
    noise.data.push_back(32767);  // the largest step a delta has to wrap
    sixteen.samples.push_back(noise);
    // Notes 48 to 95 use sample index 1, the noise. The sample test expects note 47 to stay on
    // sample 0.
    for (int note = 48; note < 96; note++) sixteen.noteSample[note] = 1;
    module.instruments = {eight, sixteen};
    return module;
}

TEST(WriteXm, LibxmpReadsTheHeaderOrdersAndPatterns) {
    LoadedModule loaded(WriteXm(RichModule()));
    ASSERT_EQ(loaded.result, 0);
    const xmp_module* mod = loaded.info.mod;
    EXPECT_STREQ(mod->name, "writer check");
    EXPECT_EQ(mod->chn, 3);
    EXPECT_EQ(mod->spd, 5);
    EXPECT_EQ(mod->bpm, 140);
    EXPECT_EQ(mod->len, 3);
    EXPECT_EQ(mod->rst, 2);
    EXPECT_EQ(mod->pat, 2 + 1);  // libxmp adds one empty pattern of its own
    EXPECT_EQ(mod->ins, 2);
    EXPECT_EQ(mod->smp, 3);
    EXPECT_EQ(mod->xxo[0], 1);
    EXPECT_EQ(mod->xxo[1], 0);
    EXPECT_EQ(mod->xxo[2], 1);
    EXPECT_EQ(mod->xxp[0]->rows, 16);
    EXPECT_EQ(mod->xxp[1]->rows, 33);

    // libxmp counts notes from C-0 as 1 with one octave more than the file, turns a volume column
    // byte v into v - 0x0f, and keeps XM effect numbers for these effects.
    const xmp_event& c4 = loaded.Event(0, 0, 0);
    EXPECT_EQ(c4.note, 49 + 12);
    EXPECT_EQ(c4.ins, 1);
    // 0x30 - 0x0f is 0x21, that is 33, for the cell commented as volume 32.
    EXPECT_EQ(c4.vol, 0x30 - 0x0f);
    EXPECT_EQ(loaded.Event(0, 0, 1).note, XMP_KEY_OFF);
    const xmp_event& full = loaded.Event(0, 5, 2);
    EXPECT_EQ(full.note, 60 + 12);
    EXPECT_EQ(full.ins, 2);
    EXPECT_EQ(full.vol, 0x50 - 0x0f);
    EXPECT_EQ(full.fxt, 0x0f);
    EXPECT_EQ(full.fxp, 3);
    EXPECT_EQ(loaded.Event(0, 15, 1).fxt, 0x0d);
    EXPECT_EQ(loaded.Event(1, 32, 2).fxp, 0x7d);
    const xmp_event& empty = loaded.Event(1, 10, 1);
    // The OR is zero only if every field is zero. Row 10 of the second pattern was never assigned,
    // so it must read back as empty.
    EXPECT_EQ(empty.note | empty.ins | empty.vol | empty.fxt | empty.fxp, 0);
}

TEST(WriteXm, LibxmpReadsTheSamplesBackExactly) {
    const XmModule module = RichModule();
    LoadedModule loaded(WriteXm(module));
    ASSERT_EQ(loaded.result, 0);
    const xmp_module* mod = loaded.info.mod;

    // sub[0].sid indexes libxmp's shared sample array xxs, not the instrument's own list.
    const xmp_sample& ramp = mod->xxs[mod->xxi[0].sub[0].sid];
    EXPECT_EQ(ramp.len, 300);
    EXPECT_EQ(ramp.lps, 100);
    EXPECT_EQ(ramp.lpe, 250);
    EXPECT_EQ(ramp.flg & (XMP_SAMPLE_16BIT | XMP_SAMPLE_LOOP | XMP_SAMPLE_LOOP_BIDIR),
              XMP_SAMPLE_LOOP | XMP_SAMPLE_LOOP_BIDIR);
    // libxmp rewrites what follows a ping-pong loop for its mixer; up to the loop end it is ours.
    const int8_t* eight = reinterpret_cast<const int8_t*>(ramp.data);
    // Each 8-bit byte read back is compared with the int16 value the sample was built from, so
    // both must lie in -128..127.
    for (int i = 0; i < 250; i++) ASSERT_EQ(eight[i], module.instruments[0].samples[0].data[i]) << i;
    EXPECT_EQ(mod->xxi[0].sub[0].vol, 40);
    EXPECT_EQ(mod->xxi[0].sub[0].pan, 20);
    EXPECT_EQ(mod->xxi[0].sub[0].xpo, -12);
    EXPECT_EQ(mod->xxi[0].sub[0].fin, -16);

    ASSERT_EQ(mod->xxi[1].nsm, 2);
    for (int s = 0; s < 2; s++) {
        const XmSample& want = module.instruments[1].samples[s];
        const xmp_sample& got = mod->xxs[mod->xxi[1].sub[s].sid];
        EXPECT_EQ(got.len, static_cast<int>(want.data.size())) << s;
        EXPECT_TRUE(got.flg & XMP_SAMPLE_16BIT) << s;
        // Compares against the sample's own loop setting, so no default for XmSample.loop is
        // assumed.
        EXPECT_EQ((got.flg & XMP_SAMPLE_LOOP) != 0, want.loop != XmLoop::None) << s;
        const int16_t* data = reinterpret_cast<const int16_t*>(got.data);
        for (size_t i = 0; i < want.data.size(); i++) ASSERT_EQ(data[i], want.data[i]) << s << " " << i;
    }
    EXPECT_EQ(mod->xxs[mod->xxi[1].sub[0].sid].lpe, 200);
    // The note map: notes from 48 on use the second sample (libxmp's keys are one octave up).
    EXPECT_EQ(mod->xxi[1].map[12 + 47].ins, 0);
    EXPECT_EQ(mod->xxi[1].map[12 + 48].ins, 1);
}

TEST(WriteXm, LibxmpReadsTheEnvelopesVibratoAndFadeout) {
    XmModule module = RichModule();
    XmInstrument& instrument = module.instruments[1];
    // Points are (position, value) pairs. Sustain index 2 is the point {20, 40}. libxmp flattens
    // the pairs into the eight shorts checked below.
    instrument.volumeEnvelope.points = {{0, 0}, {4, 64}, {20, 40}, {200, 0}};
    instrument.volumeEnvelope.sustain = 2;
    instrument.panningEnvelope.points = {{0, 10}, {30, 54}, {60, 10}};
    instrument.panningEnvelope.loopStart = 0;
    // A loop over points 0 to 2 is expected to set only the LOOP flag, since this envelope sets no
    // sustain.
    instrument.panningEnvelope.loopEnd = 2;
    instrument.fadeout = 1500;
    instrument.vibratoType = XmVibrato::Square;
    instrument.vibratoSweep = 40;
    instrument.vibratoDepth = 6;
    instrument.vibratoRate = 12;
    LoadedModule loaded(WriteXm(module));
    ASSERT_EQ(loaded.result, 0);
    const xmp_instrument& got = loaded.info.mod->xxi[1];
    EXPECT_EQ(got.aei.flg, XMP_ENVELOPE_ON | XMP_ENVELOPE_SUS);
    ASSERT_EQ(got.aei.npt, 4);
    EXPECT_EQ(got.aei.sus, 2);
    const short volume[8] = {0, 0, 4, 64, 20, 40, 200, 0};
    for (int i = 0; i < 8; i++) EXPECT_EQ(got.aei.data[i], volume[i]) << i;
    EXPECT_EQ(got.pei.flg, XMP_ENVELOPE_ON | XMP_ENVELOPE_LOOP);
    ASSERT_EQ(got.pei.npt, 3);
    EXPECT_EQ(got.pei.lps, 0);
    EXPECT_EQ(got.pei.lpe, 2);
    // data[2] and data[3] are the second point, {30, 54}.
    EXPECT_EQ(got.pei.data[2], 30);
    EXPECT_EQ(got.pei.data[3], 54);
    EXPECT_EQ(got.rls, 1500 << 1);  // libxmp keeps the fadeout doubled
    // XM keeps vibrato per instrument, so every sample of the instrument is expected to carry the
    // same values.
    for (int s = 0; s < got.nsm; s++) {
        EXPECT_EQ(got.sub[s].vsw, 40) << s;
        EXPECT_EQ(got.sub[s].vde, 6 * 4) << s;  // libxmp counts depth in quarter steps
        // Square is expected to arrive as libxmp waveform 1.
        EXPECT_EQ(got.sub[s].vwf, 1) << s;
        EXPECT_EQ(got.sub[s].vra, 12) << s;
    }
    // The first instrument keeps both envelopes off.
    EXPECT_EQ(loaded.info.mod->xxi[0].aei.flg, 0);
    EXPECT_EQ(loaded.info.mod->xxi[0].pei.flg, 0);
}

TEST(WriteTestModule, IsAValidLoopingModule) {
    // The assertions below expect the arguments to come back as 70 orders, speed 2 and 140...
    // rather, speed 2 and BPM 200. Pattern 69 is the last one, with 64 rows and notes at row 0 of
    // channel 0 and row 32 of channel 1.
    const XmModule module = MakeTestModule(70, 2, 200);
    LoadedModule loaded(WriteXm(module));
    ASSERT_EQ(loaded.result, 0);
    EXPECT_EQ(loaded.info.mod->len, 70);
    EXPECT_EQ(loaded.info.mod->pat, 70 + 1);  // libxmp adds one empty pattern of its own
    EXPECT_EQ(loaded.info.mod->spd, 2);
    EXPECT_EQ(loaded.info.mod->bpm, 200);
    EXPECT_EQ(loaded.info.mod->xxp[69]->rows, 64);
    EXPECT_NE(loaded.Event(69, 0, 0).note, 0);
    EXPECT_NE(loaded.Event(69, 32, 1).note, 0);
}

}  // namespace
