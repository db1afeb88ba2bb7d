// geometry/mesh.h: the triangle mesh record carried through loading, transform, sorting and
// drawing, and the three scenes' mesh arrays.
#pragma once
#include <cstdint>

#include "geometry/maths.h"
#include "geometry/track.h"
#include "image/texture.h"

constexpr int32_t MaxMeshVertices = 551;  // also screen, normals, texCoords, shades entries
constexpr int32_t MaxMeshFaces = 1001;
constexpr int32_t MaxMeshName = 255;  // characters, without the terminating zero
constexpr int32_t BoxCornerCount = 8;
constexpr int32_t ParticleMode = 666;  // mode that turns each vertex into a screen square

struct Point3 {
    int32_t x, y, z;
};

// Vertex indices in file order; the outward side is the one (b - a) x (c - a) points to.
struct Face {
    uint16_t a, b, c;
};

struct TexCoord {
    int32_t u, v;  // texels of a 256 x 256 texture, 0..255
};

// Plain value, zero at program start; a hand-built mesh relies on that (flags off, shades 0,
// texture coordinates (0, 0)). Nothing that fills it checks the data against the data's own
// limits; the 3DS reader only keeps it within the capacities.
struct Mesh {
    int32_t vertexCount;  // vertices in use; also the stride of the particle corners in screen
    int32_t faceCount;
    int32_t mapCount;                  // texture coordinates stored by the 3DS reader (its write index)
    Point3 vertices[MaxMeshVertices];  // object space, whole model units
    // Written by TransformMesh: x, y in view pixels (unclipped), z = camera depth. A vertex with
    // depth <= 0 gets only z. Particle meshes use entries i, n+i, 2n+i, 3n+i for the corners;
    // behind the camera all four get only z.
    Point3 screen[MaxMeshVertices];
    Face faces[MaxMeshFaces];
    Point3 faceNormals[MaxMeshFaces];     // unnormalised (b - a) x (c - a), rounded
    Point3 normals[MaxMeshVertices];      // object space, length 127; (0, 0, 0) where they cancel
    Point3 viewNormals[MaxMeshVertices];  // normals in camera space, same scale
    TexCoord texCoords[MaxMeshVertices];  // entry k belongs to vertex (or corner) k
    uint8_t shades[MaxMeshVertices];      // light level 0 (dark)..255
    // (minX, minY, minZ), (minX, minY, maxZ), (maxX, minY, minZ), (maxX, minY, maxZ),
    // (minX, maxY, minZ), (minX, maxY, maxZ), (maxX, maxY, minZ), (maxX, maxY, maxZ).
    Point3 boxCorners[BoxCornerCount];
    Vec3 centre;                 // box centre, halving truncated in integers; object keys are relative to it
    Track track;                 // the object's position track from the keyframer, relative to centre
    uint8_t cullByBox;           // 1: TransformMesh tests boxCorners and sets visible
    uint8_t visible;             // box test result; meaningful only with cullByBox
    uint8_t noFarClip;           // 1: SortFaces keeps faces at any depth
    Texture texture;             // borrowed tables, passed to every DrawTriangle of the mesh
    int32_t mode;                // TriangleMode of every face; ParticleMode also changes TransformMesh
    char name[MaxMeshName + 1];  // upper-case object name, zero-terminated
};

// One array per 3D scene, with the number of meshes in use.
constexpr int32_t MaxPilzMeshes = 3;  // two from the file, one hand-built particle mesh
constexpr int32_t MaxLandMeshes = 70;
constexpr int32_t MaxGreetzMeshes = 4;
extern Mesh PilzMeshes[MaxPilzMeshes];
extern Mesh LandMeshes[MaxLandMeshes];
extern Mesh GreetzMeshes[MaxGreetzMeshes];
extern int32_t PilzCount;
extern int32_t LandCount;
extern int32_t GreetzCount;
