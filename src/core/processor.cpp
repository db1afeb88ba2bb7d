// core/processor.cpp: the processor's tier and the switchboard.
#include "core/processor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

bool MmxAvailable = false;

// The tiers each kernel has, one bit per tier (bit 0 portable .. bit 3 AVX-512).
constexpr uint8_t P = 1, S = 2, A2 = 4, A5 = 8;

KernelChoice Kernels[KernelCount] = {
    {"cross-fade", P | S | A2, SimdTier::Portable},  {"mask-wipe", P | S, SimdTier::Portable},
    {"box-filter", P | S | A2, SimdTier::Portable},  {"warp-grid", P | S | A2 | A5, SimdTier::Portable},
    {"sprite-rows", P | S | A2, SimdTier::Portable}, {"face-sort", P | S | A2, SimdTier::Portable},
    {"transform", P | A2, SimdTier::Portable},       {"texture-spans", P | S | A5, SimdTier::Portable},
    {"raster-edges", P | S, SimdTier::Portable},
};

SimdTier ProcessorSimdTier() {
#if defined(YRD_SIMD_X86)
    static const SimdTier tier = [] {
        if (!__builtin_cpu_supports("avx2")) return SimdTier::Sse2;
        if (!__builtin_cpu_supports("avx512f") || !__builtin_cpu_supports("avx512bw") ||
            !__builtin_cpu_supports("avx512vl"))
            return SimdTier::Avx2;
        return SimdTier::Avx512;
    }();
    return tier;
#else
    return SimdTier::Portable;
#endif
}

static const char* const TierNames[] = {"portable", "sse2", "avx2", "avx512"};

const char* SimdTierName(SimdTier tier) { return TierNames[static_cast<int32_t>(tier)]; }

bool ParseSimdTier(const char* text, SimdTier& tier) {
    for (int32_t i = 0; i < 4; ++i) {
        const char* name = TierNames[i];
        size_t k = 0;
        while (name[k] != '\0' && text[k] != '\0' && (text[k] == name[k] || text[k] - 'A' + 'a' == name[k]))
            ++k;
        if (name[k] == '\0' && text[k] == '\0') {
            tier = static_cast<SimdTier>(i);
            return true;
        }
    }
    return false;
}

SimdTier SimdCapFromEnvironment(bool* valid) {
    SimdTier cap = SimdTier::Avx512;
    const char* text = std::getenv("YRD_SIMD");
    const bool ok = text == nullptr || text[0] == '\0' || ParseSimdTier(text, cap);
    if (valid != nullptr) *valid = ok;
    return ok ? cap : SimdTier::Avx512;
}

void SelectKernels(SimdTier cap) {
    const SimdTier processor = ProcessorSimdTier();
    const int32_t top = static_cast<int32_t>(cap < processor ? cap : processor);
    for (KernelChoice& k : Kernels) {
        int32_t t = top;
        while (t > 0 && (k.tiers & (1u << t)) == 0) --t;
        k.chosen = static_cast<SimdTier>(t);
    }
}

void FormatKernelTiers(char* out, int32_t size) {
    if (size <= 0) return;
    out[0] = '\0';
    int32_t used = 0;
    for (int32_t i = 0; i < KernelCount && used < size - 1; ++i) {
        const int n = std::snprintf(out + used, static_cast<size_t>(size - used), "%s%s %s",
                                    i == 0 ? "" : ", ", Kernels[i].name, SimdTierName(Kernels[i].chosen));
        if (n < 0) break;
        used += n;
    }
}
