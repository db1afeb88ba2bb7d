// Face culling and the depth sort of the draw list.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "geometry/face_sort.h"
#include "geometry_fixture.h"

namespace {

struct Corner {
    int32_t x, y, z;
};

// One face per call, its three corners stored as fresh screen entries.
void AddFace(Mesh& mesh, Corner a, Corner b, Corner c) {
    const int32_t v = mesh.vertexCount;
    mesh.screen[v] = {a.x, a.y, a.z};
    mesh.screen[v + 1] = {b.x, b.y, b.z};
    mesh.screen[v + 2] = {c.x, c.y, c.z};
    mesh.vertexCount += 3;
    mesh.faces[mesh.faceCount++] = {static_cast<uint16_t>(v), static_cast<uint16_t>(v + 1),
                                    static_cast<uint16_t>(v + 2)};
}

// A counter-clockwise (front-facing) face around (x, y) at the three depths.
void AddFront(Mesh& mesh, int32_t x, int32_t y, int32_t za, int32_t zb, int32_t zc) {
    AddFace(mesh, {x, y, za}, {x, y + 10, zb}, {x + 10, y, zc});
}

std::vector<std::pair<int, int>> Entries() {
    std::vector<std::pair<int, int>> out;
    for (int k = 0; k < DrawCount; ++k) out.push_back({DrawEntries[k].mesh, DrawEntries[k].face});
    return out;
}

}  // namespace

TEST(SortFaces, CullsFacesThatCannotBeSeen) {
    ResetView();
    const struct {
        const char* what;
        Corner a, b, c;
        uint8_t noFarClip;
        bool kept;
    } cases[] = {
        {"front facing", {0, 0, 50}, {0, 10, 50}, {10, 0, 50}, 0, true},
        {"corners swapped: back facing", {0, 0, 50}, {10, 0, 50}, {0, 10, 50}, 0, false},
        {"edge-on", {0, 0, 50}, {5, 5, 50}, {10, 10, 50}, 0, false},
        {"one corner at depth 0", {0, 0, 50}, {0, 10, 0}, {10, 0, 50}, 0, false},
        {"one corner behind", {0, 0, -3}, {0, 10, 50}, {10, 0, 50}, 0, false},
        {"all at the far distance", {0, 0, 25000}, {0, 10, 25000}, {10, 0, 26000}, 0, false},
        {"all far, noFarClip", {0, 0, 25000}, {0, 10, 25000}, {10, 0, 26000}, 1, true},
        {"one corner nearer than far", {0, 0, 24999}, {0, 10, 25000}, {10, 0, 26000}, 0, true},
        {"x all left", {-5, 0, 50}, {-100, -10, 50}, {-1, 10, 50}, 0, false},
        {"x left and right", {-5, 0, 50}, {700, 10, 50}, {300, -10, 50}, 0, true},
        {"x all at or past the width", {640, 0, 50}, {640, 10, 50}, {650, 0, 50}, 0, false},
        {"x up to 639 stays", {639, 0, 50}, {639, 10, 50}, {649, 0, 50}, 0, true},
        {"y all above", {0, -20, 50}, {0, -10, 50}, {10, -20, 50}, 0, false},
        {"y all at or past the height", {0, 360, 50}, {0, 370, 50}, {10, 360, 50}, 0, false},
        {"y up to 359 stays", {0, 359, 50}, {0, 369, 50}, {10, 359, 50}, 0, true},
    };
    for (const auto& c : cases) {
        auto meshes = NewMeshes(1);
        meshes[0].noFarClip = c.noFarClip;
        AddFace(meshes[0], c.a, c.b, c.c);
        DrawCount = -1;
        SortFaces(meshes.get(), 1);
        EXPECT_EQ(DrawCount, c.kept ? 1 : 0) << c.what;
    }
}

TEST(SortFaces, KeyIsTheTruncatedMeanDepth) {
    ResetView();
    auto meshes = NewMeshes(1);
    AddFront(meshes[0], 0, 0, 10, 10, 11);
    SortFaces(meshes.get(), 1);
    ASSERT_EQ(DrawCount, 1);
    EXPECT_EQ(DrawKeys[0], 10);
}

TEST(SortFaces, BoxTestFlagDecidesWhetherVisibleIsRead) {
    ResetView();
    auto meshes = NewMeshes(3);
    const struct { uint8_t cullByBox, visible; } flags[3] = {{0, 0}, {1, 0}, {1, 1}};
    for (int m = 0; m < 3; ++m) {
        meshes[m].cullByBox = flags[m].cullByBox;
        meshes[m].visible = flags[m].visible;
        AddFront(meshes[m], 100, 100, 100 + m, 100 + m, 100 + m);
    }
    SortFaces(meshes.get(), 3);
    const std::vector<std::pair<int, int>> want = {{0, 0}, {2, 0}};
    EXPECT_EQ(Entries(), want);
}

TEST(SortFaces, AscendingKeysAcrossMeshes) {
    ResetView();
    auto meshes = NewMeshes(2);
    AddFront(meshes[0], 0, 0, 300, 300, 300);
    AddFront(meshes[0], 0, 0, 100, 100, 100);
    AddFront(meshes[1], 0, 0, 200, 200, 200);
    AddFront(meshes[1], 0, 0, 30, 30, 30);
    SortFaces(meshes.get(), 2);
    const std::vector<std::pair<int, int>> want = {{1, 1}, {0, 1}, {1, 0}, {0, 0}};
    EXPECT_EQ(Entries(), want);
    EXPECT_EQ(DrawKeys[0], 30);
    EXPECT_EQ(DrawKeys[3], 300);
}

TEST(SortFaces, EqualKeysComeOutInTheQuicksortOrder) {
    ResetView();
    const struct {
        std::vector<int> depths;          // one face per depth, appended in this order
        std::vector<int> wantFaceOrder;
    } cases[] = {
        {{5, 5}, {1, 0}},
        {{5, 3, 5}, {1, 2, 0}},
        {{5, 5, 5}, {2, 1, 0}},
    };
    for (const auto& c : cases) {
        auto meshes = NewMeshes(1);
        for (int depth : c.depths) AddFront(meshes[0], 0, 0, depth, depth, depth);
        SortFaces(meshes.get(), 1);
        std::vector<int> order;
        for (int k = 0; k < DrawCount; ++k) order.push_back(DrawEntries[k].face);
        EXPECT_EQ(order, c.wantFaceOrder);
    }
}

TEST(SortFaces, NoFacesMeansAnEmptyList) {
    ResetView();
    auto meshes = NewMeshes(1);
    AddFace(meshes[0], {0, 0, 50}, {10, 0, 50}, {0, 10, 50});  // back facing
    DrawCount = 99;
    SortFaces(meshes.get(), 1);
    EXPECT_EQ(DrawCount, 0);
    SortFaces(meshes.get(), 0);
    EXPECT_EQ(DrawCount, 0);
}

TEST(SortFaces, DropsFacesBeyondTheListCapacity) {
    ResetView();
    const int meshCount = 11;  // 11 x 1001 accepted faces, 11011 in all
    auto meshes = NewMeshes(meshCount);
    for (int m = 0; m < meshCount; ++m) {
        Mesh& mesh = meshes[m];
        mesh.vertexCount = 3;
        mesh.screen[0] = {0, 0, 1000 - m};
        mesh.screen[1] = {0, 10, 1000 - m};
        mesh.screen[2] = {10, 0, 1000 - m};
        mesh.faceCount = MaxMeshFaces;
        for (Face& f : mesh.faces) f = {0, 1, 2};
    }
    SortFaces(meshes.get(), meshCount);
    ASSERT_EQ(DrawCount, MaxDrawFaces);
    // The first 10001 in append order are kept: meshes 0..8 whole and 992 faces of mesh 9.
    int perMesh[meshCount] = {};
    for (int k = 0; k < DrawCount; ++k) perMesh[DrawEntries[k].mesh] += 1;
    EXPECT_EQ(perMesh[8], MaxMeshFaces);
    EXPECT_EQ(perMesh[9], MaxDrawFaces - 9 * MaxMeshFaces);
    EXPECT_EQ(perMesh[10], 0);
}

TEST(QuickSortFaces, SortsAndCarriesEntriesAlong) {
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round) {
        const int n = 1 + static_cast<int>(random() % 400);
        const int range = 1 + static_cast<int>(random() % 50);  // many equal keys
        std::vector<std::pair<int, int>> pairs;
        for (int k = 0; k < n; ++k) {
            DrawKeys[k] = static_cast<int32_t>(random() % range) - range / 2;
            DrawEntries[k] = {static_cast<uint16_t>(k), static_cast<uint16_t>(k * 7)};
            pairs.push_back({DrawKeys[k], k});
        }
        QuickSortFaces(0, n - 1);
        std::vector<std::pair<int, int>> got;
        for (int k = 0; k < n; ++k) {
            ASSERT_EQ(DrawEntries[k].face, static_cast<uint16_t>(DrawEntries[k].mesh * 7));
            if (k > 0) {
                ASSERT_LE(DrawKeys[k - 1], DrawKeys[k]);
            }
            got.push_back({DrawKeys[k], DrawEntries[k].mesh});
        }
        std::sort(pairs.begin(), pairs.end());
        std::sort(got.begin(), got.end());
        ASSERT_EQ(got, pairs);
    }
}
