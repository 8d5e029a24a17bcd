/*
 * Checks how the static position query combines the global rotator, its connection state and the
 * reversed flag, and that the flag is kept in the profile. A minimal rotator with a fixed angle
 * stands behind the global pointer, so the expected values follow from its state alone.
 */
#include "mount/rotator.h"

#include <gtest/gtest.h>

#include "core/configuration.h"
#include "support/test_env.h"

namespace {

class SimpleRotator : public Rotator {
public:
    wxString DeviceName() const override { return "Simple"; }
    double ReadAngle() override { return 30.0; }
};

class RotatorTest : public ::testing::Test {
protected:
    void SetUp() override { pAppConfig = new AppConfig("VEZGuidingV2", 1); }
    // The rotator is a local of the test body and no longer exists at this point.
    void TearDown() override { pRotatorDevice = nullptr; }
};

}  // namespace

TEST_F(RotatorTest, CurrentPositionNeedsAConnectedRotator) {
    EXPECT_EQ(Rotator::CurrentPosition(), Rotator::POSITION_UNKNOWN);
    SimpleRotator rotator;
    rotator.SetReversed(true);
    pRotatorDevice = &rotator;
    // A rotator is set but not connected, so the unknown marker comes back with its sign unchanged
    // although reversing is on.
    EXPECT_EQ(Rotator::CurrentPosition(), -888.0);
    rotator.Connect();
    EXPECT_EQ(Rotator::CurrentPosition(), -30.0);
    rotator.SetReversed(false);
    EXPECT_EQ(Rotator::CurrentPosition(), 30.0);
    rotator.Disconnect();
    EXPECT_EQ(Rotator::CurrentPosition(), -888.0);
}

TEST_F(RotatorTest, ReversedFlagLivesInTheProfile) {
    {
        SimpleRotator rotator;
        EXPECT_FALSE(rotator.GetReversed());
        rotator.SetReversed(true);
        EXPECT_TRUE(pAppConfig->ProfileBranch.GetBoolean("/rotator/isReversed", false));
    }
    // A second object reads the flag that the first one left in the profile.
    SimpleRotator again;
    EXPECT_TRUE(again.GetReversed());
}
