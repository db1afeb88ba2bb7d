// core/memory.cpp: block copy and clear of whole views.
//
// Both paths give the same bytes for every even count; they differ only in the unit size and in
// how an odd count's last byte is treated, which callers never rely on (counts are even).
#include "core/memory.h"

#include <cstring>

#include "core/processor.h"

void FastMove(const void* source, void* destination, int32_t count) {
    if (count <= 0) return;
    const auto* from = static_cast<const uint8_t*>(source);
    auto* to = static_cast<uint8_t*>(destination);
    if (MmxAvailable) {
        // 8-byte units, then the rest byte by byte.
        std::memcpy(to, from, static_cast<size_t>(count));
        return;
    }
    // 4-byte units, then 2 bytes when count mod 4 is 2; with mod 3 neither of the last three bytes beyond the units is.
    size_t bulk = static_cast<size_t>(count / 4) * 4;
    if (count % 4 == 2) bulk += 2;
    std::memcpy(to, from, bulk);
}

void FastClear(void* destination, int32_t count) {
    if (count <= 0) return;
    auto* to = static_cast<uint8_t*>(destination);
    if (MmxAvailable) {
        std::memset(to, 0, static_cast<size_t>(count));
        return;
    }
    size_t bulk = static_cast<size_t>(count / 4) * 4;
    if (count % 4 == 2) bulk += 2;
    std::memset(to, 0, bulk);
}
