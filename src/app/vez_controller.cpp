#include "app/vez_controller.h"

#include <cstdint>

#include "app/guider_control.h"
#include "cameras/camera.h"
#include "core/debuglog.h"
#include "core/event_server_interface.h"
#include "core/guidinglog.h"
#include "core/vez_clock.h"
#include "mount/mount.h"

namespace {

// Milliseconds since the last Start, on the injectable clock.
class SettleStopwatch {
public:
    SettleStopwatch() { Start(); }
    void Start() { m_start = TheClock().MonotonicMs(); }
    int64_t Time() const { return TheClock().MonotonicMs() - m_start; }

private:
    int64_t m_start = 0;
};

// Stands in while no guider is attached: nothing selected, never guiding.
class NoGuider : public GuiderControl {
public:
    int CurrentState() override { return STATE_NONE; }
    bool HasLockedStar() override { return false; }
    double AvgDistance() override { return 0.0; }
    // SelectStar reads true as failure, so each try costs an attempt and the request ends instead
    // of waiting for a star.
    bool AutoSelect() override { return true; }
    void ResetState(bool) override {}
    void RequestFullFrames() override {}
    bool GetStickyLock() override { return m_sticky; }
    void SetStickyLock(bool sticky) override { m_sticky = sticky; }
    int OffsetLockPosition(const GuidePoint&) override { return 2; }

private:
    bool m_sticky = false;
};

// Stands in while no main window is attached: never capturing.
class NoFrame : public ControllerFrame {
public:
    bool CaptureActive() override { return false; }
    void StartCapturing() override {}
    // True means failure here and in Dither below, so an operation that needs the window ends with
    // an error.
    bool StartGuiding() override { return true; }
    bool AutoExposureEnabled() override { return false; }
    void RestartAutoExposure() override {}
    bool Dither(double, bool) override { return true; }
};

// Everything an operation carries from one Step call to the next. The finish state is entered with
// succeeded already decided, either by SettleWait or by Fail, and errorMsg counts only when
// succeeded is false.
struct ControllerStatics {
    int state = VezController::STATE_IDLE;
    bool forceCalibration = false;
    // True only while saveSticky holds a setting that still has to be put back.
    bool haveSaveSticky = false;
    bool saveSticky = false;
    // One budget shared by failed selections and by stars that were found but never became
    // selected.
    int autoFindAttemptsRemaining = 0;
    int waitSelectedRemaining = 0;
    int op = VezController::OP_DITHER;
    SettleParams settle;
    bool settlePriorFrameInRange = false;
    // Runs from the start of settling and is not restarted when the star drifts out of range;
    // settleInRange is.
    SettleStopwatch* settleTimeout = nullptr;
    SettleStopwatch* settleInRange = nullptr;
    bool succeeded = false;
    wxString errorMsg;
};

ControllerStatics ctrl;
NoGuider s_noGuider;
NoFrame s_noFrame;
// Borrowed pointers: nothing here deletes the guider or the frame.
GuiderControl* s_pGuider = &s_noGuider;
ControllerFrame* s_pFrame = &s_noFrame;

// Indexed by the State value, so the order must match the enum.
const char* const kStateNames[] = {
    "STATE_IDLE",          "STATE_SETUP",       "STATE_ATTEMPT_START",    "STATE_SELECT_STAR",
    "STATE_WAIT_SELECTED", "STATE_CALIBRATE",   "STATE_CALIBRATION_WAIT", "STATE_GUIDE",
    "STATE_SETTLE_BEGIN",  "STATE_SETTLE_WAIT", "STATE_FINISH",
};

const char* OpName(int op) {
    return op == VezController::OP_GUIDE ? "guide" : "dither";
}

bool CameraConnected() {
    return pCamera && pCamera->DeviceConnected;
}

// Each mount that is present reports the condition; a missing one is not required.
bool AllMounts(bool (Mount::*condition)() const) {
    // With one connected mount and no secondary the result is true; with neither present it is
    // true as well.
    return (!pMount || (pMount->*condition)()) && (!pSecondaryMount || (pSecondaryMount->*condition)());
}

// The stopwatches exist from start-up; a step before it still measures.
SettleStopwatch& Stopwatch(SettleStopwatch*& pWatch) {
    // The reference parameter stores the new watch in ctrl itself, where Shutdown will delete it.
    if (!pWatch) pWatch = new SettleStopwatch();
    return *pWatch;
}

}  // namespace

void VezController::Initialize() {
    // The null checks keep a watch that an earlier step or call has already created.
    if (!ctrl.settleTimeout) ctrl.settleTimeout = new SettleStopwatch();
    if (!ctrl.settleInRange) ctrl.settleInRange = new SettleStopwatch();
}

void VezController::Shutdown() {
    delete ctrl.settleTimeout;
    // Cleared so that a later Initialize or Stopwatch call creates a new watch instead of using a
    // deleted one.
    ctrl.settleTimeout = nullptr;
    delete ctrl.settleInRange;
    ctrl.settleInRange = nullptr;
}

void VezController::SetEnvironment(GuiderControl* pGuider, ControllerFrame* pFrame) {
    s_pGuider = pGuider ? pGuider : &s_noGuider;
    s_pFrame = pFrame ? pFrame : &s_noFrame;
}

int VezController::CurrentState() {
    return ctrl.state;
}

const char* VezController::StateName(int state) {
    return state >= STATE_IDLE && state <= STATE_FINISH ? kStateNames[state] : "STATE_UNKNOWN";
}

void VezController::SetState(int state) {
    ctrl.state = state;
    gDebugLog.LogLine("VezController: newstate %s", StateName(state));
}

bool VezController::Guide(bool recalibrate, const SettleParams& settle, wxString* error) {
    // Nothing of the running operation is touched on refusal. A guide request during a dither
    // gives "Cannot initiate guide while dither is in progress".
    if (ctrl.state != STATE_IDLE) {
        gDebugLog.LogLine("VezController::Guide reentrancy state = %d op = %d", ctrl.state, ctrl.op);
        if (error) *error = wxString::Format("Cannot initiate %s while %s is in progress", "guide", OpName(ctrl.op));
        return false;
    }
    gDebugLog.LogLine("VezController::Guide begins");
    ctrl.forceCalibration = recalibrate;
    ctrl.op = OP_GUIDE;
    ctrl.settle = settle;
    SetState(STATE_SETUP);
    // The first states run inside this call. With a disconnected camera the operation has already
    // failed and returned to idle by the time true is returned; the caller learns of that through
    // EmitSettleDone, not through error.
    Step();
    return true;
}

bool VezController::Dither(double amount, bool raOnly, const SettleParams& settle, wxString* error) {
    if (ctrl.state != STATE_IDLE) {
        gDebugLog.LogLine("VezController::Dither reentrancy state = %d op = %d", ctrl.state, ctrl.op);
        if (error) *error = wxString::Format("Cannot initiate %s while %s is in progress", "dither", OpName(ctrl.op));
        return false;
    }
    gDebugLog.LogLine("VezController::Dither begins");
    // The shift is made before any controller state changes, so a failed dither leaves the
    // controller idle and sends no settle event.
    if (s_pFrame->Dither(amount, raOnly)) {
        gDebugLog.LogLine("VezController::Dither pFrame->Dither failed");
        if (error) *error = "Dither error";
        return false;
    }
    ctrl.op = OP_DITHER;
    ctrl.settle = settle;
    SetState(STATE_SETTLE_BEGIN);
    Step();
    return true;
}

void VezController::CancelOperation(const wxString& reason) {
    // Without this check Fail would enter the finish state and report the end of an operation that
    // never ran.
    if (ctrl.state == STATE_IDLE) return;
    Fail(reason);
    Step();
}

// Only records the outcome. Callers inside the state machine return true afterwards, so the loop
// runs Finish within the same Step.
void VezController::Fail(const wxString& reason) {
    gDebugLog.LogLine("VezController failed: %s", reason);
    ctrl.succeeded = false;
    ctrl.errorMsg = reason;
    SetState(STATE_FINISH);
}

void VezController::RestoreStickyLock() {
    // The flag makes repeated calls do nothing: after Calibrate or CalibrationWait has restored
    // the setting, the call in Finish cannot overwrite a newer one.
    if (!ctrl.haveSaveSticky) return;
    s_pGuider->SetStickyLock(ctrl.saveSticky);
    ctrl.haveSaveSticky = false;
}

void VezController::Finish() {
    // However the operation ended, the sticky-lock setting it changed goes back.
    RestoreStickyLock();
    if (ctrl.succeeded) {
        gDebugLog.LogLine("VezController complete: success");
        EvtServer().EmitSettleDone(wxEmptyString);
        gGuidingLog.LogSettlingChange("Settling complete");
    } else {
        gDebugLog.LogLine("VEZController complete: fail: %s", ctrl.errorMsg);
        EvtServer().EmitSettleDone(ctrl.errorMsg);
        gGuidingLog.LogSettlingChange("Settling failed");
    }
    // Idle comes last, so a request made from within the reports above is still refused.
    SetState(STATE_IDLE);
}

void VezController::Step() {
    while (ctrl.state != STATE_IDLE && StepOnce()) {
    }
}

bool VezController::StepOnce() {
    switch (ctrl.state) {
        case STATE_IDLE:
            return false;

        case STATE_SETUP:
            gDebugLog.LogLine("VezController: setup");
            ctrl.haveSaveSticky = false;
            // Set here and not in AttemptStart, because retries pass through that state again and
            // would refill the budget.
            ctrl.autoFindAttemptsRemaining = 3;
            SetState(STATE_ATTEMPT_START);
            return true;

        case STATE_ATTEMPT_START:
            return AttemptStart();

        case STATE_SELECT_STAR:
            return SelectStar();

        case STATE_WAIT_SELECTED:
            if (s_pGuider->CurrentState() == GuiderControl::STATE_SELECTED) {
                SetState(STATE_CALIBRATE);
                return true;
            }
            gDebugLog.LogLine("waiting for star selected, attempts remaining = %d", ctrl.waitSelectedRemaining);
            // From 3, the first two misses only wait for another frame; the third brings the count
            // to 0 and costs an attempt.
            if (--ctrl.waitSelectedRemaining <= 0) {
                // A star found but never selected costs an attempt, as a failed
                // selection does: a faint star cannot keep the request going.
                gDebugLog.LogLine("star never selected, auto find attempts remaining = %d",
                                  ctrl.autoFindAttemptsRemaining);
                if (--ctrl.autoFindAttemptsRemaining <= 0) {
                    Fail("failed to find a suitable guide star");
                    return true;
                }
                SetState(STATE_ATTEMPT_START);
            }
            return false;

        case STATE_CALIBRATE:
            return Calibrate();

        case STATE_CALIBRATION_WAIT:
            return CalibrationWait();

        case STATE_GUIDE:
            if (s_pFrame->StartGuiding()) {
                Fail("could not start guiding");
                return true;
            }
            SetState(STATE_SETTLE_BEGIN);
            // Settling begins with the next step, and its first measurement comes one step after
            // that, since STATE_SETTLE_BEGIN also returns false.
            return false;

        case STATE_SETTLE_BEGIN:
            ctrl.settlePriorFrameInRange = false;
            Stopwatch(ctrl.settleTimeout).Start();
            gGuidingLog.LogSettlingChange("Settling started");
            SetState(STATE_SETTLE_WAIT);
            return false;

        case STATE_SETTLE_WAIT:
            return SettleWait();

        case STATE_FINISH:
            Finish();
            return false;
    }
    return false;
}

// Picks the entry point from what is already running, and retries come through here too, so
// equipment lost between attempts is noticed. The checks run from most to least advanced: guiding
// or calibrating, then capture stopped, then a star already selected, then selection.
bool VezController::AttemptStart() {
    if (!CameraConnected() || !AllMounts(&Mount::IsConnected)) {
        Fail("all equipment must be connected first");
        return true;
    }

    if (s_pGuider->InCalibrationOrGuiding()) {
        int guiderState = s_pGuider->CurrentState();
        gDebugLog.LogLine("VezController: guider state = %d", guiderState);
        if (guiderState == GuiderControl::STATE_CALIBRATED || guiderState == GuiderControl::STATE_GUIDING_ACTIVE) {
            SetState(STATE_SETTLE_BEGIN);
            return true;
        }
        // The calibration under way was not started by this operation, so no sticky-lock setting
        // has been saved and CalibrationWait restores nothing.
        SetState(STATE_CALIBRATION_WAIT);
        return false;
    }

    if (!s_pFrame->CaptureActive()) {
        gDebugLog.LogLine("VezController: start capturing");
        if (!CameraConnected() || s_pFrame->DarksRunActive()) {
            Fail("unable to start capturing");
            return true;
        }
        // The reset and the full-frame request come before capturing starts, so they are in place
        // for the first frame. The false below leaves the selection to a later step, as there is
        // no new frame yet.
        s_pGuider->ResetState(true);
        s_pGuider->RequestFullFrames();
        s_pFrame->RestartAutoExposure();
        s_pFrame->StartCapturing();
        SetState(STATE_SELECT_STAR);
        return false;
    }

    if (s_pGuider->CurrentState() == GuiderControl::STATE_SELECTED) {
        SetState(STATE_CALIBRATE);
        return true;
    }
    // Set before the exposure check because both exits lead to it; the return value only decides
    // whether the selection runs now or on the next step.
    SetState(STATE_SELECT_STAR);
    if (s_pFrame->AutoExposureEnabled()) {
        // The selection waits for a frame at the longest exposure.
        s_pFrame->RestartAutoExposure();
        return false;
    }
    return true;
}

bool VezController::SelectStar() {
    // True means no star was found. The guider is then reset and the next attempt waits for
    // another step; the third failure ends the operation.
    if (s_pGuider->AutoSelect()) {
        gDebugLog.LogLine("auto find star failed, attempts remaining = %d", ctrl.autoFindAttemptsRemaining);
        if (--ctrl.autoFindAttemptsRemaining <= 0) {
            Fail("failed to find a suitable guide star");
            return true;
        }
        s_pGuider->ResetState(true);
        SetState(STATE_ATTEMPT_START);
        return false;
    }
    SetState(STATE_WAIT_SELECTED);
    ctrl.waitSelectedRemaining = 3;
    return false;
}

bool VezController::Calibrate() {
    // Clearing first makes the check below fail for each mount present, so a forced calibration
    // takes the same path as a missing one.
    if (ctrl.forceCalibration) {
        gDebugLog.LogLine("VezController: clearing calibration");
        if (pMount) pMount->ClearCalibration();
        if (pSecondaryMount) pSecondaryMount->ClearCalibration();
    }

    if (!AllMounts(&Mount::IsCalibrated)) {
        gDebugLog.LogLine("VezController: start calibration");
        // The old value must be read before the lock is forced on, or the restore would leave it
        // on.
        ctrl.saveSticky = s_pGuider->GetStickyLock();
        ctrl.haveSaveSticky = true;
        // The lock position must not move while calibrating.
        s_pGuider->SetStickyLock(true);
        if (s_pFrame->StartGuiding()) {
            RestoreStickyLock();
            Fail("could not start calibration");
            return true;
        }
        SetState(STATE_CALIBRATION_WAIT);
        return false;
    }

    // No calibration is needed, so guiding starts in this same step.
    SetState(STATE_GUIDE);
    return true;
}

bool VezController::CalibrationWait() {
    if (!AllMounts(&Mount::IsCalibrated)) {
        // A calibration that failed in the guider leaves it neither
        // calibrating nor guiding: waiting longer would only end when capture
        // stops.
        if (!s_pGuider->InCalibrationOrGuiding()) {
            Fail("could not start calibration");
            return true;
        }
        return false;
    }
    RestoreStickyLock();
    // STATE_GUIDE is skipped because the StartGuiding call that began the calibration goes on to
    // guide by itself.
    SetState(STATE_SETTLE_BEGIN);
    return true;
}

bool VezController::SettleWait() {
    bool locked = s_pGuider->HasLockedStar();
    double distance = s_pGuider->AvgDistance();
    // The limit is inclusive: with a tolerance of 1.5, a distance of 1.5 is in range and 1.51 is
    // not. Without a locked star the distance does not count.
    bool inRange = locked && distance <= ctrl.settle.tolerance;
    gDebugLog.LogLine("VezController: settling, locked = %d, distance = %.2f (%.2f)", locked, distance,
                      ctrl.settle.tolerance);

    int64_t settled = 0;
    if (inRange) {
        // The first frame in range only starts the watch, so even a settle time of 0 needs two in
        // a row. One frame out of range clears the flag and the time starts over.
        if (!ctrl.settlePriorFrameInRange) {
            Stopwatch(ctrl.settleInRange).Start();
        } else {
            settled = Stopwatch(ctrl.settleInRange).Time();
            // Whole seconds are compared: for a settle time of 10, 9999 ms gives 9 and goes on
            // waiting, 10000 ms gives 10 and succeeds.
            if (settled / 1000 >= ctrl.settle.settleTime) {
                ctrl.succeeded = true;
                SetState(STATE_FINISH);
                return true;
            }
        }
    }

    // Tested after success, so a frame that meets both limits counts as settled.
    if (Stopwatch(ctrl.settleTimeout).Time() / 1000 >= ctrl.settle.timeout) {
        Fail("timed-out waiting for guider to settle");
        return true;
    }

    // Progress keeps the fraction, so 2500 ms is sent as 2.5.
    EvtServer().EmitSettling(distance, settled / 1000.0, ctrl.settle.settleTime);
    // Must follow the range test above, which needs the previous frame's value.
    ctrl.settlePriorFrameInRange = inRange;
    return false;
}
