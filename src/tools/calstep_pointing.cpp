/*
 * Takes a best-effort snapshot of the pointing mount: the two queries stand alone, so a failed one
 * leaves only its own part unset.
 */
#include "tools/calstep_pointing.h"

#include "mount/mount.h"

PointingReadings ReadPointingMount() {
    PointingReadings readings;
    if (!pPointingMount || !pPointingMount->IsConnected()) return readings;
    double raRate = 0.0;
    double decRate = 0.0;
    // The mount's getters return true on failure, hence the negation here and below.
    if (!pPointingMount->GetGuideRates(&raRate, &decRate)) {
        readings.haveGuideRates = true;
        readings.raGuideRate = raRate;
        readings.decGuideRate = decRate;
    }
    // Asked whether or not the rates were available.
    double ra = 0.0;
    double dec = 0.0;
    double siderealTime = 0.0;
    if (!pPointingMount->GetCoordinates(&ra, &dec, &siderealTime)) {
        readings.haveDeclination = true;
        readings.declination = dec;
    }
    return readings;
}
