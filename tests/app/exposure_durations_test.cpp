/*
 * Checks the fixed table of exposure durations: its value and caption lists, the index of a
 * duration, and the way back from a caption to milliseconds. Values and captions share one order,
 * with automatic exposure, stored as -1, at index 0. The automatic caption is shared static state,
 * so the test that changes it puts the placeholder back at its end.
 */
#include <gtest/gtest.h>

#include "app/exposure_durations.h"
#include "support/test_env.h"

TEST(ExposureDurations, TableHoldsTheTwentyTwoChoicesInOrder) {
    // The list starts with other values, so the comparison also shows that the old contents are
    // replaced and not appended to.
    std::vector<int> values{1, 2, 3};
    ExposureDurationValues(&values);
    const std::vector<int> expected = {-1,   10,   20,   50,   100,  200,  500,  1000, 1500, 2000,  2500,
                                       3000, 3500, 4000, 4500, 5000, 6000, 7000, 8000, 9000, 10000, 15000};
    EXPECT_EQ(values, expected);

    wxArrayString labels;
    ExposureDurationLabels(&labels);
    ASSERT_EQ(labels.size(), 22u);
    EXPECT_EQ(labels[1], "0.01 s");
    EXPECT_EQ(labels[4], "0.1 s");
    EXPECT_EQ(labels[7], "1.0 s");
    EXPECT_EQ(labels[20], "10 s");
    EXPECT_EQ(labels[21], "15.0 s");
}

TEST(ExposureDurations, IndexOfADuration) {
    EXPECT_EQ(ExposureDurationIndex(1000), 7);
    EXPECT_EQ(ExposureDurationIndex(-1), 0);
    EXPECT_EQ(ExposureDurationIndex(15000), 21);
    // Here -1 means "not in the table". It differs from the duration -1 above, which is an entry
    // and has index 0.
    EXPECT_EQ(ExposureDurationIndex(12345), -1);
    EXPECT_EQ(ExposureDurationIndex(0), -1);
}

TEST(ExposureDurations, DurationForLabelComparesExactCaptions) {
    vez::test::StartDebugLog();
    ExposureDurations::SetAutoLabel("Auto");
    EXPECT_EQ(DurationForLabel("Auto"), -1);
    EXPECT_EQ(DurationForLabel("10 s"), 10000);
    EXPECT_EQ(DurationForLabel("2.5 s"), 2500);
    EXPECT_EQ(DurationForLabel("10.0 s"), 1000);  // not a caption of the table
    EXPECT_EQ(DurationForLabel("1,0 s"), 1000);
    EXPECT_NE(vez::test::DebugLogText().find("unexpected exposure selection: 1,0 s"), std::string::npos);
    ExposureDurations::SetAutoLabel(ExposureDurations::AutoPlaceholder);
    EXPECT_EQ(DurationForLabel("Auto"), 1000);
    EXPECT_EQ(DurationForLabel("Auto-placeholder"), -1);
}
