// Face culling and the depth sort of the draw list.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "common/simd_cap.h"
#include "geometry/face_sort.h"
#include "core/processor.h"
#include "geometry_fixture.h"

namespace {

// One face corner in screen space: x and y in pixels, z the depth.
struct Corner {
    int32_t x, y, z;
};

// One face per call, its three corners stored as fresh screen entries.
void AddFace(Mesh& mesh, Corner a, Corner b, Corner c) {
    // Each face gets three new screen entries and shares none. The mesh's screen and faces arrays
    // must have room for them.
    const int32_t v = mesh.vertexCount;
    mesh.screen[v] = {a.x, a.y, a.z};
    mesh.screen[v + 1] = {b.x, b.y, b.z};
    mesh.screen[v + 2] = {c.x, c.y, c.z};
    mesh.vertexCount += 3;
    // The face indexes its corners with 16-bit values, so vertexCount must stay within that range.
    mesh.faces[mesh.faceCount++] = {static_cast<uint16_t>(v), static_cast<uint16_t>(v + 1),
                                    static_cast<uint16_t>(v + 2)};
}

// A counter-clockwise (front-facing) face around (x, y) at the three depths.
void AddFront(Mesh& mesh, int32_t x, int32_t y, int32_t za, int32_t zb, int32_t zc) {
    // For these corners the facing product is (10 - 0)(10 - 0) - (0)(0) = 100 > 0, which the rules
    // treat as front facing.
    AddFace(mesh, {x, y, za}, {x, y + 10, zb}, {x + 10, y, zc});
}

// Copies the draw list as (mesh, face) pairs, in list order, for comparison with the expected
// vectors.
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
        // DrawCount starts at a value no outcome gives, so a call that leaves it unset fails the
        // test.
        DrawCount = -1;
        SortFaces(meshes.get(), 1);
        EXPECT_EQ(DrawCount, c.kept ? 1 : 0) << c.what;
    }
}

TEST(SortFaces, KeyIsTheTruncatedMeanDepth) {
    ResetView();
    auto meshes = NewMeshes(1);
    // The depths 10, 10 and 11 sum to 31, and 31 / 3 truncates to 10.
    AddFront(meshes[0], 0, 0, 10, 10, 11);
    SortFaces(meshes.get(), 1);
    ASSERT_EQ(DrawCount, 1);
    EXPECT_EQ(DrawKeys[0], 10);
}

TEST(SortFaces, BoxTestFlagDecidesWhetherVisibleIsRead) {
    ResetView();
    auto meshes = NewMeshes(3);
    // With the box test off, visible is ignored. Only the box-tested mesh with visible 0 is
    // skipped. Depths 100 to 102 keep mesh order in the sorted list.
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
    // The keys 300, 100, 200 and 30 come out ascending: 30 is mesh 1 face 1 and 300 is mesh 0 face
    // 0.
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
        std::vector<int> depths;  // one face per depth, appended in this order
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
    // DrawCount is preset so the test shows SortFaces writes 0 both for an all-culled mesh and for
    // no meshes.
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
        // Later meshes are nearer (smaller keys). Mesh 10 would sort first, yet it is dropped,
        // because capacity is applied in append order before sorting.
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
        // Many equal keys, some negative, around sizes up to 400.
        const int n = 1 + static_cast<int>(random() % 400);
        const int range = 1 + static_cast<int>(random() % 50);  // many equal keys
        std::vector<std::pair<int, int>> pairs;
        for (int k = 0; k < n; ++k) {
            DrawKeys[k] = static_cast<int32_t>(random() % range) - range / 2;
            // face = 7 * mesh ties each entry's two fields together, so a check after the sort
            // shows they moved as one.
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
        // Sorting both lists of (key, original index) pairs checks that the result is a reordering
        // of the input, with nothing lost or repeated.
        std::sort(pairs.begin(), pairs.end());
        std::sort(got.begin(), got.end());
        ASSERT_EQ(got, pairs);
    }
}

namespace {

// The quicksort as written, on plain vectors: the order of equal keys it leaves is the one the
// draw list must have.
void ReferenceQuickSort(std::vector<int32_t>& keys, std::vector<DrawEntry>& entries, int lo, int hi) {
    // i and j scan inward from the ends toward a middle pivot. Each pair on the wrong sides, equal
    // keys included, is swapped. The scans cannot run past the ends because the pivot value stays
    // in the range.
    int i = lo, j = hi;
    const int32_t pivot = keys[(lo + hi) / 2];
    do {
        while (keys[i] < pivot) i += 1;
        while (keys[j] > pivot) j -= 1;
        // Swapping keys equal to the pivot decides the order of equal keys, which the draw list
        // has to match exactly.
        if (i <= j) {
            std::swap(keys[i], keys[j]);
            std::swap(entries[i], entries[j]);
            i += 1;
            j -= 1;
        }
    } while (i <= j);
    // Recursion covers lo to j and i to hi. Entries between j and i are already in their final
    // place.
    if (lo < j) ReferenceQuickSort(keys, entries, lo, j);
    if (i < hi) ReferenceQuickSort(keys, entries, i, hi);
}

}  // namespace

// Sizes from one entry to the whole list, key ranges from all equal to all distinct, runs and
// reversed runs, and keys at the ends of the 32-bit range: every entry must land exactly where
// the literal quicksort puts it.
TEST(QuickSortFaces, EqualKeysInExactlyTheLiteralOrder) {
    std::mt19937 random(12);
    for (int round = 0; round < 600; ++round) {
        // Rounds 0 to 99 try every size from 1 to 100. From there, every 50th round fills the
        // whole list and the others use 1 to 3000 entries.
        const int n = round < 100       ? 1 + round
                      : round % 50 == 0 ? MaxDrawFaces
                                        : 1 + static_cast<int>(random() % 3000);
        // 0xFFFFFFFF marks the full 32-bit range, where raw random values become keys. The smaller
        // ranges are centred on zero.
        const uint32_t range = round % 4 == 0   ? 1 + random() % 4
                               : round % 4 == 1 ? 1 + random() % 100
                               : round % 4 == 2 ? 1 + random() % 5000
                                                : 0xFFFFFFFFu;
        const int shape = round % 5;  // 0..2 random, 3 ascending runs, 4 descending runs
        std::vector<int32_t> keys(n);
        std::vector<DrawEntry> entries(n);
        for (int k = 0; k < n; ++k) {
            uint32_t value = range == 0xFFFFFFFFu ? static_cast<uint32_t>(random()) : random() % range;
            // Shape 3 makes ascending runs of seven equal keys and shape 4 descending runs of
            // five, wrapped to stay inside the range.
            if (shape == 3) value = static_cast<uint32_t>(k / 7) % (range == 0xFFFFFFFFu ? 1u << 31 : range);
            if (shape == 4)
                value = static_cast<uint32_t>((n - k) / 5) % (range == 0xFFFFFFFFu ? 1u << 31 : range);
            keys[k] = range == 0xFFFFFFFFu ? static_cast<int32_t>(value)
                                           : static_cast<int32_t>(value) - static_cast<int32_t>(range / 2);
            // In rounds where round % 97 == 3, keys alternate between INT32_MIN and INT32_MAX, so
            // comparisons meet both ends of the type.
            if (round % 97 == 3) keys[k] = k % 2 == 0 ? INT32_MIN : INT32_MAX;
            // mesh records each entry's starting position, and face is random.
            entries[k] = {static_cast<uint16_t>(k & 0xFFFF), static_cast<uint16_t>(random())};
        }
        // A range inside the list as well as the whole of it.
        const int lo = n > 10 && round % 3 == 0 ? static_cast<int>(random() % (n / 2)) : 0;
        const int hi = n - 1;
        // The global arrays get their copy before the reference sorts its own.
        for (int k = 0; k < n; ++k) {
            DrawKeys[k] = keys[k];
            DrawEntries[k] = entries[k];
        }
        ReferenceQuickSort(keys, entries, lo, hi);
        QuickSortFaces(lo, hi);
        for (int k = 0; k < n; ++k) {
            ASSERT_EQ(DrawKeys[k], keys[k]) << "round " << round << " n " << n << " at " << k;
            ASSERT_EQ(DrawEntries[k].mesh, entries[k].mesh) << "round " << round << " n " << n << " at " << k;
            ASSERT_EQ(DrawEntries[k].face, entries[k].face) << "round " << round << " n " << n << " at " << k;
        }
    }
}

namespace {

// The cull rules as written, face by face, then the literal quicksort.
void ReferenceSortFaces(const Mesh* meshes, int meshCount, std::vector<int32_t>& keys,
                        std::vector<DrawEntry>& entries) {
    keys.clear();
    entries.clear();
    for (int m = 0; m < meshCount; ++m) {
        const Mesh& mesh = meshes[m];
        // A box-tested mesh marked not visible contributes no faces.
        if (mesh.cullByBox == 1 && mesh.visible == 0) continue;
        for (int f = 0; f < mesh.faceCount; ++f) {
            const Point3 a = mesh.screen[mesh.faces[f].a], b = mesh.screen[mesh.faces[f].b],
                         c = mesh.screen[mesh.faces[f].c];
            // A corner at depth 0 or behind culls the whole face.
            if (!(a.z > 0 && b.z > 0 && c.z > 0)) continue;
            // The far clip needs all three corners at or beyond 25000, so one corner at 24999
            // keeps the face. noFarClip turns the test off.
            if (mesh.noFarClip == 0 && a.z >= 25000 && b.z >= 25000 && c.z >= 25000) continue;
            // The facing products wrap as 32-bit values do.
            auto wrap = [](int64_t v) { return static_cast<uint32_t>(static_cast<uint64_t>(v)); };
            // Each product is taken as a 32-bit unsigned value and the difference read back as
            // signed, so extreme coordinates give the wrapped 32-bit sign. For a front face from
            // AddFront it is 100. Zero, for edge-on or repeated corners, is culled with the back
            // faces.
            const int32_t facing = static_cast<int32_t>(wrap(int64_t{c.x} - a.x) * wrap(int64_t{b.y} - a.y) -
                                                        wrap(int64_t{b.x} - a.x) * wrap(int64_t{c.y} - a.y));
            if (facing <= 0) continue;
            // A face leaves only when all three corners are past the same edge. Corners on
            // opposite sides keep it.
            if ((a.y < 0 && b.y < 0 && c.y < 0) || (a.y >= 360 && b.y >= 360 && c.y >= 360) ||
                (a.x < 0 && b.x < 0 && c.x < 0) || (a.x >= 640 && b.x >= 640 && c.x >= 640)) {
                continue;
            }
            // Once the list is full, later faces are skipped but the scan goes on, so only the
            // first kept faces in mesh and face order stay.
            if (static_cast<int>(keys.size()) == MaxDrawFaces) continue;
            // The sum is taken in 64 bits so three large depths cannot overflow. All depths are
            // positive here, so truncation rounds down.
            keys.push_back(static_cast<int32_t>((int64_t{a.z} + b.z + c.z) / 3));
            entries.push_back({static_cast<uint16_t>(m), static_cast<uint16_t>(f)});
        }
    }
    // The guard is needed because an empty list would pass hi = -1 and the pivot read would index
    // an empty vector.
    if (!keys.empty()) ReferenceQuickSort(keys, entries, 0, static_cast<int>(keys.size()) - 1);
}

int32_t RandomCoordinate(std::mt19937& random, int32_t low, int32_t high) {
    // One draw in forty each gives INT32_MIN, INT32_MAX or any 32-bit value. Otherwise the value
    // is uniform in [low, high).
    switch (random() % 40) {
        case 0: return INT32_MIN;
        case 1: return INT32_MAX;
        case 2: return static_cast<int32_t>(random());
        default: return low + static_cast<int32_t>(random() % static_cast<uint32_t>(high - low));
    }
}

}  // namespace

// Random meshes (coordinates in and around the view, depths around zero and the far distance,
// now and then any 32-bit value, every flag), with and without the 256-bit path, up to more
// faces than the list holds: the same list, in the same order, as the rules give.
TEST(SortFaces, MatchesTheRulesAndTheLiteralSortOnRandomMeshes) {
    ResetView();
    std::mt19937 random(21);
    constexpr int MeshCount = 12;
    auto meshes = NewMeshes(MeshCount);
    std::vector<int32_t> keys;
    std::vector<DrawEntry> entries;
    for (int round = 0; round < 40; ++round) {
        SimdCapScope cap(round);              // every tier in turn
        // In crowded rounds every mesh is full and visible, corners are on screen at depths 1 to
        // 1999, and faces are turned to face front. Only faces with repeated corners are culled,
        // and the list overflows.
        const bool crowded = round % 8 == 7;  // nearly every face kept, beyond the capacity
        for (int m = 0; m < MeshCount; ++m) {
            Mesh& mesh = meshes[m];
            // With one or two vertices every face repeats a corner and is edge-on.
            mesh.vertexCount = 1 + static_cast<int>(random() % MaxMeshVertices);
            mesh.faceCount = crowded ? MaxMeshFaces : static_cast<int>(random() % (MaxMeshFaces + 1));
            mesh.cullByBox = static_cast<uint8_t>(random() % 2);
            mesh.visible = static_cast<uint8_t>(crowded || random() % 4 != 0);
            mesh.noFarClip = static_cast<uint8_t>(random() % 3 == 0);
            // Depths around zero, around the far distance, or anywhere in between.
            const int32_t depthLow = round % 3 == 1 ? 24990 : -10;
            const int32_t depthHigh = round % 3 == 0 ? 60 : round % 3 == 1 ? 25010 : 30000;
            for (int v = 0; v < mesh.vertexCount; ++v) {
                mesh.screen[v] =
                    crowded
                        ? Point3{static_cast<int32_t>(random() % 640), static_cast<int32_t>(random() % 360),
                                 1 + static_cast<int32_t>(random() % 2000)}
                        : Point3{RandomCoordinate(random, -100, 800), RandomCoordinate(random, -100, 500),
                                 RandomCoordinate(random, depthLow, depthHigh)};
            }
            for (int f = 0; f < mesh.faceCount; ++f) {
                mesh.faces[f] = {static_cast<uint16_t>(random() % mesh.vertexCount),
                                 static_cast<uint16_t>(random() % mesh.vertexCount),
                                 static_cast<uint16_t>(random() % mesh.vertexCount)};
                if (crowded) {
                    // Counter-clockwise on the screen, so that it is kept.
                    const Point3 a = mesh.screen[mesh.faces[f].a], b = mesh.screen[mesh.faces[f].b],
                                 c = mesh.screen[mesh.faces[f].c];
                    // Swapping b and c flips the product's sign. A zero product stays zero and
                    // that face is still culled.
                    if (int64_t{c.x - a.x} * (b.y - a.y) - int64_t{b.x - a.x} * (c.y - a.y) < 0) {
                        std::swap(mesh.faces[f].b, mesh.faces[f].c);
                    }
                }
            }
        }
        // The reference gives the expected list first. SortFaces must then match its count and
        // every key and entry in order.
        ReferenceSortFaces(meshes.get(), MeshCount, keys, entries);
        if (crowded) {
            EXPECT_EQ(keys.size(), size_t{MaxDrawFaces}) << "round " << round;
        }
        SortFaces(meshes.get(), MeshCount);
        ASSERT_EQ(DrawCount, static_cast<int32_t>(keys.size())) << "round " << round;
        for (int k = 0; k < DrawCount; ++k) {
            ASSERT_EQ(DrawKeys[k], keys[k]) << "round " << round << " at " << k;
            ASSERT_EQ(DrawEntries[k].mesh, entries[k].mesh) << "round " << round << " at " << k;
            ASSERT_EQ(DrawEntries[k].face, entries[k].face) << "round " << round << " at " << k;
        }
    }
}

// The list filling up at every count near its capacity, eight faces at a time or one by one:
// exactly the first MaxDrawFaces kept faces stay.
TEST(SortFaces, FillsTheListToCapacityFromEveryCount) {
    ResetView();
    constexpr int MeshCount = 11;
    auto meshes = NewMeshes(MeshCount);
    std::vector<int32_t> keys;
    std::vector<DrawEntry> entries;
    for (int tier = 0; tier < 4; ++tier) {
        // Each tier in turn, with mesh 9's face count moved by offset so the list fills at a
        // different position each pass.
        SimdCapScope cap(tier);
        for (int offset = 0; offset < 12; ++offset) {
            for (int m = 0; m < MeshCount; ++m) {
                Mesh& mesh = meshes[m];
                mesh.vertexCount = 3;
                mesh.screen[0] = {0, 0, 1000 - m};
                mesh.screen[1] = {0, 10, 1000 - m};
                mesh.screen[2] = {10, 0, 1000 - m};
                // 9 x 1000 faces, then 990 + offset, then a full mesh.
                mesh.faceCount = m < 9 ? 1000 : m == 9 ? 990 + offset : MaxMeshFaces;
                // Every face in a mesh is the same front-facing triangle at depth 1000 - m, so
                // faces share keys within a mesh and meshes differ.
                for (Face& f : mesh.faces) f = {0, 1, 2};
            }
            ReferenceSortFaces(meshes.get(), MeshCount, keys, entries);
            SortFaces(meshes.get(), MeshCount);
            ASSERT_EQ(DrawCount, MaxDrawFaces);
            for (int k = 0; k < DrawCount; ++k) {
                ASSERT_EQ(DrawEntries[k].mesh, entries[k].mesh) << "offset " << offset << " at " << k;
                ASSERT_EQ(DrawEntries[k].face, entries[k].face) << "offset " << offset << " at " << k;
            }
        }
    }
}
