// The calibration side of Mount: putting a calibration in force, keeping it
// and its details in the profile, adapting it to where the telescope points
// when guiding starts, and the rules every calibration run shares (how one
// fails, and when a lost star ends it).
#include <cmath>
#include <wx/intl.h>
#include <wx/tokenzr.h>

#include "core/app_services.h"
#include "core/configuration.h"
#include "core/debuglog.h"
#include "core/event_server_interface.h"
#include "core/guidinglog.h"
#include "core/vez_clock.h"
#include "core/vez_error.h"
#include "mount/calibration_math.h"
#include "mount/mount.h"
#include "mount/mount_services.h"
#include "mount/rotator.h"

namespace {

// A calibration ends at this many consecutive frames without the star.
const int kMaxCalibrationLostFrames = 20;

// Null until pAppConfig exists. SetCalibration and the detail methods then return early, and
// ReadLastCalibration reports that nothing is stored.
ConfigBranch* Profile() {
    return pAppConfig ? &pAppConfig->ProfileBranch : nullptr;
}

// Gives "{1.0 2.0}, {3.0 4.0}", the form ParseStepList reads. Points are rounded to one decimal,
// so a list read back from the profile is coarser than the one measured. The last separator is two
// characters long, hence RemoveLast(2); an empty list gives an empty string.
wxString StepListText(const std::vector<wxRealPoint>& steps) {
    wxString text;
    for (const wxRealPoint& p : steps) text += wxString::Format("{%0.1f %0.1f}, ", p.x, p.y);
    if (!text.empty()) text.RemoveLast(2);
    return text;
}

// Reads "{x y}, {x y}" into steps; false when a number does not parse.
bool ParseStepList(const wxString& text, std::vector<wxRealPoint>* steps) {
    steps->clear();
    // Either delimiter ends a token, and the strtok mode drops the empty one between "}" and ",".
    // "{1.0 2.0}, {3.0 4.0}" yields "{1.0 2.0" and " {3.0 4.0"; the left trim then puts the brace
    // at index 0, where Mid(1) skips it. Empty text has no tokens and succeeds with an empty list.
    wxStringTokenizer tokens(text, "},", wxTOKEN_STRTOK);
    while (tokens.HasMoreTokens()) {
        wxString token = tokens.GetNextToken();
        token.Trim(false);
        int blank = token.Find(' ');
        wxString xText = blank == wxNOT_FOUND ? token.Mid(1) : token.Mid(1, blank - 1);
        // A token without a blank leaves the y text empty, which fails to parse, so a lone number
        // is rejected instead of being read as y = 0.
        wxString yText = blank == wxNOT_FOUND ? wxString() : token.Mid(blank + 1);
        double x, y;
        if (!xText.ToCDouble(&x) || !yText.ToCDouble(&y)) return false;
        steps->push_back(wxRealPoint(x, y));
    }
    return true;
}

}  // namespace

// Ends in a slash so that key names can be appended directly. ConfigPrefix keeps the entries of
// different kinds of mount apart.
wxString Mount::CalibrationGroup() const {
    return "/" + ConfigPrefix() + "/calibration/";
}

// Drops only the flag. The values in m_cal and in the profile stay, so ReadLastCalibration can
// still return the calibration that was cleared.
void Mount::ClearCalibration() {
    m_calibrated = false;
    TheMountServices().RefreshCalibrationStatus();
}

// Puts cal in force in memory first and then writes it to the profile, so it works for the session
// even without a profile. The stored timestamp is the time of this call, not cal.timestamp, which
// is ignored.
void Mount::SetCalibration(const CalibrationData& cal) {
    gDebugLog.LogLine(
        "Mount::SetCalibration (%s) -- xAngle=%.1f yAngle=%.1f xRate=%.3f yRate=%.3f dec=%.1f pierSide=%d rotAng=%s",
        ConfigPrefix(), RadiansToDegrees(cal.xAngle), RadiansToDegrees(cal.yAngle), cal.xRate * 1000.0,
        cal.yRate * 1000.0, RadiansToDegrees(cal.declination), static_cast<int>(cal.pierSide),
        RotatorPosStr(cal.rotatorAngle));

    m_cal.xRate = cal.xRate;
    m_cal.yRate = cal.yRate;
    m_cal.xAngle = cal.xAngle;
    m_cal.yAngle = cal.yAngle;
    m_cal.declination = cal.declination;
    m_cal.pierSide = cal.pierSide;
    m_cal.rotatorAngle = cal.rotatorAngle;
    // m_xRate is the working rate, which declination compensation may change later; m_cal.xRate
    // stays as the reference. Setting a calibration therefore discards any earlier compensation.
    m_xRate = cal.xRate;
    m_currentDeclination = cal.declination;
    // How far the y axis is from x + 90 degrees. With x = 30 and y = 120 the error is 30 - 120 +
    // 90 = 0; with y = 115 it is 5.
    m_yAngleError = NormAngle(cal.xAngle - cal.yAngle + kPi / 2.0);
    gDebugLog.LogLine("Mount::SetCalibration (%s) -- sets m_xAngle=%.1f m_yAngleError=%.1f", ConfigPrefix(),
                      RadiansToDegrees(m_cal.xAngle), RadiansToDegrees(m_yAngleError));

    m_calibrated = true;
    TheMountServices().RefreshCalibrationStatus();

    ConfigBranch* profile = Profile();
    if (!profile) return;
    wxString group = CalibrationGroup();
    // ReadLastCalibration takes a non-empty timestamp as the sign that a calibration is stored.
    profile->PutString(group + "timestamp", TheClock().Now().Format("%c"));
    profile->PutDouble(group + "xAngle", cal.xAngle);
    profile->PutDouble(group + "yAngle", cal.yAngle);
    profile->PutDouble(group + "xRate", cal.xRate);
    profile->PutDouble(group + "yRate", cal.yRate);
    profile->PutDouble(group + "declination", cal.declination);
    profile->PutInt(group + "pierSide", static_cast<int>(cal.pierSide));
    profile->PutDouble(group + "rotatorAngle", cal.rotatorAngle);
}

// Returns false when nothing is stored; then only the declination of pCal is written, and its
// other fields keep the caller's values.
bool Mount::ReadLastCalibration(CalibrationData* pCal) const {
    ConfigBranch* profile = Profile();
    wxString group = CalibrationGroup();
    // A null profile gives an empty timestamp too, so the early return below also guards the later
    // uses of profile.
    wxString timestamp = profile ? profile->GetString(group + "timestamp", wxEmptyString) : wxString();
    if (timestamp.empty()) {
        pCal->declination = 999.0;
        return false;
    }
    pCal->xAngle = profile->GetDouble(group + "xAngle", 0.0);
    pCal->yAngle = profile->GetDouble(group + "yAngle", 0.0);
    pCal->xRate = profile->GetDouble(group + "xRate", 1.0);
    pCal->yRate = profile->GetDouble(group + "yRate", 1.0);
    pCal->declination = profile->GetDouble(group + "declination", 0.0);
    pCal->pierSide = PierSideFromInt(profile->GetLong(group + "pierSide", -1));
    pCal->rotatorAngle = profile->GetDouble(group + "rotatorAngle", Rotator::POSITION_UNKNOWN);
    pCal->timestamp = timestamp;
    return true;
}

// Fills in everything but the step lists, which must be complete beforehand because the counts are
// taken from them.
void Mount::CompleteCalibrationDetails(CalibrationDetailRecord* pRec, double xAngle, double yAngle, double raGuideRate,
                                       double decGuideRate) {
    pRec->raGuideRate = raGuideRate;
    pRec->decGuideRate = decGuideRate;
    pRec->focalLength = TheMountServices().FocalLengthMm();
    pRec->imageScale = TheMountServices().CameraArcsecPerPixel();
    // The inner fabs makes a y axis at +90 or -90 degrees from x equally good. With x = 10 and y =
    // 103 the difference is -93, which gives an error of 3 degrees.
    pRec->orthoError = RadiansToDegrees(std::fabs(std::fabs(NormAngle(xAngle - yAngle)) - kPi / 2.0));
    pRec->raStepCount = static_cast<int>(pRec->raSteps.size());
    pRec->decStepCount = static_cast<int>(pRec->decSteps.size());
}

// Does not return: it tells the user, the guiding log and the event clients, then throws. Pass
// text marked with wxTRANSLATE, not already translated, since both forms are needed here.
void Mount::CalibrationFailed(const char* text, const char* reason) {
    // The user reads the translation; clients get the text as it is.
    const wxString shown = wxGetTranslation(text);
    Services().ShowAlert(shown, wxICON_WARNING);
    gGuidingLog.LogTextLine(this, shown);
    EvtServer().EmitCalibrationFailed(this, text);
    throw ERROR_INFO(reason);
}

// True tells the caller to skip this frame. A valid position resets the count, so 19 lost frames
// followed by a good one start again from 0, while a 20th in a row throws through
// CalibrationFailed.
bool Mount::CalibrationFrameWithoutStar(const GuidePoint& currentLocation, const char* who) {
    if (currentLocation.IsValid()) {
        m_calibrationLostFrames = 0;
        return false;
    }
    m_calibrationLostFrames++;
    gDebugLog.LogLine("%s: no valid star position, frame ignored (%d in a row)", who, m_calibrationLostFrames);
    if (m_calibrationLostFrames >= kMaxCalibrationLostFrames)
        CalibrationFailed(wxTRANSLATE("Calibration Failed: star was lost"), "Calibration failed: star lost");
    return true;
}

// The two unnamed angles are not used: orthoError must already be in rec, as
// CompleteCalibrationDetails leaves it.
void Mount::StoreCalibrationDetails(const CalibrationDetailRecord& rec, double, double) {
    ConfigBranch* profile = Profile();
    if (!profile) return;
    wxString group = CalibrationGroup();
    profile->PutInt(group + "focal_length", rec.focalLength);
    profile->PutDouble(group + "image_scale", rec.imageScale);
    profile->PutDouble(group + "ra_guide_rate", rec.raGuideRate);
    profile->PutDouble(group + "dec_guide_rate", rec.decGuideRate);
    profile->PutDouble(group + "ortho_error", rec.orthoError);
    profile->PutString(group + "ra_steps", StepListText(rec.raSteps));
    profile->PutString(group + "dec_steps", StepListText(rec.decSteps));
    profile->PutInt(group + "ra_step_count", rec.raStepCount);
    profile->PutInt(group + "dec_step_count", rec.decStepCount);
}

// Leaves pRec untouched without a profile. Guide rates that were not stored read as -1.0.
void Mount::ReadCalibrationDetails(CalibrationDetailRecord* pRec) const {
    ConfigBranch* profile = Profile();
    if (!profile) return;
    wxString group = CalibrationGroup();
    pRec->focalLength = profile->GetInt(group + "focal_length", 0);
    pRec->imageScale = profile->GetDouble(group + "image_scale", 1.0);
    pRec->raGuideRate = profile->GetDouble(group + "ra_guide_rate", -1.0);
    pRec->decGuideRate = profile->GetDouble(group + "dec_guide_rate", -1.0);
    pRec->orthoError = profile->GetDouble(group + "ortho_error", 0.0);
    pRec->raStepCount = profile->GetInt(group + "ra_step_count", 0);
    pRec->decStepCount = profile->GetInt(group + "dec_step_count", 0);
    // A malformed RA list keeps the points read so far and leaves the Dec list empty.
    pRec->decSteps.clear();
    // An empty RA list counts as parsed, so the Dec list is still read.
    if (ParseStepList(profile->GetString(group + "ra_steps", wxEmptyString), &pRec->raSteps))
        ParseStepList(profile->GetString(group + "dec_steps", wxEmptyString), &pRec->decSteps);
}

// Works in a fixed order: SetCalibration resets m_xRate and m_currentDeclination, so a declination
// adjustment made before the rotator step would be lost.
void Mount::AdjustCalibrationForScopePointing() {
    if (!m_calibrated) {
        gDebugLog.LogLine("AdjustCalibrationForScopePointing (%s): not calibrated, nothing to adjust", ConfigPrefix());
        return;
    }

    // Without a pointing mount the calibration's own declination stands and
    // the side of pier is not known.
    Mount* pointing = pPointingMount;
    double newDec = pointing ? pointing->GetDeclination() : m_cal.declination;
    PierSide newSide = pointing ? pointing->SideOfPier() : SIDE_UNKNOWN;
    double newRot = Rotator::CurrentPosition();

    gDebugLog.LogLine(
        "AdjustCalibrationForScopePointing (%s): current dec=%.1f pierSide=%d, cal dec=%.1f pierSide=%d rotAngle=%s",
        ConfigPrefix(), RadiansToDegrees(newDec), static_cast<int>(newSide), RadiansToDegrees(m_cal.declination),
        static_cast<int>(m_cal.pierSide), RotatorPosStr(newRot));

    // 1. The side of pier. The flip stores the flipped calibration.
    if (IsOppositeSide(newSide, m_cal.pierSide)) {
        gDebugLog.LogLine("Guiding starts on opposite side of pier: calibration data side is %s, current side is %s",
                          PierSideStr(m_cal.pierSide, _("Unknown")), PierSideStr(newSide, _("Unknown")));
        FlipCalibration();
    }

    // 2. The rotator.
    if (newRot != Rotator::POSITION_UNKNOWN) {
        if (m_cal.rotatorAngle == Rotator::POSITION_UNKNOWN) {
            // Without a known angle at calibration there is no delta to turn by, so the axis
            // angles stay as they are. The new position is kept in m_cal only, not in the profile,
            // and serves as the base for the next comparison.
            Services().ShowAlert(_("Rotator position has changed, recalibration is needed."), wxICON_WARNING);
            m_cal.rotatorAngle = newRot;
        } else {
            double delta = newRot - m_cal.rotatorAngle;
            gDebugLog.LogLine("New rotator position %.1f deg, prev = %.1f deg, delta = %.1f deg", newRot,
                              m_cal.rotatorAngle, delta);
            // Both axes turn by the same delta, so the angle between them is kept. From rotator 10
            // to 25 degrees, an x angle of 40 becomes 55. The positions are in degrees but the
            // axis angles in radians, hence the conversion.
            CalibrationData cal = m_cal;
            cal.xAngle = NormAngle(cal.xAngle + DegreesToRadians(delta));
            cal.yAngle = NormAngle(cal.yAngle + DegreesToRadians(delta));
            cal.rotatorAngle = newRot;
            SetCalibration(cal);
        }
    }

    // 3. The declination, last, from the calibration now in force. An
    // adaptive-optics unit's rates do not depend on the declination.
    if (IsAoDevice()) return;
    if (newDec != m_cal.declination) {
        // The limit of 60 degrees applies to where the calibration was made, not to where the
        // telescope points now. Exactly 60 is still adjusted.
        if (std::fabs(m_cal.declination) > kPi / 3.0) {
            gDebugLog.LogLine("skipping declination adjustment: initial calibration too far from equator");
        } else {
            // Dividing by the cosine gives the rate at the equator, and multiplying scales it to
            // the new declination: 6.0 at 0 degrees becomes 3.0 at 60. Starting from m_cal.xRate,
            // not m_xRate, keeps repeated adjustments from adding up.
            double newRate = (m_cal.xRate / std::cos(m_cal.declination)) * std::cos(newDec);
            gDebugLog.LogLine("Dec comp: XRate %.3f -> %.3f for dec %.1f -> dec %.1f", m_cal.xRate * 1000.0,
                              newRate * 1000.0, RadiansToDegrees(m_cal.declination), RadiansToDegrees(newDec));
            // Only the working values change. m_cal and the profile keep the rate and declination
            // of the calibration as a pair.
            m_xRate = newRate;
            m_currentDeclination = newDec;
            TheMountServices().RefreshCalibrationStatus();
        }
    } else if (m_xRate != m_cal.xRate || m_currentDeclination != m_cal.declination) {
        // Back at the calibration's declination, an earlier compensation is undone. This is also
        // the path without a pointing mount, where newDec is m_cal.declination itself.
        m_xRate = m_cal.xRate;
        m_currentDeclination = m_cal.declination;
        TheMountServices().RefreshCalibrationStatus();
    }
}
