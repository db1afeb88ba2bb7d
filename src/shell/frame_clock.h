// shell/frame_clock.h: the fixed-rate tick clock and its drawing thread.
#pragma once
#include <atomic>
#include <cstdint>

using ClockCallback = void (*)();

extern int32_t TickRate;                         // ticks per second (60)
extern uint32_t LastTickTime;                    // ms; time up to which ticks were issued
extern std::atomic<ClockCallback> TickCallback;  // once per tick while TickEnabled
extern std::atomic<ClockCallback> DrawCallback;  // once per pass while DrawEnabled; scenes replace it
extern std::atomic<bool> TickEnabled;
extern std::atomic<bool> DrawEnabled;
extern int32_t TickCount;  // ticks since StartFrameClock; read by others only after the stop
extern bool ClockRunning;  // the thread was started; main thread only

void InitFrameClock();
void StartFrameClock(int32_t rate);
// The clock as StartFrameClock starts it, with no thread: where there is only one thread (a web
// page), the caller runs one RunClockPass per animation frame instead. StopFrameClock still ends
// it: a pass after the stop issues nothing.
void StartFrameClockWithoutThread(int32_t rate);
// Stops the thread between two callbacks and joins it; afterwards no callback runs.
void StopFrameClock();

// Milliseconds between two passes beyond which the clock counts the time as a pause: no ticks
// are issued for it and the ticks go on from the pass's time.
constexpr int32_t MaxTickGap = 60000;

// One pass of the clock loop at millisecond time now: the due ticks, then one draw. The thread
// calls it with the system clock; tests call it with their own.
void RunClockPass(uint32_t now);
