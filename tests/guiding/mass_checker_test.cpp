/*
 * Checks the limits MassChecker puts around the median of its recent samples, and which samples
 * survive as time passes or the exposure changes.
 */
#include <gtest/gtest.h>

#include "core/vez_clock.h"
#include "guiding/mass_checker.h"

namespace {

TEST(MassChecker, LimitsAroundTheMedianAreInclusive) {
    ManualClock clock;
    ScopedClock use(&clock);
    MassChecker mc(15000);
    double limits[3] = {0, 0, 0};
    mc.AddSample(1000);
    mc.AddSample(1100);
    EXPECT_FALSE(mc.MassChanged(100000, 0.5, limits));  // two entries reject nothing
    mc.AddSample(900);
    // The median of 900, 1000 and 1100 is 1000, so 0.5 accepts 500 to 1500.
    EXPECT_FALSE(mc.MassChanged(1500, 0.5, limits));
    EXPECT_DOUBLE_EQ(500, limits[0]);
    EXPECT_DOUBLE_EQ(1000, limits[1]);
    EXPECT_DOUBLE_EQ(1500, limits[2]);
    EXPECT_TRUE(mc.MassChanged(1501, 0.5, limits));
    EXPECT_FALSE(mc.MassChanged(500, 0.5, limits));
    EXPECT_TRUE(mc.MassChanged(499.9, 0.5, limits));
}

TEST(MassChecker, EvenCountsUseTheUpperMedian) {
    MassChecker mc;
    for (double m : {400.0, 100.0, 300.0, 200.0}) mc.AddSample(m);
    double limits[3];
    // Sorted, the masses are 100, 200, 300, 400; the upper middle one is expected, not the average
    // 250.
    mc.MassChanged(300, 0.1, limits);
    EXPECT_DOUBLE_EQ(300, limits[1]);
}

TEST(MassChecker, OldEntriesAndOtherExposuresDropOut) {
    ManualClock clock;
    ScopedClock use(&clock);
    MassChecker mc(15000);  // keeps 30 s
    mc.SetExposureDuration(1000);
    mc.AddSample(1);
    clock.Advance(30000);
    mc.AddSample(2);  // exactly 30 s old stays
    EXPECT_EQ(2u, mc.Count());
    clock.Advance(1);
    // The first sample is now 30001 ms old and drops out, leaving 2 and 3.
    mc.AddSample(3);
    EXPECT_EQ(2u, mc.Count());
    // Repeating the current duration must keep the samples; only a different one empties them.
    mc.SetExposureDuration(1000);
    EXPECT_EQ(2u, mc.Count());
    mc.SetExposureDuration(2000);
    EXPECT_EQ(0u, mc.Count());
}

}  // namespace
