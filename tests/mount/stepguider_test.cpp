// The AO unit: settings with their defaults and repairs, the factory, the
// summaries, connect and disconnect with the graph limits, limited moves,
// the return to the centre and the bump logic.
#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

#include "cameras/stepguider_simulator.h"
#include "core/vez_clock.h"
#include "mount/calibration_math.h"
#include "mount/scope_onboard_st4.h"
#include "mount/stepguider_sxao.h"
#include "stepguider_fixture.h"
#include "support/test_mount.h"

using namespace aotest;
using vez::test::DebugLogText;

namespace {

// The search covers the whole debug log text, so a hit says that something was logged but not
// when. A check that a message is absent has to run before the call that would write it.
bool LogHas(const std::string& text) {
    return DebugLogText().find(text) != std::string::npos;
}

class StepGuiderTest : public StepGuiderTestBase {};

TEST_F(StepGuiderTest, AnEmptyProfileGivesTheDefaults) {
    FakeStepGuider ao;
    EXPECT_EQ(ao.GetSamplesToAverage(), 3);
    EXPECT_EQ(ao.GetBumpPercentage(), 80);
    EXPECT_DOUBLE_EQ(ao.GetBumpMaxStepsPerCycle(), 1.0);
    EXPECT_EQ(ao.GetCalibrationStepsPerIteration(), 4);
    EXPECT_EQ(ao.XAlgorithmKind(), 0);
    EXPECT_EQ(ao.YAlgorithmKind(), 0);
    // The fallback of -1 is no default of the unit, so reading 3 here proves that the default was
    // also written to the profile.
    EXPECT_EQ(Profile().GetInt("/stepguider/SamplesToAverage", -1), 3);
    EXPECT_EQ(ao.ConfigPrefix(), "stepguider");
    EXPECT_TRUE(ao.IsAoDevice());
    EXPECT_EQ(ao.CalibrationMoveAmount(), 4);
    EXPECT_EQ(ao.CalibrationDistance(), 25);
}

TEST_F(StepGuiderTest, StoredValuesAreReadAndBadOnesRepaired) {
    // The profile is filled before the unit is built, so the unit finds these values in place. The
    // three bad ones differ in kind: a zero, a negative fraction and a negative integer. The 5 and
    // the algorithm kind 1 are valid and must survive.
    Profile().PutInt("/stepguider/SamplesToAverage", 5);
    Profile().PutInt("/stepguider/BumpPercentage", 0);
    Profile().PutDouble("/stepguider/BumpMaxStepsPerCycle", -0.5);
    Profile().PutInt("/stepguider/CalibrationStepsPerIteration", -3);
    Profile().PutInt("/stepguider/XGuideAlgorithm", 1);
    FakeStepGuider ao;
    EXPECT_EQ(ao.GetSamplesToAverage(), 5);
    EXPECT_EQ(ao.GetBumpPercentage(), 80);
    EXPECT_DOUBLE_EQ(ao.GetBumpMaxStepsPerCycle(), 1.0);
    EXPECT_EQ(ao.GetCalibrationStepsPerIteration(), 4);
    EXPECT_EQ(ao.XAlgorithmKind(), 1);
    // Repair reaches the profile too: the stored 0 is replaced by 80, so the bad value is not met
    // again on the next read.
    EXPECT_EQ(Profile().GetInt("/stepguider/BumpPercentage", -1), 80);
    EXPECT_DOUBLE_EQ(Profile().GetDouble("/stepguider/BumpMaxStepsPerCycle", -1.0), 1.0);
    EXPECT_EQ(Profile().GetInt("/stepguider/CalibrationStepsPerIteration", -1), 4);
    EXPECT_TRUE(LogHas("invalid bumpPercentage"));
    EXPECT_TRUE(LogHas("invalid bumpStepsPerCycle"));
    EXPECT_TRUE(LogHas("invalid calibrationStepsPerIteration"));
    // The valid 5 must not be reported, which shows that the messages are tied to the bad values
    // and not to every read.
    EXPECT_FALSE(LogHas("invalid samplesToAverage"));
}

TEST_F(StepGuiderTest, SettersRefuseZeroAndNegativeValues) {
    FakeStepGuider ao;
    // One row per setting. The setters are wrapped to take an int and the getters to return a
    // double, so one loop can check integer and fractional settings alike. The lambdas hold the
    // unit by reference, so it has to outlive the table.
    struct Case {
        const char* key;
        std::function<bool(int)> set;
        std::function<double()> get;
        double fallback;
        const char* reason;
    };
    const Case cases[] = {
        {"/stepguider/SamplesToAverage", [&](int v) { return ao.SetSamplesToAverage(v); },
         [&] { return double(ao.GetSamplesToAverage()); }, 3, "invalid samplesToAverage"},
        {"/stepguider/BumpPercentage", [&](int v) { return ao.SetBumpPercentage(v); },
         [&] { return double(ao.GetBumpPercentage()); }, 80, "invalid bumpPercentage"},
        {"/stepguider/BumpMaxStepsPerCycle", [&](int v) { return ao.SetBumpMaxStepsPerCycle(v); },
         [&] { return ao.GetBumpMaxStepsPerCycle(); }, 1.0, "invalid bumpStepsPerCycle"},
        {"/stepguider/CalibrationStepsPerIteration", [&](int v) { return ao.SetCalibrationStepsPerIteration(v); },
         [&] { return double(ao.GetCalibrationStepsPerIteration()); }, 4, "invalid calibrationStepsPerIteration"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The setters return true when they refuse a value and false when they take it. 7 is none
        // of the four defaults, so a setter that did nothing would be caught here.
        EXPECT_FALSE(c.set(7));
        EXPECT_DOUBLE_EQ(c.get(), 7.0);
        EXPECT_DOUBLE_EQ(Profile().GetDouble(c.key, -1.0), 7.0);
        for (int bad : {0, -1}) {
            // A refused value does not leave the old one in place: the setting falls back to its
            // default, in the unit and in the profile. With 7 samples set, a request for 0 ends at
            // 3.
            EXPECT_TRUE(c.set(bad));
            EXPECT_DOUBLE_EQ(c.get(), c.fallback);
            EXPECT_DOUBLE_EQ(Profile().GetDouble(c.key, -1.0), c.fallback);
            // Puts 7 back so that the next bad value has to bring the default in again and cannot
            // pass on the default left by the one before.
            EXPECT_FALSE(c.set(7));
        }
        EXPECT_TRUE(LogHas(c.reason));
    }
}

TEST_F(StepGuiderTest, FactoryBuildsTheUnitOfTheChoice) {
    wxArrayString choices = StepGuider::AoChoiceList();
    ASSERT_EQ(choices.size(), 3u);
    EXPECT_EQ(choices[0], "None");
    EXPECT_EQ(choices[1], "sxAO");
    EXPECT_EQ(choices[2], "Simulator");
    struct Case {
        const char* choice;
        const char* device;  // null: no unit
    };
    // "Not None" is not on the choice list and still gives no unit, as does the unknown "foo".
    // Both must come back as null and not as some default unit.
    const Case cases[] = {
        {"None", nullptr}, {"Not None", nullptr}, {"sxAO", "SXV-AO"}, {"Simulator", "AO-Simulator"}, {"foo", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        // The factory hands out a raw pointer that the caller owns, so each result goes straight
        // into a unique_ptr.
        std::unique_ptr<StepGuider> unit(StepGuiderFactory(c.choice));
        if (!c.device) {
            EXPECT_EQ(unit, nullptr);
            // There is no device name to ask for without a unit, so the row ends here.
            continue;
        }
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->DeviceName(), c.device);
    }
    std::unique_ptr<StepGuider> simulator(StepGuiderFactory("Simulator"));
    EXPECT_NE(dynamic_cast<StepGuiderSimulator*>(simulator.get()), nullptr);
    // This must stand before the call with the empty choice below, because that call writes the
    // very message whose absence is checked.
    EXPECT_FALSE(LogHas("StepGuiderFactory called with choice.IsEmpty()"));
    EXPECT_TRUE(LogHas("StepGuiderFactory(foo)"));
    EXPECT_EQ(StepGuiderFactory(""), nullptr);
    EXPECT_TRUE(LogHas("StepGuiderFactory called with choice.IsEmpty()"));
    // Unknown and empty choices are only logged; the user sees no alert for them.
    EXPECT_TRUE(services.alerts.empty());
}

TEST_F(StepGuiderTest, TheSerialUnitIsBuiltForItsChoice) {
    std::unique_ptr<StepGuider> unit(StepGuiderFactory("sxAO"));
    EXPECT_NE(dynamic_cast<StepGuiderSxAO*>(unit.get()), nullptr);
}

TEST_F(StepGuiderTest, SummariesAndDirectionNames) {
    FakeStepGuider ao;
    wxString summary = ao.SettingsSummary();
    // Only the start and the end of the summary are pinned down, so the lines in between may
    // change without touching this test.
    EXPECT_TRUE(summary.StartsWith("AO = Fake AO, not connected")) << summary;
    EXPECT_TRUE(summary.EndsWith("\nBump percentage = 80, Bump step = 1.00\n")) << summary;
    EXPECT_EQ(ao.CalibrationSettingsSummary(), "Calibration steps = 4, Samples to average = 3");
    // Both tables are shifted by one so that direction -1 falls on index 0. Direction 0 is then
    // "Up" at index 1, and 4, one past the last direction, falls on "?".
    const char* names[] = {"None", "Up", "Down", "Right", "Left", "?"};
    const char* letters[] = {"-", "U", "D", "R", "L", "?"};
    for (int d = -1; d <= 4; d++) {
        EXPECT_EQ(ao.DirectionName(d), names[d + 1]);
        EXPECT_EQ(ao.DirectionWord(d), names[d + 1]);
        EXPECT_EQ(ao.DirectionLetter(d), letters[d + 1]);
    }
}

TEST_F(StepGuiderTest, ConnectSetsTheBumpLimitsAndDisconnectClearsThem) {
    FakeStepGuider ao;
    // Connect returns false on success, as do Disconnect and the setters.
    EXPECT_FALSE(ao.Connect());
    EXPECT_TRUE(ao.IsConnected());
    // With 45 steps of travel and a bump percentage of 80, bumping begins at 45 * 0.8 = 36 steps.
    // The second number, 40, is where the unit counts as far outside, and 9 is the distance from
    // the centre at which a bump may end.
    EXPECT_TRUE(LogHas("StepGuider: Bump Limits: X: 36, 40; Y: 36, 40; center: 9"));
    ASSERT_EQ(hooks.limits.size(), 1u);
    EXPECT_EQ(hooks.limits.back(), (GraphLimits{45, 45, 36, 36}));
    EXPECT_EQ(ao.AoMaxPosition(), wxPoint(45, 45));
    // Connecting only works out limits; it must not step the unit.
    EXPECT_TRUE(ao.steps_.empty());

    // The second argument asks for the limits to be worked out again at once. 99 percent of 45 is
    // 44.55, which is cut to 44, and the graph receives the new limits as its second entry.
    EXPECT_FALSE(ao.SetBumpPercentage(99, true));
    EXPECT_TRUE(LogHas("StepGuider: Bump Limits: X: 44, 44; Y: 44, 44; center: 9"));
    EXPECT_EQ(hooks.limits.back(), (GraphLimits{45, 45, 44, 44}));
    ao.SetBumpPercentage(50, false);
    // Without that argument the new percentage is stored but the graph is told nothing, so the
    // count stays at two.
    EXPECT_EQ(hooks.limits.size(), 2u);

    EXPECT_FALSE(ao.Disconnect());
    EXPECT_FALSE(ao.IsConnected());
    // Four zeros take the limit lines of the departed unit off the graph.
    EXPECT_EQ(hooks.limits.back(), (GraphLimits{0, 0, 0, 0}));
}

TEST_F(StepGuiderTest, MovesStopOneStepShortOfTheLimit) {
    FakeStepGuider ao;
    ao.Connect();
    ao.Place(40, 0);
    MoveOutcome out;
    // Ten steps from 40 would end at 50, past the travel of 45. The move is cut to 44 - 40 = 4
    // steps and still counts as a success; the caller learns of the cut from limited and
    // amountMoved.
    EXPECT_EQ(ao.Move(RIGHT, 10, true, &out), Mount::MOVE_SUCCEEDED);
    EXPECT_EQ(out.amountMoved, 4);
    EXPECT_TRUE(out.limited);
    EXPECT_EQ(ao.AoPosition(), wxPoint(44, 0));
    ASSERT_EQ(ao.steps_.size(), 1u);
    EXPECT_EQ(ao.steps_[0].steps, 4);
    EXPECT_TRUE(LogHas("StepGuider step would hit limit: truncate move direction=2 steps=10 => 4"));

    bool atLimit = false;
    // The return value only tells whether the question could be answered; the answer itself comes
    // through the pointer. At 44 the unit is at its limit to the right but free to the left.
    EXPECT_FALSE(ao.IsAtLimit(RIGHT, &atLimit));
    EXPECT_TRUE(atLimit);
    EXPECT_FALSE(ao.IsAtLimit(LEFT, &atLimit));
    EXPECT_FALSE(atLimit);

    // At 44 there is no room left, so the move is cut to nothing. It succeeds with zero steps
    // moved, and the unit is not called: the list of steps keeps its single entry.
    EXPECT_EQ(ao.Move(RIGHT, 1, true, &out), Mount::MOVE_SUCCEEDED);
    EXPECT_EQ(out.amountMoved, 0);
    EXPECT_TRUE(out.limited);
    EXPECT_EQ(ao.steps_.size(), 1u);

    EXPECT_EQ(ao.Move(LEFT, 1, true, &out), Mount::MOVE_SUCCEEDED);
    EXPECT_FALSE(out.limited);
    // One step back to 43 is enough to clear the limit on the right.
    EXPECT_FALSE(ao.IsAtLimit(RIGHT, &atLimit));
    EXPECT_FALSE(atLimit);

    // Up and down count on y, with the same limit.
    ao.Place(0, -43);
    EXPECT_EQ(ao.Move(DOWN, 5, false, &out), Mount::MOVE_SUCCEEDED);
    EXPECT_EQ(out.amountMoved, 1);
    EXPECT_EQ(ao.AoPosition(), wxPoint(0, -44));
    // The position is counted along the direction asked for. With y at -44 the unit is 44 steps
    // down, which is -44 steps up; without a direction the answer is 0.
    EXPECT_EQ(ao.CurrentPosition(DOWN), 44);
    EXPECT_EQ(ao.CurrentPosition(UP), -44);
    EXPECT_EQ(ao.CurrentPosition(NO_DIRECTION), 0);
}

TEST_F(StepGuiderTest, TheLargestStepCountIsStillTruncatedAtTheLimit) {
    // A guide move far beyond any travel (a lock position far off the frame)
    // asks for as many steps as an int holds; it must still stop one step
    // short of the limit, from either side of the centre.
    struct Case {
        int x, y;
        GUIDE_DIRECTION direction;
        int expected;
        wxPoint after;
    };
    // Each expected count is 44 minus the position measured along the direction. From x = -40 to
    // the right that is 44 + 40 = 84, and from y = 12 downwards 44 + 12 = 56. The other axis holds
    // a value of its own in each row, so a mix-up of the axes would show in the final position.
    const Case cases[] = {
        {40, -3, RIGHT, 4, wxPoint(44, -3)}, {-40, 3, RIGHT, 84, wxPoint(44, 3)}, {-7, 41, UP, 3, wxPoint(-7, 44)},
        {7, -41, DOWN, 3, wxPoint(7, -44)},  {-42, 9, LEFT, 2, wxPoint(-44, 9)},  {5, 12, DOWN, 56, wxPoint(5, -44)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from (" << c.x << ", " << c.y << ") direction " << c.direction);
        // A new unit for each row keeps the list of steps down to the one move under test.
        FakeStepGuider ao;
        ao.Connect();
        ao.Place(c.x, c.y);
        MoveOutcome out;
        // Comparing position plus steps with the limit would overflow here: 40 + INT_MAX does not
        // fit in an int. The room left has to be worked out first and the request cut to it.
        EXPECT_EQ(ao.Move(c.direction, INT_MAX, true, &out), Mount::MOVE_SUCCEEDED);
        EXPECT_EQ(out.amountMoved, c.expected);
        EXPECT_TRUE(out.limited);
        ASSERT_EQ(ao.steps_.size(), 1u);
        EXPECT_EQ(ao.steps_[0].steps, c.expected);
        EXPECT_EQ(ao.AoPosition(), c.after);
    }
}

TEST_F(StepGuiderTest, FailedAndDisconnectedMoves) {
    FakeStepGuider ao;
    MoveOutcome out;
    // Not connected: the request counts as done, nothing is stepped.
    EXPECT_EQ(ao.Move(RIGHT, 10, true, &out), Mount::MOVE_SUCCEEDED);
    EXPECT_EQ(out.amountMoved, 10);
    EXPECT_FALSE(out.limited);
    EXPECT_TRUE(ao.steps_.empty());
    EXPECT_EQ(ao.AoPosition(), wxPoint(0, 0));

    ao.Connect();
    ao.stepFails = true;
    // When the hardware step fails, the move fails with nothing moved and the tracked position
    // stays put, so it keeps matching where the unit really is.
    EXPECT_EQ(ao.Move(UP, 3, true, &out), Mount::MOVE_FAILED);
    EXPECT_EQ(out.amountMoved, 0);
    EXPECT_EQ(ao.AoPosition(), wxPoint(0, 0));
    EXPECT_TRUE(LogHas("step failed"));

    ao.stepFails = false;
    // Steps work again at this point, so the failure can only come from the direction.
    EXPECT_EQ(ao.Move(NO_DIRECTION, 3, true, &out), Mount::MOVE_FAILED);
    EXPECT_EQ(out.amountMoved, 0);
    EXPECT_TRUE(LogHas("StepGuider::Move(): invalid direction"));
    // Zero steps succeed without reaching the unit, and the caller may pass null when it does not
    // want the outcome.
    EXPECT_EQ(ao.Move(UP, 0, true, nullptr), Mount::MOVE_SUCCEEDED);
    EXPECT_EQ(ao.steps_.size(), 1u);  // only the failed one
}

TEST_F(StepGuiderTest, MoveToCenterStepsBackOnBothAxes) {
    FakeStepGuider ao;
    ao.Connect();
    ao.Place(-10, 7);
    // The y axis goes first. From (-10, 7) that means 7 steps down and then 10 to the right, each
    // sent as one move.
    EXPECT_FALSE(ao.MoveToCenter());
    EXPECT_EQ(ao.AoPosition(), wxPoint(0, 0));
    ASSERT_EQ(ao.steps_.size(), 2u);
    EXPECT_EQ(ao.steps_[0].direction, DOWN);
    EXPECT_EQ(ao.steps_[0].steps, 7);
    EXPECT_EQ(ao.steps_[1].direction, RIGHT);
    EXPECT_EQ(ao.steps_[1].steps, 10);

    // With y at -2 the way back is up, and that first step fails. The 5 steps left on x are not
    // tried.
    ao.Place(5, -2);
    ao.stepFails = true;
    EXPECT_TRUE(ao.MoveToCenter());
    EXPECT_TRUE(LogHas("MoveToCenter() failed to step UP"));
    EXPECT_EQ(ao.steps_.size(), 1u);  // stops at the first axis that falls short
    // GuidingCeases recentres the unit through MoveToCenter and passes its failure on to the
    // caller.
    EXPECT_TRUE(ao.GuidingCeases());
    EXPECT_TRUE(LogHas("MoveToCenter() failed"));
}

// The bump logic, with the unit calibrated along the camera axes at 0.1 px
// per step and a connected telescope mount behind it.
class StepGuiderBumpTest : public StepGuiderTestBase {
protected:
    // The unit and the telescope are members of the fixture and are published through the global
    // pMount and pSecondaryMount, which is where the bump logic finds the mount to move. The clock
    // is replaced so that tests can advance time by hand.
    void SetUp() override {
        StepGuiderTestBase::SetUp();
        SetClock(&clock);
        unit.Connect();
        CalibrationData cal;
        // Angles of 0 and 90 degrees make the unit's axes fall on the camera's. At 0.1 px per step
        // an offset of 0.5 px is 5 steps, and pixel vectors can be read off directly.
        cal.xAngle = 0.0;
        cal.yAngle = kPi / 2.0;
        cal.xRate = 0.1;
        cal.yRate = 0.1;
        unit.SetCalibration(cal);
        scope.Connect();
        pMount = &unit;
        pSecondaryMount = &scope;
    }
    void TearDown() override {
        // The clock is a member of this fixture, so its address must not stay registered after the
        // fixture is gone.
        SetClock(nullptr);
        StepGuiderTestBase::TearDown();
    }
    // A guide frame that asks for no correction, with the unit at (x, y).
    void FrameAt(int x, int y, bool normal = true) {
        // The unit is put in place directly and the offset is zero, so the frame runs the
        // smoothing and the bump logic at exactly (x, y) without the unit stepping away.
        unit.Place(x, y);
        EXPECT_EQ(unit.MoveOffset(GuidePoint(0.0, 0.0), normal), Mount::MOVE_SUCCEEDED);
    }
    ManualClock clock;
    FakeStepGuider unit;
    vez::test::TestMount scope;
};

TEST_F(StepGuiderBumpTest, TheWeightGrowsOutsideAndHalvesBackInside) {
    // The first frame seeds the smoothed position, so it is exactly (37, 0). 37 is past the bump
    // limit of 36, which starts a bump at weight 1.0.
    FrameAt(37, 0);
    EXPECT_TRUE(unit.BumpInProgress());
    EXPECT_DOUBLE_EQ(unit.BumpStepWeight(), 1.0);
    EXPECT_TRUE(LogHas("starting a new bump"));
    ASSERT_EQ(hooks.secondary.size(), 1u);
    EXPECT_EQ(hooks.secondary[0].mount, &scope);
    // The bump is queued on the telescope mount as a move that is not normal, apart from the
    // ordinary guide corrections.
    EXPECT_FALSE(hooks.secondary[0].normal);
    // From the smoothed position (37, 0) back to the centre: 1 step of 0.1 px.
    EXPECT_NEAR(hooks.secondary[0].vector.X, -0.1, 1e-9);
    EXPECT_NEAR(hooks.secondary[0].vector.Y, 0.0, 1e-9);
    ASSERT_FALSE(hooks.bumps.empty());
    // The graph is given steps where the mount is given pixels: -0.1 px at 0.1 px per step is -1.
    EXPECT_NEAR(hooks.bumps.back().X, -1.0, 1e-9);

    FrameAt(37, 0);
    // The second frame is still outside 36 but not past 40, which adds a sixth to the weight. The
    // queued move grows with it, to about -0.117 px.
    EXPECT_NEAR(unit.BumpStepWeight(), 1.0 + 1.0 / 6.0, 1e-9);
    EXPECT_NEAR(hooks.secondary.back().vector.X, -0.1 * (1.0 + 1.0 / 6.0), 1e-9);
    FrameAt(41, 0);
    // 41 is past the far limit of 40, so this frame adds a whole step to the weight: 1.17 becomes
    // 2.17.
    EXPECT_NEAR(unit.BumpStepWeight(), 2.0 + 1.0 / 6.0, 1e-9);
    EXPECT_TRUE(LogHas("FAR outside bump range, increase bump weight 1.17 => 2.17"));

    // Back inside with the smoothed position still far out: bumping goes on
    // and the weight halves down to 1.0.
    std::vector<double> weights;
    // The cap of 20 frames turns a bump that never ends into a failed check and not a hanging
    // test.
    while (unit.BumpInProgress() && weights.size() < 20) {
        FrameAt(0, 0);
        weights.push_back(unit.BumpStepWeight());
    }
    ASSERT_GE(weights.size(), 3u);
    // The first frame inside halves 2.17 to 1.08. The next would give 0.54, but the weight does
    // not go below 1.0.
    EXPECT_NEAR(weights[0], (2.0 + 1.0 / 6.0) / 2.0, 1e-9);
    EXPECT_DOUBLE_EQ(weights[1], 1.0);
    EXPECT_DOUBLE_EQ(weights.back(), 1.0);
    // It ended once the smoothed position came within 9 steps of the centre.
    EXPECT_FALSE(unit.BumpInProgress());
    EXPECT_LE(std::hypot(unit.SmoothedPosition().X, unit.SmoothedPosition().Y), 9.0);
    // With the unit at the centre each frame multiplies the smoothed position by 0.75, so dividing
    // by 0.75 gives the value one frame earlier. It was still above 9 (about 9.02, then 6.76), so
    // the bump ended on the first frame that allowed it.
    EXPECT_GT(std::hypot(hooks.lastAverage.X, hooks.lastAverage.Y) / 0.75, 9.0);
    // An invalid point tells the graph that there is no bump to draw any more.
    EXPECT_FALSE(hooks.bumps.back().IsValid());
    EXPECT_TRUE(LogHas("Stop bumping, close enough to center -- clearing m_bumpInProgress"));
    // The last frame of the bump queued nothing.
    EXPECT_EQ(hooks.secondary.size(), 3u + weights.size() - 1);
}

TEST_F(StepGuiderBumpTest, EitherAxisOutsideTheBumpRangeWeighsTheSame) {
    // Far outside (41 steps) adds a whole step to the weight, outside (37)
    // a sixth, on whichever axis and side the unit stands.
    const struct {
        int x, y;
        double weight;
    } cases[] = {{41, 0, 2.0},     {0, 41, 2.0},     {-3, -41, 2.0},   {-41, 2, 2.0},
                 {37, 0, 7 / 6.0}, {0, 37, 7 / 6.0}, {2, -37, 7 / 6.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
        // Ends the bump left by the row before and clears the weight and the smoothing, so every
        // row starts from the same state.
        ASSERT_FALSE(unit.GuidingCeases());
        FrameAt(c.x, c.y);
        ASSERT_TRUE(unit.BumpInProgress());
        EXPECT_DOUBLE_EQ(unit.BumpStepWeight(), 1.0);
        // The first frame only starts the bump at weight 1.0; the second is the one that adds to
        // it. In the row (-3, -41) x is well inside the range, and y alone must bring the full
        // step.
        FrameAt(c.x, c.y);
        EXPECT_NEAR(unit.BumpStepWeight(), c.weight, 1e-12);
    }
}

TEST_F(StepGuiderBumpTest, ABumpEndsOnceTheSmoothedPositionIsNearTheCentreOnEitherAxis) {
    // From 41 steps out on one axis, back at the centre: the smoothed
    // position (41 * 0.75^n) comes within 9 steps after the same number of
    // frames on every axis and side.
    const wxPoint starts[] = {wxPoint(41, 0), wxPoint(0, 41), wxPoint(0, -41), wxPoint(-41, 0)};
    for (const wxPoint& p : starts) {
        SCOPED_TRACE(testing::Message() << "(" << p.x << ", " << p.y << ")");
        ASSERT_FALSE(unit.GuidingCeases());
        // After the reset this frame seeds the smoothed position with the full 41 steps, from
        // which the frames below count down.
        FrameAt(p.x, p.y);
        ASSERT_TRUE(unit.BumpInProgress());
        int frames = 0;
        while (unit.BumpInProgress() && frames < 20) {
            FrameAt(0, 0);
            frames++;
        }
        // After five frames the smoothed position is still 9.7 steps out, just above the limit of
        // 9, so the sixth frame is the first that can end the bump.
        EXPECT_EQ(frames, 6);  // 41 * 0.75^6 = 7.3
        EXPECT_FALSE(unit.BumpInProgress());
    }
}

TEST_F(StepGuiderBumpTest, TheBumpPointsFromTheSmoothedPositionToTheCentreInCameraAxes) {
    CalibrationData cal;
    cal.xAngle = DegreesToRadians(35.0);
    cal.yAngle = DegreesToRadians(125.0);
    cal.xRate = 0.1;
    cal.yRate = 0.2;
    // Replaces the plain calibration of the fixture. The axes are turned by 35 degrees and the two
    // rates differ, so a swapped axis or a bump left in the unit's own frame would give other
    // numbers.
    unit.SetCalibration(cal);
    FrameAt(-30, 38);
    ASSERT_EQ(hooks.secondary.size(), 1u);
    // The centre seen from (-30, 38) on the unit's axes, turned into the camera frame.
    GuidePoint c;
    // From (-30, 38) the centre lies 30 steps forward on x and 38 back on y, which is (3.0, -7.6)
    // px at the two rates. The conversion returns false on success and writes the result through
    // the pointer.
    ASSERT_FALSE(unit.MountToCamera(GuidePoint(30 * 0.1, -38 * 0.2), &c));
    const double length = std::hypot(c.X, c.Y);
    // Dividing by the length leaves only the direction. The bump is one step long at weight 1.0,
    // with the x rate applied to the camera's X and the y rate to its Y.
    EXPECT_NEAR(hooks.secondary[0].vector.X, c.X * 0.1 / length, 1e-9);
    EXPECT_NEAR(hooks.secondary[0].vector.Y, c.Y * 0.2 / length, 1e-9);
    // The graph shows the bump in steps of each of the unit's axes.
    GuidePoint m;
    // Turning the queued vector back onto the unit's axes and dividing each part by its own rate
    // gives the steps that the graph should have received.
    ASSERT_FALSE(unit.CameraToMount(hooks.secondary[0].vector, &m));
    ASSERT_FALSE(hooks.bumps.empty());
    EXPECT_NEAR(hooks.bumps.back().X, m.X / 0.1, 1e-9);
    EXPECT_NEAR(hooks.bumps.back().Y, m.Y / 0.2, 1e-9);
}

TEST_F(StepGuiderBumpTest, AMoveThatIsNotNormalOnlyQueuesAnIncrement) {
    // 37 is outside the bump range, but a move that is not normal may not start a bump, so nothing
    // is queued.
    FrameAt(37, 0, false);
    EXPECT_FALSE(unit.BumpInProgress());
    EXPECT_TRUE(hooks.secondary.empty());
    FrameAt(37, 0);
    ASSERT_TRUE(unit.BumpInProgress());
    FrameAt(41, 0, false);
    // 41 steps would add a whole step to the weight in a normal frame. Here it stays at 1.0 while
    // one more increment is queued.
    EXPECT_DOUBLE_EQ(unit.BumpStepWeight(), 1.0);
    EXPECT_EQ(hooks.secondary.size(), 2u);
    FrameAt(0, 0, false);
    FrameAt(0, 0, false);
    EXPECT_TRUE(unit.BumpInProgress());
    // One increment from the normal frame and one from each of the three frames after it.
    EXPECT_EQ(hooks.secondary.size(), 4u);
    // The graph got every position.
    EXPECT_EQ(hooks.positions.size(), 5u);
    EXPECT_EQ(hooks.positions.back(), std::make_pair(0, 0));
}

TEST_F(StepGuiderBumpTest, NoBumpWithoutAConnectedSecondaryMountOrWhileItIsBusy) {
    pSecondaryMount = nullptr;
    FrameAt(40, 0);
    EXPECT_FALSE(unit.BumpInProgress());
    pSecondaryMount = &scope;
    scope.Disconnect();
    FrameAt(40, 0);
    EXPECT_FALSE(unit.BumpInProgress());
    EXPECT_TRUE(hooks.secondary.empty());

    scope.Connect();
    scope.AddPendingRequest();
    FrameAt(40, 0);
    // A busy telescope does not keep the bump from starting; it only holds back the move. Once the
    // pending request is gone, the next frame queues the first increment.
    EXPECT_TRUE(unit.BumpInProgress());
    EXPECT_TRUE(hooks.secondary.empty());
    EXPECT_TRUE(LogHas("secondary mount is busy, cannot bump"));
    scope.RemovePendingRequest();
    FrameAt(40, 0);
    EXPECT_EQ(hooks.secondary.size(), 1u);
}

TEST_F(StepGuiderBumpTest, ASlowBumpAlertsOnce) {
    FrameAt(38, 0);
    // The clock counts in milliseconds from the frame that started the bump. Exactly 240 seconds
    // is still within the allowed time, and one second more is too long.
    clock.Advance(240 * 1000);
    FrameAt(38, 0);
    EXPECT_TRUE(services.alerts.empty());
    clock.Advance(1000);
    FrameAt(38, 0);
    // The bump is still overdue on this frame, but the user has been told already, so the count
    // stays at one.
    FrameAt(38, 0);
    ASSERT_EQ(services.alerts.size(), 1u);
    EXPECT_EQ(services.alerts[0].message,
              "A mount \"bump\" was needed to bring the AO back to its center position,\nbut the bump did not "
              "complete in a reasonable amount of time.\nYou probably need to increase the AO Bump Step setting.");
    EXPECT_EQ(services.alerts[0].icon, wxICON_INFORMATION);
}

TEST_F(StepGuiderBumpTest, GuidingCeasesRecentresAndResetsTheBump) {
    FrameAt(37, 0);
    // 41 is past the far limit, so this raises the weight and leaves something for the reset to
    // undo.
    FrameAt(41, -20);
    ASSERT_GT(unit.BumpStepWeight(), 1.0);
    EXPECT_FALSE(unit.GuidingCeases());
    EXPECT_EQ(unit.AoPosition(), wxPoint(0, 0));
    EXPECT_FALSE(unit.BumpInProgress());
    EXPECT_DOUBLE_EQ(unit.BumpStepWeight(), 1.0);
    // The smoothed position becomes invalid and not zero. At zero the next frame would be averaged
    // with it; invalid makes that frame the new starting value.
    EXPECT_FALSE(unit.SmoothedPosition().IsValid());
    EXPECT_FALSE(hooks.bumps.back().IsValid());
    // The next frame starts the smoothing afresh.
    FrameAt(12, 4);
    EXPECT_EQ(hooks.positions.back(), std::make_pair(12, 4));  // the graph gets each axis's position
    EXPECT_DOUBLE_EQ(unit.SmoothedPosition().X, 12.0);
    EXPECT_DOUBLE_EQ(unit.SmoothedPosition().Y, 4.0);
    FrameAt(4, -8);  // a quarter of the way to the new position, on each axis
    // Worked out per axis: 12 + (4 - 12) / 4 = 10 and 4 + (-8 - 4) / 4 = 1.
    EXPECT_DOUBLE_EQ(unit.SmoothedPosition().X, 10.0);
    EXPECT_DOUBLE_EQ(unit.SmoothedPosition().Y, 1.0);
}

TEST_F(StepGuiderBumpTest, AGuideCorrectionStepsTheUnitAlongItsAxes) {
    // A star 0.5 px right and 0.3 px up of the lock: 5 steps back left and 3 down.
    EXPECT_EQ(unit.MoveOffset(GuidePoint(0.5, 0.3), true), Mount::MOVE_SUCCEEDED);
    ASSERT_EQ(unit.steps_.size(), 2u);
    EXPECT_EQ(unit.steps_[0].direction, LEFT);
    EXPECT_EQ(unit.steps_[0].steps, 5);
    EXPECT_EQ(unit.steps_[1].direction, DOWN);
    EXPECT_EQ(unit.steps_[1].steps, 3);
    EXPECT_EQ(unit.AoPosition(), wxPoint(-5, -3));
    // A failed step is logged but does not fail the move.
    unit.stepFails = true;
    // Move itself reports MOVE_FAILED for a failed step, but MoveOffset swallows it here, so the
    // log is the only trace of the failure.
    EXPECT_EQ(unit.MoveOffset(GuidePoint(0.5, 0.3), true), Mount::MOVE_SUCCEEDED);
    EXPECT_TRUE(LogHas("StepGuider::Move: Mount::Move failed!"));
}

}  // namespace

namespace {

// A unit with a guide port of its own, as the serial unit has.
class PortedStepGuider : public FakeStepGuider {
public:
    bool ST4HasGuideOutput() override { return true; }
    bool ST4HostAvailable() override { return IsConnected(); }
    bool ST4NonGuiMoveAvailable() override { return false; }
    // Records the pulse and reports success with false, so a test can see what arrived at the port
    // without any hardware.
    bool ST4PulseGuideScope(int direction, int durationMs) override {
        pulses.push_back({static_cast<GUIDE_DIRECTION>(direction), durationMs});
        return false;
    }
    std::vector<scopetest::Pulse> pulses;
};

TEST_F(StepGuiderTest, TheMountOnTheUnitsPortPulsesThroughIt) {
    PortedStepGuider unit;
    ScopeOnStepGuider scope;
    // The scope is built without a reference to the unit, so the global mount pointer is set
    // before it first tries to connect.
    pMount = &unit;
    pSecondaryMount = &scope;
    // The port is there only while the unit is connected.
    EXPECT_TRUE(scope.Connect());
    ASSERT_FALSE(unit.Connect());
    // The order matters: the unit has to be connected first, since the same call was refused just
    // before.
    ASSERT_FALSE(scope.Connect());
    MoveOutcome out;
    EXPECT_EQ(scope.Move(NORTH, 200, false, &out), Mount::MOVE_SUCCEEDED);
    ASSERT_EQ(unit.pulses.size(), 1u);
    EXPECT_EQ(unit.pulses[0].direction, NORTH);
    EXPECT_EQ(unit.pulses[0].duration, 200);

    // The port goes away under a scope that was already connected. The next move has to notice
    // that and fail, and no second pulse may reach the unit.
    unit.Disconnect();
    EXPECT_EQ(scope.Move(NORTH, 200, false, &out), Mount::MOVE_FAILED);
    EXPECT_TRUE(LogHas("Attempt to Guide On Camera mount when camera is not connected"));
    EXPECT_EQ(unit.pulses.size(), 1u);
}

}  // namespace
