/*
 * Runs exposures and guide relays through a USB client library whose calls all pass through
 * Locked. Connect starts the client, looks for cameras and sets the read mode; PrepareCapture
 * writes the gain; CaptureFrame sends the region if it changed, starts the exposure, sleeps
 * through most of it, polls for the end and fetches the pixels. The lock is taken for each step
 * and not for the whole capture, so a pulse can slip in between two steps.
 */
#include "cameras/cam_starfish.h"

#include <cstring>
#include <mutex>
#include <wx/defs.h>
#include <wx/intl.h>

#include "cameras/camera_host.h"
#include "cameras/camera_watchdog.h"
#include "cameras/fc_cam_funcs.h"
#include "core/app_services.h"
#include "core/debuglog.h"
#include "core/vez_clock.h"

using FcCamSpace::FcCamFuncs;

namespace {

const int kGainRegister = 53;
const int kCoolerSetPoint = 10;
// The last part of an exposure is polled, not slept.
const int kPollMarginMs = 100;
const int kPollSleepMs = 50;
// Relays by direction: north, south, east, west.
const int kRelays[] = {0, 1, 3, 2};

// The client is process-wide: every call to it, from a capture or a pulse on
// any thread, holds this lock for the call and no longer.
std::mutex s_clientLock;

template <class F>
auto Locked(F f) {
    std::lock_guard<std::mutex> lock(s_clientLock);
    return f();
}

}  // namespace

// No full frame equals this one-pixel rectangle, so the first full capture sends its region to the
// camera.
Camera_StarfishClass::Camera_StarfishClass() : m_lastRoi(0, 0, 1, 1) {
    CameraName = "Fishcamp Starfish";
    FullSize = wxSize(1280, 1024);
    HasSubFrames = true;
    HasGainControl = true;
    GuideOutputPresent = true;
}

Camera_StarfishClass::~Camera_StarfishClass() = default;

// Three linear pieces: 0 to 24 percent give 8 to 32, 25 to 56 give 81 to 96 in steps of two
// percent, and from 57 on every six percent add one. So 57 gives 97, 93 gives 103, and 99 would
// give 104 but is held at 103.
uint16_t Camera_StarfishClass::GainRegisterValue(int gainPercent) {
    const uint16_t g = static_cast<uint16_t>(gainPercent);
    if (g < 25) return static_cast<uint16_t>(g + 8);
    if (g < 57) return static_cast<uint16_t>((g - 25) / 2 + 81);
    const uint16_t value = static_cast<uint16_t>((g - 57) / 6 + 97);
    return value > 103 ? 103 : value;
}

bool Camera_StarfishClass::Connect() {
    Services().SetBusy(true);
    Locked([] {
        FcCamFuncs::fcUsb_init();
        return 0;
    });
    m_clientSetUp = true;
    m_numCameras = Locked([] { return FcCamFuncs::fcUsb_FindCameras(); });
    Services().SetBusy(false);
    if (m_numCameras == 0) return true;

    m_cameraNum = 1;
    const int cam = m_cameraNum;
    if (Locked([cam] { return FcCamFuncs::fcUsb_cmd_setReadMode(cam, 0, 4); }) != 0) return true;
    // The set point is sent only when the cooler reports good power; a refusal does not fail the
    // connection.
    if (Locked([cam] { return FcCamFuncs::fcUsb_cmd_getTECInPowerOK(cam); }))
        Locked([cam] { return FcCamFuncs::fcUsb_cmd_setTemperature(cam, kCoolerSetPoint); });
    // Forgets the region of an earlier connection, so that the next full-frame capture sends it
    // again.
    m_lastRoi = wxRect(0, 0, 1, 1);
    DeviceConnected = true;
    return false;
}

bool Camera_StarfishClass::Disconnect() {
    if (Locked([] { return FcCamFuncs::fcUsb_haveCamera(); }))
        Locked([] {
            FcCamFuncs::fcUsb_close();
            return 0;
        });
    DeviceConnected = false;
    return false;
}

void Camera_StarfishClass::PrepareCapture() {
    const int cam = m_cameraNum;
    const uint16_t value = GainRegisterValue(GuideCameraGain);
    Locked([cam, value] { return FcCamFuncs::fcUsb_cmd_setRegister(cam, kGainRegister, value); });
}

// The range check also guards the index into kRelays: direction 2 closes relay 3, and direction 3
// closes relay 2.
bool Camera_StarfishClass::ST4PulseGuideScope(int direction, int durationMs) {
    if (direction < 0 || direction > 3) return true;
    const int cam = m_cameraNum, relay = kRelays[direction];
    return Locked([=] { return FcCamFuncs::fcUsb_cmd_pulseRelay(cam, relay, durationMs, 0, false); }) != 0;
}

bool Camera_StarfishClass::StopExposure() {
    gDebugLog.LogLine("Starfish: StopExposure");
    const int cam = m_cameraNum;
    return Locked([cam] { return FcCamFuncs::fcUsb_cmd_abortExposure(cam); }) == 0;
}

bool Camera_StarfishClass::CaptureFrame(int durationMs, usImage& img, const wxRect& subframe, bool recon) {
    const wxRect full(wxPoint(0, 0), FullSize);
    wxRect rect = full;
    bool useSubframe = UseSubframes && subframe.GetWidth() >= 1 && subframe.GetHeight() >= 1;
    if (useSubframe) {
        // A subframe is cut to the sensor: 100 x 100 at (1230, 500) becomes 50 x 100. One wholly
        // outside falls back to the full frame.
        rect = subframe.Intersect(full);
        useSubframe = !rect.IsEmpty();
        if (!useSubframe) rect = full;
    }

    if (img.Init(FullSize) || (useSubframe && m_subImage.Init(rect.GetSize()))) {
        HandleCaptureFailure(0);
        return true;
    }
    if (useSubframe) m_subImage.ZeroPixels();
    img.ZeroPixels();

    const int cam = m_cameraNum;
    const int x = rect.GetX(), y = rect.GetY(), w = rect.GetWidth(), h = rect.GetHeight();
    // The corners sent are inclusive: 0, 0, 1279, 1023 for the full frame. The rectangle is
    // remembered only once the camera has taken it, so a refused region is sent again next time.
    if (rect != m_lastRoi) {
        const int roiError = Locked([=] {
            return FcCamFuncs::fcUsb_cmd_setRoi(cam, static_cast<uint16_t>(x), static_cast<uint16_t>(y),
                                                static_cast<uint16_t>(x + w - 1), static_cast<uint16_t>(y + h - 1));
        });
        if (roiError != 0) {
            Services().ShowAlert(_("Starfish Err 1"), wxICON_WARNING);
            return true;
        }
        m_lastRoi = rect;
    }

    // One lock covers both commands, so no relay pulse comes between them. Only the start's answer
    // is checked.
    const int startError = Locked([=] {
        FcCamFuncs::fcUsb_cmd_setIntegrationTime(cam, static_cast<uint32_t>(durationMs));
        return FcCamFuncs::fcUsb_cmd_startExposure(cam);
    });
    if (startError != 0) {
        Services().ShowAlert(_("Starfish Err 2"), wxICON_WARNING);
        return true;
    }

    CameraWatchdog watchdog(durationMs, GetTimeoutMs());
    CameraHost& host = TheCameraHost();
    if (durationMs > kPollMarginMs) {
        const unsigned ended = host.InterruptibleSleep(durationMs - kPollMarginMs,
                                                       CameraHost::StopInterrupt | CameraHost::TerminateInterrupt);
        if (ended & CameraHost::TerminateInterrupt) return true;
        // StopExposure answers true on success, unlike the other methods: after an accepted abort
        // the capture ends as failed, while a refused one goes on to the polling below.
        if (ended != 0 && StopExposure()) return true;
    }
    // State 0 ends the wait. The lock is free between polls, and the watchdog bounds the loop if
    // that state never comes.
    while (Locked([cam] { return FcCamFuncs::fcUsb_cmd_getState(cam); }) != 0) {
        TheClock().SleepMs(kPollSleepMs);
        if (host.PendingInterrupts()) {
            if (host.IsTerminatePending() || StopExposure()) return true;
        }
        if (watchdog.Expired()) {
            HandleCaptureFailure(1);
            return true;
        }
    }

    if (useSubframe) {
        Locked([=] {
            return FcCamFuncs::fcUsb_cmd_getRawFrame(cam, static_cast<uint16_t>(h), static_cast<uint16_t>(w),
                                                     m_subImage.Pixels);
        });
        // The region arrives packed, w samples to a row, while img has full-width rows, so each
        // row is copied to its own place; the rest of img keeps the zeros written earlier.
        for (int row = 0; row < h; ++row)
            std::memcpy(&img.PixelAt(x, y + row), m_subImage.Pixels + static_cast<size_t>(row) * w,
                        static_cast<size_t>(w) * sizeof(unsigned short));
        img.Subframe = rect;
    } else {
        Locked([=, &img] {
            return FcCamFuncs::fcUsb_cmd_getRawFrame(cam, static_cast<uint16_t>(h), static_cast<uint16_t>(w),
                                                     img.Pixels);
        });
    }

    if (recon) CorrectFrame(img);
    return false;
}
