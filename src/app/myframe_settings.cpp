// The main window's frame-level settings: the profile load and the toolbar's
// exposure and gamma controls that follow it.
#include <wx/combobox.h>
#include <wx/slider.h>

#include "app/exposure_durations.h"
#include "app/myframe.h"

#include <wx/utils.h>
#include "cameras/camera.h"
#include "core/configuration.h"
#include "core/debuglog.h"
#include "core/guidinglog.h"

// Sends the loaded exposure through the same path as a choice in the toolbar, so the dark frame
// and the guiding log follow the profile too.
void MyFrame::ApplyProfileSettings() {
    wxString exposure = m_settings.LoadFromProfile();
    Dur_Choice->SetValue(exposure);
    ExposureDurationSelected(exposure);

    int gamma = pAppConfig ? pAppConfig->ProfileBranch.GetInt("/Gamma", 100) : 100;
    gamma = FrameSettings::ClampGamma(gamma);
    // The setting and the slider hold percent, the member a factor: the default 100 becomes 1.0.
    m_stretchGamma = gamma / 100.0;
    Gamma_Slider->SetValue(gamma);
}

void MyFrame::ExposureDurationSelected(const wxString& label) {
    int duration = m_settings.ExposureDurationSelected(label);
    // A duration of zero or less does not pick a dark frame, so the camera keeps the one it has.
    if (duration > 0 && pCamera) pCamera->PickDarkFrame(duration);
    gGuidingLog.LogParamChange("Exposure", m_settings.ExposureSummaryText());
}

// A duration that is not in the list returns false and changes nothing.
bool MyFrame::SelectExposureDuration(int durationMs) {
    int index = ExposureDurationIndex(durationMs);
    if (index < 0) return false;
    wxString label = ExposureDurations::Label(index);
    Dur_Choice->SetValue(label);
    ExposureDurationSelected(label);
    return true;
}

void MyFrame::OnExposureDurationSelected(wxCommandEvent&) {
    ExposureDurationSelected(Dur_Choice->GetValue());
}

wxString MyFrame::SettingsSummaryText() {
    return m_settings.SettingsSummaryText(CameraArcsecPerPixel());
}

wxString MyFrame::ExposureSummaryText() {
    return m_settings.ExposureSummaryText();
}

wxString MyFrame::PixelScaleSummaryText() {
    return m_settings.PixelScaleSummaryText(CameraArcsecPerPixel());
}

// Stored in the global branch, so it is shared by all profiles. Without a configuration the new
// format still applies to this run.
void MyFrame::ChangeLoggedImageFormat(int format) {
    if (pAppConfig) pAppConfig->GlobalBranch.PutInt("/LoggedImageFormat", format);
    m_loggedImageFormat = format;
}

// Returns the mode that was in force before, which lets a caller put it back.
int MyFrame::ChangeStarFindMode(int mode) {
    gDebugLog.LogLine("Setting StarFindMode = %d", mode);
    int previous = StarFindMode;
    StarFindMode = mode;
    return previous;
}

bool MyFrame::HasCamera() {
    return pCamera != nullptr;
}

wxString MyFrame::CameraName() {
    return pCamera ? pCamera->CameraName : wxString();
}

wxSize MyFrame::CameraFullSize() {
    return pCamera ? pCamera->FullSize : wxSize(0, 0);
}

// The wx busy cursor counts its calls, so each true needs a matching false before the normal
// cursor returns.
void MyFrame::SetBusy(bool busy) {
    if (busy)
        wxBeginBusyCursor();
    else
        wxEndBusyCursor();
}

wxString MyFrame::CameraSettingsSummary() {
    return pCamera ? pCamera->SettingsSummary() : wxString();
}
