// The calibration commands of the Tools menu: review, restore, manual entry,
// flip and clear.
#include <wx/intl.h>

#include "app/command_message.h"
#include "app/myframe.h"
#include "core/configuration.h"
#include "core/debuglog.h"
#include "guiding/guider.h"
#include "mount/mount.h"
#include "mount/rotator.h"
#include "tools/cal_review_dialog.h"
#include "tools/cal_review_text.h"
#include "tools/manual_cal_dialog.h"
#include "tools/nudge_lock_dialog.h"

namespace {

// Review and restore need a stored calibration and a connected mount; the
// box that says what is missing, else true.
bool CalibrationToolReady() {
    // The timestamp stands for the whole stored calibration: without one, or without a
    // configuration to read, the tool reports that there is no data. This is tested before the
    // mount, so when both are missing the user sees just this message.
    const wxString stamp =
        pAppConfig ? pAppConfig->ProfileBranch.GetString("/scope/calibration/timestamp", wxEmptyString) : wxString();
    if (stamp.empty()) {
        ShowCommandMessage(_("There is no calibration data available."), "Message");
        return false;
    }
    if (!pMount || !pMount->IsConnected()) {
        ShowCommandMessage(_("Please connect a mount first."), "Message");
        return false;
    }
    return true;
}

// Fills the dialog from the live mount, lets the user edit the values and hands the result to
// pMount alone; a secondary mount's calibration is not touched.
void EnterCalibration() {
    if (!pMount) return;
    CalibrationData cal;
    cal.xRate = pMount->GetXRate();
    cal.yRate = pMount->GetYRate();
    cal.xAngle = pMount->GetXAngle();
    cal.yAngle = pMount->GetYAngle();
    // Without a pointing mount (an AO unit alone) the declination is unknown.
    cal.declination = pPointingMount ? pPointingMount->GetDeclination() : 0.0;
    cal.pierSide = pPointingMount ? pPointingMount->SideOfPier() : SIDE_UNKNOWN;
    cal.rotatorAngle = Rotator::CurrentPosition();
    // An uncalibrated mount has no rates or angles worth showing, so the dialog starts from unit
    // rates and perpendicular axes, 0 and pi/2 radians. Pier side and rotator angle keep the
    // readings taken above.
    if (!pMount->IsCalibrated()) {
        cal.xRate = 1.0;
        cal.yRate = 1.0;
        cal.xAngle = 0.0;
        cal.yAngle = 1.5707963267948966;
        cal.declination = 0.0;
    }
    ManualCalDialog dlg(cal);
    if (dlg.RunModal() != wxID_OK) return;
    // A true result means the entries could not be used. Like a cancel, it leaves before
    // SetCalibration, so the mount keeps its old calibration.
    if (dlg.ReadEntries(&cal)) return;
    pMount->SetCalibration(cal);
}

void FlipCalibration(MyFrame* frame) {
    // With an AO unit in pMount the telescope mount is the secondary one, and the RA angle to
    // report is the telescope's.
    Mount* mount = pSecondaryMount ? pSecondaryMount : pMount;
    if (!mount) return;
    // Both angles must be read before FlipRACal changes them, or the closing message would show
    // the new pair twice. They are converted to degrees for display only.
    const double xOld = RadiansToDegrees(mount->GetXAngle());
    const double yOld = RadiansToDegrees(mount->GetYAngle());
    gDebugLog.LogLine("User-requested FlipRACal");
    if (frame->FlipRACal()) {
        ShowCommandMessage(_("Failed to flip RA calibration"), "Message");
        return;
    }
    ShowCommandMessage(wxString::Format(_("RA calibration angle flipped: (%.2f, %.2f) to (%.2f, %.2f)"), xOld, yOld,
                                        RadiansToDegrees(mount->GetXAngle()), RadiansToDegrees(mount->GetYAngle())),
                       "Message");
}

void ClearCalibration(MyFrame* frame) {
    // Nothing is cleared under a running calibration or guiding.
    if (frame->pGuider && frame->pGuider->InCalibrationOrGuiding()) return;
    wxString devices;
    // The list names what the prompt and the log will mention: a lone mount gives "Mount", an AO
    // unit with a mount behind it gives "AO, Mount".
    if (pMount) devices = pMount->IsAoDevice() ? "AO" : "Mount";
    if (pSecondaryMount) devices += ", Mount";
    if (devices.empty()) return;
    if (!AskCommandOkCancel(
            wxString::Format(_("%s calibration will be cleared - calibration will be re-done when guiding is started."),
                             devices),
            _("Clear Calibration")))
        return;
    // Reached only after the user confirms; both devices are cleared together, matching the list
    // in the prompt.
    if (pMount) pMount->ClearCalibration();
    if (pSecondaryMount) pSecondaryMount->ClearCalibration();
    gDebugLog.LogLine("User cleared calibration on " + devices);
}

}  // namespace

void MyFrame::OnCalibrationToolsMenu(wxCommandEvent& evt) {
    switch (evt.GetId()) {
        case MENU_CAL_REVIEW:
            if (!CalibrationToolReady()) return;
            if (pCalibrationReviewDlg) pCalibrationReviewDlg->Destroy();
            pCalibrationReviewDlg = new CalReviewDialog(this, _("Review Calibration"));
            pCalibrationReviewDlg->Show();
            break;
        case MENU_CAL_RESTORE: {
            if (!CalibrationToolReady()) return;
            // The dialog can live on the stack because RunModal returns only once it is closed,
            // unlike the modeless review window above.
            CalRestoreDialog dlg(this, _("Restore Calibration"));
            dlg.RunModal();
            break;
        }
        case MENU_CAL_MANUAL:
            EnterCalibration();
            break;
        case MENU_CAL_FLIP:
            FlipCalibration(this);
            break;
        case MENU_CAL_CLEAR:
            ClearCalibration(this);
            break;
        case MENU_ADJUST_LOCK:
            // One window is reused while it exists. Its destructor resets the pointer, so the next
            // request builds a new one.
            if (!m_pNudgeLockWindow) m_pNudgeLockWindow = NudgeLockDialog::NewWindow();
            m_pNudgeLockWindow->Show();
            break;
        case MENU_STICKY_LOCK:
            // The choice takes effect in the guider at once and is stored globally, so it is
            // shared by all equipment profiles. The notice comes last, after the new state is in
            // place.
            if (pGuider) pGuider->SetStickyLock(evt.IsChecked());
            if (pAppConfig) pAppConfig->GlobalBranch.PutBoolean("/StickyLockPosition", evt.IsChecked());
            NudgeLockDialog::PostStateChanged();
            break;
        default:
            evt.Skip();
            break;
    }
}
