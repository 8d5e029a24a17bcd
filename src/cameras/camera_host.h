// What the camera drivers ask of the program around them: the image scale,
// the worker thread's interruptible wait and pending requests, a turn for the
// GUI's event loop, and the window that parents a connect's progress window.
// The application registers its implementation at start-up; until then (and
// in tests) a default serves: no image scale, waits on the injected clock
// that are never interrupted, no requests, no yield, no parent window.
#pragma once

#include <memory>
#include <wx/string.h>

class wxWindow;

class CameraHost {
public:
    // The request bits of the calling worker.
    enum : unsigned {
        StopInterrupt = 1,
        TerminateInterrupt = 2,
    };

    virtual ~CameraHost() = default;

    // The main window's image scale in arc-seconds per pixel; 1.0 when unknown.
    virtual double CameraArcsecPerPixel() { return 1.0; }

    // Waits ms milliseconds in slices that end early on a request of the
    // calling worker whose bit is in mask; returns the bits of mask that ended
    // the wait, 0 when the full time passed. Waits of 100 ms or less are not
    // cut short: they look at the requests once, afterwards.
    virtual unsigned InterruptibleSleep(int ms, unsigned mask);
    // The same wait, ended by a stop or a terminate request; true when the
    // wait was interrupted.
    bool InterruptibleSleep(int ms) { return InterruptibleSleep(ms, StopInterrupt | TerminateInterrupt) != 0; }

    // Whether a stop or terminate request is pending for the calling worker.
    virtual bool PendingInterrupts() { return false; }
    // Whether a terminate request (shut-down) is pending for the calling worker.
    virtual bool IsTerminatePending() { return false; }

    // Whether the main window's capture loop is running.
    virtual bool CaptureActive() { return false; }

    // Lets the GUI thread's event loop process pending events once, for a
    // driver that captures on the GUI thread; nothing on any other thread.
    virtual void YieldToGui() {}

    // The parent of a connect's progress window (and of a driver's chooser):
    // the advanced settings dialog while it is shown and has the keyboard
    // focus, else the main window (null without one).
    virtual wxWindow* ConnectParent() { return nullptr; }

    // The main window's user files folder; by default the program's own.
    virtual wxString UserFilesFolder();

    // The exposure duration of the main window's capture loop in ms; 0 (and a
    // debug-log line) without a main window.
    virtual int CurrentExposureDuration();

    // While the returned guard lives the calling worker cannot be
    // force-killed at shut-down (a driver waiting for a read-out thread that
    // writes into the worker's frame). By default there is no worker to
    // guard: null, with a debug-log line.
    class KillGuard {
    public:
        virtual ~KillGuard() = default;
    };
    virtual std::unique_ptr<KillGuard> HoldOffKill();
};

// The registered host, or the default.
CameraHost& TheCameraHost();
// Registers a host (null restores the default); returns the previous one.
CameraHost* RegisterCameraHost(CameraHost* host);
