// core/processor.h: what the processor offers to the routines with a fast path, and the
// switchboard that says which path each of them takes.
#pragma once
#include <cstdint>

#include "core/simd.h"

// The routines that mix colours use the packed unit's arithmetic (a biased formula, see
// CrossFade) rather than the plain one. Set at start-up on every machine, whatever the processor:
// the packed results are the show's look, and the portable code gives them where there is no
// packed unit. False until then; tests assign it to run both formulas.
extern bool MmxAvailable;

// Called where floating-point work follows routines that may have run a packed path. Our packed
// paths use vector registers that the floating-point unit does not share, so there is no state
// to hand back; the call marks the places where the order matters.
inline void LeavePackedState() {}

// The widest tier this build and the processor offer, with the system saving the registers
// (SSE2 on every x86-64; AVX2; AVX-512 F, BW and VL). Portable when the build has no x86 paths
// (core/simd.h). The processor is asked once.
SimdTier ProcessorSimdTier();

// "portable", "sse2", "avx2", "avx512".
const char* SimdTierName(SimdTier tier);

// The tier named by text (a name of SimdTierName, any letter case); false, tier unchanged, for
// any other text.
bool ParseSimdTier(const char* text, SimdTier& tier);

// The cap the environment variable YRD_SIMD names (portable, sse2, avx2 or avx512); avx512 (no
// cap) when it is unset or empty. *valid (when given) is false when it names no tier; the cap is
// then avx512.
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
    TextureSpans,  // raster/fillers_textured_*: the spans of modes 5, 6, 7, 9, 100, 101 and 666
    RasterEdges,   // raster/edges_sse2.h: the packed edge and span steps of those modes' fillers
};
constexpr int32_t KernelCount = 9;

struct KernelChoice {
    const char* name;  // as printed: "cross-fade"
    uint8_t tiers;     // the tiers it has: bit t for SimdTier t (the portable one always)
    SimdTier chosen;   // the tier it takes: its widest up to the cap and ProcessorSimdTier()
};

// The switchboard: every kernel's tier, filled by SelectKernels. Until the first call each
// kernel takes its portable path.
extern KernelChoice Kernels[KernelCount];

// Fills Kernels for the tiers up to cap. The program calls it once at start-up with
// SimdCapFromEnvironment(); tests and benchmarks call it again to run the narrower paths.
void SelectKernels(SimdTier cap);

inline SimdTier KernelTier(Kernel kernel) { return Kernels[static_cast<int32_t>(kernel)].chosen; }

// The routine of a kernel's table by tier that the switchboard chose. The table has an entry for
// every tier: a tier the kernel lacks (or the build leaves out) holds the next narrower one's.
template <typename Routine>
inline Routine* ChosenRoutine(Kernel kernel, Routine* const (&byTier)[SimdTierCount]) {
    return byTier[static_cast<int32_t>(KernelTier(kernel))];
}

// One line naming every kernel's tier, "cross-fade avx2, mask-wipe sse2, ..." (at most size - 1
// characters and the terminating zero).
void FormatKernelTiers(char* out, int32_t size);
