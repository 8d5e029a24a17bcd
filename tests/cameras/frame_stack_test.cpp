#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

#include "cameras/frame_stack.h"

// Every length around the vector widths, stacks near the top: each pixel
// and the sum as plain arithmetic gives them.
TEST(FrameStack, AddsSaturatingAndSumsAtEveryLength) {
    for (int count : {0, 1, 15, 16, 17, 31, 32, 33, 47, 64, 77, 640 * 480}) {
        std::vector<unsigned char> src(count);
        std::vector<unsigned short> dst(count), expected(count);
        uint64_t sum = 0;
        for (int i = 0; i < count; i++) {
            src[i] = static_cast<unsigned char>((i * 37 + 11) & 0xFF);
            dst[i] = static_cast<unsigned short>(i % 3 == 0 ? 65535 - (i % 300) : i * 7);
            sum += src[i];
            const unsigned total = dst[i] + src[i];
            expected[i] = static_cast<unsigned short>(total > 65535 ? 65535 : total);
        }
        EXPECT_EQ(AddFrameSaturating(src.data(), dst.data(), count), sum) << count;
        EXPECT_EQ(dst, expected) << count;
    }
}
