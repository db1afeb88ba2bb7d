// geometry/face_sort_tiers.h: the parts of SortFaces that come in tiers (for the
// geometry/face_sort*.cpp files only). The portable routines are in face_sort.cpp; each other
// tier's are in face_sort_<tier>.cpp, built where the build has that tier (core/simd.h).
// face_sort.cpp calls them through one table per routine, by the switchboard's tier: the cull
// once per mesh, the sort once per list.
#pragma once
#include <cstdint>

#include "geometry/mesh.h"

// SortFaces' tests for faces first .. faceCount - 1 of meshes[m], each kept face appended to the
// draw list while it has room; count is the list's length before, the result its length after.
using CullFaces = int32_t(const Mesh& mesh, int32_t m, int32_t first, int32_t faceCount, bool noFarClip,
                          int32_t width, int32_t height, int32_t count);
int32_t CullFaces_portable(const Mesh& mesh, int32_t m, int32_t first, int32_t faceCount, bool noFarClip,
                           int32_t width, int32_t height, int32_t count);
int32_t CullFaces_avx2(const Mesh& mesh, int32_t m, int32_t first, int32_t faceCount, bool noFarClip,
                       int32_t width, int32_t height, int32_t count);

// The depth sort of the list's items lo .. hi (face_sort_partition.h), with the key masks of the
// tier.
using SortRange = void(int32_t lo, int32_t hi);
void SortRange_portable(int32_t lo, int32_t hi);
void SortRange_sse2(int32_t lo, int32_t hi);
