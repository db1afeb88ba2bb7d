// platform/screen_web.cpp: the window, the display and the clock in a web page (emscripten, one
// thread). The page's script (web/page.js) owns the canvas and the keys: every frame is turned
// into RGBA here and handed to the page with its placement, which the page applies to the
// canvas; the page queues the viewer's events, which the show takes from here as from a window.
#include <emscripten.h>

#include <cstring>

#include "platform/screen.h"
#include "platform/screen_web.h"

namespace {

constexpr int Width = 640;
constexpr int Height = 480;

bool Opened = false;
double PresentTime = 0.0;
bool ContextReleased = false;
alignas(16) uint16_t LastFrame[Width * Height];
alignas(16) uint32_t Rgba[Width * Height];

// Each 5- or 6-bit channel widened by repeating its top bits, as the capture tool writes it.
uint32_t Expand(uint16_t pixel) {
    const uint32_t r = (pixel >> 11) & 31u, g = (pixel >> 5) & 63u, b = pixel & 31u;
    const uint32_t r8 = (r << 3) | (r >> 2), g8 = (g << 2) | (g >> 4), b8 = (b << 3) | (b >> 2);
    return r8 | (g8 << 8) | (b8 << 16) | 0xff000000u;
}

void Show(const uint16_t* pixels) {
    const double start = emscripten_get_now();
    std::memcpy(LastFrame, pixels, sizeof LastFrame);
    for (int i = 0; i < Width * Height; i++) Rgba[i] = Expand(pixels[i]);
    const int screenWidth = EM_ASM_INT({ return Module.yrdScreenWidth ? Module.yrdScreenWidth() : 640; });
    const int screenHeight = EM_ASM_INT({ return Module.yrdScreenHeight ? Module.yrdScreenHeight() : 480; });
    const ScreenPlacement p = PlaceFrame(screenWidth, screenHeight);
    EM_ASM(
        {
            if (Module.yrdPresent) Module.yrdPresent($0, $1, $2, $3, $4, $5, $6, $7);
        },
        Rgba, LastFrame, p.sourceY, p.sourceHeight, p.x, p.y, p.width, p.height);
    PresentTime += emscripten_get_now() - start;
}

}  // namespace

double TakePresentMilliseconds() {
    const double spent = PresentTime;
    PresentTime = 0.0;
    return spent;
}

ScreenOpenResult OpenScreen(bool, bool) {
    Opened = true;
    ContextReleased = false;
    std::memset(LastFrame, 0, sizeof LastFrame);
    return ScreenOpenResult::Ok;
}

void CloseScreen() { Opened = false; }

void PresentWindowed(const uint16_t* pixels) {
    if (!ContextReleased) Show(pixels);
}

void ReleaseWindowContext() { ContextReleased = true; }

// The page is the fullscreen display; the placement comes with every frame.
void GetDefaultDirectDraw() {}
void DirectDrawBlit(const uint16_t* pixels) { PresentWindowed(pixels); }
void CloseDirectDraw() {}

bool ShowMessageBox(const char* text, const char* caption, MessageBoxIcon icon) {
    const int iconCode = icon == MessageBoxIcon::Error ? 1 : icon == MessageBoxIcon::Question ? 2 : 0;
    return EM_ASM_INT(
               {
                   if (!Module.yrdMessage) return 0;
                   Module.yrdMessage(UTF8ToString($0), UTF8ToString($1), $2);
                   return 1;
               },
               text, caption, iconCode) != 0;
}

// The page queues 1 for a key (or its stop button) and 2 for the page going away.
ScreenEvent PollScreenEvent() {
    const int code = EM_ASM_INT({
        const queue = Module.yrdEvents;
        return queue && queue.length ? queue.shift() : 0;
    });
    if (code == 1) return ScreenEvent::KeyDown;
    if (code == 2) return ScreenEvent::Destroy;
    return ScreenEvent::None;
}

// Nothing may block in a page: the browser runs the sound and the page between two frames.
ScreenEvent WaitScreenEvent(int) { return PollScreenEvent(); }

bool IsScreenSaverEnabled() { return false; }
void SetScreenSaverEnabled(bool) {}
void HideCursor() {}

uint32_t ReadMilliseconds() { return static_cast<uint32_t>(static_cast<uint64_t>(emscripten_get_now())); }

void SleepMilliseconds(uint32_t) {}
