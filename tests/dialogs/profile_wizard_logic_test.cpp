// The new-profile wizard's computations without a window: the page order,
// the page checks, the starter parameters and the profile it creates.
#include "dialogs/profile_wizard_logic.h"

#include <gtest/gtest.h>

#include "core/configuration.h"
#include "core/guidinglog.h"
#include "support/test_env.h"
#include "tools/calstep_calc.h"

using vez::test::DebugLogText;

namespace {

// The wizard's decisions are called here as plain functions on a WizardSelections value, with no
// window built. The page order and starter values depend on their arguments alone and use no
// fixture; the name check, profile creation and mount probe work on the configuration that the
// fixture puts in pAppConfig. Creation is judged by what it leaves behind: the keys in the profile
// branch, the profile count and the line in the debug log.
class WizardLogicTest : public ::testing::Test {
protected:
    void SetUp() override {
        vez::test::StartDebugLog();
        pAppConfig = new AppConfig("VEZGuidingV2", 1);
        pAppConfig->SetupCurrentProfile();
    }
    // A complete set of answers that passes the page checks. The aux mount and AO unit keep their
    // initial values, which are stored as "None".
    static WizardSelections Chosen() {
        WizardSelections sel = InitialWizardSelections();
        sel.camera = "Simulator";
        sel.mount = "On-camera";
        sel.profileName = "Backyard";
        return sel;
    }
};

}  // namespace

TEST(WizardPages, NextAndBackClampAndPassOverTheAuxPageOfAPointingMount) {
    // The arguments are the current page, the step (-1 back, 0 stay, 1 next) and whether the mount
    // reports pointing. Steps beyond either end stay on the end page.
    EXPECT_EQ(WizardTargetPage(PAGE_INTRODUCTION, -1, false), PAGE_INTRODUCTION);
    EXPECT_EQ(WizardTargetPage(PAGE_CAMERA, 0, false), PAGE_CAMERA);
    EXPECT_EQ(WizardTargetPage(PAGE_MOUNT, 1, false), PAGE_AUX_MOUNT);
    EXPECT_EQ(WizardTargetPage(PAGE_MOUNT, 1, true), PAGE_AO);
    // The aux page is passed over in both directions; otherwise Back from the AO page would land
    // on a page that Next had never shown.
    EXPECT_EQ(WizardTargetPage(PAGE_AO, -1, true), PAGE_MOUNT);
    EXPECT_EQ(WizardTargetPage(PAGE_AO, -1, false), PAGE_AUX_MOUNT);
    EXPECT_EQ(WizardTargetPage(PAGE_FINISH, 1, false), PAGE_DONE);
    EXPECT_EQ(WizardTargetPage(PAGE_DONE, 1, false), PAGE_DONE);
}

TEST(WizardStarterValues, StepAndMinimumMoveOfTheWorkedOptics) {
    struct Case {
        double pixelSize;
        int focalLength;
        double scale;
        double minMove;
        int step;
    };
    // The image scale is 206.265 times the pixel size over the focal length, so 5.0 and 300 give
    // 3.4377. A coarser scale goes with a longer calibration step and a smaller minimum move: 5.95
    // has 850 and 0.1775, while 0.4538 has 100 and 0.4926.
    const Case cases[] = {
        {5.0, 300, 3.4377, 0.1965, 500},
        {3.75, 130, 5.95, 0.1775, 850},
        {2.2, 1000, 0.4538, 0.4926, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.focalLength);
        EXPECT_NEAR(CalcImageScale(c.pixelSize, c.focalLength), c.scale, 5e-3);
        EXPECT_NEAR(WizardMinMove(c.pixelSize, c.focalLength), c.minMove, 5e-5);
        // WizardCalibrationStep takes the focal length first, the other two functions the pixel
        // size first. Both are numbers, so the compiler accepts a swap.
        EXPECT_EQ(WizardCalibrationStep(c.focalLength, c.pixelSize), c.step);
    }
}

TEST_F(WizardLogicTest, PageChecksRefuseMissingChoicesAndTakenNames) {
    const wxString cameraMsg = "Please specify camera type, guider focal length, and guide camera pixel size";
    // One set of selections is carried through the whole test and changed a field at a time, so
    // each check relies on the values set before it.
    WizardSelections sel = InitialWizardSelections();
    EXPECT_EQ(WizardPageProblem(PAGE_CAMERA, 1, sel, *pAppConfig), cameraMsg);
    sel.camera = "None";
    EXPECT_EQ(WizardPageProblem(PAGE_CAMERA, 1, sel, *pAppConfig), cameraMsg);
    sel.camera = "Simulator";
    sel.pixelSize = 0.0;
    EXPECT_EQ(WizardPageProblem(PAGE_CAMERA, 1, sel, *pAppConfig), cameraMsg);
    // The pixel size is still 0 here: going back is never held up by an unfinished camera page.
    EXPECT_EQ(WizardPageProblem(PAGE_CAMERA, -1, sel, *pAppConfig), "");
    sel.pixelSize = 5.0;
    EXPECT_EQ(WizardPageProblem(PAGE_CAMERA, 1, sel, *pAppConfig), "");

    EXPECT_EQ(WizardPageProblem(PAGE_MOUNT, 1, sel, *pAppConfig),
              "Please select a mount type to handle guider commands");
    sel.mount = "None";
    EXPECT_EQ(WizardPageProblem(PAGE_MOUNT, 1, sel, *pAppConfig),
              "Please select a mount type to handle guider commands");
    // No aux mount has been chosen, and that is accepted because the page is optional.
    EXPECT_EQ(WizardPageProblem(PAGE_AUX_MOUNT, 1, sel, *pAppConfig), "");

    EXPECT_EQ(WizardPageProblem(PAGE_FINISH, 1, sel, *pAppConfig), "Please specify a name for the profile.");
    // Differs from the existing name in case at most, which is enough for a refusal.
    sel.profileName = "MY EQUIPMENT";
    EXPECT_EQ(WizardPageProblem(PAGE_FINISH, 1, sel, *pAppConfig),
              "There is already a profile with that name. Please choose a different name.");
    sel.profileName = "Backyard";
    EXPECT_EQ(WizardPageProblem(PAGE_FINISH, 1, sel, *pAppConfig), "");
}

TEST_F(WizardLogicTest, CreatesTheProfileWithDevicesOpticsAndStarterParameters) {
    WizardSelections sel = Chosen();
    wxString error;
    // The function returns true on failure and fills in the error text, so false is the good
    // result.
    ASSERT_FALSE(CreateWizardProfile(*pAppConfig, sel, &error));
    EXPECT_EQ(pAppConfig->CurrentProfileName(), "Backyard");
    // Creation also switches to the new profile, so this branch now reads its keys, not those of
    // the profile from SetUp.
    ConfigBranch& p = pAppConfig->ProfileBranch;
    EXPECT_EQ(p.GetString("/camera/LastMenuChoice", ""), "Simulator");
    EXPECT_EQ(p.GetString("/scope/LastMenuChoice", ""), "On-camera");
    EXPECT_EQ(p.GetString("/scope/LastAuxMenuChoice", ""), "None");
    EXPECT_EQ(p.GetString("/stepguider/LastMenuChoice", ""), "None");
    EXPECT_EQ(p.GetInt("/frame/focalLength", 0), 300);
    EXPECT_DOUBLE_EQ(p.GetDouble("/camera/pixelsize", 0), 5.0);
    EXPECT_EQ(p.GetInt("/scope/CalibrationDuration", 0), 500);
    EXPECT_NEAR(p.GetDouble("/scope/GuideAlgorithm/X/Hysteresis/minMove", 0), 0.1965, 5e-5);
    EXPECT_NEAR(p.GetDouble("/scope/GuideAlgorithm/Y/ResistSwitch/minMove", 0), 0.1965, 5e-5);
    EXPECT_TRUE(gGuidingLog.Enabled());
    EXPECT_NE(DebugLogText().find("Profile Wiz: Name=Backyard, Camera=Simulator, Mount=On-camera, AuxMount=None, "
                                  "AO=None, PixelSize=5.0, FocalLength=300, CalStep=500, LaunchDarks=1"),
              std::string::npos);
    // The profile it was on keeps its settings.
    EXPECT_EQ(pAppConfig->ProfileCount(), 2);
}

TEST_F(WizardLogicTest, LogLineCarriesThePixelSizeWithOneDecimal) {
    WizardSelections sel = Chosen();
    // With one decimal 3.75 is logged as 3.8. It is chosen because 5.0 would look the same however
    // the digits were cut.
    sel.pixelSize = 3.75;
    sel.focalLength = 130;
    sel.buildDarkLibrary = false;
    wxString error;
    ASSERT_FALSE(CreateWizardProfile(*pAppConfig, sel, &error));
    EXPECT_NE(DebugLogText().find("PixelSize=3.8, FocalLength=130, CalStep=850, LaunchDarks=0"), std::string::npos);
}

TEST_F(WizardLogicTest, TheMountProbeTellsPointingAndWritesNothing) {
    // Taken before the probes, since asking a mount about pointing must not leave its choice in
    // the profile.
    std::string before = vez::test::ReadFileText(pAppConfig->Store()->FilePath());
    EXPECT_FALSE(MountChoiceReportsPointing("On-camera"));
    EXPECT_FALSE(MountChoiceReportsPointing("None"));
    // An empty choice, as before anything is selected, is answered like "None".
    EXPECT_FALSE(MountChoiceReportsPointing(""));
    EXPECT_EQ(vez::test::ReadFileText(pAppConfig->Store()->FilePath()), before);
    // The profile branch must still be attached to its store after the probes, or later reads and
    // writes would have nothing to work on.
    EXPECT_NE(pAppConfig->ProfileBranch.m_pConfig, nullptr);
}
