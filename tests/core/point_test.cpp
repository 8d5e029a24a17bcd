/*
 * Checks GuidePoint, a pair of coordinates with a validity flag, and the copying of calibration
 * records. Assign and the two-coordinate constructor make a point valid and Clear takes validity
 * away. Arithmetic that meets an invalid point raises an assertion, writes it to the debug log and
 * still computes from the coordinates the point holds.
 */
#include "core/point.h"

#include <cmath>
#include <gtest/gtest.h>

#include "core/calibration_data.h"
#include "support/test_env.h"

TEST(GuidePoint, ValidityAndDistance) {
    GuidePoint p;
    EXPECT_FALSE(p.IsValid());
    p.Assign(3, 4);
    EXPECT_TRUE(p.IsValid());
    EXPECT_DOUBLE_EQ(p.DistanceFromOrigin(), 5.0);

    // Clear drops the validity flag but leaves the coordinates, and a copy takes over the flag.
    p.Clear();
    EXPECT_FALSE(p.IsValid());
    EXPECT_EQ(p.X, 3.0);
    EXPECT_EQ(p.Y, 4.0);
    GuidePoint copy = p;
    EXPECT_FALSE(copy.IsValid());
}

TEST(GuidePoint, AnglesAndArithmetic) {
    GuidePoint a(2.5, -1.0);
    EXPECT_EQ(a.AngleTo(a), 0.0);
    EXPECT_DOUBLE_EQ(GuidePoint(0, 1).Angle(), M_PI / 2);
    // The full circle counts: a plain arctangent of y / x would give 0 here instead of pi.
    EXPECT_DOUBLE_EQ(GuidePoint(-1, 0).Angle(), M_PI);

    GuidePoint sum = GuidePoint(1, 2) + GuidePoint(3, 4);
    EXPECT_TRUE(sum.IsValid());
    EXPECT_EQ(sum.X, 4.0);
    EXPECT_EQ(sum.Y, 6.0);
    GuidePoint diff = sum - GuidePoint(3, 4);
    EXPECT_EQ(diff.X, 1.0);
    EXPECT_EQ(diff.Y, 2.0);
    GuidePoint half = sum / 2;
    EXPECT_EQ(half.X, 2.0);
    EXPECT_EQ(half.Y, 3.0);
    // From (4, 6) the steps give (3, 5), (3.5, 5.5) and, divided by 0.5, (7, 11).
    sum -= GuidePoint(1, 1);
    sum += GuidePoint(0.5, 0.5);
    sum /= 0.5;
    EXPECT_EQ(sum.X, 7.0);
    EXPECT_EQ(sum.Y, 11.0);
}

TEST(GuidePoint, ArithmeticOnInvalidPointAssertsAndStillComputes) {
    vez::test::StartDebugLog();
    GuidePoint bad(1, 1);
    bad.Clear();
    vez::test::ExpectAsserts expect;
    // The cleared point still holds (1, 1), so the result is (3, 5), and it is valid although an
    // operand was not.
    GuidePoint r = GuidePoint(4, 6) - bad;
    EXPECT_EQ(expect.Count(), 1);
    EXPECT_EQ(r.X, 3.0);
    EXPECT_EQ(r.Y, 5.0);
    EXPECT_TRUE(r.IsValid());
    EXPECT_NE(vez::test::DebugLogText().find("m_valid && subtrahend.m_valid"), std::string::npos);
    EXPECT_NE(vez::test::DebugLogText().find("point"), std::string::npos);

    bad.DistanceTo(r);
    EXPECT_NE(vez::test::DebugLogText().find("m_valid && p.m_valid"), std::string::npos);
    r += bad;
    EXPECT_NE(vez::test::DebugLogText().find("m_valid && addend.m_valid"), std::string::npos);
}

TEST(CalibrationRecords, CopyAllFields) {
    CalibrationData cal;
    cal.xRate = 0.012;
    cal.yRate = 0.011;
    cal.xAngle = 0.5;
    cal.yAngle = 2.07;
    cal.declination = 0.3;
    cal.pierSide = SIDE_WEST;
    cal.rotatorAngle = -888.0;
    cal.timestamp = "Mon Mar 10 21:05:07 2014";
    CalibrationData copy = cal;
    EXPECT_EQ(copy.xRate, cal.xRate);
    EXPECT_EQ(copy.yRate, cal.yRate);
    EXPECT_EQ(copy.xAngle, cal.xAngle);
    EXPECT_EQ(copy.yAngle, cal.yAngle);
    EXPECT_EQ(copy.declination, cal.declination);
    EXPECT_EQ(copy.pierSide, SIDE_WEST);
    EXPECT_EQ(copy.rotatorAngle, -888.0);
    EXPECT_EQ(copy.timestamp, cal.timestamp);

    CalibrationDetailRecord rec;
    rec.raSteps = {wxRealPoint(1, 2), wxRealPoint(3, 4), wxRealPoint(5, 6)};
    rec.raStepCount = 3;
    rec.decStepCount = 0;
    CalibrationDetailRecord rcopy;
    // Assignment over an existing record, where the calibration data above uses the copy
    // constructor.
    rcopy = rec;
    ASSERT_EQ(rcopy.raSteps.size(), 3u);
    EXPECT_EQ(rcopy.raSteps[2].x, 5.0);
    EXPECT_TRUE(rcopy.decSteps.empty());
    EXPECT_EQ(rcopy.raStepCount, 3);

    MoveOutcome m;
    EXPECT_EQ(m.amountMoved, 0);
    EXPECT_FALSE(m.limited);
}
