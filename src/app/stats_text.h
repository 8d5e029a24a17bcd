// The texts of the guiding statistics pane, without a window.
#pragma once

#include <wx/string.h>

// A distance in pixels: "% 4.2f", with "(%.2f'')" in arc-seconds when the
// scale is known (not 1.0).
wxString StatsDistanceText(double pixels, double scale);
// " %u (%.f%%)": the count and its share of n visible entries (n at least 1).
wxString LimitedCountText(unsigned int count, unsigned int visible);
// "% .02f" of the oscillation index.
wxString OscillationText(double index);
// The declination (radians) in degrees, "% .1f deg".
wxString DeclinationText(double radians);
// A rotator angle reduced into 0..360, "%5.1f"; the unknown marker -888 reads
// "Unknown".
wxString RotatorAngleText(double degrees);
