/*
 * Checks how a scope judges a fresh calibration, by its own plausibility and against the previous
 * one. The tests go through Check, which stores an invented calibration with its step lists,
 * clears the recorded alerts and runs the sanity check. The outcome is then read from LastAlert
 * and the debug log. The previous calibration lives in the fixture and keeps its values from one
 * Check to the next, so a test can vary one thing at a time.
 */
#include <gtest/gtest.h>

#include "mount/calibration_math.h"
#include "scope_fixture.h"
#include "support/test_mount.h"

using namespace scopetest;
using vez::test::DebugLogText;

namespace {

const char kStepsAlert[] = "Calibration is based on very few steps, so accuracy is questionable";
const char kAngleAlert[] = "Calibration computed RA/Dec axis angles that are questionable";
const char kRatesAlert[] = "The RA and Dec rates vary by an unexpected amount";
const char kDiffAlert[] =
    "This calibration is substantially different from the previous one - have you changed configurations?";

class ScopeSanityTest : public ScopeTestBase {
protected:
    void SetUp() override {
        ScopeTestBase::SetUp();
        scope.Connect();
        // No declination in radians can be this large. The Dec rate test replaces it before it
        // expects a comparison with prev.
        prev.declination = 999.0;
    }
    // Stores a new calibration the way the calibration's completion does and
    // checks it against prev.
    void Check(double xDeg, double yDeg, double xRate, double yRate, double decDeg = 0.0, int raSteps = 10,
               int decSteps = 10) {
        CalibrationData cal;
        // Callers give angles and declination in degrees; the calibration holds radians.
        cal.xAngle = DegreesToRadians(xDeg);
        cal.yAngle = DegreesToRadians(yDeg);
        cal.xRate = xRate;
        cal.yRate = yRate;
        cal.declination = DegreesToRadians(decDeg);
        scope.SetCalibration(cal);
        CalibrationDetailRecord rec;
        // The points are all alike because the number of entries is what the step check reports.
        rec.raSteps.assign(raSteps, wxRealPoint(0, 0));
        rec.decSteps.assign(decSteps, wxRealPoint(0, 0));
        scope.StoreCalibrationDetails(rec, cal.xAngle, cal.yAngle);
        // Cleared so that LastAlert speaks of this check alone. The debug log is not cleared and
        // keeps growing within a test.
        services.alerts.clear();
        scope.SanityCheckCalibration(prev, prevDetails);
    }
    // An empty result means that no alert was shown, which covers both a passed check and a
    // suppressed alert.
    std::string LastAlert() const { return services.alerts.empty() ? std::string() : services.alerts.back().message; }

    RecordingScope scope;
    CalibrationData prev;
    CalibrationDetailRecord prevDetails;
};

}  // namespace

TEST_F(ScopeSanityTest, FewStepsAreFlagged) {
    Check(0, 90, 0.01, 0.01, 0, 3, 0);
    EXPECT_EQ(LastAlert(), kStepsAlert);
    EXPECT_EQ(scope.LastCalibrationIssue(), CI_STEPS);
    ASSERT_EQ(services.alerts.size(), 1u);
    EXPECT_EQ(services.alerts[0].button, "Details...");
    EXPECT_EQ(services.alerts[0].icon, wxICON_WARNING);
    EXPECT_NE(
        DebugLogText().find("Calibration alert details: Actual RA calibration steps = 3, Dec calibration steps = 0"),
        std::string::npos);

    // Three Dec steps are too few, but zero Dec steps pass in the next check: zero means that Dec
    // was not measured.
    Check(0, 90, 0.01, 0.01, 0, 10, 3);
    EXPECT_EQ(LastAlert(), kStepsAlert);
    Check(0, 90, 0.01, 0.01, 0, 10, 0);
    EXPECT_EQ(LastAlert(), "");
    EXPECT_NE(DebugLogText().find("Calibration passed sanity checks..."), std::string::npos);
}

TEST_F(ScopeSanityTest, NonOrthogonalAxesAreFlaggedAbove12Point5Degrees) {
    // The error is the distance from 90 degrees: 90 - 77.5 = 12.5 is still accepted, while 77.4
    // and 102.6 are both 12.6 off, one on each side.
    Check(0, 77.5, 0.01, 0.01);
    EXPECT_EQ(LastAlert(), "");
    Check(0, 77.4, 0.01, 0.01);
    EXPECT_EQ(LastAlert(), kAngleAlert);
    Check(0, 102.6, 0.01, 0.01);
    EXPECT_EQ(LastAlert(), kAngleAlert);
}

TEST_F(ScopeSanityTest, RateRatioMustFitTheDeclination) {
    // RA slows with the cosine of the declination, and cos 40 is 0.766. A ratio of 0.005 / 0.01 =
    // 0.5 is too far from that; 0.6 in the next check is close enough.
    Check(0, 90, 0.005, 0.01, 40.0);
    EXPECT_EQ(LastAlert(), kRatesAlert);
    EXPECT_NE(DebugLogText().find("Expected ratio at dec=40.0 is 0.766, actual is 0.500"), std::string::npos);
    Check(0, 90, 0.006, 0.01, 40.0);
    EXPECT_EQ(LastAlert(), "");
    // No pointing information, or too far from the equator: not tested.
    Check(0, 90, 0.002, 0.01, 0.0);
    EXPECT_EQ(LastAlert(), "");
    Check(0, 90, 0.002, 0.01, 61.0);
    EXPECT_EQ(LastAlert(), "");
}

TEST_F(ScopeSanityTest, ADifferentDecRateFromThePreviousCalibrationIsFlagged) {
    // The first calibration of a profile has nothing to compare with.
    Check(0, 90, 0.01, 0.0075);
    EXPECT_EQ(LastAlert(), "");

    prev.declination = 0.0;
    prev.xAngle = 0.0;
    prev.yRate = 0.01;
    prevDetails.imageScale = 2.0;
    // The same rates as above now raise the alert, as prev is filled in: 0.0075 / 0.01 = 0.75.
    Check(0, 90, 0.01, 0.0075);
    EXPECT_EQ(LastAlert(), kDiffAlert);
    EXPECT_NE(DebugLogText().find("Current/previous Dec rate ratio is 0.750"), std::string::npos);
    // Another image scale or RA angle is another setup.
    prevDetails.imageScale = 2.2;
    Check(0, 90, 0.01, 0.0075);
    EXPECT_EQ(LastAlert(), "");
    prevDetails.imageScale = 2.0;
    // Both axes turn by 6 degrees, so they stay perpendicular and the angle alert cannot
    // interfere.
    Check(6, 96, 0.01, 0.0075);
    EXPECT_EQ(LastAlert(), "");
    // A calibration without a Dec measurement after one with it.
    Check(0, 90, 0.01, 1230000.0, 0, 10, 0);
    EXPECT_EQ(LastAlert(), kDiffAlert);

    // Switched off: only logged.
    Scope::EnableCalibrationAlert(CI_DIFFERENT, false);
    EXPECT_FALSE(Global().GetBoolean("/Confirm/1/CalWarning_Diff", true));
    Check(0, 90, 0.01, 0.0075);
    EXPECT_EQ(LastAlert(), "");
    std::string log = DebugLogText();
    size_t suppressed = log.find(
        "Alert detected in scope calibration but not shown to user - suppressed message was: This calibration is "
        "substantially different");
    ASSERT_NE(suppressed, std::string::npos);
    // Searched from the suppressed message onwards, since earlier checks in this test have logged
    // the same ratio.
    EXPECT_NE(log.find("Calibration alert details: Current/previous Dec rate ratio is 0.750", suppressed),
              std::string::npos);
}

TEST_F(ScopeSanityTest, DetailsOpensTheWindowOnlyForTheMountInUse) {
    Check(0, 90, 0.01, 0.01, 0, 3, 0);
    ASSERT_EQ(services.alerts.size(), 1u);
    // The callback decides when it is called, not when the alert was raised, so one alert can be
    // pressed again after each change of mounts.
    scopetest::Alert alert = services.alerts[0];

    // Not the telescope in use: nothing opens.
    alert.callback(alert.arg);
    EXPECT_TRUE(moves.sanityOpened.empty());

    pMount = &scope;
    alert.callback(alert.arg);
    ASSERT_EQ(moves.sanityOpened.size(), 1u);
    EXPECT_EQ(moves.sanityOpened[0].first, &scope);
    EXPECT_EQ(moves.sanityOpened[0].second, CI_STEPS);

    // Another mount took its place.
    RecordingScope other;
    pMount = &other;
    alert.callback(alert.arg);
    EXPECT_EQ(moves.sanityOpened.size(), 1u);

    // Behind an adaptive-optics unit the telescope is the secondary mount.
    vez::test::TestMount ao("stepguider");
    ao.m_isAo = true;
    pMount = &ao;
    pSecondaryMount = &scope;
    alert.callback(alert.arg);
    EXPECT_EQ(moves.sanityOpened.size(), 2u);
}
