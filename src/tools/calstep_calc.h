// The calibration step calculator's computations and its stored inputs, in
// plain functions that need no window: the image scale, the calibration step
// length, the check of the optical inputs, the starting guide speed from a
// mount's guide rates and the reading of a typed step length.
#pragma once

#include <wx/string.h>

class ConfigBranch;

// The image scale in arc-seconds per pixel: 206.265 x pixel size (micrometres)
// / focal length (millimetres). No guard: callers pass a focal length > 0.
double CalcImageScale(double pixelSize, int focalLength);

// The calibration step in milliseconds for a focal length (mm), pixel size
// (µm), guide speed (multiple of sidereal), targeted number of steps in each
// direction and declination (degrees): the time to move the star 25 pixels
// at the equator spread over the steps and stretched by 1/cos(declination),
// but never more than a sixth of that time, rounded up to a multiple of 50.
// The image scale is returned through pImageScale when it is not null.
int CalcCalibrationStep(int focalLength, double pixelSize, double guideSpeed, int desiredSteps, double declination,
                        double* pImageScale = nullptr);

// A step in milliseconds rounded up to a whole multiple of 50.
int RoundUpToStepUnit(double stepMs);

// The message that keeps the calculator from computing with these inputs, or
// an empty text when they are usable (focal length at least 50, pixel size
// above zero).
wxString CalstepInputProblem(int focalLength, double pixelSize);

// The starting guide speed for a mount reporting its RA and Dec guide rates in
// degrees per second: the larger rate in arc-seconds per second over 14.9595
// (15 x 0.9973), at least 0.1.
double GuideSpeedFromRates(double raRate, double decRate);

// A step length the user typed: true with the number when the text is a
// decimal whole number above 0 that fits an int.
bool ParseTypedStep(const wxString& text, int* pStep);

// The inputs the calculator keeps in the profile under "/CalStepCalc/".
struct CalstepInputs {
    double guideSpeed = 1.0;   // multiple of the sidereal rate
    int numSteps = 12;         // targeted steps in each direction
    double declination = 0.0;  // degrees
};

CalstepInputs LoadCalstepInputs(const ConfigBranch& profile);
void StoreCalstepInputs(ConfigBranch& profile, const CalstepInputs& inputs);

// What the pointing mount reported when the calculator opened; unset parts
// leave the stored inputs alone.
struct PointingReadings {
    bool haveGuideRates = false;
    double raGuideRate = 0.0;  // degrees per second
    double decGuideRate = 0.0;
    bool haveDeclination = false;
    double declination = 0.0;  // degrees
};

void ApplyPointingReadings(const PointingReadings& readings, CalstepInputs* pInputs);
