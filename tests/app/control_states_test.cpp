/*
 * Tests decisions that need no window: which controls are enabled, which calibration status is
 * shown, how a stored calibration reaches a mount and what a B key press means. Inputs are plain
 * values, fake targets and test mounts, and results are read straight back, so no event loop is
 * pumped. Control states are computed in one step and applied in another, and each step has its
 * own test. The calibration loading tests share the global configuration, which their fixture
 * creates before each test and deletes after it.
 */
#include <cmath>
#include <gtest/gtest.h>

#include "app/bookmark_keys.h"
#include "app/calibration_loading.h"
#include "app/control_states.h"
#include "core/configuration.h"
#include "support/test_env.h"
#include "support/test_mount.h"

namespace {

// A guider is present in all inputs made here; the case without one clears haveGuider afterwards.
ControlInputs Inputs(bool capture, int state, bool camera, bool mount) {
    ControlInputs in;
    in.captureActive = capture;
    in.haveGuider = true;
    in.guiderState = state;
    in.cameraConnected = camera;
    in.mountConnected = mount;
    return in;
}

// Stands in for the real controls. It counts writes and repaints, so a test can tell a needless
// update from a real one even when the final state is the same.
class FakeTargets : public ControlTargets {
public:
    bool IsEnabled(Control c) override { return enabled[static_cast<int>(c)]; }
    void SetEnabled(Control c, bool e) override {
        enabled[static_cast<int>(c)] = e;
        sets++;
    }
    void Repaint() override { repaints++; }
    // The five values start all controls as enabled. With a larger kControlCount the added ones
    // would start as false and change the number of writes expected below.
    bool enabled[kControlCount] = {true, true, true, true, true};
    int sets = 0;
    int repaints = 0;
};

// A mount whose RA rate follows another declination than its calibration's.
class PointingMount : public vez::test::TestMount {
public:
    using TestMount::TestMount;
    // Sets the declination directly and accepts NaN, which the status test also uses.
    void PointAt(double dec) { m_currentDeclination = dec; }
};

}  // namespace

TEST(ControlStates, TableOfStates) {
    // Neighbouring rows isolate one input. With a star selected, losing the mount changes only
    // guide; while guiding, losing the camera changes only loop. Loop is false during plain
    // looping but true again while calibrating or guiding.
    const struct {
        const char* what;
        ControlInputs in;
        bool loop, equipment, darks, modifyCal, guide;
    } cases[] = {
        {"no camera", Inputs(false, 0, false, false), false, true, false, true, false},
        {"idle with camera", Inputs(false, 0, true, true), true, true, true, true, false},
        {"looping, no star", Inputs(true, 1, true, true), false, false, false, true, false},
        {"looping, star selected", Inputs(true, 2, true, true), false, false, false, true, true},
        {"star selected, no mount", Inputs(true, 2, true, false), false, false, false, true, false},
        {"calibrating", Inputs(true, 3, true, true), true, false, false, false, false},
        {"guiding", Inputs(true, 6, true, true), true, false, false, false, false},
        {"guiding, camera gone", Inputs(true, 6, false, true), false, false, false, false, false},
    };
    for (const auto& c : cases) {
        ControlStates s = ComputeControlStates(c.in);
        EXPECT_EQ(s.loop, c.loop) << c.what;
        EXPECT_EQ(s.equipment, c.equipment) << c.what;
        EXPECT_EQ(s.darkLibrary, c.darks) << c.what;
        EXPECT_EQ(s.modifyCalibration, c.modifyCal) << c.what;
        EXPECT_EQ(s.guide, c.guide) << c.what;
    }
    // The same inputs as the guiding row except for the guider. Its absence turns
    // modifyCalibration on and loop off, whatever guiderState says.
    ControlInputs noGuider = Inputs(true, 6, true, true);
    noGuider.haveGuider = false;
    ControlStates s = ComputeControlStates(noGuider);
    EXPECT_TRUE(s.modifyCalibration);
    EXPECT_FALSE(s.loop);
    EXPECT_FALSE(s.guide);
}

TEST(ControlStates, OnlyRealChangesRepaintAndOnlyOnce) {
    FakeTargets targets;
    const ControlStates wanted = ComputeControlStates(Inputs(false, 0, false, false));
    EXPECT_TRUE(ApplyControlStates(wanted, targets));
    EXPECT_EQ(targets.sets, 3);  // loop, darks and guide change
    EXPECT_EQ(targets.repaints, 1);
    // The targets now hold the wanted values, so the second call finds no difference: it writes
    // nothing, repaints nothing and returns false.
    EXPECT_FALSE(ApplyControlStates(wanted, targets));
    EXPECT_EQ(targets.sets, 3);
    EXPECT_EQ(targets.repaints, 1);
}

TEST(CalibrationStatus, NoCalCalAndCalPlus) {
    vez::test::StartDebugLog();
    PointingMount scope("scope"), ao("stepguider");
    EXPECT_STREQ(CalibrationStatusKey(nullptr, nullptr), "No cal");
    scope.Connect();
    EXPECT_STREQ(CalibrationStatusKey(&scope, nullptr), "No cal");
    scope.Calibrate(0.1, 1.6, 0.005, 0.005, 0.2);
    EXPECT_STREQ(CalibrationStatusKey(&scope, nullptr), "Cal");
    ao.Connect();
    // The scope is calibrated at this point, but an uncalibrated first mount is enough for no
    // calibration.
    EXPECT_STREQ(CalibrationStatusKey(&ao, &scope), "No cal");
    ao.Calibrate(0.0, 1.57, 1.0, 1.0);
    EXPECT_STREQ(CalibrationStatusKey(&ao, &scope), "Cal");
    scope.PointAt(0.5);
    EXPECT_STREQ(CalibrationStatusKey(&ao, &scope), "Cal +");
    // NaN is unequal to any number, and an unknown declination must not take the plus away.
    scope.PointAt(std::nan(""));
    EXPECT_STREQ(CalibrationStatusKey(&ao, &scope), "Cal +");
    // The first mount is still connected and calibrated; losing the second alone brings the status
    // back to no calibration.
    scope.Disconnect();
    EXPECT_STREQ(CalibrationStatusKey(&ao, &scope), "No cal");
}

class LoadCalibrationTest : public ::testing::Test {
protected:
    // The global must be set and its profile chosen before a test uses Profile(). The mount is a
    // member, so each test gets a fresh, uncalibrated one.
    void SetUp() override {
        vez::test::StartDebugLog();
        pAppConfig = new AppConfig("VEZGuidingV2", 1);
        pAppConfig->SetupCurrentProfile();
        scope.Connect();
    }
    // Runs after a failed assertion too. Clearing the pointer keeps later tests from reaching the
    // deleted object.
    void TearDown() override {
        delete pAppConfig;
        pAppConfig = nullptr;
    }
    ConfigBranch& Profile() { return pAppConfig->ProfileBranch; }
    vez::test::TestMount scope{"scope"};
};

TEST_F(LoadCalibrationTest, WithoutTimestampNothingChanges) {
    Profile().PutDouble("/scope/calibration/xRate", 0.02);
    Profile().PutDouble("/scope/calibration/xAngle", 1.0);
    // The timestamp decides whether a calibration exists at all. Without it the stored rate and
    // angle are ignored, and the refused load neither adds a timestamp nor alters the rate.
    EXPECT_FALSE(LoadCalibration(&scope));
    EXPECT_FALSE(scope.IsCalibrated());
    EXPECT_FALSE(Profile().ContainsKey("/scope/calibration/timestamp"));
    EXPECT_DOUBLE_EQ(Profile().GetDouble("/scope/calibration/xRate", 0), 0.02);
}

TEST_F(LoadCalibrationTest, OnlyATimestampGivesTheDefaults) {
    // Only the presence of the text counts: "any" is no date and is still accepted.
    Profile().PutString("/scope/calibration/timestamp", "any");
    EXPECT_TRUE(LoadCalibration(&scope));
    EXPECT_TRUE(scope.IsCalibrated());
    CalibrationData cal;
    ASSERT_TRUE(scope.ReadLastCalibration(&cal));
    EXPECT_DOUBLE_EQ(cal.xRate, 1.0);
    EXPECT_DOUBLE_EQ(cal.yRate, 1.0);
    EXPECT_DOUBLE_EQ(cal.xAngle, 0.0);
    EXPECT_DOUBLE_EQ(cal.yAngle, M_PI / 2);
    EXPECT_DOUBLE_EQ(cal.declination, 0.0);
    EXPECT_EQ(cal.pierSide, SIDE_UNKNOWN);
    EXPECT_DOUBLE_EQ(cal.rotatorAngle, -888.0);
    // The record read above and the values the mount works with are separate results of loading,
    // so both are checked.
    EXPECT_DOUBLE_EQ(scope.GetXRate(), 1.0);
    EXPECT_DOUBLE_EQ(scope.GetYAngle(), M_PI / 2);
}

TEST_F(LoadCalibrationTest, StoredValuesAndPierSides) {
    vez::test::TestMount ao("stepguider");
    ao.Connect();
    const struct {
        int stored;
        PierSide side;
    } sides[] = {{0, SIDE_EAST}, {1, SIDE_WEST}, {2, SIDE_UNKNOWN}, {-1, SIDE_UNKNOWN}};
    for (const auto& s : sides) {
        Profile().PutString("/stepguider/calibration/timestamp", "t");
        // The stored numbers differ from the defaults of 1.0 for the rate and M_PI / 2 for the
        // angle, so they can only come from the profile. The same mount is loaded again on each
        // turn, and each load must replace the pier side of the one before.
        Profile().PutDouble("/stepguider/calibration/xRate", 0.5);
        Profile().PutDouble("/stepguider/calibration/yAngle", 2.0);
        Profile().PutDouble("/stepguider/calibration/rotatorAngle", 12.5);
        Profile().PutInt("/stepguider/calibration/pierSide", s.stored);
        ASSERT_TRUE(LoadCalibration(&ao));
        CalibrationData cal;
        ASSERT_TRUE(ao.ReadLastCalibration(&cal));
        EXPECT_EQ(cal.pierSide, s.side) << s.stored;
        EXPECT_DOUBLE_EQ(cal.xRate, 0.5);
        EXPECT_DOUBLE_EQ(cal.yAngle, 2.0);
        EXPECT_DOUBLE_EQ(cal.rotatorAngle, 12.5);
    }
    // The telescope mount's section was never touched.
    EXPECT_FALSE(scope.IsCalibrated());
}

TEST(BookmarkKeys, OnlyBFromOutsideTextFields) {
    EXPECT_EQ(ClassifyBookmarkKey('B', wxMOD_NONE, false), BookmarkKeyAction::ToggleShown);
    EXPECT_EQ(ClassifyBookmarkKey('B', wxMOD_CONTROL, false), BookmarkKeyAction::ClearAll);
    EXPECT_EQ(ClassifyBookmarkKey('B', wxMOD_SHIFT, false), BookmarkKeyAction::AddLockPos);
    // Modifiers are matched as a whole: Shift with Control is neither the Shift action nor the
    // Control action, but none.
    EXPECT_EQ(ClassifyBookmarkKey('B', wxMOD_SHIFT | wxMOD_CONTROL, false), BookmarkKeyAction::None);
    EXPECT_EQ(ClassifyBookmarkKey('B', wxMOD_ALT, false), BookmarkKeyAction::None);
    EXPECT_EQ(ClassifyBookmarkKey('B', wxMOD_NONE, true), BookmarkKeyAction::None);
    EXPECT_EQ(ClassifyBookmarkKey('C', wxMOD_NONE, false), BookmarkKeyAction::None);
}
