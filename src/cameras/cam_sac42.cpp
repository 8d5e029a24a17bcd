/*
 * Builds an exposure by adding up consecutive frames of limited length. One record, m_record,
 * carries the settings to the library: the constructor and PrepareCapture set its gain, and
 * CaptureFrame fills in size, exposure time and buffer. The buffer lives only as long as the
 * capture, so each way out after it is set clears its address from the record.
 */
#include "cameras/cam_sac42.h"

#include <algorithm>
#include <vector>
#include <wx/intl.h>

#include "core/usimage.h"
#include "core/image_math.h"

namespace {

const uint8_t kDefaultGain = 60;

void SetGain(fcapi::CaptureRecord& record, uint8_t gain) {
    record.gain[0] = record.gain[1] = record.gain[2] = gain;
}

}  // namespace

Camera_SAC42Class::Camera_SAC42Class() {
    CameraName = "SAC4-2";
    FullSize = wxSize(1280, 1024);
    GuideOutputPresent = false;
    HasGainControl = true;
    // Set this early because Connect already hands the record to the library.
    SetGain(m_record, kDefaultGain);
}

Camera_SAC42Class::~Camera_SAC42Class() = default;

bool Camera_SAC42Class::Connect() {
    if (fcapi::FclInitialize("SAC4-2 camera", &m_libraryOutput, m_record, &m_handle) != 0) {
        fcapi::FclUninitialize(&m_handle);
        ShowMessageBox(_("Error connecting to SAC4-2"), _("Error"), wxOK | wxICON_ERROR);
        return true;
    }
    fcapi::FclSetBw(m_handle, 1);
    fcapi::FclStopView(m_handle);
    DeviceConnected = true;
    return false;
}

bool Camera_SAC42Class::Disconnect() {
    fcapi::FclUninitialize(&m_handle);
    DeviceConnected = false;
    return false;
}

void Camera_SAC42Class::PrepareCapture() {
    // Changes only the record; the camera gets the value with the next frame request.
    SetGain(m_record, static_cast<uint8_t>(GainTo63(GuideCameraGain)));
}

bool Camera_SAC42Class::CaptureFrame(int durationMs, usImage& img, const wxRect&, bool recon) {
    const int width = FullSize.GetWidth(), height = FullSize.GetHeight();
    std::vector<unsigned char> buffer(static_cast<size_t>(width) * height);
    m_record.buffer = buffer.data();
    m_record.height = static_cast<uint32_t>(height);
    m_record.width = static_cast<uint32_t>(width);
    m_record.reserved1 = m_record.reserved2 = 0;
    if (img.Init(FullSize)) {
        m_record.buffer = nullptr;
        HandleCaptureFailure(0);
        return true;
    }

    // too short for a frame: a black one
    if (durationMs < 1) img.ZeroPixels();
    bool first = true;
    // With a limit of 1000 ms, 2500 ms is taken as 1000, 1000 and 500. The limit must be at least
    // 1, or remaining would never shrink.
    for (int remaining = durationMs; remaining >= 1;) {
        const int frameMs = std::min(remaining, m_maxFrameMs);
        remaining -= frameMs;
        m_record.exposureMs = static_cast<uint32_t>(frameMs);
        if (fcapi::FclGetOneFrame(m_handle, m_record) != 0) {
            m_record.buffer = nullptr;
            DisconnectWithAlert(_("Error capturing data from camera"));
            return true;
        }
        if (first) {
            // The first frame overwrites the pixels, so they need no clearing beforehand.
            for (int i = 0; i < img.NPixels; i++) img.Pixels[i] = buffer[i];
            first = false;
        } else {
            for (int i = 0; i < img.NPixels; i++)
                img.Pixels[i] = static_cast<unsigned short>(img.Pixels[i] + buffer[i]);
        }
    }
    m_record.buffer = nullptr;

    if (recon) CorrectFrame(img);
    // Depends on m_color alone, so a colour frame is smoothed even without recon.
    if (m_color) Mean2x2Filter(img);
    return false;
}
