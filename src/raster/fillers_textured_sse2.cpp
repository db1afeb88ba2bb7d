// raster/fillers_textured_sse2.cpp: the affine texture modes of the SSE2 tier: the packed
// edges, and spans of four and eight pixels on the 128-bit registers.
#include "core/simd.h"

#if defined(YRD_SIMD_SSE2)
#include "raster/fillers_textured.h"
#include "raster/spans_sse2.h"

constinit const TexturedFillers TexturedFillersSse2 = TexturedFillersOf<TexturedModes<Sse2Spans>>();
#endif
