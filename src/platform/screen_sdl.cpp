// platform/screen_sdl.cpp: the window, the fullscreen display and the clock over SDL2.
//
// SDL wants window, renderer and event calls on the thread that made the window, but frames are
// finished on the clock thread. The clock thread therefore only copies each frame into a
// three-slot mailbox and wakes the main thread, which uploads the newest one to an RGB565
// texture and shows it. Neither side ever waits for the other, so drawing runs at full speed
// and a slow or vsync-bound present only drops frames.
#include <SDL.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <array>
#include <atomic>
#include <csignal>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/error_output.h"
#include "platform/screen.h"

namespace {

constexpr int Width = 640;
constexpr int Height = 480;
constexpr int FreshBit = 4;

SDL_Window* Window = nullptr;
SDL_Renderer* Renderer = nullptr;
SDL_Texture* Texture = nullptr;
bool Fullscreen = false;
bool VideoStarted = false;
std::atomic<bool> ContextReleased{false};

// Triple buffer: the writer owns BackSlot, the reader FrontSlot, and Middle holds the third
// slot's index plus FreshBit when it carries a frame the reader has not taken yet.
alignas(64) std::array<std::array<uint16_t, Width * Height>, 3> Slots;
int BackSlot = 0;
int FrontSlot = 1;
std::atomic<int> Middle{2};
std::atomic<bool> WakePending{false};
Uint32 FrameEventType = 0;

// SIGINT and SIGTERM are caught here rather than by SDL, which would turn them into the same quit
// event as closing the window: the show must tell them apart (a signal ends it without a box).
volatile sig_atomic_t SignalCaught = 0;
bool SignalReported = false;

extern "C" void CatchSignal(int) { SignalCaught = 1; }

#ifdef _WIN32
// Windows has no such signals: Ctrl+C and Ctrl+Break in the console the show was started from
// (and that console closing) are its interrupt, caught on a thread of the system's own.
BOOL WINAPI CatchConsoleEvent(DWORD) {
    SignalCaught = 1;
    return TRUE;
}

void SetSignalHandlers(void (*handler)(int)) {
    SetConsoleCtrlHandler(CatchConsoleEvent, handler == CatchSignal ? TRUE : FALSE);
}
#else
void SetSignalHandlers(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}
#endif

// The signal, once, before any other event.
bool TakeSignal() {
    if (SignalCaught == 0 || SignalReported) return false;
    SignalReported = true;
    return true;
}

void HandOver(const uint16_t* pixels) {
    std::memcpy(Slots[BackSlot].data(), pixels, sizeof(Slots[BackSlot]));
    BackSlot = Middle.exchange(BackSlot | FreshBit, std::memory_order_acq_rel) & 3;
    if (FrameEventType != 0 && !WakePending.exchange(true, std::memory_order_acq_rel)) {
        SDL_Event event{};
        event.type = FrameEventType;
        SDL_PushEvent(&event);
    }
}

void RenderFront() {
    if (Renderer == nullptr || Texture == nullptr) return;
    SDL_UpdateTexture(Texture, nullptr, Slots[FrontSlot].data(), Width * 2);
    SDL_SetRenderDrawColor(Renderer, 0, 0, 0, 255);
    SDL_RenderClear(Renderer);
    if (Fullscreen) {
        int outputWidth = 0, outputHeight = 0;
        SDL_GetRendererOutputSize(Renderer, &outputWidth, &outputHeight);
        const ScreenPlacement p = PlaceFrame(outputWidth, outputHeight);
        const SDL_Rect source{0, p.sourceY, Width, p.sourceHeight};
        const SDL_Rect target{p.x, p.y, p.width, p.height};
        SDL_RenderCopy(Renderer, Texture, &source, &target);
    } else {
        const SDL_Rect target{0, 0, Width, Height};
        SDL_RenderCopy(Renderer, Texture, nullptr, &target);
    }
    SDL_RenderPresent(Renderer);
}

void ShowNewestFrame() {
    if ((Middle.load(std::memory_order_acquire) & FreshBit) == 0) return;
    FrontSlot = Middle.exchange(FrontSlot, std::memory_order_acq_rel) & 3;
    RenderFront();
}

ScreenEvent Translate(const SDL_Event& event) {
    if (event.type == FrameEventType && FrameEventType != 0) {
        WakePending.store(false, std::memory_order_release);
        ShowNewestFrame();
        return ScreenEvent::Other;
    }
    switch (event.type) {
        case SDL_KEYDOWN: return ScreenEvent::KeyDown;
        case SDL_QUIT: return ScreenEvent::Destroy;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) return ScreenEvent::Destroy;
            // The last frame again after the window was covered or resized.
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                RenderFront();
            }
            return ScreenEvent::Other;
        default: return ScreenEvent::Other;
    }
}

bool HeadlessDriver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver == nullptr || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0;
}

}  // namespace

ScreenOpenResult OpenScreen(bool fullscreen, bool hidden) {
    Fullscreen = fullscreen;
    // The show holds the screen saver off itself and gives the user's setting back at the end.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SetSignalHandlers(CatchSignal);
    // The video libraries' complaints about a missing display stay off the terminal when the
    // show then reports the failure itself.
    HoldBackErrorOutput();
    const bool started = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    VideoStarted = started;
    // SDL falls back to an invisible driver when there is no display; a show nobody can see
    // must not run unless such a driver was asked for by name.
    bool visible = started;
    if (started && HeadlessDriver()) {
        const char* requested = SDL_GetHint(SDL_HINT_VIDEODRIVER);
        visible = requested != nullptr && std::strstr(requested, SDL_GetCurrentVideoDriver()) != nullptr;
    }
    ReleaseErrorOutput(visible);
    if (!started) return ScreenOpenResult::VideoFailed;
    if (!visible) return ScreenOpenResult::WindowFailed;
    const Uint32 flags = fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0;
    Window = SDL_CreateWindow("yrd", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, Width, Height,
                              flags | (hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN));
    if (Window == nullptr) return ScreenOpenResult::WindowFailed;
    Renderer = SDL_CreateRenderer(Window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (Renderer == nullptr) Renderer = SDL_CreateRenderer(Window, -1, SDL_RENDERER_SOFTWARE);
    if (Renderer == nullptr) return ScreenOpenResult::WindowFailed;
    Texture = SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, Width, Height);
    if (Texture == nullptr) return ScreenOpenResult::WindowFailed;
    FrameEventType = SDL_RegisterEvents(1);
    if (FrameEventType == static_cast<Uint32>(-1)) FrameEventType = 0;
    for (auto& slot : Slots) slot.fill(0);
    SDL_SetRenderDrawColor(Renderer, 0, 0, 0, 255);
    SDL_RenderClear(Renderer);
    SDL_RenderPresent(Renderer);
    return ScreenOpenResult::Ok;
}

void PresentWindowed(const uint16_t* pixels) {
    if (ContextReleased.load(std::memory_order_acquire)) return;
    HandOver(pixels);
}

void ReleaseWindowContext() {
    ContextReleased.store(true, std::memory_order_release);
    // Nothing reads the caught signal any more once the show is ending; a signal must still end
    // a process left waiting on the report box. A show ended by a signal shows no box and is
    // gone in a moment, so it keeps catching: a second signal (make passes its own on to the
    // show, for one) must not cut off the report.
    if (SignalCaught == 0) SetSignalHandlers(SIG_DFL);
}

void GetDefaultDirectDraw() {
    if (Window != nullptr) SDL_RaiseWindow(Window);
}

void DirectDrawBlit(const uint16_t* pixels) { HandOver(pixels); }

void CloseDirectDraw() {
    if (Window == nullptr) return;
    // The report box that follows belongs on the desktop, not over a black screen.
    SDL_SetWindowFullscreen(Window, 0);
    SDL_HideWindow(Window);
}

bool ShowMessageBox(const char* text, const char* caption, MessageBoxIcon icon) {
    // Without a real display a box would either fail or block on a screen nobody sees.
    if (!VideoStarted || HeadlessDriver()) return false;
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    if (icon == MessageBoxIcon::Error) flags = SDL_MESSAGEBOX_ERROR;
    if (icon == MessageBoxIcon::Warning) flags = SDL_MESSAGEBOX_WARNING;
    SDL_Window* owner =
        (Window != nullptr && (SDL_GetWindowFlags(Window) & SDL_WINDOW_SHOWN)) ? Window : nullptr;
    if (SDL_ShowSimpleMessageBox(flags, caption, text, owner) == 0) return true;
    return SDL_ShowSimpleMessageBox(flags, caption, text, nullptr) == 0;
}

ScreenEvent WaitScreenEvent(int timeoutMs) {
    // A signal wakes no event wait; it is looked for at least every SignalPollMs.
    constexpr int SignalPollMs = 50;
    for (;;) {
        if (TakeSignal()) return ScreenEvent::Interrupt;
        const int step = timeoutMs < SignalPollMs ? timeoutMs : SignalPollMs;
        timeoutMs -= step;
        if (!VideoStarted) {
            SleepMilliseconds(static_cast<uint32_t>(step));
        } else {
            SDL_Event event;
            if (SDL_WaitEventTimeout(&event, step) != 0) return Translate(event);
        }
        if (timeoutMs <= 0) return TakeSignal() ? ScreenEvent::Interrupt : ScreenEvent::None;
    }
}

ScreenEvent PollScreenEvent() {
    if (TakeSignal()) return ScreenEvent::Interrupt;
    if (!VideoStarted) return ScreenEvent::None;
    SDL_Event event;
    if (SDL_PollEvent(&event) == 0) return ScreenEvent::None;
    return Translate(event);
}

bool IsScreenSaverEnabled() { return VideoStarted && SDL_IsScreenSaverEnabled() == SDL_TRUE; }

void SetScreenSaverEnabled(bool enabled) {
    if (!VideoStarted) return;
    if (enabled) {
        SDL_EnableScreenSaver();
    } else {
        SDL_DisableScreenSaver();
    }
}

void HideCursor() {
    if (VideoStarted) SDL_ShowCursor(SDL_DISABLE);
}

uint32_t ReadMilliseconds() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void SleepMilliseconds(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void CloseScreen() {
    if (VideoStarted) SDL_Quit();
    VideoStarted = false;
}
