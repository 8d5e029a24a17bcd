// The nudge window's step table, the slider position of a stored step and
// where one click takes the lock position.
#include <gtest/gtest.h>

#include "tools/nudge_lock.h"

// Passes plain values through the nudge functions, with no window: an amount selects a step index,
// the index gives a label or a size, and a size with a direction gives the new position.
TEST(NudgeLock, StoredAmountSelectsTheMatchingStepOrTheFirst) {
    struct Case {
        double amount;
        int index;
    } cases[] = {{0.01, 0}, {0.1, 2}, {0.3, 3}, {0.29995, 3}, {0.30011, 0}, {0.25, 0}, {10.0, 6}, {-1.0, 0}, {1e9, 0}};
    // The match has a narrow tolerance: 0.29995 still counts as 0.3, but 0.30011 does not and gets
    // index 0, like other amounts that match no step.
    for (const Case& c : cases) EXPECT_EQ(c.index, StepIndexForAmount(c.amount)) << c.amount;
}

TEST(NudgeLock, StepLabelShowsTwoDecimals) {
    EXPECT_EQ("0.10 px", NudgeStepLabel(StepIndexForAmount(0.1)));
    EXPECT_EQ("0.01 px", NudgeStepLabel(0));
    EXPECT_EQ("0.03 px", NudgeStepLabel(1));
    EXPECT_EQ("10.00 px", NudgeStepLabel(6));
}

TEST(NudgeLock, EachDirectionMovesOneAxisWithYGrowingDownwards) {
    const GuidePoint lock(100.0, 100.0);
    struct Case {
        NudgeDirection dir;
        double x, y;
    } cases[] = {
        {NUDGE_UP, 100.0, 99.0}, {NUDGE_DOWN, 100.0, 101.0}, {NUDGE_LEFT, 99.0, 100.0}, {NUDGE_RIGHT, 101.0, 100.0}};
    for (const Case& c : cases) {
        // Index 4 is the 1 px step, so Up takes y from 100 to 99 and leaves x alone.
        GuidePoint p = NudgedPosition(lock, c.dir, NudgeStepSizes[4]);
        EXPECT_TRUE(p.IsValid());
        EXPECT_DOUBLE_EQ(c.x, p.X) << c.dir;
        EXPECT_DOUBLE_EQ(c.y, p.Y) << c.dir;
    }
}
