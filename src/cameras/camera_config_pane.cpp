/*
 * Builds the camera page of the settings dialog and moves values between its controls and the
 * camera object. The constructor asks the camera what it supports and creates only the matching
 * controls; an unsupported feature leaves its pointer null, which LoadSettings and StoreSettings
 * test before use. The time-out is shown in seconds and kept by the camera in milliseconds.
 * GuideCamera::CreateConfigPane ties a new pane to the camera through a plain pointer, so the
 * camera must outlive the pane's loads and stores.
 */
#include "cameras/camera_config_pane.h"

#include <wx/checkbox.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include "cameras/camera.h"
#include "cameras/camera_host.h"
#include "core/configuration.h"
#include "core/control_size.h"
#include "core/vez_assert.h"

namespace {

// Adds two cells, label and control, so one call fills one row of the two-column grid.
void AddLabeledRow(wxWindow* parent, wxSizer* grid, const wxString& label, wxWindow* control) {
    wxStaticText* text = new wxStaticText(parent, wxID_ANY, label + _(": "));
    grid->Add(text, wxSizerFlags(1).Border(wxALL, 5).CentreVertical());
    vez::AtLeastBestSize(control);
    grid->Add(control, wxSizerFlags(1).Border(wxALL, 5));
}

// The start value goes in as the last constructor argument, with the text left empty; a height of
// -1 keeps the default height.
wxSpinCtrl* MakeIntSpinner(wxWindow* parent, int width, int value, int min, int max, const wxString& tooltip) {
    wxSpinCtrl* spinner = new wxSpinCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(width, -1),
                                         wxSP_ARROW_KEYS, min, max, value);
    spinner->SetToolTip(tooltip);
    return spinner;
}

wxSpinCtrlDouble* MakeDoubleSpinner(wxWindow* parent, int width, double value, double min, double max, double inc,
                                    const wxString& tooltip) {
    wxSpinCtrlDouble* spinner = new wxSpinCtrlDouble(parent, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                                     wxSize(width, -1), wxSP_ARROW_KEYS, min, max, value, inc);
    // Two decimals although the pixel size steps by 0.1, so a typed 5.25 keeps its last digit.
    spinner->SetDigits(2);
    spinner->SetToolTip(tooltip);
    return spinner;
}

}  // namespace

// The controls become children of pParent, which destroys them; the pane only keeps pointers.
// Their start values are placeholders until LoadSettings runs.
CameraConfigDialogPane::CameraConfigDialogPane(wxWindow* pParent, GuideCamera* pCamera)
    : ConfigDialogPane(_("Camera Settings"), pParent), m_pCamera(pCamera) {
    VEZ_ASSERT(pCamera);

    if (m_pCamera->HasSubFrames) {
        m_pUseSubframes = new wxCheckBox(pParent, wxID_ANY, _("Use Subframes"), wxDefaultPosition, wxSize(75, -1));
        AddControl(m_pUseSubframes, _("Check to only download subframes (ROIs) if your camera supports it"));
    }

    // Pixel size and time-out are always present; a camera with gain but no read delay gets 3
    // rows. A row added below has to be counted here too. The subframes box sits outside the grid
    // and does not count.
    int rows = 2 + (m_pCamera->HasGainControl ? 1 : 0) + (m_pCamera->HasReadDelay ? 1 : 0);
    wxFlexGridSizer* grid = new wxFlexGridSizer(rows, 2, 5, 15);
    const int width = TextWidth("0000") + 30;

    m_pPixelSize = MakeDoubleSpinner(pParent, width, 0.0, 0.0, 99.9, 0.1,
                                     _("Guide camera pixel size in microns. Used with the guide telescope focal "
                                       "length to display guiding error in arc-seconds."));
    ::AddLabeledRow(pParent, grid, _("Pixel size"), m_pPixelSize);

    if (m_pCamera->HasGainControl) {
        m_pCameraGain = MakeIntSpinner(pParent, width, 0, 0, 100,
                                       _("Camera gain boost ? Default = 95 % , lower if you experience noise or wish "
                                         "to guide on a very bright star. Not available on all cameras."));
        ::AddLabeledRow(pParent, grid, _("Camera gain"), m_pCameraGain);
    }

    if (m_pCamera->HasReadDelay) {
        m_pDelay =
            MakeIntSpinner(pParent, width, 0, 0, 250, _("LE Read Delay (ms) , Adjust if you get dropped frames"));
        ::AddLabeledRow(pParent, grid, _("Delay"), m_pDelay);
    }

    m_timeoutVal = MakeIntSpinner(pParent, width, 5, 5, 9999,
                                  _("The camera will be disconnected if it fails to respond for this long. The default "
                                    "value, 5 seconds, should be appropriate for most cameras."));
    ::AddLabeledRow(pParent, grid, _("Disconnect nonresponsive") + "\n" + _("camera after (seconds)"), m_timeoutVal);

    Add(grid, wxSizerFlags(0));
}

void CameraConfigDialogPane::LoadSettings() {
    VEZ_ASSERT(m_pCamera);
    if (m_pUseSubframes) m_pUseSubframes->SetValue(m_pCamera->UseSubframes);
    if (m_pCameraGain) m_pCameraGain->SetValue(m_pCamera->GetGuideCameraGain());
    // Whole seconds only: 7500 ms shows as 7, and storing that writes 7000 back.
    m_timeoutVal->SetValue(m_pCamera->GetTimeoutMs() / 1000);
    if (m_pDelay) m_pDelay->SetValue(m_pCamera->ReadDelay);
    m_pPixelSize->SetValue(m_pCamera->GetSensorPixelSize());
    // The pixel size cannot be edited while the capture loop runs, but it is still shown, and
    // StoreSettings still passes it on.
    m_pPixelSize->Enable(!TheCameraHost().CaptureActive());
}

void CameraConfigDialogPane::StoreSettings() {
    VEZ_ASSERT(m_pCamera);
    // Without a configuration the camera still takes the new values; only the two profile writes
    // below are skipped.
    ConfigBranch* cfg = pAppConfig ? &pAppConfig->ProfileBranch : nullptr;
    if (m_pUseSubframes) {
        m_pCamera->UseSubframes = m_pUseSubframes->GetValue();
        if (cfg) cfg->PutBoolean("/camera/UseSubframes", m_pCamera->UseSubframes);
    }
    if (m_pCameraGain) m_pCamera->SetGuideCameraGain(m_pCameraGain->GetValue());
    m_pCamera->SetTimeoutMs(m_timeoutVal->GetValue() * 1000);
    if (m_pDelay) {
        m_pCamera->ReadDelay = m_pDelay->GetValue();
        if (cfg) cfg->PutInt("/camera/ReadDelay", m_pCamera->ReadDelay);
    }
    m_pCamera->SetSensorPixelSize(m_pPixelSize->GetValue());
}

double CameraConfigDialogPane::GetPixelSizeValue() const {
    return m_pPixelSize->GetValue();
}

// Changes the control only, and works while it is disabled, since disabling blocks just the user's
// input.
void CameraConfigDialogPane::SetPixelSizeValue(double um) {
    m_pPixelSize->SetValue(um);
}

ConfigDialogPane* GuideCamera::CreateConfigPane(wxWindow* pParent) {
    return new CameraConfigDialogPane(pParent, this);
}
