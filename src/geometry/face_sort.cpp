// geometry/face_sort.cpp: face culling and the depth sort.
#include "geometry/face_sort.h"

#include "geometry/transform.h"
#include "core/frame_buffer.h"
#include "core/numbers.h"

int32_t DrawCount;
int32_t DrawKeys[MaxDrawFaces];
DrawEntry DrawEntries[MaxDrawFaces];

void SortFaces(const Mesh* meshes, int32_t meshCount) {
    const int32_t width = FrameBuffer.width;
    const int32_t height = FrameBuffer.height;
    int32_t count = 0;
    for (int32_t m = 0; m < meshCount; ++m) {
        const Mesh& mesh = meshes[m];
        if (mesh.cullByBox && !mesh.visible) continue;
        const int32_t faceCount = mesh.faceCount < MaxMeshFaces ? mesh.faceCount : MaxMeshFaces;
        const bool noFarClip = mesh.noFarClip != 0;
        for (int32_t f = 0; f < faceCount; ++f) {
            const Face& face = mesh.faces[f];
            const Point3& a = mesh.screen[face.a];
            const Point3& b = mesh.screen[face.b];
            const Point3& c = mesh.screen[face.c];
            // The tests are combined without branches: about half the faces of a closed mesh
            // face away, which no branch predictor guesses.
            const bool inFront = (a.z > 0) & (b.z > 0) & (c.z > 0);
            const bool allFar = (a.z >= FarDistance) & (b.z >= FarDistance) & (c.z >= FarDistance);
            const int32_t facing =
                WrapSub(WrapMul(WrapSub(c.x, a.x), WrapSub(b.y, a.y)),
                        WrapMul(WrapSub(b.x, a.x), WrapSub(c.y, a.y)));
            const bool offScreen = ((a.y < 0) & (b.y < 0) & (c.y < 0)) |
                                   ((a.y >= height) & (b.y >= height) & (c.y >= height)) |
                                   ((a.x < 0) & (b.x < 0) & (c.x < 0)) |
                                   ((a.x >= width) & (b.x >= width) & (c.x >= width));
            const bool keep = inFront & (noFarClip | !allFar) & (facing > 0) & !offScreen;
            // Faces beyond the list's capacity are dropped.
            if (count >= MaxDrawFaces) continue;
            // The slot is written for every face and only kept when the face is. int64_t: three
            // depths may exceed the 32-bit range together.
            DrawKeys[count] = static_cast<int32_t>(
                (static_cast<int64_t>(a.z) + b.z + c.z) / 3);
            DrawEntries[count] = {static_cast<uint16_t>(m), static_cast<uint16_t>(f)};
            count += keep ? 1 : 0;
        }
    }
    DrawCount = count;
    if (count > 0) QuickSortFaces(0, count - 1);
}

void QuickSortFaces(int32_t lo, int32_t hi) {
    int32_t i = lo;
    int32_t j = hi;
    const int32_t pivot = DrawKeys[TruncDiv(lo + hi, 2)];
    do {
        while (DrawKeys[i] < pivot) i += 1;
        while (DrawKeys[j] > pivot) j -= 1;
        if (i <= j) {
            const DrawEntry entry = DrawEntries[i];
            DrawEntries[i] = DrawEntries[j];
            DrawEntries[j] = entry;
            const int32_t key = DrawKeys[i];
            DrawKeys[i] = DrawKeys[j];
            DrawKeys[j] = key;
            i += 1;
            j -= 1;
        }
    } while (i <= j);
    if (lo < j) QuickSortFaces(lo, j);
    if (i < hi) QuickSortFaces(i, hi);
}
