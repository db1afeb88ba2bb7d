// Every test program runs headless: SDL's dummy video and audio drivers unless a test or the
// caller chose others.
#include <cstdlib>

namespace {
struct HeadlessDrivers {
    HeadlessDrivers() {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
} const Headless;
}  // namespace
