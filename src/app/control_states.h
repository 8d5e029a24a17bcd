// Which of the main window's commands are offered in the present state, as
// a plain rule over plain inputs, and the applying of that rule to controls
// that only change when they differ. The calibration field's text follows
// the same pattern. No window here: the main window supplies the controls.
#pragma once

#include <wx/string.h>

class Mount;

// What the enabled states are derived from.
struct ControlInputs {
    bool captureActive = false;
    bool haveGuider = false;
    int guiderState = 0;  // the guider's state number (2 selected, 3..6 calibrating or guiding)
    bool cameraConnected = false;
    bool mountConnected = false;  // the primary mount exists and is connected
};

// The controls whose enabled state follows the inputs.
enum class Control { Loop, Equipment, DarkLibrary, ModifyCalibration, Guide };
constexpr int kControlCount = 5;

struct ControlStates {
    bool loop = false;               // toolbar 122
    bool equipment = false;          // toolbar 120
    bool darkLibrary = false;        // Darks menu 180
    bool modifyCalibration = false;  // Tools menu submenu
    bool guide = false;              // toolbar 123

    bool Get(Control c) const;
    bool operator==(const ControlStates& o) const;
};

ControlStates ComputeControlStates(const ControlInputs& in);

// The controls as the main window has them.
class ControlTargets {
public:
    virtual ~ControlTargets() = default;
    virtual bool IsEnabled(Control c) = 0;
    virtual void SetEnabled(Control c, bool enabled) = 0;
    // Shows the new states at once.
    virtual void Repaint() = 0;
};

// Sets each control that differs from the wanted state and repaints once
// when any changed; true when something changed.
bool ApplyControlStates(const ControlStates& wanted, ControlTargets& targets);

// "Cal +", "Cal" or "No cal" (untranslated): calibrated when at least one of
// the two mounts exists and every one that exists is calibrated; "+" when
// either has its calibration adjusted for another declination.
const char* CalibrationStatusKey(const Mount* primary, const Mount* secondary);
