// core/processor.cpp: the processor flags.
#include "core/processor.h"

bool MmxAvailable = false;
bool WideVectorsAllowed = true;
bool Vectors512Allowed = true;

bool WideVectorsUsable() {
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool present = __builtin_cpu_supports("avx2");
    return WideVectorsAllowed && present;
#else
    return false;
#endif
}

bool Vectors512Usable() {
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool present = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                __builtin_cpu_supports("avx512vl");
    return Vectors512Allowed && present && WideVectorsUsable();
#else
    return false;
#endif
}
