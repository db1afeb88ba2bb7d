// core/processor.h: what the processor offers to the routines with a fast path, and the
// switchboard that says which path each of them takes.
#pragma once
#include <cstdint>
#include <type_traits>

#include "core/simd.h"

// The routines that mix colours use the packed unit's arithmetic (a biased formula, see
// CrossFade) rather than the plain one. True from the start on every machine, whatever the
// processor: the packed results are the show's look, and the portable code gives them where
// there is no packed unit. Only the tests of the plain formula set it false (tests/common).
extern bool MmxAvailable;

// Called where floating-point work follows routines that may have run a packed path. Our packed
// paths use vector registers that the floating-point unit does not share, so there is no state
// to hand back; the call marks the places where the order matters.
inline void LeavePackedState() {}

// The widest tier this build and the processor offer, with the system saving the registers
// (SSE2 on every x86-64; AVX2; AVX-512 F, BW and VL). wasm128 in a WebAssembly build with its
// vectors, portable when the build has no fast path (core/simd.h). The processor is asked once.
SimdTier ProcessorSimdTier();

// "portable", "sse2", "avx2", "avx512", "wasm128".
const char* SimdTierName(SimdTier tier);

// The tier named by text (a name of SimdTierName, any letter case); false, tier unchanged, for
// any other text.
bool ParseSimdTier(const char* text, SimdTier& tier);

// The cap the environment variable YRD_SIMD names (a name of SimdTierName); avx512 (no cap) when
// it is unset or empty. *valid (when given) is false when it names no tier; the cap is then
// avx512. A cap limits the width (TierRank): sse2 and wasm128 are the same cap.
SimdTier SimdCapFromEnvironment(bool* valid = nullptr);

// The kernels: the routines with fast paths.
enum class Kernel : uint8_t {
    CrossFade,     // effects/post_effects: CrossFade
    MaskWipe,      // effects/post_effects: MaskWipe
    BoxFilter,     // effects/post_effects: BoxFilterLine
    WarpGrid,      // effects/post_effects: DrawWarpGrid, DrawWarpCells
    SpriteRows,    // effects/sprite: the keyed, added and zoomed rows of DrawSprite
    FaceSort,      // geometry/face_sort: SortFaces' back-face and view tests, and its key masks
    Transform,     // geometry/transform: TransformMesh's vertices and box test
    TextureSpans,  // raster/fillers_textured*: the edges and spans of modes 5, 6, 7, 9, 100, 101, 666
};
constexpr int32_t KernelCount = 8;

constexpr uint8_t TierBit(SimdTier t) { return static_cast<uint8_t>(1u << static_cast<int32_t>(t)); }

// The tiers this build has code for.
constexpr uint8_t BuiltTiers = TierBit(SimdTier::Portable)
#if defined(YRD_SIMD_X86)
                               | TierBit(SimdTier::Sse2) | TierBit(SimdTier::Avx2) | TierBit(SimdTier::Avx512)
#endif
#if defined(YRD_SIMD_WASM)
                               | TierBit(SimdTier::Wasm128)
#endif
    ;

// A kernel routine's table by tier. Written once for every build with Tiers, each entry marked
// with the build it needs (core/simd.h):
//   constexpr auto CrossFadeByTier = Tiers<CrossFadeRows>(CrossFadePortable,
//       YRD_X86(CrossFadeRows_sse2), YRD_X86(CrossFadeRows_avx2), nullptr, YRD_WASM(...));
template <typename Routine>
struct TierTable {
    Routine* byTier[SimdTierCount];  // every tier's routine: a tier without one holds its
                                     // NarrowerTier's, down to the portable one
    uint8_t tiers;                   // bit t (TierBit): the table has a routine of its own for t
};

// The table of the routines given in SimdTier order (portable, sse2, avx2, avx512, wasm128),
// nullptr for a tier the kernel lacks or the build leaves out; the portable one is required.
// Which tiers are missing is read from the arguments' types (nullptr's own type), not from their
// values: GCC with UndefinedBehaviorSanitizer takes no routine's address compared with null for a
// constant.
template <typename Routine, typename Sse2, typename Avx2, typename Avx512, typename Wasm128>
constexpr TierTable<Routine> Tiers(Routine* portable, Sse2 sse2, Avx2 avx2, Avx512 avx512, Wasm128 wasm128) {
    constexpr bool has[SimdTierCount] = {true, !std::is_null_pointer_v<Sse2>, !std::is_null_pointer_v<Avx2>,
                                         !std::is_null_pointer_v<Avx512>, !std::is_null_pointer_v<Wasm128>};
    TierTable<Routine> table{{portable, sse2, avx2, avx512, wasm128}, 0};
    for (int32_t t = 0; t < SimdTierCount; ++t)
        if (has[t]) table.tiers |= TierBit(static_cast<SimdTier>(t));
    // Narrower tiers come first in SimdTier order but for wasm128, whose narrower one is first.
    for (int32_t t = 0; t < SimdTierCount; ++t)
        if (!has[t]) table.byTier[t] = table.byTier[static_cast<int32_t>(NarrowerTier(static_cast<SimdTier>(t)))];
    return table;
}

// The tiers of each kernel (bit t for SimdTier t, the portable one always), in Kernel order: the
// switchboard's only record of them, and each kernel's module checks with KernelTiersAre that its
// tables agree, so a routine added to a table (or taken out) without its bit here does not build.
constexpr uint8_t KernelTiers[KernelCount] = {
    0b00111,  // CrossFade: portable, sse2, avx2 (wasm128 takes the portable code, vectorised there)
    0b10011,  // MaskWipe: portable, sse2, wasm128
    0b10111,  // BoxFilter: portable, sse2, avx2, wasm128
    0b11111,  // WarpGrid: every tier
    0b10111,  // SpriteRows: portable, sse2, avx2, wasm128
    0b10111,  // FaceSort: portable, sse2, avx2, wasm128
    0b00101,  // Transform: portable, avx2
    0b11011,  // TextureSpans: portable, sse2, avx512, wasm128
};

// True when tableTiers (the union of a kernel's tables' tiers) are the kernel's KernelTiers
// among the tiers the build has; for static_assert in the kernel's module.
constexpr bool KernelTiersAre(Kernel kernel, uint8_t tableTiers) {
    return tableTiers == (KernelTiers[static_cast<int32_t>(kernel)] & BuiltTiers);
}

struct KernelChoice {
    const char* name;  // as printed: "cross-fade"
    SimdTier chosen;   // the tier it takes: its widest up to the cap and ProcessorSimdTier()
};

// The switchboard: every kernel's tier, filled by SelectKernels. Until the first call each
// kernel takes its portable path.
extern KernelChoice Kernels[KernelCount];

// Fills Kernels for the tiers up to cap's width (TierRank). The program calls it once at
// start-up with SimdCapFromEnvironment(); tests and benchmarks call it again to run the
// narrower paths.
void SelectKernels(SimdTier cap);

inline SimdTier KernelTier(Kernel kernel) { return Kernels[static_cast<int32_t>(kernel)].chosen; }

// The routine of a kernel's table that the switchboard chose.
template <typename Routine>
inline Routine* ChosenRoutine(Kernel kernel, const TierTable<Routine>& table) {
    return table.byTier[static_cast<int32_t>(KernelTier(kernel))];
}

// One line naming every kernel's tier, "cross-fade avx2, mask-wipe sse2, ..." (at most size - 1
// characters and the terminating zero).
void FormatKernelTiers(char* out, int32_t size);
