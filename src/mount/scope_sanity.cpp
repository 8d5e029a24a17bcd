// The sanity check of a new scope calibration: too few steps, axes far from
// perpendicular, rates that do not fit the declination, or a result far from
// the previous calibration of the same setup. The first problem found is
// shown in an alert with a "Details..." button, unless the user switched
// that warning off.
#include <cmath>
#include <wx/defs.h>
#include <wx/intl.h>

#include "core/app_services.h"
#include "core/configuration.h"
#include "core/debuglog.h"
#include "mount/calibration_math.h"
#include "mount/mount_services.h"
#include "mount/scope.h"

namespace {

// The smallest count that passes: 4 steps are accepted, 3 are not.
const int kMinSteps = 4;
const double kMaxNonOrthogonality = 12.5;                // degrees
const double kMaxRateRatioError = 0.2;                   // against cos(declination)
const double kMaxRatioDeclination = 1.0471975511965976;  // radians (60 degrees)
const double kMaxImageScaleChange = 0.1;                 // arc-seconds per pixel
const double kMaxRaAngleChange = 5.0;                    // degrees
const double kMaxDecRateChange = 0.2;
// Compared for exact equality with the Dec rate; a calibration holding this value skips the rate
// ratio check.
const double kDecRateNotMeasured = 1230000.0;
// A previous declination at or above this value means there is nothing to compare with.
const double kNoCalibrationDeclination = 999.0;

// These words become part of configuration keys, so changing one would lose the choices users have
// already saved under it.
const char* IssueKeyName(CalibrationIssue issue) {
    switch (issue) {
        case CI_STEPS:
            return "Steps";
        case CI_ANGLE:
            return "Angle";
        case CI_RATES:
            return "Rates";
        case CI_DIFFERENT:
            return "Diff";
        case CI_NONE:
            break;
    }
    return "Bogus";
}

wxString IssueAlertText(CalibrationIssue issue) {
    switch (issue) {
        case CI_STEPS:
            return _("Calibration is based on very few steps, so accuracy is questionable");
        case CI_ANGLE:
            return _("Calibration computed RA/Dec axis angles that are questionable");
        case CI_RATES:
            return _("The RA and Dec rates vary by an unexpected amount");
        case CI_DIFFERENT:
            return _(
                "This calibration is substantially different from the previous one - have you changed "
                "configurations?");
        case CI_NONE:
            break;
    }
    return wxEmptyString;
}

}  // namespace

// The profile id is part of the key although the value lives in the global branch, so each profile
// keeps its own choice. Profile 2 and CI_STEPS give "/Confirm/2/CalWarning_Steps".
wxString Scope::CalibrationWarningKey(CalibrationIssue issue) {
    int profileId = pAppConfig ? pAppConfig->CurrentProfileId() : 0;
    return wxString::Format("/Confirm/%d/CalWarning_%s", profileId, IssueKeyName(issue));
}

void Scope::EnableCalibrationAlert(CalibrationIssue issue, bool enable) {
    if (pAppConfig) pAppConfig->GlobalBranch.PutBoolean(CalibrationWarningKey(issue), enable);
}

// The calibration to judge is not a parameter but is read back below, so it must be stored before
// this call; the caller passes the one it replaced. The checks run in a fixed order and a later
// one is skipped once an issue is set.
void Scope::SanityCheckCalibration(const CalibrationData& prev, const CalibrationDetailRecord& prevDetails) {
    CalibrationData cal;
    CalibrationDetailRecord details;
    ReadLastCalibration(&cal);
    ReadCalibrationDetails(&details);

    m_lastCalibrationIssue = CI_NONE;
    wxString detailText;

    // The distance of the axes from a right angle. A difference of -85 degrees becomes 85 and then
    // 5; +90 and -90 both give 0, so a Dec axis pointing either way is accepted.
    double nonOrtho = RadiansToDegrees(std::fabs(std::fabs(NormAngle(cal.xAngle - cal.yAngle)) - kPi / 2.0));

    // A Dec count of 0 passes, so a calibration of RA alone is not reported; 1 to 3 Dec steps are.
    if (details.raStepCount < kMinSteps || (details.decStepCount > 0 && details.decStepCount < kMinSteps)) {
        m_lastCalibrationIssue = CI_STEPS;
        detailText = wxString::Format("Actual RA calibration steps = %d, Dec calibration steps = %d",
                                      details.raStepCount, details.decStepCount);
    } else if (nonOrtho > kMaxNonOrthogonality) {
        m_lastCalibrationIssue = CI_ANGLE;
        detailText = wxString::Format("Non-orthogonality = %0.3f", nonOrtho);
    }

    // Skipped at a declination of exactly 0 and beyond 60 degrees on either side of the equator.
    if (m_lastCalibrationIssue == CI_NONE && cal.declination != 0.0 && cal.yRate != kDecRateNotMeasured &&
        std::fabs(cal.declination) <= kMaxRatioDeclination) {
        // RA motion shrinks with the cosine of the declination. At 40 degrees 0.766 is expected:
        // rates of 6 and 10 give 0.6 and pass, while 5 and 10 give 0.5, which is 0.266 off and
        // raises the issue.
        double expected = std::cos(cal.declination);
        double actual = cal.xRate / cal.yRate;
        if (std::fabs(expected - actual) > kMaxRateRatioError) {
            m_lastCalibrationIssue = CI_RATES;
            detailText = wxString::Format("Expected ratio at dec=%0.1f is %0.3f, actual is %0.3f",
                                          RadiansToDegrees(cal.declination), expected, actual);
        }
    }

    // Rates are compared only when image scale and RA angle nearly agree, since a different setup
    // would change them anyway.
    if (m_lastCalibrationIssue == CI_NONE && prev.declination < kNoCalibrationDeclination &&
        std::fabs(prevDetails.imageScale - details.imageScale) < kMaxImageScaleChange &&
        std::fabs(RadiansToDegrees(prev.xAngle - cal.xAngle)) < kMaxRaAngleChange) {
        if (cal.yRate != 0.0) {
            // A previous rate of 7 against 10 now gives 0.3 and is reported; 9 against 10 gives
            // 0.1 and passes. The detail text shows the inverse ratio, here 1.429.
            if (std::fabs(1.0 - prev.yRate / cal.yRate) > kMaxDecRateChange) {
                m_lastCalibrationIssue = CI_DIFFERENT;
                detailText = wxString::Format("Current/previous Dec rate ratio is %0.3f", cal.yRate / prev.yRate);
            }
        } else if (prev.yRate != 0.0) {
            // The Dec rate fell to 0 from another value. There is no useful ratio to print, so
            // detailText stays empty.
            m_lastCalibrationIssue = CI_DIFFERENT;
        }
    }

    if (m_lastCalibrationIssue == CI_NONE) {
        gDebugLog.LogLine("Calibration passed sanity checks...");
        return;
    }

    wxString alertText = IssueAlertText(m_lastCalibrationIssue);
    // Without a configuration, or with no stored choice, the alert is shown.
    bool show = !pAppConfig || pAppConfig->GlobalBranch.GetBoolean(CalibrationWarningKey(m_lastCalibrationIssue), true);
    if (show) {
        // The alert gets the serial number instead of a pointer, because the button may be pressed
        // after this mount has been replaced.
        Services().ShowAlertWithButton(alertText, _("Details..."), &Scope::OpenSanityDialogCallback, m_serial,
                                       wxICON_WARNING);
    } else {
        gDebugLog.LogLine("Alert detected in scope calibration but not shown to user - suppressed message was: %s",
                          alertText);
    }
    gDebugLog.LogLine("Calibration alert details: %s", detailText);
}

// With an adaptive-optics unit as primary mount the telescope is the secondary one. The cast gives
// null when there is no mount or it is not a Scope.
Scope* Scope::CurrentTelescope() {
    Mount* telescope = pMount && pMount->IsAoDevice() ? pSecondaryMount : pMount;
    return dynamic_cast<Scope*>(telescope);
}

void Scope::OpenSanityDialogCallback(long serial) {
    Scope* scope = CurrentTelescope();
    // A new mount in the same place has another serial, and its data would not belong to the
    // alert.
    if (!scope || scope->m_serial != serial) {
        gDebugLog.LogLine("Calibration details asked for a mount that is no longer in use; ignored");
        return;
    }
    scope->ShowCalibrationSanityDialog();
}

void Scope::ShowCalibrationSanityDialog() {
    TheMountServices().ShowCalibrationSanityDialog(this, m_prevCalibration, m_prevCalibrationDetails,
                                                   m_lastCalibrationIssue);
}
