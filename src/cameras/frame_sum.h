// Stacking 8-bit video frames into a 16-bit exposure, as the webcam drivers
// do with every frame that arrives during an exposure.
#pragma once

#include <cstdint>

// Adds each 8-bit value to the 16-bit value at the same position; a sum past
// 65535 stays at 65535. Returns the sum of the 8-bit values (one pass over
// the frame does both).
uint64_t AddBytesSaturating(const unsigned char* src, unsigned short* dst, int count);
