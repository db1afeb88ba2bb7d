// show/scenes_3d.h: the three scenes that render a 3D Studio scene: the mushrooms with their
// light flare, the land, and the greetings; and the pass they share.
#pragma once
#include <cstdint>

#include "geometry/face_sort.h"
#include "geometry/maths.h"
#include "geometry/mesh.h"
#include "image/texture.h"
#include "show/manifest.h"

// The light position of the mushrooms and the moving object's position in the land scene. A track
// evaluated outside its keys writes nothing, so it keeps the last values written, also across
// the switch from one scene to the next.
extern Vec3 ObjectValue;

// The steps of the shared pass, for the scenes and for tools that look at a scene's meshes:

// Copies set into the four global tracks and ViewCamera, so earlier passes and scenes leave no
// trace in the camera.
void RestoreCameraSet(const CameraSet& set);
// Eye, target and roll from the global camera tracks at tick, then the camera matrix. A track
// that writes nothing at tick leaves the restored value: the camera saved at load time.
void PlaceCamera(int32_t tick);
// Every mesh at scale 1, no rotation, at the origin, through ViewCamera and the light.
void TransformMeshes(Mesh* meshes, int32_t count);
// One face of the draw list in the given texture and mode. environment: the texture coordinates
// come from the camera-space normals, (x + 128, y + 128), so the texture shows which way each
// vertex faces; otherwise from the mesh's texCoords.
void DrawMeshFace(uint16_t* view, const Mesh& mesh, const Face& face, const Texture& texture, int32_t mode,
                  bool environment);

// Both passes of an OpaqueTwice face: DrawMeshFace in the mesh's texture and mode without marking
// Coverage, then in over, mode 101, with the environment coordinates (in one walk of the face
// when its mode is 5).
void DrawMeshFaceTwice(uint16_t* view, const Mesh& mesh, const Face& face, const Texture& over);

// How DrawListNearToFar treats a face of the draw list.
enum class FaceKind {
    Opaque,       // its pixels replace what is under them
    OpaqueTwice,  // drawn twice on the same pixels, the second pass over the first (as a
                  // texture with a highlight added): opaque as a pair
    Translucent,  // its pixels are mixed with what is under them
};

// The draw list (DrawKeys, DrawEntries of meshes) with exactly the pixels of drawing it from the
// farthest face to the nearest, draw(entry, pass) drawing one face (pass 1 only for OpaqueTwice
// faces), kindOf(entry) telling its kind. The opaque faces are drawn from the nearest on, each
// only where no nearer face has drawn (Coverage), and those hidden behind nearer ones are
// skipped; the translucent ones afterwards from the farthest on, each over the pixels no nearer
// opaque face covers. A view larger than 640 x 480, or more translucent rows than the spare
// storage holds, is drawn from the farthest face on as listed.
void DrawListNearToFar(uint16_t* view, const Mesh* meshes, FaceKind (*kindOf)(const DrawEntry&),
                       void (*draw)(uint16_t* view, const DrawEntry& entry, int32_t pass));

// The drawing of one pass at SceneTime into the letterbox view.
void DrawShrooms();
void DrawLand();
void DrawGreetings();
