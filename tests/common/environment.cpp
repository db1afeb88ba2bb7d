// Every test program runs headless: SDL's dummy video and audio drivers unless a test or the
// caller chose others. The fast paths take the tiers up to the cap YRD_SIMD names, as the
// program's start-up would choose them.
#include <cstdio>
#include <cstdlib>

#include "core/processor.h"

namespace {
struct HeadlessDrivers {
    HeadlessDrivers() {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        bool valid = true;
        SelectKernels(SimdCapFromEnvironment(&valid));
        if (!valid)
            std::fprintf(stderr, "YRD_SIMD names no tier (portable, sse2, avx2, avx512, wasm128): not capped\n");
    }
} const Headless;
}  // namespace
