// The main road with the simulated AO unit in front of the mount on the
// camera's guide port: the equipment dialog connects all three, guiding
// calibrates the unit, then the mount, then guides through the unit.
#include <gtest/gtest.h>

#include "app/myframe.h"
#include "cameras/camera.h"
#include "cameras/sim_params.h"
#include "core/calibration_data.h"
#include "dialogs/gear_dialog.h"
#include "guiding/guider.h"
#include "mount/mount.h"
#include "mount/stepguider.h"
#include "road_fixture.h"

namespace {

using namespace vez::test;

class AoRoadTest : public RoadTest {
protected:
    void Configure(ConfigBranch& profile) override {
        profile.PutString("/stepguider/LastMenuChoice", "Simulator");
        // A still sky: the unit's steps and the mount's pulses are all that move the star.
        profile.PutBoolean("/SimCam/use_pe", false);
        profile.PutDouble("/SimCam/dec_drift", 0.0);
        profile.PutDouble("/SimCam/seeing_scale", 0.0);
        // With a still sky a hot pixel looks like a star that never moves.
        profile.PutInt("/SimCam/nr_hot_pixels", 0);
    }
    void TearDown() override {
        RoadTest::TearDown();
        SimCamParameters::Set(SimCamParameters());
    }
};

TEST_F(AoRoadTest, CalibratesTheUnitThenTheMountAndGuidesThroughTheUnit) {
    ASSERT_NE(pFrame->pGearDialog, nullptr);
    wxString error;
    ASSERT_FALSE(pFrame->pGearDialog->ConnectEverything(&error)) << error;
    StepGuider* ao = dynamic_cast<StepGuider*>(pMount);
    ASSERT_NE(ao, nullptr);
    ASSERT_NE(pSecondaryMount, nullptr);
    ASSERT_TRUE(ao->IsConnected());
    ASSERT_TRUE(pSecondaryMount->IsConnected());
    EXPECT_EQ(SimCamParameters::Get().pConnectedAoSimulator, dynamic_cast<SimAoUnit*>(ao));

    ASSERT_NO_FATAL_FAILURE(LoopOnAStar());
    Guider* guider = pFrame->pGuider;

    ASSERT_FALSE(pFrame->StartGuiding());
    ASSERT_TRUE(PumpUntil([&] { return guider->IsGuidingState() || !pFrame->CaptureActive; }, 90000))
        << "guider state " << guider->CurrentState() << ", AO state " << ao->CalibrationState();
    ASSERT_TRUE(guider->IsGuidingState());
    ASSERT_TRUE(ao->IsCalibrated());
    ASSERT_TRUE(pSecondaryMount->IsCalibrated());
    {
        // The unit was calibrated before the mount.
        const std::string log = DebugLogText();
        const size_t aoDone = log.find("Calibration Complete");
        ASSERT_NE(aoDone, std::string::npos);
        EXPECT_GT(Occurrences(log, "stepguider calibration move", 0), 0);
        const size_t mountLeg = log.find("Falling Through to state GO_EAST");
        EXPECT_NE(mountLeg, std::string::npos);
        EXPECT_GT(mountLeg, aoDone);
    }

    // Guide steps go to the unit, performed on the GUI thread.
    const size_t mark = DebugLogText().size();
    ASSERT_TRUE(PumpUntil([&] { return Occurrences(DebugLogText(), "Sending move to myFrame", mark) >= 10; }, 30000));
    EXPECT_TRUE(guider->IsGuidingState());
    EXPECT_EQ(Occurrences(DebugLogText(), "Move failed", mark), 0);

    pFrame->StopCapturing();
    ASSERT_TRUE(PumpUntil([] { return !pFrame->CaptureActive; }, 5000));

    CalibrationData cal;
    ASSERT_TRUE(ao->ReadLastCalibration(&cal));
    EXPECT_NEAR(AngleDiffDeg(cal.xAngle, 35.0), 0.0, 5.0) << cal.xAngle * 180.0 / kPi;
    EXPECT_NEAR(AngleDiffDeg(cal.yAngle, 125.0), 0.0, 5.0) << cal.yAngle * 180.0 / kPi;
    EXPECT_NEAR(cal.xRate, 0.1, 0.01);
    EXPECT_NEAR(cal.yRate, 0.1, 0.01);
}

}  // namespace
