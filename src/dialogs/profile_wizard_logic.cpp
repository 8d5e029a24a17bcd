/*
 * Decides which page a wizard step leads to and whether the current page may be left, then turns
 * the finished selections into a stored profile. Selections and configuration come in as
 * arguments, except that the pointing probe works on the global pAppConfig. Creation computes the
 * calibration step, switches to the named profile and only then writes devices, optics and minimum
 * moves into it.
 */
#include "dialogs/profile_wizard_logic.h"

#include <algorithm>
#include <memory>
#include <wx/intl.h>

#include "core/configuration.h"
#include "core/debuglog.h"
#include "core/guidinglog.h"
#include "dialogs/gear_factories.h"
#include "mount/scope.h"
#include "tools/calstep_calc.h"
#include "tools/calstep_dialog.h"

WizardSelections InitialWizardSelections() {
    WizardSelections sel;
    sel.auxMount = _("None");
    sel.ao = _("None");
    return sel;
}

WizardPage WizardTargetPage(WizardPage current, int step, bool mountReportsPointing) {
    // From the mount page (2), step +1 gives 3, and a mount that reports its pointing moves it on
    // to 4; from the AO page (4), -1 gives 3 and then 2. The second addition needs no clamp, since
    // the aux-mount page has neighbours on both sides.
    int page =
        std::clamp(static_cast<int>(current) + step, static_cast<int>(PAGE_INTRODUCTION), static_cast<int>(PAGE_DONE));
    // The aux-mount page is only for a mount that cannot say where it points.
    if (page == PAGE_AUX_MOUNT && mountReportsPointing && step != 0) page += step;
    return static_cast<WizardPage>(page);
}

wxString WizardPageProblem(WizardPage page, int step, const WizardSelections& sel, const AppConfig& config) {
    if (step <= 0) return wxEmptyString;
    switch (page) {
        case PAGE_CAMERA:
            // The translated "None" counts as no choice here; the aux-mount and AO pages have no
            // check, so "None" passes there.
            if (sel.camera.empty() || sel.pixelSize <= 0.0 || sel.focalLength < 1 || sel.camera == _("None"))
                return _("Please specify camera type, guider focal length, and guide camera pixel size");
            break;
        case PAGE_MOUNT:
            if (sel.mount.empty() || sel.mount == _("None"))
                return _("Please select a mount type to handle guider commands");
            break;
        case PAGE_FINISH:
            if (sel.profileName.empty()) return _("Please specify a name for the profile.");
            if (config.FindProfileId(sel.profileName) > 0)
                return _("There is already a profile with that name. Please choose a different name.");
            break;
        default:
            break;
    }
    return wxEmptyString;
}

bool MountChoiceReportsPointing(const wxString& choice) {
    if (choice.empty()) return false;
    // Detached from the store while the probe exists: its reads give the
    // defaults and its writes go nowhere.
    ConfigStore* store = pAppConfig ? pAppConfig->ProfileBranch.m_pConfig : nullptr;
    if (pAppConfig) pAppConfig->ProfileBranch.m_pConfig = nullptr;
    std::unique_ptr<Scope> probe(TheGearFactories().makeScope(choice));
    // A choice for which the factory yields no mount counts as not reporting, which keeps the
    // aux-mount page in the sequence.
    bool reports = probe && probe->ReportsPointing();
    // Destroyed before the store is reattached, so that anything written during destruction is
    // dropped too.
    probe.reset();
    if (pAppConfig) pAppConfig->ProfileBranch.m_pConfig = store;
    return reports;
}

int WizardCalibrationStep(int focalLength, double pixelSize) {
    int stepLength = 0;
    CalstepDialog::CalcStepDuration(focalLength, pixelSize, 1.0, 12, 0.0, nullptr, &stepLength);
    return stepLength;
}

double WizardMinMove(double pixelSize, int focalLength) {
    double imageScale = CalcImageScale(pixelSize, focalLength);
    // A larger image scale gives a smaller minimum move: scale 1.0 gives 0.3063 and scale 2.0
    // gives 0.0774 + 0.1515 = 0.2289.
    return std::max(0.1548 / imageScale + 0.1515, 0.15);
}

void WriteMinMoveDefaults(ConfigBranch& profile, double pixelSize, int focalLength) {
    double minMove = WizardMinMove(pixelSize, focalLength);
    profile.PutDouble("/scope/GuideAlgorithm/X/Hysteresis/minMove", minMove);
    profile.PutDouble("/scope/GuideAlgorithm/Y/ResistSwitch/minMove", minMove);
}

bool CreateWizardProfile(AppConfig& config, const WizardSelections& sel, wxString* error) {
    int calStep = WizardCalibrationStep(sel.focalLength, sel.pixelSize);
    gDebugLog.LogLine(
        "Profile Wiz: Name=%s, Camera=%s, Mount=%s, AuxMount=%s, AO=%s, PixelSize=%0.1f, FocalLength=%d, CalStep=%d, "
        "LaunchDarks=%d",
        sel.profileName, sel.camera, sel.mount, sel.auxMount, sel.ao, sel.pixelSize, sel.focalLength, calStep,
        sel.buildDarkLibrary ? 1 : 0);

    // True means failure, as in this function's own result. The switch must precede the writes
    // below, which go to the current profile's branch and would otherwise alter the profile that
    // was in use.
    if (config.SwitchProfile(sel.profileName)) {
        *error = wxString::Format(_("Could not create profile %s"), sel.profileName);
        return true;
    }

    ConfigBranch& profile = config.ProfileBranch;
    profile.PutString("/camera/LastMenuChoice", sel.camera);
    profile.PutString("/scope/LastMenuChoice", sel.mount);
    profile.PutString("/scope/LastAuxMenuChoice", sel.auxMount);
    profile.PutString("/stepguider/LastMenuChoice", sel.ao);
    profile.PutInt("/frame/focalLength", sel.focalLength);
    profile.PutDouble("/camera/pixelsize", sel.pixelSize);
    profile.PutInt("/scope/CalibrationDuration", calStep);

    gGuidingLog.OpenLog();
    WriteMinMoveDefaults(profile, sel.pixelSize, sel.focalLength);
    return false;
}
