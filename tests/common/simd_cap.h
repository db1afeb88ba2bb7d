// The fast paths' tier for the scope of a test: the switchboard filled for a cap, and filled
// again for the environment's cap (YRD_SIMD, or none) afterwards. A cap above the processor's
// widest tier runs that widest tier.
#pragma once
#include "core/processor.h"

struct SimdCapScope {
    explicit SimdCapScope(SimdTier cap) { SelectKernels(cap); }
    explicit SimdCapScope(int cap) { SelectKernels(static_cast<SimdTier>(cap % 4)); }
    ~SimdCapScope() { SelectKernels(SimdCapFromEnvironment()); }
    SimdCapScope(const SimdCapScope&) = delete;
    SimdCapScope& operator=(const SimdCapScope&) = delete;
};
