// The equipment dialog on a display: its rows, the device choices restored
// from the profile, connecting and disconnecting, the server services, the
// refusals while capturing, Escape and the end of a hidden dialog.
#include "dialogs/gear_dialog.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

#include "gear_fixture.h"
#include "support/com_fakes.h"
#include "support/fake_telescope.h"
#include "mount/mount.h"

namespace {

using vez::test::DebugLogText;
using vez::test::GearDialogTest;

// The order in which texts appear in the debug log; npos for a missing one.
std::vector<size_t> Positions(const std::string& log, std::initializer_list<const char*> texts) {
    std::vector<size_t> out;
    for (const char* t : texts) out.push_back(log.find(t));
    return out;
}

// Labels of the direct child texts that are themselves marked as shown. Rows hidden under the More
// Equipment button are left out this way.
std::vector<wxString> StaticTexts(wxWindow* w) {
    std::vector<wxString> out;
    for (wxWindow* child : w->GetChildren())
        if (wxStaticText* t = wxDynamicCast(child, wxStaticText))
            if (t->IsShown()) out.push_back(t->GetLabel());
    return out;
}

bool Contains(const std::vector<wxString>& list, const wxString& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

TEST_F(GearDialogTest, ShowsTheDeviceRowsWithMoreEquipmentHidden) {
    GearDialog dlg(m_pFrame);
    EXPECT_EQ(dlg.GetTitle(), "Connect Equipment");
    // Shown without a modal loop, so the test keeps control and can call the handlers itself.
    dlg.Show();
    std::vector<wxString> texts = StaticTexts(&dlg);
    for (const char* row : {"Equipment profile", "Camera", "Mount", "Aux Mount"})
        EXPECT_TRUE(Contains(texts, row)) << row;
    EXPECT_FALSE(Contains(texts, "AO"));
    EXPECT_FALSE(Contains(texts, "Rotator"));
    EXPECT_EQ(dlg.MoreEquipmentButton()->GetLabel(), "More Equipment ...");
    EXPECT_FALSE(dlg.AoChoice()->IsShown());
    // Nothing chosen: neither Connect All nor Disconnect All can be used.
    EXPECT_FALSE(dlg.ConnectAllButton()->IsEnabled());
    EXPECT_FALSE(dlg.DisconnectAllButton()->IsEnabled());

    wxCommandEvent dummy;
    // The handler flips the state on its own and reads nothing from the event, so an empty one
    // will do: the first call shows the extra rows and the second hides them.
    dlg.OnMoreEquipmentToggle(dummy);
    EXPECT_TRUE(dlg.AoChoice()->IsShown());
    EXPECT_EQ(dlg.MoreEquipmentButton()->GetLabel(), "Hide");
    dlg.OnMoreEquipmentToggle(dummy);
    EXPECT_FALSE(dlg.AoChoice()->IsShown());
    EXPECT_EQ(dlg.MoreEquipmentButton()->GetLabel(), "More Equipment ...");
    dlg.Hide();
}

TEST_F(GearDialogTest, ProfileWithAnAoShowsTheMoreRows) {
    // Choices have to be in the profile before the dialog is built, because its constructor
    // restores the devices from them.
    Choose("/stepguider/LastMenuChoice", "Test AO");
    GearDialog dlg(m_pFrame);
    EXPECT_TRUE(dlg.MoreEquipmentShown());
    EXPECT_EQ(dlg.MoreEquipmentButton()->GetLabel(), "Hide");
    // The AO takes the place of the main mount. A mount would then become the secondary one, and
    // as none is chosen that pointer stays null.
    EXPECT_EQ(pMount, dlg.StepGuiderDevice());
    EXPECT_EQ(pSecondaryMount, nullptr);
    // The AO row's setup button asks the unit how it is reached.
    wxCommandEvent dummy;
    dlg.OnStepGuiderSetupButton(dummy);
    EXPECT_EQ(static_cast<vez::test::GearTestAo*>(dlg.StepGuiderDevice())->m_configured, 1);
}

TEST_F(GearDialogTest, ConnectEverythingWithSimulatorAndOnCameraMount) {
    Choose("/camera/LastMenuChoice", "Simulator");
    Choose("/scope/LastMenuChoice", "On-camera");
    GearDialog dlg(m_pFrame);
    ASSERT_NE(dlg.CameraDevice(), nullptr);
    ASSERT_NE(dlg.ScopeDevice(), nullptr);
    EXPECT_EQ(pCamera, dlg.CameraDevice());
    EXPECT_EQ(pMount, dlg.ScopeDevice());
    // No aux mount is chosen, so the main mount also serves as the pointing mount.
    EXPECT_EQ(pPointingMount, dlg.ScopeDevice());
    // The guide-port mount cannot be connected before its camera.
    EXPECT_FALSE(dlg.MountConnectButton()->IsEnabled());

    wxString error;
    // These services return true on failure, with the reason in error, so success is checked as
    // false.
    EXPECT_FALSE(dlg.ConnectEverything(&error)) << error;
    EXPECT_TRUE(pCamera->DeviceConnected);
    EXPECT_TRUE(pMount->IsConnected());
    std::vector<size_t> at =
        Positions(DebugLogText(), {"Connected Camera:Simulator", "FullSize=(752,580)",
                                   "HasShutter=", "ST4HasGuideOutput=1", "Connected Scope:On Camera"});
    // Presence is checked first, because npos is the largest size_t: a missing last text would
    // otherwise pass the order check below.
    for (size_t i = 0; i < at.size(); i++) ASSERT_NE(at[i], std::string::npos) << i;
    // The camera and its properties have to be logged before the mount, since the mount guides
    // through the camera's port and needs it connected.
    for (size_t i = 1; i < at.size(); i++) EXPECT_LT(at[i - 1], at[i]) << i;
    EXPECT_EQ(m_host.m_fields[2], "Camera");
    EXPECT_EQ(m_host.m_fields[3], "Mount");
    EXPECT_EQ(dlg.CameraConnectButton()->GetLabel(), "Disconnect");
    EXPECT_TRUE(dlg.CameraConnectButton()->GetValue());
    // One button serves both actions. Its label, pressed state and id change together with the
    // connection, and the id decides which handler a click reaches.
    EXPECT_EQ(dlg.CameraConnectButton()->GetId(), GearDialog::GEAR_BUTTON_DISCONNECT_CAMERA);
    EXPECT_FALSE(dlg.CameraChoice()->IsEnabled());
    EXPECT_FALSE(dlg.ProfileChoice()->IsEnabled());
    EXPECT_TRUE(m_host.m_controlRefreshes > 0);
    // Connected a second time: nothing to do.
    EXPECT_FALSE(dlg.ConnectEverything(&error));

    // Disconnecting the camera takes the mount on its guide port with it.
    wxCommandEvent dummy;
    // Handlers are called directly throughout these tests, which leaves out the button event but
    // runs the same code.
    dlg.OnButtonDisconnectCamera(dummy);
    EXPECT_FALSE(dlg.CameraDevice()->DeviceConnected);
    EXPECT_FALSE(dlg.ScopeDevice()->IsConnected());
    EXPECT_EQ(m_host.m_fields[0], "Camera Disconnected");
    EXPECT_EQ(m_host.m_fields[2], "");
    EXPECT_EQ(m_host.m_fields[3], "");
    EXPECT_EQ(m_host.m_manualGuideCloses, 1);
    EXPECT_TRUE(dlg.ProfileChoice()->IsEnabled());
}

TEST_F(GearDialogTest, CameraConnectLoadsTheDefectMapBeforeTheDarkLibrary) {
    Choose("/camera/LastMenuChoice", "Simulator");
    GearDialog dlg(m_pFrame);
    wxCommandEvent dummy;
    // A defect map put in use keeps the dark library out.
    m_host.m_defectMapFound = true;
    dlg.OnButtonConnectCamera(dummy);
    // The host records its calls in order. A defect map was found, so "darks" is missing between
    // "defects" and "menu".
    EXPECT_EQ(m_host.m_calls, (std::vector<std::string>{"defects", "menu"}));
    // Taken out of use so that the next connection starts without a defect map and depends on the
    // host's answer alone.
    dlg.CameraDevice()->DropDefectMap();
    dlg.OnButtonDisconnectCamera(dummy);

    // No defect map: the dark library is loaded.
    m_host.m_calls.clear();
    // The lookup for a defect map still happens but finds nothing, so the dark library follows it
    // as the fallback.
    m_host.m_defectMapFound = false;
    dlg.OnButtonConnectCamera(dummy);
    EXPECT_EQ(m_host.m_calls, (std::vector<std::string>{"defects", "darks", "menu"}));
    dlg.OnButtonDisconnectCamera(dummy);

    // The defect-map key off: only the dark library.
    m_host.m_calls.clear();
    // With the key off the defect map is not even looked for, so "defects" disappears from the
    // list.
    pAppConfig->ProfileBranch.PutBoolean("/camera/AutoLoadDefectMap", false);
    dlg.OnButtonConnectCamera(dummy);
    EXPECT_EQ(m_host.m_calls, (std::vector<std::string>{"darks", "menu"}));
    EXPECT_EQ(m_host.m_fields[0], "Camera Connected");
}

TEST_F(GearDialogTest, ConnectEverythingWithoutCameraFailsNamingIt) {
    Choose("/scope/LastMenuChoice", "Test ASCOM Mount");
    GearDialog dlg(m_pFrame);
    EXPECT_EQ(pCamera, nullptr);
    wxString error;
    EXPECT_TRUE(dlg.ConnectEverything(&error));
    EXPECT_EQ(error, "equipment failed to connect: camera");
    // A failed camera does not end the run: the mount is still tried and stays connected, while
    // the error names just the device that failed.
    EXPECT_TRUE(dlg.ScopeDevice()->IsConnected());
    // Searched for in the whole status log, because the mount's later messages overwrite the
    // current text of the field.
    EXPECT_NE(std::find(m_host.m_statusLog.begin(), m_host.m_statusLog.end(), "Camera Connect Failed"),
              m_host.m_statusLog.end());
    EXPECT_NE(DebugLogText().find("OnButtonConnectCamera called with m_pCamera == NULL"), std::string::npos);
}

TEST_F(GearDialogTest, CameraNoneWritesTheChoiceAndBuildsNothing) {
    Choose("/camera/LastMenuChoice", "Simulator");
    GearDialog dlg(m_pFrame);
    ASSERT_NE(pCamera, nullptr);
    // Setting the selection from code sends no event in wxWidgets, so the handler is called by
    // hand afterwards.
    dlg.CameraChoice()->SetStringSelection("None");
    wxCommandEvent dummy;
    dlg.OnChoiceCamera(dummy);
    EXPECT_EQ(dlg.CameraDevice(), nullptr);
    EXPECT_EQ(pCamera, nullptr);
    // The text "None" is stored like any other choice, so the next start restores an empty row and
    // not the simulator.
    EXPECT_EQ(pAppConfig->ProfileBranch.GetString("/camera/LastMenuChoice", ""), "None");
    EXPECT_NE(DebugLogText().find("OnChoiceCamera: m_pCamera == NULL"), std::string::npos);
    // Choosing no camera is an ordinary choice, so no message is raised for the user.
    EXPECT_TRUE(m_host.m_messages.empty());
}

TEST_F(GearDialogTest, MountWithoutPulseGuideIsRefusedAndLeftDisconnected) {
    Choose("/scope/LastMenuChoice", "Test ASCOM NoPulse");
    GearDialog dlg(m_pFrame);
    // A marker text. It is still there after the refusal, which shows that the mount's status
    // field was neither filled nor cleared.
    m_host.m_fields[3] = "before";
    wxCommandEvent dummy;
    dlg.OnButtonConnectScope(dummy);
    EXPECT_FALSE(dlg.ScopeDevice()->IsConnected());
    ASSERT_EQ(m_host.m_messages.size(), 1u);
    EXPECT_EQ(m_host.m_messages[0], "Mount does not support the required PulseGuide interface");
    EXPECT_EQ(m_host.m_fields[0], "Mount Connect Failed");
    EXPECT_EQ(m_host.m_fields[3], "before");
}

TEST_F(GearDialogTest, AscomMountWithoutPulseGuideIsRefused) {
    vez::test::ComTestEnv env;
    vez::test::FakeRef<vez::test::FakeAscomProfile> profile;
    vez::test::FakeRef<vez::test::FakeTelescope> tel(L"Simulator");
    tel->canPulseGuide = false;
    // The device has to be listed in the fake profile as well as registered as a class: the first
    // makes it appear among the choices, the second lets it be created.
    profile->AddDevice(L"Telescope", L"ASCOM.Simulator.Telescope", L"Simulator");
    env.RegisterProfile(profile.get());
    env.Register(L"ASCOM.Simulator.Telescope", tel.get());
    // Puts in the program's own mount list and factory, so that the choice goes through the COM
    // objects registered above. This must happen before the dialog is built, as its constructor
    // uses the factories.
    TheGearFactories().mountChoices = [] { return Scope::MountChoiceList(); };
    TheGearFactories().makeScope = ScopeFactory;
    Choose("/scope/LastMenuChoice", "Simulator (ASCOM)");
    GearDialog dlg(m_pFrame);
    ASSERT_NE(dlg.ScopeDevice(), nullptr);
    wxCommandEvent dummy;
    dlg.OnButtonConnectScope(dummy);
    EXPECT_FALSE(dlg.ScopeDevice()->IsConnected());
    // Checks the driver's side too. Refusing the mount in the dialog is not enough if the
    // telescope itself were left connected.
    EXPECT_FALSE(tel->connected);
    ASSERT_EQ(m_host.m_messages.size(), 1u);
    EXPECT_EQ(m_host.m_messages[0], "Mount does not support the required PulseGuide interface");
}

TEST_F(GearDialogTest, MountThatReportsPointingDisablesTheAuxRow) {
    Choose("/scope/LastMenuChoice", "On-camera");
    Choose("/scope/LastAuxMenuChoice", "Test ASCOM Mount");
    GearDialog dlg(m_pFrame);
    ASSERT_NE(dlg.AuxScopeDevice(), nullptr);
    // The on-camera mount cannot report where it points, so the aux mount supplies that.
    EXPECT_EQ(pPointingMount, dlg.AuxScopeDevice());
    dlg.MountChoice()->SetStringSelection("Test ASCOM Mount");
    wxCommandEvent dummy;
    dlg.OnChoiceScope(dummy);
    EXPECT_EQ(dlg.AuxScopeDevice(), nullptr);
    EXPECT_FALSE(dlg.AuxMountChoice()->IsEnabled());
    EXPECT_EQ(dlg.AuxMountChoice()->GetStringSelection(), "None");
    // The new main mount reports pointing itself, so it takes over the role from the aux mount,
    // which has been dropped.
    EXPECT_EQ(pPointingMount, dlg.ScopeDevice());
    // The aux row shows None on screen only; the choice kept in the profile is not overwritten.
    EXPECT_EQ(pAppConfig->ProfileBranch.GetString("/scope/LastAuxMenuChoice", ""), "Test ASCOM Mount");
}

TEST_F(GearDialogTest, WhileCapturingChoicesDisconnectsAndProfilesAreRefused) {
    Choose("/camera/LastMenuChoice", "Simulator");
    Choose("/rotator/LastMenuChoice", "Test Rotator");
    GearDialog dlg(m_pFrame);
    wxString error;
    EXPECT_FALSE(dlg.ConnectEverything(&error)) << error;
    // Kept so that the refused choice can be shown to leave the very same camera object in place.
    GuideCamera* camera = dlg.CameraDevice();

    m_host.m_capturing = true;
    // The capture flag lives in the host, so the dialog has to be told to read it again before its
    // controls change.
    dlg.RefreshControls();
    EXPECT_FALSE(dlg.CameraChoice()->IsEnabled());
    EXPECT_FALSE(dlg.MountChoice()->IsEnabled());
    EXPECT_FALSE(dlg.CameraConnectButton()->IsEnabled());
    EXPECT_FALSE(dlg.DisconnectAllButton()->IsEnabled());
    EXPECT_FALSE(dlg.ProfileChoice()->IsEnabled());
    EXPECT_FALSE(dlg.ManageProfilesButton()->IsEnabled());

    wxCommandEvent dummy;
    // The controls are disabled by now, but the handlers are called all the same, since each must
    // refuse on its own and not rely on the disabled control.
    dlg.CameraChoice()->SetStringSelection("None");
    dlg.OnChoiceCamera(dummy);
    EXPECT_EQ(dlg.CameraDevice(), camera);
    EXPECT_EQ(m_host.m_fields[0], "Stop capturing first");
    // Emptied before each attempt, so that the next message is known to come from that attempt and
    // not from the one before.
    m_host.m_fields[0] = "";
    dlg.OnButtonDisconnectCamera(dummy);
    EXPECT_TRUE(camera->DeviceConnected);
    EXPECT_EQ(m_host.m_fields[0], "Stop capturing first");
    m_host.m_fields[0] = "";
    dlg.OnDisconnectAllButton(dummy);
    EXPECT_TRUE(camera->DeviceConnected);
    EXPECT_TRUE(dlg.RotatorDevice()->IsConnected());
    EXPECT_EQ(m_host.m_fields[0], "Stop capturing first");
    m_host.m_fields[0] = "";
    dlg.OnProfileSelected(dummy);
    EXPECT_EQ(m_host.m_fields[0], "Stop capturing first");
    EXPECT_EQ(m_host.m_profileApplies, 0);
    // The service refuses through its return value and error text, where the handlers above put
    // their message in the status field.
    EXPECT_TRUE(dlg.DisconnectEverything(&error));
    EXPECT_EQ(error, "cannot disconnect equipment while capture active");

    m_host.m_capturing = false;
    EXPECT_FALSE(dlg.DisconnectEverything(&error));
    EXPECT_FALSE(camera->DeviceConnected);
    EXPECT_FALSE(dlg.RotatorDevice()->IsConnected());
}

TEST_F(GearDialogTest, SelectProfileByIdChecksInOrder) {
    // Builds two profiles that differ in their devices: the first has just a camera and the second
    // just a mount. Choose writes to whichever profile is current, so the switches between the
    // calls matter.
    Choose("/camera/LastMenuChoice", "Simulator");
    const int first = pAppConfig->CurrentProfileId();
    pAppConfig->SwitchProfile("Second");
    const int second = pAppConfig->CurrentProfileId();
    Choose("/scope/LastMenuChoice", "Test ASCOM Mount");
    pAppConfig->SwitchProfile(pAppConfig->ProfileNameOf(first));
    GearDialog dlg(m_pFrame);
    wxString error;
    // Asking for the profile already in use succeeds without applying it again, which is why the
    // count of applies at the end is 1 and not 2.
    EXPECT_FALSE(dlg.SelectProfileById(first, &error));

    wxCommandEvent dummy;
    dlg.OnButtonConnectCamera(dummy);
    // The id is invalid and the camera is connected. The error speaks of the connection, so that
    // check comes first; once the camera is disconnected, the same id is reported as invalid.
    EXPECT_TRUE(dlg.SelectProfileById(9999, &error));
    EXPECT_EQ(error, "cannot set profile when equipment is connected");
    dlg.OnButtonDisconnectCamera(dummy);
    EXPECT_TRUE(dlg.SelectProfileById(9999, &error));
    EXPECT_EQ(error, "invalid profile id");

    EXPECT_FALSE(dlg.SelectProfileById(second, &error)) << error;
    EXPECT_EQ(pAppConfig->CurrentProfileId(), second);
    // The second profile has no camera, so the one from the first profile must be gone and not
    // carried over.
    EXPECT_EQ(dlg.CameraDevice(), nullptr);
    ASSERT_NE(dlg.ScopeDevice(), nullptr);
    EXPECT_EQ(pMount, dlg.ScopeDevice());
    EXPECT_EQ(m_host.m_profileApplies, 1);
}

TEST_F(GearDialogTest, ForcedShutdownDisconnectsOnlyAuxMountAndRotator) {
    Choose("/camera/LastMenuChoice", "Simulator");
    Choose("/scope/LastMenuChoice", "On-camera");
    Choose("/scope/LastAuxMenuChoice", "Test ASCOM Mount");
    Choose("/rotator/LastMenuChoice", "Test Rotator");
    GearDialog dlg(m_pFrame);
    wxString error;
    EXPECT_FALSE(dlg.ConnectEverything(&error)) << error;
    // The forced form leaves the camera and the main mount connected. The ordinary call further
    // down then disconnects those as well.
    dlg.Shutdown(true);
    EXPECT_TRUE(dlg.CameraDevice()->DeviceConnected);
    EXPECT_TRUE(dlg.ScopeDevice()->IsConnected());
    EXPECT_FALSE(dlg.AuxScopeDevice()->IsConnected());
    EXPECT_FALSE(dlg.RotatorDevice()->IsConnected());
    dlg.Shutdown(false);
    EXPECT_FALSE(dlg.CameraDevice()->DeviceConnected);
    EXPECT_FALSE(dlg.ScopeDevice()->IsConnected());
    const std::string log = DebugLogText();
    EXPECT_NE(log.find("Shutdown: forced=1"), std::string::npos);
    EXPECT_NE(log.find("Shutdown complete"), std::string::npos);
}

TEST_F(GearDialogTest, CalibrationLoadsOnlyWithEveryMountConnected) {
    Choose("/scope/LastMenuChoice", "Test ASCOM Mount");
    Choose("/stepguider/LastMenuChoice", "Test AO");
    m_host.m_autoLoadCal = true;
    GearDialog dlg(m_pFrame);
    wxCommandEvent dummy;
    dlg.OnButtonConnectStepGuider(dummy);
    // The dialog loads a calibration when it ends. Here the AO is connected but the chosen mount
    // is not, so the count stays 0; after the mount connects, the same call raises it to 1.
    dlg.EndModal(wxID_OK);
    EXPECT_EQ(m_host.m_calibrationLoads, 0);
    dlg.OnButtonConnectScope(dummy);
    dlg.EndModal(wxID_OK);
    EXPECT_EQ(m_host.m_calibrationLoads, 1);
}

// Counts the toolkit's own assertions.
int gToolkitAsserts = 0;
// Installed in place of the wxWidgets assertion handler, whose message box would halt the test. It
// keeps a count and lets the program go on.
void CountAssert(const wxString&, int, const wxString&, const wxString&, const wxString&) {
    gToolkitAsserts++;
}

TEST_F(GearDialogTest, EndingWhileHiddenRaisesNoToolkitAssertion) {
    gToolkitAsserts = 0;
    wxAssertHandler_t previous = wxSetAssertHandler(CountAssert);
    {
        Choose("/camera/LastMenuChoice", "Simulator");
        GearDialog dlg(m_pFrame);
        // The dialog is not running modally here. wxDialog's own EndModal asserts in that state,
        // so the dialog has to end itself in another way while still setting the return code.
        dlg.EndModal(0);
        EXPECT_EQ(dlg.GetReturnCode(), 0);
        // Auto-connect that connects everything ends the dialog without showing it.
        m_host.m_modal = [](wxDialog&) {
            ADD_FAILURE() << "shown";
            return wxID_CANCEL;
        };
        // Everything connects at once, so the modal hook, which reports a failure when it runs,
        // must not be reached and the result is wxID_OK.
        EXPECT_EQ(dlg.RunDialog(true), wxID_OK);
        EXPECT_TRUE(dlg.CameraDevice()->DeviceConnected);
        // The camera button follows the lowest bit of the camera's property mode: enabled when it
        // is set and disabled when it is not.
        EXPECT_TRUE(m_host.m_camButtonEnabled == ((dlg.CameraDevice()->PropertyDialogMode & 1) != 0));
        wxString error;
        EXPECT_FALSE(dlg.DisconnectEverything(&error));
        EXPECT_FALSE(dlg.CameraDevice()->DeviceConnected);
    }
    // Put back after the inner block has closed, so assertions raised while the dialog is
    // destroyed are counted as well.
    wxSetAssertHandler(previous);
    EXPECT_EQ(gToolkitAsserts, 0);
}

// Builds the event that wxWidgets offers to a dialog before the normal key handling, which is
// where a dialog can act on Escape.
wxKeyEvent KeyHook(int code, bool ctrl) {
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = code;
    key.SetControlDown(ctrl);
    return key;
}

TEST_F(GearDialogTest, EscapeEndsTheModalRunButCtrlEscapeDoesNot) {
    gToolkitAsserts = 0;
    wxAssertHandler_t previous = wxSetAssertHandler(CountAssert);
    GearDialog dlg(m_pFrame);
    bool stillOpenAfterCtrl = false;
    wxString modalError;
    m_host.m_modal = [&](wxDialog& d) {
        // Queued before ShowModal blocks, so the steps run inside the modal loop, where IsModal is
        // true and the services see an open dialog.
        d.CallAfter([&] {
            wxKeyEvent ctrlEsc = KeyHook(WXK_ESCAPE, true);
            dlg.ProcessWindowEvent(ctrlEsc);
            // Recorded before the plain Escape is sent, since the dialog is no longer modal after
            // that.
            stillOpenAfterCtrl = dlg.IsModal();
            wxString error;
            // The services refuse while the dialog runs.
            dlg.ConnectEverything(&error);
            modalError = error;
            wxKeyEvent esc = KeyHook(WXK_ESCAPE, false);
            dlg.ProcessWindowEvent(esc);
        });
        return d.ShowModal();
    };
    // Escape ends the run with 0, which is neither wxID_OK nor wxID_CANCEL.
    EXPECT_EQ(dlg.RunDialog(false), 0);
    EXPECT_TRUE(stillOpenAfterCtrl);
    EXPECT_EQ(modalError, "cannot connect equipment when Connect Equipment dialog is open");
    EXPECT_FALSE(dlg.IsShown());
    wxSetAssertHandler(previous);
    EXPECT_EQ(gToolkitAsserts, 0);
}

}  // namespace

TEST_F(GearDialogTest, ManageProfilesClickReachesTheProfileMenuHandler) {
    GearDialog dlg(m_pFrame);
    // While capturing the handler refuses before its menu opens, which shows
    // that the click arrived.
    m_host.m_capturing = true;
    // Sends a mouse release and not a call to the handler, because the way from the button to the
    // handler is what is tested. The point (2, 2) lies inside the button.
    wxMouseEvent release(wxEVT_LEFT_UP);
    release.SetPosition(wxPoint(2, 2));
    dlg.ManageProfilesButton()->ProcessWindowEvent(release);
    // The handler may run later from the event loop, so events are pumped until the status text
    // appears, for at most 1000 ms.
    vez::test::PumpUntil([this] { return !m_host.m_fields[0].empty(); }, 1000);
    EXPECT_EQ(m_host.m_fields[0], "Stop capturing first");
    EXPECT_NE(DebugLogText().find("GearDialog: refused while capture is active"), std::string::npos);
}
