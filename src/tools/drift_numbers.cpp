/*
 * Works out the angles and the circle correction that drift alignment uses, and keeps each phase's
 * slew place in the global configuration. The functions hold no state of their own. A phase other
 * than altitude counts as azimuth throughout, and without a configuration the slew places fall
 * back to fixed defaults.
 */
#include "tools/drift_numbers.h"

#include <cmath>

#include "core/configuration.h"

namespace {

const char* PhaseGroup(int phase) {
    return phase == DRIFT_PHASE_ALTITUDE ? "/DriftTool/Alt" : "/DriftTool/Az";
}

}  // namespace

double radians(double degrees) {
    return degrees * M_PI / 180.0;
}

double DriftSlewTargetRa(double siderealHours, double meridianOffsetDeg) {
    double ra = siderealHours + meridianOffsetDeg * 24.0 / 360.0;
    // One wrap is enough for a sidereal time within the day and an offset of up to a full turn: 23
    // h and 45 degrees give 26, so 2 h.
    if (ra >= 24.0)
        ra -= 24.0;
    else if (ra < 0.0)
        ra += 24.0;
    return ra;
}

double DriftMeridianOffset(double raHours, double siderealHours) {
    double offset = (raHours - siderealHours) * 15.0;
    // Undoes the jump at 0 h: 1 h against 23 h is -330 degrees, so 30 east.
    if (offset > 180.0) offset -= 360.0;
    if (offset <= -180.0) offset += 360.0;
    return offset;
}

wxString DriftAngleText(double degrees) {
    return wxString::Format("%+.f", degrees);
}

double DriftCircleCorrection(int phase, double meridianOffsetDeg, double declinationDeg, double latitudeDeg) {
    // Stays 1 within 15 degrees of the meridian for altitude and from 60 degrees of declination
    // for azimuth, where the divisors sin h and cos d get small. Altitude at offset -65,
    // declination 0 gives 0.423 / 0.906, about 0.47.
    double correction = 1.0;
    if (phase == DRIFT_PHASE_ALTITUDE) {
        const double h = radians(meridianOffsetDeg);
        const double d = radians(declinationDeg);
        const double cosD = std::cos(d), cosH = std::cos(h);
        if (std::fabs(meridianOffsetDeg) > 15.0)
            correction = std::sqrt(cosD * cosD * (cosH * cosH - 1.0) + 1.0) / std::fabs(std::sin(h));
    } else {
        const double d = radians(declinationDeg);
        if (std::fabs(d) < 1.0471975511965976)
            correction = std::cos(radians(90.0 - latitudeDeg + declinationDeg)) / std::cos(d);
    }
    // North of the site's latitude the azimuth formula turns negative; the
    // circle's radius is its size.
    return std::fabs(correction);
}

void GetSlewCoords(int phase, double* meridianOffset, double* declination) {
    const wxString group = PhaseGroup(phase);
    // East is positive, so -65 lies west of the meridian.
    const double defaultOffset = phase == DRIFT_PHASE_ALTITUDE ? -65.0 : 0.0;
    *meridianOffset =
        pAppConfig ? pAppConfig->GlobalBranch.GetDouble(group + "/SlewRAOfs", defaultOffset) : defaultOffset;
    *declination = pAppConfig ? pAppConfig->GlobalBranch.GetDouble(group + "/SlewDec", 0.0) : 0.0;
}

void SaveSlewCoords(int phase, double meridianOffset, double declination) {
    if (!pAppConfig) return;
    const wxString group = PhaseGroup(phase);
    pAppConfig->GlobalBranch.PutDouble(group + "/SlewRAOfs", meridianOffset);
    pAppConfig->GlobalBranch.PutDouble(group + "/SlewDec", declination);
}

wxString DriftNotesKey(int phase) {
    return wxString(PhaseGroup(phase)) + "/Notes";
}
