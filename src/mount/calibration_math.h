// Angle and pier-side helpers of the calibration computations. Angles are
// radians inside the system and degrees in every text shown or logged.
#pragma once

#include <cmath>
#include <wx/string.h>

#include "core/calibration_data.h"

constexpr double kPi = 3.141592653589793;

// The angle brought into [-pi, pi): -pi stays -pi, +pi becomes -pi.
inline double NormAngle(double x) {
    return x - std::floor((x + kPi) / (2.0 * kPi)) * (2.0 * kPi);
}
inline double RadiansToDegrees(double x) {
    return x * 180.0 / kPi;
}
inline double DegreesToRadians(double x) {
    return x * kPi / 180.0;
}

// "East", "West", or the given text for any other side.
wxString PierSideStr(PierSide side, const wxString& unknownText);
PierSide OppositeSide(PierSide side);
// True only when one side is east and the other west.
bool IsOppositeSide(PierSide a, PierSide b);
// 0 east, 1 west, anything else unknown.
PierSide PierSideFromInt(long n);
// "None" for the unknown rotator position, else "%.1f".
wxString RotatorPosStr(double degrees);
