// The numbers of the four filtering algorithms with their default settings.
#include <gtest/gtest.h>

#include "core/configuration.h"
#include "guiding/guide_algorithm_hysteresis.h"
#include "guiding/guide_algorithm_lowpass.h"
#include "guiding/guide_algorithm_lowpass2.h"
#include "guiding/guide_algorithm_resistswitch.h"
#include "support/test_env.h"
#include "support/test_mount.h"

using vez::test::DebugLogText;
using vez::test::TestMount;

namespace {

// gtest builds a new fixture object for each test, so m_mount is never shared between tests. The
// algorithms are created in the test bodies, after SetUp has put in place the configuration they
// read their settings from.
class FilterTest : public ::testing::Test {
protected:
    // The expected numbers rest on default settings, so the configuration must not hand back
    // values stored by another test. The debug log is restarted because several tests count its
    // messages exactly.
    void SetUp() override {
        pAppConfig = new AppConfig("VEZGuidingV2", 1);
        vez::test::StartDebugLog();
    }
    // Each search restarts one character after the last hit, so overlapping hits would be counted
    // too.
    static int Count(const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) n++;
        return n;
    }
    TestMount m_mount;
};

// The expected values are written with four decimals, so half a unit of the last digit is allowed.
const double kTol = 5e-5;

}  // namespace

TEST_F(FilterTest, HysteresisBlendsWithLastOutput) {
    GuideAlgorithmHysteresis h(&m_mount, GUIDE_X);
    // With hysteresis 0.1 and aggression 0.7 a result is (0.9 * input + 0.1 * last result) * 0.7.
    // The first call has no memory and gives 0.9 * 0.7 = 0.63; the second gives (0.9 + 0.063) *
    // 0.7 = 0.6741.
    EXPECT_NEAR(h.Result(1.0), 0.63, 1e-12);
    EXPECT_NEAR(h.Result(1.0), 0.6741, 1e-12);
    EXPECT_EQ(h.Result(0.15), 0.0);  // below the minimum move, and clears the memory
    EXPECT_NEAR(h.Result(1.0), 0.63, 1e-12);
    h.ResetHistory();
    // If the reset had kept the last 0.63, this would be (-0.9 + 0.063) * 0.7 = -0.5859.
    EXPECT_NEAR(h.Result(-1.0), -0.63, 1e-12);
    h.ResetHistory();
    EXPECT_NE(h.Result(0.2), 0.0);  // equal to the minimum move is corrected
    EXPECT_NE(DebugLogText().find("GuideAlgorithmHysteresis::Result() returns 0.63 from input 1.00\n"),
              std::string::npos);
}

TEST_F(FilterTest, HysteresisSetters) {
    GuideAlgorithmHysteresis h(&m_mount, GUIDE_X);
    h.Result(1.0);
    // A setter returns true when it refuses the value. It then takes the default and stores it,
    // and the memory is cleared even so: the next result is 0.63 and not 0.6741.
    EXPECT_TRUE(h.SetAggression(1.1));
    EXPECT_DOUBLE_EQ(h.GetAggression(), 0.7);
    EXPECT_DOUBLE_EQ(pAppConfig->ProfileBranch.GetDouble("/scope/GuideAlgorithm/X/Hysteresis/aggression", 0), 0.7);
    EXPECT_NEAR(h.Result(1.0), 0.63, 1e-12);  // the memory was cleared
    EXPECT_TRUE(h.SetAggression(0.0));
    EXPECT_FALSE(h.SetAggression(1.0));
    EXPECT_TRUE(h.SetHysteresis(-0.1));
    EXPECT_DOUBLE_EQ(h.GetHysteresis(), 0.1);
    // 1.0 is the upper limit and is accepted. The input then has weight 0 and each result only
    // repeats the last one, which is 0 after the reset, however large the input.
    EXPECT_FALSE(h.SetHysteresis(1.0));
    h.ResetHistory();
    EXPECT_EQ(h.Result(1.0), 0.0);
    EXPECT_EQ(h.Result(5.0), 0.0);
}

TEST_F(FilterTest, LowpassMedianPlusSlope) {
    GuideAlgorithmLowpass lp(&m_mount, GUIDE_X);
    // The result is the median plus 5.0 times the slope. Nine zeros followed by 1.0 have the slope
    // 45 / 825 = 0.0545, and the median is 0, which gives 0.2727.
    EXPECT_NEAR(lp.Result(1.0), 0.2727, kTol);

    lp.ResetHistory();
    EXPECT_EQ(lp.Result(0.1), 0.0);  // below the minimum move, but recorded:
    // The 0.1 refused above still counts as the ninth of ten values. 55 is the sum of the
    // positions 1 to 10, and 825 is 10 * 385 - 55 * 55.
    EXPECT_NEAR(lp.Result(1.0), 0.0 + 5.0 * (10 * 1.0 + 9 * 0.1 - 55.0 * 1.1 / 10) * 10 / 825, kTol);

    lp.ResetHistory();
    // Ten calls push out the zeros the history starts with, so the slope is 0 and only the median
    // is left.
    for (int i = 0; i < 10; i++) lp.Result(1.0);
    EXPECT_NEAR(lp.Result(1.0), 1.0, 1e-12);

    lp.ResetHistory();
    for (int i = 0; i < 10; i++) lp.Result(2.0);
    // The median is still 2.0, and the slope of nine 2.0 and one 0.5 is -1.5 * 45 / 825 = -0.0818.
    // Five times that brings 2.0 down to 1.591, and a result may not be larger than its input.
    EXPECT_EQ(lp.Result(0.5), 0.5);  // calculated 1.591 exceeds the input
    EXPECT_NE(DebugLogText().find("input 0.50 is > calculated value 1.59, using input"), std::string::npos);
}

TEST_F(FilterTest, LowpassSetters) {
    GuideAlgorithmLowpass lp(&m_mount, GUIDE_X);
    EXPECT_TRUE(lp.SetSlopeWeight(-1));
    EXPECT_DOUBLE_EQ(lp.GetSlopeWeight(), 5.0);
    EXPECT_DOUBLE_EQ(pAppConfig->ProfileBranch.GetDouble("/scope/GuideAlgorithm/X/Lowpass/SlopeWeight", 0), 5.0);
    // Zero is a valid weight and switches the slope part off.
    EXPECT_FALSE(lp.SetSlopeWeight(0));
    EXPECT_EQ(lp.Result(1.0), 0.0);  // the median alone
    lp.ResetHistory();
    for (int i = 1; i <= 10; i++) lp.Result(i);
    // The median is taken over eleven values, the ten of the history and the new one.
    EXPECT_EQ(lp.Result(11.0), 6.0);  // the middle one of 1..11
    EXPECT_NE(DebugLogText().find("Error thrown from guide_algorithm_lowpass:"), std::string::npos);
}

TEST_F(FilterTest, Lowpass2SteadyInputRisesAndFalls) {
    GuideAlgorithmLowpass2 lp2(&m_mount, GUIDE_X);
    // These are the slopes over the newest eleven inputs, with zeros before the first. One 1.0 at
    // the end gives 5 / 110 = 0.0455, and five or six give 15 / 110 = 0.1364. Once all eleven are
    // 1.0 the line is flat and the result is 0.
    const double expected[] = {0.0455, 0.0818, 0.1091, 0.1273, 0.1364, 0.1364, 0.1273, 0.1091, 0.0818, 0.0455, 0, 0};
    for (double e : expected) EXPECT_NEAR(lp2.Result(1.0), e, kTol);

    lp2.ResetHistory();
    EXPECT_NEAR(lp2.Result(0.05), 0.0023, kTol);  // small inputs are not suppressed
    // The 0.05 is still in the window and gives a positive slope, but a zero input gets a zero
    // result.
    for (int i = 0; i < 5; i++) EXPECT_EQ(lp2.Result(0.0), 0.0);
}

TEST_F(FilterTest, ResistSwitchNeedsCompellingHistory) {
    GuideAlgorithmResistSwitch rs(&m_mount, GUIDE_Y);
    // Each 0.5 is above the minimum move of 0.2 and counts one step for its sign. The direction
    // starts at 0 and is set only when the count reaches 3, so the first two moves are held back.
    EXPECT_EQ(rs.Result(0.5), 0.0);
    EXPECT_EQ(rs.Result(0.5), 0.0);
    EXPECT_EQ(rs.Result(0.5), 0.5);
    EXPECT_EQ(rs.Direction(), 1);
    EXPECT_EQ(rs.Result(0.5), 0.5);
    // A single input against the direction does not turn it. The count is still positive, so the
    // move is vetoed as an overshoot.
    EXPECT_EQ(rs.Result(-0.5), 0.0);
    EXPECT_EQ(rs.Direction(), 1);
    std::string log = DebugLogText();
    EXPECT_EQ(Count(log, "Throw from guide_algorithm_resistswitch:"), 3);
    EXPECT_EQ(Count(log, "->not compelling enough\n"), 2);
    EXPECT_EQ(Count(log, "->must have overshot -- vetoing move\n"), 1);
    EXPECT_NE(log.find("switching direction from 0 to 1 - decHistory=3 oldest=0.00 newest=1.50\n"), std::string::npos);
}

TEST_F(FilterTest, ResistSwitchFastSwitch) {
    GuideAlgorithmResistSwitch rs(&m_mount, GUIDE_Y);
    // 1.0 is above the 0.60 threshold, so one input sets the direction without waiting for a count
    // of 3.
    EXPECT_EQ(rs.Result(1.0), 1.0);
    EXPECT_EQ(rs.Direction(), 1);
    EXPECT_NE(DebugLogText().find("resist switch: large excursion: input 1.00 thresh 0.60 direction from 0 to 1\n"),
              std::string::npos);
    EXPECT_EQ(rs.Result(-1.0), -1.0);  // switches back at once
    EXPECT_EQ(rs.Direction(), -1);
}

TEST_F(FilterTest, ResistSwitchWithoutFastSwitch) {
    GuideAlgorithmResistSwitch rs(&m_mount, GUIDE_Y);
    rs.Result(1.0);  // direction +1 through the fast switch
    rs.SetFastSwitchEnabled(false);
    // The fast switch left a count of +3. The first three inputs bring it to 2, 1 and 0 and are
    // vetoed as overshoots, the next two bring it to -1 and -2, which is not compelling, and the
    // sixth reaches -3 and turns the direction.
    for (int i = 0; i < 5; i++) EXPECT_EQ(rs.Result(-1.0), 0.0) << i;
    EXPECT_EQ(rs.Result(-1.0), -1.0);
    EXPECT_EQ(rs.Result(-1.0), -1.0);
    std::string log = DebugLogText();
    EXPECT_EQ(Count(log, "->must have overshot -- vetoing move\n"), 3);
    EXPECT_EQ(Count(log, "->not compelling enough\n"), 2);
}

TEST_F(FilterTest, ResistSwitchKeepsItsDirectionWhileTheErrorShrinks) {
    // Heading +1, a swing to -3 px that is then mostly taken back (-0.3 px):
    // the history is compelling for -1 but not getting worse, so every
    // negative move stays vetoed.
    GuideAlgorithmResistSwitch rs(&m_mount, GUIDE_Y);
    rs.SetFastSwitchEnabled(false);
    for (int i = 0; i < 3; i++) rs.Result(0.5);
    ASSERT_EQ(rs.Direction(), 1);
    for (int i = 0; i < 3; i++) EXPECT_EQ(rs.Result(-3.0), 0.0);
    // From the third pass on the newest three inputs sum to only -0.9, no more in size than the
    // oldest three, so the switch is refused although the count is past -3.
    for (int i = 0; i < 7; i++) EXPECT_EQ(rs.Result(-0.3), 0.0) << i;
    EXPECT_EQ(rs.Direction(), 1);
    EXPECT_GE(Count(DebugLogText(), "->Not getting worse\n"), 1);
}

TEST_F(FilterTest, ResistSwitchSmallInputsAndAggression) {
    GuideAlgorithmResistSwitch rs(&m_mount, GUIDE_Y);
    EXPECT_EQ(rs.Result(0.1), 0.0);
    EXPECT_NE(DebugLogText().find("->input < m_minMove\n"), std::string::npos);

    rs.ResetHistory();
    EXPECT_FALSE(rs.SetAggression(0.5));
    // 0.8 passes through the fast switch and is then multiplied by the aggression 0.5. The log
    // line below shows the value before that factor.
    EXPECT_DOUBLE_EQ(rs.Result(0.8), 0.4);
    EXPECT_NE(DebugLogText().find("GuideAlgorithmResistSwitch::Result() returns 0.80 from input 0.80\n"),
              std::string::npos);
}

TEST_F(FilterTest, ResistSwitchSetters) {
    GuideAlgorithmResistSwitch rs(&m_mount, GUIDE_Y);
    rs.Result(1.0);
    EXPECT_TRUE(rs.SetMinMove(0));
    EXPECT_DOUBLE_EQ(rs.GetMinMove(), 0.2);
    EXPECT_EQ(rs.Direction(), 1);  // untouched by an invalid value
    // A valid minimum move clears the direction, since the history was judged by the old limit.
    EXPECT_FALSE(rs.SetMinMove(0.3));
    EXPECT_EQ(rs.Direction(), 0);
    EXPECT_TRUE(rs.SetAggression(1.5));
    EXPECT_DOUBLE_EQ(rs.GetAggression(), 1.0);
    rs.SetFastSwitchEnabled(false);
    // The fallback is true, so a key that was never written would fail here.
    EXPECT_FALSE(pAppConfig->ProfileBranch.GetBoolean("/scope/GuideAlgorithm/Y/ResistSwitch/fastSwitch", true));
    std::string log = DebugLogText();
    EXPECT_NE(log.find("GuideAlgorithmResistSwitch::SetMinMove() returns 1, m_minMove=0.20\n"), std::string::npos);
    EXPECT_NE(log.find("GuideAlgorithmResistSwitch::SetAggression() returns 1, m_aggression=1.00\n"),
              std::string::npos);
    EXPECT_NE(log.find("GuideAlgorithmResistSwitch::SetFastSwitchEnabled(0)\n"), std::string::npos);
}
