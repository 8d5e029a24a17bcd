// The trained comet rate and the training status texts.
#include <gtest/gtest.h>

#include "tools/comet_rate.h"

// Checks the arithmetic and wording behind comet training without opening a window. The rate is
// lock displacement divided by elapsed hours, and input that cannot give a rate must leave the
// caller's value untouched.
TEST(CometRate, LockMovementOverElapsedTime) {
    GuidePoint rate(7.0, 7.0);
    // Thirty minutes is half an hour, so +12 px becomes 24 px/hr and -6 px becomes -12 px/hr.
    ASSERT_TRUE(CometTrainedRate(GuidePoint(100, 100), GuidePoint(112, 94), 30 * 60 * 1000, &rate));
    EXPECT_NEAR(24.0, rate.X, 1e-9);
    EXPECT_NEAR(-12.0, rate.Y, 1e-9);
    ASSERT_TRUE(CometTrainedRate(GuidePoint(100, 100), GuidePoint(100, 100), 1, &rate));
    EXPECT_EQ(0.0, rate.X);
}

TEST(CometRate, NoRateWithoutTimeOrPoints) {
    const GuidePoint valid(100, 100);
    struct Case {
        GuidePoint start, now;
        int64_t ms;
    } cases[] = {{valid, valid, 0}, {valid, valid, -5}, {GuidePoint(), valid, 1000}, {valid, GuidePoint(), 1000}};
    for (const Case& c : cases) {
        GuidePoint rate(3.0, 4.0);
        EXPECT_FALSE(CometTrainedRate(c.start, c.now, c.ms, &rate));
        // A refused call must not write to the output; a default-built GuidePoint counts as no
        // point.
        EXPECT_EQ(3.0, rate.X);
        EXPECT_EQ(4.0, rate.Y);
    }
}

TEST(CometRate, StatusTexts) {
    // Milliseconds are cut to whole seconds, not rounded: 5900 gives 5. Negative time shows as 0.
    EXPECT_EQ(0u, CometStatusText(true, 5900).find("Training, elapsed time 5s.\n"));
    EXPECT_EQ(0u, CometStatusText(true, 3725000).find("Training, elapsed time 3725s.\n"));
    EXPECT_EQ(0u, CometStatusText(true, -10).find("Training, elapsed time 0s.\n"));
    EXPECT_NE(wxString::npos, CometStatusText(true, 0).find("click Stop to complete training."));
    EXPECT_EQ(0u, CometStatusText(false, 5900).find("Center the comet in the imaging camera.\n"));
    EXPECT_EQ("Comet Tracking", CometTitle(false, false));
    EXPECT_EQ("Comet Tracking - Active", CometTitle(false, true));
    EXPECT_EQ("Comet Tracking - Training Active", CometTitle(true, true));
}
