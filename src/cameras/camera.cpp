/*
 * Supplies what the camera drivers share. The constructor loads the settings from the profile, and
 * the setters replace refused values by a fallback and write the result back. Captures enter
 * through CaptureWithExposure or the full-frame form, both of which end in the driver's own
 * CaptureFrame; drivers turn to CaptureArea for the rectangle to read and to HandleCaptureFailure
 * when a capture breaks down.
 */
#include "cameras/camera.h"

#include <wx/defs.h>
#include <wx/intl.h>

#include "core/app_services.h"
#include "core/configuration.h"
#include "core/debuglog.h"
#include "core/usimage.h"
#include "core/vez_assert.h"
#include "core/vez_error.h"

GuideCamera* pCamera = nullptr;

namespace {

const int kDefaultGain = 95;
const int kMinTimeoutMs = 5000;

// The profile branch, or null before the store exists.
ConfigBranch* Profile() {
    return pAppConfig ? &pAppConfig->ProfileBranch : nullptr;
}

}  // namespace

// Sets the five members that have no initialiser in the class, with the same defaults whether the
// store or only the key is absent.
GuideCamera::GuideCamera() {
    ConfigBranch* cfg = Profile();
    UseSubframes = cfg ? cfg->GetBoolean("/camera/UseSubframes", false) : false;
    ReadDelay = cfg ? cfg->GetInt("/camera/ReadDelay", 150) : 150;
    GuideCameraGain = cfg ? cfg->GetInt("/camera/gain", kDefaultGain) : kDefaultGain;
    TimeoutMs = cfg ? cfg->GetInt("/camera/TimeoutMs", kMinTimeoutMs) : kMinTimeoutMs;
    PixelSize = cfg ? cfg->GetDouble("/camera/pixelsize", 0.0) : 0.0;
}

bool GuideCamera::ST4HasGuideOutput() {
    return GuideOutputPresent;
}

bool GuideCamera::ST4HostAvailable() {
    return DeviceConnected;
}

bool GuideCamera::ST4NonGuiMoveAvailable() {
    VEZ_ASSERT(false);
    return true;
}

bool GuideCamera::ST4PulseGuideScope(int, int) {
    VEZ_ASSERT(false);
    return true;
}

bool GuideCamera::CaptureFrame(int durationMs, usImage& img, bool recon) {
    // The empty rectangle fails the 1 x 1 test in CaptureArea, which then answers with the full
    // frame.
    return CaptureFrame(durationMs, img, wxRect(0, 0, 0, 0), recon);
}

bool GuideCamera::CaptureWithExposure(int durationMs, usImage& img, const wxRect& subframe, bool recon) {
    img.ExposureMs = 0;  // what a frame used before carried
    if (CaptureFrame(durationMs, img, subframe, recon)) return true;
    // Zero marks "not set by the driver": a request of 500 ms is recorded as 500, but a driver
    // that wrote 480 keeps its 480.
    if (img.ExposureMs == 0) img.ExposureMs = durationMs;
    return false;
}

int GuideCamera::GetGuideCameraGain() {
    return GuideCameraGain;
}

// A refused gain does not keep the old one: the default takes its place and is written to the
// profile as well.
bool GuideCamera::SetGuideCameraGain(int gain) {
    bool bError = false;
    try {
        if (gain <= 0) throw ERROR_INFO("cameraGain <= 0");
        GuideCameraGain = gain;
    } catch (const VezError&) {
        bError = true;
        GuideCameraGain = kDefaultGain;
    }
    if (ConfigBranch* cfg = Profile()) cfg->PutInt("/camera/gain", GuideCameraGain);
    return bError;
}

double GuideCamera::GetSensorPixelSize() {
    return PixelSize;
}

bool GuideCamera::SetSensorPixelSize(double micrometres) {
    bool bError = false;
    try {
        // also refuses a size that is not a number
        if (!(micrometres > 0.0)) throw ERROR_INFO("pixel_size <= 0");
        PixelSize = micrometres;
    } catch (const VezError&) {
        bError = true;
        PixelSize = 0.0;
    }
    if (ConfigBranch* cfg = Profile()) cfg->PutDouble("/camera/pixelsize", PixelSize);
    return bError;
}

void GuideCamera::SetTimeoutMs(int ms) {
    // 3000 becomes 5000, 8000 stays.
    TimeoutMs = ms > kMinTimeoutMs ? ms : kMinTimeoutMs;
    if (ConfigBranch* cfg = Profile()) cfg->PutInt("/camera/TimeoutMs", TimeoutMs);
}

int GainTo63(int percent) {
    // 95 gives 5985 / 100 = 59 and 100 gives 63; 1 percent already falls to 0.
    return percent * 63 / 100;
}

// The full frame is stored first, so each false return leaves a usable area. In a 640 x 480 frame,
// a 100 x 100 subframe at (600, 460) is cut to 40 x 20.
bool GuideCamera::CaptureArea(const wxRect& subframe, wxRect* area) const {
    const wxRect full(wxPoint(0, 0), FullSize);
    *area = full;
    if (!UseSubframes || subframe.GetWidth() < 1 || subframe.GetHeight() < 1) return false;
    const wxRect cut = subframe.Intersect(full);
    if (cut.IsEmpty()) return false;
    *area = cut;
    return true;
}

// Another kind leaves the reason empty, and the alert shows just the disconnect text after a line
// break.
void GuideCamera::HandleCaptureFailure(int kind) {
    wxString reason;
    if (kind == 0)
        reason = _("Memory allocation error during capture");
    else if (kind == 1)
        reason = _("Camera timeout during capture");
    DisconnectWithAlert(reason);
}

// Disconnect is the driver's own override and runs before the alert, whose text says that it has
// already happened.
void GuideCamera::DisconnectWithAlert(const wxString& reason) {
    Disconnect();
    Services().ShowAlert(
        reason + "\n" + _("The camera has been disconnected. Please resolve the problem and re-connect the camera."),
        wxICON_WARNING);
}

ConnectCameraInBg::ConnectCameraInBg(wxWindow* parent) : RunInBg(parent, _("Connect"), _("Connecting to Camera...")) {}
