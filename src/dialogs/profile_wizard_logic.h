// The new-profile wizard's computations, in plain functions that need no
// window: the page order and its checks, the starter calibration step and
// minimum moves computed from the optics, and the creation of the profile
// with the chosen devices.
#pragma once

#include <wx/string.h>

class AppConfig;
class ConfigBranch;

// The wizard's pages in order; a page change adds or subtracts 1 and clamps
// the result to PAGE_INTRODUCTION..PAGE_DONE.
enum WizardPage {
    PAGE_INTRODUCTION = 0,
    PAGE_CAMERA = 1,
    PAGE_MOUNT = 2,
    PAGE_AUX_MOUNT = 3,
    PAGE_AO = 4,
    PAGE_FINISH = 5,
    PAGE_DONE = 6,
};

// What the user chose in the wizard.
struct WizardSelections {
    wxString camera;         // empty until chosen
    wxString mount;          // empty until chosen
    wxString auxMount;       // "None" unless chosen
    wxString ao;             // "None" unless chosen
    int focalLength = 300;   // millimetres
    double pixelSize = 5.0;  // micrometres
    wxString profileName;
    bool buildDarkLibrary = true;
};

// A selections record as a new wizard starts it: aux mount and AO "None".
WizardSelections InitialWizardSelections();

// The page a change by step (-1, 0 or +1) leads to from current, passing over
// the aux-mount page when the chosen mount reports its pointing.
WizardPage WizardTargetPage(WizardPage current, int step, bool mountReportsPointing);

// The message that keeps the user on the page when leaving it by step, or
// an empty text when the page may be left. Going back is never checked; the
// finish page refuses a name that a profile of the store has (letter case
// ignored).
wxString WizardPageProblem(WizardPage page, int step, const WizardSelections& sel, const AppConfig& config);

// Whether the mount of a choice can report its pointing, from a probe mount
// built by the equipment dialog's factory and never connected. The probe writes nothing: a mount object stores
// its settings when built, and the profile must stay as it was.
bool MountChoiceReportsPointing(const wxString& choice);

// The starter calibration step in milliseconds: the calculator's step for
// guide speed 1.0, 12 steps and declination 0.
int WizardCalibrationStep(int focalLength, double pixelSize);

// The starter minimum move in pixels: the larger of 0.1548 / image scale +
// 0.1515 and 0.15.
double WizardMinMove(double pixelSize, int focalLength);

// Writes the starter minimum move to the RA and Dec guide algorithms' keys of
// the profile.
void WriteMinMoveDefaults(ConfigBranch& profile, double pixelSize, int focalLength);

// Creates the named profile, makes it current and writes the devices, the
// optics and the starter guiding parameters into it; turns the guide log on.
// True when the profile could not be created (nothing written; the status
// text in *error).
bool CreateWizardProfile(AppConfig& config, const WizardSelections& sel, wxString* error);
