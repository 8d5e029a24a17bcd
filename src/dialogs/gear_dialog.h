// The "Connect Equipment" dialog: the one owner of the guide camera, the
// mount, the aux mount, the AO unit and the rotator, and the only writer of
// pCamera, pMount, pSecondaryMount, pPointingMount and pRotatorDevice. The
// main window keeps one, hidden, for the whole run and shows it modally for
// its Equipment command; the event server's set-profile and connect services
// work on it while hidden.
//
// Files: construction, publishing, the end of the dialog, the profile switch
// and the server services (gear_dialog.cpp); the controls and their states
// (gear_dialog_layout.cpp); the rows' handlers (gear_dialog_devices.cpp).
//
// While capture is active the device choices, the disconnect buttons,
// "Disconnect All" and the profile controls are disabled, and their handlers
// refuse: a worker may be using the devices.
#pragma once

#include <functional>
#include <wx/dialog.h>

#include "app/options_button.h"
#include "dialogs/gear_publish.h"

class GuideCamera;
class Mount;
class Rotator;
class Scope;
class StepGuider;
class wxButton;
class wxChoice;
class wxGridBagSizer;
class wxMenu;
class wxToggleButton;
class wxKeyEvent;

class GearDialog : public wxDialog {
public:
    explicit GearDialog(wxWindow* pParent);
    ~GearDialog() override;

    // Shows the dialog modally (first connecting everything when autoConnect;
    // then it is not shown when everything chosen is connected).
    int RunDialog(bool autoConnect);
    // Ends the modal run when there is one; otherwise only records the code.
    // Either way the end-of-dialog processing runs.
    void EndModal(int retCode) override;
    // Disconnects the equipment when the main window closes; forced: a worker
    // thread had to be killed, so only the aux mount and the rotator, which
    // no worker uses, are disconnected.
    void Shutdown(bool forced);

    // The event server's services; true on failure with the reason in error.
    bool SelectProfileById(int profileId, wxString* error);
    bool ConnectEverything(wxString* error);
    bool DisconnectEverything(wxString* error);

    void PublishDevices();
    void RefreshControls();
    void RefreshAdvancedPages();

    // The device objects, for the main window and the tests.
    GuideCamera* CameraDevice() const { return m_pCamera; }
    Scope* ScopeDevice() const { return m_pScope; }
    Scope* AuxScopeDevice() const { return m_pAuxScope; }
    StepGuider* StepGuiderDevice() const { return m_pStepGuider; }
    Rotator* RotatorDevice() const { return m_pRotator; }

    // Handlers, also called directly (with an empty event) by the services
    // and by the tests.
    void OnProfileSelected(wxCommandEvent& event);
    void OnProfileMenuButton(wxCommandEvent& event);
    void OnConnectAllButton(wxCommandEvent& event);
    void OnDisconnectAllButton(wxCommandEvent& event);
    void OnChoiceCamera(wxCommandEvent& event);
    void OnCameraSetupButton(wxCommandEvent& event);
    void OnButtonConnectCamera(wxCommandEvent& event);
    void OnButtonDisconnectCamera(wxCommandEvent& event);
    void OnChoiceScope(wxCommandEvent& event);
    void OnScopeSetupButton(wxCommandEvent& event);
    void OnButtonConnectScope(wxCommandEvent& event);
    void OnButtonDisconnectScope(wxCommandEvent& event);
    void OnAuxChoiceScope(wxCommandEvent& event);
    void OnAuxScopeSetupButton(wxCommandEvent& event);
    void OnButtonConnectAuxScope(wxCommandEvent& event);
    void OnButtonDisconnectAuxScope(wxCommandEvent& event);
    void OnMoreEquipmentToggle(wxCommandEvent& event);
    void OnChoiceStepGuider(wxCommandEvent& event);
    void OnStepGuiderSetupButton(wxCommandEvent& event);
    void OnButtonConnectStepGuider(wxCommandEvent& event);
    void OnButtonDisconnectStepGuider(wxCommandEvent& event);
    void OnChoiceRotator(wxCommandEvent& event);
    void OnRotatorSetupButton(wxCommandEvent& event);
    void OnButtonConnectRotator(wxCommandEvent& event);
    void OnButtonDisconnectRotator(wxCommandEvent& event);
    void OnKeyPress(wxKeyEvent& event);

    // The profile menu (gear_dialog_profiles.cpp).
    void OnCreateProfile(wxCommandEvent& event);
    void OnRunProfileWizard(wxCommandEvent& event);
    void OnRemoveProfile(wxCommandEvent& event);
    void OnRenameProfile(wxCommandEvent& event);
    void OnImportProfile(wxCommandEvent& event);
    void OnProfileSave(wxCommandEvent& event);
    void OnAdvancedSettings(wxCommandEvent& event);
    // The first start on a new configuration: the wizard from its
    // introduction, then, when it asked for a dark library, the dialog with
    // everything connecting at once.
    void StartWithWizard();

    // Event identifiers.
    enum {
        GEAR_PROFILES = 131,
        GEAR_PROFILE_MANAGE = 132,
        GEAR_PROFILE_NEW = 133,
        GEAR_PROFILE_DELETE = 134,
        GEAR_PROFILE_RENAME = 135,
        GEAR_PROFILE_LOAD = 136,
        GEAR_PROFILE_SAVE = 137,
        GEAR_PROFILE_WIZARD = 138,
        GEAR_CHOICE_CAMERA = 139,
        GEAR_BUTTON_SETUP_CAMERA = 140,
        GEAR_BUTTON_CONNECT_CAMERA = 141,
        GEAR_BUTTON_DISCONNECT_CAMERA = 142,
        GEAR_CHOICE_SCOPE = 143,
        GEAR_BUTTON_SETUP_SCOPE = 144,
        GEAR_BUTTON_CONNECT_SCOPE = 145,
        GEAR_BUTTON_DISCONNECT_SCOPE = 146,
        GEAR_CHOICE_AUXSCOPE = 147,
        GEAR_BUTTON_SETUP_AUXSCOPE = 148,
        GEAR_BUTTON_CONNECT_AUXSCOPE = 149,
        GEAR_BUTTON_DISCONNECT_AUXSCOPE = 150,
        GEAR_BUTTON_MORE = 151,
        GEAR_CHOICE_STEPGUIDER = 152,
        GEAR_BUTTON_SETUP_STEPGUIDER = 153,
        GEAR_BUTTON_CONNECT_STEPGUIDER = 154,
        GEAR_BUTTON_DISCONNECT_STEPGUIDER = 155,
        GEAR_CHOICE_ROTATOR = 156,
        GEAR_BUTTON_SETUP_ROTATOR = 157,
        GEAR_BUTTON_CONNECT_ROTATOR = 158,
        GEAR_BUTTON_DISCONNECT_ROTATOR = 159,
        GEAR_BUTTON_CONNECT_ALL = 160,
        GEAR_BUTTON_DISCONNECT_ALL = 161,
        GEAR_PROFILE_SETTINGS = 126,
    };

    // Controls, for the tests.
    wxChoice* ProfileChoice() const { return m_pProfileChoice; }
    wxChoice* CameraChoice() const { return m_pCameraChoice; }
    wxChoice* MountChoice() const { return m_pMountChoice; }
    wxChoice* AuxMountChoice() const { return m_pAuxMountChoice; }
    wxChoice* AoChoice() const { return m_pAoChoice; }
    wxChoice* RotatorChoice() const { return m_pRotatorChoice; }
    wxToggleButton* CameraConnectButton() const { return m_pCameraConnectButton; }
    wxToggleButton* MountConnectButton() const { return m_pMountConnectButton; }
    wxButton* MoreEquipmentButton() const { return m_pMoreEquipmentButton; }
    wxButton* ConnectAllButton() const { return m_pConnectAllButton; }
    wxButton* DisconnectAllButton() const { return m_pDisconnectAllButton; }
    OptionsButton* ManageProfilesButton() const { return m_pManageProfilesButton; }
    bool MoreEquipmentShown() const { return m_moreEquipmentShown; }

private:
    // gear_dialog_layout.cpp
    void BuildLayout();
    void RestoreDeviceChoices();
    void ShowMoreEquipment();
    void RefreshCameraRow();
    void RefreshMountRow();
    void RefreshAuxMountRow();
    void RefreshAoRow();
    void RefreshRotatorRow();
    void RefreshConnectAllButton();
    void RefreshDisconnectAllAndProfiles();

    // gear_dialog_profiles.cpp
    // Brings the profile choice and the devices in line with the current profile.
    void ReselectProfile();

    // gear_dialog_devices.cpp
    // True (with the status text "Stop capturing first") while capture is active.
    bool RefusedWhileCapturing();
    // A row's choice handler: replaces member by the object that make builds
    // from the row's selected text.
    template <class T>
    void ChooseDevice(T*& member, wxChoice* pChoice, const std::function<T*(const wxString&)>& make,
                      const char* logFormat, const char* key, const char* reason, bool* pChanged);
    // The AO and rotator rows' refresh.
    static void RefreshSimpleRow(bool chosen, bool connected, bool capturing, wxChoice* pChoice, wxButton* pSetup,
                                 wxToggleButton* pConnect, int connectId, int disconnectId, const wxString& connectTip,
                                 const wxString& disconnectTip);

    GearDevices Devices() const;
    bool AnyDeviceConnected() const;
    bool EveryChosenDeviceConnected() const;
    bool CameraConnected() const;
    static bool MountConnected(const Mount* pMount);
    bool RotatorConnected() const;
    void DeleteAuxScope();

    GuideCamera* m_pCamera = nullptr;
    Scope* m_pScope = nullptr;
    Scope* m_pAuxScope = nullptr;
    StepGuider* m_pStepGuider = nullptr;
    Rotator* m_pRotator = nullptr;
    bool m_cameraChanged = false;
    bool m_mountChanged = false;
    bool m_aoChanged = false;
    bool m_rotatorChanged = false;
    bool m_darksAfterConnect = false;
    bool m_mountIsAscom = false;

    wxGridBagSizer* m_pGearGrid = nullptr;
    wxChoice* m_pProfileChoice = nullptr;
    OptionsButton* m_pManageProfilesButton = nullptr;
    wxMenu* m_pProfileMenu = nullptr;
    wxChoice* m_pCameraChoice = nullptr;
    wxButton* m_pCameraSetupButton = nullptr;
    wxToggleButton* m_pCameraConnectButton = nullptr;
    wxChoice* m_pMountChoice = nullptr;
    wxButton* m_pMountSetupButton = nullptr;
    wxToggleButton* m_pMountConnectButton = nullptr;
    wxChoice* m_pAuxMountChoice = nullptr;
    wxButton* m_pAuxMountSetupButton = nullptr;
    wxToggleButton* m_pAuxMountConnectButton = nullptr;
    wxButton* m_pMoreEquipmentButton = nullptr;
    bool m_moreEquipmentShown = false;
    wxChoice* m_pAoChoice = nullptr;
    wxButton* m_pAoSetupButton = nullptr;
    wxToggleButton* m_pAoConnectButton = nullptr;
    wxChoice* m_pRotatorChoice = nullptr;
    wxButton* m_pRotatorSetupButton = nullptr;
    wxToggleButton* m_pRotatorConnectButton = nullptr;
    wxButton* m_pConnectAllButton = nullptr;
    wxButton* m_pDisconnectAllButton = nullptr;

    wxDECLARE_EVENT_TABLE();
};
