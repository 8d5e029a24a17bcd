// What a mount needs of the main window, the guider and the display panes:
// the guider's values for a guide-step record, the history graph and target
// view that receive the steps, the graph's control strips, the calibration
// field of the status bar and the capture state. The main window registers
// its implementation; until then (and in tests) the defaults serve: no
// values, no displays, nothing refreshed, not capturing, waits on the
// injected clock that nothing interrupts, no parent window.
#pragma once

#include "core/point.h"
#include "mount/guide_direction.h"

class Mount;
class wxWindow;
struct CalibrationData;
struct CalibrationDetailRecord;
struct GuideStepInfo;

// The guider's and main window's values at the moment of a move.
struct GuideStepValues {
    int frameNumber = 0;    // the main window's frame counter
    double time = 0.0;      // seconds since guiding started
    double starMass = 0.0;  // the guider's current star
    double starSNR = 0.0;
    double avgDist = 0.0;  // the guider's average distance, pixels
    int starError = 0;     // the current star's search result
};

class MountServices {
public:
    virtual ~MountServices() = default;

    // Read on the thread that makes the move.
    virtual GuideStepValues CurrentStepValues() { return GuideStepValues(); }

    // The history graph and the target view take a normal guide step; called
    // on the GUI thread (a step made on a worker is handed over as a copy).
    virtual void GraphAddGuideStep(const GuideStepInfo&) {}
    virtual void TargetAddGuideStep(const GuideStepInfo&) {}
    // A mount's guide algorithm object was replaced: the control strips under
    // the history graph must be built again. GUI thread.
    virtual void RebuildGraphControls() {}

    // Rewrites the calibration field of the status bar. GUI thread.
    virtual void RefreshCalibrationStatus() {}
    // The capture loop (looping or guiding) runs.
    virtual bool CaptureActive() { return false; }

    // What a calibration needs of the main window and the guider. GUI thread.
    // Queues one calibration move of amount (ms, or AO steps) on the primary
    // worker, ahead of the next exposure; the default drops it.
    virtual void QueueCalibrationMove(Mount*, GUIDE_DIRECTION, int) {}
    // The guider's fast recentring setting and search region (half side, px).
    virtual bool FastRecenterEnabled() { return true; }
    virtual int SearchRegionSize() { return 15; }
    // The focal length (mm, 0 when not set) and image scale (arc-seconds per
    // pixel, 1.0 when unknown) of the frame settings.
    virtual int FocalLengthMm() { return 0; }
    virtual double CameraArcsecPerPixel() { return 1.0; }
    // Opens the calibration sanity window for the mount (closing one already
    // open) with the calibration stored before the latest one, its details
    // and the latest check's issue. The default opens nothing.
    virtual void ShowCalibrationSanityDialog(Mount*, const CalibrationData&, const CalibrationDetailRecord&, int) {}
    // The focal length (mm) and pixel size (um) fields of the advanced
    // settings dialog; false when there is no such dialog.
    virtual bool GetAdvancedDialogOptics(int*, double*) { return false; }
    virtual void SetAdvancedDialogOptics(int, double) {}
    // Runs the calibration step calculator modally over parent, starting from
    // the focal length (mm) and pixel size (um) given; true, with the values
    // the user accepted and the step length (ms), when it ended with a result.
    // The default runs the calculator registered below (none: false, logged).
    virtual bool CalculateCalibrationStep(wxWindow* parent, int* focalLength, double* pixelSize, int* stepLength);

    // What the adaptive-optics unit needs. GUI thread.
    // Queues a move of the secondary mount by a camera-frame vector (pixels)
    // on the worker that serves it; the default drops it (logged).
    virtual void ScheduleSecondaryMove(Mount* mount, const GuidePoint& vector, bool normalMove);
    // The AO position graph: the travel limits and first bump thresholds in
    // steps (all 0: no unit), one position with its smoothed value, and the
    // pending bump in steps (an invalid point hides it). Defaults do nothing.
    virtual void AoGraphSetLimits(int, int, int, int) {}
    virtual void AoGraphAddPosition(int, int, const GuidePoint&) {}
    virtual void AoGraphSetBumpDisplay(const GuidePoint&) {}

    // The parent of a connect's progress window (and of a driver's chooser):
    // the advanced settings dialog while it has the keyboard focus, else the
    // main window; null without one. GUI thread.
    virtual wxWindow* ConnectParent() { return nullptr; }
    // Waits ms milliseconds on the calling worker, in slices that end early on
    // a terminate request, and on a stop request too when stopEndsIt; true
    // when the wait was cut short. The default sleeps on the injected clock.
    virtual bool InterruptibleSleep(int ms, bool stopEndsIt);
    // Whether a stop or terminate request is pending for the calling worker.
    virtual bool PendingInterrupts() { return false; }
};

// The calibration step calculator's window, which the tools library
// registers as soon as it is linked in (and the main window at start-up).
using CalibrationStepCalculator = bool (*)(wxWindow* parent, int* focalLength, double* pixelSize, int* stepLength);
void RegisterCalibrationStepCalculator(CalibrationStepCalculator calculator);

// The registered services, or the defaults.
MountServices& TheMountServices();
// Registers services (null restores the defaults); returns the previous ones.
MountServices* RegisterMountServices(MountServices* services);
