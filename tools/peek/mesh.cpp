// tools/peek/mesh.cpp: yrd-peek mesh: what the show's 3DS reader takes from a file.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/member_stream.h"
#include "geometry/load_3ds.h"
#include "geometry/track.h"
#include "geometry/transform.h"
#include "peek/peek.h"

namespace {

// How many mesh records are allocated and offered to the loader as its capacity.
constexpr int32_t PeekMeshCapacity = 256;

// A track in one line: its keys, their frames and the range of each component; with keys, every
// key on a line of its own after it.
void PrintTrack(const char* what, const Track& track, bool keys) {
    // The frame and component ranges come from minima and maxima, so key order does not matter.
    // For example, keys at frames 10, 0 and 30 print as frames 0..30.
    std::printf("%s: %d key%s", what, track.count, track.count == 1 ? "" : "s");
    if (track.count > 0) {
        const TrackKey* first = &track.keys[0];
        Vec3 lo = first->value, hi = first->value;
        int32_t firstFrame = first->frame, lastFrame = first->frame;
        for (int32_t k = 1; k < track.count; ++k) {
            const TrackKey& key = track.keys[k];
            firstFrame = std::min(firstFrame, key.frame);
            lastFrame = std::max(lastFrame, key.frame);
            lo = {std::min(lo.x, key.value.x), std::min(lo.y, key.value.y), std::min(lo.z, key.value.z)};
            hi = {std::max(hi.x, key.value.x), std::max(hi.y, key.value.y), std::max(hi.z, key.value.z)};
        }
        std::printf(", frames %d..%d, x %.6g..%.6g, y %.6g..%.6g, z %.6g..%.6g", firstFrame, lastFrame, lo.x,
                    hi.x, lo.y, hi.y, lo.z, hi.z);
    }
    std::printf("\n");
    if (!keys) return;
    for (int32_t k = 0; k < track.count; ++k) {
        const TrackKey& key = track.keys[k];
        std::printf("    frame %d: (%.6g, %.6g, %.6g)\n", key.frame, key.value.x, key.value.y, key.value.z);
    }
}

// Bytes past the vector's end read as zero, so a chunk cut short yields small values instead of
// reading out of range.
uint32_t Little(const std::vector<uint8_t>& b, size_t at, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | (at + i < b.size() ? b[at + i] : 0);
    return value;
}

// Stops at a zero byte or at end, so a name with no terminator runs to the end of its chunk.
std::string ZeroTerminated(const std::vector<uint8_t>& b, size_t at, size_t end) {
    std::string text;
    while (at < end && b[at] != 0) text += static_cast<char>(b[at++]);
    return text;
}

// The file walked as a tree of chunks, each within its parent, to say where the show's reader
// cuts or misreads: lists beyond a mesh record's capacities, tracks beyond a track's keys, keys
// with spline parameters. Warnings go to standard error.
struct CutFinder {
    // Only a reference: the CutFinder must not outlive the vector it walks.
    const std::vector<uint8_t>& file;
    // Set by object chunks (0x4000) and node name chunks (0xB010), and used in warnings until the
    // next such chunk.
    std::string object;  // the current object or node name
    int warnings = 0;

    // format must take a string, an unsigned value and a signed limit, in that order.
    void Warn(const char* format, const std::string& name, uint32_t value, int32_t limit) {
        std::fprintf(stderr, "yrd-peek: warning: ");
        std::fprintf(stderr, format, name.c_str(), value, limit);
        std::fprintf(stderr, "\n");
        warnings++;
    }

    // Reads the key count at offset 10 of the track body, and the keys from offset 14. Each key is
    // a 4-byte frame, 2 bytes of flags and then the value: 4 bytes for roll, 12 for position. For
    // example, key k of a position track starts at at + 14 + 18k. The walk stops at the first key
    // with spline bits, since the offsets after it are no longer known.
    void Track(size_t at, size_t end, bool roll) {
        const uint32_t keys = Little(file, at + 10, 4);
        const char* kind = roll ? "roll" : "position";
        if (keys > static_cast<uint32_t>(MaxTrackKeys)) {
            std::fprintf(stderr,
                         "yrd-peek: warning: node %s: its %s track has %u keys; the reader keeps "
                         "the first %d\n",
                         object.c_str(), kind, keys, MaxTrackKeys);
            warnings++;
        }
        // Each set bit of a key's flags adds a float (tension, continuity, bias, ease to, ease
        // from) before the value, which the reader does not expect.
        size_t key = at + 14;
        const size_t valueBytes = roll ? 4 : 12;
        for (uint32_t k = 0; k < keys && key + 6 <= end; ++k) {
            const uint32_t flags = Little(file, key + 4, 2);
            if ((flags & 0x1F) != 0) {
                std::fprintf(stderr,
                             "yrd-peek: warning: node %s: key %u of its %s track carries spline "
                             "parameters (flags 0x%X), which the reader does not skip: this key "
                             "and the ones after it are misread\n",
                             object.c_str(), k, kind, flags);
                warnings++;
                return;
            }
            key += 6 + valueBytes;
        }
    }

    // Each chunk is a 2-byte id and a 4-byte length that includes those 6 bytes. A length under 6,
    // or one reaching past the parent, ends the walk at this level. Container chunks are walked
    // recursively, and list and track chunks are checked against the reader's limits.
    void Walk(size_t at, size_t end) {
        while (at + 6 <= end) {
            const uint32_t id = Little(file, at, 2);
            const uint32_t length = Little(file, at + 2, 4);
            if (length < 6 || length > end - at) return;
            const size_t body = at + 6;
            const size_t stop = at + length;
            switch (id) {
                case 0x4D4D:
                case 0x3D3D:
                case 0x4100:
                case 0xB000:
                case 0xB002:
                case 0xB003:
                case 0xB004:
                case 0xB005: Walk(body, stop); break;
                case 0x4000: {
                    object = ZeroTerminated(file, body, stop);
                    // An object chunk's subchunks start after its zero-terminated name.
                    Walk(body + object.size() + 1, stop);
                    break;
                }
                case 0x4110:
                    Count("object %s: %u vertices; the reader keeps the first %d", body, MaxMeshVertices);
                    break;
                case 0x4120:
                    Count("object %s: %u faces; the reader keeps the first %d", body, MaxMeshFaces);
                    break;
                case 0x4140:
                    Count("object %s: %u mapping entries; the reader keeps the first %d", body,
                          MaxMeshVertices);
                    break;
                case 0xB010: object = ZeroTerminated(file, body, stop); break;
                case 0xB020: Track(body, stop, false); break;
                case 0xB024: Track(body, stop, true); break;
                default: break;
            }
            at = stop;
        }
    }

    // Each list chunk starts with a 2-byte count.
    void Count(const char* format, size_t at, int32_t limit) {
        const uint32_t count = Little(file, at, 2);
        if (count > static_cast<uint32_t>(limit)) Warn(format, object, count, limit);
    }
};

void PrintUsage() {
    std::fprintf(stderr,
                 "usage: yrd-peek mesh [--keys] FILE.3ds          a loose file\n"
                 "       yrd-peek mesh [--keys] ARCHIVE MEMBER    a member of an archive\n"
                 "  Each track is summarised (keys, frames, value ranges); --keys lists its keys.\n");
}

}  // namespace

// --keys is recognised only as the first argument. One file argument reads a loose file, two read
// a member of an archive. The loader's globals are preset to marker values, so after loading, what
// is still unchanged tells what the file did not contain.
int PeekMesh(int argc, char** argv) {
    bool keys = false;
    if (argc > 0 && std::strcmp(argv[0], "--keys") == 0) {
        keys = true;
        --argc;
        ++argv;
    }
    if (argc < 1 || argc > 2) {
        PrintUsage();
        return 2;
    }
    // Zeroed by the system as the reader first touches each page: clearing room for 256 meshes
    // (15 MB) by hand took longer than reading any file.
    const std::unique_ptr<Mesh[], void (*)(void*)> meshes(
        static_cast<Mesh*>(std::calloc(PeekMeshCapacity, sizeof(Mesh))), std::free);
    if (meshes == nullptr) {
        std::fprintf(stderr, "yrd-peek: out of memory\n");
        return 1;
    }

    // Values the reader never writes, to tell what the file held.
    const double unset = std::numeric_limits<double>::quiet_NaN();
    ViewCamera.eye = {unset, unset, unset};
    LightPos = {INT32_MIN, INT32_MIN, INT32_MIN};
    for (Track* track : {&CameraEyeTrack, &CameraTargetTrack, &CameraRollTrack, &LightTrack}) {
        track->count = -1;
    }

    std::vector<uint8_t> bytes;
    const char* name = argv[argc - 1];
    if (argc == 1 ? !ReadInputFile(name, bytes) : !ReadArchiveMember(argv[0], name, bytes)) return 1;
    // The file needs at least one 6-byte chunk header, and the first chunk must be the main chunk.
    if (bytes.size() < 6 || Little(bytes, 0, 2) != 0x4D4D) {
        std::fprintf(stderr,
                     "yrd-peek: %s is not a 3DS file (it does not start with the main chunk "
                     "4D4D); the show reads no objects from it\n",
                     name);
        return 1;
    }
    CutFinder cuts{bytes, "", 0};
    // The walk covers all the bytes, while the loader below is given at most StreamBufferSize of
    // them.
    cuts.Walk(0, bytes.size());
    // The show reads a member into its buffer of StreamBufferSize bytes.
    const int32_t size = static_cast<int32_t>(std::min<size_t>(bytes.size(), StreamBufferSize));
    // Returns how many mesh records were filled, at most PeekMeshCapacity.
    const int32_t count = Load3dsBytes(bytes.data(), size, meshes.get(), PeekMeshCapacity);
    std::printf("objects: %d\n", count);
    for (int32_t m = 0; m < count; ++m) {
        const Mesh& mesh = meshes[m];
        // Corners 0 and 7 are printed as the two ends of the box.
        const Point3& lo = mesh.boxCorners[0];
        const Point3& hi = mesh.boxCorners[7];
        std::printf(
            "  %d %s: vertices %d, faces %d, mapping %d, box (%d, %d, %d)..(%d, %d, %d), "
            "centre (%.6g, %.6g, %.6g)\n",
            m, mesh.name, mesh.vertexCount, mesh.faceCount, mesh.mapCount, lo.x, lo.y, lo.z, hi.x, hi.y, hi.z,
            mesh.centre.x, mesh.centre.y, mesh.centre.z);
        if (mesh.track.count > 0) PrintTrack("    position track, relative to the centre", mesh.track, keys);
    }
    // A NaN eye means the loader never set the camera.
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
    const struct {
        const char* what;
        const Track* track;
    } tracks[] = {
        {"camera eye track", &CameraEyeTrack},
        {"camera target track", &CameraTargetTrack},
        {"camera roll track", &CameraRollTrack},
        {"light track", &LightTrack},
    };
    for (const auto& t : tracks) {
        // A count still at -1 means the loader never touched this track. A count of 0 is printed
        // as a track with no keys.
        if (t.track->count < 0) {
            std::printf("%s: none\n", t.what);
        } else {
            PrintTrack(t.what, *t.track, keys);
        }
    }
    return 0;
}
