// geometry/mesh.cpp: the scenes' mesh arrays, zero at program start.
#include "geometry/mesh.h"

Mesh PilzMeshes[MaxPilzMeshes];
Mesh LandMeshes[MaxLandMeshes];
Mesh GreetzMeshes[MaxGreetzMeshes];
int32_t PilzCount;
int32_t LandCount;
int32_t GreetzCount;
