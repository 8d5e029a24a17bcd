/*
 * Takes single exposures through a library whose calls share one lock, held for one call at a time
 * so that guide pulses can run between polls. CaptureFrame programs the sensor, starts the
 * exposure, sleeps through it, polls until it has ended and fetches the pixels. A stop request
 * cancels the exposure, while a terminate request leaves without another library call.
 */
#include "cameras/cam_qguider.h"

#include <mutex>
#include <wx/intl.h>

#include "cameras/camera_host.h"
#include "cameras/camera_watchdog.h"
#include "cameras/library_driver.h"
#include "cmosdll/cmosdll.h"
#include "core/debuglog.h"
#include "core/usimage.h"
#include "core/vez_clock.h"

namespace {

std::mutex s_libraryLock;

}  // namespace

Camera_QGuiderClass::Camera_QGuiderClass() {
    CameraName = "Q-Guider";
    FullSize = wxSize(1280, 1024);
    GuideOutputPresent = true;
    HasGainControl = true;
}

Camera_QGuiderClass::~Camera_QGuiderClass() = default;

bool Camera_QGuiderClass::Connect() {
    if (!LockedCall(s_libraryLock, cmosdll::openUSB, 0)) {
        ShowMessageBox(_("No camera"), _("Message"), wxOK);
        return true;
    }
    LockedCall(s_libraryLock, cmosdll::SETBUFFERMODE, 0);
    DeviceConnected = true;
    return false;
}

bool Camera_QGuiderClass::Disconnect() {
    LockedCall(s_libraryLock, cmosdll::closeUSB);
    DeviceConnected = false;
    return false;
}

void Camera_QGuiderClass::PrepareCapture() {
    // The size must agree with FullSize, which decides how many pixels CaptureFrame fetches.
    LockedCall(s_libraryLock, cmosdll::ProgramCamera, 0, 0, 1280, 1024, GainTo63(GuideCameraGain));
}

bool Camera_QGuiderClass::CaptureFrame(int durationMs, usImage& img, const wxRect&, bool recon) {
    // Repeated for each frame, so a gain changed during a loop applies from the next exposure.
    PrepareCapture();
    if (img.Init(FullSize)) {
        HandleCaptureFailure(0);
        return true;
    }

    LockedCall(s_libraryLock, cmosdll::ThreadedExposure, durationMs, nullptr);
    CameraWatchdog watchdog(durationMs, GetTimeoutMs() + 1000);

    CameraHost& host = TheCameraHost();
    // a shut-down ends the capture; the camera finishes the exposure alone
    if (durationMs > 100 && host.InterruptibleSleep(durationMs + 100, CameraHost::TerminateInterrupt)) return true;

    while (LockedCall(s_libraryLock, cmosdll::isExposing)) {
        TheClock().SleepMs(200);
        if (host.PendingInterrupts()) {
            if (host.IsTerminatePending()) return true;
            gDebugLog.LogLine("QGuide: stop exposure");
            LockedCall(s_libraryLock, cmosdll::CancelExposure);
            return true;
        }
        if (watchdog.Expired()) {
            HandleCaptureFailure(1);
            return true;
        }
    }

    // The length is in bytes: 1280 x 1024 pixels make 2,621,440.
    LockedCall(s_libraryLock, cmosdll::GETBUFFER, static_cast<void*>(img.Pixels), img.NPixels * 2);
    if (recon) CorrectFrame(img);
    return false;
}

bool Camera_QGuiderClass::ST4PulseGuideScope(int direction, int durationMs) {
    const int bits = CmosGuideBits(direction);
    if (!bits) return true;
    int units = durationMs / 10;
    // Counts of 10 ms, at most 254: 1000 ms gives 100, and 2550 ms gives 255, which is lowered to
    // 254.
    if (units >= 255) units = 254;
    LockedCall(s_libraryLock, cmosdll::GuideCommand, bits, units);
    TheCameraHost().InterruptibleSleep(durationMs + 10, CameraHost::TerminateInterrupt);
    return false;
}
