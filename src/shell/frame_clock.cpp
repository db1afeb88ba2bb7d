// shell/frame_clock.cpp: the fixed-rate tick clock; its thread draws as often as it can.
#include "shell/frame_clock.h"

#include <thread>

#include "platform/screen.h"

int32_t TickRate = 60;
uint32_t LastTickTime = 0;
std::atomic<ClockCallback> TickCallback{nullptr};
std::atomic<ClockCallback> DrawCallback{nullptr};
std::atomic<bool> TickEnabled{false};
std::atomic<bool> DrawEnabled{false};
int32_t TickCount = 0;
bool ClockRunning = false;

static std::atomic<bool> StopRequested{false};
// Never destroyed: an exit while the thread runs must not end in std::terminate.
static std::thread* ClockThread = nullptr;

void InitFrameClock() {
    TickCount = 0;
    TickEnabled.store(false);
    DrawEnabled.store(false);
}

void RunClockPass(uint32_t now) {
    // The difference is taken in wrapping 32-bit arithmetic, so the millisecond count may roll
    // over. A gap longer than MaxTickGap either way is a pause (the process held, the machine
    // asleep) or a clock set anew: the ticks start again from now, without a burst of the ticks
    // missed and without waiting for a clock that went back to catch up.
    const int32_t elapsed = static_cast<int32_t>(now - LastTickTime);
    if (elapsed > MaxTickGap || elapsed < -MaxTickGap) LastTickTime = now;
    const int64_t due = elapsed > MaxTickGap ? 0 : static_cast<int64_t>(elapsed) * TickRate / 1000;
    if (due > 0) {
        for (int64_t i = 0; i < due; i++) {
            if (StopRequested.load(std::memory_order_acquire)) return;
            if (TickEnabled.load(std::memory_order_acquire)) {
                const ClockCallback tick = TickCallback.load(std::memory_order_acquire);
                if (tick != nullptr) tick();
            }
            TickCount = static_cast<int32_t>(static_cast<uint32_t>(TickCount) + 1u);
        }
        // The remainder not yet turned into ticks is carried over: no tick is ever lost.
        LastTickTime += static_cast<uint32_t>(due * 1000 / TickRate);
    }
    if (StopRequested.load(std::memory_order_acquire)) return;
    if (DrawEnabled.load(std::memory_order_acquire)) {
        const ClockCallback draw = DrawCallback.load(std::memory_order_acquire);
        if (draw != nullptr) draw();
    }
}

static void ClockThreadMain() {
    while (!StopRequested.load(std::memory_order_acquire)) RunClockPass(ReadMilliseconds());
}

void StartFrameClockWithoutThread(int32_t rate) {
    TickRate = rate;
    LastTickTime = ReadMilliseconds();
    StopRequested.store(false);
    ClockRunning = true;
}

void StartFrameClock(int32_t rate) {
    StartFrameClockWithoutThread(rate);
    ClockThread = new std::thread(ClockThreadMain);
}

void StopFrameClock() {
    StopRequested.store(true, std::memory_order_release);
    if (ClockThread != nullptr && ClockThread->joinable()) ClockThread->join();
}
