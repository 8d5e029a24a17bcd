/*
 * Keeps the state common to rotators, the connected flag and the reversed flag, and turns a chosen
 * list entry into a driver object. Drivers supply ReadAngle, and CurrentPosition applies the sign
 * to what it returns, so a driver must not negate the angle itself. The reversed flag is loaded
 * from the profile on construction and written back by SetReversed, which the settings pane calls.
 */
#include "mount/rotator.h"

#include <wx/checkbox.h>
#include <wx/intl.h>

#include "cameras/rotator_simulator.h"
#include "core/configuration.h"
#include "core/debuglog.h"
#include "core/vez_error.h"
#include "mount/guidelog_devices.h"
#include "mount/rotator_ascom.h"

Rotator* pRotatorDevice = nullptr;

Rotator::Rotator() {
    RegisterGuideLogDevices();
    if (pAppConfig) m_isReversed = pAppConfig->ProfileBranch.GetBoolean("/rotator/isReversed", false);
}

// Only records the state; false means success, so a driver calls this last, once its device has
// really answered.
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
    // The marker must leave before the sign is applied: negated it would be 888, which no caller's
    // exact comparison recognises. A real angle of 30 becomes -30 when reversed.
    if (angle == POSITION_UNKNOWN) return angle;
    return rotator->GetReversed() ? -angle : angle;
}

wxArrayString Rotator::RotatorChoiceList() {
    wxArrayString list;
    list.Add(_("None"));
    for (const wxString& name : RotatorAscom::EnumAscomRotators()) list.Add(name);
    list.Add("Simulator");
    return list;
}

Rotator* Rotator::Factory(const wxString& choice) {
    Rotator* pRotator = nullptr;
    try {
        if (choice.IsEmpty()) throw ERROR_INFO("Rotator::Factory called with choice.IsEmpty()");
        gDebugLog.LogLine("RotatorFactory(%s)", choice);
        // ASCOM is tested first, so a driver whose display name contains both ASCOM and Simulator
        // still gets the ASCOM class. None is compared in its translated form because
        // RotatorChoiceList adds it translated.
        if (choice.Contains("ASCOM"))
            pRotator = new RotatorAscom(choice);
        else if (choice.Contains(_("None")))
            pRotator = nullptr;
        else if (choice.Contains("Simulator"))
            pRotator = new RotatorSimulator();
        else
            throw ERROR_INFO("RotatorFactory: Unknown rotator choice");
    } catch (const VezError&) {
        delete pRotator;
        pRotator = nullptr;
    }
    return pRotator;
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
