// The simulated AO unit: registration with the simulated sky, the alert with
// another camera, the image shift of its steps and the time they take.
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

#include "cameras/sim_params.h"
#include "cameras/sim_sky.h"
#include "cameras/stepguider_simulator.h"
#include "core/vez_clock.h"
#include "support/alert_recorder.h"
#include "support/stub_camera.h"
#include "support/test_env.h"

namespace {

// Members are initialised in the order of declaration, so data has to stand before frame, which
// takes its pointer. A copy would still point at the original's pixels.
struct Frame {
    std::vector<unsigned short> data = std::vector<unsigned short>(752 * 580, 0);
    SimFrame frame{data.data(), 752, 580};
};

// Intensity-weighted centroid in a window of radius 5 around (x, y).
GuidePoint Centroid(const Frame& f, double x, double y) {
    // The window covers 11 x 11 pixels around the truncated position. Without light in it the
    // result is NaN, which fails EXPECT_NEAR.
    double sx = 0, sy = 0, s = 0;
    for (int j = int(y) - 5; j <= int(y) + 5; j++) {
        for (int i = int(x) - 5; i <= int(x) + 5; i++) {
            if (i < 0 || j < 0 || i >= 752 || j >= 580) continue;
            const double v = f.data[i + j * 752];
            sx += v * i;
            sy += v * j;
            s += v;
        }
    }
    return GuidePoint(sx / s, sy / s);
}

class StepGuiderSimulatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        vez::test::StartDebugLog();
        SimCamParameters p;
        p.use_pe = false;
        p.dec_drift_rate = 0.0;
        p.seeing_scale = 0.0;
        p.noise_multiplier = 0.0;
        p.dec_backlash = 0.0;
        p.cam_angle = 0.0;
        p.nr_hot_pixels = 0;
        SimCamParameters::Set(p);
    }
    void TearDown() override {
        // pCamera may point at a camera local to the test body, which is gone by now.
        pCamera = nullptr;
        SimCamParameters::Set(SimCamParameters());
    }
    ManualClock clock;
    ScopedClock useClock{&clock};
    vez::test::AlertRecorder alerts;
};

TEST_F(StepGuiderSimulatorTest, WithAnotherCameraConnectAlertsAndStaysConnected) {
    vez::test::StubCamera camera;
    camera.CameraName = "Other";
    for (GuideCamera* cam : {static_cast<GuideCamera*>(nullptr), static_cast<GuideCamera*>(&camera)}) {
        pCamera = cam;
        alerts.alerts.clear();
        // Created anew in each round and destroyed while still connected, which the check after
        // the loop relies on.
        StepGuiderSimulator ao;
        // False means success: the alert is only a warning, and the unit is connected and
        // registered all the same.
        EXPECT_FALSE(ao.Connect());
        EXPECT_TRUE(ao.IsConnected());
        ASSERT_EQ(alerts.alerts.size(), 1u);
        EXPECT_EQ(alerts.alerts[0],
                  "The AO Simulator only works with the Camera Simulator. You should either disconnect the AO "
                  "Simulator or connect the Camera Simulator.");
        EXPECT_EQ(alerts.icons[0], wxICON_WARNING);
        EXPECT_EQ(SimCamParameters::Get().pConnectedAoSimulator, &ao);
    }
    // The unit deleted while connected left the sky.
    EXPECT_EQ(SimCamParameters::Get().pConnectedAoSimulator, nullptr);

    // The name decides: the same stub camera raises no alert once it is called Simulator.
    camera.CameraName = "Simulator";
    pCamera = &camera;
    alerts.alerts.clear();
    StepGuiderSimulator ao;
    EXPECT_FALSE(ao.Connect());
    EXPECT_TRUE(alerts.alerts.empty());
}

TEST_F(StepGuiderSimulatorTest, StepsShiftTheStarsAndTakeFiveMillisecondsEach) {
    SimCamState sky;
    sky.Initialize();
    StepGuiderSimulator ao;
    EXPECT_EQ(ao.DeviceName(), "AO-Simulator");
    EXPECT_EQ(ao.AoMaxPosition(), wxPoint(45, 45));
    ASSERT_FALSE(ao.Connect());
    EXPECT_EQ(ao.AoPosition(), wxPoint(0, 0));
    EXPECT_EQ(ao.SimStepsRight(), 0);
    EXPECT_EQ(ao.SimStepsUp(), 0);
    EXPECT_NE(vez::test::DebugLogText().find("AO Simulator Connected"), std::string::npos);

    Frame before, after;
    sky.RenderFrame(before.frame, wxRect(0, 0, 752, 580), 1000, false);
    const int64_t start = clock.MonotonicMs();
    MoveOutcome out;
    ASSERT_EQ(ao.Move(RIGHT, 10, true, &out), Mount::MOVE_SUCCEEDED);
    // 10 steps x 5 ms, spent on the manual clock, so the figure is exact.
    EXPECT_EQ(clock.MonotonicMs() - start, 50);
    EXPECT_EQ(ao.SimStepsRight(), 10);
    sky.RenderFrame(after.frame, wxRect(0, 0, 752, 580), 1000, false);

    int checked = 0;
    const std::vector<SimStar> stars = sky.Stars();
    for (const SimStar& s : stars) {
        // The star's pixel stays between columns 26 and 726 and rows 30 and 550, and the gap of 14
        // pixels keeps other stars out of the centroid window.
        bool alone = std::fabs(s.x) < 350 && std::fabs(s.y) < 260;
        for (const SimStar& o : stars)
            if (&o != &s && std::hypot(o.x - s.x, o.y - s.y) < 14.0) alone = false;
        if (!alone) continue;
        GuidePoint a = Centroid(before, s.x + 376, s.y + 290);
        // Ten steps shift the image by one pixel in all, as hypot(0.819, 0.574) is 1.0, so one
        // step is 0.1 pixel. The window is placed at the expected new position, so that it stays
        // around the star.
        GuidePoint b = Centroid(after, a.X + 0.819, a.Y + 0.574);
        EXPECT_NEAR(b.X - a.X, 0.819, 0.01);
        EXPECT_NEAR(b.Y - a.Y, 0.574, 0.01);
        checked++;
    }
    EXPECT_GE(checked, 5);

    // Up and down count on the other axis; the limit stops the unit at 44.
    ao.Move(UP, 50, true, &out);
    // The unit stops one step below the AoMaxPosition of 45, and amountMoved reports the steps
    // made, not the 50 asked for.
    EXPECT_EQ(out.amountMoved, 44);
    EXPECT_EQ(ao.SimStepsUp(), 44);
    // Moves are relative: 44 - 4 = 40 up, then 10 - 3 = 7 right.
    ao.Move(DOWN, 4, true, &out);
    EXPECT_EQ(ao.SimStepsUp(), 40);
    ao.Move(LEFT, 3, true, &out);
    EXPECT_EQ(ao.SimStepsRight(), 7);
    EXPECT_EQ(ao.AoPosition(), wxPoint(7, 40));
}

TEST_F(StepGuiderSimulatorTest, OnlyTheRegisteredUnitUnregistersAndConnectStartsAtTheCentre) {
    StepGuiderSimulator first, second;
    ASSERT_FALSE(first.Connect());
    MoveOutcome out;
    // Moves the unit off centre, so that the reset by the later Connect can be seen.
    first.Move(RIGHT, 5, true, &out);
    // The last unit to connect takes over the registration, so first's Disconnect must neither
    // clear it nor log a disconnection.
    ASSERT_FALSE(second.Connect());
    EXPECT_EQ(SimCamParameters::Get().pConnectedAoSimulator, &second);
    ASSERT_FALSE(first.Disconnect());
    EXPECT_EQ(SimCamParameters::Get().pConnectedAoSimulator, &second);
    EXPECT_EQ(vez::test::DebugLogText().find("AO Simulator Disconnected"), std::string::npos);

    // Connecting again forgets the old position.
    ASSERT_FALSE(first.Connect());
    EXPECT_EQ(first.AoPosition(), wxPoint(0, 0));
    EXPECT_EQ(first.SimStepsRight(), 0);
    ASSERT_FALSE(first.Disconnect());
    EXPECT_EQ(SimCamParameters::Get().pConnectedAoSimulator, nullptr);
    EXPECT_NE(vez::test::DebugLogText().find("AO Simulator Disconnected"), std::string::npos);
    // first had replaced second, so second is no longer registered; its Disconnect still succeeds.
    EXPECT_FALSE(second.Disconnect());
    EXPECT_EQ(SimCamParameters::Get().pConnectedAoSimulator, nullptr);
}

}  // namespace
