// The equipment dialog's lifecycle: construction, publishing, the modal run
// and its end, the profile switch, the event server's services and shutdown.
#include "dialogs/gear_dialog.h"

#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/tglbtn.h>

#include "cameras/camera.h"
#include "core/configuration.h"
#include "core/control_size.h"
#include "core/debuglog.h"
#include "core/vez_assert.h"
#include "dialogs/advanced_dialog.h"
#include "dialogs/gear_host.h"
#include "mount/mount.h"
#include "mount/rotator.h"
#include "mount/scope.h"
#include "mount/stepguider.h"

// clang-format off
wxBEGIN_EVENT_TABLE(GearDialog, wxDialog)
    EVT_CHOICE(GEAR_PROFILES, GearDialog::OnProfileSelected)
    EVT_BUTTON(GEAR_PROFILE_MANAGE, GearDialog::OnProfileMenuButton)
    EVT_BUTTON(GEAR_BUTTON_CONNECT_ALL, GearDialog::OnConnectAllButton)
    EVT_BUTTON(GEAR_BUTTON_DISCONNECT_ALL, GearDialog::OnDisconnectAllButton)
    EVT_CHOICE(GEAR_CHOICE_CAMERA, GearDialog::OnChoiceCamera)
    EVT_BUTTON(GEAR_BUTTON_SETUP_CAMERA, GearDialog::OnCameraSetupButton)
    EVT_TOGGLEBUTTON(GEAR_BUTTON_CONNECT_CAMERA, GearDialog::OnButtonConnectCamera)
    EVT_TOGGLEBUTTON(GEAR_BUTTON_DISCONNECT_CAMERA, GearDialog::OnButtonDisconnectCamera)
    EVT_CHOICE(GEAR_CHOICE_SCOPE, GearDialog::OnChoiceScope)
    EVT_BUTTON(GEAR_BUTTON_SETUP_SCOPE, GearDialog::OnScopeSetupButton)
    EVT_TOGGLEBUTTON(GEAR_BUTTON_CONNECT_SCOPE, GearDialog::OnButtonConnectScope)
    EVT_TOGGLEBUTTON(GEAR_BUTTON_DISCONNECT_SCOPE, GearDialog::OnButtonDisconnectScope)
    EVT_CHOICE(GEAR_CHOICE_AUXSCOPE, GearDialog::OnAuxChoiceScope)
    EVT_BUTTON(GEAR_BUTTON_SETUP_AUXSCOPE, GearDialog::OnAuxScopeSetupButton)
    EVT_TOGGLEBUTTON(GEAR_BUTTON_CONNECT_AUXSCOPE, GearDialog::OnButtonConnectAuxScope)
    EVT_TOGGLEBUTTON(GEAR_BUTTON_DISCONNECT_AUXSCOPE, GearDialog::OnButtonDisconnectAuxScope)
    EVT_BUTTON(GEAR_BUTTON_MORE, GearDialog::OnMoreEquipmentToggle)
    EVT_CHOICE(GEAR_CHOICE_STEPGUIDER, GearDialog::OnChoiceStepGuider)
    EVT_BUTTON(GEAR_BUTTON_SETUP_STEPGUIDER, GearDialog::OnStepGuiderSetupButton)
    EVT_TOGGLEBUTTON(GEAR_BUTTON_CONNECT_STEPGUIDER, GearDialog::OnButtonConnectStepGuider)
    EVT_TOGGLEBUTTON(GEAR_BUTTON_DISCONNECT_STEPGUIDER, GearDialog::OnButtonDisconnectStepGuider)
    EVT_CHOICE(GEAR_CHOICE_ROTATOR, GearDialog::OnChoiceRotator)
    EVT_BUTTON(GEAR_BUTTON_SETUP_ROTATOR, GearDialog::OnRotatorSetupButton)
    EVT_TOGGLEBUTTON(GEAR_BUTTON_CONNECT_ROTATOR, GearDialog::OnButtonConnectRotator)
    EVT_TOGGLEBUTTON(GEAR_BUTTON_DISCONNECT_ROTATOR, GearDialog::OnButtonDisconnectRotator)
    EVT_CHAR_HOOK(GearDialog::OnKeyPress)
    EVT_MENU(GEAR_PROFILE_NEW, GearDialog::OnCreateProfile)
    EVT_MENU(GEAR_PROFILE_WIZARD, GearDialog::OnRunProfileWizard)
    EVT_MENU(GEAR_PROFILE_DELETE, GearDialog::OnRemoveProfile)
    EVT_MENU(GEAR_PROFILE_RENAME, GearDialog::OnRenameProfile)
    EVT_MENU(GEAR_PROFILE_LOAD, GearDialog::OnImportProfile)
    EVT_MENU(GEAR_PROFILE_SAVE, GearDialog::OnProfileSave)
    EVT_MENU(GEAR_PROFILE_SETTINGS, GearDialog::OnAdvancedSettings)
wxEND_EVENT_TABLE()
    // clang-format on

    GearDialog::GearDialog(wxWindow* pParent)
    : wxDialog(pParent, wxID_ANY, _("Connect Equipment"), wxDefaultPosition, wxDefaultSize, wxCAPTION | wxCLOSE_BOX) {
    // The controls must exist before the dialog is centred and fitted, since both work from the
    // size they give it.
    BuildLayout();
    Centre(wxBOTH);
    vez::FitWhenShown(this);
}

GearDialog::~GearDialog() {
    delete m_pCamera;
    // This has to run while m_pScope still holds its address: the aux mount may be the same object
    // as the mount, and the comparison with m_pScope is what prevents a second delete.
    DeleteAuxScope();
    delete m_pScope;
    delete m_pStepGuider;
    delete m_pRotator;
    m_pCamera = nullptr;
    m_pScope = nullptr;
    m_pStepGuider = nullptr;
    m_pRotator = nullptr;
    // An empty set replaces the published pointers, which would otherwise still name the deleted
    // devices once the dialog is gone.
    PublishGearDevices(GearDevices());
    delete m_pProfileMenu;
}

// Copies plain pointers only. Ownership stays with the dialog, so a set taken here is good only
// until the next device is replaced or deleted.
GearDevices GearDialog::Devices() const {
    GearDevices d;
    d.camera = m_pCamera;
    d.scope = m_pScope;
    d.auxScope = m_pAuxScope;
    d.stepGuider = m_pStepGuider;
    d.rotator = m_pRotator;
    return d;
}

void GearDialog::PublishDevices() {
    PublishGearDevices(Devices());
}

// Publishes before touching the rows, so that whatever reads the published pointers during the
// refresh finds the present devices. Call it after a change to a device or its connection, or the
// buttons keep showing the old state.
void GearDialog::RefreshControls() {
    PublishDevices();
    RefreshCameraRow();
    RefreshMountRow();
    RefreshAuxMountRow();
    RefreshAoRow();
    RefreshRotatorRow();
    RefreshConnectAllButton();
    RefreshDisconnectAllAndProfiles();
}

bool GearDialog::CameraConnected() const {
    return m_pCamera && m_pCamera->DeviceConnected;
}

bool GearDialog::MountConnected(const Mount* pMount) {
    return pMount && pMount->IsConnected();
}

bool GearDialog::RotatorConnected() const {
    return m_pRotator && m_pRotator->IsConnected();
}

bool GearDialog::AnyDeviceConnected() const {
    return CameraConnected() || MountConnected(m_pScope) || MountConnected(m_pAuxScope) ||
           MountConnected(m_pStepGuider) || RotatorConnected();
}

// A device that is not chosen counts as satisfied, so with nothing chosen at all the result is
// true. Callers that need a camera therefore test CameraConnected as well.
bool GearDialog::EveryChosenDeviceConnected() const {
    return (!m_pCamera || CameraConnected()) && (!m_pScope || MountConnected(m_pScope)) &&
           (!m_pAuxScope || MountConnected(m_pAuxScope)) && (!m_pStepGuider || MountConnected(m_pStepGuider)) &&
           (!m_pRotator || RotatorConnected());
}

// Deletes the aux mount only when it is an object of its own; when it is shared with the mount
// row, m_pScope remains the owner and just this pointer is cleared.
void GearDialog::DeleteAuxScope() {
    if (m_pAuxScope != m_pScope) delete m_pAuxScope;
    m_pAuxScope = nullptr;
}

int GearDialog::RunDialog(bool autoConnect) {
    int result = wxID_OK;
    if (autoConnect) {
        wxCommandEvent dummy;
        OnConnectAllButton(dummy);
        // A camera is required here even though EveryChosenDeviceConnected accepts a missing one.
        // If anything failed to connect, the dialog opens below so the user can see which device
        // it was.
        if (CameraConnected() && EveryChosenDeviceConnected()) {
            // No modal loop runs yet, so this only records the code and does the end-of-dialog
            // processing, which the caller would otherwise miss when the dialog is skipped.
            EndModal(wxID_OK);
            return result;
        }
    }
    // On entry the published pointers may still be null, since RefreshControls publishes only
    // below, but one that is set must name this dialog's device.
    VEZ_ASSERT(pCamera == nullptr || pCamera == m_pCamera);
    // With an AO unit chosen, the AO is the primary mount and the scope the secondary one. Without
    // it the scope is primary and there is no secondary mount.
    VEZ_ASSERT(pMount == nullptr || pMount == (m_pStepGuider ? static_cast<Mount*>(m_pStepGuider) : m_pScope));
    VEZ_ASSERT(pSecondaryMount == nullptr || (m_pStepGuider && pSecondaryMount == m_pScope));
    // The rows are refreshed before fitting, so the size and position are worked out from the
    // controls as they will be shown.
    RefreshControls();
    Fit();
    Centre(wxBOTH);
    return TheGearHost().RunModal(*this);
}

void GearDialog::EndModal(int retCode) {
    GearHost& host = TheGearHost();
    host.EnableCameraSettingsButton(pCamera && (pCamera->PropertyDialogMode & 1) && pCamera->DeviceConnected);
    host.RefreshControlStates();
    host.RebuildGraphControlPanes();
    host.LoadTargetRefCircleSettings();
    // Calibration is restored only when each mount in use is connected. With an AO unit that means
    // both the AO and the scope behind it; with a scope alone, pSecondaryMount is null and does
    // not hold it back.
    if (host.AutoLoadsCalibration() && pMount && pMount->IsConnected() &&
        (!pSecondaryMount || pSecondaryMount->IsConnected())) {
        gDebugLog.LogLine("Auto-loading calibration data");
        host.RestoreSavedCalibration();
    }
    // Stricter than the checks in RunDialog: by now null is accepted only where the dialog has no
    // such device, so a device changed without being published is caught here.
    VEZ_ASSERT(pCamera == m_pCamera);
    VEZ_ASSERT(pMount == (m_pStepGuider ? static_cast<Mount*>(m_pStepGuider) : m_pScope));
    VEZ_ASSERT(pSecondaryMount == (m_pStepGuider ? m_pScope : nullptr));
    // The toolkit's end of a modal run only while one runs: the services and
    // an auto-connect that needs no dialog end it while it is hidden.
    if (IsModal())
        wxDialog::EndModal(retCode);
    else
        SetReturnCode(retCode);
    // The settings pages are rebuilt once at the end rather than at each choice, so trying several
    // cameras in one run costs a single page update.
    RefreshAdvancedPages();
    if (m_darksAfterConnect) {
        // Cleared before the dark library dialog opens, so the request is served once. It is also
        // dropped when the camera did not connect, and does not linger until a later run.
        m_darksAfterConnect = false;
        if (pCamera && pCamera->DeviceConnected) host.OpenDarkLibraryDialog();
    }
}

// Each flag is cleared even when there is no settings dialog, so an old change is not replayed on
// one created later.
void GearDialog::RefreshAdvancedPages() {
    AdvancedDialog* pAdvanced = TheGearHost().SettingsDialog();
    if (m_cameraChanged) {
        if (pAdvanced) pAdvanced->UpdateCameraPage();
        m_cameraChanged = false;
    }
    if (m_mountChanged) {
        if (pAdvanced) pAdvanced->UpdateMountPage();
        m_mountChanged = false;
    }
    if (m_aoChanged) {
        if (pAdvanced) pAdvanced->UpdateAoPage();
        m_aoChanged = false;
    }
    if (m_rotatorChanged) {
        if (pAdvanced) pAdvanced->UpdateRotatorPage();
        m_rotatorChanged = false;
    }
}

void GearDialog::OnProfileSelected(wxCommandEvent&) {
    if (RefusedWhileCapturing()) {
        // Put the choice back on the profile in force.
        int idx = pAppConfig ? m_pProfileChoice->FindString(pAppConfig->CurrentProfileName()) : wxNOT_FOUND;
        // When the current name is not in the list, the selection is left as it is.
        if (idx != wxNOT_FOUND) m_pProfileChoice->SetSelection(idx);
        return;
    }
    // The switch comes first because the steps after it, restoring the device choices, applying
    // the settings and refreshing the title, are meant for the new profile.
    if (pAppConfig) pAppConfig->SwitchProfile(m_pProfileChoice->GetStringSelection());
    RestoreDeviceChoices();
    GearHost& host = TheGearHost();
    host.ApplyProfileSettings();
    host.RefreshTitle();
}

bool GearDialog::SelectProfileById(int profileId, wxString* error) {
    if (!pAppConfig) {
        *error = "invalid profile id";
        return true;
    }
    // Asking for the profile already in force succeeds at once, even with the dialog open or
    // equipment connected, because nothing has to change.
    if (profileId == pAppConfig->CurrentProfileId()) return false;
    if (IsModal()) {
        *error = "cannot set profile when Connect Equipment dialog is open";
        return true;
    }
    if (AnyDeviceConnected()) {
        *error = "cannot set profile when equipment is connected";
        return true;
    }
    if (!pAppConfig->HasProfileId(profileId)) {
        *error = "invalid profile id";
        return true;
    }
    const wxString name = pAppConfig->ProfileNameOf(profileId);
    int found = wxNOT_FOUND;
    // The list holds names, not identifiers, so the profile is found by its name, ignoring case.
    for (unsigned i = 0; i < m_pProfileChoice->GetCount(); i++)
        if (m_pProfileChoice->GetString(i).CmpNoCase(name) == 0) {
            found = static_cast<int>(i);
            break;
        }
    if (found == wxNOT_FOUND) {
        *error = "invalid profile id";
        return true;
    }
    m_pProfileChoice->SetSelection(found);
    wxCommandEvent dummy;
    // Setting the selection from code sends no event, so the handler is called directly to do the
    // actual switch.
    OnProfileSelected(dummy);
    EndModal(0);
    return false;
}

bool GearDialog::ConnectEverything(wxString* error) {
    // Nothing to do counts as success, even during capture. Without a chosen camera this test
    // fails, and the call goes on to report the camera as missing.
    if (CameraConnected() && EveryChosenDeviceConnected()) return false;
    if (TheGearHost().CaptureActive()) {
        *error = "cannot connect equipment when capture is active";
        return true;
    }
    if (IsModal()) {
        *error = "cannot connect equipment when Connect Equipment dialog is open";
        return true;
    }
    wxCommandEvent dummy;
    OnConnectAllButton(dummy);
    // The dialog is known not to be modal here, so this runs the end-of-dialog processing and
    // records 0 as the return code.
    EndModal(0);
    // The result is read from the devices themselves after the attempt. Each name brings its own
    // leading space, so a failed camera and AO give "equipment failed to connect: camera AO".
    wxString missing;
    if (!CameraConnected()) missing += " camera";
    if (m_pScope && !MountConnected(m_pScope)) missing += " mount";
    if (m_pAuxScope && !MountConnected(m_pAuxScope)) missing += " aux mount";
    if (m_pStepGuider && !MountConnected(m_pStepGuider)) missing += " AO";
    if (m_pRotator && !RotatorConnected()) missing += " Rotator";
    if (missing.empty()) return false;
    *error = "equipment failed to connect:" + missing;
    return true;
}

bool GearDialog::DisconnectEverything(wxString* error) {
    // With nothing connected the request is already fulfilled, so it succeeds before the capture
    // and dialog checks can refuse it.
    if (!AnyDeviceConnected()) return false;
    if (TheGearHost().CaptureActive()) {
        *error = "cannot disconnect equipment while capture active";
        return true;
    }
    if (IsModal()) {
        *error = "cannot disconnect equipment when Connect Equipment dialog is open";
        return true;
    }
    wxCommandEvent dummy;
    OnDisconnectAllButton(dummy);
    EndModal(0);
    return false;
}

// Only disconnects; the device objects stay alive until the destructor deletes them. Each step is
// logged before the call, so if a driver hangs, the last line in the log names the device.
void GearDialog::Shutdown(bool forced) {
    gDebugLog.LogLine("Shutdown: forced=%d", forced ? 1 : 0);
    if (!forced && MountConnected(m_pScope)) {
        gDebugLog.LogLine("Shutdown: disconnect scope");
        m_pScope->Disconnect();
    }
    if (MountConnected(m_pAuxScope)) {
        gDebugLog.LogLine("Shutdown: disconnect aux scope");
        m_pAuxScope->Disconnect();
    }
    if (!forced && CameraConnected()) {
        gDebugLog.LogLine("Shutdown: disconnect camera");
        m_pCamera->Disconnect();
    }
    if (!forced && MountConnected(m_pStepGuider)) {
        gDebugLog.LogLine("Shutdown: disconnect stepguider");
        m_pStepGuider->Disconnect();
    }
    if (RotatorConnected()) {
        gDebugLog.LogLine("Shutdown: disconnect rotator");
        m_pRotator->Disconnect();
    }
    gDebugLog.LogLine("Shutdown complete");
}
