// What the calibration step calculator asks of the pointing mount when it
// opens: its guide rates and its current declination, best effort.
#pragma once

#include "tools/calstep_calc.h"

// The readings of the pointing mount when one exists and is connected; each
// part is unset when the mount cannot report it.
PointingReadings ReadPointingMount();
