// The main road on a display, driven by the test: the simulator camera and
// the mount on its guide port connected through the equipment dialog, loop,
// auto-select a star, calibrate and guide.
#include <cmath>
#include <gtest/gtest.h>

#include "app/myframe.h"
#include "cameras/camera.h"
#include "cameras/sim_params.h"
#include "core/app_services.h"
#include "core/calibration_data.h"
#include "dialogs/gear_dialog.h"
#include "guiding/guider.h"
#include "mount/mount.h"
#include "mount/mount_services.h"
#include "server/server_state_source.h"
#include "main_window_fixture.h"

namespace {

using vez::test::DebugLogText;
using vez::test::Occurrences;
using vez::test::PumpUntil;

constexpr double kPi = 3.14159265358979323846;

// The difference of two angles in degrees, folded into -180..180.
double AngleDiffDeg(double radians, double degrees) {
    double d = std::fmod(radians * 180.0 / kPi - degrees, 360.0);
    if (d > 180.0) d -= 360.0;
    if (d < -180.0) d += 360.0;
    return d;
}

class MainRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        vez::test::FreshStore();
        pAppConfig->ProfileBranch.PutString("/camera/LastMenuChoice", "Simulator");
        pAppConfig->ProfileBranch.PutString("/scope/LastMenuChoice", "On-camera");
        SimCamParameters::Set(SimCamParameters());
        vez::test::ShowMainWindow();
    }
    void TearDown() override {
        if (pFrame) pFrame->Close(true);
        PumpUntil([] { return wxTopLevelWindows.IsEmpty(); }, 5000);
        EXPECT_TRUE(wxTopLevelWindows.IsEmpty());
    }
};

TEST_F(MainRoadTest, LoopSelectCalibrateAndGuideWithTheSimulator) {
    ASSERT_NE(pFrame->pGearDialog, nullptr);
    wxString error;
    ASSERT_FALSE(pFrame->pGearDialog->ConnectEverything(&error)) << error;
    ASSERT_NE(pCamera, nullptr);
    ASSERT_NE(pMount, nullptr);
    ASSERT_TRUE(pCamera->DeviceConnected);
    ASSERT_TRUE(pMount->IsConnected());
    EXPECT_FALSE(pMount->IsCalibrated());

    ASSERT_TRUE(pFrame->SelectExposureDuration(500));
    ASSERT_FALSE(pFrame->BeginLooping());
    Guider* guider = pFrame->pGuider;
    ASSERT_TRUE(PumpUntil([] { return pFrame->FrameCounter() >= 2; }, 5000));
    ASSERT_FALSE(guider->AutoSelect());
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
