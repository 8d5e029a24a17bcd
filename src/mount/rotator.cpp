#include "mount/rotator.h"

#include <wx/checkbox.h>
#include <wx/intl.h>

#include "core/configuration.h"

Rotator* pRotatorDevice = nullptr;

Rotator::Rotator() {
    if (pAppConfig) m_isReversed = pAppConfig->ProfileBranch.GetBoolean("/rotator/isReversed", false);
}

bool Rotator::Connect() {
    m_connected = true;
    return false;
}

bool Rotator::Disconnect() {
    m_connected = false;
    return false;
}

ConfigDialogPane* Rotator::CreateConfigPane(wxWindow* pParent) {
    return new RotatorConfigDialogPane(pParent, this);
}

void Rotator::SetReversed(bool reversed) {
    m_isReversed = reversed;
    if (pAppConfig) pAppConfig->ProfileBranch.PutBoolean("/rotator/isReversed", reversed);
}

double Rotator::CurrentPosition() {
    Rotator* rotator = pRotatorDevice;
    if (!rotator || !rotator->IsConnected()) return POSITION_UNKNOWN;
    double angle = rotator->ReadAngle();
    return rotator->GetReversed() ? -angle : angle;
}

RotatorConfigDialogPane::RotatorConfigDialogPane(wxWindow* pParent, Rotator* pRotator)
    : ConfigDialogPane(_("Rotator Settings"), pParent), m_pRotator(pRotator) {
    m_pReversed = new wxCheckBox(pParent, wxID_ANY, _("Reversed"));
    AddControl(m_pReversed, _("Check to use the reverse of the angle reported by the rotator"));
}

void RotatorConfigDialogPane::LoadSettings() {
    m_pReversed->SetValue(m_pRotator->GetReversed());
}

void RotatorConfigDialogPane::StoreSettings() {
    m_pRotator->SetReversed(m_pReversed->GetValue());
}
