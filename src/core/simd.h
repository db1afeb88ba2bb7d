// core/simd.h: the instruction sets this build may use for its fast paths, and the names of the
// tiers those paths come in.
#pragma once
#include <cstdint>

// YRD_SIMD_X86: the x86-64 paths (SSE2, AVX2, AVX-512 BW and VL) are built in. Set for x86-64
// with GCC or Clang unless the build asked for the portable code alone (CMake's -DYRD_SIMD=OFF
// defines YRD_SIMD_PORTABLE); off on every other target (aarch64, wasm32), which then builds
// without a single x86 header. Each path past SSE2 is compiled for its own instructions and
// taken only where the processor has them (core/processor.h), so the program runs on any x86-64.
#if defined(__x86_64__) && defined(__GNUC__) && defined(__SSE2__) && !defined(YRD_SIMD_PORTABLE)
#define YRD_SIMD_X86 1
// The routines of the 256-bit tier (AVX2) and of the 512-bit tier (AVX-512 F, BW and VL with
// AVX2), compiled for those instructions whatever the rest of the build is compiled for.
#define YRD_TARGET_AVX2 __attribute__((target("avx2")))
#define YRD_TARGET_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512vl")))
#endif

// YRD_SIMD_WASM: a WebAssembly build with its 128-bit vectors (emscripten's -msimd128 -msse2):
// the wasm128 tier is built in. Such a build runs only where the browser has those vectors; the
// page loads the plain build elsewhere.
#if defined(__wasm_simd128__) && defined(__SSE2__) && !defined(YRD_SIMD_PORTABLE)
#define YRD_SIMD_WASM 1
#endif

// YRD_SIMD_SSE2: the SSE2 tier's routines are built: for the sse2 tier on x86-64, and for the
// wasm128 tier's kernels that take them as they are, through emscripten's SSE2 header (each of
// its operations one or a few WebAssembly vector instructions, with the same results).
#if defined(YRD_SIMD_X86) || defined(YRD_SIMD_WASM)
#define YRD_SIMD_SSE2 1
#endif

// The tiers of the fast paths: every tier gives exactly the portable code's pixels and numbers.
// sse2, avx2 and avx512 each extend the one before; wasm128 is WebAssembly's 128-bit tier, beside
// sse2 in width.
enum class SimdTier : uint8_t { Portable, Sse2, Avx2, Avx512, Wasm128 };
constexpr int32_t SimdTierCount = 5;

// The tier a routine of tier t falls back to when a kernel has none of t: each x86 tier the one
// before it, wasm128 the portable one.
constexpr SimdTier NarrowerTier(SimdTier t) {
    switch (t) {
        case SimdTier::Avx512: return SimdTier::Avx2;
        case SimdTier::Avx2: return SimdTier::Sse2;
        default: return SimdTier::Portable;
    }
}

// A tier's vector width as a rank: 0 portable, 1 the 128-bit tiers, 2 avx2, 3 avx512. A cap
// (YRD_SIMD) limits the rank, so one cap names the same width on x86 and in a browser.
constexpr int32_t TierRank(SimdTier t) { return t == SimdTier::Wasm128 ? 1 : static_cast<int32_t>(t); }

// The entries of a kernel's table by tier (core/processor.h, Tiers): the routine where the build
// has the tier's code, else nullptr, so that every table is written once for every build.
#if defined(YRD_SIMD_X86)
#define YRD_X86(routine) (routine)
#else
#define YRD_X86(routine) nullptr
#endif
#if defined(YRD_SIMD_WASM)
#define YRD_WASM(routine) (routine)
#else
#define YRD_WASM(routine) nullptr
#endif
