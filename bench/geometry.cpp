// bench/geometry.cpp: one 3D frame's geometry work (transform, light, project and sort 70 meshes
// of 500 vertices and 1,000 faces) beside a plain 4.12 loop over the same vertices.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <random>

#include "geometry/face_sort.h"
#include "geometry/maths.h"
#include "geometry/mesh.h"
#include "geometry/transform.h"
#include "core/frame_buffer.h"

namespace {

constexpr int MeshCount = 70;
constexpr int VerticesPerMesh = 500;  // a 25 x 20 grid
constexpr int FacesPerMesh = 1000;
constexpr int Frames = 300;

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
            mesh.boxCorners[k] = {(k & 4) ? hi[0] : lo[0], (k & 2) ? hi[1] : lo[1],
                                  (k & 1) ? hi[2] : lo[2]};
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

void Frame() {
    TransformAll();
    SortFaces(LandMeshes, MeshCount);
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

template <typename Work>
double SecondsPerRun(Work work) {
    work();  // warm the caches
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < Frames; ++k) work();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / Frames;
}

}  // namespace

int main() {
    FrameBuffer.width = 640;
    FrameBuffer.height = 360;
    InitTransform();
    BuildScene();

    const double transform = SecondsPerRun(TransformAll);
    const double frame = SecondsPerRun(Frame);
    const int32_t drawn = DrawCount;
    int visible = 0;
    for (int m = 0; m < MeshCount; ++m) visible += LandMeshes[m].visible;

    int32_t rows[12];
    for (int k = 0; k < 12; ++k) rows[k] = static_cast<int32_t>(ViewCamera.matrix.m[k] * 4096.0);
    const double plain = SecondsPerRun([&] { benchmark::DoNotOptimize(PlainLoop(rows)); });

    const double vertices = MeshCount * VerticesPerMesh;
    const double faces = MeshCount * FacesPerMesh;
    std::printf("scene: %d meshes x %d vertices, %d faces; %d meshes pass the box test, %d faces drawn\n",
                MeshCount, VerticesPerMesh, FacesPerMesh, visible, drawn);
    std::printf("transform + sort: %.1f us per frame, %.2f ns per vertex, %.2f ns per face\n",
                frame * 1e6, frame * 1e9 / vertices, frame * 1e9 / faces);
    std::printf("transform alone:  %.1f us per frame, %.2f ns per vertex of the %d meshes that "
                "passed; sort %.1f us\n",
                transform * 1e6, transform * 1e9 / (visible * VerticesPerMesh), visible,
                (frame - transform) * 1e6);
    std::printf("plain 4.12 loop:  %.1f us per pass, %.2f ns per vertex\n", plain * 1e6,
                plain * 1e9 / vertices);
    std::printf("frame / plain loop: %.1f x; frame budget at 60 fps: %.1f %%\n", frame / plain,
                frame * 60.0 * 100.0);
    return 0;
}
