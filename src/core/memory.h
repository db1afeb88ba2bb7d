// core/memory.h: block copy and clear of pixel data, used for whole views every frame.
#pragma once
#include <cstdint>

// Copies count bytes (even) from source to destination; the two do not overlap. Without
// MmxAvailable an odd last byte is not copied, as the 4-then-2-byte path gives.
void FastMove(const void* source, void* destination, int32_t count);

// Sets count bytes (even) at destination to zero; the odd-byte rule is FastMove's.
void FastClear(void* destination, int32_t count);
