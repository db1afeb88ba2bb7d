// show/scenes_3d.cpp: camera flights through the three .3ds scenes, painted far to near.
#include "show/scenes_3d.h"

#include "core/frame_buffer.h"
#include "core/memory.h"
#include "core/processor.h"
#include "effects/post_effects.h"
#include "effects/sprite.h"
#include "geometry/face_sort.h"
#include "geometry/track.h"
#include "geometry/transform.h"
#include "raster/triangle.h"
#include "show/timeline.h"

Vec3 ObjectValue;

// trunc(x) toward zero; values beyond the 32-bit range (only damaged data) saturate, NaN gives 0.
static int32_t TruncSaturated(double x) {
    if (!(x == x)) return 0;
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(x);
}

static Point3 TruncPoint(const Vec3& v) {
    return {TruncSaturated(v.x), TruncSaturated(v.y), TruncSaturated(v.z)};
}

void RestoreCameraSet(const CameraSet& set) {
    CameraEyeTrack = set.eye;
    CameraTargetTrack = set.target;
    CameraRollTrack = set.roll;
    LightTrack = set.light;
    ViewCamera = set.camera;
}

void PlaceCamera(int32_t tick) {
    // A roll track carries its angle in x alone.
    double unusedY = 0.0, unusedZ = 0.0;
    TrackEval(CameraRollTrack, tick, ViewCamera.roll, unusedY, unusedZ);
    TrackEval(CameraEyeTrack, tick, ViewCamera.eye.x, ViewCamera.eye.y, ViewCamera.eye.z);
    TrackEval(CameraTargetTrack, tick, ViewCamera.target.x, ViewCamera.target.y,
              ViewCamera.target.z);
    UpdateCamera(ViewCamera);
}

static constexpr Vec3 UnitScale = {1.0, 1.0, 1.0};
static constexpr Vec3 NoRotation = {0.0, 0.0, 0.0};
static constexpr Vec3 Origin = {0.0, 0.0, 0.0};

void TransformMeshes(Mesh* meshes, int32_t count) {
    for (int32_t m = 0; m < count; m++) TransformMesh(meshes[m], UnitScale, NoRotation, Origin);
}

// The texture coordinate that shows the direction a vertex faces as seen from the camera.
constexpr int32_t EnvironmentCentre = 128;

void DrawMeshFace(uint16_t* view, const Mesh& mesh, const Face& face, const Texture& texture,
                  int32_t mode, bool environment) {
    const Point3& a = mesh.screen[face.a];
    const Point3& b = mesh.screen[face.b];
    const Point3& c = mesh.screen[face.c];
    TexCoord ta, tb, tc;
    if (environment) {
        const Point3& na = mesh.viewNormals[face.a];
        const Point3& nb = mesh.viewNormals[face.b];
        const Point3& nc = mesh.viewNormals[face.c];
        ta = {na.x + EnvironmentCentre, na.y + EnvironmentCentre};
        tb = {nb.x + EnvironmentCentre, nb.y + EnvironmentCentre};
        tc = {nc.x + EnvironmentCentre, nc.y + EnvironmentCentre};
    } else {
        ta = mesh.texCoords[face.a];
        tb = mesh.texCoords[face.b];
        tc = mesh.texCoords[face.c];
    }
    DrawTriangle(view, texture, a.x, a.y, b.x, b.y, c.x, c.y, ta.u, ta.v, tb.u, tb.v, tc.u, tc.v,
                 mesh.shades[face.a], mesh.shades[face.b], mesh.shades[face.c], mode);
}

// The border pictures go over the faces, along the top and bottom 20 rows of the view.
static void DrawBorders(uint16_t* view) {
    DrawSprite(view, FrameWidth / 2, BorderHeight / 2, 0, 0, UpSprite, SpriteKeyed);
    DrawSprite(view, FrameWidth / 2, ViewHeight - BorderHeight / 2, 0, 0, DownSprite, SpriteKeyed);
}

// Every 3D scene opens from white over this many ticks, at two levels a tick.
constexpr int32_t OpeningTicks = 128;

static int32_t OpeningLevel(int32_t t) { return 255 - 2 * t; }

// The view is not cleared: what no face covers keeps the previous frame.
void DrawShrooms() {
    uint16_t* view = FrameBuffer.pixels;
    const int32_t t = SceneTime;
    LeavePackedState();
    RestoreCameraSet(PilzCameraSet);
    PlaceCamera(t);
    // The light follows its track; LightScale and LightBase keep the values set at loading.
    TrackEval(LightTrack, t, ObjectValue.x, ObjectValue.y, ObjectValue.z);
    LightPos = TruncPoint(ObjectValue);
    PilzMeshes[FlareSlot].vertices[0] = LightPos;
    TransformMeshes(PilzMeshes, PilzCount);
    SortFaces(PilzMeshes, PilzCount);
    for (int32_t k = DrawCount - 1; k >= 0; k--) {
        const DrawEntry entry = DrawEntries[k];
        const Mesh& mesh = PilzMeshes[entry.mesh];
        DrawMeshFace(view, mesh, mesh.faces[entry.face], mesh.texture, mesh.mode,
                     entry.mesh == EnvironmentSlot);
    }
    DrawBorders(view);
    if (t < OpeningTicks) MaskWipe(view, ShroomsMask, 0xFFFF, OpeningLevel(t), ViewBytes);
}

// The view is not cleared: what no face covers keeps the previous frame.
void DrawLand() {
    uint16_t* view = FrameBuffer.pixels;
    const int32_t t = SceneTime;
    LightScale = 2000;
    LightBase = 150;
    LeavePackedState();
    RestoreCameraSet(LandCameraSet);
    PlaceCamera(t);
    LightPos = TruncPoint(ViewCamera.eye);  // the light travels with the camera
    TransformMeshes(LandMeshes, LandCount);
    // The moving object follows its own path (relative to its box centre), replacing its first
    // transform; outside the path's keys it stays where ObjectValue last was.
    Mesh& moving = LandMeshes[MovingSlot];
    TrackEval(moving.track, t, ObjectValue.x, ObjectValue.y, ObjectValue.z);
    TransformMesh(moving, UnitScale, NoRotation, ObjectValue);
    SortFaces(LandMeshes, LandCount);
    for (int32_t k = DrawCount - 1; k >= 0; k--) {
        const DrawEntry entry = DrawEntries[k];
        const Mesh& mesh = LandMeshes[entry.mesh];
        const Face& face = mesh.faces[entry.face];
        DrawMeshFace(view, mesh, face, mesh.texture, mesh.mode, false);
        // The mushrooms shine: the face again, environment-mapped and added.
        if (entry.mesh >= MovingSlot && entry.mesh != PondSlot)
            DrawMeshFace(view, mesh, face, PhongTexture, TriangleMode::TriTextureAdd, true);
    }
    DrawBorders(view);
    if (t < OpeningTicks) CrossFade(view, view, WhiteBuffer, OpeningLevel(t), ViewBytes);
}

void DrawGreetings() {
    uint16_t* view = FrameBuffer.pixels;
    const int32_t t = SceneTime;
    LightScale = 400;
    LightBase = 80;
    FastClear(view, ViewBytes);
    LeavePackedState();
    RestoreCameraSet(GreetzCameraSet);
    PlaceCamera(t);
    LightPos = TruncPoint(ViewCamera.eye);
    TransformMeshes(GreetzMeshes, GreetzCount);
    SortFaces(GreetzMeshes, GreetzCount);
    for (int32_t k = DrawCount - 1; k >= 0; k--) {
        const DrawEntry entry = DrawEntries[k];
        const Mesh& mesh = GreetzMeshes[entry.mesh];
        DrawMeshFace(view, mesh, mesh.faces[entry.face], mesh.texture, mesh.mode, false);
    }
    if (t < OpeningTicks) CrossFade(view, view, WhiteBuffer, OpeningLevel(t), ViewBytes);
}
