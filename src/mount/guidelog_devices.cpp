// The guide log's view of the devices in use: the mount summaries and the
// pointing line of its section headers, and the records that take a mount or
// a guide step. The log itself knows no mount; this is what the mount
// library hands it.
#include "mount/guidelog_devices.h"

#include "core/guidinglog.h"
#include "mount/guide_step_log.h"
#include "mount/mount.h"
#include "mount/rotator.h"

namespace {

class MountDeviceSource : public guidelog::DeviceSource {
public:
    wxString MountSummaries() override {
        wxString text;
        if (pMount) text += pMount->SettingsSummary();
        if (pSecondaryMount) text += pSecondaryMount->SettingsSummary();
        return text;
    }

    wxString PointingInfoLine() override {
        wxString rotator = guidelog::RotatorPositionText(pRotatorDevice != nullptr, Rotator::CurrentPosition());
        Mount* pointing = pPointingMount;
        double ra, dec, st;
        if (pointing && !pointing->GetCoordinates(&ra, &dec, &st))
            return guidelog::PointingInfoText(true, dec, ra, st, Mount::PierSideText(pointing->SideOfPier()), rotator);
        return guidelog::PointingInfoText(false, 0.0, 0.0, 0.0, wxEmptyString, rotator);
    }
};

}  // namespace

void RegisterGuideLogDevices() {
    static MountDeviceSource s_source;
    guidelog::RegisterDeviceSource(&s_source);
}

void GuidingLog::LogCalibrationBegin(const Mount* mount) {
    LogCalibrationBegin(mount->DeviceName(), mount->CalibrationSettingsSummary());
}

void GuidingLog::LogCalibrationDone(const Mount* mount) {
    LogCalibrationDone(mount->DeviceName());
}

void GuidingLog::LogGuideStep(const GuideStepInfo& step) {
    ::LogGuideStep(step);
}
