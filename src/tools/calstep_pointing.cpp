#include "tools/calstep_pointing.h"

PointingReadings ReadPointingMount() {
    // No device pointers exist yet: there is no pointing mount to ask, so the
    // stored inputs stay.
    return PointingReadings();
}
