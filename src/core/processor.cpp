// core/processor.cpp: the processor flags.
#include "core/simd.h"
#include "core/processor.h"

bool MmxAvailable = false;
bool WideVectorsAllowed = true;
bool Vectors512Allowed = true;

bool WideVectorsUsable() {
#if defined(YRD_SIMD_X86)
    static const bool present = __builtin_cpu_supports("avx2");
    return WideVectorsAllowed && present;
#else
    return false;
#endif
}

bool Vectors512Usable() {
#if defined(YRD_SIMD_X86)
    static const bool present = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                __builtin_cpu_supports("avx512vl");
    return Vectors512Allowed && present && WideVectorsUsable();
#else
    return false;
#endif
}
