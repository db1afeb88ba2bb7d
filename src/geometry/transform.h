// geometry/transform.h: the per-frame transform of a mesh into the view (4.12 fixed point),
// its point-light shading, particle squares, and the one-off normals.
#pragma once
#include <cstdint>

#include "geometry/maths.h"
#include "geometry/mesh.h"

constexpr int32_t FarDistance = 25000;  // depth beyond which box corners count as far
constexpr int32_t FocalFactor = 512;    // screen x = X * 512 / Z + centre

extern Point3 LightPos;     // world position of the point light, whole units
extern int32_t LightScale;  // light strength; 0 at start-up
extern int32_t LightBase;   // level of a surface edge-on to the light; 165 at start-up

// Start-up: the light defaults (LightBase 165, LightScale 0, LightPos at the origin).
void InitTransform();

// Places the mesh (scale, then rotation by angles in MatRotate order, then move to position,
// world units) and takes it through ViewCamera, whose matrix must be current. Writes screen,
// viewNormals, shades and visible; a particle mesh (mode 666) gets only its screen squares.
// The view centre comes from FrameBuffer's current width and height. With cullByBox, a mesh
// whose eight box corners all fail one test (behind, left, right, above, below, beyond
// FarDistance) is marked invisible and keeps last frame's values. Results are exact 32-bit
// integer arithmetic while coordinates stay below 2^19 units and light distances below 33,000.
void TransformMesh(Mesh& mesh, const Vec3& scale, const Vec3& angles, const Vec3& position);

// faceNormals from the vertices, then each used vertex's normal as the average of its faces'
// normals scaled to length 127. An unused vertex keeps its normal; cancelling faces give zero.
void ComputeNormals(Mesh& mesh);
