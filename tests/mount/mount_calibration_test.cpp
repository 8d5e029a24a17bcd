/*
 * Exercises how a mount stores, reads back and adapts its calibration. A test calibrates a
 * TestMount, changes the pointing mount's declination or side or the rotator's angle, calls
 * AdjustCalibrationForScopePointing or FlipCalibration, and then compares the angles and rates in
 * memory with those written to the profile. The pointing mount and rotator are reached through
 * global pointers, which the fixture clears after each test. Status text, alerts and the debug log
 * serve as further evidence.
 */
#include <cmath>
#include <gtest/gtest.h>

#include "core/app_services.h"
#include "core/configuration.h"
#include "mount/calibration_math.h"
#include "mount/mount.h"
#include "mount/rotator.h"
#include "support/test_env.h"
#include "support/test_mount.h"

using vez::test::DebugLogText;
using vez::test::TestMount;

namespace {

double Deg(double d) {
    return DegreesToRadians(d);
}

// Keeps just the latest status text and alert. The field starts at -1, so a later 0 proves that a
// status was really sent.
class StatusServices : public AppServices {
public:
    void SetStatusText(const wxString& text, int field) override {
        m_status = text;
        m_field = field;
    }
    void ShowAlertWithButton(const wxString& message, const wxString&, const std::function<void(long)>&, long,
                             int) override {
        m_alert = message;
    }
    wxString m_status;
    int m_field = -1;
    wxString m_alert;
};

// Reports whatever angle the test puts in m_angle, so a turn of the rotator is a plain assignment.
class FixedRotator : public Rotator {
public:
    wxString DeviceName() const override { return "Fixed"; }
    double ReadAngle() override { return m_angle; }
    double m_angle = 0.0;
};

class CalibrationTest : public ::testing::Test {
protected:
    // The configuration must exist before a calibration is stored, since the tests read it back
    // from the profile.
    void SetUp() override {
        pAppConfig = new AppConfig("VEZGuidingV2", 1);
        vez::test::StartDebugLog();
        RegisterServices(&m_services);
        m_mount.Connect();
    }
    // Pointing mounts and rotators are locals of the test bodies and are already gone here, so the
    // global pointers to them are cleared before another test can follow them. The services are
    // unregistered while m_services still exists.
    void TearDown() override {
        RegisterServices(nullptr);
        pPointingMount = nullptr;
        pRotatorDevice = nullptr;
    }
    ConfigBranch& Profile() { return pAppConfig->ProfileBranch; }
    StatusServices m_services;
    TestMount m_mount;
};

}  // namespace

// The range includes -pi and excludes pi, so pi itself wraps to -pi, and 3*pi/2 becomes -pi/2. An
// unknown pier side has no opposite and is opposite to nothing. A rotator angle of -888 stands for
// no angle and prints as None.
TEST(CalibrationMath, NormAngleIntoMinusPiToPi) {
    EXPECT_DOUBLE_EQ(NormAngle(M_PI), -M_PI);
    EXPECT_DOUBLE_EQ(NormAngle(-M_PI), -M_PI);
    EXPECT_DOUBLE_EQ(NormAngle(3 * M_PI / 2), -M_PI / 2);
    EXPECT_DOUBLE_EQ(NormAngle(0.5), 0.5);
    EXPECT_EQ(PierSideFromInt(0), SIDE_EAST);
    EXPECT_EQ(PierSideFromInt(1), SIDE_WEST);
    EXPECT_EQ(PierSideFromInt(2), SIDE_UNKNOWN);
    EXPECT_EQ(OppositeSide(SIDE_UNKNOWN), SIDE_UNKNOWN);
    EXPECT_FALSE(IsOppositeSide(SIDE_EAST, SIDE_UNKNOWN));
    EXPECT_EQ(RotatorPosStr(-888.0), "None");
    EXPECT_EQ(RotatorPosStr(12.34), "12.3");
}

TEST_F(CalibrationTest, StoredCalibrationReadsBackExactly) {
    CalibrationData none;
    none.declination = 0;
    // With nothing stored the read fails, yet it still overwrites the declination: the 0 set above
    // turns into 999, the mark for unknown.
    EXPECT_FALSE(m_mount.ReadLastCalibration(&none));
    EXPECT_EQ(none.declination, 999.0);

    m_mount.Calibrate(0.1234567891, 1.7, 0.0051234, 0.0049876, 0.3, SIDE_WEST, 42.5);
    for (const char* key :
         {"timestamp", "xAngle", "yAngle", "xRate", "yRate", "declination", "pierSide", "rotatorAngle"})
        EXPECT_TRUE(Profile().ContainsKey(wxString("/scope/calibration/") + key)) << key;
    CalibrationData cal;
    ASSERT_TRUE(m_mount.ReadLastCalibration(&cal));
    // Exact comparison is deliberate: the doubles must survive storage without losing digits.
    EXPECT_EQ(cal.xAngle, 0.1234567891);
    EXPECT_EQ(cal.yAngle, 1.7);
    EXPECT_EQ(cal.xRate, 0.0051234);
    EXPECT_EQ(cal.yRate, 0.0049876);
    EXPECT_EQ(cal.declination, 0.3);
    EXPECT_EQ(cal.pierSide, SIDE_WEST);
    EXPECT_EQ(cal.rotatorAngle, 42.5);
    EXPECT_FALSE(cal.timestamp.empty());

    // The name given to the mount becomes the first part of its keys, so two mounts can keep
    // separate calibrations in one profile.
    TestMount ao("stepguider");
    ao.Calibrate(0, 1, 2, 3);
    EXPECT_TRUE(Profile().ContainsKey("/stepguider/calibration/xRate"));
}

TEST_F(CalibrationTest, SetCalibrationDerivesTheDecAngleAndEndsCompensation) {
    m_mount.Calibrate(Deg(10), Deg(95), 0.004, 0.003);
    EXPECT_NEAR(m_mount.GetYAngle(), Deg(95), 1e-12);
    EXPECT_EQ(m_mount.GetXRate(), 0.004);
    EXPECT_EQ(m_mount.GetYRate(), 0.003);
    EXPECT_FALSE(m_mount.DecCompensationActive());
    // Rates are logged multiplied by 1000, so 0.004 appears as 4.000, while angles are logged in
    // degrees. A side or rotator angle that was not given shows as -1 and None.
    EXPECT_NE(DebugLogText().find("Mount::SetCalibration (scope) -- xAngle=10.0 yAngle=95.0 xRate=4.000 yRate=3.000 "
                                  "dec=0.0 pierSide=-1 rotAng=None\n"),
              std::string::npos);
    m_mount.ClearCalibration();
    EXPECT_FALSE(m_mount.IsCalibrated());
    EXPECT_TRUE(Profile().ContainsKey("/scope/calibration/timestamp"));  // the stored keys stay
}

TEST_F(CalibrationTest, DetailsRoundTripWithStepLists) {
    // The step coordinates have at most one decimal because the stored text keeps just one; finer
    // values would not come back equal.
    CalibrationDetailRecord rec;
    rec.focalLength = 400;
    rec.imageScale = 2.5;
    rec.raGuideRate = 0.004;
    rec.decGuideRate = 0.0035;
    rec.orthoError = 1.5;
    rec.raSteps = {wxRealPoint(512, 384.5), wxRealPoint(513.2, 385)};
    rec.raStepCount = 2;
    rec.decStepCount = 0;
    m_mount.StoreCalibrationDetails(rec, 0, 0);
    EXPECT_EQ(Profile().GetString("/scope/calibration/ra_steps", ""), "{512.0 384.5}, {513.2 385.0}");
    // The default x differs from the expected empty text, so a missing key would fail here. An
    // empty list is stored as an empty string.
    EXPECT_EQ(Profile().GetString("/scope/calibration/dec_steps", "x"), "");

    CalibrationDetailRecord back;
    m_mount.ReadCalibrationDetails(&back);
    EXPECT_EQ(back.focalLength, 400);
    EXPECT_EQ(back.imageScale, 2.5);
    EXPECT_EQ(back.orthoError, 1.5);
    ASSERT_EQ(back.raSteps.size(), 2u);
    EXPECT_DOUBLE_EQ(back.raSteps[1].x, 513.2);
    EXPECT_DOUBLE_EQ(back.raSteps[1].y, 385.0);
    EXPECT_TRUE(back.decSteps.empty());
    EXPECT_EQ(back.raStepCount, 2);

    // One unreadable number empties the whole RA list, including the good second pair and the two
    // points left from the read above. The Dec list ends up empty too, although its own text is
    // well formed.
    Profile().PutString("/scope/calibration/ra_steps", "{512.0 abc}, {513.2 385.0}");
    Profile().PutString("/scope/calibration/dec_steps", "{1.0 2.0}");
    m_mount.ReadCalibrationDetails(&back);
    EXPECT_TRUE(back.raSteps.empty());
    EXPECT_TRUE(back.decSteps.empty());
}

// FlipCalibration returns false on success. RA goes from 10 to 190 degrees, which normalises to
// -170, while Dec stays at 100 unless m_decFlip is set. The unequal rates would reveal an
// accidental swap of the axes.
TEST_F(CalibrationTest, FlipTurnsRaByHalfATurn) {
    m_mount.Calibrate(Deg(10), Deg(100), 0.004, 0.003, 0, SIDE_EAST);
    EXPECT_FALSE(m_mount.FlipCalibration());
    EXPECT_NEAR(RadiansToDegrees(m_mount.GetXAngle()), -170, 1e-9);
    EXPECT_NEAR(RadiansToDegrees(m_mount.GetYAngle()), 100, 1e-9);
    EXPECT_EQ(m_mount.GetXRate(), 0.004);  // each axis keeps its rate
    EXPECT_EQ(m_mount.GetYRate(), 0.003);
    CalibrationData stored;
    ASSERT_TRUE(m_mount.ReadLastCalibration(&stored));
    EXPECT_EQ(stored.pierSide, SIDE_WEST);
    EXPECT_EQ(stored.xRate, 0.004);
    EXPECT_EQ(stored.yRate, 0.003);
    EXPECT_EQ(m_services.m_status, "CAL: East(10,100)->West(-170,100)");
    EXPECT_EQ(m_services.m_field, 0);

    // With this flag Dec turns as well: 100 + 180 = 280 degrees, which normalises to -80.
    m_mount.m_decFlip = true;
    m_mount.Calibrate(Deg(10), Deg(100), 0.004, 0.004);
    EXPECT_FALSE(m_mount.FlipCalibration());
    EXPECT_NEAR(RadiansToDegrees(m_mount.GetYAngle()), -80, 1e-9);
    EXPECT_EQ(m_services.m_status, "CAL: (10,100)->(-170,-80)");  // an unknown side stays unknown
}

TEST_F(CalibrationTest, FlipOfAnUncalibratedMountFails) {
    // True means failure. Nothing may be shown or stored, because there are no angles to turn.
    EXPECT_TRUE(m_mount.FlipCalibration());
    EXPECT_TRUE(m_services.m_status.empty());
    EXPECT_FALSE(Profile().ContainsKey("/scope/calibration/timestamp"));
    EXPECT_NE(DebugLogText().find("->cannot flip if not calibrated\n"), std::string::npos);
}

TEST_F(CalibrationTest, DeclinationCompensationAndItsReturn) {
    TestMount pointing;
    pointing.m_reportsPointing = true;
    pPointingMount = &pointing;
    m_mount.Calibrate(0, M_PI / 2, 0.004, 0.003, 0.0);

    pointing.m_declination = Deg(30);
    m_mount.AdjustCalibrationForScopePointing();
    // The RA rate scales with the cosine of the declination: 0.004 * cos(30 degrees) = 0.0034641.
    EXPECT_NEAR(m_mount.GetXRate(), 0.0034641, 1e-7);
    EXPECT_TRUE(m_mount.DecCompensationActive());
    EXPECT_NE(DebugLogText().find("Dec comp: XRate 4.000 -> 3.464 for dec 0.0 -> dec 30.0\n"), std::string::npos);

    pointing.m_declination = Deg(60);  // always from the calibration, never from the last compensation
    m_mount.AdjustCalibrationForScopePointing();
    // 0.004 * cos(60 degrees) = 0.002. Multiplying the already reduced rate by the cosine again
    // would give about 0.00173.
    EXPECT_NEAR(m_mount.GetXRate(), 0.002, 1e-12);

    pointing.m_declination = 0.0;  // back at the calibration's declination
    m_mount.AdjustCalibrationForScopePointing();
    // Compared exactly, because the calibrated rate itself must return and not a product close to
    // it.
    EXPECT_EQ(m_mount.GetXRate(), 0.004);
    EXPECT_FALSE(m_mount.DecCompensationActive());

    // A calibration made at 65 degrees is refused as a base for compensation, so the rate stays as
    // measured and the reason is logged.
    m_mount.Calibrate(0, M_PI / 2, 0.004, 0.003, Deg(65));
    pointing.m_declination = Deg(30);
    m_mount.AdjustCalibrationForScopePointing();
    EXPECT_EQ(m_mount.GetXRate(), 0.004);
    EXPECT_NE(DebugLogText().find("skipping declination adjustment: initial calibration too far from equator"),
              std::string::npos);
}

TEST_F(CalibrationTest, AnAoUnitGetsNoDeclinationCompensation) {
    TestMount pointing;
    pointing.m_reportsPointing = true;
    pointing.m_declination = Deg(45);
    pPointingMount = &pointing;
    TestMount ao("stepguider");
    ao.m_isAo = true;
    ao.Calibrate(0, M_PI / 2, 0.5, 0.5);
    ao.AdjustCalibrationForScopePointing();
    // Compensation at 45 degrees would have lowered this to about 0.354.
    EXPECT_EQ(ao.GetXRate(), 0.5);
}

TEST_F(CalibrationTest, OppositeSideIsFlippedAndStillCompensated) {
    TestMount pointing;
    pointing.m_reportsPointing = true;
    pointing.m_side = SIDE_WEST;
    pointing.m_declination = Deg(30);
    pPointingMount = &pointing;
    m_mount.Calibrate(Deg(10), Deg(100), 0.004, 0.004, 0.0, SIDE_EAST);
    // One call does both jobs: the angle turns to -170 degrees and the rate becomes 0.004 * cos(30
    // degrees).
    m_mount.AdjustCalibrationForScopePointing();
    EXPECT_NEAR(RadiansToDegrees(m_mount.GetXAngle()), -170, 1e-9);
    CalibrationData stored;
    ASSERT_TRUE(m_mount.ReadLastCalibration(&stored));
    EXPECT_EQ(stored.pierSide, SIDE_WEST);
    EXPECT_NEAR(m_mount.GetXRate(), 0.0034641, 1e-7);  // the flip did not undo the compensation
    // The stored side is West by now and matches the pointing mount. A second half turn would
    // bring the angle back to 10 degrees.
    m_mount.AdjustCalibrationForScopePointing();       // flipped once only
    EXPECT_NEAR(RadiansToDegrees(m_mount.GetXAngle()), -170, 1e-9);
}

TEST_F(CalibrationTest, RotatorTurnAddsToBothAngles) {
    FixedRotator rotator;
    rotator.Connect();
    rotator.m_angle = 40.0;
    pRotatorDevice = &rotator;
    // Axes 100 degrees apart, turned by 30 degrees.
    m_mount.Calibrate(0.0, Deg(100), 0.004, 0.003, 0.0, SIDE_UNKNOWN, 10.0);
    // No pointing mount: declination and side stay the calibration's; no crash.
    m_mount.AdjustCalibrationForScopePointing();
    // The rotator went from 10 to 40 degrees, so 30 is added to each axis: 0 becomes 30 and 100
    // becomes 130. Starting 100 degrees apart instead of 90 shows that the error in the right
    // angle is kept.
    EXPECT_NEAR(m_mount.GetXAngle(), Deg(30), 1e-12);
    EXPECT_NEAR(m_mount.GetYAngle(), Deg(130), 1e-12);
    CalibrationData stored;
    ASSERT_TRUE(m_mount.ReadLastCalibration(&stored));
    // The new rotator angle is stored with the turned axes, so the next adjustment measures from
    // 40 and does not add the same 30 degrees again.
    EXPECT_EQ(stored.rotatorAngle, 40.0);
    EXPECT_NEAR(stored.xAngle, Deg(30), 1e-12);
    EXPECT_NEAR(stored.yAngle, Deg(130), 1e-12);
}

TEST_F(CalibrationTest, RotatorWithoutCalibrationAngleAsksForRecalibration) {
    FixedRotator rotator;
    rotator.Connect();
    rotator.m_angle = 50.0;
    pRotatorDevice = &rotator;
    // No rotator angle is passed, so the calibration has no reference to measure a turn from. The
    // mount can only raise the alert and leave its axes as they are.
    m_mount.Calibrate(0.2, M_PI / 2, 0.004, 0.004);
    m_mount.AdjustCalibrationForScopePointing();
    EXPECT_EQ(m_services.m_alert, "Rotator position has changed, recalibration is needed.");
    EXPECT_NEAR(m_mount.GetXAngle(), 0.2, 1e-12);
    CalibrationData stored;
    m_mount.ReadLastCalibration(&stored);
    EXPECT_EQ(stored.rotatorAngle, -888.0);  // in memory only
}

TEST_F(CalibrationTest, AdjustingAnUncalibratedMountChangesNothing) {
    FixedRotator rotator;
    rotator.Connect();
    pRotatorDevice = &rotator;
    // A connected rotator alone must not create a calibration, neither in memory nor in the
    // profile.
    m_mount.AdjustCalibrationForScopePointing();
    EXPECT_FALSE(m_mount.IsCalibrated());
    EXPECT_FALSE(Profile().ContainsKey("/scope/calibration/timestamp"));
}
