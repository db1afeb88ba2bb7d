// geometry/mesh.cpp: the scenes' mesh arrays, zero at program start.
#include "geometry/mesh.h"

Mesh PilzMeshes[MaxPilzMeshes];
Mesh LandMeshes[MaxLandMeshes];
Mesh GreetzMeshes[MaxGreetzMeshes];
int32_t PilzMeshCount;
int32_t LandMeshCount;
int32_t GreetzMeshCount;
