// tools/lib/stand_in_show.h: a small but complete data set for the show, made of patterns: every
// picture, mask, texture and mesh the show loads, at the sizes it expects. Tests build theirs
// from it (and from its parts, to know what each member holds); benchmarks draw it when no other
// data set is at hand.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "lib/mesh3ds_writer.h"
#include "lib/zip_writer.h"

// How many objects each .3ds file brings (the show expects 2, 70 and 4).
struct StandInOptions {
    int shroomsObjects = 2;
    int landObjects = 70;
    int greetingsObjects = 4;
};

// RGB565 pattern pictures, different for every name. No pixel is white (0xFFFF). keyed: blocks
// of black (0) pixels run through the picture; otherwise no pixel is black.
std::vector<uint16_t> StandInPicture(const std::string& name, int width, int height, bool keyed);
// The centre picture of the credits: a disc of pattern on black.
std::vector<uint16_t> StandInDisc(const std::string& name, int side);
// 8-bit masks: every value 0..255 occurs, spread over the picture in an order set by the name.
std::vector<uint8_t> StandInMask(const std::string& name, int width, int height);
// Name and title pictures: bars of index 200 and 90 on 0.
std::vector<uint8_t> StandInLettering(const std::string& name, int width, int height);
// 256 x 256 texture indices and their palette (768 bytes, 8 bits per component); index 0 is
// dark blue, not black. radial: bright in the middle, black at the rim (flare and highlight).
std::vector<uint8_t> StandInTextureIndices(const std::string& name, bool radial);
std::vector<uint8_t> StandInPalette(const std::string& name, bool radial);

// The three 3D scenes. Shrooms: two closed objects, a camera flying round them over ticks 0 to
// 600 and a light moving in front of them over the same ticks. Land: a 10 x 7 grid of tiles
// (object i at column i mod 10, row i div 10; objects 65 to 68 are boxes standing there), a
// camera flying over it from tick 0 to 900, object 65 keyed from tick 100 to 400. Greetings:
// four boards in a row facing the camera, which drifts from tick 0 to 500.
Mesh3dsScene StandInShroomsScene(int objects);
Mesh3dsScene StandInLandScene(int objects);
Mesh3dsScene StandInGreetingsScene(int objects);

// Every file of the data set: member name and contents, in the order the show loads them.
struct StandInFile {
    std::string name;
    std::vector<uint8_t> bytes;
};
std::vector<StandInFile> MakeStandInFiles(const StandInOptions& options = {});
// The same as members of yrd.dat, deflated.
std::vector<ZipMember> MakeStandInMembers(const StandInOptions& options = {});
// The members as an archive at path; false when it cannot be written.
bool WriteStandInArchive(const std::string& path, const StandInOptions& options = {});
