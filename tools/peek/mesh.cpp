// tools/peek/mesh.cpp: yrd-peek mesh: what the show's 3DS reader takes from a file.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

#include "archive/archive.h"
#include "geometry/load_3ds.h"
#include "geometry/track.h"
#include "geometry/transform.h"
#include "peek/peek.h"

namespace {

constexpr int32_t PeekMeshCapacity = 256;

void PrintTrack(const char* what, const Track& track) {
    std::printf("%s: %d key%s\n", what, track.count, track.count == 1 ? "" : "s");
    for (int32_t k = 0; k < track.count; ++k) {
        const TrackKey& key = track.keys[k];
        std::printf("    frame %d: (%.6g, %.6g, %.6g)\n", key.frame, key.value.x, key.value.y,
                    key.value.z);
    }
}

void PrintUsage() {
    std::fprintf(stderr,
                 "usage: yrd-peek mesh FILE.3ds          a loose file\n"
                 "       yrd-peek mesh ARCHIVE MEMBER    a member of an archive\n");
}

}  // namespace

int PeekMesh(int argc, char** argv) {
    if (argc < 1 || argc > 2) {
        PrintUsage();
        return 2;
    }
    auto meshes = std::make_unique<Mesh[]>(PeekMeshCapacity);

    // Values the reader never writes, to tell what the file held.
    const double unset = std::numeric_limits<double>::quiet_NaN();
    ViewCamera.eye = {unset, unset, unset};
    LightPos = {INT32_MIN, INT32_MIN, INT32_MIN};
    for (Track* track : {&CameraEyeTrack, &CameraTargetTrack, &CameraRollTrack, &LightTrack}) {
        track->count = -1;
    }

    int32_t count = 0;
    if (argc == 1) {
        std::ifstream in(argv[0], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "yrd-peek: cannot open %s\n", argv[0]);
            return 1;
        }
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        count = Load3dsBytes(bytes.data(), static_cast<int32_t>(bytes.size()), meshes.get(),
                             PeekMeshCapacity);
    } else {
        if (ArchiveOpen(argv[0], false) == nullptr) {
            std::fprintf(stderr, "yrd-peek: cannot open archive %s (error %d)\n", argv[0],
                         ArchiveLastError());
            return 1;
        }
        if (!FindMember(argv[1], nullptr, nullptr)) {
            std::fprintf(stderr, "yrd-peek: no member %s\n", argv[1]);
            return 1;
        }
        count = Load3ds(argv[1], meshes.get(), PeekMeshCapacity);
    }

    std::printf("objects: %d\n", count);
    for (int32_t m = 0; m < count; ++m) {
        const Mesh& mesh = meshes[m];
        const Point3& lo = mesh.boxCorners[0];
        const Point3& hi = mesh.boxCorners[7];
        std::printf("  %d %s: vertices %d, faces %d, mapping %d, box (%d, %d, %d)..(%d, %d, %d), "
                    "centre (%.6g, %.6g, %.6g)\n",
                    m, mesh.name, mesh.vertexCount, mesh.faceCount, mesh.mapCount, lo.x, lo.y, lo.z,
                    hi.x, hi.y, hi.z, mesh.centre.x, mesh.centre.y, mesh.centre.z);
        if (mesh.track.count > 0) PrintTrack("    position track, relative to the centre", mesh.track);
    }
    if (std::isnan(ViewCamera.eye.x)) {
        std::printf("camera: none\n");
    } else {
        std::printf("camera: eye (%.6g, %.6g, %.6g), target (%.6g, %.6g, %.6g), roll %.6g\n",
                    ViewCamera.eye.x, ViewCamera.eye.y, ViewCamera.eye.z, ViewCamera.target.x,
                    ViewCamera.target.y, ViewCamera.target.z, ViewCamera.roll);
    }
    if (LightPos.x == INT32_MIN) {
        std::printf("light: none\n");
    } else {
        std::printf("light: (%d, %d, %d)\n", LightPos.x, LightPos.y, LightPos.z);
    }
    const struct { const char* what; const Track* track; } tracks[] = {
        {"camera eye track", &CameraEyeTrack},
        {"camera target track", &CameraTargetTrack},
        {"camera roll track", &CameraRollTrack},
        {"light track", &LightTrack},
    };
    for (const auto& t : tracks) {
        if (t.track->count < 0) {
            std::printf("%s: none\n", t.what);
        } else {
            PrintTrack(t.what, *t.track);
        }
    }
    return 0;
}
