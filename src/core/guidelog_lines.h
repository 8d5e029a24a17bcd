// The texts of the guide log's lines, built from plain values so that their
// exact form is checked without devices or windows.
#pragma once

#include <wx/string.h>

struct StarLostInfo;

// The columns of one guide-step line.
struct GuideStepColumns {
    int frameNumber = 0;
    double time = 0.0;  // seconds since guiding started
    bool isAo = false;  // the step's mount is an adaptive-optics unit
    double dx = 0.0, dy = 0.0;
    double raRawDistance = 0.0, decRawDistance = 0.0;
    double raGuideDistance = 0.0, decGuideDistance = 0.0;
    int durationRA = 0, durationDec = 0;  // milliseconds, or steps for an AO unit
    // Mount: the direction letters (written only for a duration above 0).
    wxString raLetter, decLetter;
    // AO unit: the RA step went left, the Dec step down (the step is negated).
    bool raLeft = false, decDown = false;
    double starMass = 0.0, starSNR = 0.0;
    int starError = 0;
};

namespace guidelog {

extern const char* const kColumnLine;

// The 18 comma-separated columns of kColumnLine, with a line end.
wxString GuideStepLine(const GuideStepColumns& step);
// The 19 columns of a dropped frame: "DROP", the star values and the status.
wxString DroppedFrameLine(const StarLostInfo& info);

// Sidereal time minus right ascension, brought into [-12, 12) hours.
double HourAngle(double siderealHours, double raHours);
// "N/A" without a rotator, "Unknown" for the unknown position (-888), else
// the angle brought into [0, 360) as "%.1f".
wxString RotatorPositionText(bool haveRotator, double degrees);
// The pointing line (no line end); known false gives the "Unknown" variant.
wxString PointingInfoText(bool known, double decDegrees, double raHours, double siderealHours, const wxString& pierSide,
                          const wxString& rotatorText);
wxString LockAndStarLine(double lockX, double lockY, double starX, double starY);
// "INFO: LOCK SHIFT, ..." with rates per hour (camera rate given per second).
wxString LockShiftLine(bool enabled, bool isMountCoords, bool rateValid, double rateX, double rateY, bool arcsec,
                       bool cameraRateValid, double cameraX, double cameraY);
wxString CalibrationAxisDoneLine(const wxString& direction, double angleRadians, double rate);

}  // namespace guidelog
