#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

#include "cameras/frame_sum.h"
#include "core/vez_random.h"

// Every length around the 16- and 32-byte steps, against the plain sum cut at
// 65535, with sums below, at and past the top; the bytes summed as well. 48 and
// 63 leave a 16-byte step after a 32-byte one, so it starts past the first byte.
TEST(FrameSum, AddsEveryByteAndStopsAtTheTop) {
    VezSrand(7);
    for (int count : {0, 1, 15, 16, 17, 31, 32, 33, 47, 48, 63, 64, 77, 640, 640 * 480}) {
        std::vector<unsigned char> src(count);
        std::vector<unsigned short> dst(count), want(count);
        uint64_t bytes = 0;
        for (int i = 0; i < count; i++) {
            src[i] = static_cast<unsigned char>(VezRand() & 0xFF);
            // a third low, a third near the top, a third at it
            dst[i] = static_cast<unsigned short>(i % 3 == 0   ? VezRand()
                                                 : i % 3 == 1 ? 65535 - (VezRand() & 0x1FF)
                                                              : 65535);
            bytes += src[i];
            const unsigned sum = dst[i] + src[i];
            want[i] = static_cast<unsigned short>(sum > 65535 ? 65535 : sum);
        }
        EXPECT_EQ(AddBytesSaturating(src.data(), dst.data(), count), bytes) << count;
        EXPECT_EQ(dst, want) << count;
    }
}
