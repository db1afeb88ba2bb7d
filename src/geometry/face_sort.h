// geometry/face_sort.h: the painter's draw list: visible faces of all meshes of a scene, culled
// and sorted by depth so the scene can draw from the farthest to the nearest.
#pragma once
#include <cstdint>

#include "geometry/mesh.h"

constexpr int32_t MaxDrawFaces = 10001;

struct DrawEntry {
    uint16_t mesh;  // index into the array given to SortFaces
    uint16_t face;  // index into that mesh's faces
};

// Entry k of DrawKeys belongs to entry k of DrawEntries. After SortFaces the keys ascend, so the
// farthest face is at DrawCount - 1 and is drawn first.
extern int32_t DrawCount;
extern int32_t DrawKeys[MaxDrawFaces];  // (za + zb + zc) / 3, truncated
extern DrawEntry DrawEntries[MaxDrawFaces];

// Rebuilds the draw list from meshes[0 .. meshCount - 1] as TransformMesh left them this frame.
// A face is kept when all three depths are positive, not all at or beyond FarDistance (unless
// noFarClip), it runs counter-clockwise on the screen, and it is not wholly off one side of the
// view (FrameBuffer's current width and height). Meshes with cullByBox and visible 0 are
// skipped. Faces beyond MaxDrawFaces in one frame are dropped.
void SortFaces(const Mesh* meshes, int32_t meshCount);

// In-place quicksort of DrawKeys[lo..hi] carrying DrawEntries along; middle pivot, not stable.
// Its order for equal keys decides which of two overlapping faces is drawn last, so the
// partition steps must stay exactly as they are.
void QuickSortFaces(int32_t lo, int32_t hi);
