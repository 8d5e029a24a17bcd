// The equipment dialog's profile menu: new, new with the wizard, delete,
// rename, import, export and the settings dialog, and the first start. The
// commands and their dialogs are in profile_menu.h; here they are tied to
// the dialog's profile choice and devices.
#include <wx/choice.h>

#include "core/configuration.h"
#include "dialogs/gear_dialog.h"
#include "dialogs/gear_host.h"
#include "dialogs/profile_menu.h"

void GearDialog::ReselectProfile() {
    m_pProfileChoice->Set(pAppConfig->ListProfileNames());
    const wxString current = pAppConfig->CurrentProfileName();
    for (unsigned i = 0; i < m_pProfileChoice->GetCount(); i++)
        if (m_pProfileChoice->GetString(i).IsSameAs(current, false)) {
            m_pProfileChoice->SetSelection(static_cast<int>(i));
            break;
        }
    // A name of another length changes the row's width: the window fits again.
    Layout();
    Fit();
    wxCommandEvent event(wxEVT_CHOICE, 0);
    OnProfileSelected(event);
}

void GearDialog::OnCreateProfile(wxCommandEvent&) {
    if (RunNewProfileCommand(this)) ReselectProfile();
}

void GearDialog::OnRunProfileWizard(wxCommandEvent& event) {
    // Identifier 0: the first start, which begins with the introduction.
    bool buildDarks = false;
    if (!RunProfileWizardCommand(this, event.GetId() == 0, &buildDarks)) return;
    ReselectProfile();
    if (buildDarks) {
        m_darksAfterConnect = true;
        if (IsShownOnScreen()) {
            wxCommandEvent dummy;
            OnConnectAllButton(dummy);
        }
    }
}

void GearDialog::StartWithWizard() {
    wxCommandEvent event;
    OnRunProfileWizard(event);
    if (m_darksAfterConnect) RunDialog(true);
}

void GearDialog::OnRemoveProfile(wxCommandEvent&) {
    if (RunDeleteProfileCommand(this, m_pProfileChoice->GetStringSelection())) ReselectProfile();
}

void GearDialog::OnRenameProfile(wxCommandEvent&) {
    int sel = m_pProfileChoice->GetSelection();
    if (sel == wxNOT_FOUND) return;
    wxString newName;
    if (!RunRenameProfileCommand(this, m_pProfileChoice->GetString(sel), &newName)) return;
    m_pProfileChoice->SetString(sel, newName);
    TheGearHost().RefreshTitle();
    Layout();
    Fit();
}

void GearDialog::OnImportProfile(wxCommandEvent&) {
    if (RunImportProfilesCommand(this)) ReselectProfile();
}

void GearDialog::OnProfileSave(wxCommandEvent&) {
    RunExportProfileCommand(this);
}

void GearDialog::OnAdvancedSettings(wxCommandEvent&) {
    RefreshAdvancedPages();
    TheGearHost().ShowSettingsDialog();
}
