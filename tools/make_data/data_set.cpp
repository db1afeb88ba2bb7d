// tools/make_data/data_set.cpp: gathers the generated members into "yrd.dat".
#include "make_data/data_set.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "lib/mesh3ds_writer.h"
#include "lib/zip_writer.h"
#include "make_data/meshes.h"
#include "make_data/text.h"

// The show finds the archive's end record only within the last 1500 bytes of the file, so the
// checkpoint block in the comment must stay within what is left after the 22-byte record.
static constexpr size_t MaxCheckpointBlock = 1478;

const char* MemberName(ShowMemberId id, MemberKind kind, int32_t width, int32_t height) {
    const ShowMember& m = ShowMembers[id];
    if (m.kind != kind || m.width != width || m.height != height) {
        std::fprintf(stderr, "yrd-make-data: %s made as kind %d, %d x %d; the show reads kind %d, %d x %d\n",
                     m.name, int(kind), width, height, int(m.kind), m.width, m.height);
        std::exit(1);
    }
    return m.name;
}

// A .3ds member with as many objects as the show reads from it.
static DataMember MeshMember(ShowMemberId id, const Mesh3dsScene& scene) {
    return {MemberName(id, MemberKind::Mesh, static_cast<int32_t>(scene.objects.size()), 0), Write3ds(scene)};
}

void AddMeshes(std::vector<DataMember>& members) {
    members.push_back(MeshMember(MemberPilzMeshes, ShroomsScene()));
    members.push_back(MeshMember(MemberLandMeshes, LandScene()));
    members.push_back(MeshMember(MemberGreetzMeshes, GreetingsScene()));
}

bool WriteDataArchive(const std::string& path) {
    if (!OpenFont()) return false;
    std::vector<DataMember> files;
    AddPictures(files);
    AddTextures(files);
    AddMeshes(files);
    CloseFont();
    // Every member of the show's list, each once.
    for (const ShowMember& wanted : ShowMembers) {
        const auto made = std::count_if(files.begin(), files.end(),
                                        [&](const DataMember& f) { return f.name == wanted.name; });
        if (made != 1) {
            std::fprintf(stderr, "yrd-make-data: %s made %d times\n", wanted.name, int(made));
            return false;
        }
    }

    // Deflated where that saves space, each 32 KB window on its own so that every window start
    // is a resume point; the checkpoints go to the largest members first, as many as the block
    // holds.
    std::vector<ZipMember> members;
    for (const DataMember& file : files) {
        ZipMember deflated = MakeDeflatedMember(file.name, file.bytes, 9, CheckpointMode::FreshWindows);
        if (deflated.data.size() < file.bytes.size()) {
            members.push_back(std::move(deflated));
        } else {
            members.push_back(MakeStoredMember(file.name, file.bytes));
        }
    }
    std::vector<size_t> bySize(members.size());
    for (size_t i = 0; i < bySize.size(); ++i) bySize[i] = i;
    std::stable_sort(bySize.begin(), bySize.end(),
                     [&](size_t a, size_t b) { return members[a].size > members[b].size; });
    std::vector<ZipMember> kept = members;
    for (ZipMember& m : kept) m.checkpoints.clear();
    for (size_t i : bySize) {
        kept[i].checkpoints = members[i].checkpoints;
        if (BuildCheckpointBlock(kept).size() > MaxCheckpointBlock) kept[i].checkpoints.clear();
    }
    const std::vector<uint8_t> archive = BuildZipWithCheckpoints(kept);
    if (!WriteBytes(path, archive)) {
        std::fprintf(stderr, "yrd-make-data: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}
