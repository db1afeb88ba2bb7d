// geometry/face_sort.cpp: face culling and the depth sort. The cull tests one face at a time
// here (eight at once in the 256-bit tier, face_sort_tiers.h); the sort gives exactly the order
// of the quicksort written in face_sort.h (equal keys included) without its unpredictable
// branches.
#include "core/simd.h"
#include "geometry/face_sort.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#include "geometry/face_sort_partition.h"
#include "geometry/face_sort_tiers.h"
#include "geometry/transform.h"
#include "core/frame_buffer.h"
#include "core/numbers.h"
#include "core/processor.h"

int32_t DrawCount;
int32_t DrawKeys[MaxDrawFaces];
DrawEntry DrawEntries[MaxDrawFaces];

namespace {

// The tests of one face, combined without branches: about half the faces of a closed mesh face
// away, which no branch predictor guesses. Appends the face when it is kept and the list has
// room; gives the new count.
inline int32_t CullFace(const Mesh& mesh, int32_t m, int32_t f, bool noFarClip, int32_t width, int32_t height,
                        int32_t count) {
    const Face& face = mesh.faces[f];
    const Point3& a = mesh.screen[face.a];
    const Point3& b = mesh.screen[face.b];
    const Point3& c = mesh.screen[face.c];
    const bool inFront = (a.z > 0) & (b.z > 0) & (c.z > 0);
    const bool allFar = (a.z >= FarDistance) & (b.z >= FarDistance) & (c.z >= FarDistance);
    const int32_t facing =
        WrapSub(WrapMul(WrapSub(c.x, a.x), WrapSub(b.y, a.y)), WrapMul(WrapSub(b.x, a.x), WrapSub(c.y, a.y)));
    const bool offScreen =
        ((a.y < 0) & (b.y < 0) & (c.y < 0)) | ((a.y >= height) & (b.y >= height) & (c.y >= height)) |
        ((a.x < 0) & (b.x < 0) & (c.x < 0)) | ((a.x >= width) & (b.x >= width) & (c.x >= width));
    const bool keep = inFront & (noFarClip | !allFar) & (facing > 0) & !offScreen;
    // Faces beyond the list's capacity are dropped.
    if (count >= MaxDrawFaces) return count;
    // The slot is written for every face and only kept when the face is. int64_t: three depths
    // may exceed the 32-bit range together.
    DrawKeys[count] = static_cast<int32_t>((static_cast<int64_t>(a.z) + b.z + c.z) / 3);
    DrawEntries[count] = {static_cast<uint16_t>(m), static_cast<uint16_t>(f)};
    return count + (keep ? 1 : 0);
}

}  // namespace

int32_t CullFaces_portable(const Mesh& mesh, int32_t m, int32_t first, int32_t faceCount, bool noFarClip,
                           int32_t width, int32_t height, int32_t count) {
    for (int32_t f = first; f < faceCount; ++f) count = CullFace(mesh, m, f, noFarClip, width, height, count);
    return count;
}

uint64_t SortList[SortBlock + MaxDrawFaces + SortBlock];

namespace {

// The key masks one key at a time.
struct PortableKeys {
    template <bool AtLeast>
    static uint64_t Mask(const uint64_t* items, int32_t count, int32_t pivot) {
        uint64_t mask = 0;
        for (int32_t t = 0; t < count; ++t) {
            const int32_t key = KeyOf(items[t]);
            mask |= uint64_t{AtLeast ? key >= pivot : key <= pivot} << t;
        }
        return count == 64 ? mask : mask & ((uint64_t{1} << count) - 1);
    }
    static uint64_t AtLeast(const uint64_t* items, int32_t count, int32_t pivot) {
        return Mask<true>(items, count, pivot);
    }
    static uint64_t AtMost(const uint64_t* items, int32_t count, int32_t pivot) {
        return Mask<false>(items, count, pivot);
    }
};

}  // namespace

void SortRange_portable(int32_t lo, int32_t hi) { SortItemsRange<PortableKeys>(lo, hi); }

namespace {

// Each routine by tier (core/processor.h, Tiers). The wasm128 tier runs the SSE2 key masks
// through emscripten's SSE2 header.
constexpr auto CullFacesByTier =
    Tiers<CullFaces>(CullFaces_portable, nullptr, YRD_X86(CullFaces_avx2), nullptr, nullptr);
constexpr auto SortRangeByTier =
    Tiers<SortRange>(SortRange_portable, YRD_X86(SortRange_sse2), nullptr, nullptr, YRD_WASM(SortRange_sse2));
static_assert(KernelTiersAre(Kernel::FaceSort, CullFacesByTier.tiers | SortRangeByTier.tiers));

}  // namespace

void SortFaces(const Mesh* meshes, int32_t meshCount) {
    const int32_t width = FrameBuffer.width;
    const int32_t height = FrameBuffer.height;
    CullFaces* const cull = ChosenRoutine(Kernel::FaceSort, CullFacesByTier);
    int32_t count = 0;
    for (int32_t m = 0; m < meshCount; ++m) {
        const Mesh& mesh = meshes[m];
        if (mesh.cullByBox && !mesh.visible) continue;
        const int32_t faceCount = mesh.faceCount < MaxMeshFaces ? mesh.faceCount : MaxMeshFaces;
        count = cull(mesh, m, 0, faceCount, mesh.noFarClip != 0, width, height, count);
    }
    DrawCount = count;
    if (count > 0) QuickSortFaces(0, count - 1);
}

void QuickSortFaces(int32_t lo, int32_t hi) {
    if (lo >= hi) return;
    for (int32_t k = lo; k <= hi; ++k) {
        uint32_t entry;
        std::memcpy(&entry, &DrawEntries[k], sizeof entry);
        Items[k] = (static_cast<uint64_t>(static_cast<uint32_t>(DrawKeys[k])) << 32) | entry;
    }
    ChosenRoutine(Kernel::FaceSort, SortRangeByTier)(lo, hi);
    for (int32_t k = lo; k <= hi; ++k) {
        DrawKeys[k] = KeyOf(Items[k]);
        const uint32_t entry = static_cast<uint32_t>(Items[k]);
        std::memcpy(&DrawEntries[k], &entry, sizeof entry);
    }
}
