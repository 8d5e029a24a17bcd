/*
 * Works out which commands are enabled from a snapshot of inputs and passes only the differences
 * on to the controls. The rule itself touches no control, so it can be evaluated at any time. The
 * calibration text is derived separately, straight from the two mounts.
 */
#include "app/control_states.h"

#include "mount/mount.h"

namespace {
constexpr int kStateSelected = 2;
constexpr int kStateCalPrimary = 3;
constexpr int kStateGuidingActive = 6;

// Comparing and applying both walk this list. A new control needs an entry here, a higher count
// and a case in Get, or its changes go unnoticed.
const Control kAllControls[kControlCount] = {Control::Loop, Control::Equipment, Control::DarkLibrary,
                                             Control::ModifyCalibration, Control::Guide};
}  // namespace

bool ControlStates::Get(Control c) const {
    switch (c) {
        case Control::Loop:
            return loop;
        case Control::Equipment:
            return equipment;
        case Control::DarkLibrary:
            return darkLibrary;
        case Control::ModifyCalibration:
            return modifyCalibration;
        case Control::Guide:
            return guide;
    }
    return false;
}

bool ControlStates::operator==(const ControlStates& o) const {
    for (Control c : kAllControls)
        if (Get(c) != o.Get(c)) return false;
    return true;
}

ControlStates ComputeControlStates(const ControlInputs& in) {
    const bool calibratingOrGuiding =
        in.haveGuider && in.guiderState >= kStateCalPrimary && in.guiderState <= kStateGuidingActive;
    // During capture, looping is offered only while calibrating or guiding: with the camera
    // connected, state 4 allows it and state 2 does not. The dark library needs capture to be off
    // as well.
    const bool loopAllowed = (!in.captureActive || calibratingOrGuiding) && in.cameraConnected;
    ControlStates s;
    s.loop = loopAllowed;
    s.equipment = !in.captureActive;
    s.darkLibrary = loopAllowed && !in.captureActive;
    s.modifyCalibration = !calibratingOrGuiding;
    s.guide = in.haveGuider && in.guiderState == kStateSelected && in.mountConnected;
    return s;
}

bool ApplyControlStates(const ControlStates& wanted, ControlTargets& targets) {
    bool changed = false;
    for (Control c : kAllControls) {
        const bool want = wanted.Get(c);
        // Controls already in the wanted state are left alone, so a call that changes nothing
        // causes no repaint.
        if (targets.IsEnabled(c) == want) continue;
        targets.SetEnabled(c, want);
        changed = true;
    }
    if (changed) targets.Repaint();
    return changed;
}

const char* CalibrationStatusKey(const Mount* primary, const Mount* secondary) {
    // A missing mount does not count against the other, but with both missing the first term makes
    // the result "No cal".
    const bool calibrated =
        (primary || secondary) && (!primary || primary->IsCalibrated()) && (!secondary || secondary->IsCalibrated());
    const bool compensated =
        (primary && primary->DecCompensationActive()) || (secondary && secondary->DecCompensationActive());
    if (!calibrated) return "No cal";
    return compensated ? "Cal +" : "Cal";
}
