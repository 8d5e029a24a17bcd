// The guide, dither and settle controller: the two long operations that client
// programs start through the event server. "guide" brings the system from
// wherever it stands to a guiding, settled star (start capturing, select a
// star, calibrate when needed, guide, settle); "dither" shifts the lock
// position by a random amount and waits until the star settles again. A state
// machine that the main window steps after every frame the guider took; the
// outcome goes to clients as "Settling" and "SettleDone" and to the guide log.
// One operation at a time, GUI thread only.
#pragma once

#include <wx/string.h>

class GuiderControl;

// Settle criteria: the star within tolerance pixels of the lock position for
// settleTime seconds, within timeout seconds from the start of settling.
struct SettleParams {
    double tolerance = 0.0;
    int settleTime = 0;
    int timeout = 0;
};

// What the controller drives in the main window.
class ControllerFrame {
public:
    virtual ~ControllerFrame() = default;
    // The capture loop (looping or guiding) runs.
    virtual bool CaptureActive() = 0;
    virtual void StartCapturing() = 0;
    // The darks builder is taking frames: capturing cannot start.
    virtual bool DarksRunActive() { return false; }
    // Calibrates what needs it, then guides; true on failure.
    virtual bool StartGuiding() = 0;
    virtual bool AutoExposureEnabled() = 0;
    virtual void RestartAutoExposure() = 0;
    // One dither of the lock position; true on failure.
    virtual bool Dither(double amount, bool raOnly) = 0;
};

class VezController {
public:
    enum State {
        STATE_IDLE = 0,
        STATE_SETUP,
        STATE_ATTEMPT_START,
        STATE_SELECT_STAR,
        STATE_WAIT_SELECTED,
        STATE_CALIBRATE,
        STATE_CALIBRATION_WAIT,
        STATE_GUIDE,
        STATE_SETTLE_BEGIN,
        STATE_SETTLE_WAIT,
        STATE_FINISH,
    };
    enum Operation {
        OP_DITHER = 0,
        OP_GUIDE = 1,
    };

    // Creates and frees the two settle stopwatches (start-up and exit).
    static void Initialize();
    static void Shutdown();

    // The guider and main window the controller drives; null for either puts
    // back a stand-in that is never capturing, guiding or selecting.
    static void SetEnvironment(GuiderControl* pGuider, ControllerFrame* pFrame);

    // True when the operation started; false with the error text set when
    // another operation runs.
    static bool Guide(bool recalibrate, const SettleParams& settle, wxString* error);
    // True when the dither was made and settling started; false with the
    // error text set when another operation runs or the dither failed.
    static bool Dither(double amount, bool raOnly, const SettleParams& settle, wxString* error);
    // Fails a running operation with the reason and steps at once.
    static void CancelOperation(const wxString& reason);
    // Runs the state machine until it must wait for the next frame.
    static void Step();

    static int CurrentState();
    static bool IsIdle() { return CurrentState() == STATE_IDLE; }
    static const char* StateName(int state);

private:
    static void SetState(int state);
    static void Fail(const wxString& reason);
    static void Finish();
    static void RestoreStickyLock();
    // One state's action; true when the next state's action follows at once.
    static bool StepOnce();
    static bool AttemptStart();
    static bool SelectStar();
    static bool Calibrate();
    static bool CalibrationWait();
    static bool SettleWait();
};
