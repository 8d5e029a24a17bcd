// The new-profile wizard on a display: its first page, the page checks in
// its status bar, the aux-mount page of a mount without pointing, finishing
// into a new profile, and closing early without a trace.
#include "dialogs/profile_wizard.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "core/app_services.h"
#include "core/configuration.h"
#include "dialogs/profile_menu.h"
#include "support/test_env.h"
#include "support/wx_test_util.h"

using vez::test::DebugLogText;
using vez::test::PumpUntil;

namespace {

// The tests build real ProfileWizard windows and play the user by handing made-up command events
// straight to the handlers, then read back the page, title, status text and controls. The fixture
// gives them a new configuration in the global pAppConfig, which is also where a finished profile
// turns up. Most wizards here are never run modally; the tests that go through
// RunProfileWizardCommand install a modal hook that does the clicking and supplies the return
// code. Page moves go through Next and Back, and a device must be picked with Choose before the
// camera and mount pages let Next pass.
class ProfileWizardTest : public ::testing::Test {
protected:
    void SetUp() override {
        vez::test::StartDebugLog();
        pAppConfig = new AppConfig("VEZGuidingV2", 1);
        pAppConfig->SetupCurrentProfile();
    }
    void TearDown() override {
        // The hook is static and its lambdas capture locals of the test by reference, so it must
        // not outlive the test that set it.
        ProfileWizard::SetModalHook(nullptr);
        // Destroy only queues a top-level window for deletion; the list empties once events are
        // pumped, hence the wait of up to three seconds below.
        for (wxWindow* w : wxTopLevelWindows) w->Destroy();
        EXPECT_TRUE(PumpUntil([] { return wxTopLevelWindows.IsEmpty(); }, 3000));
    }
    static void Next(ProfileWizard& w) {
        wxCommandEvent ev(wxEVT_BUTTON, ProfileWizard::ID_NEXT);
        w.OnNextPage(ev);
    }
    static void Back(ProfileWizard& w) {
        wxCommandEvent ev(wxEVT_BUTTON, ProfileWizard::ID_PREV);
        w.OnPreviousPage(ev);
    }
    static void Choose(ProfileWizard& w, const wxString& choice) {
        // SetStringSelection sends no event, so the handler has to be called by hand for the
        // wizard to learn of the choice. A failed assertion here leaves only this helper, and the
        // calling test goes on.
        ASSERT_TRUE(w.DeviceChoice()->SetStringSelection(choice)) << choice;
        wxCommandEvent ev(wxEVT_CHOICE, ProfileWizard::ID_COMBO);
        w.OnGearChoice(ev);
    }
    // From the camera page to the finish page with the simulator on its own ST-4 port.
    static void ToFinish(ProfileWizard& w) {
        Choose(w, "Simulator");
        Next(w);
        Choose(w, "On-camera");
        Next(w);
        ASSERT_EQ(w.CurrentPage(), PAGE_AUX_MOUNT);
        // The aux-mount and AO pages are optional, so these two steps pass with nothing chosen.
        Next(w);
        Next(w);
        ASSERT_EQ(w.CurrentPage(), PAGE_FINISH);
    }
    // Reads the file on disk rather than the settings in memory, so a comparison shows what was
    // really written.
    static std::string StoreText() { return vez::test::ReadFileText(pAppConfig->Store()->FilePath()); }
};

}  // namespace

TEST_F(ProfileWizardTest, FirstStartOpensOnTheIntroductionAndTheMenuOnTheCamera) {
    // The second argument selects the first-start form, which begins one page earlier than the
    // form opened from the menu.
    ProfileWizard intro(nullptr, true);
    EXPECT_EQ(intro.GetTitle(), "New Profile Wizard - Introduction");
    EXPECT_FALSE(intro.BackButton()->IsEnabled());
    EXPECT_EQ(intro.NextButton()->GetLabel(), "Next >");
    EXPECT_FALSE(intro.DeviceRowShown());
    EXPECT_FALSE(intro.OpticsRowsShown());
    EXPECT_FALSE(intro.GetWindowStyleFlag() & wxRESIZE_BORDER);

    ProfileWizard menu(nullptr, false);
    EXPECT_EQ(menu.GetTitle(), "New Profile Wizard - Choose a Guide Camera");
    // Back is enabled because the introduction still lies before the camera page, even when the
    // wizard did not open there.
    EXPECT_TRUE(menu.BackButton()->IsEnabled());
    EXPECT_TRUE(menu.DeviceRowShown());
    EXPECT_TRUE(menu.OpticsRowsShown());
    EXPECT_FALSE(menu.FinishRowsShown());
    EXPECT_NE(menu.DeviceChoice()->FindString("Simulator"), wxNOT_FOUND);
    EXPECT_FALSE(menu.DetectButton()->IsEnabled());
    EXPECT_DOUBLE_EQ(menu.PixelSizeSpin()->GetValue(), 5.0);
    EXPECT_DOUBLE_EQ(menu.FocalLengthSpin()->GetValue(), 300);
}

TEST_F(ProfileWizardTest, CameraPageKeepsTheUserUntilACameraIsChosen) {
    ProfileWizard w(nullptr, false);
    const wxString msg = "Please specify camera type, guider focal length, and guide camera pixel size";
    Next(w);  // nothing chosen yet
    EXPECT_EQ(w.CurrentPage(), PAGE_CAMERA);
    EXPECT_EQ(w.StatusText(), msg);
    // An explicit "None" counts as no camera, just like an untouched list, and leaves detection
    // disabled.
    Choose(w, "None");
    EXPECT_FALSE(w.DetectButton()->IsEnabled());
    Next(w);
    EXPECT_EQ(w.CurrentPage(), PAGE_CAMERA);
    EXPECT_EQ(w.StatusText(), msg);
    Choose(w, "Simulator");
    EXPECT_TRUE(w.DetectButton()->IsEnabled());
    Next(w);
    EXPECT_EQ(w.CurrentPage(), PAGE_MOUNT);
    // A step that succeeds also clears the complaint of the page before.
    EXPECT_EQ(w.StatusText(), "");
    EXPECT_EQ(w.GetTitle(), "New Profile Wizard - Choose a Mount Connection");
    // The one choice control serves the device pages in turn; the camera picked earlier must not
    // count as a mount.
    Next(w);
    EXPECT_EQ(w.StatusText(), "Please select a mount type to handle guider commands");
}

TEST_F(ProfileWizardTest, AGuidePortMountShowsTheAuxPageAndBackRestoresTheDeviceRow) {
    ProfileWizard w(nullptr, false);
    Choose(w, "Simulator");
    Next(w);
    Choose(w, "On-camera");
    Next(w);
    EXPECT_EQ(w.CurrentPage(), PAGE_AUX_MOUNT);
    EXPECT_EQ(w.GetTitle(), "New Profile Wizard - Choose an Auxillary Mount Connection (optional)");
    // The page comes up with "None" already selected, which is why Next works without a call to
    // Choose.
    EXPECT_EQ(w.DeviceChoice()->GetStringSelection(), "None");
    Next(w);
    EXPECT_EQ(w.GetTitle(), "New Profile Wizard - Choose an Adaptive Optics Device (optional)");
    EXPECT_NE(w.DeviceChoice()->FindString("None"), wxNOT_FOUND);
    Next(w);
    EXPECT_EQ(w.NextButton()->GetLabel(), "Finish");
    EXPECT_FALSE(w.DeviceRowShown());
    EXPECT_TRUE(w.FinishRowsShown());
    // Going back from the last page has to undo three things: the Finish label, the hidden device
    // row and the shown finish rows.
    Back(w);
    EXPECT_EQ(w.CurrentPage(), PAGE_AO);
    EXPECT_EQ(w.NextButton()->GetLabel(), "Next >");
    EXPECT_TRUE(w.DeviceRowShown());
    EXPECT_FALSE(w.FinishRowsShown());
    Back(w);
    EXPECT_EQ(w.CurrentPage(), PAGE_AUX_MOUNT);
}

TEST_F(ProfileWizardTest, FinishingCreatesTheProfileAndATakenNameIsRefused) {
    int before = pAppConfig->ProfileCount();
    // The hook runs inside RunProfileWizardCommand below, so its checks see the wizard before the
    // command returns. Its result is the code left behind by the last Next.
    ProfileWizard::SetModalHook([&](ProfileWizard& w) {
        Next(w);  // introduction
        ToFinish(w);
        // Name comparison ignores case: this spelling and the all-capitals one in the logic test
        // are both refused as the same existing profile.
        w.ProfileNameField()->SetValue("my EQUIPMENT");
        Next(w);
        EXPECT_EQ(w.CurrentPage(), PAGE_FINISH);
        EXPECT_EQ(w.StatusText(), "There is already a profile with that name. Please choose a different name.");
        // The refusal must come before anything is created, so the count is still the one taken at
        // the start.
        EXPECT_EQ(pAppConfig->ProfileCount(), before);
        w.ProfileNameField()->SetValue("Backyard");
        Next(w);
        return w.GetReturnCode();
    });
    // Starts as the opposite of the expected result, so the check passes only if the command sets
    // it.
    bool darks = false;
    ASSERT_TRUE(RunProfileWizardCommand(nullptr, true, &darks));
    EXPECT_TRUE(darks);
    EXPECT_EQ(pAppConfig->CurrentProfileName(), "Backyard");
    ConfigBranch& p = pAppConfig->ProfileBranch;
    // The fallback of 0 differs from the expected values, so a key that was never written fails
    // the check.
    EXPECT_EQ(p.GetInt("/frame/focalLength", 0), 300);
    EXPECT_DOUBLE_EQ(p.GetDouble("/camera/pixelsize", 0), 5.0);
    EXPECT_EQ(p.GetInt("/scope/CalibrationDuration", 0), 500);
    EXPECT_NEAR(p.GetDouble("/scope/GuideAlgorithm/X/Hysteresis/minMove", 0), 0.1965, 5e-5);
    EXPECT_NEAR(p.GetDouble("/scope/GuideAlgorithm/Y/ResistSwitch/minMove", 0), 0.1965, 5e-5);
    EXPECT_NE(DebugLogText().find("Profile Wiz: Name=Backyard, Camera=Simulator, Mount=On-camera, AuxMount=None, "
                                  "AO=None, PixelSize=5.0, FocalLength=300, CalStep=500, LaunchDarks=1"),
              std::string::npos);
}

TEST_F(ProfileWizardTest, AnUntickedDarkLibraryIsNotAskedFor) {
    ProfileWizard::SetModalHook([&](ProfileWizard& w) {
        // No leading Next here: the command is run with false and the wizard opens on the camera
        // page, where ToFinish begins.
        ToFinish(w);
        w.ProfileNameField()->SetValue("Backyard");
        w.DarkLibraryBox()->SetValue(false);
        Next(w);
        return w.GetReturnCode();
    });
    bool darks = true;
    ASSERT_TRUE(RunProfileWizardCommand(nullptr, false, &darks));
    EXPECT_FALSE(darks);
    EXPECT_NE(DebugLogText().find("LaunchDarks=0"), std::string::npos);
}

TEST_F(ProfileWizardTest, ClosingEarlyCreatesNothingAndWritesNoKey) {
    int profiles = pAppConfig->ProfileCount();
    std::string store = StoreText();
    ProfileWizard w(nullptr, false);
    ToFinish(w);
    w.ProfileNameField()->SetValue("Backyard");
    // ShowModal blocks, so the close is queued beforehand and runs once the modal loop handles
    // events.
    w.CallAfter([&w] { w.Close(); });
    EXPECT_NE(w.ShowModal(), wxOK);
    EXPECT_EQ(pAppConfig->ProfileCount(), profiles);
    // Equal text proves that walking through the pages, mount probe included, left no key in the
    // file.
    EXPECT_EQ(StoreText(), store);
    // An id of 0 means that no profile has the name.
    EXPECT_EQ(pAppConfig->FindProfileId("Backyard"), 0);
}

TEST_F(ProfileWizardTest, FocalLengthIsTakenAsAWholeNumber) {
    ProfileWizard w(nullptr, false);
    w.FocalLengthSpin()->SetDigits(1);  // lets the spin hold the typed fraction
    w.FocalLengthSpin()->SetValue(299.7);
    wxSpinDoubleEvent ev(wxEVT_SPINCTRLDOUBLE, ProfileWizard::ID_FOCALLENGTH, 299.7);
    w.OnFocalLengthChange(ev);
    // The fraction is cut off, not rounded: 299.7 gives 299. Rounding would give 300, which is
    // also the starting value and could not be told from a handler that did nothing.
    EXPECT_EQ(w.Selections().focalLength, 299);
    EXPECT_DOUBLE_EQ(w.FocalLengthSpin()->GetValue(), 299);
}

TEST_F(ProfileWizardTest, DetectReadsThePixelSizeOfTheChosenCamera) {
    ProfileWizard w(nullptr, false);
    Choose(w, "Simulator");
    wxCommandEvent ev(wxEVT_BUTTON, ProfileWizard::ID_DETECT);
    w.OnDetectPixelSize(ev);
    EXPECT_EQ(w.StatusText(), "");
    // The stored selection and the control must agree after detection, whatever size the simulator
    // reports.
    EXPECT_DOUBLE_EQ(w.Selections().pixelSize, w.PixelSizeSpin()->GetValue());
    // Detection connects the camera only for the reading, so it must also have let go of it
    // without a logged failure.
    EXPECT_EQ(DebugLogText().find("Camera disconnect failed!"), std::string::npos);
}

namespace {

// Records the message boxes the wizard shows.
class BoxRecorder : public AppServices {
public:
    // Puts itself in place of the current services and keeps the former ones; the destructor puts
    // them back, so recorders must end in the reverse order of their creation.
    BoxRecorder() : m_prev(RegisterServices(this)) {}
    ~BoxRecorder() override { RegisterServices(m_prev); }
    // Answers at once as if OK had been pressed; a real box would wait for a user and hang the
    // test.
    int ShowMessageBox(const wxString& message, const wxString& caption, long, wxWindow*, int, int) override {
        boxes.push_back((caption + ": " + message).ToStdString());
        return wxOK;
    }
    std::vector<std::string> boxes;

private:
    AppServices* m_prev;
};

}  // namespace

TEST_F(ProfileWizardTest, DetectReportsACameraThatDoesNotConnectAndKeepsThePixelSize) {
    // Declared before the wizard so that it is destroyed after it and covers the wizard's whole
    // life.
    BoxRecorder recorder;
    ProfileWizard w(nullptr, false);
    Choose(w, "Fishcamp Starfish");
    wxCommandEvent ev(wxEVT_BUTTON, ProfileWizard::ID_DETECT);
    w.OnDetectPixelSize(ev);
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0], "Detect Pixel Size: Could not connect to camera");
    // A failed detection leaves the starting value of 5.0 in place, and the failure is told in the
    // box alone, not in the status bar.
    EXPECT_DOUBLE_EQ(w.Selections().pixelSize, 5.0);
    EXPECT_EQ(w.StatusText(), "");
}
