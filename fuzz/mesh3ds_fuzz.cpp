// fuzz/mesh3ds_fuzz.cpp: an input as a .3ds scene, loaded as the asset list loads the show's
// three (at the capacity of one of the three mesh arrays, by the input's size), with normals
// computed, then flown through as a 3D scene's pass does: the camera placed from its tracks at
// their first and last keys, every mesh transformed through it, and the light's and each
// object's own track evaluated at every key and between.
// Only what the reader may leave behind from an earlier input is reset: the camera, the light and
// the tracks (a mesh's track is written only when a node names it).
#include <cstdint>
#include <initializer_list>

#include "archive/member_stream.h"
#include "core/frame_buffer.h"
#include "fuzz_input.h"
#include "geometry/load_3ds.h"
#include "geometry/track.h"
#include "geometry/transform.h"
#include "show/manifest.h"
#include "show/scenes_3d.h"

static Mesh Meshes[MaxLandMeshes];

static void EvalKeys(const Track& track, Vec3& value) {
    for (int32_t k = 0; k < track.count && k < MaxTrackKeys; k++) {
        const int32_t frame = track.keys[k].frame;
        TrackEval(track, frame, value.x, value.y, value.z);
        // Halfway to the next key, without overflowing at the extremes.
        TrackEval(track, frame / 2 + (k + 1 < track.count ? track.keys[k + 1].frame / 2 : 0), value.x,
                  value.y, value.z);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* path = [] {
        InitMemberStreams();
        FrameBuffer.width = FrameWidth;
        FrameBuffer.height = ViewHeight;
        InitTransform();
        return FuzzInputPath("scene.3ds");
    }();
    if (!WriteFuzzInput(path, data, size)) return 0;
    const int32_t capacities[3] = {PilzFileMeshes, MaxLandMeshes, MaxGreetzMeshes};
    const int32_t capacity = capacities[size % 3];
    for (int32_t i = 0; i < capacity; i++) Meshes[i].track.count = 0;
    for (Track* t : {&CameraEyeTrack, &CameraTargetTrack, &CameraRollTrack, &LightTrack}) t->count = 0;
    InitCamera(ViewCamera);
    LightPos = {0, 0, 0};

    const int32_t count = Load3ds(path, Meshes, capacity);
    if (count < 0 || count > capacity) __builtin_trap();
    for (int32_t i = 0; i < count; i++) ComputeNormals(Meshes[i]);
    CameraSet saved;
    SaveCameraSet(saved);

    // A pass at tick 0 and at the first and last key of each camera track.
    int32_t ticks[7] = {0};
    int32_t tickCount = 1;
    for (const Track* track : {&CameraEyeTrack, &CameraTargetTrack, &CameraRollTrack}) {
        if (track->count <= 0) continue;
        ticks[tickCount++] = track->keys[0].frame;
        ticks[tickCount++] = track->keys[track->count - 1].frame;
    }
    for (int32_t k = 0; k < tickCount; k++) {
        RestoreCameraSet(saved);
        PlaceCamera(ticks[k]);
        TransformMeshes(Meshes, count);
    }
    Vec3 value = {0, 0, 0};
    EvalKeys(LightTrack, value);
    for (int32_t i = 0; i < count; i++) EvalKeys(Meshes[i].track, value);
    return 0;
}
