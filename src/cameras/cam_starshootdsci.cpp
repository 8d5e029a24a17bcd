/*
 * Drives the camera through functions looked up in one DLL. Connect loads it, opens the camera,
 * resolves the functions that a capture needs and asks for the raw size. CaptureFrame sends the
 * register block when the exposure differs from the last one sent, starts the exposure, waits for
 * its end in short polls, copies the library's frame and then reshapes it. Library calls go
 * through a file-wide lock, and a bool result of true means failure.
 */
#include "cameras/cam_starshootdsci.h"

#include <cstring>
#include <mutex>
#include <wx/intl.h>

#include "cameras/camera_host.h"
#include "cameras/camera_watchdog.h"
#include "cameras/library_driver.h"
#include "core/app_services.h"
#include "core/debuglog.h"
#include "core/usimage.h"
#include "core/vez_clock.h"
#include "core/image_math.h"

namespace {

std::mutex s_libraryLock;

}  // namespace

Camera_StarShootDSCIClass::Camera_StarShootDSCIClass() {
    CameraName = "StarShoot DSCI";
    // The size after resampling, not the raw one: 752 x 6.5 / 6.25 is 782, and the height stays
    // 582.
    FullSize = wxSize(782, 582);
    HasGainControl = true;
    GuideOutputPresent = false;
}

Camera_StarShootDSCIClass::~Camera_StarShootDSCIClass() {
    if (m_library) dynlib::Free(m_library);
}

bool Camera_StarShootDSCIClass::Connect() {
    if (m_library) {
        // a camera that did not open kept its library until now
        dynlib::Free(m_library);
        m_library = nullptr;
    }
    m_library = dynlib::Load("DSCI");
    if (!m_library) {
        ShowMessageBox(_("Can't find DSCI.dll"), _("Error"), wxOK | wxICON_ERROR);
        return true;
    }
    // Unloads the library before the message and answers true, so each lookup below can end
    // Connect in one statement.
    auto fail = [this](const wxString& message) {
        dynlib::Free(m_library);
        m_library = nullptr;
        ShowMessageBox(message, _("Error"), wxOK | wxICON_ERROR);
        return true;
    };

    auto openUSB = dynlib::EntryAs<dsci::OpenUSBFn>(m_library, "openUSB");
    if (!openUSB) return fail(_("Didn't find openUSB in DLL"));
    // A zero answer means that the camera did not open; the library then stays loaded until the
    // next Connect, Disconnect or the destructor.
    if (!LockedCall(s_libraryLock, openUSB)) return true;

    auto isUSB20 = dynlib::EntryAs<dsci::IsUSB20Fn>(m_library, "IsUSB20");
    if (!isUSB20) return fail(_("Didn't find IsUSB20 in DLL"));
    auto width = dynlib::EntryAs<dsci::SizeFn>(m_library, "CAM_Width");
    if (!width) return fail(_("Didn't find CAM_Width in DLL"));
    auto height = dynlib::EntryAs<dsci::SizeFn>(m_library, "CAM_Height");
    if (!height) return fail(_("Didn't find CAM_Height in DLL"));
    // This entry is only required to exist; its address is not kept.
    if (!dynlib::Entry(m_library, "sendEP1_1BYTE")) return fail(_("Didn't find sendEP1_1BYTE"));
    m_sendRegister = dynlib::EntryAs<dsci::SendRegisterFn>(m_library, "sendRegister");
    if (!m_sendRegister) return fail(_("Didn't find sendRegister in DLL"));
    m_exposure = dynlib::EntryAs<dsci::ExposureFn>(m_library, "CAM_Exposure");
    if (!m_exposure) return fail(_("Didn't find CAM_Exposure in DLL"));
    m_exposing = dynlib::EntryAs<dsci::ExposingFn>(m_library, "CAM_Exposing");
    if (!m_exposing) return fail(_("Didn't find CAM_Exposing in DLL"));
    m_processedBuffer = dynlib::EntryAs<dsci::ProcessedBufferFn>(m_library, "CAM_ProcessedBuffer");
    if (!m_processedBuffer) return fail(_("Didn't find CAM_ProcessedBuffer in DLL"));

    // From here on the sizes the library reports replace the 752 x 582 defaults.
    m_usb20 = LockedCall(s_libraryLock, isUSB20) != 0;
    m_rawWidth = LockedCall(s_libraryLock, width);
    m_rawHeight = LockedCall(s_libraryLock, height);
    DeviceConnected = true;
    return false;
}

bool Camera_StarShootDSCIClass::Disconnect() {
    if (m_library) dynlib::Free(m_library);
    // The resolved pointers keep their values after the unload; CaptureFrame's test of
    // DeviceConnected is what keeps them from being called.
    m_library = nullptr;
    DeviceConnected = false;
    return false;
}

bool Camera_StarShootDSCIClass::CaptureFrame(int durationMs, usImage& img, const wxRect&, bool recon) {
    if (!DeviceConnected) return true;
    const int longExposure = durationMs >= 1000 ? 1 : 0;
    if (durationMs != m_lastExposureMs) {
        const int answer = LockedCall(s_libraryLock, m_sendRegister, durationMs, 0, GainTo63(GuideCameraGain), 120, 1,
                                      0, 0, 0, 0, 0, 0, longExposure, 0, 0);
        m_lastExposureMs = durationMs;
        // The two calls report in opposite ways: here non-zero is the failure, for the exposure
        // start below it is zero.
        if (answer) {
            Services().ShowAlert(_("Problem sending register to StarShoot"), wxICON_WARNING);
            return true;
        }
    }

    if (!LockedCall(s_libraryLock, m_exposure, m_usb20 ? 1 : 0)) {
        Services().ShowAlert(_("Error starting exposure"), wxICON_WARNING);
        return true;
    }
    CameraWatchdog watchdog(durationMs, GetTimeoutMs());
    // A 3000 ms exposure sleeps 2900 ms and polls for the rest; the yield gives the interface a
    // turn in between, since this runs on its thread.
    if (durationMs > 100) {
        TheClock().SleepMs(durationMs - 100);
        TheCameraHost().YieldToGui();
    }
    // Sleeping first leaves at least 20 ms before the first question; the watchdog ends the loop
    // if the library keeps answering that it is exposing.
    do {
        TheClock().SleepMs(20);
        if (!LockedCall(s_libraryLock, m_exposing)) break;
        if (watchdog.Expired()) {
            HandleCaptureFailure(1);
            return true;
        }
    } while (true);

    // The size came from the library, so a zero or negative one is refused before it reaches Init.
    if (m_rawWidth <= 0 || m_rawHeight <= 0 || img.Init(m_rawWidth, m_rawHeight)) {
        HandleCaptureFailure(0);
        return true;
    }
    {
        // The frame is read straight from the library's buffer, so the lock is held until the copy
        // is done and no other locked call can run meanwhile.
        std::lock_guard<std::mutex> lk(s_libraryLock);
        const unsigned short* frame = m_processedBuffer();
        if (!frame) {
            gDebugLog.LogLine("DSCI: no frame from the library");
            return true;
        }
        std::memcpy(img.Pixels, frame, static_cast<size_t>(img.NPixels) * sizeof(unsigned short));
    }

    // Square pixels first: the dark frames and the defect map are taken at
    // the size the frame leaves with.
    Mean2x2Filter(img);
    ResampleToSquarePixels(img, m_pixelWidth, m_pixelHeight);
    if (recon) CorrectFrame(img);
    return false;
}
