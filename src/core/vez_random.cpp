/*
 * Steps a 32-bit state kept per thread, so seeding one thread leaves the others unchanged.
 */
#include "core/vez_random.h"

#include <cstdint>

namespace {
thread_local uint32_t s_state = 1;
}

int VezRand() {
    // Unsigned arithmetic wraps modulo 2^32. Seed 1 gives the state 2745024 and the value 41.
    s_state = s_state * 214013u + 2531011u;
    return static_cast<int>((s_state >> 16) & 0x7FFF);
}

void VezSrand(unsigned int seed) {
    s_state = seed;
}
