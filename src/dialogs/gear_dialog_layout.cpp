// The equipment dialog's controls: building them, restoring the profile's
// device choices, the More Equipment rows and the control-state refresh.
#include <wx/bmpbuttn.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/gbsizer.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

#include "app/options_button.h"
#include "cameras/camera.h"
#include "core/configuration.h"
#include "dialogs/confirm_dialog.h"
#include "dialogs/gear_dialog.h"
#include "dialogs/gear_factories.h"
#include "dialogs/gear_host.h"
#include "mount/mount.h"
#include "mount/onboard_st4.h"
#include "mount/rotator.h"
#include "mount/scope.h"
#include "mount/stepguider.h"

namespace {

// The setup buttons' icon: a grey square with a wrench and a screwdriver.
wxBitmap ToolsBitmap() {
    wxBitmap bmp(23, 22);
    wxMemoryDC dc(bmp);
    dc.SetBackground(wxBrush(wxColour(160, 160, 160)));
    dc.Clear();
    dc.SetPen(wxPen(wxColour(40, 40, 40), 3));
    dc.DrawLine(5, 17, 16, 6);
    // With a transparent brush the circle is only an outline, so the end of the wrench shows as a
    // ring with the grey behind it.
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawCircle(17, 5, 3);
    dc.SetPen(wxPen(wxColour(200, 40, 40), 2));
    dc.DrawLine(6, 5, 17, 16);
    return bmp;
}

// The connect buttons' icons: a plug pulled apart on red, joined on dark grey.
wxBitmap PlugBitmap(bool joined) {
    wxBitmap bmp(22, 22);
    wxMemoryDC dc(bmp);
    dc.SetBackground(wxBrush(joined ? wxColour(70, 70, 70) : wxColour(200, 30, 30)));
    dc.Clear();
    dc.SetPen(*wxWHITE_PEN);
    dc.SetBrush(*wxWHITE_BRUSH);
    const int gap = joined ? 0 : 4;
    dc.DrawRectangle(3, 8, 6 - gap / 2, 6);
    dc.DrawRectangle(13 + gap / 2, 8, 6 - gap / 2, 6);
    // The left half starts at x = 3 and the right half ends at x = 19 whatever the gap, so these
    // two fixed leads meet the plug in both pictures.
    dc.DrawLine(1, 11, 3, 11);
    dc.DrawLine(19, 11, 21, 11);
    return bmp;
}

wxToggleButton* MakeConnectButton(wxWindow* parent, int id) {
    wxToggleButton* b =
        new wxToggleButton(parent, id, _("Disconnect"), wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
    // Both pictures are set before the button is measured, so the sizes taken below leave room for
    // them.
    b->SetBitmap(PlugBitmap(false));
    b->SetBitmapPressed(PlugBitmap(true));
    // Without a border the label would run up to the button's edge: room for
    // the longer label and a little margin on either side.
    wxSize best = b->GetBestSize();
    b->SetLabel(_("Connect"));
    // IncTo keeps the larger value in each direction, whichever label a translation makes longer.
    // With 90 x 24 for one label and 75 x 26 for the other, the result is 90 x 26 and the minimum
    // set below is 100 x 26.
    best.IncTo(b->GetBestSize());
    // This label is only temporary: SetConnectState replaces it as soon as the row is refreshed.
    b->SetLabel(_("Disconnect"));
    b->SetMinSize(best + wxSize(10, 0));
    return b;
}

// The profile's last choice of a row (default "None").
wxString LastChoice(const char* key) {
    // The default is the translated word, since it is compared with the entries shown in the list.
    // A missing configuration object gives the same result as a missing key.
    return pAppConfig ? pAppConfig->ProfileBranch.GetString(key, _("None")) : _("None");
}

// Selects the first entry equal to text without regard to case; else leaves the selection.
void SelectNoCase(wxChoice* choice, const wxString& text) {
    for (unsigned i = 0; i < choice->GetCount(); i++)
        if (choice->GetString(i).CmpNoCase(text) == 0) {
            // SetSelection sends no choice event, so callers that want the device made must run
            // the row's handler themselves, as RestoreDeviceChoices does.
            choice->SetSelection(static_cast<int>(i));
            return;
        }
}

void SetConnectState(wxToggleButton* b, bool connected, int connectId, int disconnectId, const wxString& connectTip,
                     const wxString& disconnectTip) {
    b->SetLabel(connected ? _("Disconnect") : _("Connect"));
    // A click flips a toggle button before its handler runs, so after a failed connect the button
    // would stay pressed. Setting the value from the real state puts it back, and SetValue sends
    // no event.
    b->SetValue(connected);
    b->SetToolTip(connected ? disconnectTip : connectTip);
    // One button serves both actions. Its id is what the next click reports, so a connected row
    // sends the disconnect id and a disconnected row the connect id; the id must therefore change
    // together with the label.
    b->SetId(connected ? disconnectId : connectId);
}

}  // namespace

void GearDialog::BuildLayout() {
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);

    // 1. The profile row.
    wxBoxSizer* profileRow = new wxBoxSizer(wxHORIZONTAL);
    profileRow->Add(new wxStaticText(this, wxID_ANY, _("Equipment profile")),
                    wxSizerFlags().Border(wxALL, 2).CentreVertical());
    m_pProfileChoice = new wxChoice(this, GEAR_PROFILES, wxDefaultPosition, wxDefaultSize,
                                    pAppConfig ? pAppConfig->ListProfileNames() : wxArrayString());
    // The current profile is shown selected without an event, so opening the dialog does not count
    // as a change of profile.
    if (pAppConfig) SelectNoCase(m_pProfileChoice, pAppConfig->CurrentProfileName());
    m_pProfileChoice->SetToolTip(
        _("Select the Equipment Profile you would like to use. VEZ stores all of your settings and equipment "
          "selections in an Equipment Profile. You can create multiple profiles and switch back and forth between "
          "them."));
    // However long a profile's name, the row stays about as wide as the
    // instructions below it and the window on the display: the choice shows
    // a long name shortened (its list shows the whole name).
    m_pProfileChoice->SetMaxSize(wxSize(2 * StringPixelWidth(this, "MMMMMMMMMM"), -1));
    profileRow->Add(m_pProfileChoice, wxSizerFlags().Border(wxALL, 2).Expand());
    // Kept in a member because the menu belongs to no menu bar: OnProfileMenuButton pops it up
    // whenever the button is clicked.
    m_pProfileMenu = new wxMenu();
    m_pProfileMenu->Append(GEAR_PROFILE_NEW, _("New"),
                           _("Create a new profile, optionally copying from another profile"));
    m_pProfileMenu->Append(GEAR_PROFILE_WIZARD, _("New using Wizard..."),
                           _("Run the first-light wizard to create a new profile"));
    m_pProfileMenu->Append(GEAR_PROFILE_DELETE, _("Delete"), _("Delete the selected profile"));
    m_pProfileMenu->Append(GEAR_PROFILE_RENAME, _("Rename"), _("Rename the selected profile"));
    m_pProfileMenu->Append(GEAR_PROFILE_LOAD, _("Import..."), _("Load a profile from a file"));
    m_pProfileMenu->Append(GEAR_PROFILE_SAVE, _("Export..."), _("Save the selected profile to a file"));
    m_pProfileMenu->Append(GEAR_PROFILE_SETTINGS, _("Settings..."), _("Open the Advanced setup dialog"));
    m_pManageProfilesButton = new OptionsButton(this, GEAR_PROFILE_MANAGE, _("Manage Profiles"));
    m_pManageProfilesButton->SetToolTip(
        _("Create a new Equipment Profile, or delete or rename the selected Equipment Profile"));
    profileRow->Add(m_pManageProfilesButton, wxSizerFlags().Border(wxALL, 2).Expand());
    top->Add(profileRow, wxSizerFlags().Center().Border(wxALL, 2));

    // 2. Space and the instructions.
    top->AddSpacer(10);
    wxStaticText* instructions =
        new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
    instructions->SetLabel(
        _("Select your equipment below and click Connect All to connect, or click Disconnect All to disconnect. You "
          "can also connect or disconnect individual equipment items by clicking the button next to the item."));
    // Wrap breaks the text that is set at that moment, so it has to follow SetLabel.
    instructions->Wrap(4 * StringPixelWidth(this, "MMMMMMMMMM"));
    top->Add(instructions, wxSizerFlags().Center().Border(wxALL, 2));

    // 3. The device grid.
    m_pGearGrid = new wxGridBagSizer(0, 0);
    const wxBitmap tools = ToolsBitmap();
    int row = 0;
    // Adds one grid row of four items: label, choice, setup button and connect button, in that
    // order. The new controls are handed back through the pointer arguments, and row is captured
    // by reference so each call moves on to the next line. ShowMoreEquipment relies on there being
    // exactly four items to a row.
    auto addRow = [&](const wxString& label, wxChoice** choice, int choiceId, const wxArrayString& items,
                      wxButton** setup, int setupId, const wxString& setupTip, wxToggleButton** connect,
                      int connectId) {
        m_pGearGrid->Add(new wxStaticText(this, wxID_ANY, label), wxGBPosition(row, 0), wxDefaultSpan,
                         wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, 5);
        *choice = new wxChoice(this, choiceId, wxDefaultPosition, wxDefaultSize, items);
        m_pGearGrid->Add(*choice, wxGBPosition(row, 1), wxDefaultSpan, wxEXPAND | wxALL, 5);
        *setup = new wxBitmapButton(this, setupId, tools);
        (*setup)->SetToolTip(setupTip);
        m_pGearGrid->Add(*setup, wxGBPosition(row, 2), wxDefaultSpan, wxEXPAND | wxALL, 5);
        *connect = MakeConnectButton(this, connectId);
        m_pGearGrid->Add(*connect, wxGBPosition(row, 3), wxDefaultSpan, wxEXPAND | wxTOP | wxBOTTOM | wxRIGHT, 5);
        row++;
    };
    GearFactories& f = TheGearFactories();
    addRow(_("Camera"), &m_pCameraChoice, GEAR_CHOICE_CAMERA, f.cameraChoices(), &m_pCameraSetupButton,
           GEAR_BUTTON_SETUP_CAMERA, _("Camera Setup"), &m_pCameraConnectButton, GEAR_BUTTON_CONNECT_CAMERA);
    addRow(_("Mount"), &m_pMountChoice, GEAR_CHOICE_SCOPE, f.mountChoices(), &m_pMountSetupButton,
           GEAR_BUTTON_SETUP_SCOPE, _("Mount Setup"), &m_pMountConnectButton, GEAR_BUTTON_CONNECT_SCOPE);
    addRow(_("Aux Mount"), &m_pAuxMountChoice, GEAR_CHOICE_AUXSCOPE, f.auxMountChoices(), &m_pAuxMountSetupButton,
           GEAR_BUTTON_SETUP_AUXSCOPE, _("Aux Mount Setup"), &m_pAuxMountConnectButton, GEAR_BUTTON_CONNECT_AUXSCOPE);
    m_pAuxMountChoice->SetToolTip(wxString::Format(
        _("If you are using a guide port (On-camera or GPXXX) interface  for guiding, you can also use an 'aux' "
          "connection to your %s-compatible mount. This will be used to make automatic calibration adjustments based "
          "on declination and side-of-pier.  If you have already selected an %s driver for your 'mount', the 'aux' "
          "mount parameter will not be used.'"),
        "ASCOM", "ASCOM"));
    // Created without a label, as ShowMoreEquipment sets the text that fits the current state.
    m_pMoreEquipmentButton = new wxButton(this, GEAR_BUTTON_MORE, wxEmptyString);
    // A single item across all four columns, on row 3 after the camera, mount and aux mount. It is
    // item 12 of the sizer, which fixes where the foldable rows begin.
    m_pGearGrid->Add(m_pMoreEquipmentButton, wxGBPosition(row, 0), wxGBSpan(1, 4), wxALIGN_LEFT | wxALL, 5);
    row++;
    addRow(_("AO"), &m_pAoChoice, GEAR_CHOICE_STEPGUIDER, f.aoChoices(), &m_pAoSetupButton,
           GEAR_BUTTON_SETUP_STEPGUIDER, _("AO Setup"), &m_pAoConnectButton, GEAR_BUTTON_CONNECT_STEPGUIDER);
    addRow(_("Rotator"), &m_pRotatorChoice, GEAR_CHOICE_ROTATOR, f.rotatorChoices(), &m_pRotatorSetupButton,
           GEAR_BUTTON_SETUP_ROTATOR, _("Rotator Setup"), &m_pRotatorConnectButton, GEAR_BUTTON_CONNECT_ROTATOR);
    // Room between the connect buttons and the window's edge.
    top->Add(m_pGearGrid, wxSizerFlags().Center().Border(wxLEFT | wxRIGHT, 10));

    // 4. The button row.
    wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_pConnectAllButton = new wxButton(this, GEAR_BUTTON_CONNECT_ALL, _("Connect All"));
    m_pConnectAllButton->SetToolTip(_("Connect all equipment and close the equipment selection window"));
    buttons->Add(m_pConnectAllButton, wxSizerFlags().Expand().Border(wxALL, 2));
    m_pDisconnectAllButton = new wxButton(this, GEAR_BUTTON_DISCONNECT_ALL, _("Disconnect All"));
    m_pDisconnectAllButton->SetToolTip(_("Disconnect all equipment"));
    buttons->Add(m_pDisconnectAllButton, wxSizerFlags().Expand().Border(wxALL, 2));
    top->Add(buttons, wxSizerFlags().Center().Border(wxALL, 2));

    // 5.-8.
    RestoreDeviceChoices();
    // Decided after the devices have been made: a profile with an AO or a rotator opens with those
    // rows visible, so that a device in use is not hidden.
    m_moreEquipmentShown = m_pStepGuider || m_pRotator;
    ShowMoreEquipment();
    // Fitted, with no minimum: "More Equipment" grows the dialog and "Hide"
    // must shrink it again, which a minimum kept from the first fit would not.
    SetSizer(top);
    // Runs after ShowMoreEquipment, so the first size already leaves out hidden rows.
    Fit();
    RefreshAdvancedPages();
}

void GearDialog::RestoreDeviceChoices() {
    // The handlers ignore their event argument, so one empty event serves for all five calls.
    wxCommandEvent dummy;
    SelectNoCase(m_pCameraChoice, LastChoice("/camera/LastMenuChoice"));
    // Running the real handler does everything a user's pick would do: it makes the device, writes
    // the choice back to the profile, sets the changed flag and refreshes the controls.
    OnChoiceCamera(dummy);
    SelectNoCase(m_pMountChoice, LastChoice("/scope/LastMenuChoice"));
    // The mount is restored before the aux mount, because whether an aux mount is wanted depends
    // on what the mount reports.
    OnChoiceScope(dummy);
    SelectNoCase(m_pAuxMountChoice, LastChoice("/scope/LastAuxMenuChoice"));
    OnAuxChoiceScope(dummy);
    SelectNoCase(m_pAoChoice, LastChoice("/stepguider/LastMenuChoice"));
    OnChoiceStepGuider(dummy);
    SelectNoCase(m_pRotatorChoice, LastChoice("/rotator/LastMenuChoice"));
    OnChoiceRotator(dummy);
}

void GearDialog::ShowMoreEquipment() {
    // Items are numbered in the order they were added: camera 0 to 3, mount 4 to 7, aux mount 8 to
    // 11, the More Equipment button 12, AO 13 to 16 and rotator 17 to 20. Adding a row or an item
    // before the AO shifts these numbers, and the range must then be changed too.
    for (size_t i = 13; i <= 20; i++) m_pGearGrid->Show(i, m_moreEquipmentShown);
    m_pMoreEquipmentButton->SetLabel(m_moreEquipmentShown ? _("Hide") : _("More Equipment ..."));
}

void GearDialog::RefreshCameraRow() {
    const bool capturing = TheGearHost().CaptureActive();
    // Without a camera there is nothing to set up or connect, but the choice must stay usable, or
    // no camera could ever be picked.
    if (!m_pCamera) {
        m_pCameraSetupButton->Enable(false);
        SetConnectState(m_pCameraConnectButton, false, GEAR_BUTTON_CONNECT_CAMERA, GEAR_BUTTON_DISCONNECT_CAMERA,
                        _("Connect to camera"), _("Disconnect from camera"));
        m_pCameraConnectButton->Enable(false);
        m_pCameraChoice->Enable(!capturing);
        return;
    }
    const bool connected = m_pCamera->DeviceConnected;
    const int mode = m_pCamera->PropertyDialogMode;
    // Bit 1 allows the settings while connected and bit 2 while disconnected. A mode of 2 enables
    // the button only before connecting, 3 enables it in both states and 0 in neither.
    m_pCameraSetupButton->Enable(((mode & 1) && connected) || ((mode & 2) && !connected));
    SetConnectState(m_pCameraConnectButton, connected, GEAR_BUTTON_CONNECT_CAMERA, GEAR_BUTTON_DISCONNECT_CAMERA,
                    _("Connect to camera"), _("Disconnect from camera"));
    // Capturing blocks only the disconnect; a camera that is not connected may still be connected.
    m_pCameraConnectButton->Enable(!(connected && capturing));
    // The choice is locked while connected because picking another entry deletes the camera
    // object.
    m_pCameraChoice->Enable(!connected && !capturing);
}

void GearDialog::RefreshMountRow() {
    const bool capturing = TheGearHost().CaptureActive();
    if (!m_pScope) {
        m_pMountSetupButton->Enable(false);
        SetConnectState(m_pMountConnectButton, false, GEAR_BUTTON_CONNECT_SCOPE, GEAR_BUTTON_DISCONNECT_SCOPE,
                        _("Connect to mount"), _("Disconnect from mount"));
        m_pMountConnectButton->Enable(false);
        m_pMountChoice->Enable(!capturing);
        return;
    }
    const bool connected = m_pScope->IsConnected();
    // Unlike the camera row, this depends only on whether the mount has a setup dialog, not on the
    // connection.
    m_pMountSetupButton->Enable(m_pScope->OffersSetupDialog());
    SetConnectState(m_pMountConnectButton, connected, GEAR_BUTTON_CONNECT_SCOPE, GEAR_BUTTON_DISCONNECT_SCOPE,
                    _("Connect to mount"), _("Disconnect from mount"));
    bool enable = !(connected && capturing);
    // The host checks apply only before connecting. A mount that is already connected must keep
    // its button enabled so that it can be disconnected, even if its host has gone.
    if (!connected) {
        // A mount that guides through the camera needs one that is present, has a guide output and
        // is connected. With such a camera chosen but not yet connected, the mount's button stays
        // disabled until the camera is up.
        if (m_pScope->NeedsCameraConnected() &&
            (!m_pCamera || !m_pCamera->ST4HasGuideOutput() || !m_pCamera->DeviceConnected))
            enable = false;
        // The cast gives null both when no AO is chosen and when the AO has no OnboardST4 side, so
        // either case fails the test below.
        OnboardST4* pAoPort = dynamic_cast<OnboardST4*>(m_pStepGuider);
        if (m_pScope->NeedsAoConnected() &&
            (!m_pStepGuider || !pAoPort || !pAoPort->ST4HasGuideOutput() || !m_pStepGuider->IsConnected()))
            enable = false;
    }
    m_pMountConnectButton->Enable(enable);
    // Picking another mount deletes the current object, so it must be disconnected first.
    m_pMountChoice->Enable(!connected && !capturing);
}

void GearDialog::RefreshAuxMountRow() {
    const bool capturing = TheGearHost().CaptureActive();
    // A mount that reports its own pointing makes the aux mount superfluous, so the row is set to
    // "None", locked and its device released. The profile is not written here, so the stored aux
    // choice survives a change to another mount.
    if (m_pScope && m_pScope->ReportsPointing()) {
        SelectNoCase(m_pAuxMountChoice, _("None"));
        m_pAuxMountChoice->Enable(false);
        m_pAuxMountSetupButton->Enable(false);
        m_pAuxMountConnectButton->Enable(false);
        // Reached on each refresh while such a mount is chosen, whether or not an aux mount
        // exists, so DeleteAuxScope has to cope with being called repeatedly.
        DeleteAuxScope();
        return;
    }
    if (!m_pAuxScope) {
        m_pAuxMountSetupButton->Enable(false);
        SetConnectState(m_pAuxMountConnectButton, false, GEAR_BUTTON_CONNECT_AUXSCOPE, GEAR_BUTTON_DISCONNECT_AUXSCOPE,
                        _("Connect to aux mount"), _("Disconnect from aux mount"));
        m_pAuxMountConnectButton->Enable(false);
        m_pAuxMountChoice->Enable(!capturing);
        return;
    }
    const bool connected = m_pAuxScope->IsConnected();
    m_pAuxMountSetupButton->Enable(m_pAuxScope->OffersSetupDialog());
    SetConnectState(m_pAuxMountConnectButton, connected, GEAR_BUTTON_CONNECT_AUXSCOPE, GEAR_BUTTON_DISCONNECT_AUXSCOPE,
                    _("Connect to aux mount"), _("Disconnect from aux mount"));
    m_pAuxMountConnectButton->Enable(!(connected && capturing));
    // The row can be reached again only through the mount: choosing one that does not report
    // pointing brings the refresh back to this path, which unlocks the choice.
    m_pAuxMountChoice->Enable(!connected && !capturing);
}

void GearDialog::RefreshSimpleRow(bool chosen, bool connected, bool capturing, wxChoice* pChoice, wxButton* pSetup,
                                  wxToggleButton* pConnect, int connectId, int disconnectId, const wxString& connectTip,
                                  const wxString& disconnectTip) {
    // The state is set even when nothing is chosen, so a row without a device still shows the
    // unpressed "Connect" button, only disabled.
    SetConnectState(pConnect, connected, connectId, disconnectId, connectTip, disconnectTip);
    pConnect->Enable(chosen && !(connected && capturing));
    // For these rows the setup is open only while disconnected, which differs from the mount rows.
    // An idle, disconnected device has all three controls enabled; once connected, only the
    // disconnect button is left, and a capture disables that as well.
    pSetup->Enable(chosen && !connected);
    pChoice->Enable(!connected && !capturing);
}

void GearDialog::RefreshAoRow() {
    // The pointer itself serves as the chosen flag: null means that no AO was made for the current
    // choice.
    RefreshSimpleRow(m_pStepGuider, MountConnected(m_pStepGuider), TheGearHost().CaptureActive(), m_pAoChoice,
                     m_pAoSetupButton, m_pAoConnectButton, GEAR_BUTTON_CONNECT_STEPGUIDER,
                     GEAR_BUTTON_DISCONNECT_STEPGUIDER, _("Connect to AO"), _("Disconnect from AO"));
}

void GearDialog::RefreshRotatorRow() {
    RefreshSimpleRow(m_pRotator, RotatorConnected(), TheGearHost().CaptureActive(), m_pRotatorChoice,
                     m_pRotatorSetupButton, m_pRotatorConnectButton, GEAR_BUTTON_CONNECT_ROTATOR,
                     GEAR_BUTTON_DISCONNECT_ROTATOR, _("Connect to Rotator"), _("Disconnect from Rotator"));
}

void GearDialog::RefreshConnectAllButton() {
    // Uses the same test that lets OnConnectAllButton close the dialog, so the button is disabled
    // exactly when there is nothing left for it to connect.
    m_pConnectAllButton->Enable(!EveryChosenDeviceConnected());
}

void GearDialog::RefreshDisconnectAllAndProfiles() {
    const bool capturing = TheGearHost().CaptureActive();
    const bool any = AnyDeviceConnected();
    m_pDisconnectAllButton->Enable(any && !capturing);
    // A profile carries the device choices, so it may be changed only when no device is connected
    // and no capture is running. A single connected device, even the rotator, locks both profile
    // controls.
    m_pProfileChoice->Enable(!any && !capturing);
    m_pManageProfilesButton->Enable(!any && !capturing);
}

void GearDialog::OnProfileMenuButton(wxCommandEvent&) {
    if (RefusedWhileCapturing()) return;
    // The button's position is relative to the dialog, its parent, and PopupMenu expects the same
    // coordinates, so no conversion is needed. A button at (200, 5) with a height of 26 opens the
    // menu at (200, 31), just below it.
    wxPoint pos = m_pManageProfilesButton->GetPosition();
    pos.y += m_pManageProfilesButton->GetSize().GetHeight();
    PopupMenu(m_pProfileMenu, pos);
}
