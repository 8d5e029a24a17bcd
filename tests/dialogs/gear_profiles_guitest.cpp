// The equipment dialog's profile menu and first start: the wizard run from
// the dialog, the re-selection of the new current profile, the dark-library
// request after a finished wizard, and the settings command.
#include <algorithm>
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/textctrl.h>

#include "dialogs/gear_dialog.h"
#include "dialogs/profile_menu.h"
#include "dialogs/profile_wizard.h"
#include "gear_fixture.h"
#include "support/layout_check.h"
#include "support/wx_test_util.h"

namespace {

using vez::test::GearDialogTest;

// Runs the wizard without showing it: a modal hook plays the user by calling the wizard's
// handlers, and the tests then look at the dialog, the profile store and the recorded host calls.
class GearProfilesTest : public GearDialogTest {
protected:
    void TearDown() override {
        // The hook set by FinishWizardWith captures this fixture, so it must be removed before the
        // fixture is destroyed.
        ProfileWizard::SetModalHook(nullptr);
        ResetProfileMenuUi();
        GearDialogTest::TearDown();
    }
    static void Next(ProfileWizard& w) {
        wxCommandEvent ev(wxEVT_BUTTON, ProfileWizard::ID_NEXT);
        // Calls the handler directly, so the page changes before this returns and no event loop is
        // needed.
        w.OnNextPage(ev);
    }
    static void Choose(ProfileWizard& w, const wxString& choice) {
        // SetStringSelection sends no event, hence the handler call below. A failed assertion
        // returns from this helper alone; the wizard script that called it goes on.
        ASSERT_TRUE(w.DeviceChoice()->SetStringSelection(choice)) << choice;
        wxCommandEvent ev(wxEVT_CHOICE, ProfileWizard::ID_COMBO);
        w.OnGearChoice(ev);
    }
    // Finishes the wizard with the simulator and a mount that reports pointing.
    void FinishWizardWith(bool darks) {
        // The script is stored here and runs later, when the wizard is opened, so this must be
        // called before the command that starts the wizard. The value of darks is copied because
        // this function has returned by then.
        ProfileWizard::SetModalHook([this, darks](ProfileWizard& w) {
            m_firstTitle = w.GetTitle();
            // A first start opens on the introduction and a run from the menu on the camera page.
            // This step brings both to the camera page.
            if (w.CurrentPage() == PAGE_INTRODUCTION) Next(w);
            Choose(w, "Simulator");
            Next(w);
            Choose(w, "Test ASCOM Mount");
            Next(w);
            // Leaving the mount page must lead directly to the AO page, because the chosen mount
            // reports pointing and no auxiliary mount has to be asked for.
            m_skippedAux = w.CurrentPage() == PAGE_AO;
            // Leaves the AO page with its preset choice.
            Next(w);
            w.ProfileNameField()->SetValue("Backyard");
            w.DarkLibraryBox()->SetValue(darks);
            // This last step finishes the wizard, and the return code it leaves becomes the result
            // of the modal run.
            Next(w);
            return w.GetReturnCode();
        });
    }
    bool Called(const char* what) const {
        return std::find(m_host.m_calls.begin(), m_host.m_calls.end(), what) != m_host.m_calls.end();
    }
    wxString m_firstTitle;
    bool m_skippedAux = false;
};

}  // namespace

TEST_F(GearProfilesTest, FirstStartRunsTheWizardThenConnectsForTheDarkLibrary) {
    GearDialog dlg(m_pFrame);
    FinishWizardWith(true);
    // Accepts any dialog the host is asked to run, so connecting does not stop to wait for a user.
    m_host.m_modal = [](wxDialog&) { return wxID_OK; };
    dlg.StartWithWizard();
    EXPECT_EQ(m_firstTitle, "New Profile Wizard - Introduction");
    EXPECT_TRUE(m_skippedAux);
    EXPECT_EQ(pAppConfig->CurrentProfileName(), "Backyard");
    EXPECT_EQ(dlg.ProfileChoice()->GetStringSelection(), "Backyard");
    EXPECT_EQ(dlg.CameraChoice()->GetStringSelection(), "Simulator");
    EXPECT_EQ(dlg.MountChoice()->GetStringSelection(), "Test ASCOM Mount");
    ASSERT_NE(pCamera, nullptr);
    EXPECT_TRUE(pCamera->DeviceConnected);
    EXPECT_TRUE(Called("dark library dialog"));
    dlg.Shutdown(false);
}

TEST_F(GearProfilesTest, WizardFromTheMenuStartsOnTheCameraAndWithoutDarksConnectsNothing) {
    GearDialog dlg(m_pFrame);
    FinishWizardWith(false);
    wxCommandEvent event(wxEVT_MENU, GearDialog::GEAR_PROFILE_WIZARD);
    dlg.OnRunProfileWizard(event);
    EXPECT_EQ(m_firstTitle, "New Profile Wizard - Choose a Guide Camera");
    EXPECT_EQ(dlg.ProfileChoice()->GetStringSelection(), "Backyard");
    // The two entries are the fixture's own profile and the new "Backyard".
    EXPECT_EQ(dlg.ProfileChoice()->GetCount(), 2u);
    // Either state means that nothing was connected: no camera was published, or one was and
    // stayed disconnected.
    EXPECT_TRUE(pCamera == nullptr || !pCamera->DeviceConnected);
    EXPECT_FALSE(Called("dark library dialog"));
}

TEST_F(GearProfilesTest, ACancelledWizardChangesNothing) {
    GearDialog dlg(m_pFrame);
    // Cancels without touching a page, so the fixture's single profile must remain and no settings
    // may be applied.
    ProfileWizard::SetModalHook([](ProfileWizard&) { return wxID_CANCEL; });
    dlg.StartWithWizard();
    EXPECT_EQ(pAppConfig->ProfileCount(), 1);
    EXPECT_EQ(m_host.m_profileApplies, 0);
}

TEST_F(GearProfilesTest, NewAndRenameUpdateTheProfileChoiceAndSettingsOpensTheDialog) {
    GearDialog dlg(m_pFrame);
    TheProfileMenuUi().runModal = [](wxDialog& d) {
        wxTextCtrl* name = nullptr;
        // Takes the first text control among the dialog's direct children as the name field; one
        // nested in a panel would not be found.
        for (wxWindow* w : d.GetChildren())
            if ((name = wxDynamicCast(w, wxTextCtrl))) break;
        name->SetValue("Second");
        return wxID_OK;
    };
    wxCommandEvent event(wxEVT_MENU, GearDialog::GEAR_PROFILE_NEW);
    dlg.OnCreateProfile(event);
    EXPECT_EQ(dlg.ProfileChoice()->GetStringSelection(), "Second");
    EXPECT_EQ(m_host.m_profileApplies, 1);

    TheProfileMenuUi().textEntry = [](wxWindow*, const wxString&, const wxString&, const wxString&, wxString* value) {
        *value = "Observatory";
        return true;
    };
    // The event still has the id of the New command. That does not matter, since the handler is
    // called directly and not looked up by id.
    dlg.OnRenameProfile(event);
    EXPECT_EQ(dlg.ProfileChoice()->GetStringSelection(), "Observatory");
    EXPECT_EQ(pAppConfig->CurrentProfileName(), "Observatory");

    dlg.OnAdvancedSettings(event);
    EXPECT_TRUE(Called("settings dialog"));
}

TEST_F(GearProfilesTest, AVeryLongProfileNameKeepsTheDialogOnTheDisplayAndWhole) {
    // Created on the heap because a shown top-level window is closed with Destroy, which deletes
    // it later.
    GearDialog* dlg = new GearDialog(m_pFrame);
    wxString longName;
    // Sixty times four letters gives a name of 240 characters, meant to be wider than the choice
    // can show.
    for (int i = 0; i < 60; i++) longName += "long";
    TheProfileMenuUi().textEntry = [longName](wxWindow*, const wxString&, const wxString&, const wxString&,
                                              wxString* value) {
        *value = longName;
        return true;
    };
    wxCommandEvent rename(wxEVT_MENU, GearDialog::GEAR_PROFILE_RENAME);
    dlg->OnRenameProfile(rename);
    // Stops here if the rename did not take effect, as the layout checks would then pass with a
    // short name and prove nothing.
    ASSERT_EQ(dlg->ProfileChoice()->GetStringSelection(), longName);
    dlg->Show();
    // The check comes before the press, so the passes see the dialog as opened, after one press
    // and after a second one that toggles it back.
    for (int press = 0; press < 3; press++) {
        SCOPED_TRACE(press);
        EXPECT_EQ(vez::test::FormatFindings(dlg->GetTitle(), vez::test::CheckLayoutSettled(dlg)), "");
        EXPECT_LE(dlg->GetSize().x, wxDisplay(dlg).GetClientArea().width);
        // More Equipment / Hide lays the window out again.
        wxCommandEvent click(wxEVT_BUTTON, GearDialog::GEAR_BUTTON_MORE);
        click.SetEventObject(dlg->FindWindow(GearDialog::GEAR_BUTTON_MORE));
        dlg->GetEventHandler()->ProcessEvent(click);
    }
    dlg->Destroy();
    // The condition is never true, so this pumps events for the whole time limit and lets the
    // delayed deletion happen.
    vez::test::PumpUntil([] { return false; }, 200);
}
