// The equipment dialog's row handlers: choosing a device, its setup, connect
// and disconnect, Connect All, Disconnect All, More Equipment and Escape.
#include <wx/choice.h>
#include <wx/msgdlg.h>

#include "cameras/camera.h"
#include "core/configuration.h"
#include "core/debuglog.h"
#include "core/vez_error.h"
#include "dialogs/gear_dialog.h"
#include "dialogs/gear_factories.h"
#include "dialogs/gear_host.h"
#include "mount/mount.h"
#include "mount/rotator.h"
#include "mount/scope.h"
#include "mount/stepguider.h"

namespace {

// Without a configuration object the choice is dropped silently, so a device can still be picked
// but is not remembered.
void PutChoice(const char* key, const wxString& choice) {
    if (pAppConfig) pAppConfig->ProfileBranch.PutString(key, choice);
}

// Field 0 takes the passing messages; the handlers below use field 2 for the camera, 3 for the
// mount and 4 for the AO, and blank a field when its device is disconnected.
void Status(const wxString& text, int field = 0) {
    TheGearHost().SetStatusText(text, field);
}

// A profile that has never stored this setting counts as switched on; with no configuration object
// nothing is loaded.
void AutoLoadDefectMap() {
    if (pAppConfig && pAppConfig->ProfileBranch.GetBoolean("/camera/AutoLoadDefectMap", true)) {
        gDebugLog.LogLine("auto-loading defect map");
        TheGearHost().EnableDefectMap(true);
    }
}

// The camera connect handler calls this only when the camera holds no defect map after
// AutoLoadDefectMap, so the map takes precedence over the darks.
void AutoLoadDarks() {
    if (pAppConfig && pAppConfig->ProfileBranch.GetBoolean("/camera/AutoLoadDarks", true)) {
        gDebugLog.LogLine("Auto-loading dark library");
        TheGearHost().EnableDarkLibrary(true);
    }
}

// The mount kinds that share one connect and disconnect procedure.
struct MountRowTexts {
    const char* connectName;     // the connect handler's name, for failures
    const char* disconnectName;  // the disconnect handler's name
    // Only DisconnectMountRow reads this, to name the null pointer in its error text.
    const char* memberName;
    const char* connecting;
    const char* connected;
    const char* failed;
    const char* disconnected;
    const char* logPrefix;
    // ConnectMountRow tests for a value of 0 or more before it writes, so -1 keeps a row out of
    // the device fields altogether.
    int field;  // the device field of the status bar, or -1
    // Read only when the field number is not negative, which is why the aux row can leave it
    // empty.
    const char* fieldText;
};

const MountRowTexts kScopeTexts = {"OnButtonConnectScope",
                                   "OnButtonDisconnectScope",
                                   "m_pScope",
                                   "Connecting to Mount ...",
                                   "Mount Connected",
                                   "Mount Connect Failed",
                                   "Mount Disconnected",
                                   "Connected Scope:",
                                   3,
                                   "Mount"};
const MountRowTexts kAuxTexts = {"OnButtonConnectAuxScope",
                                 "OnButtonDisconnectAuxScope",
                                 "m_pAuxScope",
                                 "Connecting to Aux Mount ...",
                                 "Aux Mount Connected",
                                 "Aux Mount Connect Failed",
                                 "Aux Mount Disconnected",
                                 "Connected AuxScope:",
                                 -1,
                                 ""};
// Field number 4 also makes ConnectMountRow show the field text untranslated, so changing the
// number changes that too.
const MountRowTexts kAoTexts = {"OnButtonConnectStepGuider",
                                "OnButtonDisconnectStepGuider",
                                "m_pStepGuider",
                                "Connecting to AO ...",
                                "AO Connected",
                                "AO Connect Failed",
                                "AO Disconnected",
                                "Connected AO:",
                                4,
                                "AO"};

}  // namespace

// Returns true when the caller must stop. Handlers that delete or disconnect a device call it
// before touching anything, so a running capture keeps its devices.
bool GearDialog::RefusedWhileCapturing() {
    if (!TheGearHost().CaptureActive()) return false;
    gDebugLog.LogLine("GearDialog: refused while capture is active");
    Status(_("Stop capturing first"));
    return true;
}

// ---- device choice

template <class T>
void GearDialog::ChooseDevice(T*& member, wxChoice* pChoice, const std::function<T*(const wxString&)>& make,
                              const char* logFormat, const char* key, const char* reason, bool* pChanged) {
    // The refusal has to come first: further down the old device is deleted, which must not happen
    // while a capture is using it.
    if (RefusedWhileCapturing()) return;
    // One template serves five members of different pointer types. Since member is a reference,
    // its address is that of the dialog's own field, and comparing addresses as untyped pointers
    // tells which row is being handled.
    auto is = [&member](const void* pMember) { return static_cast<const void*>(&member) == pMember; };
    try {
        const wxString choice = pChoice->GetStringSelection();
        // The aux pointer may be equal to m_pScope, so a plain delete here could destroy the
        // object the mount row still uses; releasing it is left to DeleteAuxScope.
        if (is(&m_pAuxScope))
            DeleteAuxScope();
        else {
            // When both rows share one object, the aux pointer is cleared before the delete;
            // otherwise it would dangle and a later aux refresh or disconnect would use freed
            // memory.
            if (is(&m_pScope) && m_pAuxScope == m_pScope) m_pAuxScope = nullptr;
            delete member;
            member = nullptr;
        }
        // Placed after the old device is gone and before the factory runs, so the published state
        // is brought up to date even if make then throws.
        PublishDevices();
        member = make(choice);
        gDebugLog.LogLine(logFormat, choice, static_cast<void*>(member));
        // Stored before the null test, so a choice that yields no device is remembered like any
        // other and comes back when the profile is restored.
        PutChoice(key, choice);
        // A null result is not shown to the user. The throw only skips the rest of the block, and
        // the empty catch lets the method go on to the refresh.
        if (!member) throw THROW_INFO(reason);
        // OnButtonConnectScope passes this flag on as the request for the pulse-guide check. It is
        // set only when a mount was really made.
        if (is(&m_pScope)) m_mountIsAscom = choice.Contains("ASCOM");
    } catch (const VezError&) {
    }
    // Outside the try block on purpose: the old device is gone whether or not a new one was made,
    // so the controls must be brought into line either way.
    RefreshControls();
    if (pChanged) *pChanged = true;
}

void GearDialog::OnChoiceCamera(wxCommandEvent&) {
    ChooseDevice(m_pCamera, m_pCameraChoice, TheGearFactories().makeCamera, "Created new camera of type %s = %p",
                 "/camera/LastMenuChoice", "OnChoiceCamera: m_pCamera == NULL", &m_cameraChanged);
}

void GearDialog::OnChoiceScope(wxCommandEvent&) {
    ChooseDevice(m_pScope, m_pMountChoice, TheGearFactories().makeScope, "Created new scope of type %s = %p",
                 "/scope/LastMenuChoice", "OnChoiceScope: m_pScope == NULL", &m_mountChanged);
}

// Uses the same factory as the mount row but its own profile key, and passes no changed flag, so a
// new aux mount is not recorded as a change.
void GearDialog::OnAuxChoiceScope(wxCommandEvent&) {
    ChooseDevice(m_pAuxScope, m_pAuxMountChoice, TheGearFactories().makeScope, "Created new aux scope of type %s = %p",
                 "/scope/LastAuxMenuChoice", "OnAuxChoiceScope: m_pAuxScope == NULL", nullptr);
}

void GearDialog::OnChoiceStepGuider(wxCommandEvent&) {
    ChooseDevice(m_pStepGuider, m_pAoChoice, TheGearFactories().makeStepGuider,
                 "Created new stepguider of type %s = %p", "/stepguider/LastMenuChoice",
                 "OnChoiceStepGuider: m_pStepGuider == NULL", &m_aoChanged);
}

void GearDialog::OnChoiceRotator(wxCommandEvent&) {
    ChooseDevice(m_pRotator, m_pRotatorChoice, TheGearFactories().makeRotator, "Created new Rotator of type %s = %p",
                 "/rotator/LastMenuChoice", "OnChoiceRotator: m_pRotator == NULL", &m_rotatorChanged);
}

// ---- setup

void GearDialog::OnCameraSetupButton(wxCommandEvent&) {
    if (m_pCamera) m_pCamera->OpenSettingsDialog();
}

void GearDialog::OnScopeSetupButton(wxCommandEvent&) {
    if (m_pScope) m_pScope->ShowSetupDialog();
}

void GearDialog::OnAuxScopeSetupButton(wxCommandEvent&) {
    if (m_pAuxScope) m_pAuxScope->ShowSetupDialog();
}

void GearDialog::OnStepGuiderSetupButton(wxCommandEvent&) {
    if (m_pStepGuider) m_pStepGuider->ConfigureDevice();
}

void GearDialog::OnRotatorSetupButton(wxCommandEvent&) {
    if (m_pRotator) m_pRotator->ShowSetupDialog();
}

// ---- connect

void GearDialog::OnButtonConnectCamera(wxCommandEvent&) {
    try {
        if (!m_pCamera) throw ERROR_INFO("OnButtonConnectCamera called with m_pCamera == NULL");
        // DeviceConnected is tested before Connect so that a camera in use is not opened twice;
        // this case also ends in the catch below.
        if (m_pCamera->DeviceConnected) throw THROW_INFO("OnButtonConnectCamera: called when connected");
        Status(_("Connecting to Camera ..."));
        // Connect returns true on failure, for cameras, mounts and the rotator alike, so the
        // condition must not be negated.
        if (m_pCamera->Connect()) throw THROW_INFO("OnButtonConnectCamera: connect failed");
        gDebugLog.LogLine("%s", wxString("Connected Camera:") + m_pCamera->CameraName);
        gDebugLog.LogLine("FullSize=(%d,%d)", m_pCamera->FullSize.GetWidth(), m_pCamera->FullSize.GetHeight());
        gDebugLog.LogLine("HasGainControl=%d", m_pCamera->HasGainControl ? 1 : 0);
        if (m_pCamera->HasGainControl) gDebugLog.LogLine("GuideCameraGain=%d", m_pCamera->GuideCameraGain);
        gDebugLog.LogLine("HasShutter=%d", m_pCamera->HasShutter ? 1 : 0);
        gDebugLog.LogLine("HasSubFrames=%d", m_pCamera->HasSubFrames ? 1 : 0);
        gDebugLog.LogLine("ST4HasGuideOutput=%d", m_pCamera->ST4HasGuideOutput() ? 1 : 0);
        AutoLoadDefectMap();
        // Tested after the defect map had its chance to load. A camera that still has none, for
        // instance because that setting is off, gets the dark library instead.
        if (!m_pCamera->CurrentDefects) AutoLoadDarks();
        // Follows both loading steps so that the menu is refreshed after they have done their
        // work.
        TheGearHost().RefreshDarksMenu();
        Status(_("Camera Connected"));
        Status(_("Camera"), 2);
    } catch (const VezError&) {
        // Reached for a missing camera, one that is already connected and a failed connection
        // alike. The camera field is not touched here.
        Status(_("Camera Connect Failed"));
    }
    RefreshControls();
}

namespace {

// Connects one of the mount rows: the mount, the aux mount or the AO. The
// pulse-guide check applies to the mount row only (checkPulseGuide).
void ConnectMountRow(Mount* pMount, const MountRowTexts& t, bool checkPulseGuide) {
    try {
        // Only an existing, connected device is refused. A null pointer is no error in this
        // function: it passes on to the status field and is logged as "None".
        if (pMount && pMount->IsConnected()) throw THROW_INFO(wxString(t.connectName) + ": called when connected");
        if (pMount) {
            Status(wxGetTranslation(t.connecting));
            if (pMount->Connect()) throw THROW_INFO(wxString(t.connectName) + ": connect failed");
            if (checkPulseGuide && !pMount->CanPulseGuide()) {
                // The mount is already connected when the check fails, so it is released again
                // before the message box, and the row then refreshes as disconnected.
                pMount->Disconnect();
                TheGearHost().MessageBox(_("Mount does not support the required PulseGuide interface"), _("Error"),
                                         wxOK | wxCENTRE);
                throw THROW_INFO("OnButtonConnectScope: PulseGuide commands not supported");
            }
            Status(wxGetTranslation(t.connected));
        }
        // With a mount, kScopeTexts writes "Mount" into field 3; with a null pointer it blanks
        // that field; kAuxTexts has -1 and skips the step.
        if (t.field >= 0)
            Status(pMount ? (t.field == 4 ? wxString(t.fieldText) : wxGetTranslation(t.fieldText)) : wxString(),
                   t.field);
        gDebugLog.LogLine("%s", wxString(t.logPrefix) + (pMount ? pMount->DeviceName() : wxString("None")));
    } catch (const VezError&) {
        Status(wxGetTranslation(t.failed));
    }
}

// Disconnects one of the mount rows; true when it was disconnected.
bool DisconnectMountRow(Mount* pMount, const MountRowTexts& t) {
    try {
        // A missing device and one that is not connected both end in false, which tells the caller
        // to leave the status texts and its follow-up steps alone.
        if (!pMount) throw ERROR_INFO(wxString(t.disconnectName) + " called with " + t.memberName + " == NULL");
        if (!pMount->IsConnected()) throw THROW_INFO(wxString(t.disconnectName) + ": called when not connected");
        pMount->Disconnect();
        return true;
    } catch (const VezError&) {
        return false;
    }
}

}  // namespace

void GearDialog::OnButtonConnectScope(wxCommandEvent&) {
    ConnectMountRow(m_pScope, kScopeTexts, m_mountIsAscom);
    RefreshControls();
}

void GearDialog::OnButtonConnectAuxScope(wxCommandEvent&) {
    ConnectMountRow(m_pAuxScope, kAuxTexts, false);
    RefreshControls();
}

void GearDialog::OnButtonConnectStepGuider(wxCommandEvent&) {
    ConnectMountRow(m_pStepGuider, kAoTexts, false);
    RefreshControls();
}

void GearDialog::OnButtonConnectRotator(wxCommandEvent&) {
    try {
        // The same flow as ConnectMountRow, repeated because that function takes a Mount pointer;
        // the rotator has no device field to fill.
        if (m_pRotator && m_pRotator->IsConnected()) throw THROW_INFO("OnButtonConnectRotator: called when connected");
        if (m_pRotator) {
            Status(_("Connecting to Rotator ..."));
            if (m_pRotator->Connect()) throw THROW_INFO("OnButtonConnectRotator: connect failed");
            Status(_("Rotator Connected"));
        }
        gDebugLog.LogLine("%s", wxString("Connected Rotator:") + (m_pRotator ? m_pRotator->DeviceName() : "None"));
    } catch (const VezError&) {
        Status(_("Rotator Connect Failed"));
    }
    RefreshControls();
}

// ---- disconnect

void GearDialog::OnButtonDisconnectCamera(wxCommandEvent& event) {
    if (RefusedWhileCapturing()) return;
    try {
        if (!m_pCamera) throw ERROR_INFO("OnButtonDisconnectCamera called with m_pCamera == NULL");
        if (!m_pCamera->DeviceConnected) throw THROW_INFO("OnButtonDisconnectCamera: called when not connected");
        m_pCamera->Disconnect();
        // A mount that guides through the camera cannot stay connected without it. The nested
        // handler writes its own status text, so the camera's message comes afterwards and is the
        // one that remains visible.
        if (m_pScope && m_pScope->NeedsCameraConnected() && m_pScope->IsConnected()) OnButtonDisconnectScope(event);
        Status(_("Camera Disconnected"));
        Status(wxString(), 2);
    } catch (const VezError&) {
    }
    RefreshControls();
}

void GearDialog::OnButtonDisconnectScope(wxCommandEvent&) {
    if (RefusedWhileCapturing()) return;
    if (DisconnectMountRow(m_pScope, kScopeTexts)) {
        Status(_("Mount Disconnected"));
        Status(wxString(), 3);
        TheGearHost().CloseManualGuideWindow();
    }
    RefreshControls();
}

void GearDialog::OnButtonDisconnectAuxScope(wxCommandEvent&) {
    if (RefusedWhileCapturing()) return;
    if (DisconnectMountRow(m_pAuxScope, kAuxTexts)) Status(_("Aux Mount Disconnected"));
    RefreshControls();
}

void GearDialog::OnButtonDisconnectStepGuider(wxCommandEvent& event) {
    if (RefusedWhileCapturing()) return;
    if (DisconnectMountRow(m_pStepGuider, kAoTexts)) {
        // The AO counterpart of the camera rule: a mount that depends on the AO goes down with it,
        // before the AO's own message is written.
        if (m_pScope && m_pScope->NeedsAoConnected() && m_pScope->IsConnected()) OnButtonDisconnectScope(event);
        Status(_("AO Disconnected"));
        Status(wxString(), 4);
        TheGearHost().CloseManualGuideWindow();
    }
    RefreshControls();
}

void GearDialog::OnButtonDisconnectRotator(wxCommandEvent&) {
    if (RefusedWhileCapturing()) return;
    try {
        if (!m_pRotator) throw ERROR_INFO("OnButtonDisconnectRotator called with m_pRotator == NULL");
        if (!m_pRotator->IsConnected()) throw THROW_INFO("OnButtonDisconnectRotator: called when not connected");
        m_pRotator->Disconnect();
        Status(_("Rotator Disconnected"));
    } catch (const VezError&) {
    }
    RefreshControls();
}

// ---- all at once, More Equipment, Escape

void GearDialog::OnConnectAllButton(wxCommandEvent& event) {
    // The hosts of a guide-port mount first.
    OnButtonConnectCamera(event);
    // This must stay ahead of the mount, as must the camera: a mount may need either of them
    // connected. Each handler catches its own VezError, so one failed row does not stop the next.
    OnButtonConnectStepGuider(event);
    OnButtonConnectScope(event);
    OnButtonConnectAuxScope(event);
    OnButtonConnectRotator(event);
    // The dialog stays open when a chosen device did not connect, so the user can see the row and
    // try again.
    if (EveryChosenDeviceConnected()) EndModal(0);
}

void GearDialog::OnDisconnectAllButton(wxCommandEvent& event) {
    // Each handler would refuse by itself as well; asking once here keeps the refusal from being
    // logged five times.
    if (RefusedWhileCapturing()) return;
    // With the mount released first, the camera and AO handlers find it disconnected and skip
    // their nested mount disconnect.
    OnButtonDisconnectScope(event);
    OnButtonDisconnectAuxScope(event);
    OnButtonDisconnectCamera(event);
    OnButtonDisconnectStepGuider(event);
    OnButtonDisconnectRotator(event);
}

void GearDialog::OnMoreEquipmentToggle(wxCommandEvent&) {
    m_moreEquipmentShown = !m_moreEquipmentShown;
    ShowMoreEquipment();
    Layout();
    Fit();
}

void GearDialog::OnKeyPress(wxKeyEvent& event) {
    // Only Escape without Control, Alt or Meta closes the dialog, and it does so without
    // disconnecting anything. Other keys are skipped so that normal key handling goes on.
    if (event.GetKeyCode() == WXK_ESCAPE && !event.ControlDown() && !event.AltDown() && !event.MetaDown()) {
        EndModal(0);
        return;
    }
    event.Skip();
}
