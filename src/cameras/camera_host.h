// What the camera drivers ask of the program around them: the image scale,
// the worker thread's interruptible wait, and the window that parents a
// connect's progress window. The application registers its implementation at
// start-up; until then (and in tests) a default serves: no image scale, waits
// on the injected clock that are never interrupted, no parent window.
#pragma once

#include <wx/string.h>

class wxWindow;

class CameraHost {
public:
    virtual ~CameraHost() = default;

    // The main window's image scale in arc-seconds per pixel; 1.0 when unknown.
    virtual double CameraArcsecPerPixel() { return 1.0; }

    // Waits ms milliseconds in slices that end early on a stop or terminate
    // request of the calling worker; true when the wait was interrupted.
    virtual bool InterruptibleSleep(int ms);

    // Whether a stop or terminate request is pending for the calling worker.
    virtual bool PendingInterrupts() { return false; }

    // The parent of a connect's progress window: the settings dialog while it
    // is shown, else the main window (null without one).
    virtual wxWindow* ConnectParent() { return nullptr; }

    // The main window's user files folder; by default the program's own.
    virtual wxString UserFilesFolder();
};

// The registered host, or the default.
CameraHost& TheCameraHost();
// Registers a host (null restores the default); returns the previous one.
CameraHost* RegisterCameraHost(CameraHost* host);
