/*
 * Checks FastMove and FastClear with MmxAvailable off and on, each MmxScope putting the old value
 * back after its pass. Every byte of a buffer 16 bytes longer than the count is compared against
 * what that path is expected to write.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/memory.h"
#include "common/simd_cap.h"

// Both paths over even counts with every tail length, and the odd counts where they differ
// (the packed path copies the odd byte, the 4-then-2 path does not).
TEST(FastMove, BothPathsCopyExactlyTheirBytes) {
    for (bool mmx : {false, true}) {
        MmxScope scope(mmx);
        for (int count : {0, 2, 4, 6, 8, 10, 14, 16, 460800, 460802, 5, 7}) {
            // The 16 extra target bytes keep 0xAA unless a path writes past the bytes expected of
            // it.
            std::vector<uint8_t> source(count + 16), target(count + 16, 0xAA);
            for (size_t i = 0; i < source.size(); i++) source[i] = static_cast<uint8_t>(i * 7 + 1);
            FastMove(source.data(), target.data(), count);
            int copied = count;
            // Without the packed path an odd count loses its last one to three bytes: 5 copies 4,
            // and 7 copies 4.
            if (!mmx && count % 4 != 0 && count % 4 != 2) copied = count / 4 * 4;
            for (int i = 0; i < count + 16; i++) {
                const uint8_t want = i < copied ? source[i] : 0xAA;
                ASSERT_EQ(target[i], want) << "mmx " << mmx << " count " << count << " byte " << i;
            }
        }
    }
}

TEST(FastClear, BothPathsClearExactlyTheirBytes) {
    for (bool mmx : {false, true}) {
        MmxScope scope(mmx);
        for (int count : {0, 2, 6, 8, 10, 460800, 460802, 7}) {
            std::vector<uint8_t> target(count + 16, 0x5A);
            FastClear(target.data(), count);
            int cleared = count;
            // Without the packed path only a count with remainder 3 stops at its last multiple of
            // four: 7 clears 4.
            if (!mmx && count % 4 == 3) cleared = count / 4 * 4;
            for (int i = 0; i < count + 16; i++) {
                ASSERT_EQ(target[i], i < cleared ? 0 : 0x5A) << "mmx " << mmx << " count " << count;
            }
        }
    }
}
