// The simulated rotator: only beside the simulator camera, reporting its
// camera angle whatever the side of the pier.
#include "cameras/rotator_simulator.h"

#include <gtest/gtest.h>

#include "cameras/cam_simulator.h"
#include "cameras/sim_params.h"
#include "core/configuration.h"
#include "support/alert_recorder.h"
#include "support/stub_camera.h"
#include "support/test_env.h"

namespace {

class RotatorSimulatorTest : public ::testing::Test {
protected:
    // Both tests start with the simulator turned to 15 degrees, the angle the rotator is expected
    // to report.
    void SetUp() override {
        pAppConfig = new AppConfig("VEZGuidingV2", 1);
        pAppConfig->SetupCurrentProfile();
        SimCamParameters params;
        params.cam_angle = 15.0;
        SimCamParameters::Set(params);
    }
    // The tests leave these pointers aimed at objects on the test body's stack, which are gone by
    // now, so both are cleared before anything else can use them.
    void TearDown() override {
        pCamera = nullptr;
        pRotatorDevice = nullptr;
        SimCamParameters::Set(SimCamParameters());
    }
    vez::test::AlertRecorder alerts;
};

}  // namespace

// Connect and Disconnect return true on failure, so EXPECT_TRUE marks the refused attempts.
TEST_F(RotatorSimulatorTest, ConnectsOnlyBesideTheSimulatorCamera) {
    RotatorSimulator rotator;
    EXPECT_EQ(rotator.DeviceName(), "Simulator");
    const char kAlert[] =
        "The Rotator Simulator only works with the Camera Simulator. You must either disconnect the Rotator Simulator "
        "or connect the Camera Simulator.";
    // No camera, then another camera.
    EXPECT_TRUE(rotator.Connect());
    vez::test::StubCamera other;
    other.CameraName = "Other";
    pCamera = &other;
    EXPECT_TRUE(rotator.Connect());
    EXPECT_FALSE(rotator.IsConnected());
    // One alert for each refusal: index 0 is for the missing camera, index 1 for the wrong one.
    ASSERT_EQ(alerts.alerts.size(), 2u);
    EXPECT_EQ(alerts.alerts[1], kAlert);
    EXPECT_EQ(alerts.icons[1], wxICON_WARNING);

    Camera_SimClass sim;
    pCamera = &sim;
    EXPECT_FALSE(rotator.Connect());
    EXPECT_TRUE(rotator.IsConnected());
    EXPECT_FALSE(rotator.Disconnect());
    EXPECT_FALSE(rotator.IsConnected());
}

TEST_F(RotatorSimulatorTest, ReportsTheCameraAngleOnEitherSideOfThePier) {
    Camera_SimClass sim;
    pCamera = &sim;
    RotatorSimulator rotator;
    ASSERT_FALSE(rotator.Connect());
    // The static CurrentPosition has no object of its own, so the global device has to be set
    // before it is asked.
    pRotatorDevice = &rotator;
    EXPECT_EQ(Rotator::CurrentPosition(), 15.0);
    sim.FlipPierSide();
    EXPECT_EQ(SimCamParameters::Get().pier_side, 1);
    EXPECT_EQ(Rotator::CurrentPosition(), 15.0);
    // Reversing only changes the sign: 15 becomes -15 and is not wrapped to 345.
    rotator.SetReversed(true);
    EXPECT_EQ(Rotator::CurrentPosition(), -15.0);
    // Single precision, as the device reports it.
    SimCamParameters params = SimCamParameters::Get();
    params.cam_angle = 0.1;
    SimCamParameters::Set(params);
    // 0.1f widened to double is about 0.1000000015, so a comparison with plain 0.1 would fail.
    EXPECT_EQ(rotator.ReadAngle(), static_cast<double>(0.1f));
}
