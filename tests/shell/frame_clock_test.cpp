#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/screen_null.h"
#include "shell/frame_clock.h"

namespace {

int Ticks = 0;
int Draws = 0;
uint32_t* FakeNow = nullptr;
uint32_t DrawCost = 0;  // ms the fake clock moves during each draw

void CountTick() { Ticks++; }
void CountDraw() {
    Draws++;
    if (FakeNow != nullptr) *FakeNow += DrawCost;
}

void StartAt(uint32_t now) {
    InitFrameClock();
    TickRate = 60;
    LastTickTime = now;
    Ticks = 0;
    Draws = 0;
    DrawCost = 0;
    TickCallback.store(CountTick);
    DrawCallback.store(CountDraw);
}

}  // namespace

TEST(RunClockPass, SlowDrawIssuesABurstAndCarriesNoTimeLost) {
    uint32_t now = 1000;
    FakeNow = &now;
    StartAt(now);
    TickEnabled = true;
    DrawEnabled = true;
    DrawCost = 100;
    RunClockPass(now);  // no tick due yet; the draw takes 100 ms
    EXPECT_EQ(Ticks, 0);
    EXPECT_EQ(Draws, 1);
    RunClockPass(now);
    EXPECT_EQ(Ticks, 6);  // 100 x 60 div 1000
    EXPECT_EQ(TickCount, 6);
    EXPECT_EQ(LastTickTime, 1100u);
    FakeNow = nullptr;
}

TEST(RunClockPass, TenMillisecondStepsFollowTheArithmetic) {
    StartAt(0);
    TickEnabled = true;
    // (elapsed, ticks issued in that pass, LastTickTime after it)
    const struct {
        uint32_t now;
        int ticks;
        uint32_t last;
    } passes[] = {{10, 0, 0},  {20, 1, 16}, {30, 0, 16}, {40, 1, 32}, {50, 1, 48},
                  {60, 0, 48}, {70, 1, 64}, {80, 0, 64}, {90, 1, 80}, {100, 1, 96}};
    for (const auto& p : passes) {
        const int before = Ticks;
        RunClockPass(p.now);
        EXPECT_EQ(Ticks - before, p.ticks) << "at " << p.now;
        EXPECT_EQ(LastTickTime, p.last) << "at " << p.now;
    }
}

TEST(RunClockPass, CountsTicksWithoutCallbacksWhileDisabled) {
    StartAt(0);
    RunClockPass(1000);
    EXPECT_EQ(TickCount, 60);
    EXPECT_EQ(Ticks, 0);
    EXPECT_EQ(Draws, 0);
    EXPECT_EQ(LastTickTime, 1000u);
}

TEST(RunClockPass, SurvivesTheWrapOfTheMillisecondCount) {
    StartAt(4294967295u - 10);
    TickEnabled = true;
    RunClockPass(40);  // 51 ms later across the wrap
    EXPECT_EQ(Ticks, 3);
    EXPECT_EQ(LastTickTime, static_cast<uint32_t>(4294967295u - 10 + 50));
    RunClockPass(4294967295u - 10);  // a clock reading from before: nothing is due
    EXPECT_EQ(Ticks, 3);
}

// A gap over a minute is a pause (a process held, a machine asleep): no burst of the ticks
// missed, and the ticks go on from the pass's time. Held past 2^31 ms the gap once came out
// negative and no tick came for another 24.9 days.
TEST(RunClockPass, APauseOverAMinuteRestartsTheTicksFromNow) {
    const struct {
        uint32_t gap;
        int ticks;  // in the pass after the gap
    } cases[] = {{60000, 3600}, {60001, 0}, {3600000, 0}, {2147483648u + 5, 0}, {4294967295u - 60001, 0}};
    for (const auto& c : cases) {
        const uint32_t start = 5000;
        StartAt(start);
        TickEnabled = true;
        RunClockPass(start + c.gap);
        EXPECT_EQ(Ticks, c.ticks) << c.gap;
        EXPECT_EQ(LastTickTime, start + c.gap) << c.gap;
        RunClockPass(start + c.gap + 17);  // and the next tick 17 ms on, as after a start
        EXPECT_EQ(Ticks, c.ticks + 1) << c.gap;
    }
}

// Ticks issued one at a time come 16 ms apart: 62.5 a second, never more than due.
TEST(RunClockPass, SingleTicksCome16MillisecondsApart) {
    StartAt(0);
    for (uint32_t now = 1; now <= 16000; now++) RunClockPass(now);
    EXPECT_EQ(TickCount, 999);  // the thousandth is due at 16,017 ms
    EXPECT_EQ(LastTickTime, 15984u);
}

namespace {
std::atomic<int> ThreadedDraws{0};
std::atomic<int> ThreadedTicks{0};
void ThreadedTick() { ThreadedTicks++; }
void ThreadedDraw() { ThreadedDraws++; }
}  // namespace

TEST(FrameClockThreaded, StopEndsAllCallbacks) {
    ResetNullScreen();
    InitFrameClock();
    TickCallback.store(ThreadedTick);
    DrawCallback.store(ThreadedDraw);
    StartFrameClock(60);
    EXPECT_TRUE(ClockRunning);
    // Waits for what the clock thread does rather than for fixed times, so a loaded machine
    // that leaves the thread unscheduled for a while only makes the test slower.
    const auto waitFor = [](auto done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(ThreadedDraws.load(), 0);  // counting only
    TickEnabled = true;
    DrawEnabled = true;
    waitFor([] { return ThreadedDraws.load() > 0 && ThreadedTicks.load() > 0; });
    StopFrameClock();
    const int draws = ThreadedDraws.load();
    const int ticks = ThreadedTicks.load();
    EXPECT_GT(draws, 0);
    // Ticks before the enable are counted too, when the thread ran before it; on a loaded
    // machine it may not have, so only the order holds here (CountsTicksWithoutCallbacksWhile-
    // Disabled pins the counting itself).
    EXPECT_GE(TickCount, ticks);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(ThreadedDraws.load(), draws);
    EXPECT_EQ(ThreadedTicks.load(), ticks);
}
