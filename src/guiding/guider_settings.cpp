// The guider's own settings (image scaling, fast recentering) and the
// settings pane that edits them.
#include <wx/checkbox.h>

#include "core/configuration.h"
#include "guiding/guider.h"

namespace {
// Null while there is no application configuration; the setters then change only the guider's
// fields, and ApplyProfileSettings uses its built-in defaults.
ConfigBranch* Profile() {
    return pAppConfig ? &pAppConfig->ProfileBranch : nullptr;
}
}  // namespace

// The field changes before the profile is touched, so the setting works without a configuration.
// The result is false in every case.
bool Guider::SetScaleImage(bool enable) {
    m_scaleImage = enable;
    if (ConfigBranch* p = Profile()) p->PutBoolean("/guider/ScaleImage", enable);
    return false;
}

void Guider::EnableFastRecenter(bool enable) {
    m_fastRecenter = enable;
    if (ConfigBranch* p = Profile()) p->PutBoolean("/guider/FastRecenter", enable);
}

// Loads through the setters, so each value read is also written back: a key absent from the
// profile ends up stored with its default, true for fast recentering and false for scaling.
void Guider::ApplyProfileSettings() {
    ConfigBranch* p = Profile();
    EnableFastRecenter(p ? p->GetBoolean("/guider/FastRecenter", true) : true);
    SetScaleImage(p ? p->GetBoolean("/guider/ScaleImage", false) : false);
}

// The check boxes are children of pParent, which destroys them as its child windows. They show no
// setting until LoadSettings() runs.
Guider::GuiderConfigDialogPane::GuiderConfigDialogPane(wxWindow* pParent, Guider* pGuider)
    : ConfigDialogPane(_("Guider Settings"), pParent), m_pGuider(pGuider) {
    m_pScaleImage = new wxCheckBox(pParent, wxID_ANY, _("Always Scale Images"), wxDefaultPosition, wxDefaultSize, 0,
                                   wxDefaultValidator, "check");
    AddControl(m_pScaleImage, _("Always scale images to fill window"));
    m_pEnableFastRecenter = new wxCheckBox(pParent, wxID_ANY, _("Fast recenter after calibration or dither"),
                                           wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "check");
    AddControl(m_pEnableFastRecenter,
               _("Speed up calibration and dithering by using larger guide pulses to return the star to the center "
                 "position. Un-check to use the old, slower method of recentering after calibration or dither."));
}

void Guider::GuiderConfigDialogPane::LoadSettings() {
    m_pScaleImage->SetValue(m_pGuider->ScaleImageEnabled());
    m_pEnableFastRecenter->SetValue(m_pGuider->FastRecenterEnabled());
}

// Each setter both updates the guider and saves to the profile. Neither repaints, so a new scaling
// choice shows at the next paint, when PaintHelper reads it.
void Guider::GuiderConfigDialogPane::StoreSettings() {
    m_pGuider->SetScaleImage(m_pScaleImage->GetValue());
    m_pGuider->EnableFastRecenter(m_pEnableFastRecenter->GetValue());
}
