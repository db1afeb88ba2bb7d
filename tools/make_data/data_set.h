// tools/make_data/data_set.h: the show's default data archive "yrd.dat": every picture, mask,
// texture and mesh, generated from parameters on every run, the same bytes each time.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "show/members.h"

// One file of the data set, under the name the show asks for ("all\up.vey", ...).
struct DataMember {
    std::string name;
    std::vector<uint8_t> bytes;
};

// The name of the show's member id (ShowMembers, show/manifest.h), for a member made as kind
// with the given size (meshes: objects, 0). A member unlike the list's entry is our mistake: the
// maker says so and stops.
const char* MemberName(ShowMemberId id, MemberKind kind, int32_t width, int32_t height);

// The generators, each appending its members.
void AddPictures(std::vector<DataMember>& members);  // .vey pictures, name pictures and masks
void AddTextures(std::vector<DataMember>& members);  // the 256 x 256 textures
void AddMeshes(std::vector<DataMember>& members);    // the three .3ds scenes

// Generates everything and writes the archive to path. False, after a message on stderr, when
// the font cannot be found or the file cannot be written.
bool WriteDataArchive(const std::string& path);
