// The main road on a display, driven by the test: the simulator camera and
// the mount on its guide port connected through the equipment dialog, loop,
// auto-select a star, calibrate and guide.
#include <gtest/gtest.h>

#include "app/myframe.h"
#include "cameras/camera.h"
#include "core/app_services.h"
#include "core/calibration_data.h"
#include "dialogs/gear_dialog.h"
#include "guiding/guider.h"
#include "mount/mount.h"
#include "mount/mount_services.h"
#include "road_fixture.h"
#include "server/server_state_source.h"

namespace {

using namespace vez::test;

using MainRoadTest = RoadTest;

TEST_F(MainRoadTest, LoopSelectCalibrateAndGuideWithTheSimulator) {
    ASSERT_NE(pFrame->pGearDialog, nullptr);
    wxString error;
    ASSERT_FALSE(pFrame->pGearDialog->ConnectEverything(&error)) << error;
    ASSERT_NE(pCamera, nullptr);
    ASSERT_NE(pMount, nullptr);
    ASSERT_TRUE(pCamera->DeviceConnected);
    ASSERT_TRUE(pMount->IsConnected());
    EXPECT_FALSE(pMount->IsCalibrated());

    ASSERT_NO_FATAL_FAILURE(LoopOnAStar());
    Guider* guider = pFrame->pGuider;
    EXPECT_EQ(guider->CurrentState(), STATE_SELECTED);

    ASSERT_FALSE(pFrame->StartGuiding());
    ASSERT_TRUE(PumpUntil([&] { return guider->IsGuidingState() || !pFrame->CaptureActive; }, 40000))
        << "guider state " << guider->CurrentState();
    ASSERT_TRUE(guider->IsGuidingState());
    ASSERT_TRUE(pMount->IsCalibrated());

    // Each guide step from here is a normal move through MoveOffset on the
    // primary worker.
    const size_t mark = DebugLogText().size();
    ASSERT_TRUE(PumpUntil([&] { return Occurrences(DebugLogText(), "endpoint = (", mark) >= 30; }, 30000))
        << "guide steps " << Occurrences(DebugLogText(), "endpoint = (", mark);
    EXPECT_TRUE(guider->IsGuidingState());
    const std::string log = DebugLogText();
    const int steps = Occurrences(log, "endpoint = (", mark);
    EXPECT_GE(Occurrences(log, "Handling move in thread for scope", mark), steps);
    EXPECT_EQ(Occurrences(log, "Sending move to myFrame", mark), 0);
    EXPECT_EQ(Occurrences(log, "Move failed", mark), 0);

    // What the guide log, the mount's step record and the event server read
    // of the guider while it guides.
    EXPECT_TRUE(Services().IsGuiding());
    double x = 0, y = 0;
    Services().GuiderLockPosition(&x, &y);
    EXPECT_NEAR(x, guider->GetLockPosition().X, 1e-9);
    EXPECT_GT(x, 0.0);
    Services().GuiderStarPosition(&x, &y);
    EXPECT_GT(y, 0.0);
    GuideStepValues step = TheMountServices().CurrentStepValues();
    EXPECT_GT(step.starMass, 0.0);
    EXPECT_GT(step.starSNR, 0.0);
    EXPECT_GT(step.frameNumber, 0);
    EXPECT_GT(step.time, 0.0);
    EXPECT_EQ(ServerState().ExposedStateCode(), EXPOSED_GUIDING);
    EXPECT_TRUE(ServerState().HasGuider());

    pFrame->StopCapturing();
    ASSERT_TRUE(PumpUntil([] { return !pFrame->CaptureActive; }, 5000));

    CalibrationData cal;
    ASSERT_TRUE(pMount->ReadLastCalibration(&cal));
    EXPECT_NEAR(AngleDiffDeg(cal.xAngle, -165.0), 0.0, 5.0) << cal.xAngle * 180.0 / kPi;
    EXPECT_NEAR(AngleDiffDeg(cal.yAngle, 105.0), 0.0, 5.0) << cal.yAngle * 180.0 / kPi;
    EXPECT_NEAR(cal.xRate, 0.015, 0.003);
    EXPECT_NEAR(cal.yRate, 0.015, 0.003);
}

}  // namespace
