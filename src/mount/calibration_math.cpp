/*
 * Turns pier sides and rotator positions into text and other pier sides, with unrecognised values
 * falling through to the unknown side or the caller's text.
 */
#include "mount/calibration_math.h"

#include <wx/intl.h>

#include "mount/rotator.h"

wxString PierSideStr(PierSide side, const wxString& unknownText) {
    switch (side) {
        case SIDE_EAST:
            return _("East");
        case SIDE_WEST:
            return _("West");
        default:
            return unknownText;
    }
}

// An unknown side stays unknown, so flipping a calibration never invents one.
PierSide OppositeSide(PierSide side) {
    switch (side) {
        case SIDE_EAST:
            return SIDE_WEST;
        case SIDE_WEST:
            return SIDE_EAST;
        default:
            return SIDE_UNKNOWN;
    }
}

bool IsOppositeSide(PierSide a, PierSide b) {
    return (a == SIDE_EAST && b == SIDE_WEST) || (a == SIDE_WEST && b == SIDE_EAST);
}

PierSide PierSideFromInt(long n) {
    return n == 0 ? SIDE_EAST : (n == 1 ? SIDE_WEST : SIDE_UNKNOWN);
}

wxString RotatorPosStr(double degrees) {
    // Exact comparison: only the marker value itself reads as "None".
    if (degrees == Rotator::POSITION_UNKNOWN) return _("None");
    return wxString::Format("%.1f", degrees);
}
