#include "core/processor.h"

#include <gtest/gtest.h>

#include <string>

namespace {
void Portable() {}
void Sse2() {}
void Avx2() {}
void Avx512() {}
void Wasm128() {}
}  // namespace

TEST(Tiers, AMissingTierTakesItsNarrowerOnesRoutine) {
    using R = void();
    R* const p = Portable;
    const struct {
        TierTable<R> table;
        R* want[SimdTierCount];
        uint8_t tiers;
    } cases[] = {
        {Tiers<R>(p, nullptr, nullptr, nullptr, nullptr), {p, p, p, p, p}, 0b00001},
        {Tiers<R>(p, Sse2, nullptr, nullptr, nullptr), {p, Sse2, Sse2, Sse2, p}, 0b00011},
        {Tiers<R>(p, nullptr, Avx2, nullptr, Wasm128), {p, p, Avx2, Avx2, Wasm128}, 0b10101},
        {Tiers<R>(p, Sse2, nullptr, Avx512, nullptr), {p, Sse2, Sse2, Avx512, p}, 0b01011},
        {Tiers<R>(p, Sse2, Avx2, Avx512, Wasm128), {p, Sse2, Avx2, Avx512, Wasm128}, 0b11111},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].table.tiers, cases[i].tiers) << "case " << i;
        for (int32_t t = 0; t < SimdTierCount; ++t)
            EXPECT_EQ(cases[i].table.byTier[t], cases[i].want[t]) << "case " << i << " tier " << t;
    }
}

TEST(ParseSimdTier, TakesEveryNameInAnyCaseAndNothingElse) {
    const struct {
        const char* text;
        bool ok;
        SimdTier want;
    } cases[] = {
        {"portable", true, SimdTier::Portable},
        {"SSE2", true, SimdTier::Sse2},
        {"Avx2", true, SimdTier::Avx2},
        {"avx512", true, SimdTier::Avx512},
        {"wasm128", true, SimdTier::Wasm128},
        {"WASM128", true, SimdTier::Wasm128},
        {"sse", false, SimdTier::Avx2},
        {"avx5122", false, SimdTier::Avx2},
        {"", false, SimdTier::Avx2},
        {"wasm", false, SimdTier::Avx2},
    };
    for (const auto& c : cases) {
        SimdTier tier = SimdTier::Avx2;
        EXPECT_EQ(ParseSimdTier(c.text, tier), c.ok) << c.text;
        EXPECT_EQ(tier, c.want) << c.text;
    }
    for (int32_t t = 0; t < SimdTierCount; ++t) {
        SimdTier back = SimdTier::Portable;
        EXPECT_TRUE(ParseSimdTier(SimdTierName(static_cast<SimdTier>(t)), back));
        EXPECT_EQ(static_cast<int32_t>(back), t);
    }
}

// Under every cap each kernel takes the widest of its own tiers that fits the cap's width and
// the processor: never a tier it lacks, never one past the cap.
TEST(SelectKernels, EachKernelTakesItsWidestTierWithinTheCap) {
    const SimdTier processor = ProcessorSimdTier();
    for (SimdTier cap :
         {SimdTier::Portable, SimdTier::Sse2, SimdTier::Avx2, SimdTier::Avx512, SimdTier::Wasm128}) {
        SelectKernels(cap);
        for (int32_t k = 0; k < KernelCount; ++k) {
            const SimdTier chosen = Kernels[k].chosen;
            SCOPED_TRACE(std::string(Kernels[k].name) + " under " + SimdTierName(cap));
            EXPECT_NE(KernelTiers[k] & BuiltTiers & TierBit(chosen), 0);
            EXPECT_LE(TierRank(chosen), TierRank(cap));
            // No wider tier of the kernel's would have fitted.
            for (SimdTier t = processor; t != chosen; t = NarrowerTier(t)) {
                if (TierRank(t) <= TierRank(cap)) {
                    EXPECT_EQ(KernelTiers[k] & TierBit(t), 0) << SimdTierName(t);
                }
            }
        }
    }
    SelectKernels(SimdCapFromEnvironment());
}

// A build with WebAssembly's vectors runs only where they are, so its widest tier is wasm128;
// the plain builds of other processors have no tier past the portable one but x86's.
TEST(ProcessorSimdTier, IsTheBuildsOwn) {
#if defined(YRD_SIMD_WASM)
    EXPECT_EQ(ProcessorSimdTier(), SimdTier::Wasm128);
#elif defined(YRD_SIMD_X86)
    EXPECT_NE(TierBit(ProcessorSimdTier()) &
                  (TierBit(SimdTier::Sse2) | TierBit(SimdTier::Avx2) | TierBit(SimdTier::Avx512)),
              0);
#else
    EXPECT_EQ(ProcessorSimdTier(), SimdTier::Portable);
#endif
}
