/*
 * Checks what the guide algorithms have in common: where their settings are stored, how bad values
 * are replaced, their names and summaries, the shared regression slope and the locking between
 * threads. Constructing an algorithm reads its group in the profile, repairs it and writes it
 * back, so most tests fill or inspect the profile around a constructor or a setter. The
 * configuration must therefore be in place before the first algorithm is built. The last test runs
 * Result and ResetHistory on two threads under the lock of the mount.
 */
#include "guiding/guide_algorithm.h"

#include <memory>
#include <thread>
#include <gtest/gtest.h>

#include "core/configuration.h"
#include "guiding/guide_algorithm_hysteresis.h"
#include "guiding/guide_algorithm_identity.h"
#include "guiding/guide_algorithm_lowpass.h"
#include "guiding/guide_algorithm_lowpass2.h"
#include "guiding/guide_algorithm_resistswitch.h"
#include "support/test_env.h"
#include "support/test_mount.h"

using vez::test::DebugLogText;
using vez::test::TestMount;

namespace {

// The two mounts differ in name, and that name is the first part of each settings path.
class GuideAlgorithmTest : public ::testing::Test {
protected:
    void SetUp() override {
        pAppConfig = new AppConfig("VEZGuidingV2", 1);
        vez::test::StartDebugLog();
    }
    ConfigBranch& Profile() { return pAppConfig->ProfileBranch; }
    TestMount m_scope{"scope"};
    TestMount m_ao{"stepguider"};
};

}  // namespace

TEST_F(GuideAlgorithmTest, SettingsLiveUnderMountAxisAndClass) {
    GuideAlgorithmHysteresis x(&m_scope, GUIDE_X);
    EXPECT_EQ(x.GetConfigPath(), "/scope/GuideAlgorithm/X/Hysteresis");
    // No setter has been called, so the constructor itself wrote the default.
    EXPECT_TRUE(Profile().ContainsKey("/scope/GuideAlgorithm/X/Hysteresis/minMove"));
    EXPECT_EQ(x.AxisName(), "RA");

    GuideAlgorithmResistSwitch y(&m_ao, GUIDE_Y);
    y.SetAggression(0.4);
    EXPECT_DOUBLE_EQ(Profile().GetDouble("/stepguider/GuideAlgorithm/Y/ResistSwitch/aggression", 0), 0.4);
    EXPECT_EQ(y.AxisName(), "DEC");
}

TEST_F(GuideAlgorithmTest, BadStoredValueIsRepairedOnConstruction) {
    // The bad value has to be stored before the algorithm is built, since the constructor is what
    // reads it. The repair goes back to the profile too, so the next start finds 0.2.
    Profile().PutDouble("/scope/GuideAlgorithm/X/Hysteresis/minMove", -1.0);
    GuideAlgorithmHysteresis x(&m_scope, GUIDE_X);
    EXPECT_DOUBLE_EQ(x.GetMinMove(), 0.2);
    EXPECT_DOUBLE_EQ(Profile().GetDouble("/scope/GuideAlgorithm/X/Hysteresis/minMove", -5), 0.2);
    EXPECT_NE(DebugLogText().find("Error thrown from guide_algorithm_hysteresis:"), std::string::npos);
    EXPECT_NE(DebugLogText().find("->invalid minMove"), std::string::npos);
}

TEST_F(GuideAlgorithmTest, HysteresisAboveOneIsRefusedForTheDefault) {
    Profile().PutDouble("/scope/GuideAlgorithm/X/Hysteresis/hysteresis", 1.5);
    GuideAlgorithmHysteresis x(&m_scope, GUIDE_X);
    EXPECT_DOUBLE_EQ(x.GetHysteresis(), GuideAlgorithmHysteresis::DefaultHysteresis);
    EXPECT_DOUBLE_EQ(Profile().GetDouble("/scope/GuideAlgorithm/X/Hysteresis/hysteresis", -1), 0.1);
    EXPECT_NE(DebugLogText().find("->invalid hysteresis"), std::string::npos);

    // The limit itself is valid; only values above 1.0 are refused.
    EXPECT_FALSE(x.SetHysteresis(1.0));
    EXPECT_DOUBLE_EQ(x.GetHysteresis(), 1.0);
    EXPECT_TRUE(x.SetHysteresis(1.5));
    EXPECT_DOUBLE_EQ(x.GetHysteresis(), 0.1);  // the default, not the value before
    EXPECT_DOUBLE_EQ(Profile().GetDouble("/scope/GuideAlgorithm/X/Hysteresis/hysteresis", -1), 0.1);
}

TEST_F(GuideAlgorithmTest, SwitchingAlgorithmsAndBackRestoresSettings) {
    {
        GuideAlgorithmHysteresis x(&m_scope, GUIDE_X);
        x.SetMinMove(0.55);
        x.SetHysteresis(0.3);
    }
    {
        GuideAlgorithmLowpass lp(&m_scope, GUIDE_X);
        EXPECT_DOUBLE_EQ(lp.GetMinMove(), 0.2);  // its own group
        lp.SetMinMove(0.9);
    }
    GuideAlgorithmHysteresis again(&m_scope, GUIDE_X);
    EXPECT_DOUBLE_EQ(again.GetMinMove(), 0.55);
    EXPECT_DOUBLE_EQ(again.GetHysteresis(), 0.3);
    // The Y axis has its own group and still gets the default.
    GuideAlgorithmHysteresis otherAxis(&m_scope, GUIDE_Y);
    EXPECT_DOUBLE_EQ(otherAxis.GetMinMove(), 0.2);
}

TEST_F(GuideAlgorithmTest, NonFiniteSettingsTakeTheDefault) {
    GuideAlgorithmLowpass lp(&m_scope, GUIDE_X);
    // NaN compares false with every number, and infinity is not below zero, so a plain check for
    // negative values would let both through.
    EXPECT_TRUE(lp.SetMinMove(std::nan("")));
    EXPECT_DOUBLE_EQ(lp.GetMinMove(), 0.2);
    EXPECT_TRUE(lp.SetSlopeWeight(HUGE_VAL));
    EXPECT_DOUBLE_EQ(lp.GetSlopeWeight(), 5.0);
}

TEST_F(GuideAlgorithmTest, IdentityPassesInputThrough) {
    GuideAlgorithmIdentity id(&m_scope, GUIDE_X);
    // 0.05 is below the minimum move of 0.2 the other algorithms start with, but there is no such
    // limit here.
    EXPECT_EQ(id.Result(0.05), 0.05);
    EXPECT_EQ(id.Result(-3.0), -3.0);
    EXPECT_EQ(id.Kind(), GUIDE_ALGORITHM_IDENTITY);
    EXPECT_EQ(id.ClassName(), "Identity");
    EXPECT_EQ(id.CreateGraphControlPane(nullptr, "RA:"), nullptr);
}

TEST_F(GuideAlgorithmTest, SummariesKindsAndNames) {
    // The class name is part of the settings path, so changing one would cut users off from their
    // stored settings. The shown name is separate and may differ, as "None" does from "Identity".
    struct Case {
        std::unique_ptr<GuideAlgorithm> alg;
        GuideAlgorithmKind kind;
        const char* className;
        const char* shown;
        const char* summary;
    };
    Case cases[] = {
        {std::make_unique<GuideAlgorithmIdentity>(&m_scope, GUIDE_X), GUIDE_ALGORITHM_IDENTITY, "Identity", "None",
         "\n"},
        {std::make_unique<GuideAlgorithmHysteresis>(&m_scope, GUIDE_X), GUIDE_ALGORITHM_HYSTERESIS, "Hysteresis",
         "Hysteresis", "Hysteresis = 0.100, Aggression = 0.700, Minimum move = 0.200\n"},
        {std::make_unique<GuideAlgorithmLowpass>(&m_scope, GUIDE_X), GUIDE_ALGORITHM_LOWPASS, "Lowpass", "Lowpass",
         "Slope weight = 5.000, Minimum move = 0.200\n"},
        {std::make_unique<GuideAlgorithmLowpass2>(&m_scope, GUIDE_X), GUIDE_ALGORITHM_LOWPASS2, "Lowpass2", "Lowpass2",
         "\n"},
        {std::make_unique<GuideAlgorithmResistSwitch>(&m_scope, GUIDE_Y), GUIDE_ALGORITHM_RESIST_SWITCH, "ResistSwitch",
         "Resist Switch", "Minimum move = 0.200 Aggression = 100% FastSwitch = enabled\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.alg->Kind(), c.kind);
        EXPECT_EQ(c.alg->ClassName(), c.className);
        EXPECT_EQ(GuideAlgorithm::DisplayName(c.kind), c.shown);
        // A summary ends with a line break even when there is nothing to list.
        EXPECT_EQ(c.alg->SettingsSummary(), c.summary);
    }
}

TEST(GuideAlgorithmSlope, LeastSquaresAgainstPositions) {
    double rising[] = {1, 2, 3, 4};
    EXPECT_DOUBLE_EQ(GuideAlgorithmRegressionSlope(rising, 4), 1.0);
    double step[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    // Positions count from 1. With the single 1 at position 10 the slope is (10 * 10 - 55 * 1) /
    // (10 * 385 - 55 * 55) = 45 / 825.
    EXPECT_NEAR(GuideAlgorithmRegressionSlope(step, 10), 45.0 / 825.0, 1e-12);
    double one[] = {5};
    // One point leaves the divisor at 1 * 1 - 1 * 1 = 0, so the slope is defined as 0.
    EXPECT_EQ(GuideAlgorithmRegressionSlope(one, 1), 0.0);
}

// Results on the moving thread and resets on the GUI thread never overlap:
// the history arrays change size inside Result.
TEST(GuideAlgorithmThreads, ResultAndResetAreSerialisedByTheMountLock) {
    pAppConfig = new AppConfig("VEZGuidingV2", 1);
    TestMount mount;
    GuideAlgorithmLowpass lp(&mount, GUIDE_X);
    GuideAlgorithmResistSwitch rs(&mount, GUIDE_Y);
    // The inputs run from -1.0 to 0.8 and from -1.0 to 0.6, so both signs and values below the
    // minimum move occur.
    std::thread mover([&] {
        for (int i = 0; i < 20000; i++) {
            lp.Result((i % 7) * 0.3 - 1.0);
            rs.Result((i % 5) * 0.4 - 1.0);
        }
    });
    for (int i = 0; i < 2000; i++) {
        // The lock is recursive, so a thread that holds it may take it again inside the calls
        // below. Holding it over both resets makes them one step for the other thread.
        std::lock_guard<std::recursive_mutex> lk(mount.AlgorithmLock());
        lp.ResetHistory();
        rs.ResetHistory();
    }
    // The thread uses the local algorithms by reference, so it must end before they are destroyed.
    mover.join();
    // Zero is below the minimum move and gives 0 whatever the history holds, so the check does not
    // depend on how the threads interleaved.
    EXPECT_EQ(lp.Result(0.0), 0.0);
}
