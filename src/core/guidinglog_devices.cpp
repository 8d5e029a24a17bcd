// The guide log's view of the devices in use: the mount summaries and the
// pointing line of its section headers.
#include "core/guidinglog.h"

namespace guidelog {

// No mount or rotator classes are built into the program yet, so no mount,
// pointing mount or rotator can be in use.
wxString MountSummaries() {
    return wxEmptyString;
}

wxString PointingInfoLine() {
    return PointingInfoText(false, 0.0, 0.0, 0.0, wxEmptyString, RotatorPositionText(false, 0.0));
}

}  // namespace guidelog
