/*
 * Drives the camera through a library whose calls share one lock, so that a capture and a guide
 * pulse can run on different threads. Connect reads the exposure unit and allocates the byte
 * buffer that CaptureFrame grabs into. PrepareCapture sends exposure and gain ahead of a loop, and
 * CaptureFrame sends the exposure again only when the duration differs from the last one accepted.
 */
#include "cameras/cam_inova.h"

#include <mutex>
#include <wx/intl.h>

#include "cameras/camera_host.h"
#include "cameras/library_driver.h"
#include "core/app_services.h"
#include "core/usimage.h"
#include "core/vez_clock.h"
#include "dicamsdk/dicamsdk.h"

namespace {

// The camera takes a setting in this time.
const int kSettleMs = 100;
// Counted within one capture, since the first good grab ends the loop.
const int kMaxFailedGrabs = 30;
// Guide-port bits by direction: north, south, east, west.
const int kGuideBits[] = {2, 4, 8, 1};

// The library is process-wide: a pulse on one thread and a capture on
// another take turns inside it.
std::mutex s_libraryLock;

}  // namespace

Camera_INovaPLCClass::Camera_INovaPLCClass() {
    CameraName = "i-Nova PLC-M";
    FullSize = wxSize(dicamsdk::kFrameWidth, dicamsdk::kFrameHeight);
    GuideOutputPresent = true;
    HasGainControl = true;
}

Camera_INovaPLCClass::~Camera_INovaPLCClass() = default;

bool Camera_INovaPLCClass::Connect() {
    const int status = LockedCall(s_libraryLock, dicamsdk::Ordinal4, 0);
    if (status != 1) {
        ShowMessageBox(wxString::Format(_("Error on connection: %d"), status), _("Error"), wxOK);
        return true;
    }
    LockedCall(s_libraryLock, dicamsdk::Ordinal46, 1);
    LockedCall(s_libraryLock, dicamsdk::Ordinal13, 0);
    LockedCall(s_libraryLock, dicamsdk::Ordinal42, &m_exposureUnit);
    m_frameBuffer.assign(dicamsdk::kFrameBytes, 0);
    // Matches no real duration, so the first send after a connect cannot be skipped.
    m_sentExposureMs = -1;
    DeviceConnected = true;
    return false;
}

bool Camera_INovaPLCClass::Disconnect() {
    DeviceConnected = false;
    LockedCall(s_libraryLock, dicamsdk::Ordinal5);
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<unsigned char>().swap(m_frameBuffer);
    return false;
}

bool Camera_INovaPLCClass::SendExposure(int durationMs) {
    // a camera that reports no unit is taken to count microseconds
    const uint64_t unit = m_exposureUnit ? m_exposureUnit : 1;
    // Widened to 64 bits before multiplying: 5,000,000 ms is 5,000,000,000 us, too much for 32
    // bits. With a unit of 50, 500 ms becomes 500,000 us and is sent as 10,000 counts.
    const uint64_t us = static_cast<uint64_t>(durationMs > 0 ? durationMs : 0) * 1000u;
    const int status = LockedCall(s_libraryLock, dicamsdk::Ordinal19, static_cast<uint32_t>(us / unit));
    TheClock().SleepMs(kSettleMs);
    if (status != 1) {
        // Forgetting the duration makes the next CaptureFrame send it again, even when it is the
        // same one.
        m_sentExposureMs = -1;
        Services().ShowAlert(_("Error setting exposure duration"), wxICON_WARNING);
        return false;
    }
    m_sentExposureMs = durationMs;
    return true;
}

void Camera_INovaPLCClass::PrepareCapture() {
    if (!DeviceConnected) return;
    // The result can be ignored here: after a failure the first frame tries again.
    SendExposure(TheCameraHost().CurrentExposureDuration());
    const int status = LockedCall(s_libraryLock, dicamsdk::Ordinal21, GuideCameraGain);
    TheClock().SleepMs(kSettleMs);
    if (status != 1) Services().ShowAlert(_("Error setting gain"), wxICON_WARNING);
}

bool Camera_INovaPLCClass::CaptureFrame(int durationMs, usImage& img, const wxRect&, bool recon) {
    if (!DeviceConnected) return true;
    if (img.Init(FullSize)) {
        HandleCaptureFailure(0);
        return true;
    }
    if (durationMs != m_sentExposureMs) SendExposure(durationMs);

    unsigned char* buffer = m_frameBuffer.data();
    int failed = 0;
    // The lock is taken for each grab separately, so a guide pulse can get in between attempts.
    while (!LockedCall(s_libraryLock, dicamsdk::DSCameraGrabFrame, buffer)) {
        if (++failed == kMaxFailedGrabs) {
            LockedCall(s_libraryLock, dicamsdk::DSCameraGrabFrame, buffer);
            Services().ShowAlert(_("Timeout capturing frames - >30 bad in a row"), wxICON_WARNING);
            return true;
        }
    }

    for (int i = 0; i < img.NPixels; i++)
        img.Pixels[i] = static_cast<unsigned short>((buffer[2 * i] << 8) | buffer[2 * i + 1]);

    if (recon) CorrectFrame(img);
    return false;
}

bool Camera_INovaPLCClass::ST4PulseGuideScope(int direction, int durationMs) {
    if (direction < 0 || direction > 3 || !DeviceConnected) return true;
    LockedCall(s_libraryLock, dicamsdk::Ordinal60, kGuideBits[direction]);
    // The lock is not held during the wait, so a capture can go on. The line stays set until the 0
    // below, which is sent even when the sleep is cut short.
    TheCameraHost().InterruptibleSleep(durationMs, CameraHost::TerminateInterrupt);
    LockedCall(s_libraryLock, dicamsdk::Ordinal60, 0);
    return false;
}
