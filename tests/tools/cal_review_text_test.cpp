// The texts of the calibration windows, worked without a display.
#include "tools/cal_review_text.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

CalibrationData StoredCal(double declinationDeg = 30.0) {
    CalibrationData cal;
    cal.xRate = 0.005;
    cal.yRate = 0.010;
    cal.xAngle = 0.0;
    cal.yAngle = kPi / 2;
    cal.declination = DegreesToRadians(declinationDeg);
    cal.pierSide = SIDE_EAST;
    cal.rotatorAngle = -888.0;
    cal.timestamp = "stamp";
    return cal;
}

// Guide rates are in degrees per second: 7.5 / 3600 is 7.5 arc-seconds per second, half the
// sidereal rate of about 15, hence the 0.50x below. The step counts are stored apart from the
// lists and have to be set to match them.
CalibrationDetailRecord StoredDetails() {
    CalibrationDetailRecord d;
    d.focalLength = 400;
    d.imageScale = 2.0;
    d.raGuideRate = 7.5 / 3600;
    d.decGuideRate = 7.5 / 3600;
    d.orthoError = 1.25;
    for (int i = 0; i < 10; ++i) d.raSteps.emplace_back(i * 0.5, -i * 0.3);
    d.decSteps = {{0, 0}, {-1, 2}};
    d.raStepCount = 10;
    d.decStepCount = 2;
    return d;
}

}  // namespace

TEST(CalReviewText, StoredCalibrationCells) {
    const CalTextGrid g = CalibrationGridTexts(StoredCal(), StoredDetails(), false);
    ASSERT_EQ(g.size(), 4u);
    EXPECT_EQ(g[0][1], "10");
    // 1.25 is exact in binary, so the tie goes to the even digit and prints 1.2, not 1.3.
    EXPECT_EQ(g[1][3], "1.2");
    EXPECT_EQ(g[2][0], "RA rate:");
    // 0.005 px/ms is 5 px/sec, and at 2.0 arc-seconds per pixel that makes 10 a-s/sec.
    EXPECT_EQ(g[2][1], "10.000 a-s/sec\n5.000 px/sec");
    EXPECT_EQ(g[2][2], "Dec rate:");
    EXPECT_EQ(g[2][3], "20.000 a-s/sec\n10.000 px/sec");
    EXPECT_EQ(g[3][0], "Expected RA rate:");
    // The RA expectation shrinks with the cosine of the declination: 7.5 * cos(30°) is 6.495,
    // printed as 6.5. The Dec expectation keeps the full 7.5.
    EXPECT_EQ(g[3][1], "6.5 a-s/sec");
    EXPECT_EQ(g[3][2], "Expected Dec rate:");
    EXPECT_EQ(g[3][3], "7.5 a-s/sec");

    const CalTextGrid c = ConfigurationGridTexts(StoredCal(), StoredDetails());
    EXPECT_EQ(c[0][1], "stamp");
    EXPECT_EQ(c[0][3], "400 mm");
    EXPECT_EQ(c[1][1], "2.00 a-s/px");
    EXPECT_EQ(c[2][1], "0.50x");
    EXPECT_EQ(c[2][3], "0.50x");
    EXPECT_EQ(c[3][1], "30.0");
}

TEST(CalReviewText, DeclinationLimits) {
    // A stored declination of exactly 0 counts as not known, so the expected rates and the guide
    // speeds give N/A, while the declination cell falls back to an estimate from the two rates.
    const CalTextGrid g0 = CalibrationGridTexts(StoredCal(0.0), StoredDetails(), false);
    EXPECT_EQ(g0[3][1], "N/A");
    EXPECT_EQ(g0[3][3], "N/A");
    const CalTextGrid c0 = ConfigurationGridTexts(StoredCal(0.0), StoredDetails());
    EXPECT_EQ(c0[2][1], "N/A");
    EXPECT_EQ(c0[2][3], "N/A");
    EXPECT_EQ(c0[3][1], "60.0 (est)");  // acos(0.5)

    // Near the pole only the RA expectation is dropped, as the Dec rate does not depend on
    // declination. At -64 degrees the RA figure is still given.
    const CalTextGrid g70 = CalibrationGridTexts(StoredCal(70.0), StoredDetails(), false);
    EXPECT_EQ(g70[3][1], "N/A");
    EXPECT_EQ(g70[3][3], "7.5 a-s/sec");
    const CalTextGrid gSouth = CalibrationGridTexts(StoredCal(-64.0), StoredDetails(), false);
    EXPECT_NE(gSouth[3][1], "N/A");

    // No usable rates: the stored 0 is printed as the estimate.
    CalibrationData flat = StoredCal(0.0);
    // The ratio 0.02 / 0.010 is 2, which has no arc cosine, so no declination can be worked out
    // from it.
    flat.xRate = 0.02;
    EXPECT_EQ(DeclinationCellText(flat), "0.0 (est)");
}

TEST(CalReviewText, MissingDetailsAndOddValues) {
    CalibrationData cal = StoredCal();
    const CalibrationDetailRecord none{};
    const CalTextGrid g = CalibrationGridTexts(cal, none, false);
    EXPECT_EQ(g[0][1], "N/A");
    EXPECT_EQ(g[0][3], "N/A");
    EXPECT_EQ(g[1][3], "N/A");
    // Without an image scale there is no conversion to arc-seconds, and the cell holds the pixel
    // line alone.
    EXPECT_EQ(g[2][1], "5.000 px/sec");
    // The fourth row still exists, with empty cells, so the grid keeps its shape when there are no
    // guide rates.
    for (const wxString& cell : g[3]) EXPECT_TRUE(cell.empty());
    const CalTextGrid c = ConfigurationGridTexts(cal, none);
    EXPECT_EQ(c[0][3], "N/A");
    EXPECT_EQ(c[1][1], "N/A");

    cal.yRate = CAL_UNCALIBRATED_DEC_RATE;
    // Angles are brought into the half-turn either side of zero: 190 - 360 is -170.
    cal.xAngle = DegreesToRadians(190.0);
    const CalTextGrid u = CalibrationGridTexts(cal, StoredDetails(), false);
    EXPECT_EQ(u[2][3], "N/A");
    EXPECT_FALSE(u[3][3].empty());  // the expected row stays
    EXPECT_EQ(u[1][1], "-170.0");

    struct Side {
        PierSide side;
        const char* text;
    };
    for (const Side s : {Side{SIDE_EAST, "East"}, Side{SIDE_WEST, "West"}, Side{SIDE_UNKNOWN, "N/A"}}) {
        cal.pierSide = s.side;
        EXPECT_EQ(ConfigurationGridTexts(cal, none)[1][3], s.text);
    }
    cal.rotatorAngle = -888.0;
    EXPECT_EQ(ConfigurationGridTexts(cal, none)[3][3], "N/A");
    cal.rotatorAngle = 12.34;
    EXPECT_EQ(ConfigurationGridTexts(cal, none)[3][3], "12.3");
}

TEST(CalReviewText, AoPage) {
    const CalTextGrid g = CalibrationGridTexts(StoredCal(), StoredDetails(), true);
    // An AO has no guide speed to compare with, so its grid ends before the row of expected rates.
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(g[2][0], "X rate:");
    EXPECT_EQ(g[2][2], "Y rate:");
}

TEST(CalReviewText, StepPicture) {
    CalibrationDetailRecord d{};
    EXPECT_DOUBLE_EQ(StepPictureScale(d), 1.0);
    d.raSteps = {{1, 1}, {5, -3}};
    d.decSteps = {{-2, 4}};
    // The largest coordinate of both lists, 5, lands 125 pixels from the centre at this scale;
    // with no steps the scale stays 1.
    EXPECT_DOUBLE_EQ(StepPictureScale(d), 25.0);
    const std::vector<wxPoint> pts = StepPicturePoints(d.raSteps, 2, 25.0);
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_EQ(pts[1], wxPoint(125, -75));
    // A count beyond the list reads nothing past it; halves round away from zero.
    EXPECT_EQ(StepPicturePoints(d.decSteps, 9, 25.0).size(), 1u);
    // 0.1 * 5 is 0.5, and the negative half mirrors it.
    EXPECT_EQ(StepPicturePoints({{0.1, -0.1}}, 1, 5.0)[0], wxPoint(1, -1));
    EXPECT_TRUE(StepPicturePoints(d.raSteps, 0, 1.0).empty());
}

TEST(CalSanityText, HighlightsAndMessages) {
    CalibrationData cal = StoredCal(40.0);
    CalibrationDetailRecord det = StoredDetails();
    CalibrationData prev = StoredCal();
    const CalibrationDetailRecord prevDet = StoredDetails();

    det.raStepCount = 12;
    det.decStepCount = 3;
    // The pair is row and column. Of 12 RA and 3 Dec steps the Dec count is the low one, so column
    // 3 is marked; with the counts swapped it is column 1.
    CalSanityTexts t = SanityTexts(1, cal, det, prev, prevDet, true);
    ASSERT_EQ(t.highlight.size(), 1u);
    EXPECT_EQ(t.highlight[0], std::make_pair(0, 3));
    det.raStepCount = 3;
    det.decStepCount = 12;
    EXPECT_EQ(SanityTexts(1, cal, det, prev, prevDet, true).highlight[0], std::make_pair(0, 1));

    prev.yRate = 0.010;
    // Against the previous 0.010 the new Dec rate differs by 0.0025, a quarter, which gives the
    // 25.0% in the message.
    cal.yRate = 0.0075;
    t = SanityTexts(4, cal, det, prev, prevDet, true);
    EXPECT_TRUE(
        t.message.StartsWith("The most recent calibration produced results that are 25.0% different from "
                             "the previous calibration."));
    EXPECT_EQ(t.grid[2][0], "This declination rate:");
    // Column 3 holds the previous calibration's Dec rate, 0.010 px/ms. The first line of the cell
    // is empty and the pixel rate stands on the second.
    EXPECT_EQ(t.grid[2][3], "\n10.000 px/sec");
    EXPECT_EQ(t.highlight.size(), 2u);
    // With a zero rate no change is worked out, and the message goes out with the number left
    // blank.
    cal.yRate = 0.0;
    t = SanityTexts(4, cal, det, prev, prevDet, true);
    EXPECT_TRUE(t.decRateChangeText.empty());
    EXPECT_TRUE(t.message.StartsWith("The most recent calibration produced results that are % different"));

    cal.yRate = 0.010;
    cal.xRate = 0.005;
    // cos(40°) is 0.766, hence about 77%, while the measured ratio 0.005 / 0.010 is 50%.
    t = SanityTexts(3, cal, det, prev, prevDet, true);
    EXPECT_NE(t.message.Find("For your declination of 40 degrees, the RA rate should be about 77% of the Dec rate.  "
                             "But your RA rate is 50% of the Dec rate."),
              wxNOT_FOUND);
    EXPECT_EQ(t.grid[2][0], "RA rate:");

    det.orthoError = 14.04;
    // The last argument says whether there is a previous calibration; with false, its
    // orthogonality cell reads N/A although prevDet holds a value.
    t = SanityTexts(2, cal, det, prev, prevDet, false);
    EXPECT_NE(t.message.Find("your error was 14.0 degrees."), wxNOT_FOUND);
    EXPECT_EQ(t.grid[1][3], "N/A");
    EXPECT_EQ(t.highlight[0], std::make_pair(1, 1));

    // A number outside the four issues gives a fixed text and marks no cell.
    t = SanityTexts(7, cal, det, prev, prevDet, true);
    EXPECT_EQ(t.message, "Just testing");
    EXPECT_TRUE(t.highlight.empty());
    cal.yRate = CAL_UNCALIBRATED_DEC_RATE;
    EXPECT_EQ(SanityTexts(7, cal, det, prev, prevDet, true).grid[2][3], "N/A");
}

TEST(ManualCalText, FieldsRoundTripInEitherSeparator) {
    CalibrationData cal = StoredCal();
    for (const wxString& sep : {wxString("."), wxString(",")}) {
        SCOPED_TRACE(sep);
        const std::vector<wxString> f = ManualCalFieldTexts(cal, sep);
        ASSERT_EQ(f.size(), 5u);
        EXPECT_EQ(f[0], "5" + sep + "000");
        EXPECT_EQ(f[3], "90" + sep + "0");
        EXPECT_EQ(f[4], "0" + sep + "524");
        // Pier side, rotator angle and timestamp have no field in the window. They are preset here
        // to show that reading the fields leaves them as they were.
        CalibrationData back;
        back.pierSide = SIDE_WEST;
        back.rotatorAngle = 42.0;
        back.timestamp = "kept";
        // The result is the index of the first field that can't be read, or -1 when all five can.
        EXPECT_EQ(ReadManualCalFields(f, sep, &back), -1);
        EXPECT_DOUBLE_EQ(back.xRate, 0.005);
        EXPECT_NEAR(back.yAngle, kPi / 2, 1e-12);
        // The declination field is in radians, with three decimals. 30 degrees is 0.5236, shown as
        // 0.524, and the rounded text is what comes back.
        EXPECT_DOUBLE_EQ(back.declination, 0.524);
        EXPECT_EQ(back.pierSide, SIDE_WEST);
        EXPECT_EQ(back.rotatorAngle, 42.0);
        EXPECT_EQ(back.timestamp, "kept");
    }
}

TEST(ManualCalText, LeadingNumbersAndBadFields) {
    CalibrationData cal;
    std::vector<wxString> f = {" 5.0 px", "-2", "1e1", ".5", "0."};
    // Each field is read up to the first character that doesn't belong to a number, so " 5.0 px"
    // gives 5 px/sec, stored as 0.005 px/ms, and "1e1" gives 10 degrees.
    EXPECT_EQ(ReadManualCalFields(f, ".", &cal), -1);
    EXPECT_DOUBLE_EQ(cal.xRate, 0.005);
    EXPECT_DOUBLE_EQ(cal.yRate, -0.002);
    EXPECT_NEAR(cal.xAngle, DegreesToRadians(10.0), 1e-12);
    EXPECT_NEAR(cal.yAngle, DegreesToRadians(0.5), 1e-12);
    EXPECT_EQ(cal.declination, 0.0);

    const CalibrationData before = cal;
    for (const wxString& bad : {wxString(""), wxString("abc"), wxString("."), wxString("-")}) {
        f[2] = bad;
        SCOPED_TRACE(bad);
        EXPECT_EQ(ReadManualCalFields(f, ".", &cal), 2);
        EXPECT_EQ(cal.xRate, before.xRate);
    }
    // A comma field read with a point separator stops at the comma.
    f = {"5,5", "1", "1", "1", "1"};
    EXPECT_EQ(ReadManualCalFields(f, ".", &cal), -1);
    EXPECT_DOUBLE_EQ(cal.xRate, 0.005);
}

TEST(CalReviewText, EachGuideSpeedComesFromItsOwnAxisRate) {
    CalibrationDetailRecord d = StoredDetails();
    d.raGuideRate = 7.5 / 3600;
    // 3.75 of about 15 arc-seconds per second is a quarter of the sidereal rate; RA stays at half,
    // so swapped axes would show.
    d.decGuideRate = 3.75 / 3600;
    const CalTextGrid c = ConfigurationGridTexts(StoredCal(), d);
    EXPECT_EQ(c[2][0], "RA Guide speed:");
    EXPECT_EQ(c[2][1], "0.50x");
    EXPECT_EQ(c[2][2], "Dec Guide speed:");
    EXPECT_EQ(c[2][3], "0.25x");
    // the expected RA rate scales the Dec rate by RA speed / Dec speed (2 here)
    const CalTextGrid g = CalibrationGridTexts(StoredCal(), d, false);
    // 3.75 * 2 * cos(30°) is 6.495, the same figure as with equal guide speeds, because the RA
    // guide rate has not changed.
    EXPECT_EQ(g[3][1], "6.5 a-s/sec");
}
