/*
 * Runs a camera through a DsiCameraLink that a failed Connect or a Disconnect destroys. Connect
 * picks a device number, opens it, takes the frame size from the link and sends the settings that
 * stay fixed. CaptureFrame then sends gain and exposure, starts a read straight into the image's
 * pixels and polls until the link reports the image ready. Both return true on failure.
 */
#include "cameras/cam_dsi.h"

#include <wx/intl.h>

#include "cameras/camera_host.h"
#include "cameras/camera_watchdog.h"
#include "cameras/dsi_camera_link.h"
#include "core/device_prompts.h"
#include "core/usimage.h"
#include "core/vez_clock.h"
#include "core/image_math.h"

Camera_DSIClass::Camera_DSIClass() {
    CameraName = "Meade DSI";
    FullSize = wxSize(768, 505);  // until a camera is connected
    HasGainControl = true;
}

Camera_DSIClass::~Camera_DSIClass() = default;

int Camera_DSIClass::PickDevice() {
    const int count = CountDsiDevices();
    if (count <= 0) {
        ShowMessageBox(_("No DSIs found"), _("Error"), wxOK);
        return 0;
    }
    if (count == 1) return 1;
    wxArrayString entries;
    // Each device is opened just to read its model name. One that does not open still gets an
    // entry, so that list positions keep matching device numbers.
    for (int i = 1; i <= count; ++i) {
        DsiCameraLink probe;
        if (probe.Open(i))
            entries.Add(wxString::Format("%u: %s", static_cast<unsigned>(i), probe.ModelName()));
        else
            entries.Add(_("Unavailable"));
        probe.Close();
    }
    const int chosen = Prompts().ChooseOne(_("If using Envisage, disable live\npreview for this camera"),
                                           _("Which DSI camera?"), entries, 0);
    // The list counts from 0 and devices from 1: picking the second entry gives 1 and opens device
    // 2. A negative choice becomes 0, which Connect treats as no device.
    return chosen < 0 ? 0 : chosen + 1;
}

bool Camera_DSIClass::Connect() {
    // An existing link is closed before the devices are probed and opened again.
    if (m_link) Disconnect();
    m_link = std::make_unique<DsiCameraLink>();
    const int device = PickDevice();
    if (device == 0 || !m_link->Open(device)) {
        m_link.reset();
        return true;
    }
    FullSize = wxSize(m_link->GetImageWidth(), m_link->GetImageHeight());

    const bool configured = m_link->Configure(1000, 63, 255, 1, 0);
    m_link->SetAuxFlag(1);
    if (m_link->IsDsiIII())
        m_link->SetReadoutMode(1);
    else
        m_link->SetLongExposureThreshold(501);
    m_link->SetOffsetLevel(255);
    m_link->SetReadoutFlag(1);
    if (!configured) {
        // the link's error is sticky: no exposure would ever succeed
        m_link->Close();
        m_link.reset();
        return true;
    }

    DeviceConnected = true;
    if (m_link->IsDsiIII())
        PixelSize = 6.6;
    else if (m_link->IsDsiII())
        PixelSize = 8.3;
    else
        PixelSize = 7.5;
    return false;
}

bool Camera_DSIClass::Disconnect() {
    if (m_link) m_link->Close();
    DeviceConnected = false;
    m_link.reset();
    return false;
}

bool Camera_DSIClass::CaptureFrame(int durationMs, usImage& img, const wxRect&, bool recon) {
    if (!DeviceConnected || !m_link) return true;
    m_link->SetGainLevel(static_cast<unsigned>(GainTo63(GuideCameraGain)));
    // Sent for every frame. A negative duration becomes 0 instead of wrapping to a huge unsigned
    // value.
    m_link->SetExposureMs(static_cast<unsigned>(durationMs < 0 ? 0 : durationMs));

    if (img.Init(m_link->GetImageWidth(), m_link->GetImageHeight())) {
        HandleCaptureFailure(0);
        return true;
    }
    if (!m_link->ReadImage(img.Pixels, true)) return true;

    {
        // The read-out thread writes into the frame: the worker must not be
        // killed before it has ended, and neither stop nor terminate cuts the
        // wait short. A read-out that never delivers ends it as a time-out,
        // whose disconnect waits for the read-out thread.
        const std::unique_ptr<CameraHost::KillGuard> guard = TheCameraHost().HoldOffKill();
        CameraWatchdog watchdog(durationMs, GetTimeoutMs());
        // Sleeps through most of the exposure and polls only near its end: 1000 ms sleeps 900,
        // while 100 ms or less polls at once.
        if (durationMs > 100) TheClock().SleepMs(durationMs - 100);
        while (!m_link->ImageReady()) {
            if (watchdog.Expired()) {
                HandleCaptureFailure(1);
                return true;
            }
            TheClock().SleepMs(20);
        }
    }

    if (recon) {
        CorrectFrame(img);
        if (m_link->IsColor()) Mean2x2Filter(img);
        // Resampling comes last, so correction and smoothing work on the sensor's own pixel grid.
        // The smaller side, 8.3 or 7.5, is the PixelSize that Connect set.
        if (m_link->IsDsiII())
            ResampleToSquarePixels(img, 8.6f, 8.3f);
        else if (!m_link->IsDsiIII())
            ResampleToSquarePixels(img, 9.6f, 7.5f);
    }
    return false;
}
