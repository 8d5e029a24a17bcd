/*
 * Checks the figures a GraphHistory keeps while steps arrive, leave the window or are cleared:
 * trend sums, spread, peaks, oscillation index, limit counts and dithers. Steps go in through
 * AddStep or AddRa, and the results are compared with values worked out by hand or with Reference,
 * which sums the same window from scratch. GraphHistory takes its lengths from pAppConfig when
 * built, so a test stores its settings before declaring the history.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/graph_history.h"
#include "core/configuration.h"
#include "core/vez_clock.h"
#include "core/vez_random.h"
#include "mount/guide_step_info.h"
#include "support/test_env.h"

namespace {

struct StepValues {
    double dx = 0, dy = 0, ra = 0, dec = 0;
    bool raLimited = false, decLimited = false;
};

void AddStep(GraphHistory& h, const StepValues& v) {
    GuidePoint camera(v.dx, v.dy);
    GuidePoint mount(v.ra, v.dec);
    // The initializer is positional, so its order must follow the fields of GuideStepInfo. The 10
    // is the RA duration that the single-entry test reads back.
    GuideStepInfo info{nullptr,      0,     0.0,  camera, mount, 0.0, 0.0, 10, 20, v.raLimited,
                       v.decLimited, NORTH, EAST, {},     1.5,   7.0, 0.0, 0};
    h.AddGuideStep(info);
}

void AddRa(GraphHistory& h, double ra) {
    StepValues v;
    v.ra = ra;
    AddStep(h, v);
}

class GraphHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        vez::test::StartDebugLog();
        pAppConfig = new AppConfig("VEZGuidingV2", 1);
    }
    void TearDown() override {
        delete pAppConfig;
        pAppConfig = nullptr;
    }
    ConfigBranch& Global() { return pAppConfig->GlobalBranch; }
};

// Sums and statistics over a window, computed directly from the values.
struct Reference {
    // Needs at least two entries, since the index divides by n - 1. For ra 1, 2, -1 it gives sumY
    // = 2, sumXY = 0 + 2 - 2 = 0, sumYY = 6 and one pair of two on the same side, so oscIndex = 1
    // - 1/2 = 0.5.
    explicit Reference(const std::vector<StepValues>& w) {
        unsigned n = w.size();
        for (unsigned k = 0; k < n; k++) {
            sumY += w[k].ra;
            sumXY += k * w[k].ra;
            sumYY += w[k].ra * w[k].ra;
            peakRa = std::max(peakRa, std::fabs(w[k].ra));
            peakDec = std::max(peakDec, std::fabs(w[k].dec));
            raLimited += w[k].raLimited;
            decLimited += w[k].decLimited;
            // A zero makes the product 0, so a pair with a zero in it does not count as same side.
            if (k > 0 && w[k - 1].ra * w[k].ra > 0) sameSide++;
        }
        double meanRa = 0, meanDec = 0;
        for (const auto& s : w) meanRa += s.ra, meanDec += s.dec;
        meanRa /= n, meanDec /= n;
        for (const auto& s : w) {
            rmsRa += (s.ra - meanRa) * (s.ra - meanRa);
            rmsDec += (s.dec - meanDec) * (s.dec - meanDec);
        }
        rmsRa = std::sqrt(rmsRa / n);
        rmsDec = std::sqrt(rmsDec / n);
        oscIndex = 1.0 - double(sameSide) / (n - 1);
    }
    double sumY = 0, sumXY = 0, sumYY = 0, peakRa = 0, peakDec = 0, rmsRa = 0, rmsDec = 0, oscIndex = 0;
    unsigned raLimited = 0, decLimited = 0, sameSide = 0;
};

}  // namespace

TEST_F(GraphHistoryTest, OscillationIndexOfAlternatingAndConstantSteps) {
    struct Case {
        std::vector<double> ra;
        double index;
        bool alert;
    };
    const Case cases[] = {
        {{1, -1, 1, -1, 1, -1, 1, -1, 1, -1}, 1.0, true},
        {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 0.0, true},
        // 4 of 9 pairs keep their sign.
        {{1, 1, 1, 1, 1, -1, 1, -1, 1, -1}, 1.0 - 4.0 / 9.0, false},
    };
    // The alert is expected at both ends, 1.0 for a sign change at every step and 0.0 for none; 1
    // - 4/9, about 0.56, lies between and leaves it off.
    for (const Case& c : cases) {
        GraphHistory h;
        for (double ra : c.ra) AddRa(h, ra);
        EXPECT_NEAR(h.Stats().oscIndex, c.index, 1e-12);
        EXPECT_EQ(h.Stats().oscAlert, c.alert);
    }
}

TEST_F(GraphHistoryTest, ASingleEntryHasNoSpreadAndNoOscillation) {
    GraphHistory h;
    AddRa(h, 3.0);
    // With no pair to compare, the index is 0.0 as for a constant series, yet the alert has to
    // stay off.
    EXPECT_EQ(h.Stats().rmsRa, 0.0);
    EXPECT_EQ(h.Stats().oscIndex, 0.0);
    EXPECT_FALSE(h.Stats().oscAlert);
    EXPECT_EQ(h.Stats().peakRa, 3.0);
    EXPECT_EQ(h.Stats().lastEntry.ra, 3.0);
    EXPECT_EQ(h.Stats().lastEntry.raDuration, 10);
}

TEST_F(GraphHistoryTest, RunningStatisticsEqualTheWindowSums) {
    VezSrand(7);
    GraphHistory h;
    EXPECT_EQ(h.SetHistoryLength(100), 100u);
    std::vector<StepValues> all;
    for (int i = 0; i < 150; i++) {
        StepValues v;
        v.dx = VezRand() / 3276.7 - 5.0;
        v.dy = VezRand() / 3276.7 - 5.0;
        v.ra = VezRand() / 3276.7 - 5.0;
        v.dec = VezRand() / 3276.7 - 5.0;
        v.raLimited = VezRand() % 4 == 0;
        v.decLimited = VezRand() % 5 == 0;
        // Make the peak sit in an entry that leaves the window.
        if (i == 20) v.ra = 40.0;
        // Entry 20 is in the window until step 120 arrives, when the window becomes 21 to 120;
        // from then on the peak has to come from the remaining entries.
        AddStep(h, v);
        all.push_back(v);
    }
    std::vector<StepValues> window(all.end() - 100, all.end());
    Reference ref(window);
    const GraphStats& s = h.Stats();
    EXPECT_EQ(h.VisibleEntryCount(), 100u);
    EXPECT_NEAR(h.Trend(SERIES_RA).sumY, ref.sumY, 1e-9);
    EXPECT_NEAR(h.Trend(SERIES_RA).sumXY, ref.sumXY, 1e-9);
    EXPECT_NEAR(h.Trend(SERIES_RA).sumYY, ref.sumYY, 1e-9);
    EXPECT_NEAR(s.rmsRa, ref.rmsRa, 1e-9);
    EXPECT_NEAR(s.rmsDec, ref.rmsDec, 1e-9);
    EXPECT_NEAR(s.rmsTotal, std::hypot(ref.rmsRa, ref.rmsDec), 1e-9);
    EXPECT_NEAR(s.oscIndex, ref.oscIndex, 1e-12);
    EXPECT_EQ(s.peakRa, ref.peakRa);
    EXPECT_EQ(s.peakDec, ref.peakDec);
    EXPECT_EQ(s.raLimitedCount, ref.raLimited);
    EXPECT_EQ(s.decLimitedCount, ref.decLimited);

    // A recomputation over the same window gives the same figures.
    GraphStats running = s;
    // s is only a reference, so the figures are copied into running and acc before RecalcStats
    // runs; otherwise the new values could be compared with themselves.
    TrendAccumulator acc[SERIES_COUNT];
    for (int i = 0; i < SERIES_COUNT; i++) acc[i] = h.Trend(GraphSeries(i));
    h.RecalcStats();
    for (int i = 0; i < SERIES_COUNT; i++) {
        EXPECT_NEAR(h.Trend(GraphSeries(i)).sumY, acc[i].sumY, 1e-9);
        EXPECT_NEAR(h.Trend(GraphSeries(i)).sumXY, acc[i].sumXY, 1e-9);
        EXPECT_NEAR(h.Trend(GraphSeries(i)).sumYY, acc[i].sumYY, 1e-9);
    }
    EXPECT_NEAR(h.Stats().rmsRa, running.rmsRa, 1e-9);
    EXPECT_NEAR(h.Stats().rmsDec, running.rmsDec, 1e-9);
    EXPECT_EQ(h.Stats().oscIndex, running.oscIndex);
    EXPECT_EQ(h.Stats().peakRa, running.peakRa);
    EXPECT_EQ(h.Stats().raLimitedCount, running.raLimitedCount);
}

TEST_F(GraphHistoryTest, TrendLineOfAStraightSeries) {
    GraphHistory h;
    for (int i = 0; i < 60; i++) {
        StepValues v;
        v.dec = 0.25 * i - 3.0;
        AddStep(h, v);
    }
    double slope, intercept;
    // The 60 entries fit in the default window of 100, so x equals i and the intercept is the
    // value of the oldest entry, 0.25 * 0 - 3 = -3.
    FitTrendLine(h.Trend(SERIES_DEC), h.VisibleEntryCount(), &slope, &intercept);
    EXPECT_NEAR(slope, 0.25, 1e-12);
    EXPECT_NEAR(intercept, -3.0, 1e-9);
}

TEST_F(GraphHistoryTest, FullHistoryOverwritesItsOldest) {
    Global().PutInt("/graph/maxLength", 60);
    GraphHistory h;
    h.SetHistoryLength(60);
    for (int i = 0; i < 100; i++) AddRa(h, i);
    EXPECT_EQ(h.History().Size(), 60u);
    EXPECT_EQ(h.History().At(0).ra, 40.0);
    EXPECT_EQ(h.History().At(59).ra, 99.0);
    EXPECT_EQ(h.Stats().peakRa, 99.0);
}

TEST_F(GraphHistoryTest, StoredLengthsPassTheSettersRules) {
    struct Case {
        int minLength, maxLength, length;
        unsigned wantMin, wantMax, wantLength;
    };
    // The limits are settled in order: minimum, then maximum against it, then length against both.
    // With 1000000000, 400, 100 the minimum is cut to 10000, which lifts the maximum and then the
    // length to 10000 as well.
    const Case cases[] = {
        {0, 400, 100, 50, 400, 100},    // a minimum below 1 becomes 50 and is written back
        {-3, -7, -9, 50, 50, 50},       // negative values never wrap to huge counts
        {50, 20, 100, 50, 50, 50},      // a maximum below the minimum becomes the minimum
        {50, 400, 9000, 50, 400, 400},  // the length is kept within the capacity
        {60, 400, 10, 60, 400, 60},     // and not below the minimum
        // A damaged store never asks for more than 10000 entries.
        {50, 1000000000, 100, 50, 10000, 100},
        {1000000000, 400, 100, 10000, 10000, 10000},
        {50, 10000, 20000, 50, 10000, 10000},
    };
    for (const Case& c : cases) {
        Global().PutInt("/graph/minLength", c.minLength);
        Global().PutInt("/graph/maxLength", c.maxLength);
        Global().PutInt("/graph/length", c.length);
        GraphHistory h;
        EXPECT_EQ(h.MinLength(), c.wantMin);
        EXPECT_EQ(h.MaxLength(), c.wantMax);
        EXPECT_EQ(h.History().Capacity(), c.wantMax);
        EXPECT_EQ(h.HistoryLength(), c.wantLength);
        EXPECT_EQ(Global().GetInt("/graph/minLength", -1), int(c.wantMin));
        EXPECT_EQ(Global().GetInt("/graph/maxLength", -1), int(c.wantMax));
        // The window works at its edges.
        for (int i = 0; i < 70; i++) AddRa(h, i % 2 ? 1.0 : -1.0);
        // 70 steps overfill windows of 50 and 60 but not those of 100 and more, so both a full and
        // a partly filled window are tried.
        EXPECT_EQ(h.VisibleEntryCount(), std::min(70u, c.wantLength));
    }
    EXPECT_NE(vez::test::DebugLogText().find("minLength < 1"), std::string::npos);
    EXPECT_NE(vez::test::DebugLogText().find("maxLength < m_minLength"), std::string::npos);
    EXPECT_NE(vez::test::DebugLogText().find("->maxLength > 10000"), std::string::npos);
    EXPECT_NE(vez::test::DebugLogText().find("->minLength > 10000"), std::string::npos);
}

TEST_F(GraphHistoryTest, DefaultLengthsAndSetHistoryLengthLimits) {
    GraphHistory h;
    EXPECT_EQ(h.MinLength(), 50u);
    EXPECT_EQ(h.MaxLength(), 400u);
    EXPECT_EQ(h.HistoryLength(), 100u);
    EXPECT_EQ(h.SetHistoryLength(1000), 400u);
    EXPECT_EQ(Global().GetInt("/graph/length", -1), 400);
    EXPECT_EQ(h.SetHistoryLength(10), 50u);
    EXPECT_EQ(Global().GetInt("/graph/length", -1), 50);
}

TEST_F(GraphHistoryTest, DithersOlderThanTheHistoryAreDroppedAndSurviveAClear) {
    ManualClock clock;
    ScopedClock scoped(&clock);
    Global().PutInt("/graph/maxLength", 50);
    GraphHistory h;
    int64_t now = clock.Now().GetValue().GetValue();
    // The step is stamped with now, so the dither at now - 1 is older than the oldest entry and
    // goes, while the one at now + 500 stays.
    h.AddDither({now - 1, 1.0, 0.0});
    h.AddDither({now + 500, 2.0, 0.0});
    AddRa(h, 1.0);
    ASSERT_EQ(h.Dithers().size(), 1u);
    EXPECT_EQ(h.Dithers().front().dRa, 2.0);

    h.ResetData();
    EXPECT_EQ(h.Dithers().size(), 1u);
    // The next step, at now + 1000, becomes the oldest entry after the clear, and the dither at
    // now + 500 falls behind it.
    clock.Advance(1000);
    AddRa(h, 1.0);
    EXPECT_TRUE(h.Dithers().empty());
}

TEST_F(GraphHistoryTest, ClearEmptiesHistoryAndCountsWhileRecalcKeepsStarLosts) {
    GraphHistory h;
    int notified = 0;
    h.SetStatsChangedCallback([&] { notified++; });
    StepValues v;
    v.ra = 2.0;
    v.raLimited = true;
    AddStep(h, v);
    h.AddStarLost();
    h.AddStarLost();
    EXPECT_EQ(h.Stats().starLostCount, 2u);
    h.RecalcStats();
    EXPECT_EQ(h.Stats().starLostCount, 2u);
    EXPECT_EQ(h.Stats().raLimitedCount, 1u);
    h.ResetData();
    EXPECT_EQ(h.Stats().starLostCount, 0u);
    EXPECT_EQ(h.Stats().raLimitedCount, 0u);
    EXPECT_EQ(h.Stats().peakRa, 0.0);
    EXPECT_EQ(h.VisibleEntryCount(), 0u);
    // One step, two star losses, one recalculation and one clear make five notifications.
    EXPECT_EQ(notified, 5);
}

TEST_F(GraphHistoryTest, DroppingOldEntriesRecomputesThePeak) {
    GraphHistory h;
    AddRa(h, 9.0);
    for (int i = 0; i < 5; i++) AddRa(h, 1.0);
    EXPECT_EQ(h.Stats().peakRa, 9.0);
    // A running maximum cannot go down by itself: once 9.0 is gone, the peak must be found again
    // among the five remaining entries.
    h.DropOldestEntries(1);
    EXPECT_EQ(h.VisibleEntryCount(), 5u);
    EXPECT_EQ(h.Stats().peakRa, 1.0);
}

TEST_F(GraphHistoryTest, RoundingNeverMakesTheSpreadNaN) {
    TrendAccumulator acc;
    // The variance comes out as 3/3 - (3.0000000001/3)^2, about -7e-11, which real data can only
    // reach through rounding. Its square root would be NaN, so a negative value has to count as 0.
    acc.sumY = 3.0000000001;
    acc.sumYY = 3.0;
    EXPECT_EQ(SeriesRms(3, acc), 0.0);
}
