/*
 * Checks the text that the guiding log derives from live device objects. Each test points the
 * global device pointers at stub mounts and a stub rotator that live on its own stack, then
 * compares either a formatted pointing line or the finished log file. The fixture supplies a fresh
 * profile and a hand-driven clock, and drops the pointers once the test body is over.
 */
#include <gtest/gtest.h>

#include "core/configuration.h"
#include "core/guidinglog.h"
#include "core/vez_clock.h"
#include "mount/guide_step_info.h"
#include "mount/rotator.h"
#include "support/test_env.h"
#include "support/test_mount.h"

using vez::test::ReadFileText;
using vez::test::TestMount;

namespace {

// A true result means failure and leaves the outputs unset. On success, sidereal time 1.0 less
// right ascension 23.0 gives -22, which wraps to the expected hour angle of 2.00.
class PointingMount : public TestMount {
public:
    bool GetCoordinates(double* ra, double* dec, double* st) override {
        if (!m_hasCoordinates) return true;
        *ra = 23.0;
        *dec = 45.04;
        *st = 1.0;
        return false;
    }
    bool m_hasCoordinates = true;
};

class FixedRotator : public Rotator {
public:
    wxString DeviceName() const override { return "Fixed"; }
    double ReadAngle() override { return -30.0; }
};

// Publishes test devices for the length of a test.
class GuideLogDevices : public ::testing::Test {
protected:
    void SetUp() override {
        pAppConfig = new AppConfig("VEZGuidingV2", 1);
        pAppConfig->SetupCurrentProfile();
    }
    void TearDown() override {
        // The devices are locals of the test body and are already gone here, so the globals must
        // not keep their addresses.
        pMount = pSecondaryMount = pPointingMount = nullptr;
        pRotatorDevice = nullptr;
    }
    ManualClock clock;
    ScopedClock useClock{&clock};
};

}  // namespace

TEST_F(GuideLogDevices, PointingLineFromThePointingMountAndRotator) {
    EXPECT_EQ(guidelog::PointingInfoLine(),
              "Dec = Unknown, Hour angle = Unknown, Pier side = Unknown, Rotator pos = N/A");
    PointingMount mount;
    mount.m_reportsPointing = true;
    mount.m_side = SIDE_WEST;
    pPointingMount = &mount;
    FixedRotator rotator;
    pRotatorDevice = &rotator;
    EXPECT_EQ(guidelog::PointingInfoLine(),
              "Dec = 45.0 deg, Hour angle = 2.00 hr, Pier side = West, Rotator pos = Unknown");
    // Until this call the rotator is present but yields "Unknown"; afterwards its -30.0 is shown
    // as 330.0.
    rotator.Connect();
    EXPECT_EQ(guidelog::PointingInfoLine(),
              "Dec = 45.0 deg, Hour angle = 2.00 hr, Pier side = West, Rotator pos = 330.0");
    // m_side is still west, yet the pier side also turns to "Unknown": one failed read blanks all
    // three mount values and leaves the rotator alone.
    mount.m_hasCoordinates = false;
    EXPECT_EQ(guidelog::PointingInfoLine(),
              "Dec = Unknown, Hour angle = Unknown, Pier side = Unknown, Rotator pos = 330.0");
}

TEST_F(GuideLogDevices, HeadersNameTheMountsAndStepsComeFromTheMove) {
    TestMount scope;
    TestMount ao("stepguider");
    ao.m_isAo = true;
    pMount = &ao;
    pSecondaryMount = &scope;
    ASSERT_FALSE(gGuidingLog.OpenLog());
    gGuidingLog.LogCalibrationBegin(&scope);
    gGuidingLog.LogCalibrationDone(&scope);
    gGuidingLog.LogGuidingBegin();

    GuidePoint camera(1.0, -2.0), mountVec(0.5, 0.25);
    // For an AO the distances 3 and 2 are step counts. LEFT makes the first negative, so the row
    // ends its empty duration columns with -3,2.
    GuideStepInfo step{&ao,   5,     2.5,  camera, mountVec,      0.5,   0.25, 3,   2,
                       false, false, LEFT, UP,     wxPoint(0, 0), 900.0, 12.0, 0.3, 0};
    gGuidingLog.LogGuideStep(step);
    // A zero Dec duration prints 0 with an empty direction, although NORTH is set; both step
    // columns stay empty.
    GuideStepInfo mountStep{&scope, 6,     3.0,  camera, mountVec,      0.5,   0.0,  120, 0,
                            false,  false, EAST, NORTH,  wxPoint(0, 0), 900.0, 12.0, 0.3, 0};
    gGuidingLog.LogGuideStep(mountStep);
    gGuidingLog.CloseLog();

    std::string text = ReadFileText(gGuidingLog.FileName());
    EXPECT_NE(text.find("\nMount = Test Mount\nDec = Unknown"), std::string::npos) << text;
    EXPECT_NE(text.find("\nCalibration complete, mount = Test Mount.\n"), std::string::npos);
    // The order matters: the summary of pMount comes first, then that of pSecondaryMount, directly
    // followed by the pointing line.
    std::string summaries = std::string((ao.SettingsSummary() + scope.SettingsSummary()).utf8_str());
    EXPECT_NE(text.find("\n" + summaries + "Dec = Unknown"), std::string::npos) << text;
    EXPECT_NE(text.find("\n5,2.500,\"AO\",1.000,-2.000,0.500,0.250,0.500,0.250,,,,,-3,2,900,12.00,0\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n6,3.000,\"Mount\",1.000,-2.000,0.500,0.250,0.500,0.000,120,E,0,,,,900,12.00,0\n"),
              std::string::npos)
        << text;
}
