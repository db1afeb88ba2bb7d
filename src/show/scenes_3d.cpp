// show/scenes_3d.cpp: camera flights through the three .3ds scenes: the mushrooms and the
// greetings painted far to near, the land drawn near to far over a coverage map.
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
    TrackEval(CameraTargetTrack, tick, ViewCamera.target.x, ViewCamera.target.y, ViewCamera.target.z);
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

void DrawMeshFace(uint16_t* view, const Mesh& mesh, const Face& face, const Texture& texture, int32_t mode,
                  bool environment) {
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

// The spare storage of DrawListNearToFar: the coverage of the opaque faces drawn so far, and for
// each translucent face the coverage of the rows it spans as it was when the face's turn came.
static uint64_t NearCoverage[CoverageWords];
constexpr int32_t MaxSnapshotWords = 64 * 1024;
static uint64_t Snapshots[MaxSnapshotWords];
struct DeferredFace {
    int32_t entry;      // index into the draw list
    int64_t firstWord;  // the first word of the map its snapshot holds
    int32_t at;         // where in Snapshots it starts
};
static DeferredFace Deferred[MaxDrawFaces];

// The rows y0..y1 of the face's corners (not clipped).
static void FaceRows(const Mesh& mesh, const Face& face, int32_t& y0, int32_t& y1) {
    const int32_t a = mesh.screen[face.a].y, b = mesh.screen[face.b].y, c = mesh.screen[face.c].y;
    y0 = a < b ? (a < c ? a : c) : (b < c ? b : c);
    y1 = a > b ? (a > c ? a : c) : (b > c ? b : c);
}

// The words of the coverage map holding rows y0..y1 of a view width pixels wide (rows clipped
// to 0..height - 1); false when none of them is in the view.
static bool RowWords(int32_t y0, int32_t y1, int32_t width, int32_t height, int64_t& first, int64_t& last) {
    if (y0 < 0) y0 = 0;
    if (y1 >= height) y1 = height - 1;
    if (y0 > y1) return false;
    first = (static_cast<int64_t>(y0) * width) >> 6;
    last = ((static_cast<int64_t>(y1) + 1) * width - 1) >> 6;
    return true;
}

void DrawListNearToFar(uint16_t* view, const Mesh* meshes, FaceKind (*kindOf)(const DrawEntry&),
                       void (*draw)(uint16_t* view, const DrawEntry& entry, int32_t pass)) {
    const int32_t width = FrameBuffer.width, height = FrameBuffer.height;
    auto painter = [&] {
        for (int32_t k = DrawCount - 1; k >= 0; k--) {
            const DrawEntry& entry = DrawEntries[k];
            draw(view, entry, 0);
            if (kindOf(entry) == FaceKind::OpaqueTwice) draw(view, entry, 1);
        }
    };
    if (width <= 0 || height <= 0 ||
        static_cast<int64_t>(width) * height > int64_t{FrameWidth} * FrameHeight) {
        painter();
        return;
    }
    // The snapshots must fit before anything is drawn.
    int64_t snapshotWords = 0;
    for (int32_t k = 0; k < DrawCount; k++) {
        const DrawEntry& entry = DrawEntries[k];
        if (kindOf(entry) != FaceKind::Translucent) continue;
        const Mesh& mesh = meshes[entry.mesh];
        int32_t y0, y1;
        int64_t first, last;
        FaceRows(mesh, mesh.faces[entry.face], y0, y1);
        if (RowWords(y0, y1, width, height, first, last)) snapshotWords += last - first + 1;
    }
    if (snapshotWords > MaxSnapshotWords) {
        painter();
        return;
    }
    const int64_t mapWords = ((static_cast<int64_t>(width) * height) >> 6) + 1;
    for (int64_t w = 0; w < mapWords; w++) NearCoverage[w] = 0;
    Coverage = {true, view, NearCoverage, 0, NearCoverage};
    int32_t deferred = 0, used = 0;
    for (int32_t k = 0; k < DrawCount; k++) {
        const DrawEntry& entry = DrawEntries[k];
        const Mesh& mesh = meshes[entry.mesh];
        const Face& face = mesh.faces[entry.face];
        const FaceKind kind = kindOf(entry);
        if (kind == FaceKind::Translucent) {
            int32_t y0, y1;
            int64_t first, last;
            FaceRows(mesh, face, y0, y1);
            if (!RowWords(y0, y1, width, height, first, last)) continue;  // draws nothing
            for (int64_t w = first; w <= last; w++) Snapshots[used + (w - first)] = NearCoverage[w];
            Deferred[deferred++] = {k, first, used};
            used += static_cast<int32_t>(last - first + 1);
            continue;
        }
        const Point3& a = mesh.screen[face.a];
        const Point3& b = mesh.screen[face.b];
        const Point3& c = mesh.screen[face.c];
        auto least = [](int32_t p, int32_t q, int32_t r) {
            return p < q ? (p < r ? p : r) : (q < r ? q : r);
        };
        auto most = [](int32_t p, int32_t q, int32_t r) { return p > q ? (p > r ? p : r) : (q > r ? q : r); };
        if (CoverageHidesRectangle(NearCoverage, least(a.x, b.x, c.x), least(a.y, b.y, c.y),
                                   most(a.x, b.x, c.x), most(a.y, b.y, c.y))) {
            continue;
        }
        if (kind == FaceKind::OpaqueTwice) {
            Coverage.mark = nullptr;
            draw(view, entry, 0);
            Coverage.mark = NearCoverage;
            draw(view, entry, 1);
        } else {
            draw(view, entry, 0);
        }
    }
    for (int32_t d = deferred - 1; d >= 0; d--) {
        const DeferredFace& face = Deferred[d];
        Coverage = {true, view, Snapshots + face.at, face.firstWord, nullptr};
        draw(view, DrawEntries[face.entry], 0);
    }
    Coverage = {false, nullptr, nullptr, 0, nullptr};
}

void DrawMeshFaceTwice(uint16_t* view, const Mesh& mesh, const Face& face, const Texture& over) {
    if (mesh.mode != TriangleMode::TriTexture) {
        uint64_t* const mark = Coverage.mark;
        Coverage.mark = nullptr;
        DrawMeshFace(view, mesh, face, mesh.texture, mesh.mode, false);
        Coverage.mark = mark;
        DrawMeshFace(view, mesh, face, over, TriangleMode::TriTextureAdd, true);
        return;
    }
    auto corner = [&](int32_t v, int32_t u, int32_t t) {
        const Point3& p = mesh.screen[v];
        return TriVertex{p.x, p.y, u, t, mesh.shades[v]};
    };
    auto textured = [&](int32_t v) { return corner(v, mesh.texCoords[v].u, mesh.texCoords[v].v); };
    auto facing = [&](int32_t v) {
        return corner(v, mesh.viewNormals[v].x + EnvironmentCentre,
                      mesh.viewNormals[v].y + EnvironmentCentre);
    };
    TriTextureThenAdd(view, mesh.texture, over, textured(face.a), textured(face.b), textured(face.c),
                      facing(face.a), facing(face.b), facing(face.c));
}

// The modes whose pixels replace the view's (their dark fallback, a solid fill, too) are opaque;
// every other mode is taken as translucent.
static FaceKind KindOfMode(int32_t mode) {
    namespace M = TriangleMode;
    return mode == M::TriTexture || mode == M::TriTextureLit || mode == M::TriTextureGouraud
               ? FaceKind::Opaque
               : FaceKind::Translucent;
}

static void DrawShroomsFace(uint16_t* view, const DrawEntry& entry, int32_t) {
    const Mesh& mesh = PilzMeshes[entry.mesh];
    DrawMeshFace(view, mesh, mesh.faces[entry.face], mesh.texture, mesh.mode, entry.mesh == EnvironmentSlot);
}

static void DrawGreetingsFace(uint16_t* view, const DrawEntry& entry, int32_t) {
    const Mesh& mesh = GreetzMeshes[entry.mesh];
    DrawMeshFace(view, mesh, mesh.faces[entry.face], mesh.texture, mesh.mode, false);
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
    // Little of the mushrooms hides behind the rest: drawn as listed, from the farthest face on.
    for (int32_t k = DrawCount - 1; k >= 0; k--) DrawShroomsFace(view, DrawEntries[k], 0);
    DrawBorders(view);
    if (t < OpeningTicks) MaskWipe(view, ShroomsMask, 0xFFFF, OpeningLevel(t), ViewBytes);
}

// The mushrooms shine: each face again, environment-mapped and added over itself. The water is
// added over what lies under it.
static FaceKind LandFaceKind(const DrawEntry& entry) {
    const FaceKind kind = KindOfMode(LandMeshes[entry.mesh].mode);
    if (kind == FaceKind::Opaque && entry.mesh >= MovingSlot && entry.mesh != PondSlot)
        return FaceKind::OpaqueTwice;
    return kind;
}

// A mushroom's two passes are drawn together when the second is asked for (it always follows
// the first, which held back its marks).
static void DrawLandFace(uint16_t* view, const DrawEntry& entry, int32_t pass) {
    const Mesh& mesh = LandMeshes[entry.mesh];
    const Face& face = mesh.faces[entry.face];
    if (LandFaceKind(entry) != FaceKind::OpaqueTwice) {
        DrawMeshFace(view, mesh, face, mesh.texture, mesh.mode, false);
    } else if (pass == 1) {
        DrawMeshFaceTwice(view, mesh, face, PhongTexture);
    }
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
    DrawListNearToFar(view, LandMeshes, LandFaceKind, DrawLandFace);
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
    for (int32_t k = DrawCount - 1; k >= 0; k--) DrawGreetingsFace(view, DrawEntries[k], 0);
    if (t < OpeningTicks) CrossFade(view, view, WhiteBuffer, OpeningLevel(t), ViewBytes);
}
