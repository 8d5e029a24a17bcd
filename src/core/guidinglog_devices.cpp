// The guide log's view of the devices in use: the mount summaries and the
// pointing line of its section headers, and the records that take a mount or
// a guide step.
#include "core/guidinglog.h"
#include "mount/guide_step_log.h"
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
    Mount* pointing = pPointingMount;
    double ra, dec, st;
    if (pointing && !pointing->GetCoordinates(&ra, &dec, &st))
        return PointingInfoText(true, dec, ra, st, Mount::PierSideText(pointing->SideOfPier()), rotator);
    return PointingInfoText(false, 0.0, 0.0, 0.0, wxEmptyString, rotator);
}

}  // namespace guidelog

void GuidingLog::LogCalibrationBegin(const Mount* mount) {
    LogCalibrationBegin(mount->DeviceName(), mount->CalibrationSettingsSummary());
}

void GuidingLog::LogCalibrationDone(const Mount* mount) {
    LogCalibrationDone(mount->DeviceName());
}

void GuidingLog::LogGuideStep(const GuideStepInfo& step) {
    ::LogGuideStep(step);
}
