// The guide log's view of the devices in use: the mount summaries and the
// pointing line of its section headers.
#include "core/guidinglog.h"
#include "mount/mount.h"
#include "mount/rotator.h"

namespace guidelog {

wxString MountSummaries() {
    wxString text;
    if (pMount) text += pMount->SettingsSummary();
    if (pSecondaryMount) text += pSecondaryMount->SettingsSummary();
    return text;
}

wxString PointingInfoLine() {
    wxString rotator = RotatorPositionText(pRotatorDevice != nullptr, Rotator::CurrentPosition());
    double ra, dec, st;
    if (pPointingMount && !pPointingMount->GetCoordinates(&ra, &dec, &st))
        return PointingInfoText(true, dec, ra, st, Mount::PierSideText(pPointingMount->SideOfPier()), rotator);
    return PointingInfoText(false, 0.0, 0.0, 0.0, wxEmptyString, rotator);
}

}  // namespace guidelog
