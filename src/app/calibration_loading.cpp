/*
 * Gathers a mount's stored calibration from the profile and hands it over in a single
 * SetCalibration call, so the mount is never given a half-read set.
 */
#include "app/calibration_loading.h"

#include "core/calibration_data.h"
#include "core/configuration.h"
#include "core/debuglog.h"
#include "mount/calibration_math.h"
#include "mount/mount.h"
#include "mount/rotator.h"

bool LoadCalibration(Mount* pMount) {
    // A missing mount or configuration counts as nothing restored.
    if (!pMount || !pAppConfig) return false;
    ConfigBranch& profile = pAppConfig->ProfileBranch;
    const wxString prefix = "/" + pMount->ConfigPrefix() + "/calibration/";
    if (!profile.ContainsKey(prefix + "timestamp")) {
        gDebugLog.LogLine("LoadCalibration (%s): no saved calibration", pMount->ConfigPrefix());
        return false;
    }

    CalibrationData cal;
    // Each key falls back to its default separately, so an incomplete set is still put in force
    // once the timestamp is there.
    cal.xRate = profile.GetDouble(prefix + "xRate", 1.0);
    cal.yRate = profile.GetDouble(prefix + "yRate", 1.0);
    cal.xAngle = profile.GetDouble(prefix + "xAngle", 0.0);
    cal.yAngle = profile.GetDouble(prefix + "yAngle", 1.5707963267948966);
    cal.declination = profile.GetDouble(prefix + "declination", 0.0);
    cal.pierSide = PierSideFromInt(profile.GetInt(prefix + "pierSide", -1));
    cal.rotatorAngle = profile.GetDouble(prefix + "rotatorAngle", Rotator::POSITION_UNKNOWN);
    pMount->SetCalibration(cal);
    return true;
}
