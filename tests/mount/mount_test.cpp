/*
 * Exercises the state a mount keeps for itself: the count of pending requests, the calibration,
 * the two guide algorithms, and the texts built from them for the logs. The tests drive a mount
 * held on the stack and read the outcome back from the mount, the profile settings or the debug
 * log. The fixture installs a new configuration object and a service object that counts what the
 * mount asks of the user interface, so a real change can be told from a call that changes nothing.
 * The guide log test also sets the global mount pointers and clears them before its mounts are
 * destroyed.
 */
#include "mount/mount.h"

#include <gtest/gtest.h>

#include "core/configuration.h"
#include "core/guidinglog.h"
#include "mount/mount_services.h"
#include "support/test_env.h"
#include "support/test_mount.h"

using vez::test::DebugLogText;
using vez::test::TestMount;

namespace {

class CountingServices : public MountServices {
public:
    void RebuildGraphControls() override { m_rebuilds++; }
    void RefreshCalibrationStatus() override { m_refreshes++; }
    int m_rebuilds = 0;
    int m_refreshes = 0;
};

class MountTest : public ::testing::Test {
protected:
    // The configuration comes first because the algorithm choices made in the test bodies are
    // stored through pAppConfig.
    void SetUp() override {
        pAppConfig = new AppConfig("VEZGuidingV2", 1);
        vez::test::StartDebugLog();
        RegisterMountServices(&m_services);
    }
    // m_services dies with the fixture, so the registered pointer is withdrawn before it could
    // dangle.
    void TearDown() override { RegisterMountServices(nullptr); }
    CountingServices m_services;
};

}  // namespace

TEST_F(MountTest, NewMountIsIdleUncalibratedAndDisconnected) {
    TestMount mount;
    EXPECT_FALSE(mount.IsCalibrated());
    EXPECT_FALSE(mount.IsConnected());
    EXPECT_FALSE(mount.IsBusy());
    EXPECT_EQ(mount.GetDeclination(), 0.0);
    EXPECT_TRUE(mount.GuideOutputEnabled());
    // -1 means that there is no algorithm object; 0 would be a real one, the identity algorithm.
    EXPECT_EQ(mount.XAlgorithmKind(), -1);
    EXPECT_EQ(mount.YAlgorithmKind(), -1);
}

TEST_F(MountTest, PendingRequestsMakeItBusy) {
    TestMount mount;
    mount.AddPendingRequest();
    mount.AddPendingRequest();
    EXPECT_TRUE(mount.IsBusy());
    {
        // A third outstanding request raises one assertion. The inner scope ends the recorder
        // here, so the three removals that balance the three additions run outside it.
        vez::test::ExpectAsserts asserts;
        mount.AddPendingRequest();
        EXPECT_EQ(asserts.Count(), 1);
    }
    mount.RemovePendingRequest();
    mount.RemovePendingRequest();
    mount.RemovePendingRequest();
    EXPECT_FALSE(mount.IsBusy());
    // A removal with nothing pending asserts once and must not leave the mount busy, as a count of
    // -1 compared with zero would.
    vez::test::ExpectAsserts asserts;
    mount.RemovePendingRequest();
    EXPECT_EQ(asserts.Count(), 1);
    EXPECT_FALSE(mount.IsBusy());
}

TEST_F(MountTest, CalibrationIsUsableOnlyWhileConnected) {
    TestMount mount;
    // The calibration is handed over while disconnected and stays hidden until Connect.
    // Disconnecting hides it again without discarding it, so the second Connect needs no new
    // calibration.
    mount.Calibrate(0.0, M_PI / 2, 0.01, 0.01);
    EXPECT_FALSE(mount.IsCalibrated());
    mount.Connect();
    EXPECT_TRUE(mount.IsCalibrated());
    mount.Disconnect();
    EXPECT_FALSE(mount.IsCalibrated());
    mount.Connect();
    EXPECT_TRUE(mount.IsCalibrated());
    // The bound is one refresh for each of the four state changes above; more are allowed.
    EXPECT_GE(m_services.m_refreshes, 4);
}

TEST_F(MountTest, InvalidAlgorithmKindLeavesIdentityAndStoresMinusOne) {
    TestMount mount;
    mount.SetXAlgorithm(GUIDE_ALGORITHM_HYSTERESIS);
    EXPECT_EQ(pAppConfig->ProfileBranch.GetInt("/scope/XGuideAlgorithm", 99), 1);
    // The rejected kind 7 replaces the hysteresis algorithm with identity, kind 0, while the
    // profile receives -1 and keeps neither 7 nor the earlier 1.
    mount.SetXAlgorithm(7, -1);
    EXPECT_EQ(mount.XAlgorithmKind(), 0);
    EXPECT_EQ(pAppConfig->ProfileBranch.GetInt("/scope/XGuideAlgorithm", 99), -1);
    std::string log = DebugLogText();
    EXPECT_NE(log.find("Error thrown from mount:"), std::string::npos);
    EXPECT_NE(log.find("->invalid guideAlgorithm\n"), std::string::npos);
}

TEST_F(MountTest, SameAlgorithmKindChangesNothing) {
    TestMount mount;
    mount.SetYAlgorithm(GUIDE_ALGORITHM_RESIST_SWITCH);
    GuideAlgorithm* before = mount.GetYGuideAlgorithm();
    int rebuilds = m_services.m_rebuilds;
    // With the key removed, a repeated store would show, because the key would reappear.
    pAppConfig->ProfileBranch.RemoveKey("/scope/YGuideAlgorithm");
    mount.SetYAlgorithm(GUIDE_ALGORITHM_RESIST_SWITCH);
    EXPECT_EQ(mount.GetYGuideAlgorithm(), before);
    EXPECT_FALSE(pAppConfig->ProfileBranch.ContainsKey("/scope/YGuideAlgorithm"));
    EXPECT_EQ(m_services.m_rebuilds, rebuilds);
    mount.SetYAlgorithm(GUIDE_ALGORITHM_LOWPASS);
    EXPECT_EQ(m_services.m_rebuilds, rebuilds + 1);  // the graph strips refer to the new object
    EXPECT_EQ(mount.YAlgorithmKind(), GUIDE_ALGORITHM_LOWPASS);
}

TEST_F(MountTest, MakeGuideAlgorithmBuildsEachKind) {
    TestMount mount;
    for (int kind = 0; kind <= 4; kind++) {
        GuideAlgorithm* alg = nullptr;
        // False is success, and the caller owns the object it gets.
        EXPECT_FALSE(Mount::MakeGuideAlgorithm(kind, &mount, GUIDE_X, &alg));
        EXPECT_EQ(Mount::AlgorithmKindOf(alg), kind);
        delete alg;
    }
    GuideAlgorithm* alg = nullptr;
    // A kind out of range reports failure but still hands back an identity object, which has to be
    // deleted as well.
    EXPECT_TRUE(Mount::MakeGuideAlgorithm(-1, &mount, GUIDE_Y, &alg));
    EXPECT_EQ(Mount::AlgorithmKindOf(alg), 0);
    delete alg;
    EXPECT_EQ(Mount::AlgorithmKindOf(nullptr), -1);
}

TEST_F(MountTest, DirectionAndPierSideTexts) {
    TestMount mount;
    const struct {
        int direction;
        const char* name;
        const char* letter;
    } cases[] = {{-1, "None", "-"}, {0, "North", "N"}, {1, "South", "S"},
                 {2, "East", "E"},  {3, "West", "W"},  {5, "?", "?"}};
    // Names and words must agree in each row; 5 lies outside the known directions and gives
    // question marks.
    for (const auto& c : cases) {
        EXPECT_EQ(mount.DirectionName(c.direction), c.name);
        EXPECT_EQ(mount.DirectionWord(c.direction), c.name);
        EXPECT_EQ(mount.DirectionLetter(c.direction), c.letter);
    }
    EXPECT_EQ(Mount::PierSideText(SIDE_EAST), "East");
    EXPECT_EQ(Mount::PierSideText(SIDE_WEST), "West");
    EXPECT_EQ(Mount::PierSideText(static_cast<PierSide>(7)), "Unknown");
}

TEST_F(MountTest, SettingsSummaryOfAConnectedCalibratedScope) {
    TestMount mount;
    mount.SetXAlgorithm(GUIDE_ALGORITHM_HYSTERESIS);
    mount.SetYAlgorithm(GUIDE_ALGORITHM_LOWPASS2);
    // The comparison is exact, down to the comma and space that end the Lowpass2 line.
    EXPECT_EQ(mount.SettingsSummary(),
              "Mount = Test Mount, not connected, guiding enabled, not calibrated\n"
              "X guide algorithm = Hysteresis, Hysteresis = 0.100, Aggression = 0.700, Minimum move = 0.200\n"
              "Y guide algorithm = Lowpass2, \n");
    mount.Connect();
    // Angles go in as radians and rates per millisecond, but the summary shows degrees and rates
    // per second: pi/2 becomes 90.0 and 0.005 becomes 5.000.
    mount.Calibrate(0.0, M_PI / 2, 0.005, 0.004);
    mount.EnableGuideOutput(false);
    EXPECT_EQ(mount.SettingsSummary().BeforeFirst('\n'),
              "Mount = Test Mount,  connected, guiding disabled, xAngle = 0.0, xRate = 5.000, yAngle = 90.0, "
              "yRate = 4.000");
}

TEST_F(MountTest, GuideLogHeaderCarriesTheMountSummaries) {
    TestMount primary;
    TestMount secondary("stepguider");
    pMount = &primary;
    pSecondaryMount = &secondary;
    EXPECT_EQ(guidelog::MountSummaries(), primary.SettingsSummary() + secondary.SettingsSummary());
    pPointingMount = &primary;  // reports no coordinates
    EXPECT_EQ(guidelog::PointingInfoLine(),
              "Dec = Unknown, Hour angle = Unknown, Pier side = Unknown, Rotator pos = N/A");
    // Both mounts are locals, so the globals are cleared before they go; without mounts the
    // summary is empty text.
    pMount = pSecondaryMount = pPointingMount = nullptr;
    EXPECT_EQ(guidelog::MountSummaries(), "");
}
