// geometry/transform_tiers.h: the parts of TransformMesh that come in tiers (for the
// geometry/transform*.cpp files only). The portable routines are in transform.cpp; each other
// tier's are in transform_<tier>.cpp, built where the build has that tier (core/simd.h).
// transform.cpp calls them through one table per routine, by the switchboard's tier, once per mesh.
#pragma once
#include <cstdint>

#include "geometry/mesh.h"

// The per-vertex work of TransformMesh: the light in camera space (lx, ly, lz), the 4.12 matrices
// m (placement), nm (normals), the view centre, the light's negated scale and its base level.
struct VertexPass {
    const int32_t* m;
    const int32_t* nm;
    int32_t lx, ly, lz;
    int32_t cx, cy;
    int32_t negScale, base;
};

// The vertices first .. last - 1 of mesh: screen, viewNormals and shades.
using TransformVertices = void(Mesh& mesh, const VertexPass& pass, int32_t first, int32_t last);
void TransformVertices_portable(Mesh& mesh, const VertexPass& pass, int32_t first, int32_t last);
void TransformVertices_avx2(Mesh& mesh, const VertexPass& pass, int32_t first, int32_t last);

// The box test: true when all eight box corners (placed by the 4.12 matrix m, projected about
// (cx, cy)) are behind the camera, or all lie in front and left of the view (or all right, above,
// below, beyond FarDistance).
using BoxOutside = bool(const Mesh& mesh, const int32_t* m, int32_t cx, int32_t cy, int32_t width,
                        int32_t height);
bool BoxOutside_portable(const Mesh& mesh, const int32_t* m, int32_t cx, int32_t cy, int32_t width,
                         int32_t height);
bool BoxOutside_avx2(const Mesh& mesh, const int32_t* m, int32_t cx, int32_t cy, int32_t width,
                     int32_t height);
