// The project's random generator: one state per thread, values 0..VEZ_RAND_MAX,
// the linear congruential generator of the C run time the system was first
// written for (state = state * 214013 + 2531011, value = (state >> 16) & 0x7FFF),
// seed 1 by default. Tests seed it for repeatable results.
#pragma once

constexpr int VEZ_RAND_MAX = 32767;

int VezRand();
void VezSrand(unsigned int seed);
