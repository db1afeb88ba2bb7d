// The 3DS reader: files from our writer read back exactly, the kept chunk-walk behaviour,
// damaged files, and real-world files against an independent reader's counts.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "geometry/load_3ds.h"
#include "geometry/track.h"
#include "geometry_fixture.h"
#include "lib/mesh3ds_writer.h"
#include "mini_json.h"
#include "core/numbers.h"
#include "core/text.h"
#include "common/fixtures.h"
#include "common/temp_folder.h"

namespace {

int32_t Load(const std::vector<uint8_t>& bytes, Mesh* meshes, int32_t capacity) {
    // An exact-size heap copy, so the address sanitizer sees any read past the end.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size() + 1]);
    if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
    return Load3dsBytes(copy.get(), static_cast<int32_t>(bytes.size()), meshes, capacity);
}

// Every global the reader may write, so a test can see that nothing changed.
struct Globals {
    // Each of the four tracks is filled from keyframer nodes: camera position to eye, target node
    // to target, camera roll to roll, light node to lightTrack.
    Camera camera;
    Point3 light;
    Track eye, target, roll, lightTrack;
};

// Copies every field by value, so a later SameGlobals comparison shows whether a load wrote any of
// them.
Globals Snapshot() {
    return {ViewCamera, LightPos, CameraEyeTrack, CameraTargetTrack, CameraRollTrack, LightTrack};
}

// Puts every global into a state the reader would not produce: the default view moved to eye (1,
// 2, 3) with roll 7, the light at (11, 12, 13), and each track filled with byte 0x5A, counts
// included. Tests call it before each load so no result carries over from an earlier case.
void Scramble() {
    ResetView();
    ViewCamera.eye = {1, 2, 3};
    ViewCamera.roll = 7;
    LightPos = {11, 12, 13};
    for (Track* t : {&CameraEyeTrack, &CameraTargetTrack, &CameraRollTrack, &LightTrack}) {
        std::memset(t, 0x5A, sizeof *t);
    }
}

// Compares raw bytes, so a track filled with 0x5A matches its snapshot only if the reader left
// every byte as Scramble set it.
bool SameBytes(const void* a, const void* b, size_t size) { return std::memcmp(a, b, size) == 0; }

// Field by field: the record has padding between its members.
bool SameGlobals(const Globals& a, const Globals& b) {
    return SameBytes(&a.camera, &b.camera, sizeof a.camera) &&
           SameBytes(&a.light, &b.light, sizeof a.light) && SameBytes(&a.eye, &b.eye, sizeof a.eye) &&
           SameBytes(&a.target, &b.target, sizeof a.target) && SameBytes(&a.roll, &b.roll, sizeof a.roll) &&
           SameBytes(&a.lightTrack, &b.lightTrack, sizeof a.lightTrack);
}

// A four-vertex, two-triangle quad spanning x0..x1 in x, 0..10 in y and 0..4 in z; Box("box", 0,
// 10) has box centre (5, 5, 2), which the keyframer keys in FullScene are measured against.
Mesh3dsObject Box(const std::string& name, float x0, float x1) {
    Mesh3dsObject o;
    o.name = name;
    o.vertices = {{x0, 0, 0}, {x1, 0, 0}, {x0, 10, 0}, {x1, 10, 4}};
    o.faces = {{0, 1, 2}, {1, 3, 2}};
    return o;
}

// A scene exercising every part the reader uses.
Mesh3dsScene FullScene() {
    Mesh3dsScene scene;
    Mesh3dsObject ground;
    ground.name = "Ground";
    // Halves (2.5, 3.5, -2.5, 1.5, -0.5) and quarters pin down how the reader rounds float
    // coordinates to integers.
    ground.vertices = {{2.5f, 3.5f, -2.5f},
                       {10.0f, -0.5f, 1.5f},
                       {0.0f, 7.25f, -100.75f},
                       {-3.0f, 0.0f, 0.0f},
                       {4.0f, 0.0f, 0.0f}};
    ground.faces = {{0, 1, 2}, {2, 3, 4}, {4, 1, 0}};
    // Values above 1, below 0 and just past 1 show how u and v are scaled and wrapped into 0..255;
    // the first test traces each one.
    ground.mapping = {{1.0f, 0.0f}, {1.002f, -0.004f}, {0.5f, 2.0f}, {-1.0f, 0.25f}, {0.0f, 1.0f}};
    scene.objects.push_back(ground);
    scene.objects.push_back(Box("box", 0.0f, 10.0f));
    scene.hasLight = true;
    scene.light = {1.5f, 2.5f, -0.5f};
    scene.hasCamera = true;
    // The first seven values are eye x, y, z, target x, y, z and roll, as the checks on ViewCamera
    // read them back.
    scene.camera = {-150.25f, 3.5f, 22.75f, 1.0f, 2.0f, 3.0f, 12.5f, 50.0f};
    scene.hasKeyframer = true;
    // This name matches no object, so its keys must land in no track.
    Mesh3dsNode dummy{Node3dsObject, "$$$DUMMY"};
    dummy.position = {{0, 99, 99, 99}, {10, 98, 98, 98}};
    scene.nodes.push_back(dummy);
    Mesh3dsNode boxNode{Node3dsObject, "BoX"};
    // Absolute positions; minus the box centre (5, 5, 2) they become (0, 0, 0), (10, -5, 0) and
    // (0, -10, 0).
    boxNode.position = {{0, 5, 5, 2}, {20, 15, 0, 2}, {40, 5, -5, 2}};
    scene.nodes.push_back(boxNode);
    Mesh3dsNode camera{Node3dsCamera, "Camera01"};
    camera.position = {{0, -150, 3, 22}, {100, -100, 0, 20}};
    camera.hasRoll = true;
    camera.roll = {{0, -0.5f, 0, 0}, {120, -77.25f, 0, 0}};
    scene.nodes.push_back(camera);
    // It shares the camera's name; the node kind, not the name, sends its keys to
    // CameraTargetTrack.
    Mesh3dsNode target{Node3dsTarget, "Camera01"};
    target.position = {{0, 1, 2, 3}, {50, 4, 5, 6}};
    scene.nodes.push_back(target);
    Mesh3dsNode light{Node3dsLight, "Light01"};
    light.position = {{0, 10, 20, 30}, {30, 40, 50, 60}};
    light.hasRoll = true;  // read by nobody: only a camera node's roll counts
    light.roll = {{0, 45, 0, 0}, {10, 90, 0, 0}, {20, 135, 0, 0}};
    scene.nodes.push_back(light);
    return scene;
}

// Every key read from a file carries tangentScale 0.5 and its exact frame and value; the message
// names the track when an expectation fails.
void ExpectKey(const TrackKey& key, int32_t frame, double x, double y, double z, const char* what) {
    EXPECT_EQ(key.frame, frame) << what;
    EXPECT_EQ(key.tangentScale, 0.5) << what;
    EXPECT_EQ(key.value.x, x) << what;
    EXPECT_EQ(key.value.y, y) << what;
    EXPECT_EQ(key.value.z, z) << what;
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// Capacity 3 exceeds the two objects, so the count 2 is the number of objects found, not a cap.
TEST(Load3ds, ReadsWriterFilesBackExactly) {
    Scramble();
    auto meshes = NewMeshes(3);
    ASSERT_EQ(Load(Write3ds(FullScene()), meshes.get(), 3), 2);

    const Mesh& ground = meshes[0];
    // Names come back upper-cased: "Ground" reads as "GROUND".
    EXPECT_STREQ(ground.name, "GROUND");
    ASSERT_EQ(ground.vertexCount, 5);
    ASSERT_EQ(ground.faceCount, 3);
    ASSERT_EQ(ground.mapCount, 5);
    // Ties go to the even neighbour.
    const Point3 wantVertices[5] = {{2, 4, -2}, {10, 0, 2}, {0, 7, -101}, {-3, 0, 0}, {4, 0, 0}};
    // Traced: 2.5 -> 2, 3.5 -> 4, -2.5 -> -2, 1.5 -> 2, -0.5 -> 0, 7.25 -> 7, -100.75 -> -101.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ground.vertices[i].x, wantVertices[i].x) << i;
        EXPECT_EQ(ground.vertices[i].y, wantVertices[i].y) << i;
        EXPECT_EQ(ground.vertices[i].z, wantVertices[i].z) << i;
    }
    // Face indices are kept as written in the file.
    EXPECT_EQ(ground.faces[1].a, 2);
    EXPECT_EQ(ground.faces[1].b, 3);
    EXPECT_EQ(ground.faces[1].c, 4);
    EXPECT_EQ(ground.faces[2].a, 4);
    // 1.0 -> 255; 1.002 -> 256 -> 1; -0.004 -> -1 -> 254; 0.5 -> 127.5 -> 128; 2.0 -> 510 -> 0;
    // -1.0 -> -255 -> 255; 0.25 -> 63.75 -> 64. v is not flipped.
    const TexCoord wantMapping[5] = {{255, 0}, {1, 254}, {128, 0}, {255, 64}, {0, 255}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ground.texCoords[i].u, wantMapping[i].u) << i;
        EXPECT_EQ(ground.texCoords[i].v, wantMapping[i].v) << i;
    }
    // Box x -3..10, y 0..7, z -101..2: centre -3 + 13/2 = 3, 0 + 7/2 = 3, -101 + 103/2 = -50.
    EXPECT_EQ(ground.centre.x, 3.0);
    EXPECT_EQ(ground.centre.y, 3.0);
    EXPECT_EQ(ground.centre.z, -50.0);
    // The corner index picks the maximum per axis by its bits: bit 0 for z, bit 1 for x, bit 2 for
    // y. Corner 0 is thus the box minimum and corner 7 the maximum, which the fixture test relies
    // on.
    const Point3 wantCorners[8] = {{-3, 0, -101}, {-3, 0, 2}, {10, 0, -101}, {10, 0, 2},
                                   {-3, 7, -101}, {-3, 7, 2}, {10, 7, -101}, {10, 7, 2}};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(ground.boxCorners[k].x, wantCorners[k].x) << k;
        EXPECT_EQ(ground.boxCorners[k].y, wantCorners[k].y) << k;
        EXPECT_EQ(ground.boxCorners[k].z, wantCorners[k].z) << k;
    }

    // The box has no mapping list: its coordinates keep the zero start state.
    const Mesh& box = meshes[1];
    EXPECT_STREQ(box.name, "BOX");
    EXPECT_EQ(box.mapCount, 0);
    EXPECT_EQ(box.texCoords[3].u, 0);
    // Node "BoX" matches object "box" after upper-casing; keys are relative to the box centre
    // (5, 5, 2), and the dummy node's keys went nowhere.
    ASSERT_EQ(box.track.count, 3);
    // Keys at frames 0, 20 and 40 from (5, 5, 2), (15, 0, 2) and (5, -5, 2) minus the centre (5,
    // 5, 2).
    ExpectKey(box.track.keys[0], 0, 0, 0, 0, "box key 0");
    ExpectKey(box.track.keys[1], 20, 10, -5, 0, "box key 1");
    ExpectKey(box.track.keys[2], 40, 0, -10, 0, "box key 2");
    EXPECT_EQ(box.track.keys[1].tangent.y, -5.0);  // TrackPrepare ran
    // No node is named GROUND, so its track stays empty.
    EXPECT_EQ(ground.track.count, 0);

    // The light (1.5, 2.5, -0.5) rounded half to even gives 2, 2 and 0.
    EXPECT_EQ(LightPos.x, 2);
    EXPECT_EQ(LightPos.y, 2);
    EXPECT_EQ(LightPos.z, 0);
    // The camera keeps its fractions: unlike vertices and the light, it is not rounded.
    EXPECT_EQ(ViewCamera.eye.x, -150.25);
    EXPECT_EQ(ViewCamera.eye.z, 22.75);
    EXPECT_EQ(ViewCamera.target.y, 2.0);
    EXPECT_EQ(ViewCamera.roll, 12.5);

    // Camera, target and light keys are absolute: no centre is subtracted from them.
    ASSERT_EQ(CameraEyeTrack.count, 2);
    ExpectKey(CameraEyeTrack.keys[1], 100, -100, 0, 20, "eye");
    ASSERT_EQ(CameraTargetTrack.count, 2);
    ExpectKey(CameraTargetTrack.keys[1], 50, 4, 5, 6, "target");
    ASSERT_EQ(LightTrack.count, 2);
    ExpectKey(LightTrack.keys[0], 0, 10, 20, 30, "light");
    // The light node's roll track was skipped.
    ASSERT_EQ(CameraRollTrack.count, 2);
    ExpectKey(CameraRollTrack.keys[1], 120, -77.25, 0, 0, "roll");
    EXPECT_EQ(CameraRollTrack.keys[0].tangent.x, 0.0);
}

// A camera chunk with no keyframer sets ViewCamera, but the scrambled tracks and light must stay
// byte for byte as they were. With no objects the count is 0.
TEST(Load3ds, CameraWithoutKeyframerLeavesTracks) {
    Scramble();
    Mesh3dsScene scene;
    scene.hasCamera = true;
    scene.camera = {1, 2, 3, 4, 5, 6, 7, 8};
    const Globals before = Snapshot();
    auto meshes = NewMeshes(1);
    EXPECT_EQ(Load(Write3ds(scene), meshes.get(), 1), 0);
    EXPECT_EQ(ViewCamera.eye.x, 1.0);
    EXPECT_EQ(ViewCamera.target.z, 6.0);
    EXPECT_EQ(ViewCamera.roll, 7.0);
    EXPECT_TRUE(SameBytes(&CameraEyeTrack, &before.eye, sizeof(Track)));
    EXPECT_TRUE(SameBytes(&CameraRollTrack, &before.roll, sizeof(Track)));
    EXPECT_TRUE(SameBytes(&LightPos, &before.light, sizeof(Point3)));
}

TEST(Load3ds, EmptyOrForeignDataChangesNothing) {
    const std::vector<uint8_t> cases[] = {
        {},
        {0x4D},
        {0x4E, 0x4D, 0x06, 0, 0, 0},
        Chunk3ds(0x3D3D, Chunk3ds(0x4000, {'A', 0})),  // an editor without the main chunk
    };
    // The cases are: no bytes, one byte, a six-byte header of another id, and an editor outside
    // any main chunk. Each gets freshly scrambled globals and meshes filled with 0x33. The reader
    // must return 0 and write neither globals nor mesh records.
    for (const auto& bytes : cases) {
        Scramble();
        auto meshes = NewMeshes(2);
        std::memset(meshes.get(), 0x33, 2 * sizeof(Mesh));
        const Globals before = Snapshot();
        EXPECT_EQ(Load(bytes, meshes.get(), 2), 0) << bytes.size();
        const Globals after = Snapshot();
        EXPECT_TRUE(SameGlobals(before, after)) << bytes.size();
        for (size_t k = 0; k < 2 * sizeof(Mesh); ++k) {
            ASSERT_EQ(reinterpret_cast<const uint8_t*>(meshes.get())[k], 0x33);
        }
    }
}

TEST(Load3ds, ReadsAMemberStreamByName) {
    Scramble();
    // The file goes through a temporary folder and is read back by path through Load3ds rather
    // than from memory.
    const TempFolder folder("geometry_member");
    const auto path = folder / "scene.3ds";
    const std::vector<uint8_t> bytes = Write3ds(FullScene());
    {
        // The inner scope closes the stream, so the bytes are flushed before Load3ds opens the
        // file.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    auto meshes = NewMeshes(2);
    EXPECT_EQ(Load3ds(path.string().c_str(), meshes.get(), 2), 2);
    EXPECT_EQ(meshes[1].track.count, 3);
    std::filesystem::remove(path);
    // Scrambled again because the first load changed the globals; a missing file must then return
    // 0 and touch none of them.
    Scramble();
    const Globals before = Snapshot();
    EXPECT_EQ(Load3ds((path.string() + ".missing").c_str(), meshes.get(), 2), 0);
    const Globals after = Snapshot();
    EXPECT_TRUE(SameGlobals(before, after));
}

TEST(Load3ds, LoopsRunPastTheirParentChunk) {
    // A vertex list after the end of its triangle chunk is still read into that object, the
    // following object's name stops the loops, and a keyframer before the editor is never seen.
    auto vertices = [](float x) {
        // One vertex-list chunk: a count of 1, then the single point (x, 0, 0).
        std::vector<uint8_t> p;
        Put3dsU16(p, 1);
        for (float c : {x, 0.0f, 0.0f}) Put3dsFloat(p, c);
        return Chunk3ds(0x4110, p);
    };
    // Object "one" has a vertex list inside its triangle chunk and a second one after it. The
    // reader appends the second, giving two vertices with x 1 and 2.
    std::vector<uint8_t> first;
    Put3dsName(first, "one");
    Append3ds(first, Chunk3ds(0x4100, vertices(1)));
    Append3ds(first, vertices(2));
    std::vector<uint8_t> second;
    Put3dsName(second, "two");
    Append3ds(second, Chunk3ds(0x4100, vertices(3)));
    // Two object chunks side by side inside the editor.
    std::vector<uint8_t> editor = Chunk3ds(0x4000, first);
    Append3ds(editor, Chunk3ds(0x4000, second));

    // A position-track body: a u16 and two u32 header words, a key count of 1, then one key at
    // frame 0 with u16 flags 0 and value (9, 9, 9).
    std::vector<uint8_t> eyeTrack;
    Put3dsU16(eyeTrack, 0);
    for (int k = 0; k < 2; ++k) Put3dsU32(eyeTrack, 0);
    Put3dsU32(eyeTrack, 1);
    Put3dsU32(eyeTrack, 0);
    Put3dsU16(eyeTrack, 0);
    for (float c : {9.0f, 9.0f, 9.0f}) Put3dsFloat(eyeTrack, c);
    // Keyframer, camera-node and position-track chunks nest, so a read key lands in
    // CameraEyeTrack.
    const std::vector<uint8_t> keyframer = Chunk3ds(0xB000, Chunk3ds(0xB003, Chunk3ds(0xB020, eyeTrack)));

    // The keyframer goes ahead of the editor inside the main chunk.
    std::vector<uint8_t> main = keyframer;
    Append3ds(main, Chunk3ds(0x3D3D, editor));
    Scramble();
    const Globals before = Snapshot();
    auto meshes = NewMeshes(2);
    ASSERT_EQ(Load(Chunk3ds(0x4D4D, main), meshes.get(), 2), 2);
    EXPECT_EQ(meshes[0].vertexCount, 2);
    EXPECT_EQ(meshes[0].vertices[1].x, 2);
    EXPECT_EQ(meshes[1].vertexCount, 1);
    EXPECT_EQ(meshes[1].vertices[0].x, 3);
    // An unchanged eye track shows that this keyframer was never read.
    EXPECT_TRUE(SameBytes(&CameraEyeTrack, &before.eye, sizeof(Track)));

    // The same keyframer after the editor chunk, inside the main chunk, is found by the
    // editor loop running on.
    main = Chunk3ds(0x3D3D, editor);
    Append3ds(main, keyframer);
    ASSERT_EQ(Load(Chunk3ds(0x4D4D, main), meshes.get(), 2), 2);
    EXPECT_EQ(CameraEyeTrack.count, 1);
    EXPECT_EQ(CameraEyeTrack.keys[0].value.x, 9.0);
}

// Every count exceeds what fits: 700 vertices and mappings, 1,200 faces, 119 track keys, and four
// objects loaded into room for two.
TEST(Load3ds, ExcessIsDroppedNeverWrittenPastTheRecords) {
    Mesh3dsScene scene;
    Mesh3dsObject big;
    big.name = "big";
    for (int i = 0; i < 700; ++i) {
        big.vertices.push_back({float(i), 0, 0});
        big.mapping.push_back({0.5f, 0.5f});
    }
    for (int f = 0; f < 1200; ++f) {
        // Every tenth face names a vertex beyond the 551 the record holds.
        const uint16_t c = static_cast<uint16_t>(f % 10 == 9 ? 600 : f % 550);
        big.faces.push_back({0, 1, c});
    }
    scene.objects.push_back(big);
    for (int k = 0; k < 3; ++k) scene.objects.push_back(Box("extra" + std::to_string(k), 0, 1));
    scene.hasKeyframer = true;
    Mesh3dsNode node{Node3dsObject, "BIG"};
    // Key k sits at frame 2k, so key 50 is at frame 100.
    for (uint32_t k = 0; k < 119; ++k) node.position.push_back({k * 2, float(k), 0, 0});
    scene.nodes.push_back(node);
    Mesh3dsNode camera{Node3dsCamera, "CAM"};
    camera.position = {{0, 1, 2, 3}, {5, 4, 5, 6}};
    scene.nodes.push_back(camera);

    Scramble();
    auto meshes = NewMeshes(3);
    // A third record past the capacity of 2 is filled with 0x77 and must keep every byte.
    std::memset(&meshes[2], 0x77, sizeof(Mesh));
    ASSERT_EQ(Load(Write3ds(scene), meshes.get(), 2), 2);
    const Mesh& mesh = meshes[0];
    EXPECT_EQ(mesh.vertexCount, MaxMeshVertices);
    EXPECT_EQ(mesh.mapCount, MaxMeshVertices);
    EXPECT_EQ(mesh.faceCount, MaxMeshFaces);
    // No kept face may name a vertex beyond the ones kept.
    for (int f = 0; f < mesh.faceCount; ++f) ASSERT_LT(mesh.faces[f].c, MaxMeshVertices);
    // Only vertices with x from 0 to 550 are kept, so the box maximum in x is 550.
    EXPECT_EQ(mesh.boxCorners[7].x, 550);
    ASSERT_EQ(mesh.track.count, MaxTrackKeys);
    EXPECT_EQ(mesh.track.keys[50].frame, 100);
    // The reader went on after the long track.
    EXPECT_EQ(CameraEyeTrack.count, 2);
    // The second record holds the first extra object; the last two extras find no room.
    EXPECT_STREQ(meshes[1].name, "EXTRA0");
    for (size_t k = 0; k < sizeof(Mesh); ++k) {
        ASSERT_EQ(reinterpret_cast<const uint8_t*>(&meshes[2])[k], 0x77);
    }
}

// Header lengths 0 to 5 are all shorter than the 6-byte chunk header. Each must end the walk at
// that chunk, so only object "a" before it counts.
TEST(Load3ds, ShortChunkLengthsEndTheWalk) {
    for (uint32_t length = 0; length < 6; ++length) {
        std::vector<uint8_t> editor = Chunk3ds(0x4000, [] {
            std::vector<uint8_t> p;
            Put3dsName(p, "a");
            Append3ds(p, Chunk3ds(0x4100, {}));
            return p;
        }());
        // A hand-written header opens a second object chunk with the short length; its name and
        // triangle chunk follow as if it had a body.
        Put3dsU16(editor, 0x4000);
        Put3dsU32(editor, length);
        Put3dsName(editor, "b");
        Append3ds(editor, Chunk3ds(0x4100, {}));
        auto meshes = NewMeshes(3);
        EXPECT_EQ(Load(Chunk3ds(0x4D4D, Chunk3ds(0x3D3D, editor)), meshes.get(), 3), 1)
            << "length " << length;
    }
}

// count empty chunks cycling through the editor, keyframer and object-node ids, then one of an
// id nobody knows.
std::vector<uint8_t> NestedLoopRun(int count) {
    // The three ids rotate so each chunk opens the next kind of loop; the closing id 0x0001 is one
    // none of them handles.
    std::vector<uint8_t> run;
    const uint16_t ids[3] = {0x3D3D, 0xB000, 0xB002};
    for (int k = 0; k < count; ++k) Append3ds(run, Chunk3ds(ids[k % 3], {}));
    Append3ds(run, Chunk3ds(0x0001, {}));
    return run;
}

// Regression: 1,920 such chunks (11.5 KB) made the editor, keyframer and node loops hand each
// other every chunk to the end, about 10^11 bytes read: two minutes for one file, and the show
// frozen at start-up by a loose mesh of that shape. Face lists claiming 65,535 faces each, one
// after another, made every list read on through all the lists behind it.
TEST(Load3ds, WorkStaysProportionalToTheFileSize) {
    // The size is traced as 1,920 empty chunks of 6 bytes plus the 6-byte closing chunk plus the
    // 6-byte main header: 11,520 + 6 + 6 = 11,532.
    auto meshes = NewMeshes(4);
    const std::vector<uint8_t> run = Chunk3ds(0x4D4D, NestedLoopRun(1920));
    ASSERT_EQ(run.size(), 11532u);
    EXPECT_EQ(Load(run, meshes.get(), 4), 0);
    // Load3dsBytesRead holds the bytes the last load read; a million is about 87 times this file's
    // size.
    EXPECT_LT(Load3dsBytesRead, 1000000);

    std::vector<uint8_t> faceLists;
    Put3dsName(faceLists, "a");
    Append3ds(faceLists, Chunk3ds(0x4100, {}));
    // Each face list is a bare 8-byte chunk: id, length 8 and a face count of 65,535 with no faces
    // behind it.
    for (int k = 0; k < 20000; ++k) {
        Put3dsU16(faceLists, 0x4120);
        Put3dsU32(faceLists, 8);
        Put3dsU16(faceLists, 0xFFFF);
    }
    const std::vector<uint8_t> faces = Chunk3ds(0x4D4D, Chunk3ds(0x3D3D, Chunk3ds(0x4000, faceLists)));
    EXPECT_EQ(Load(faces, meshes.get(), 4), 1);
    // The limit allows 20 reads per byte of the file plus a million.
    EXPECT_LT(Load3dsBytesRead, static_cast<int64_t>(faces.size()) * 20 + 1000000);

    // A walk that runs out of budget keeps what it read before: a whole scene followed by the
    // run gives the scene's meshes, camera and tracks.
    std::vector<uint8_t> scene = Write3ds(FullScene());
    Scramble();
    ASSERT_EQ(Load(scene, meshes.get(), 4), 2);
    const Globals alone = Snapshot();
    // Keeps the box record from the lone load to compare with the one after the run.
    std::vector<uint8_t> box(sizeof(Mesh));
    std::memcpy(box.data(), &meshes[1], sizeof(Mesh));
    // Drops the scene's 6-byte main header so the run can be appended inside the same main chunk.
    // Chunk3ds then wraps the whole again.
    std::vector<uint8_t> inside(scene.begin() + 6, scene.end());
    Append3ds(inside, NestedLoopRun(1920));
    Scramble();
    ASSERT_EQ(Load(Chunk3ds(0x4D4D, inside), meshes.get(), 4), 2);
    EXPECT_LT(Load3dsBytesRead, 1000000);
    EXPECT_TRUE(SameGlobals(Snapshot(), alone));
    EXPECT_TRUE(SameBytes(&meshes[1], box.data(), sizeof(Mesh)));
}

// The first loop loads every prefix of a valid file, from 0 bytes to the whole. Counts must stay
// within the capacity and every record within its limits.
TEST(Load3ds, SurvivesTruncatedAndDamagedFiles) {
    const std::vector<uint8_t> whole = Write3ds(FullScene());
    auto meshes = NewMeshes(2);
    for (size_t size = 0; size <= whole.size(); ++size) {
        Scramble();
        const int32_t count =
            Load(std::vector<uint8_t>(whole.begin(), whole.begin() + size), meshes.get(), 2);
        ASSERT_LE(count, 2) << size;
        for (int m = 0; m < count; ++m) {
            ASSERT_LE(meshes[m].vertexCount, MaxMeshVertices);
            ASSERT_LE(meshes[m].track.count, MaxTrackKeys);
        }
    }
    // A fixed seed makes each damaged file the same on every run.
    std::mt19937 random(3);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes = whole;
        // Overwrites 1 to 8 random bytes; every third round also cuts the file to a random shorter
        // length.
        const int flips = 1 + static_cast<int>(random() % 8);
        for (int k = 0; k < flips; ++k) bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
        if (round % 3 == 0) bytes.resize(random() % bytes.size());
        Scramble();
        const int32_t count = Load(bytes, meshes.get(), 2);
        ASSERT_LE(count, 2);
        for (int m = 0; m < count; ++m) {
            ASSERT_LE(meshes[m].vertexCount, MaxMeshVertices);
            ASSERT_LE(meshes[m].faceCount, MaxMeshFaces);
            for (int f = 0; f < meshes[m].faceCount; ++f) {
                ASSERT_LT(meshes[m].faces[f].a, MaxMeshVertices);
            }
        }
    }
    for (int round = 0; round < 2000; ++round) {
        // Random bytes behind a main chunk header, biased to the ids the reader knows.
        std::vector<uint8_t> bytes = {0x4D, 0x4D, 0, 0, 0, 0};
        // Half the steps add a known id with a length from 0 to 63; the rest add one random byte.
        // Up to 39 steps follow the header.
        const uint16_t ids[] = {0x3D3D, 0x4000, 0x4100, 0x4110, 0x4120, 0x4140, 0x4600, 0x4700,
                                0xB000, 0xB002, 0xB003, 0xB005, 0xB008, 0xB010, 0xB020, 0xB024};
        const int n = static_cast<int>(random() % 40);
        for (int k = 0; k < n; ++k) {
            if (random() % 2) {
                Put3dsU16(bytes, ids[random() % 16]);
                Put3dsU32(bytes, random() % 64);
            } else {
                bytes.push_back(static_cast<uint8_t>(random()));
            }
        }
        Scramble();
        ASSERT_LE(Load(bytes, meshes.get(), 2), 2);
    }
}

// Each JSON file in the fixture folder names a model. It also lists the counts, bounds, cameras
// and node keys another reader found in it. Without the folder the test is skipped.
TEST(Load3ds, RealFilesMatchAnIndependentReader) {
    const std::filesystem::path folder = FixturesFolder() / "3ds";
    if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << NoFixturesAt(folder);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".json") continue;
        const MiniJson::Value info = MiniJson::Parse(ReadFile(entry.path()));
        const std::filesystem::path model = folder / std::filesystem::path(info["file"].text).filename();
        SCOPED_TRACE(model.string());
        const std::vector<uint8_t> bytes = ReadFile(model);
        // The recorded size ensures the model is the one the JSON describes.
        ASSERT_EQ(bytes.size(), static_cast<size_t>(info["size"].number));
        files += 1;

        Scramble();
        const Globals before = Snapshot();
        // The count must equal the length of the object list, so a fixture with more than 32
        // objects would fail here.
        const int capacity = 32;
        auto meshes = NewMeshes(capacity);
        const auto& objects = info["objects"].items;
        ASSERT_EQ(Load(bytes, meshes.get(), capacity), static_cast<int32_t>(objects.size()));
        for (size_t m = 0; m < objects.size(); ++m) {
            const MiniJson::Value& o = objects[m];
            const Mesh& mesh = meshes[m];
            char upper[MaxMeshName + 1];
            // The expected name is upper-cased into a buffer of the record's name size before
            // comparing.
            UpperCase(o["name"].text.c_str(), upper, sizeof upper);
            EXPECT_STREQ(mesh.name, upper);
            const int vertices = static_cast<int>(o["vertices"].number);
            const int faces = static_cast<int>(o["faces"].number);
            EXPECT_EQ(mesh.vertexCount, std::min(vertices, MaxMeshVertices)) << mesh.name;
            EXPECT_EQ(mesh.mapCount, std::min(static_cast<int>(o["mapping"].number), MaxMeshVertices));
            // Only objects within every limit must match exactly: face count and box bounds,
            // rounded half to even like the reader's vertices.
            if (vertices <= MaxMeshVertices && faces <= MaxMeshFaces) {
                EXPECT_EQ(mesh.faceCount, faces) << mesh.name;
                for (int axis = 0; axis < 3; ++axis) {
                    const int32_t lo = RoundHalfEven(o["bbox_min"].items[axis].number);
                    const int32_t hi = RoundHalfEven(o["bbox_max"].items[axis].number);
                    // Corner 0 holds the minimum and corner 7 the maximum; (&min.x)[axis] reaches
                    // x, y or z by axis.
                    const Point3& min = mesh.boxCorners[0];
                    const Point3& max = mesh.boxCorners[7];
                    EXPECT_EQ((&min.x)[axis], lo) << mesh.name << " axis " << axis;
                    EXPECT_EQ((&max.x)[axis], hi) << mesh.name << " axis " << axis;
                }
            } else {
                // Beyond the capacities: what fits is kept, and no face names a dropped vertex.
                EXPECT_GT(mesh.faceCount, 0);
                EXPECT_LE(mesh.faceCount, MaxMeshFaces);
                for (int f = 0; f < mesh.faceCount; ++f) {
                    ASSERT_LT(mesh.faces[f].a, MaxMeshVertices);
                    ASSERT_LT(mesh.faces[f].b, MaxMeshVertices);
                    ASSERT_LT(mesh.faces[f].c, MaxMeshVertices);
                }
            }
            // Texture coordinates must stay within 0..255.
            for (int i = 0; i < mesh.mapCount; ++i) {
                ASSERT_GE(mesh.texCoords[i].u, 0);
                ASSERT_LE(mesh.texCoords[i].u, 255);
                ASSERT_GE(mesh.texCoords[i].v, 0);
                ASSERT_LE(mesh.texCoords[i].v, 255);
            }
        }

        const auto& cameras = info["cameras"].items;
        // With no camera the eye must stay as scrambled. Otherwise the last camera wins: value 0
        // is eye x, 5 is target z and 6 is roll, compared unrounded.
        if (cameras.empty()) {
            EXPECT_TRUE(SameBytes(&ViewCamera.eye, &before.camera.eye, sizeof(Vec3)));
        } else {
            const auto& v = cameras.back()["values"].items;
            EXPECT_EQ(ViewCamera.eye.x, v[0].number);
            EXPECT_EQ(ViewCamera.target.z, v[5].number);
            EXPECT_EQ(ViewCamera.roll, v[6].number);
        }

        // Every position and roll track the reader keeps, key by key (the last node of a kind
        // wins; object keys are relative to the object's box centre).
        for (const MiniJson::Value& node : info["nodes"].items) {
            // Finds the track a node's keys should fill. For an object this is that object's
            // track, found by upper-cased name. For the other kinds it is the camera, target or
            // light track.
            const std::string kind = node["kind"].text;
            const Track* track = nullptr;
            Vec3 centre = {0, 0, 0};
            char upper[MaxMeshName + 1];
            UpperCase(node["name"].text.c_str(), upper, sizeof upper);
            if (kind == "object") {
                for (size_t m = 0; m < objects.size(); ++m) {
                    if (std::strcmp(meshes[m].name, upper) == 0) {
                        track = &meshes[m].track;
                        centre = meshes[m].centre;
                        break;
                    }
                }
                if (track == nullptr) continue;  // a dummy: its keys went nowhere
            } else if (kind == "camera") {
                track = &CameraEyeTrack;
            } else if (kind == "target") {
                track = &CameraTargetTrack;
            } else if (kind == "light") {
                track = &LightTrack;
            }
            ASSERT_NE(track, nullptr) << kind;
            struct Part {
                const char* key;
                const Track* track;
            };
            // Roll keys are checked only for camera nodes, whose roll goes to CameraRollTrack.
            const Part parts[2] = {{"position", track},
                                   {"roll", kind == "camera" ? &CameraRollTrack : nullptr}};
            for (const Part& part : parts) {
                if (part.track == nullptr || !node.has(part.key)) continue;
                const auto& keys = node[part.key]["keys"].items;
                // A track keeps at most MaxTrackKeys keys, so longer key lists are compared only
                // up to that count.
                ASSERT_EQ(part.track->count, std::min<int>(keys.size(), MaxTrackKeys))
                    << upper << " " << part.key;
                for (int k = 0; k < part.track->count; ++k) {
                    const TrackKey& key = part.track->keys[k];
                    const auto& value = keys[k]["value"].items;
                    EXPECT_EQ(key.frame, static_cast<int32_t>(keys[k]["frame"].number));
                    // The centre is subtracted only from position keys ('p'). A roll key has one
                    // value, so the y and z checks apply only to three-value keys.
                    EXPECT_EQ(key.value.x, value[0].number - (part.key[0] == 'p' ? centre.x : 0));
                    if (value.size() == 3) {
                        EXPECT_EQ(key.value.y, value[1].number - centre.y);
                        EXPECT_EQ(key.value.z, value[2].number - centre.z);
                    }
                }
            }
        }
    }
    // Requires at least six fixtures read, so a folder with too few models fails instead of
    // passing on nothing.
    EXPECT_GE(files, 6);
}
