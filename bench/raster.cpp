// Fill rate of the show's triangle modes over small, medium and large faces, against memcpy over
// the same bytes and against SDL's software renderer drawing the same textured faces.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "core/processor.h"
#include "effects/colour_tables.h"
#include "raster/triangle.h"
#include "core/frame_buffer.h"

namespace {

constexpr int32_t Width = 640;
constexpr int32_t Height = 360;

struct BenchFace {
    int32_t x[3], y[3], u[3], v[3], s[3];
};

struct FaceSet {
    const char* name;
    std::vector<BenchFace> faces;
    int64_t pixels;  // drawn by one pass over the set, counted once in mode 3
};

std::vector<uint16_t> View(Width* Height + 2);
std::vector<uint8_t> Indexed(65536);
std::vector<uint16_t> Direct(65536), Shades(65536), Ramp(256);
Texture Tex;

void DrawFace(const BenchFace& f, int32_t mode) {
    DrawTriangle(View.data(), Tex, f.x[0], f.y[0], f.x[1], f.y[1], f.x[2], f.y[2], f.u[0], f.v[0], f.u[1],
                 f.v[1], f.u[2], f.v[2], f.s[0], f.s[1], f.s[2], mode);
}

// Faces wholly inside the view whose area is within 30 % of target pixels.
FaceSet MakeSet(const char* name, double target, int count, uint32_t seed) {
    std::mt19937 random(seed);
    const uint32_t side = static_cast<uint32_t>(std::sqrt(2.0 * target) * 1.3);
    FaceSet set{name, {}, 0};
    while (static_cast<int>(set.faces.size()) < count) {
        BenchFace f{};
        const int32_t cx = static_cast<int32_t>(random() % (Width - side)) + 1;
        const int32_t cy = static_cast<int32_t>(random() % (Height - side)) + 1;
        // Texture coordinates follow the screen at about one texel a pixel, as on a mesh seen
        // at its texture's scale, from a random place in the texture.
        const uint32_t span = std::min<uint32_t>(side, 255);
        const int32_t baseU = static_cast<int32_t>(random() % (256 - span));
        const int32_t baseV = static_cast<int32_t>(random() % (256 - span));
        for (int k = 0; k < 3; ++k) {
            const uint32_t dx = random() % side, dy = random() % side;
            f.x[k] = cx + static_cast<int32_t>(dx);
            f.y[k] = cy + static_cast<int32_t>(dy);
            f.u[k] = baseU + static_cast<int32_t>(dx * span / side);
            f.v[k] = baseV + static_cast<int32_t>(dy * span / side);
            f.s[k] = 64 + static_cast<int32_t>(random() % 192);
        }
        const double area = std::abs(double(f.x[1] - f.x[0]) * (f.y[2] - f.y[0]) -
                                     double(f.x[2] - f.x[0]) * (f.y[1] - f.y[0])) /
                            2;
        if (area < target * 0.7 || area > target * 1.3) continue;
        if (f.x[0] >= Width || f.x[1] >= Width || f.x[2] >= Width) continue;
        if (f.y[0] >= Height || f.y[1] >= Height || f.y[2] >= Height) continue;
        set.faces.push_back(f);
    }
    // Count what one pass draws: each face alone in a solid colour on black.
    std::fill(Ramp.begin(), Ramp.end(), 0xFFFF);
    std::fill(View.begin(), View.end(), 0);
    for (const BenchFace& f : set.faces) {
        DrawFace(f, TriangleMode::TriFlat);
        const int32_t x0 = *std::min_element(f.x, f.x + 3), x1 = *std::max_element(f.x, f.x + 3);
        const int32_t y0 = *std::min_element(f.y, f.y + 3), y1 = *std::max_element(f.y, f.y + 3);
        for (int32_t y = y0; y <= y1; ++y) {
            for (int32_t x = x0; x <= x1; ++x) {
                uint16_t& p = View[y * Width + x];
                set.pixels += p != 0;
                p = 0;
            }
        }
    }
    return set;
}

// Best of many timings of body, in seconds: the machine is shared, and the best run is the one
// least disturbed.
double Time(const std::function<void()>& body, int runs) {
    double best = 1e30;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        body();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

// Repeats a set so that every measurement covers roughly the same work.
int Repeats(const FaceSet& set) {
    return std::max<int>(1, static_cast<int>(3'000'000 / std::max<int64_t>(1, set.pixels)));
}

struct Sdl {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    bool ready = false;
};

Sdl OpenSdl() {
    Sdl sdl;
    sdl.surface = SDL_CreateRGBSurfaceWithFormat(0, Width, Height, 16, SDL_PIXELFORMAT_RGB565);
    if (sdl.surface == nullptr) return sdl;
    sdl.renderer = SDL_CreateSoftwareRenderer(sdl.surface);
    if (sdl.renderer == nullptr) return sdl;
    sdl.texture = SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STATIC, 256, 256);
    if (sdl.texture == nullptr) return sdl;
    SDL_UpdateTexture(sdl.texture, nullptr, Direct.data(), 256 * 2);
    sdl.ready = true;
    return sdl;
}

// The set's faces in SDL's vertex form, made once: converting them is the bench's work, not the
// renderer's, and our side gets its faces ready-made too.
// With shaded, each vertex's colour is its shade in every channel: SDL then modulates the
// texture by the colour interpolated across the face, the counterpart of the Gouraud-lit mode.
std::vector<SDL_Vertex> SdlVertices(const FaceSet& set, bool shaded = false) {
    std::vector<SDL_Vertex> vertices;
    vertices.reserve(set.faces.size() * 3);
    for (const BenchFace& f : set.faces) {
        for (int k = 0; k < 3; ++k) {
            SDL_Vertex vertex{};
            vertex.position = SDL_FPoint{float(f.x[k]), float(f.y[k])};
            const Uint8 level = shaded ? static_cast<Uint8>(f.s[k]) : 255;
            vertex.color = SDL_Color{level, level, level, 255};
            vertex.tex_coord = SDL_FPoint{(f.u[k] + 0.5f) / 256, (f.v[k] + 0.5f) / 256};
            vertices.push_back(vertex);
        }
    }
    return vertices;
}

// Pixels SDL's own coverage rule gives the set, each face drawn alone in white on black: SDL's
// rates are per our count (the same faces, so the ratios are ratios of time); this shows how
// far the two rules differ.
int64_t SdlPixels(Sdl& sdl, const FaceSet& set) {
    SDL_Texture* white =
        SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STATIC, 256, 256);
    if (white == nullptr) return 0;
    const std::vector<uint16_t> texels(65536, 0xFFFF);
    SDL_UpdateTexture(white, nullptr, texels.data(), 256 * 2);
    const std::vector<SDL_Vertex> vertices = SdlVertices(set);
    auto* pixels = static_cast<uint16_t*>(sdl.surface->pixels);
    const int pitch = sdl.surface->pitch / 2;
    int64_t count = 0;
    SDL_FillRect(sdl.surface, nullptr, 0);
    for (size_t i = 0; i < vertices.size(); i += 3) {
        SDL_RenderGeometry(sdl.renderer, white, &vertices[i], 3, nullptr, 0);
        SDL_RenderFlush(sdl.renderer);
        // Faces lie inside the view; one pixel of margin round their box catches any overhang.
        const BenchFace& f = set.faces[i / 3];
        const int32_t x0 = std::max(0, *std::min_element(f.x, f.x + 3) - 1);
        const int32_t x1 = std::min(Width - 1, *std::max_element(f.x, f.x + 3) + 1);
        const int32_t y0 = std::max(0, *std::min_element(f.y, f.y + 3) - 1);
        const int32_t y1 = std::min(Height - 1, *std::max_element(f.y, f.y + 3) + 1);
        for (int32_t y = y0; y <= y1; ++y) {
            for (int32_t x = x0; x <= x1; ++x) {
                uint16_t& p = pixels[y * pitch + x];
                count += p != 0;
                p = 0;
            }
        }
    }
    SDL_DestroyTexture(white);
    return count;
}

// One call per face, as the show draws one face at a time.
void SdlDraw(Sdl& sdl, const std::vector<SDL_Vertex>& vertices, int repeats) {
    for (int r = 0; r < repeats; ++r) {
        for (size_t i = 0; i < vertices.size(); i += 3) {
            SDL_RenderGeometry(sdl.renderer, sdl.texture, &vertices[i], 3, nullptr, 0);
        }
        SDL_RenderFlush(sdl.renderer);
    }
}

}  // namespace

// With a set name as argument only that set is measured; with a mode number after it only that
// mode, once, without the comparisons (for profiling one size and mode).
int main(int argc, char** argv) {
    // The fast paths up to the cap YRD_SIMD names, and the tier each kernel took.
    SelectKernels(SimdCapFromEnvironment());
    char tiers[512];
    FormatKernelTiers(tiers, sizeof tiers);
    std::printf("kernels: %s\n", tiers);
    std::mt19937 random(1);
    for (auto& t : Indexed) t = static_cast<uint8_t>(random());
    for (auto& t : Direct) t = static_cast<uint16_t>(random());
    for (auto& t : Shades) t = static_cast<uint16_t>(random());
    Tex = Texture{Indexed.data(), Direct.data(), Shades.data(), Ramp.data()};
    InitColourTables();
    FrameBuffer.pixels = View.data();
    FrameBuffer.width = Width;
    FrameBuffer.height = Height;

    FaceSet sets[] = {MakeSet("small", 50, 20000, 11), MakeSet("medium", 500, 4000, 12),
                      MakeSet("large", 20000, 100, 13)};
    for (auto& r : Ramp) r = static_cast<uint16_t>(random());

    std::vector<uint16_t> copyFrom(Width * Height), copyTo(Width * Height);
    Sdl sdl = OpenSdl();
    if (!sdl.ready) std::printf("SDL software renderer unavailable: %s\n", SDL_GetError());

    std::printf("%-7s %8s %8s | %9s %9s %9s %9s | %9s | %9s %9s %9s | %7s %7s %7s\n", "set", "faces",
                "px/face", "mode 5", "mode 6", "mode 7", "mode 101", "memcpy", "SDL copy", "SDL add",
                "SDL shade", "5/SDL", "7/SDLsh", "101/SDL");
    std::printf("%-7s %8s %8s | %9s %9s %9s %9s | %9s | %9s %9s %9s | %7s %7s %7s\n", "", "", "", "Mpx/s",
                "Mpx/s", "Mpx/s", "Mpx/s", "Mpx/s", "Mpx/s", "Mpx/s", "Mpx/s", "ratio", "ratio", "ratio");
    if (argc > 2) {
        const int32_t mode = std::atoi(argv[2]);
        for (const FaceSet& set : sets) {
            if (std::strcmp(argv[1], set.name) != 0) continue;
            const auto start = std::chrono::steady_clock::now();
            for (const BenchFace& f : set.faces) DrawFace(f, mode);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            std::printf("%s mode %d: %.1f Mpx/s\n", set.name, mode, set.pixels / took.count() / 1e6);
        }
        return 0;
    }
    double ratios[3][2] = {};
    for (const FaceSet& set : sets) {
        if (argc > 1 && std::strcmp(argv[1], set.name) != 0) continue;
        const int repeats = Repeats(set);
        const double work = double(set.pixels) * repeats / 1e6;  // Mpixels per measurement
        // Every variant timed in turn, round after round, each keeping its best: a busy moment
        // of the machine then hurts them alike instead of one of them.
        const int32_t modes[4] = {5, 6, 7, 101};
        const int64_t bytes = set.pixels * repeats * 2;
        const std::vector<SDL_Vertex> vertices = SdlVertices(set), shaded = SdlVertices(set, true);
        const std::function<void()> variants[8] = {
            [&] {
                for (int r = 0; r < repeats; ++r)
                    for (const BenchFace& f : set.faces) DrawFace(f, modes[0]);
            },
            [&] {
                for (int r = 0; r < repeats; ++r)
                    for (const BenchFace& f : set.faces) DrawFace(f, modes[1]);
            },
            [&] {
                for (int r = 0; r < repeats; ++r)
                    for (const BenchFace& f : set.faces) DrawFace(f, modes[2]);
            },
            [&] {
                for (int r = 0; r < repeats; ++r)
                    for (const BenchFace& f : set.faces) DrawFace(f, modes[3]);
            },
            [&] {
                const int64_t chunk = int64_t{Width} * Height * 2;
                for (int64_t done = 0; done < bytes; done += chunk) {
                    std::memcpy(copyTo.data(), copyFrom.data(), size_t(std::min(chunk, bytes - done)));
                    // Keep the copies from being merged or dropped.
                    copyFrom[done / 2 % copyFrom.size()] ^= copyTo[0];
                }
            },
            [&] {
                SDL_SetTextureBlendMode(sdl.texture, SDL_BLENDMODE_NONE);
                SdlDraw(sdl, vertices, repeats);
            },
            [&] {
                SDL_SetTextureBlendMode(sdl.texture, SDL_BLENDMODE_ADD);
                SdlDraw(sdl, vertices, repeats);
            },
            [&] {
                SDL_SetTextureBlendMode(sdl.texture, SDL_BLENDMODE_NONE);
                SdlDraw(sdl, shaded, repeats);
            },
        };
        const int variantCount = sdl.ready ? 8 : 5;
        double best[8];
        for (double& b : best) b = 1e30;
        for (int round = 0; round < 25; ++round) {
            for (int v = 0; v < variantCount; ++v) best[v] = std::min(best[v], Time(variants[v], 1));
        }
        double rate[4];
        for (int m = 0; m < 4; ++m) rate[m] = work / best[m];
        const double copyRate = work / best[4];
        const double sdlCopy = sdl.ready ? work / best[5] : 0, sdlAdd = sdl.ready ? work / best[6] : 0,
                     sdlShade = sdl.ready ? work / best[7] : 0;
        std::printf(
            "%-7s %8zu %8.0f | %9.1f %9.1f %9.1f %9.1f | %9.1f | %9.1f %9.1f %9.1f | %7.2f %7.2f %7.2f\n",
            set.name, set.faces.size(), double(set.pixels) / set.faces.size(), rate[0], rate[1], rate[2],
            rate[3], copyRate, sdlCopy, sdlAdd, sdlShade, sdlCopy > 0 ? rate[0] / sdlCopy : 0.0,
            sdlShade > 0 ? rate[2] / sdlShade : 0.0, sdlAdd > 0 ? rate[3] / sdlAdd : 0.0);
        ratios[&set - sets][0] = sdlCopy > 0 ? rate[0] / sdlCopy : 0.0;
        ratios[&set - sets][1] = sdlShade > 0 ? rate[2] / sdlShade : 0.0;
    }
    // The rows of the performance table this program measures.
    if (argc == 1) {
        std::printf(
            "| textured triangles, mode 5, medium faces (about 430 px) | %.2fx SDL2's software renderer | at "
            "least 8x |\n",
            ratios[1][0]);
        std::printf("| textured triangles, mode 5, small faces (about 44 px) | %.2fx | at least 5x |\n",
                    ratios[0][0]);
        std::printf(
            "| Gouraud-lit textured, mode 7 | %.2fx (small), %.2fx (medium), %.2fx (large) "
            "SDL_RenderGeometry with vertex colours | at least 10x |\n",
            ratios[0][1], ratios[1][1], ratios[2][1]);
    }
    if (sdl.ready) {
        for (const FaceSet& set : sets) {
            if (argc > 1 && std::strcmp(argv[1], set.name) != 0) continue;
            std::printf("%-7s SDL's own coverage: %.1f px/face\n", set.name,
                        double(SdlPixels(sdl, set)) / set.faces.size());
        }
        SDL_DestroyTexture(sdl.texture);
        SDL_DestroyRenderer(sdl.renderer);
        SDL_FreeSurface(sdl.surface);
    }
    return 0;
}
