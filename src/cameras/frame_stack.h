// Adding video frames into a 16-bit stack: the webcam drivers sum every
// 8-bit frame of an exposure into one image.
#pragma once

#include <cstdint>

// Adds count 8-bit values to the 16-bit pixels at the same positions (a sum
// past 65535 stays at 65535) and returns the sum of the 8-bit values.
uint64_t AddFrameSaturating(const unsigned char* src, unsigned short* dst, int count);
