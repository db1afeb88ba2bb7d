// core/processor.cpp: the processor's tier and the switchboard.
#include "core/processor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Chooses the unit size FastMove and FastClear use; it starts true and nothing here changes it.
bool MmxAvailable = true;

// Every kernel starts at the portable tier until SelectKernels replaces each choice.
KernelChoice Kernels[KernelCount] = {
    {"cross-fade", SimdTier::Portable},  {"mask-wipe", SimdTier::Portable},
    {"box-filter", SimdTier::Portable},  {"warp-grid", SimdTier::Portable},
    {"sprite-rows", SimdTier::Portable}, {"face-sort", SimdTier::Portable},
    {"transform", SimdTier::Portable},   {"texture-spans", SimdTier::Portable},
};

// x86 builds ask the processor once, on first call, and keep the answer: no AVX2 gives SSE2, and
// AVX-512 needs the F, BW and VL extensions together, else AVX2.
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
#elif defined(YRD_SIMD_WASM)
    // A build with WebAssembly's vectors loads only where the browser has them.
    return SimdTier::Wasm128;
#else
    return SimdTier::Portable;
#endif
}

// Indexed by SimdTier's value, so the order must follow the enum's; the assert keeps the count
// equal.
static const char* const TierNames[] = {"portable", "sse2", "avx2", "avx512", "wasm128"};
static_assert(sizeof TierNames / sizeof TierNames[0] == SimdTierCount);

const char* SimdTierName(SimdTier tier) { return TierNames[static_cast<int32_t>(tier)]; }

// Matches a whole name only: each character must equal the name's or be its uppercase ASCII
// letter, so "AVX2" and "avx2" both give avx2, while "avx" or "avx22" fail. tier is written only
// on success.
bool ParseSimdTier(const char* text, SimdTier& tier) {
    for (int32_t i = 0; i < SimdTierCount; ++i) {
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

// An unset or empty YRD_SIMD caps nothing (Avx512); an unreadable value also gives Avx512 but sets
// *valid false.
SimdTier SimdCapFromEnvironment(bool* valid) {
    SimdTier cap = SimdTier::Avx512;
    const char* text = std::getenv("YRD_SIMD");
    const bool ok = text == nullptr || text[0] == '\0' || ParseSimdTier(text, cap);
    if (valid != nullptr) *valid = ok;
    return ok ? cap : SimdTier::Avx512;
}

void SelectKernels(SimdTier cap) {
    // The processor's own tier of the cap's width: x86 tiers are their own ranks, a wasm128
    // processor has no tier past its rank 1.
    const SimdTier processor = ProcessorSimdTier();
    // Narrows the processor's tier step by step until its rank is no greater than the cap's.
    SimdTier top = processor;
    while (TierRank(top) > TierRank(cap)) top = NarrowerTier(top);
    for (int32_t i = 0; i < KernelCount; ++i) {
        SimdTier t = top;
        while (t != SimdTier::Portable && (KernelTiers[i] & TierBit(t)) == 0) t = NarrowerTier(t);
        Kernels[i].chosen = t;
    }
}

// Writes entries such as "cross-fade avx2, mask-wipe sse2"; snprintf reports the full length even
// when it truncates, so used may pass size - 1, and the loop then stops.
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
