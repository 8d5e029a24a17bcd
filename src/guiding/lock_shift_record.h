// The lock-shift settings: a slow constant drift of the lock position, used
// to follow a comet or another moving target.
#pragma once

#include "core/point.h"

enum LockShiftUnits {
    LOCK_SHIFT_PIXELS = 0,  // pixels per hour ("pixels/hr" to clients)
    LOCK_SHIFT_ARCSEC = 1,  // arc-seconds per hour ("arcsec/hr")
};

struct LockShiftRecord {
    bool enabled = false;
    // The drift rate per hour, in the record's units and axes.
    GuidePoint rate{0.0, 0.0};
    LockShiftUnits units = LOCK_SHIFT_ARCSEC;
    // rate is along the mount axes (x = RA, y = Dec), else the camera's X and Y.
    bool isMountCoords = true;
};
