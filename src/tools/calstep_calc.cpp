/*
 * Computes the calibration step length from the optics and guide speed, and handles the inputs
 * kept between uses. Inputs are loaded from the profile first and then overlaid with what the
 * mount reports, so a live reading wins over a stored value.
 */
#include "tools/calstep_calc.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <wx/intl.h>

#include "core/configuration.h"

double CalcImageScale(double pixelSize, int focalLength) {
    return 206.265 * pixelSize / focalLength;
}

int RoundUpToStepUnit(double stepMs) {
    return static_cast<int>(std::ceil(stepMs / 50.0) * 50.0);
}

int CalcCalibrationStep(int focalLength, double pixelSize, double guideSpeed, int desiredSteps, double declination,
                        double* pImageScale) {
    // Guide speed and step count must be above zero, as both are divisors. With 200 mm, 3.75 µm,
    // 0.5x and 12 steps at the equator, the scale is 3.87, the move takes 12.89 s, and 1074 ms is
    // rounded up to 1100. At 12 steps the cap takes over beyond 60 degrees.
    double imageScale = CalcImageScale(pixelSize, focalLength);
    // Seconds for the guide rate to move the star 25 pixels at the equator,
    // the sidereal rate taken as 15 arc-seconds per second.
    double moveTime = 25.0 * imageScale / (15.0 * guideSpeed);
    double limit = moveTime / 6.0 * 1000.0;
    double wanted = moveTime / desiredSteps * 1000.0 / std::cos(declination * M_PI / 180.0);
    if (pImageScale) *pImageScale = imageScale;
    return RoundUpToStepUnit(std::min(limit, wanted));
}

wxString CalstepInputProblem(int focalLength, double pixelSize) {
    // The focal length is checked first, so its message wins when both inputs are bad.
    if (focalLength < 50) return _("Please enter a focal length of at least 50");
    if (pixelSize <= 0.0) return _("Please enter a pixel size greater than zero.");
    return wxEmptyString;
}

double GuideSpeedFromRates(double raRate, double decRate) {
    double speed = std::max(raRate, decRate) * 3600.0 / (15.0 * 0.9973);
    return std::max(speed, 0.1);
}

bool ParseTypedStep(const wxString& text, int* pStep) {
    long value = 0;
    // ToLong needs the whole text to be a number; the range is checked before narrowing to int,
    // and a refused text leaves *pStep alone.
    if (!text.ToLong(&value, 10) || value <= 0 || value > INT_MAX) return false;
    *pStep = static_cast<int>(value);
    return true;
}

CalstepInputs LoadCalstepInputs(const ConfigBranch& profile) {
    CalstepInputs inputs;
    inputs.numSteps = profile.GetInt("/CalStepCalc/NumSteps", inputs.numSteps);
    inputs.declination = profile.GetDouble("/CalStepCalc/CalDeclination", inputs.declination);
    inputs.guideSpeed = profile.GetDouble("/CalStepCalc/GuideSpeed", inputs.guideSpeed);
    return inputs;
}

void StoreCalstepInputs(ConfigBranch& profile, const CalstepInputs& inputs) {
    profile.PutDouble("/CalStepCalc/GuideSpeed", inputs.guideSpeed);
    profile.PutDouble("/CalStepCalc/CalDeclination", inputs.declination);
    profile.PutInt("/CalStepCalc/NumSteps", inputs.numSteps);
}

void ApplyPointingReadings(const PointingReadings& readings, CalstepInputs* pInputs) {
    // Each reading is applied independently of the other.
    if (readings.haveGuideRates) pInputs->guideSpeed = GuideSpeedFromRates(readings.raGuideRate, readings.decGuideRate);
    if (readings.haveDeclination) pInputs->declination = readings.declination;
}
