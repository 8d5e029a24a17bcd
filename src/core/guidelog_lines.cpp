/*
 * Formats values into log text without keeping state or reading devices. The step and
 * dropped-frame lines must stay aligned with kColumnLine, since readers find a value by its comma
 * position.
 */
#include "core/guidelog_lines.h"

#include <cmath>

#include "guiding/star_lost_info.h"

namespace guidelog {

const char* const kColumnLine =
    "Frame,Time,mount,dx,dy,RARawDistance,DECRawDistance,RAGuideDistance,DECGuideDistance,RADuration,RADirection,"
    "DECDuration,DECDirection,XStep,YStep,StarMass,SNR,ErrorCode\n";

wxString GuideStepLine(const GuideStepColumns& s) {
    wxString line = wxString::Format("%d,%.3f,\"%s\",%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,", s.frameNumber, s.time,
                                     s.isAo ? "AO" : "Mount", s.dx, s.dy, s.raRawDistance, s.decRawDistance,
                                     s.raGuideDistance, s.decGuideDistance);
    // An AO step leaves the four duration and direction columns empty and fills XStep and YStep; a
    // left step of 3 is written as -3.
    if (s.isAo) {
        line += wxString::Format(",,,,%d,%d,", s.raLeft ? -s.durationRA : s.durationRA,
                                 s.decDown ? -s.durationDec : s.durationDec);
    } else {
        // A mount step does the reverse: the trailing commas leave XStep and YStep empty. A zero
        // duration gets an empty direction, but its column remains.
        line += wxString::Format("%d,%s,%d,%s,,,", s.durationRA, s.durationRA > 0 ? s.raLetter : wxString(),
                                 s.durationDec, s.durationDec > 0 ? s.decLetter : wxString());
    }
    line += wxString::Format("%.f,%.2f,%d\n", s.starMass, s.starSNR, s.starError);
    return line;
}

// The run of commas stands for dx through YStep, which puts the star mass under StarMass. The
// quoted status follows ErrorCode as an extra field.
wxString DroppedFrameLine(const StarLostInfo& info) {
    return wxString::Format("%d,%.3f,\"DROP\",,,,,,,,,,,,,%.f,%.2f,%d,\"%s\"\n", info.frame, info.time, info.starMass,
                            info.snr, info.errorCode, info.status);
}

// For sidereal time 1 and right ascension 23, v is -22, the floor gives -1 and the result is 2. A
// difference of exactly 12 becomes -12.
double HourAngle(double siderealHours, double raHours) {
    double v = siderealHours - raHours;
    return v - std::floor((v + 12.0) / 24.0) * 24.0;
}

wxString RotatorPositionText(bool haveRotator, double degrees) {
    if (!haveRotator) return "N/A";
    // Tested before the wrap, which would turn -888 into a plausible 192.0.
    if (degrees == -888.0) return "Unknown";
    // The floor also handles negative angles: -10 becomes 350.
    double a = degrees - std::floor(degrees / 360.0) * 360.0;
    // Adding 360 to a tiny negative angle can round to exactly 360, which becomes 0 here.
    if (a >= 360.0) a -= 360.0;
    return wxString::Format("%.1f", a);
}

wxString PointingInfoText(bool known, double decDegrees, double raHours, double siderealHours, const wxString& pierSide,
                          const wxString& rotatorText) {
    if (!known)
        return wxString::Format("Dec = Unknown, Hour angle = Unknown, Pier side = Unknown, Rotator pos = %s",
                                rotatorText);
    return wxString::Format("Dec = %0.1f deg, Hour angle = %0.2f hr, Pier side = %s, Rotator pos = %s", decDegrees,
                            HourAngle(siderealHours, raHours), pierSide, rotatorText);
}

wxString LockAndStarLine(double lockX, double lockY, double starX, double starY) {
    return wxString::Format("Lock position = %.3f, %.3f, Star position = %.3f, %.3f\n", lockX, lockY, starX, starY);
}

wxString LockShiftLine(bool enabled, bool isMountCoords, bool rateValid, double rateX, double rateY, bool arcsec,
                       bool cameraRateValid, double cameraX, double cameraY) {
    wxString text;
    if (enabled) {
        // An invalid rate prints as 0.00. The camera rate is scaled from seconds to hours: 0.001
        // becomes 3.60 px/hr.
        text = wxString::Format("%s rate (%.2f,%.2f) %s/hr (%.2f,%.2f) px/hr", isMountCoords ? "RA,Dec" : "X,Y",
                                rateValid ? rateX : 0.0, rateValid ? rateY : 0.0, arcsec ? "arc-sec" : "pixels",
                                cameraRateValid ? cameraX * 3600.0 : 0.0, cameraRateValid ? cameraY * 3600.0 : 0.0);
    }
    return wxString::Format("INFO: LOCK SHIFT, enabled = %d %s\n", enabled ? 1 : 0, text);
}

wxString CalibrationAxisDoneLine(const wxString& direction, double angleRadians, double rate) {
    // The rate is scaled by 1000, so 0.005 is written as 5.000.
    return wxString::Format("%s calibration complete. Angle = %.1f deg, Rate = %.3f\n", direction,
                            angleRadians * 180.0 / 3.14159265358979323846, rate * 1000.0);
}

}  // namespace guidelog
