/*
 * Answers for a device without an ST-4 port: only the port query is legitimate, so the other three
 * assert.
 */
#include "mount/onboard_st4.h"

#include "core/vez_assert.h"

bool OnboardST4::ST4HasGuideOutput() {
    return false;
}

bool OnboardST4::ST4HostAvailable() {
    VEZ_ASSERT(false);
    return true;
}

bool OnboardST4::ST4NonGuiMoveAvailable() {
    VEZ_ASSERT(false);
    return true;
}

bool OnboardST4::ST4PulseGuideScope(int, int) {
    VEZ_ASSERT(false);
    return true;
}
