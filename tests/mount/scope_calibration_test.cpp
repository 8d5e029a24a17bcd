#include <cmath>
#include <gtest/gtest.h>

#include "core/guidinglog.h"
#include "mount/calibration_math.h"
#include "scope_fixture.h"
#include "support/test_catalog.h"

using namespace scopetest;
using vez::test::DebugLogText;

namespace {

// A star that moves 0.015 px per ms of pulse (unless told otherwise per
// direction): west +x, east -x, north +y, south -y, unless it is stuck.
class SyntheticStar {
public:
    explicit SyntheticStar(RecordingScope* scope) {
        scope->onPulse = [this](GUIDE_DIRECTION direction, int ms) {
            if (stuck) return;
            switch (direction) {
                case WEST:
                    x += raRate * ms;
                    break;
                case EAST:
                    x -= raRate * ms;
                    break;
                case NORTH:
                    y += northRate * ms;
                    break;
                case SOUTH:
                    y -= southRate * ms;
                    break;
                default:
                    break;
            }
        };
    }
    GuidePoint Position() const { return GuidePoint(x, y); }
    double x = 376.0;
    double y = 290.0;
    double raRate = 0.015, northRate = 0.015, southRate = 0.015;
    bool stuck = false;
};

class ScopeCalibrationTest : public ScopeTestBase {
protected:
    void SetUp() override {
        ScopeTestBase::SetUp();
        pCamera = &camera;
        scope.Connect();
    }
    // Runs updates until the scope is calibrated or fails; the number of updates.
    int Run(int limit = 500) {
        EXPECT_FALSE(scope.BeginCalibration(star.Position()));
        for (int i = 1; i <= limit; i++) {
            if (scope.UpdateCalibrationstate(star.Position())) {
                failed = true;
                return i;
            }
            if (scope.IsCalibrated()) return i;
        }
        return limit;
    }
    FakeCamera camera;
    RecordingScope scope;
    SyntheticStar star{&scope};
    bool failed = false;
};

}  // namespace

TEST_F(ScopeCalibrationTest, SyntheticStarCalibratesAndReturnsToTheStart) {
    ASSERT_FALSE(gGuidingLog.OpenLog());
    gGuidingLog.LogCalibrationBegin(scope.DeviceName(), scope.CalibrationSettingsSummary());
    Run();
    ASSERT_FALSE(failed);
    ASSERT_TRUE(scope.IsCalibrated());

    // West 3 x 750 (33.75 px), east back in 750 ms pulses (fast recentring
    // would move half the search region of 15, 500 ms, but never less than
    // the step), one north step of backlash, north 3 x 750, south back, then
    // one nudge to the start.
    std::vector<std::pair<GUIDE_DIRECTION, int>> expected = {
        {WEST, 750},  {WEST, 750},  {WEST, 750},  {EAST, 750},  {EAST, 750},  {EAST, 750}, {NORTH, 750},
        {NORTH, 750}, {NORTH, 750}, {NORTH, 750}, {SOUTH, 750}, {SOUTH, 750}, {SOUTH, 750}};
    ASSERT_GE(scope.pulses.size(), expected.size() + 1);
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_EQ(scope.pulses[i].direction, expected[i].first) << i;
        EXPECT_EQ(scope.pulses[i].duration, expected[i].second) << i;
    }
    EXPECT_EQ(scope.pulses.back().direction, SOUTH);
    EXPECT_LE(scope.pulses.size(), expected.size() + 4);
    EXPECT_NEAR(star.x, 376.0, 1e-9);
    EXPECT_NEAR(star.y, 290.0, 2.0);

    CalibrationData stored;
    ASSERT_TRUE(scope.ReadLastCalibration(&stored));
    EXPECT_NEAR(RadiansToDegrees(stored.xAngle), 180.0, 1e-9);
    EXPECT_NEAR(RadiansToDegrees(stored.yAngle), 90.0, 1e-9);
    EXPECT_NEAR(stored.xRate, 0.015, 1e-12);
    EXPECT_NEAR(stored.yRate, 0.015, 1e-12);
    EXPECT_EQ(events.completed, 1);
    EXPECT_TRUE(services.alerts.empty());
    EXPECT_EQ(scope.LastCalibrationIssue(), CI_NONE);

    CalibrationDetailRecord details;
    scope.ReadCalibrationDetails(&details);
    EXPECT_EQ(details.raStepCount, 4);
    EXPECT_EQ(details.decStepCount, 4);
    EXPECT_EQ(details.focalLength, 400);
    EXPECT_DOUBLE_EQ(details.imageScale, 2.0);
    EXPECT_NEAR(details.orthoError, 90.0 - 90.0, 1e-9);

    std::string log = vez::test::ReadFileText(gGuidingLog.FileName());
    EXPECT_NE(log.find("West calibration complete. Angle = 180.0 deg, Rate = 15.000"), std::string::npos);
    EXPECT_NE(log.find("North calibration complete. Angle = 90.0 deg, Rate = 15.000"), std::string::npos);
    EXPECT_NE(log.find("Calibration complete, mount = Recording Scope."), std::string::npos);
    EXPECT_NE(DebugLogText().find("Falling Through to state GO_EAST"), std::string::npos);
    EXPECT_EQ(services.status[1].back(), "calibration complete");
    EXPECT_EQ(services.status[0].front(), "West step   1");
    gGuidingLog.Reset();
}

TEST_F(ScopeCalibrationTest, WithoutFastRecentringEastRepeatsTheWestSteps) {
    moves.fastRecenter = false;
    Run();
    ASSERT_TRUE(scope.IsCalibrated());
    int east = 0;
    for (const Pulse& p : scope.pulses) {
        if (p.direction == EAST) {
            EXPECT_EQ(p.duration, 750);
            east++;
        }
    }
    EXPECT_EQ(east, 3);
}

TEST_F(ScopeCalibrationTest, FastReturnPulsesMoveTheStarAtMostHalfTheSearchRegion) {
    // 0.015 px per ms and a search region of 15: half the region is 500 ms.
    struct Case {
        int step, maxRa, maxDec;
        int eastPulse, southPulse;
    };
    const Case cases[] = {
        {300, 2500, 2500, 500, 500},  // the half-region length
        {750, 2500, 2500, 750, 750},  // never shorter than the step
        {300, 400, 2500, 400, 500},   // never longer than the axis's maximum
        {300, 2500, 350, 500, 350},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        scope.pulses.clear();
        star.x = 376.0;
        star.y = 290.0;
        ASSERT_FALSE(scope.SetCalibrationDuration(c.step));
        ASSERT_FALSE(scope.SetMaxRaDuration(c.maxRa));
        ASSERT_FALSE(scope.SetMaxDecDuration(c.maxDec));
        Run();
        ASSERT_TRUE(scope.IsCalibrated());
        int total[4] = {0, 0, 0, 0};
        std::vector<int> returns[4];
        for (const Pulse& p : scope.pulses) {
            total[p.direction] += p.duration;
            if (p.direction == EAST || p.direction == SOUTH) returns[p.direction].push_back(p.duration);
        }
        // The return legs take back the whole of the outward legs (south: less
        // the backlash step, then the nudges).
        EXPECT_EQ(total[EAST], total[WEST]);
        EXPECT_NEAR(star.x, 376.0, 1e-9);
        for (GUIDE_DIRECTION d : {EAST, SOUTH}) {
            const int full = d == EAST ? c.eastPulse : c.southPulse;
            ASSERT_GE(returns[d].size(), 2u);
            EXPECT_EQ(returns[d][0], full) << d;
            for (int ms : returns[d]) EXPECT_LE(ms, full) << d;
        }
        scope.ClearCalibration();
    }
}

TEST_F(ScopeCalibrationTest, EachAxisIsMeasuredAndReturnedAtItsOwnRate) {
    // RA 0.015 px/ms, Dec 0.005 px/ms north. West 3 x 750 ms, east back in
    // 750 ms pulses (half the search region is 500 ms, less than the step),
    // one north step of backlash (3.75 px), north 7 x 750 ms (26.25 px), south
    // back in 1500 ms pulses (half the search region at the Dec rate).
    std::vector<std::pair<GUIDE_DIRECTION, int>> outAndBack = {
        {WEST, 750},  {WEST, 750},  {WEST, 750},   {EAST, 750},   {EAST, 750},   {EAST, 750},
        {NORTH, 750}, {NORTH, 750}, {NORTH, 750},  {NORTH, 750},  {NORTH, 750},  {NORTH, 750},
        {NORTH, 750}, {NORTH, 750}, {SOUTH, 1500}, {SOUTH, 1500}, {SOUTH, 1500}, {SOUTH, 750}};
    const struct {
        double southRate;
        std::vector<std::pair<GUIDE_DIRECTION, int>> nudges;
        double endY;
    } cases[] = {
        // Back short of the start by the backlash: one nudge of 3.75 px at the Dec rate.
        {0.005, {{SOUTH, 750}}, 290.0},
        // South moves faster: the star ends 6.75 px past the start and no nudge follows.
        {0.007, {}, 290.0 + 3.75 + 26.25 - 5250 * 0.007},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.southRate);
        star.x = 376.0;
        star.y = 290.0;
        star.northRate = 0.005;
        star.southRate = c.southRate;
        scope.pulses.clear();
        Run();
        ASSERT_FALSE(failed);
        ASSERT_TRUE(scope.IsCalibrated());
        std::vector<std::pair<GUIDE_DIRECTION, int>> expected = outAndBack;
        expected.insert(expected.end(), c.nudges.begin(), c.nudges.end());
        std::vector<std::pair<GUIDE_DIRECTION, int>> sent;
        for (const Pulse& p : scope.pulses) sent.push_back({p.direction, p.duration});
        EXPECT_EQ(sent, expected);
        EXPECT_NEAR(star.x, 376.0, 1e-9);
        EXPECT_NEAR(star.y, c.endY, 1e-9);
        CalibrationData stored;
        ASSERT_TRUE(scope.ReadLastCalibration(&stored));
        EXPECT_NEAR(stored.xRate, 0.015, 1e-12);
        EXPECT_NEAR(stored.yRate, 0.005, 1e-12);
        scope.ClearCalibration();
    }
}

TEST_F(ScopeCalibrationTest, AStarThatNeverMovesFailsTheRaLeg) {
    star.stuck = true;
    int updates = Run();
    EXPECT_TRUE(failed);
    EXPECT_EQ(updates, 62);
    EXPECT_EQ(scope.pulses.size(), 61u);
    ASSERT_EQ(services.alerts.size(), 1u);
    EXPECT_EQ(services.alerts[0].message, "RA Calibration Failed: star did not move enough");
    ASSERT_EQ(events.failed.size(), 1u);
    EXPECT_EQ(events.failed[0], "RA Calibration Failed: star did not move enough");
    EXPECT_EQ(scope.CalibrationState(), CAL_NOT_STARTED);
    EXPECT_FALSE(scope.IsCalibrated());
    EXPECT_NE(DebugLogText().find("RA calibration failed"), std::string::npos);
}

TEST_F(ScopeCalibrationTest, AStarThatStaysLostEndsTheCalibrationAfterTwentyFrames) {
    ASSERT_FALSE(gGuidingLog.OpenLog());
    gGuidingLog.LogCalibrationBegin(scope.DeviceName(), scope.CalibrationSettingsSummary());
    ASSERT_FALSE(scope.BeginCalibration(star.Position()));
    ASSERT_FALSE(scope.UpdateCalibrationstate(star.Position()));
    ASSERT_FALSE(scope.UpdateCalibrationstate(star.Position()));
    ASSERT_EQ(scope.pulses.size(), 2u);
    // The star leaves the search region for good: frames without a star.
    for (int lost = 1; lost < 20; lost++) ASSERT_FALSE(scope.UpdateCalibrationstate(GuidePoint())) << lost;
    EXPECT_TRUE(services.alerts.empty());
    EXPECT_TRUE(events.failed.empty());
    EXPECT_EQ(scope.CalibrationState(), GO_WEST);
    EXPECT_TRUE(scope.UpdateCalibrationstate(GuidePoint()));

    EXPECT_EQ(scope.pulses.size(), 2u) << "nothing is sent for a frame without the star";
    ASSERT_EQ(services.alerts.size(), 1u);
    EXPECT_EQ(services.alerts[0].message, "Calibration Failed: star was lost");
    EXPECT_EQ(services.alerts[0].icon, wxICON_WARNING);
    ASSERT_EQ(events.failed.size(), 1u);
    EXPECT_EQ(events.failed[0], "Calibration Failed: star was lost");
    EXPECT_EQ(scope.CalibrationState(), CAL_NOT_STARTED);
    EXPECT_FALSE(scope.IsCalibrated());
    EXPECT_NE(DebugLogText().find("Calibration failed: star lost"), std::string::npos);
    std::string log = vez::test::ReadFileText(gGuidingLog.FileName());
    EXPECT_NE(log.find("Calibration Failed: star was lost"), std::string::npos);
    gGuidingLog.Reset();
}

TEST_F(ScopeCalibrationTest, AStarLostForAFewFramesStillCompletes) {
    // Frames without the star at the given updates: five in a row on the
    // west leg, then nineteen after the backlash pulse and nineteen more
    // after the first north pulse, with the star seen once between them
    // (the count is of consecutive frames).
    std::vector<bool> lostAt(200, false);
    for (int i = 2; i < 7; i++) lostAt[i] = true;
    for (int i = 12; i < 31; i++) lostAt[i] = true;
    for (int i = 32; i < 51; i++) lostAt[i] = true;
    ASSERT_FALSE(scope.BeginCalibration(star.Position()));
    int updates = 0;
    for (; updates < 200 && !scope.IsCalibrated(); updates++)
        ASSERT_FALSE(scope.UpdateCalibrationstate(lostAt[updates] ? GuidePoint() : star.Position())) << updates;
    ASSERT_TRUE(scope.IsCalibrated());
    EXPECT_EQ(events.completed, 1);
    EXPECT_TRUE(events.failed.empty());
    EXPECT_TRUE(services.alerts.empty());
    EXPECT_GT(updates, 51);
    // The same pulses as without the gaps: west 3, east 3, backlash 1, north 3, south 3, a nudge.
    int count[4] = {0, 0, 0, 0};
    for (const Pulse& p : scope.pulses) count[p.direction]++;
    EXPECT_EQ(count[WEST], 3);
    EXPECT_EQ(count[EAST], 3);
    EXPECT_EQ(count[NORTH], 4);
    EXPECT_NEAR(star.x, 376.0, 1e-9);
    CalibrationData stored;
    ASSERT_TRUE(scope.ReadLastCalibration(&stored));
    EXPECT_NEAR(stored.xRate, 0.015, 1e-12);
    EXPECT_NEAR(stored.yRate, 0.015, 1e-12);
}

TEST_F(ScopeCalibrationTest, AFailedLegIsShownTranslatedAndSentAsItIs) {
    vez::test::ScopedTestCatalog catalog(
        {{"RA Calibration Failed: star did not move enough", "RA-Kalibrierung fehlgeschlagen"}});
    star.stuck = true;
    Run();
    EXPECT_TRUE(failed);
    ASSERT_EQ(services.alerts.size(), 1u);
    EXPECT_EQ(services.alerts[0].message, "RA-Kalibrierung fehlgeschlagen");
    ASSERT_EQ(events.failed.size(), 1u);
    EXPECT_EQ(events.failed[0], "RA Calibration Failed: star did not move enough");
}

TEST_F(ScopeCalibrationTest, DecModeOffEndsAfterTheEastLeg) {
    scope.SetDecGuideMode(DEC_MODE_OFF);
    Run();
    ASSERT_TRUE(scope.IsCalibrated());
    for (const Pulse& p : scope.pulses) EXPECT_TRUE(p.direction == WEST || p.direction == EAST);
    CalibrationData stored;
    scope.ReadLastCalibration(&stored);
    EXPECT_EQ(stored.yRate, 1230000.0);
    EXPECT_NEAR(RadiansToDegrees(stored.yAngle), -90.0, 1e-9);
    // Switching Dec guiding on makes the calibration unusable.
    scope.SetDecGuideMode(DEC_MODE_AUTO);
    EXPECT_FALSE(scope.IsCalibrated());
}

TEST_F(ScopeCalibrationTest, OrthogonalAxesTakeTheDecAnglePerpendicular) {
    scope.SetAssumeOrthogonal(true);
    // The north pulses move the star 10 degrees off the perpendicular to RA
    // (180 degrees): the Dec angle is the nearer perpendicular, either side.
    const struct { double northDeg, decDeg; } cases[] = {{80.0, 90.0}, {-100.0, -90.0}, {-80.0, -90.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.northDeg);
        star.x = 376.0;
        star.y = 290.0;
        const double nx = std::cos(DegreesToRadians(c.northDeg)), ny = std::sin(DegreesToRadians(c.northDeg));
        scope.onPulse = [this, nx, ny](GUIDE_DIRECTION direction, int ms) {
            double d = 0.015 * ms;
            if (direction == WEST) star.x += d;
            if (direction == EAST) star.x -= d;
            if (direction == NORTH) {
                star.x += d * nx;
                star.y += d * ny;
            }
            if (direction == SOUTH) {
                star.x -= d * nx;
                star.y -= d * ny;
            }
        };
        Run();
        ASSERT_TRUE(scope.IsCalibrated());
        CalibrationData stored;
        scope.ReadLastCalibration(&stored);
        EXPECT_NEAR(RadiansToDegrees(stored.xAngle), 180.0, 1e-9);
        EXPECT_NEAR(RadiansToDegrees(stored.yAngle), c.decDeg, 1e-9);
        EXPECT_NEAR(stored.yRate, 0.015 * std::cos(DegreesToRadians(10.0)), 1e-9);
        // A south nudge took back the backlash step (to within a millisecond's move).
        EXPECT_NEAR(star.x, 376.0, 0.02);
        EXPECT_NEAR(star.y, 290.0, 0.02);
        scope.ClearCalibration();
    }
    EXPECT_NE(DebugLogText().find("Assuming orthogonal axes"), std::string::npos);
}

TEST_F(ScopeCalibrationTest, AtMostFourSouthNudges) {
    // The star ignores the nudges, so it stays 11.25 px (the backlash) north of the start.
    auto normal = scope.onPulse;
    scope.onPulse = [this, normal](GUIDE_DIRECTION direction, int ms) {
        if (scope.CalibrationState() != CALIBRATION_STATE_NUDGE_SOUTH) normal(direction, ms);
    };
    Run();
    ASSERT_TRUE(scope.IsCalibrated());
    ASSERT_EQ(scope.pulses.size(), 13u + 4u);
    for (size_t i = 13; i < scope.pulses.size(); i++) {
        EXPECT_EQ(scope.pulses[i].direction, SOUTH);
        EXPECT_EQ(scope.pulses[i].duration, 750);
    }
    EXPECT_NE(DebugLogText().find("Final south nudging status"), std::string::npos);
    EXPECT_EQ(services.status[0].back(), "Nudge South   4");
}

TEST_F(ScopeCalibrationTest, BeginRefusesBadStarts) {
    EXPECT_TRUE(scope.BeginCalibration(GuidePoint()));
    EXPECT_NE(DebugLogText().find("Must have a valid lock position"), std::string::npos);
    camera.FullSize = wxSize(0, 0);
    EXPECT_TRUE(scope.BeginCalibration(star.Position()));
    EXPECT_EQ(scope.CalibrationState(), CAL_NOT_STARTED);
    scope.Disconnect();
    EXPECT_TRUE(scope.BeginCalibration(star.Position()));
    EXPECT_NE(DebugLogText().find("Not connected"), std::string::npos);
}
