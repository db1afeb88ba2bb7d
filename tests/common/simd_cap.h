// The processor's switches for the scope of a test, put back when the scope ends:
// - SimdCapScope: the fast paths' tier. The switchboard is filled for a cap, and filled again for
//   the environment's cap (YRD_SIMD, or none) afterwards. A cap above the processor's widest tier
//   runs that widest tier. A loop's counter walks every tier: SimdCapScope cap(trial) takes the
//   cap trial % 4 (0 portable .. 3 the widest: in a WebAssembly build 1 to 3 are all wasm128).
// - MmxScope: the packed formula of the colour mixing routines (MmxAvailable) on or off.
#pragma once
#include "core/processor.h"

struct SimdCapScope {
    explicit SimdCapScope(SimdTier cap) { SelectKernels(cap); }
    explicit SimdCapScope(int cap) { SelectKernels(static_cast<SimdTier>(cap % 4)); }
    ~SimdCapScope() { SelectKernels(SimdCapFromEnvironment()); }
    // Another cap within the same scope.
    void Select(SimdTier cap) { SelectKernels(cap); }
    SimdCapScope(const SimdCapScope&) = delete;
    SimdCapScope& operator=(const SimdCapScope&) = delete;
};

struct MmxScope {
    bool saved = MmxAvailable;
    explicit MmxScope(bool on) { MmxAvailable = on; }
    ~MmxScope() { MmxAvailable = saved; }
    MmxScope(const MmxScope&) = delete;
    MmxScope& operator=(const MmxScope&) = delete;
};
