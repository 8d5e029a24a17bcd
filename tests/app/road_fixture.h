// What the road tests on a display share: a fresh store that chooses the
// simulator camera and the mount on its guide port, the main window shown,
// and at the end every window closed; and starting the loop on a star.
#pragma once

#include <cmath>
#include <gtest/gtest.h>

#include "app/myframe.h"
#include "cameras/sim_params.h"
#include "guiding/guider.h"
#include "main_window_fixture.h"

namespace vez::test {

constexpr double kPi = 3.14159265358979323846;

// The difference of two angles in degrees, folded into -180..180.
inline double AngleDiffDeg(double radians, double degrees) {
    double d = std::fmod(radians * 180.0 / kPi - degrees, 360.0);
    if (d > 180.0) d -= 360.0;
    if (d < -180.0) d += 360.0;
    return d;
}

class RoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        FreshStore();
        ConfigBranch& profile = pAppConfig->ProfileBranch;
        profile.PutString("/camera/LastMenuChoice", "Simulator");
        profile.PutString("/scope/LastMenuChoice", "On-camera");
        Configure(profile);
        SimCamParameters::Set(SimCamParameters());
        ShowMainWindow();
    }
    void TearDown() override {
        if (pFrame) pFrame->Close(true);
        PumpUntil([] { return wxTopLevelWindows.IsEmpty(); }, 5000);
        EXPECT_TRUE(wxTopLevelWindows.IsEmpty());
    }

    // More of the road's settings, stored before the window opens.
    virtual void Configure(ConfigBranch&) {}

    // Loops 500 ms exposures and, after two frames, auto-selects a star.
    void LoopOnAStar() {
        ASSERT_TRUE(pFrame->SelectExposureDuration(500));
        ASSERT_FALSE(pFrame->BeginLooping());
        ASSERT_TRUE(PumpUntil([] { return pFrame->FrameCounter() >= 2; }, 5000));
        ASSERT_FALSE(pFrame->pGuider->AutoSelect());
    }
};

}  // namespace vez::test
