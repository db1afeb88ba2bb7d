// fuzz/make_seeds.cpp: yrd-fuzz-seeds FOLDER writes the generated seed corpus of every fuzz
// target, FOLDER/TARGET/NAME, with the writers of tools/lib: small valid files of each format
// that reach the readers' main paths, for the fuzzers to start from and the replays to run.
// The real-world files of ../shared/fixtures/ are added to the corpora where they lie.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/files.h"
#include "lib/mesh3ds_writer.h"
#include "lib/pcx_writer.h"
#include "lib/tga_writer.h"
#include "lib/xm_writer.h"
#include "lib/zip_writer.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The folder named on the command line; every seed goes to Root/TARGET/NAME, so it must be set
// before any of the seed writers run.
static fs::path Root;
// Cleared by any failed write; the remaining seeds are still written, and main then returns 1.
static bool Ok = true;

// Makes the target's folder first, leaving its error in code unchecked; if the write then fails,
// it is reported and clears Ok rather than stopping the run.
static void Put(const char* target, const char* name, const Bytes& bytes) {
    const fs::path folder = Root / target;
    std::error_code code;
    fs::create_directories(folder, code);
    if (!WriteWholeFile((folder / name).string(), bytes)) {
        std::fprintf(stderr, "yrd-fuzz-seeds: cannot write %s\n", (folder / name).c_str());
        Ok = false;
    }
}

// Text-like bytes with some noise, the same on every run.
static Bytes Data(size_t size, uint32_t seed) {
    Bytes out(size);
    const char* words[] = {"mushroom ", "vortex ", "flare ", "water "};
    // Mixing the seed first gives each seed its own sequence, and seed 0 starts at 1.
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size;) {
        // One linear congruential step per piece: one time in four a single noise byte from bits 8
        // up, otherwise a whole word chosen by bits 20 up, cut short at size so the output is
        // exactly size bytes.
        x = x * 1103515245u + 12345u;
        if ((x >> 16) % 4 == 0) {
            out[i++] = static_cast<uint8_t>(x >> 8);
        } else {
            for (const char* w = words[(x >> 20) % 4]; *w != '\0' && i < size; w++)
                out[i++] = static_cast<uint8_t>(*w);
        }
    }
    return out;
}

static void ArchiveSeeds() {
    // A stored member, a deflated one whose name has a backslash and capitals, and an empty
    // member, with no archive comment.
    Put("archive", "stored_and_deflated.zip",
        BuildZip({MakeStoredMember("all/up.vey", Data(300, 1)),
                  MakeDeflatedMember("Tex\\A.PCX", Data(2000, 2)), MakeStoredMember("empty", {})},
                 {}));
    // Checkpoints of a member longer than one window, so a read inside it resumes.
    Put("archive", "checkpoints.zip",
        BuildZipWithCheckpoints(
            {MakeDeflatedMember("big.bin", Data(70000, 3), 9, CheckpointMode::FreshWindows)}));
    // An archive comment holding a zero and a 0xFF byte after its text.
    Put("archive", "comment.zip",
        BuildZip({MakeStoredMember("a", Data(10, 4))}, {'Q', 'I', 'V', 'a', 0, 0xFF}));
    // No members at all.
    Put("archive", "empty.zip", BuildZip({}, {}));
}

static void InflateSeeds() {
    // 32 bytes of resume state and range: nothing to resume, positions 0 to 20,000.
    for (int level : {0, 1, 9}) {
        // All header words zero except word 6, the range count at bytes 24 to 27, little-endian:
        // 20000 is 0x4E20, so bytes 0x20, 0x4E, 0, 0.
        Bytes input(32, 0);
        const uint32_t count = 20000;
        for (int i = 0; i < 4; i++) input[24 + i] = static_cast<uint8_t>(count >> (8 * i));
        // Each level gets its own 40,000 bytes, twice the range asked for.
        const Bytes stream = DeflateRaw(Data(40000, 5 + level), level);
        input.insert(input.end(), stream.begin(), stream.end());
        Put("inflate", ("level" + std::to_string(level) + ".bin").c_str(), input);
    }
}

static Bytes Palette(uint32_t seed) {
    Bytes palette(768);
    // 256 triples of bytes; seed | 1 keeps the multiplier odd, so seed 3 gives byte 1 the value 1
    // * 3 + 3 = 6.
    for (int i = 0; i < 768; i++) palette[i] = static_cast<uint8_t>(i * (seed | 1) + seed);
    return palette;
}

static Bytes Picture(int width, int height, uint32_t seed) {
    Bytes indices(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < indices.size(); i++) {
        // Runs and single pixels, some above 0xBF, which only runs can hold.
        indices[i] = static_cast<uint8_t>(((i / 7) * seed + (i % 5 == 0 ? i : 0)) & 0xFF);
    }
    return indices;
}

static void PictureSeeds() {
    const struct {
        int width, height;
        const char* name;
    } pcx[] = {{16, 16, "16x16.pcx"}, {101, 7, "odd_width.pcx"}, {2, 1, "tiny.pcx"}, {64, 40, "64x40.pcx"}};
    uint32_t seed = 3;
    for (const auto& p : pcx) {
        const Bytes indices = Picture(p.width, p.height, seed);
        Put("pcx", p.name, EncodePcx(p.width, p.height, indices.data(), Palette(seed).data()));
        // Seeds 3, 5, 7 and 9, one per picture.
        seed += 2;
    }
    // Two 256 x 256 pictures for the texture target, with seeds 1 and 6 (a palette multiplier of 7
    // for 6).
    for (uint32_t s : {1u, 6u}) {
        const Bytes indices = Picture(256, 256, s);
        Put("texture", (std::to_string(s) + ".pcx").c_str(),
            EncodePcx(256, 256, indices.data(), Palette(s).data()));
    }
    const struct {
        int width, height;
        const char* id;
        const char* name;
    } vey[] = {{16, 16, "", "16x16.vey"}, {640, 4, "", "bar.vey"}, {3, 5, "abc", "image_id.vey"}};
    for (const auto& v : vey) {
        std::vector<uint16_t> pixels(static_cast<size_t>(v.width) * v.height);
        for (size_t i = 0; i < pixels.size(); i++)
            pixels[i] = static_cast<uint16_t>((i / 9) * 0x0841 + (i % 3 == 0 ? i : 0));
        Put("vey", v.name, EncodeVey(v.width, v.height, pixels.data(), v.id));
    }
}

static void MeshSeeds() {
    // The first file holds just the two objects: no light, camera or keyframer.
    Mesh3dsScene scene;
    Mesh3dsObject ground;
    ground.name = "Ground";
    ground.vertices = {
        {2.5f, 3.5f, -2.5f}, {10.0f, -0.5f, 1.5f}, {0.0f, 7.25f, -100.75f}, {-3.0f, 0.0f, 0.0f}};
    ground.faces = {{0, 1, 2}, {2, 3, 0}};
    ground.mapping = {{1.0f, 0.0f}, {1.002f, -0.004f}, {0.5f, 2.0f}, {-1.0f, 0.25f}};
    scene.objects.push_back(ground);
    Mesh3dsObject box;
    box.name = "box";
    box.vertices = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 4}};
    box.faces = {{0, 1, 2}, {1, 3, 2}};
    scene.objects.push_back(box);
    Put("mesh3ds", "objects_only.3ds", Write3ds(scene));

    // The same objects again, now with a light, a camera and keyframer nodes, written as a second
    // file.
    scene.hasLight = true;
    scene.light = {1.5f, 2.5f, -0.5f};
    scene.hasCamera = true;
    scene.camera = {-150.25f, 3.5f, 22.75f, 1.0f, 2.0f, 3.0f, 12.5f, 50.0f};
    scene.hasKeyframer = true;
    Mesh3dsNode boxNode{Node3dsObject, "BoX"};
    boxNode.position = {{0, 5, 5, 2}, {20, 15, 0, 2}, {40, 5, -5, 2}};
    scene.nodes.push_back(boxNode);
    Mesh3dsNode dummy{Node3dsObject, "$$$DUMMY"};
    dummy.position = {{0, 99, 99, 99}};
    scene.nodes.push_back(dummy);
    Mesh3dsNode camera{Node3dsCamera, "Camera01"};
    camera.position = {{0, -150, 3, 22}, {100, -100, 0, 20}, {200, -50, 10, 20}};
    camera.hasRoll = true;
    camera.roll = {{0, -0.5f, 0, 0}, {120, -77.25f, 0, 0}};
    scene.nodes.push_back(camera);
    // The target node has the camera node's name, Camera01.
    Mesh3dsNode target{Node3dsTarget, "Camera01"};
    target.position = {{0, 1, 2, 3}, {50, 4, 5, 6}};
    scene.nodes.push_back(target);
    Mesh3dsNode light{Node3dsLight, "Light01"};
    light.position = {{0, 10, 20, 30}, {30, 40, 50, 60}};
    scene.nodes.push_back(light);
    Put("mesh3ds", "whole_scene.3ds", Write3ds(scene));
}

static void ModuleSeeds() {
    Put("module", "two_orders.xm", WriteXm(MakeTestModule(2, 6, 125)));
    // Four orders that repeat pattern 2, with restart set to order 1.
    XmModule fast = MakeTestModule(3, 1, 255);
    fast.restart = 1;
    fast.orders = {0, 2, 1, 2};
    Put("module", "restart.xm", WriteXm(fast));
    XmModule wide = MakeTestModule(1, 3, 150);
    wide.channels = 8;
    wide.patterns[0].rows = 16;
    wide.patterns[0].cells.assign(16 * 8, XmCell{});
    for (int row = 0; row < 16; row++) {
        // One note per row, in channel row % 8 of a row-major block of 8 cells per row: row 9
        // lands at index 9 * 8 + 1 = 73, so each channel gets two notes.
        wide.patterns[0].cells[static_cast<size_t>(row) * 8 + row % 8] =
            XmCell{static_cast<uint8_t>(40 + row), 1, 0x30, 0xA, 0x0F};
    }
    XmInstrument& instrument = wide.instruments[0];
    // A three-point volume envelope that sustains at its middle point, plus fadeout, vibrato and a
    // ping-pong loop on the first sample.
    instrument.volumeEnvelope.points = {{0, 64}, {10, 32}, {40, 0}};
    instrument.volumeEnvelope.sustain = 1;
    instrument.fadeout = 512;
    instrument.vibratoDepth = 4;
    instrument.vibratoRate = 20;
    instrument.samples[0].loop = XmLoop::PingPong;
    instrument.samples[0].loopLength = 128;
    Put("module", "eight_channels.xm", WriteXm(wide));
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: yrd-fuzz-seeds FOLDER\n");
        // Exit code 2 for usage, apart from the 1 that means a failed write.
        return 2;
    }
    Root = argv[1];
    ArchiveSeeds();
    InflateSeeds();
    PictureSeeds();
    MeshSeeds();
    ModuleSeeds();
    return Ok ? 0 : 1;
}
