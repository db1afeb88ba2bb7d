// bench/geometry.cpp: one 3D frame's geometry work (transform, light, project and sort 70 meshes
// of 500 vertices and 1,000 faces) beside a plain 4.12 loop over the same vertices.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

#include "core/processor.h"
#include "geometry/face_sort.h"
#include "geometry/maths.h"
#include "geometry/mesh.h"
#include "geometry/transform.h"
#include "core/frame_buffer.h"

namespace {

constexpr int MeshCount = 70;
constexpr int VerticesPerMesh = 500;  // a 25 x 20 grid
constexpr int FacesPerMesh = 1000;

void BuildScene() {
    std::mt19937 random(1);
    for (int m = 0; m < MeshCount; ++m) {
        Mesh& mesh = LandMeshes[m];
        // Tiles of 10 x 7 on the ground, 2,000 units apart, with a bumpy surface.
        const int ox = (m % 10) * 2000 - 10000;
        const int oy = (m / 10) * 2000 - 4000;
        mesh.vertexCount = VerticesPerMesh;
        for (int i = 0; i < VerticesPerMesh; ++i) {
            mesh.vertices[i] = {ox + (i % 25) * 20, oy + (i / 25) * 25,
                                static_cast<int32_t>(random() % 60) - 30};
        }
        mesh.faceCount = FacesPerMesh;
        for (int f = 0; f < FacesPerMesh; ++f) {
            const int cell = (f / 2) % (24 * 19);
            const int base = (cell / 24) * 25 + cell % 24;
            const auto a = static_cast<uint16_t>(base), b = static_cast<uint16_t>(base + 1),
                       c = static_cast<uint16_t>(base + 25), d = static_cast<uint16_t>(base + 26);
            // Every other cell is wound the other way round, so about half the faces face away.
            const bool away = (cell % 2) == 1;
            if (f % 2 == 0) {
                mesh.faces[f] = away ? Face{a, c, b} : Face{a, b, c};
            } else {
                mesh.faces[f] = away ? Face{b, c, d} : Face{b, d, c};
            }
        }
        int32_t lo[3] = {INT32_MAX, INT32_MAX, INT32_MAX}, hi[3] = {INT32_MIN, INT32_MIN, INT32_MIN};
        for (int i = 0; i < VerticesPerMesh; ++i) {
            const int32_t v[3] = {mesh.vertices[i].x, mesh.vertices[i].y, mesh.vertices[i].z};
            for (int k = 0; k < 3; ++k) {
                if (v[k] < lo[k]) lo[k] = v[k];
                if (v[k] > hi[k]) hi[k] = v[k];
            }
        }
        for (int k = 0; k < 8; ++k) {
            mesh.boxCorners[k] = {(k & 4) ? hi[0] : lo[0], (k & 2) ? hi[1] : lo[1], (k & 1) ? hi[2] : lo[2]};
        }
        mesh.cullByBox = 1;
        ComputeNormals(mesh);
    }
    ViewCamera.eye = {0, -3000, 900};
    ViewCamera.target = {0, 0, 0};
    ViewCamera.roll = 0;
    UpdateCamera(ViewCamera);
    LightPos = {0, -500, 800};
    LightScale = 400;
    LightBase = 130;
}

void TransformAll() {
    const Vec3 one = {1, 1, 1}, zero = {0, 0, 0};
    for (int m = 0; m < MeshCount; ++m) TransformMesh(LandMeshes[m], one, zero, zero);
}

// The least a per-vertex pass can cost: the same 4.12 rows applied to the same vertices.
int32_t PlainLoop(const int32_t (&m)[12]) {
    int32_t sum = 0;
    for (int k = 0; k < MeshCount; ++k) {
        Mesh& mesh = LandMeshes[k];
        for (int i = 0; i < mesh.vertexCount; ++i) {
            const Point3& v = mesh.vertices[i];
            const int32_t x = (v.x * m[0] + v.y * m[1] + v.z * m[2] + m[3]) >> 12;
            const int32_t y = (v.x * m[4] + v.y * m[5] + v.z * m[6] + m[7]) >> 12;
            const int32_t z = (v.x * m[8] + v.y * m[9] + v.z * m[10] + m[11]) >> 12;
            mesh.screen[i] = {x, y, z};
            sum += z;
        }
    }
    return sum;
}

// Best time of one call of work over many short batches, in seconds: the machine is shared, and
// the fastest batch is the one least disturbed by others.
template <typename Work>
double BestSeconds(Work work, int batches = 200) {
    work();  // warm the caches
    double best = 1e30;
    for (int b = 0; b < batches; ++b) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    return best;
}

}  // namespace

int main() {
    // The fast paths up to the cap YRD_SIMD names, and the tier each kernel took.
    SelectKernels(SimdCapFromEnvironment());
    char tiers[512];
    FormatKernelTiers(tiers, sizeof tiers);
    std::printf("kernels: %s\n", tiers);
    FrameBuffer.width = 640;
    FrameBuffer.height = 360;
    InitTransform();
    BuildScene();

    // The transform against the plain loop, batches of each taken in turn.
    int32_t rows[12];
    for (int k = 0; k < 12; ++k) rows[k] = static_cast<int32_t>(ViewCamera.matrix.m[k] * 4096.0);
    double transform = 1e30, plain = 1e30;
    for (int round = 0; round < 10; ++round) {
        transform = std::min(transform, BestSeconds(TransformAll, 20));
        plain = std::min(plain, BestSeconds([&] { benchmark::DoNotOptimize(PlainLoop(rows)); }, 20));
    }
    int visible = 0;
    for (int m = 0; m < MeshCount; ++m) visible += LandMeshes[m].visible;
    const double transformPerVertex = transform * 1e9 / (visible * VerticesPerMesh);
    const double plainPerVertex = plain * 1e9 / (MeshCount * VerticesPerMesh);

    // The sort over frames seen from slightly different places, as a moving camera gives them:
    // the same frame over and over would let the branch predictors learn its order. Each frame
    // is transformed first, then SortFaces alone is timed; the best of its timings counts.
    const Vec3 eye = ViewCamera.eye;
    constexpr int Views = 12;
    double sortBest[Views];
    int32_t drawn[Views];
    for (double& b : sortBest) b = 1e30;
    for (int round = 0; round < 40; ++round) {
        for (int view = 0; view < Views; ++view) {
            ViewCamera.eye = {eye.x + view * 3, eye.y - view * 2, eye.z + view};
            UpdateCamera(ViewCamera);
            TransformAll();
            const auto start = std::chrono::steady_clock::now();
            SortFaces(LandMeshes, MeshCount);
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
            sortBest[view] = std::min(sortBest[view], elapsed.count());
            drawn[view] = DrawCount;
        }
    }
    double sortSum = 0;
    int64_t drawnSum = 0;
    for (int view = 0; view < Views; ++view) {
        sortSum += sortBest[view];
        drawnSum += drawn[view];
    }

    std::printf("scene: %d meshes x %d vertices, %d faces; %d meshes pass the box test, %d faces drawn\n",
                MeshCount, VerticesPerMesh, FacesPerMesh, visible, drawn[0]);
    std::printf("TransformMesh: %.1f us per frame, %.2f ns per vertex of the %d meshes that passed\n",
                transform * 1e6, transformPerVertex, visible);
    std::printf("plain 4.12 loop: %.1f us per pass, %.2f ns per vertex\n", plain * 1e6, plainPerVertex);
    std::printf(
        "SortFaces: %.1f us on the %d faces of the first view, %.2f ns per face over %d views "
        "(%lld faces in all)\n",
        sortBest[0] * 1e6, drawn[0], sortSum * 1e9 / double(drawnSum), Views,
        static_cast<long long>(drawnSum));
    // The rows of the performance table this program measures.
    std::printf(
        "| SortFaces on the geometry benchmark's scene (%d faces drawn) | %.2f ns per face | at most 12 ns "
        "per face |\n",
        drawn[0], sortSum * 1e9 / double(drawnSum));
    std::printf("| TransformMesh per vertex | %.2fx the plain 4.12 loop | at most 2x |\n",
                transformPerVertex / plainPerVertex);
    return 0;
}
