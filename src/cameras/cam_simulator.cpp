/*
 * Draws a simulated frame straight into the image and then sleeps for whatever is left of the
 * exposure time. The SimCamState made in the constructor is shared by captures, guide pulses and
 * the settings dialog, so a pulse or a new setting shows in later frames. Connect loads the
 * settings and initializes that state before the camera counts as connected.
 */
#include "cameras/cam_simulator.h"

#include <wx/defs.h>
#include <wx/intl.h>

#include "cameras/camera_host.h"
#include "cameras/camera_watchdog.h"
#include "cameras/sim_cam_dialog.h"
#include "cameras/sim_params.h"
#include "core/app_services.h"
#include "core/debuglog.h"
#include "core/usimage.h"
#include "core/vez_error.h"

namespace {

// The simulator has nothing to wait for while connecting.
class ConnectSimInBg : public ConnectCameraInBg {
public:
    explicit ConnectSimInBg(wxWindow* parent) : ConnectCameraInBg(parent) {}
    bool Work() override { return false; }
};

// Points at the image's own pixels, so what is drawn needs no copying back. Call it after Init,
// which gives the image its size.
SimFrame FrameOf(usImage& img) {
    return SimFrame{img.Pixels, img.Size.GetWidth(), img.Size.GetHeight()};
}

}  // namespace

Camera_SimClass::Camera_SimClass() : m_pState(std::make_unique<SimCamState>()) {
    CameraName = "Simulator";
    FullSize = wxSize(SimCamState::kWidth, SimCamState::kHeight);
    GuideOutputPresent = true;
    HasGainControl = true;
    HasShutter = true;
    HasSubFrames = true;
    PropertyDialogMode = 1;
}

Camera_SimClass::~Camera_SimClass() = default;

bool Camera_SimClass::Connect() {
    SimCamParameters::Load(TheCameraHost().CameraArcsecPerPixel());
    m_pState->Initialize();
    bool bError = false;
    // The progress window needs the toolkit's windows; without a main window
    // (start-up, tests) there is nothing to keep responsive.
    if (Services().HasMainWindow()) {
        ConnectSimInBg task(TheCameraHost().ConnectParent());
        bError = task.Execute();
    }
    if (!bError) DeviceConnected = true;
    return bError;
}

bool Camera_SimClass::Disconnect() {
    DeviceConnected = false;
    return false;
}

bool Camera_SimClass::CaptureFrame(int durationMs, usImage& img, const wxRect& subframe, bool recon) {
    CameraWatchdog watchdog(durationMs, GetTimeoutMs());
    // Read from the state for each capture, before the rectangle is cut and the image is
    // allocated, so that both follow the current frame size.
    FullSize = wxSize(static_cast<int>(m_pState->Width()), static_cast<int>(m_pState->Height()));

    // A rectangle reaching beyond the frame is cut to it.
    wxRect rect;
    const bool useSubframe = CaptureArea(subframe, &rect);

    if (img.Init(FullSize)) {
        Services().ShowAlert(_("Memory allocation error"), wxICON_WARNING);
        return true;
    }
    // Noise and sky are drawn for the rectangle, so the pixels outside it have to be cleared.
    if (useSubframe) img.ZeroPixels();

    SimFrame frame = FrameOf(img);
    FillNoise(frame, rect, durationMs, SimCamParameters::Get().noise_multiplier);
    m_pState->RenderFrame(frame, rect, durationMs, ShutterClosed);
    if (useSubframe) img.Subframe = rect;
    img.ExposureMs = durationMs;

    if (recon) CorrectFrame(img);

    // Drawing and correction count towards the exposure: if they took 80 ms of 1000, the sleep is
    // 920 ms. An interrupted sleep fails the capture although the image is already drawn.
    const int64_t elapsed = watchdog.Time();
    if (elapsed < durationMs) {
        if (TheCameraHost().InterruptibleSleep(static_cast<int>(durationMs - elapsed))) return true;
    }
    if (watchdog.Expired()) {
        HandleCaptureFailure(1);
        return true;
    }
    return false;
}

bool Camera_SimClass::ST4PulseGuideScope(int direction, int durationMs) {
    // A refused direction returns without waiting. The sleep's result below is ignored, because
    // the simulated mount has moved already and an interrupt cannot undo that.
    if (m_pState->GuidePulse(direction, durationMs)) return true;
    TheCameraHost().InterruptibleSleep(durationMs);
    return false;
}

void Camera_SimClass::FlipPierSide() {
    const SimCamParameters p = SimCamParameters::FlipPierSide();
    gDebugLog.LogLine("CamSimulator FlipPierSide: side = %d  cam_angle = %.1f", p.pier_side, p.cam_angle);
}

void Camera_SimClass::OpenSettingsDialog() {
    SimCamDialog dlg(TheCameraHost().ConnectParent());
    // Leaving the dialog any other way than OK changes neither settings nor sky.
    if (dlg.RunModal() == wxID_OK) ApplySimDialogValues(dlg.Values(), *m_pState);
}
