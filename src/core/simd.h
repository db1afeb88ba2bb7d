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

// The tiers of the fast paths, each a superset of the one before: every tier gives exactly the
// portable code's pixels and numbers.
enum class SimdTier : uint8_t { Portable, Sse2, Avx2, Avx512 };
constexpr int32_t SimdTierCount = 4;
