// tools/make_data/data_set.cpp: gathers the generated members into "yrd.dat".
#include "make_data/data_set.h"

#include <algorithm>
#include <cstdio>

#include "lib/mesh3ds_writer.h"
#include "lib/zip_writer.h"
#include "make_data/meshes.h"
#include "make_data/text.h"

// The show finds the archive's end record only within the last 1500 bytes of the file, so the
// checkpoint block in the comment must stay within what is left after the 22-byte record.
static constexpr size_t MaxCheckpointBlock = 1478;

void AddMeshes(std::vector<DataMember>& members) {
    members.push_back({"shrooms\\pilz.3ds", Write3ds(ShroomsScene())});
    members.push_back({"land\\land.3ds", Write3ds(LandScene())});
    members.push_back({"greetz\\greetz.3ds", Write3ds(GreetingsScene())});
}

bool WriteDataArchive(const std::string& path) {
    if (!OpenFont()) return false;
    std::vector<DataMember> files;
    AddPictures(files);
    AddTextures(files);
    AddMeshes(files);
    CloseFont();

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
    std::stable_sort(bySize.begin(), bySize.end(), [&](size_t a, size_t b) { return members[a].size > members[b].size; });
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
