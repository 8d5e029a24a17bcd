/*
 * Drives MakeDither against a fake guider that records the requested lock moves and answers them
 * from a scripted list of results. A successful dither is followed into its consumers: the event
 * recorder, the status text, the graph history and the mount's guide algorithms. Failures must
 * reach none of the recorders. Random numbers are seeded and the clock is manual, so values and
 * timestamps can be compared exactly. MakeDither returns false on success.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/dither.h"
#include "app/fake_guider_control.h"
#include "app/frame_settings.h"
#include "app/graph_history.h"
#include "guiding/guide_algorithm_resistswitch.h"
#include "core/app_services.h"
#include "core/configuration.h"
#include "core/vez_clock.h"
#include "core/vez_random.h"
#include "support/test_env.h"
#include "support/test_mount.h"

namespace {

// Registers itself as the application services on construction and puts the previous ones back on
// destruction. Nested recorders must therefore end in reverse order. Texts for fields other than 0
// are dropped.
class StatusRecorder : public AppServices {
public:
    StatusRecorder() : m_prev(RegisterServices(this)) {}
    ~StatusRecorder() override { RegisterServices(m_prev); }
    void SetStatusText(const wxString& text, int field) override {
        if (field == 0) texts.push_back(text);
    }
    std::vector<wxString> texts;

private:
    AppServices* m_prev;
};

class DitherTest : public ::testing::Test {
protected:
    void SetUp() override {
        vez::test::StartDebugLog();
        pAppConfig = new AppConfig("VEZGuidingV2", 1);
        pAppConfig->ProfileBranch.UseProfile(1);
        // Guiding is the precondition for a dither, so it is the default here; the failure cases
        // override it.
        guider.state = GuiderControl::STATE_GUIDING_ACTIVE;
    }
    void TearDown() override {
        delete pAppConfig;
        pAppConfig = nullptr;
    }
    ConfigBranch& Global() { return pAppConfig->GlobalBranch; }
    ManualClock clock;
    // Takes the address of clock, so it must stay declared after it: members are built in this
    // order and destroyed in reverse.
    ScopedClock scopedClock{&clock};
    vez::test::FakeGuiderControl guider;
    vez::test::EventRecorder events;
    StatusRecorder status;
    FrameSettings settings;
};

}  // namespace

TEST_F(DitherTest, RaOnlyOffsetsStayOnTheRaAxisWithinTheScaledAmount) {
    VezSrand(11);
    // The scale multiplies the requested amount: 2.0 * 1.5 gives the limit of 3.0 checked below.
    settings.SetDitherScale(1.5);
    double largest = 0.0;
    for (int i = 0; i < 1000; i++) {
        DitherOffset offset;
        ASSERT_FALSE(MakeDither(guider, settings, 2.0, true, nullptr, &offset));
        EXPECT_EQ(offset.dDec, 0.0);
        EXPECT_LE(std::fabs(offset.dRa), 3.0);
        largest = std::max(largest, std::fabs(offset.dRa));
    }
    EXPECT_GT(largest, 2.9);  // the whole range is reached
    ASSERT_EQ(guider.offsets.size(), 1000u);
    for (const GuidePoint& p : guider.offsets) EXPECT_EQ(p.Y, 0.0);

    // The RA-only setting has the same effect as the request.
    settings.SetRaOnlyDither(true);
    DitherOffset offset;
    ASSERT_FALSE(MakeDither(guider, settings, 2.0, false, nullptr, &offset));
    EXPECT_EQ(offset.dDec, 0.0);
}

TEST_F(DitherTest, BothAxesDrawTwoValuesPerRound) {
    VezSrand(1);
    int r1 = VezRand();
    int r2 = VezRand();
    // Seeding again makes MakeDither draw the same two numbers, the first for RA and the second
    // for Dec.
    VezSrand(1);
    vez::test::TestMount mount;
    pMount = &mount;
    Global().PutInt("/graph/maxLength", 50);
    GraphHistory history;
    DitherOffset offset;
    clock.Advance(86400000);
    ASSERT_FALSE(MakeDither(guider, settings, 4.0, false, &history, &offset));
    pMount = nullptr;
    // Maps a draw from 0..32767 to -1..1 and scales it: 0 gives -4.0 and 32767 gives 4.0.
    EXPECT_DOUBLE_EQ(offset.dRa, (r1 / 32767.0 * 2 - 1) * 4.0);
    EXPECT_DOUBLE_EQ(offset.dDec, (r2 / 32767.0 * 2 - 1) * 4.0);
    ASSERT_EQ(guider.offsets.size(), 1u);  // the lock moves by RA on x and Dec on y
    EXPECT_EQ(guider.offsets[0].X, offset.dRa);
    EXPECT_EQ(guider.offsets[0].Y, offset.dDec);
    ASSERT_EQ(events.dithers.size(), 1u);
    EXPECT_EQ(events.dithers[0].X, offset.dRa);
    EXPECT_EQ(events.dithers[0].Y, offset.dDec);
    ASSERT_EQ(history.Dithers().size(), 1u);
    EXPECT_EQ(history.Dithers().front().dRa, offset.dRa);
    EXPECT_EQ(history.Dithers().front().dDec, offset.dDec);
    // The manual clock stands still during the call, so the times must be equal, not merely close.
    EXPECT_EQ(history.Dithers().front().timestamp, clock.Now().GetValue().GetValue());
    ASSERT_EQ(status.texts.size(), 1u);
    EXPECT_EQ(status.texts[0], wxString::Format("Dither by %.2f,%.2f", offset.dRa, offset.dDec));
    EXPECT_NE(vez::test::DebugLogText().find("dither: clearing mount guide algorithm history"), std::string::npos);
}

TEST_F(DitherTest, RejectedLockPositionsAreRetriedThenGivenUp) {
    // Result 1 means the position was rejected and a new one is tried; 0 accepts it. Two
    // rejections and one success make three calls but a single dither event.
    guider.offsetResults = {1, 1, 0};
    ASSERT_FALSE(MakeDither(guider, settings, 1.0, false, nullptr));
    EXPECT_EQ(guider.offsets.size(), 3u);
    EXPECT_EQ(events.dithers.size(), 1u);

    // A lock position that is always rejected ends the dither after 100 rounds.
    guider.offsets.clear();
    // The one scripted result answers all the rounds. The event and status counts below stay at 1
    // from the first dither, so giving up adds nothing.
    guider.offsetResults = {1};
    EXPECT_TRUE(MakeDither(guider, settings, 1.0, false, nullptr));
    EXPECT_EQ(guider.offsets.size(), size_t(kMaxDitherRounds));
    EXPECT_EQ(events.dithers.size(), 1u);
    EXPECT_EQ(status.texts.size(), 1u);
    std::string log = vez::test::DebugLogText();
    EXPECT_NE(log.find("dither lock pos rejected, try again"), std::string::npos);
    EXPECT_NE(log.find("->move lock failed"), std::string::npos);
}

TEST_F(DitherTest, FailuresChangeNothing) {
    struct Case {
        int state;
        double amount;
        int offsetResult;
        size_t offsetCalls;
        const char* reason;
    };
    const Case cases[] = {
        {GuiderControl::STATE_SELECTED, 1.0, 0, 0, "->cannot dither if not guiding"},
        {GuiderControl::STATE_GUIDING_ACTIVE, 1.0, 2, 1, "->move lock failed"},
        {GuiderControl::STATE_GUIDING_ACTIVE, std::numeric_limits<double>::infinity(), 0, 0, "not finite"},
        {GuiderControl::STATE_GUIDING_ACTIVE, std::nan(""), 0, 0, "not finite"},
    };
    for (const Case& c : cases) {
        guider.state = c.state;
        guider.offsets.clear();
        guider.offsetResults = {c.offsetResult};
        EXPECT_TRUE(MakeDither(guider, settings, c.amount, false, nullptr)) << c.reason;
        EXPECT_EQ(guider.offsets.size(), c.offsetCalls) << c.reason;
        EXPECT_NE(vez::test::DebugLogText().find(c.reason), std::string::npos) << c.reason;
    }
    EXPECT_TRUE(events.dithers.empty());
    EXPECT_TRUE(status.texts.empty());
}

TEST_F(DitherTest, ADitherLeavesTheMountsAlgorithmAsIfNew) {
    vez::test::TestMount mount;
    mount.SetYAlgorithm(GUIDE_ALGORITHM_RESIST_SWITCH);
    auto* used = dynamic_cast<GuideAlgorithmResistSwitch*>(mount.GetYGuideAlgorithm());
    ASSERT_NE(used, nullptr);
    // A growing error one way sets the direction.
    for (double in : {0.3, 0.4, 0.5, 0.6, 0.7}) used->Result(in);
    ASSERT_EQ(used->Direction(), 1);

    pMount = &mount;
    ASSERT_FALSE(MakeDither(guider, settings, 1.0, false, nullptr));
    pMount = nullptr;
    EXPECT_EQ(used->Direction(), 0);
    // Feeding the used and the new algorithm the same errors side by side reveals leftover state
    // that Direction() alone would not show.
    GuideAlgorithmResistSwitch fresh(&mount, GUIDE_Y);
    for (double in : {0.5, 0.6, -0.7, 0.8}) EXPECT_DOUBLE_EQ(used->Result(in), fresh.Result(in)) << in;
}

TEST(DitherLevels, AmountsOfTheFiveLevelsAndOthers) {
    const struct {
        int level;
        double amount;
    } cases[] = {{1, 0.5}, {2, 1.0}, {3, 2.0}, {4, 3.0}, {5, 5.0}, {0, 1.0}, {6, 1.0}, {-1, 1.0}, {255, 1.0}};
    for (const auto& c : cases) EXPECT_EQ(DitherAmountForLevel(c.level), c.amount) << c.level;
}
