// Shared set-up of the geometry tests: the letterbox view size, the default camera and light.
#pragma once
#include <memory>

#include "geometry/maths.h"
#include "geometry/mesh.h"
#include "geometry/transform.h"
#include "core/frame_buffer.h"

inline void ResetView() {
    FrameBuffer.width = 640;
    FrameBuffer.height = 360;
    InitCamera(ViewCamera);
    InitTransform();
}

// Meshes are 57 KB each: tests take them zeroed from the heap, as the program's static arrays
// start.
inline std::unique_ptr<Mesh[]> NewMeshes(int count) { return std::make_unique<Mesh[]>(count); }
