// AO calibration against a synthetic star that moves 0.1 px per step along
// the unit's x axis and 0.07 px along its y axis, turned 35 degrees against
// the camera frame.
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

#include "core/guidinglog.h"
#include "mount/calibration_math.h"
#include "stepguider_fixture.h"

using namespace aotest;
using vez::test::DebugLogText;

namespace {

// Drives a whole calibration of the AO unit on a synthetic star whose position is worked out from
// the unit's own step counters, so every angle, rate and number of updates can be predicted.
// BeginCalibration comes first, then one UpdateCalibrationstate per camera frame; both return true
// for failure. Star() is read again for each frame, so the moves sent by one update show up in the
// position passed to the next. Moves are checked twice, as queued in the hooks and as recorded by
// the unit, beside the status lines, alerts, events and logs left in the shared services.
class StepGuiderCalibrationTest : public StepGuiderTestBase {
protected:
    void SetUp() override {
        StepGuiderTestBase::SetUp();
        // The unit must be connected before a test starts, because BeginCalibration refuses an
        // idle one, as RefusalsAndFailures shows.
        unit.Connect();
    }
    // Turns the step counters into pixels and then rotates them by 35 degrees. In the corner at
    // (44, -44), a is 4.4 and b is -3.08, which puts the star at about (305.37, 200.00); at (0, 0)
    // it is at (300, 200).
    GuidePoint Star() const {
        const double phi = DegreesToRadians(35.0);
        const double a = 0.1 * unit.AoPosition().x;
        const double b = 0.07 * unit.AoPosition().y;
        return GuidePoint(300.0 + a * std::cos(phi) - b * std::sin(phi), 200.0 + a * std::sin(phi) + b * std::cos(phi));
    }
    // Updates until the unit is calibrated or fails; the number of updates.
    int Run(int limit = 1000) {
        EXPECT_FALSE(unit.BeginCalibration(Star()));
        for (int i = 1; i <= limit; i++) {
            if (unit.UpdateCalibrationstate(Star())) {
                failed = true;
                return i;
            }
            if (unit.IsCalibrated()) return i;
        }
        return limit;
    }
    int Count(GUIDE_DIRECTION direction) const {
        return static_cast<int>(std::count_if(hooks.queued.begin(), hooks.queued.end(),
                                              [&](const scopetest::Pulse& p) { return p.direction == direction; }));
    }
    std::vector<std::string> Status0Starting(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& s : services.status[0]) {
            // With a start position of 0, rfind can match only at the beginning of the string, so
            // this is a test for the prefix.
            if (s.rfind(prefix, 0) == 0) out.push_back(s);
        }
        return out;
    }
    FakeStepGuider unit;
    bool failed = false;
};

TEST_F(StepGuiderCalibrationTest, FourStepsThreeSamplesFromTheCentre) {
    // The log file has to be open before the calibration begins, since its lines are read back at
    // the end of the test.
    ASSERT_FALSE(gGuidingLog.OpenLog());
    gGuidingLog.LogCalibrationBegin(unit.DeviceName(), unit.CalibrationSettingsSummary());
    // 73 is 11 moves to the corner, 22 left, 22 up and 11 back, which makes 66, plus two extra
    // frames for each of the three averages and one last frame that completes. The third frame of
    // an average costs nothing extra because it already sends the next move.
    EXPECT_EQ(Run(), 73);
    ASSERT_FALSE(failed);
    EXPECT_EQ(unit.CalibrationState(), StepGuider::COMPLETE);
    EXPECT_EQ(unit.AoPosition(), wxPoint(0, 0));

    // 11 iterations down and right, 22 left, 22 up, 11 back right and down.
    EXPECT_EQ(Count(DOWN), 22);
    EXPECT_EQ(Count(RIGHT), 22);
    EXPECT_EQ(Count(LEFT), 22);
    EXPECT_EQ(Count(UP), 22);
    for (const scopetest::Pulse& p : hooks.queued) EXPECT_EQ(p.duration, 4);
    // The drive to the corner and the way back send two moves per frame, the two long travels one:
    // 11 * 2 + 22 + 22 + 11 * 2 = 88.
    EXPECT_EQ(unit.steps_.size(), 88u);
    for (const StepRecord& s : unit.steps_) EXPECT_EQ(s.steps, 4);  // no move was cut short

    // The number is the count of iterations still to go. 11 iterations of 4 steps reach 44, and a
    // twelfth would pass the limit of 45; the travel from 44 to -44 is 88 steps, hence 22.
    EXPECT_EQ(services.status[0].front(), "Init Calibration:  11");
    EXPECT_EQ(Status0Starting("Init").size(), 11u);
    EXPECT_EQ(Status0Starting("Left").front(), "Left Calibration:  22");
    EXPECT_EQ(Status0Starting("up").front(), "up Calibration:  22");
    ASSERT_EQ(Status0Starting("Finish").size(), 12u);  // 11 moves, then the frame that completes
    EXPECT_EQ(Status0Starting("Finish").front(), "Finish Calibration:  11");
    std::vector<std::string> averaging = Status0Starting("Averaging");
    // The frame that completes an average goes on into the next state, whose
    // line replaces "Averaging:   1" in the status bar.
    ASSERT_EQ(averaging.size(), 6u);
    for (size_t i = 0; i < averaging.size(); i++)
        EXPECT_EQ(averaging[i], wxString::Format("Averaging: %3d", 3 - int(i % 2)).utf8_string());

    EXPECT_EQ(std::count(services.status[1].begin(), services.status[1].end(), "angle=35.0 rate=0.10"), 1);
    EXPECT_EQ(std::count(services.status[1].begin(), services.status[1].end(), "angle=125.0 rate=0.07"), 1);
    EXPECT_EQ(services.status[1].back(), "calibration complete");

    CalibrationData stored;
    ASSERT_TRUE(unit.ReadLastCalibration(&stored));
    // The left travel moves the star towards 215 degrees, yet the stored angle is 35: it is the
    // direction of positive x, that is of a step to the right. The travel of 88 steps covers 8.8
    // px, which gives the rate of 0.1.
    EXPECT_NEAR(RadiansToDegrees(stored.xAngle), 35.0, 1e-6);
    EXPECT_NEAR(RadiansToDegrees(stored.yAngle), 125.0, 1e-6);
    EXPECT_NEAR(stored.xRate, 0.1, 1e-9);
    EXPECT_NEAR(stored.yRate, 0.07, 1e-9);
    EXPECT_DOUBLE_EQ(stored.declination, 0.0);
    EXPECT_EQ(stored.pierSide, SIDE_UNKNOWN);
    EXPECT_TRUE(Profile().ContainsKey("/stepguider/calibration/xAngle"));

    CalibrationDetailRecord details;
    unit.ReadCalibrationDetails(&details);
    // An AO calibration has no guide rates to report, and -1 stands in the record for both.
    EXPECT_DOUBLE_EQ(details.raGuideRate, -1.0);
    EXPECT_DOUBLE_EQ(details.decGuideRate, -1.0);
    EXPECT_EQ(details.raStepCount, 22);
    EXPECT_EQ(details.decStepCount, 22);
    // The last step of each travel, 84 steps from its start (stored to 0.1 px):
    // left along the x axis at 35 degrees, up along the y axis at 125 degrees.
    ASSERT_EQ(details.raSteps.size(), 22u);
    ASSERT_EQ(details.decSteps.size(), 22u);
    // The offsets are start minus current position, so they point against the movement. 84 steps
    // make 8.4 px, and 8.4 * cos 35 = 6.88 and 8.4 * sin 35 = 4.82 are stored as 6.9 and 4.8. The
    // last entry is at 84 and not 88 because the 22 entries run from 0 to 21 iterations.
    EXPECT_NEAR(details.raSteps.back().x, 6.9, 1e-9);
    EXPECT_NEAR(details.raSteps.back().y, 4.8, 1e-9);
    // Here 84 steps make 5.88 px: 5.88 * sin 35 = 3.37 and 5.88 * cos 35 = 4.82, with the signs
    // turned because the star itself moved towards negative x and positive y.
    EXPECT_NEAR(details.decSteps.back().x, 3.4, 1e-9);
    EXPECT_NEAR(details.decSteps.back().y, -4.8, 1e-9);
    EXPECT_EQ(details.focalLength, 400);
    EXPECT_NEAR(details.orthoError, 0.0, 1e-6);

    std::string log = vez::test::ReadFileText(gGuidingLog.FileName());
    EXPECT_NE(log.find("Left,22,"), std::string::npos);
    EXPECT_NE(log.find("Up,1,"), std::string::npos);
    EXPECT_NE(log.find("Left calibration complete. Angle = 35.0 deg"), std::string::npos) << log;
    EXPECT_NE(log.find("Up calibration complete. Angle = 125.0 deg"), std::string::npos);
    EXPECT_NE(log.find("Calibration complete, mount = Fake AO."), std::string::npos);
    EXPECT_NE(DebugLogText().find("Falling through to state RECENTER"), std::string::npos);
    // The guiding log is a global object, so it is reset before the next test uses it.
    gGuidingLog.Reset();
}

TEST_F(StepGuiderCalibrationTest, OtherStepAndSampleCountsComplete) {
    struct Case {
        int steps, samples;
        int updates;  // 0: not checked
    };
    // With one sample no average needs extra frames: 66 moves and the completing frame make 67.
    // With single steps the travel ends at 44, short of the limit of 45, so 44 + 88 + 88 + 44
    // moves, six averaging frames and the last one make 271.
    const Case cases[] = {{4, 1, 67}, {1, 3, 271}, {3, 3, 0}, {5, 2, 0}, {10, 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.steps << " steps, " << c.samples << " samples");
        unit.SetCalibrationStepsPerIteration(c.steps);
        unit.SetSamplesToAverage(c.samples);
        unit.steps_.clear();
        failed = false;
        int updates = Run();
        ASSERT_FALSE(failed);
        ASSERT_TRUE(unit.IsCalibrated());
        if (c.updates) {
            EXPECT_EQ(updates, c.updates);
        }
        // The way back is made of whole iterations, so the unit may end off centre, but by less
        // than one iteration.
        EXPECT_LT(std::abs(unit.AoPosition().x), c.steps);
        EXPECT_LT(std::abs(unit.AoPosition().y), c.steps);
        for (const StepRecord& s : unit.steps_) EXPECT_EQ(s.steps, c.steps);
        CalibrationData stored;
        ASSERT_TRUE(unit.ReadLastCalibration(&stored));
        EXPECT_NEAR(RadiansToDegrees(stored.xAngle), 35.0, 1e-6);
        EXPECT_NEAR(stored.yRate, 0.07, 1e-9);
        // Brings the unit back to the centre so that the next case starts from the same place; its
        // steps are dropped by the clear at the top of the loop.
        unit.MoveToCenter();
    }
}

TEST_F(StepGuiderCalibrationTest, FramesWithoutTheStarAreSatOut) {
    // Frames without the star give the same result as the clean run of 73
    // updates with it: nothing averaged in, nothing extra sent, no alert. The
    // count of lost frames is of frames in a row.
    struct Case {
        const char* name;
        // Whether the next frame is lost, after `seen` frames with the star
        // and `run` lost ones since the last of them.
        std::function<bool(int seen, int run)> lose;
    };
    const Case cases[] = {
        {"every third frame", [](int seen, int run) { return run == 0 && seen > 0 && seen % 2 == 0; }},
        // Driving to the corner, averaging there, and on the left travel.
        {"runs of nineteen", [](int seen, int run) { return run < 19 && (seen == 3 || seen == 12 || seen == 20); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hooks.queued.clear();
        ASSERT_FALSE(unit.BeginCalibration(Star()));
        int seen = 0, run = 0;
        for (int i = 0; i < 300 && !unit.IsCalibrated(); i++) {
            if (c.lose(seen, run)) {
                ASSERT_FALSE(unit.UpdateCalibrationstate(GuidePoint())) << i;
                run++;
            } else {
                ASSERT_FALSE(unit.UpdateCalibrationstate(Star())) << i;
                seen++;
                run = 0;
            }
        }
        ASSERT_TRUE(unit.IsCalibrated());
        EXPECT_EQ(seen, 73);
        EXPECT_EQ(hooks.queued.size(), 88u);
        EXPECT_EQ(unit.AoPosition(), wxPoint(0, 0));
        EXPECT_TRUE(services.alerts.empty());
        EXPECT_TRUE(events.failed.empty());
        CalibrationData stored;
        ASSERT_TRUE(unit.ReadLastCalibration(&stored));
        EXPECT_NEAR(RadiansToDegrees(stored.xAngle), 35.0, 1e-6);
        EXPECT_NEAR(stored.xRate, 0.1, 1e-9);
    }
}

TEST_F(StepGuiderCalibrationTest, AStarThatStaysLostEndsTheCalibrationAfterTwentyFrames) {
    ASSERT_FALSE(gGuidingLog.OpenLog());
    gGuidingLog.LogCalibrationBegin(unit.DeviceName(), unit.CalibrationSettingsSummary());
    ASSERT_FALSE(unit.BeginCalibration(Star()));
    for (int i = 0; i < 3; i++) ASSERT_FALSE(unit.UpdateCalibrationstate(Star()));
    // Three frames on the way to the corner, each with one move down and one to the right.
    ASSERT_EQ(hooks.queued.size(), 6u);
    const std::size_t statusLines = services.status[0].size();
    // The star leaves the search region for good: frames without a star.
    for (int lost = 1; lost < 20; lost++) ASSERT_FALSE(unit.UpdateCalibrationstate(GuidePoint())) << lost;
    EXPECT_TRUE(services.alerts.empty());
    EXPECT_TRUE(events.failed.empty());
    EXPECT_EQ(unit.CalibrationState(), StepGuider::INIT_CALIBRATION);
    EXPECT_TRUE(unit.UpdateCalibrationstate(GuidePoint()));

    EXPECT_EQ(hooks.queued.size(), 6u) << "nothing is sent for a frame without the star";
    EXPECT_EQ(services.status[0].size(), statusLines);
    ASSERT_EQ(services.alerts.size(), 1u);
    EXPECT_EQ(services.alerts[0].message, "Calibration Failed: star was lost");
    EXPECT_EQ(services.alerts[0].icon, wxICON_WARNING);
    ASSERT_EQ(events.failed.size(), 1u);
    EXPECT_EQ(events.failed[0], "Calibration Failed: star was lost");
    EXPECT_EQ(events.failedMounts[0], &unit);
    EXPECT_EQ(unit.CalibrationState(), StepGuider::CAL_NOT_STARTED);
    EXPECT_FALSE(unit.IsCalibrated());
    const std::string debugLog = DebugLogText();
    EXPECT_NE(debugLog.find("Stepguider::UpdateCalibrationstate: no valid star position, frame ignored (20 in a row)"),
              std::string::npos);
    EXPECT_NE(debugLog.find("Calibration failed: star lost"), std::string::npos);
    std::string log = vez::test::ReadFileText(gGuidingLog.FileName());
    EXPECT_NE(log.find("Calibration Failed: star was lost"), std::string::npos);
    gGuidingLog.Reset();

    // A new calibration starts counting afresh.
    services.alerts.clear();
    ASSERT_FALSE(unit.BeginCalibration(Star()));
    ASSERT_FALSE(unit.UpdateCalibrationstate(Star()));
    for (int lost = 1; lost < 20; lost++) ASSERT_FALSE(unit.UpdateCalibrationstate(GuidePoint())) << lost;
    EXPECT_TRUE(services.alerts.empty());
}

TEST_F(StepGuiderCalibrationTest, AUnitInTheCornerAveragesAtOnce) {
    // Another 4 steps from 44 would pass the limit of 45 on both axes, so no move is left to make
    // and the same update goes straight on to the first sample.
    unit.Place(44, -44);
    ASSERT_FALSE(unit.BeginCalibration(Star()));
    ASSERT_FALSE(unit.UpdateCalibrationstate(Star()));
    EXPECT_EQ(unit.CalibrationState(), StepGuider::AVERAGE_STARTING_LOCATION);
    ASSERT_EQ(services.status[0].size(), 1u);
    EXPECT_EQ(services.status[0][0], "Averaging:   3");
    EXPECT_TRUE(hooks.queued.empty());
}

TEST_F(StepGuiderCalibrationTest, RefusalsAndFailures) {
    EXPECT_TRUE(unit.BeginCalibration(GuidePoint()));
    EXPECT_NE(DebugLogText().find("Must have a valid start position"), std::string::npos);
    FakeStepGuider idle;
    EXPECT_TRUE(idle.BeginCalibration(Star()));
    EXPECT_NE(DebugLogText().find("Not connected"), std::string::npos);
    EXPECT_EQ(idle.CalibrationState(), StepGuider::CAL_NOT_STARTED);

    // A calibration move cut short by the limit fails.
    unit.Place(43, 0);
    EXPECT_EQ(unit.CalibrationMove(RIGHT, 4), Mount::MOVE_FAILED);
    EXPECT_NE(DebugLogText().find("Throw from stepguider_calibration:"), std::string::npos);
    EXPECT_NE(DebugLogText().find("stepsTaken != m_calibrationStepsPerIteration"), std::string::npos);
    unit.stepFails = true;
    EXPECT_EQ(unit.CalibrationMove(LEFT, 4), Mount::MOVE_FAILED);
    unit.stepFails = false;

    // A travel shorter than one iteration measures nothing: the calibration is refused.
    unit.Place(0, 0);
    unit.limit = 4;
    // With a single sample the averages take no extra frames, so the refusal already comes with
    // update 1. At a limit of 4 not even one iteration of 4 steps is made, and without steps there
    // is no rate to work out.
    unit.SetSamplesToAverage(1);
    EXPECT_EQ(Run(), 1);
    EXPECT_TRUE(failed);
    EXPECT_FALSE(unit.IsCalibrated());
    EXPECT_EQ(unit.CalibrationState(), StepGuider::CAL_NOT_STARTED);
    EXPECT_NE(DebugLogText().find("no calibration move on the Left axis"), std::string::npos);
}

}  // namespace
