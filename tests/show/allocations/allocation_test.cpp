// The frame loop allocates nothing: every scene, a few hundred passes each over ticks across its
// length, counted through a replaced global operator new. A program of its own, since the
// replacement holds for everything linked into it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "show/timeline.h"
#include "show_fixture.h"

namespace {
std::atomic<bool> Counting{false};
std::atomic<long> Allocations{0};

void* Allocate(std::size_t size) {
    if (Counting.load(std::memory_order_relaxed)) Allocations.fetch_add(1, std::memory_order_relaxed);
    if (size == 0) size = 1;
    void* p = std::malloc(size);
    if (p == nullptr) std::abort();
    return p;
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
    if (Counting.load(std::memory_order_relaxed)) Allocations.fetch_add(1, std::memory_order_relaxed);
    const std::size_t a = static_cast<std::size_t>(alignment);
    void* p = std::aligned_alloc(a, (size + a - 1) / a * a);
    if (p == nullptr) std::abort();
    return p;
}
}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return AllocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return AllocateAligned(size, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

TEST_F(ShowTest, ScenePassesAllocateNothing) {
    // Ticks the passes spread over, scene by scene in show order.
    const int lengths[ShowSceneCount] = {1100, 1600, 900, 700, 1000, 1750, 600, 400};
    constexpr int passes = 300;
    // The test double keeps a copy of the first frame it is shown; that, and nothing of the
    // show, allocates on the first pass.
    RunPass(SceneIntroLogo, 0);
    // The check's own allocation counter must work.
    Counting = true;
    delete new int(1);
    Counting = false;
    ASSERT_EQ(Allocations.exchange(0), 1);
    for (int i = 0; i < ShowSceneCount; i++) {
        Counting = true;
        for (int k = 0; k < passes; k++) {
            SceneTime = k * lengths[i] / passes;
            ShowScenes[i].routine();
        }
        Counting = false;
        EXPECT_EQ(Allocations.exchange(0), 0) << ShowScenes[i].name;
    }
}

}  // namespace
