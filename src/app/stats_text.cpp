/*
 * Formats the figures of the statistics pane as strings, keeping no state.
 */
#include "app/stats_text.h"

#include <algorithm>
#include <cmath>
#include <wx/intl.h>

#include "mount/rotator.h"

wxString StatsDistanceText(double pixels, double scale) {
    if (scale == 1.0) return wxString::Format("% 4.2f", pixels);
    return wxString::Format("% 4.2f (%.2f'')", pixels, pixels * scale);
}

wxString LimitedCountText(unsigned int count, unsigned int visible) {
    // With no visible entries the divisor becomes 1, so 0 of 0 reads 0%.
    return wxString::Format(" %u (%.f%%)", count, count * 100.0 / std::max(visible, 1u));
}

wxString OscillationText(double index) {
    return wxString::Format("% .02f", index);
}

wxString DeclinationText(double radians) {
    return wxString::Format("% .1f deg", radians * 180.0 / M_PI);
}

wxString RotatorAngleText(double degrees) {
    // Tested before the reduction, which would turn the marker -888 into 192.
    if (degrees == Rotator::POSITION_UNKNOWN) return _("Unknown");
    // floor rounds down, so negative angles wrap too: -30 gives -30 + 360 = 330.
    return wxString::Format("%5.1f", degrees - std::floor(degrees / 360.0) * 360.0);
}
