/*
 * Checks the rules that turn the guide step history into a plan of points, labels and bars,
 * without painting anything. The drawing tests add Steps to a GraphHistory, set up a
 * GraphPaintInput and read the GraphPaintPlan filled by PlanGraphPaint; the others call the
 * helpers for menus, control rows, clicks, heights and texts directly. Entries are stamped from a
 * manual clock installed by the fixture, so a test must advance it to give its history a time
 * span. Screen y grows downward, and positive offsets appear below the centre line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/graph_drawing.h"
#include "app/graph_history.h"
#include "core/configuration.h"
#include "core/vez_clock.h"
#include "mount/guide_step_info.h"
#include "support/test_env.h"

namespace {

// The values of one guide step that the graph tests vary. Whatever a test leaves out is zero.
struct Step {
    double dx = 0, dy = 0, ra = 0, dec = 0;
    int raDuration = 0, decDuration = 0;
    double mass = 0, snr = 0;
};

void Add(GraphHistory& h, const Step& v) {
    GuidePoint camera(v.dx, v.dy);
    GuidePoint mount(v.ra, v.dec);
    // The fields are filled by position, so a change to their order in GuideStepInfo must be
    // followed here. There is no time among them; the history takes that from the clock.
    GuideStepInfo info{nullptr, 0,     0.0,   camera, mount, 0.0,    0.0,   v.raDuration, v.decDuration,
                       false,   false, NORTH, EAST,   {},    v.mass, v.snr, 0.0,          0};
    h.AddGuideStep(info);
}

class GraphDrawingTest : public ::testing::Test {
protected:
    void SetUp() override {
        vez::test::StartDebugLog();
        pAppConfig = new AppConfig("VEZGuidingV2", 1);
    }
    void TearDown() override {
        delete pAppConfig;
        pAppConfig = nullptr;
    }
    // n steps one minute apart, ra and dec rising by decStep each.
    void AddDrift(GraphHistory& h, int n, double decStep) {
        for (int i = 0; i < n; i++) {
            Step s;
            // RA only swings between 0 and 0.1 while Dec climbs steadily, so the two trends differ
            // clearly.
            s.ra = 0.1 * (i % 2);
            s.dec = decStep * i;
            Add(h, s);
            // Advanced after each entry, so n entries span n - 1 minutes.
            m_clock.Advance(60000);
        }
    }
    ManualClock m_clock;
    // Declared after the clock it points to: members are destroyed in reverse order, so the manual
    // clock is taken out of use before it goes away.
    ScopedClock m_useClock{&m_clock};
};

// A 400 x 200 client.
GraphPaintInput Client400() {
    // Tests that set no height or length rely on the defaults, a height of 4 units and a length of
    // 100 entries.
    GraphPaintInput in;
    in.width = 400;
    in.height = 200;
    return in;
}

// Trend lines on, with everything the polar estimate needs.
GraphPaintInput TrendInput() {
    GraphPaintInput in;
    in.showTrendLines = true;
    // Any scale other than 1.0 counts as known; at 1.0 there would be no polar estimate.
    in.scale = 2.0;
    in.polarMountReady = true;
    return in;
}

std::vector<std::string> LabelTexts(const GraphPaintPlan& plan) {
    std::vector<std::string> texts;
    for (const GraphLabel& l : plan.gridLabels) texts.push_back(l.text.ToStdString());
    return texts;
}

}  // namespace

TEST_F(GraphDrawingTest, GridLabelsFollowHeightUnitsAndScale) {
    struct Case {
        unsigned int height;
        int units;
        double scale;
        std::vector<std::string> labels;  // above then below the centre, lines 1..3
        const char* heightButton;
    };
    const Case cases[] = {
        {4, 0, 1.0, {"-1", "1", "-2", "2", "-3", "3"}, "y:+/-4"},
        {1, 0, 1.0, {"-0.25", "0.25", "-0.5", "0.5", "-0.75", "0.75"}, "y:+/-1"},
        {4, 1, 2.0, {"-1''", "1''", "-2''", "2''", "-3''", "3''"}, "y:+/-4''"},
        // Arc-seconds stored but no scale known: pixels.
        {4, 1, 1.0, {"-1", "1", "-2", "2", "-3", "3"}, "y:+/-4"},
    };
    GraphHistory h;
    for (const Case& c : cases) {
        GraphPaintInput in = Client400();
        in.graphHeight = c.height;
        in.units = c.units;
        in.scale = c.scale;
        GraphPaintPlan plan;
        PlanGraphPaint(in, h, &plan);
        EXPECT_EQ(LabelTexts(plan), c.labels) << c.height << " " << c.units << " " << c.scale;
        // Half the height, 100 px, holds four divisions of 25 px. The first line above the centre
        // is thus at 75 and the first below at 125, whatever the height setting.
        EXPECT_EQ(plan.gridLabels[0].y, 100 - 25);
        EXPECT_EQ(plan.gridLabels[1].y, 100 + 25);
        EXPECT_FALSE(plan.hasEntries);
        EXPECT_EQ(HeightButtonLabel(c.height, c.scale, c.units).label, c.heightButton);
    }
}

TEST_F(GraphDrawingTest, ValuesAreDrawnBelowTheCentreInTheChosenUnits) {
    // yDiv = (200 / 2) / 4 = 25; one height unit per division at height 4.
    struct Case {
        int mode;
        int units;
        double scale;
        Step step;
        int expectedY1;  // y of the first trace
        int expectedY2;
    };
    // RA is set as well, so the two modes can be told apart: mode 1 plots dx and dy, mode 0 plots
    // RA and Dec.
    Step dx2;
    dx2.dx = 2.0;
    dx2.dy = -1.0;
    dx2.ra = 7.0;
    Step ra1;
    ra1.ra = 1.0;
    const Case cases[] = {
        {1, 0, 1.0, dx2, 100 + 2 * 25, 100 - 25},
        {0, 0, 1.0, dx2, 100 + 7 * 25, 100},
        // 1 px at 2''/px in arc-seconds: two divisions.
        {0, 1, 2.0, ra1, 100 + 2 * 25, 100},
        // Arc-seconds stored, no scale: pixels.
        {0, 1, 1.0, ra1, 100 + 25, 100},
    };
    for (const Case& c : cases) {
        // A new history for each case leaves a single entry, which lies at x = 0.
        GraphHistory h;
        Add(h, c.step);
        GraphPaintInput in = Client400();
        in.mode = c.mode;
        in.units = c.units;
        in.scale = c.scale;
        GraphPaintPlan plan;
        PlanGraphPaint(in, h, &plan);
        ASSERT_EQ(plan.trace1.size(), 1u);
        EXPECT_EQ(plan.trace1[0], wxPoint(0, c.expectedY1));
        EXPECT_EQ(plan.trace2[0], wxPoint(0, c.expectedY2));
    }
}

TEST_F(GraphDrawingTest, DottedVerticalLinesFollowTheLength) {
    struct Case {
        unsigned int length;
        std::vector<int> lines;
    };
    // Lines stand every 25 entries, counted outward from the middle at 200 px. At length 200 that
    // is 50 px apart, which gives three pairs; at length 50 it is 200 px, and the first pair would
    // fall on the frame itself.
    const Case cases[] = {
        {100, {100, 300}},                     // W/4 and 3W/4
        {50, {}},                              // one division per side: none
        {200, {150, 250, 100, 300, 50, 350}},  // every 25 entries
        {20, {}},                              // below 50: none
    };
    GraphHistory h;
    for (const Case& c : cases) {
        GraphPaintInput in = Client400();
        in.length = c.length;
        GraphPaintPlan plan;
        PlanGraphPaint(in, h, &plan);
        std::vector<int> expected = c.lines;
        EXPECT_EQ(plan.verticalLines, expected) << c.length;
    }
}

TEST_F(GraphDrawingTest, MenusDoubleUpToTheirLimit) {
    EXPECT_EQ(MenuValues(50, 400), (std::vector<unsigned>{50, 100, 200, 400}));
    EXPECT_EQ(MenuValues(1, 16), (std::vector<unsigned>{1, 2, 4, 8, 16}));
    EXPECT_EQ(MenuValues(3, 3), (std::vector<unsigned>{3}));
    // The third argument replaces the factor of 2.
    EXPECT_EQ(MenuValues(1, 64, 4), (std::vector<unsigned>{1, 4, 16, 64}));
    // Doubling from 1 up to 100000 would give 17 values, so the list is also capped at 11 entries.
    EXPECT_EQ(MenuValues(1, 100000).size(), 11u);
}

TEST_F(GraphDrawingTest, ControlStripsWrapIntoRows) {
    // The three strips need 450 px together. 500 holds them in one row; 400 holds only the first
    // two, 350 px; at 300 those two no longer fit side by side, and each strip gets a row.
    EXPECT_EQ(ControlGridRows(500, 200, 150, 100), 1);
    EXPECT_EQ(ControlGridRows(400, 200, 150, 100), 2);
    EXPECT_EQ(ControlGridRows(300, 200, 150, 100), 3);
    EXPECT_EQ(ControlGridRows(10, 0, 0, 0), 1);
}

TEST_F(GraphDrawingTest, TrendLinesNeedFiveVisibleEntries) {
    // One entry below the limit and one at it.
    for (int n : {4, 5}) {
        GraphHistory h;
        AddDrift(h, n, 0.5);
        GraphPaintInput in = TrendInput();
        GraphPaintPlan plan;
        PlanGraphPaint(in, h, &plan);
        EXPECT_EQ(plan.trendLines, n == 5);
        EXPECT_EQ(plan.polar, n == 5);
        if (n == 5) {
            // The Dec trend: 0.5 px per entry, across the whole length.
            EXPECT_EQ(plan.trend2[0], plan.grid.main.ToPoint(0, 0.0));
            // The line is drawn past the last entry: 0.5 px per entry over the full length of 100
            // gives 50 px at the right edge.
            EXPECT_EQ(plan.trend2[1], plan.grid.main.ToPoint(100, 50.0));
            EXPECT_EQ(plan.trend2[1].x, in.width);
        }
    }
}

TEST_F(GraphDrawingTest, PolarEstimateTextAndConditions) {
    // 5 entries one minute apart: span 4 min; drift (5 - 1) x 0.5 x 2 = 4''.
    GraphHistory h;
    AddDrift(h, 5, 0.5);
    GraphPaintInput in = TrendInput();
    GraphPaintPlan plan;
    // Drift in arc-seconds over minutes, times 3.82, gives the error in arc-minutes: here 3.82'.
    // Times 60 and divided by 2'' per pixel, this makes a radius of 114.6 px.
    const double e = 3.82 * 4.0 / 4.0;
    const double r = e * 60.0 / 2.0;
    struct Case {
        double correction;
        wxString text;
    };
    // A correction of 1.0 marks the radius as an upper bound with "<", here 115 px. Another factor
    // prints the scaled radius without it: 114.6 x 0.9 gives 103 px.
    const Case cases[] = {
        {1.0, wxString::Format("Polar alignment error: %.2f' (< %.f px)", e, r)},
        {0.9, wxString::Format("Polar alignment error: %.2f' (%.f px)", e, r * 0.9)},
    };
    for (const Case& c : cases) {
        in.polarCorrection = c.correction;
        PlanGraphPaint(in, h, &plan);
        ASSERT_TRUE(plan.polar);
        EXPECT_EQ(plan.polarText, c.text);
        // The correction affects only the text; the radius in the plan stays uncorrected.
        EXPECT_NEAR(plan.polarRadius, r, 1e-9);
    }

    // No estimate: dx / dy mode, unknown scale, mount not ready, high declination.
    struct Off {
        int mode;
        double scale;
        bool ready;
        double dec;
    };
    // Each row breaks just one condition. The declination is in radians, and 1.1 is a little over
    // 63 degrees, beyond the limit of 60.
    const Off offs[] = {{1, 2.0, true, 0.0}, {0, 1.0, true, 0.0}, {0, 2.0, false, 0.0}, {0, 2.0, true, 1.1}};
    for (const Off& o : offs) {
        GraphPaintInput off = in;
        off.mode = o.mode;
        off.scale = o.scale;
        off.polarMountReady = o.ready;
        off.declination = o.dec;
        PlanGraphPaint(off, h, &plan);
        EXPECT_TRUE(plan.trendLines);
        EXPECT_FALSE(plan.polar);
        // The plan still held an estimate from the cases above, so this also shows that planning
        // again clears the old radius.
        EXPECT_EQ(plan.polarRadius, 0.0);
    }
}

TEST_F(GraphDrawingTest, PolarEstimateDividesByTheCosineOfTheDeclination) {
    GraphHistory h;
    AddDrift(h, 5, 0.5);
    GraphPaintInput in = TrendInput();
    GraphPaintPlan plan;
    in.declination = 0.0;
    PlanGraphPaint(in, h, &plan);
    ASSERT_TRUE(plan.polar);
    const double atEquator = plan.polarRadius;
    ASSERT_GT(atEquator, 0.0);
    // cos(pi/3) = 1/2, at the limit of 60 degrees on either side of the equator
    const double e = 3.82 * 4.0 / (0.5 * 4.0);
    const double third = 3.141592653589793 / 3;
    // The limit itself still gives an estimate, on both sides. Halving the cosine doubles the
    // error from 3.82' to 7.64' and the radius from 114.6 to 229.2 px.
    for (double dec : {third, -third}) {
        in.declination = dec;
        PlanGraphPaint(in, h, &plan);
        ASSERT_TRUE(plan.polar) << dec;
        EXPECT_NEAR(plan.polarRadius, 2.0 * atEquator, 1e-9) << dec;
        EXPECT_EQ(plan.polarText, wxString::Format("Polar alignment error: %.2f' (< %.f px)", e, e * 60.0 / 2.0));
    }
}

TEST_F(GraphDrawingTest, PolarEstimateSkippedWithoutATimeSpan) {
    // The first argument is the time span in minutes. The drift is divided by it, so zero and
    // negative spans must be refused.
    PolarEstimate est;
    EXPECT_FALSE(EstimatePolarError(0.0, 10, 0.5, 2.0, 0.0, 1.0, &est));
    EXPECT_FALSE(EstimatePolarError(-3.0, 10, 0.5, 2.0, 0.0, 1.0, &est));
    // All entries stamped at the same time: trend lines but no estimate.
    GraphHistory h;
    // The clock isn't advanced here, so six entries are enough for trend lines but their span is
    // 0.
    for (int i = 0; i < 6; i++) {
        Step s;
        s.dec = i;
        Add(h, s);
    }
    GraphPaintInput in = TrendInput();
    GraphPaintPlan plan;
    PlanGraphPaint(in, h, &plan);
    EXPECT_TRUE(plan.trendLines);
    EXPECT_FALSE(plan.polar);
}

TEST_F(GraphDrawingTest, TwoDithersBetweenEntriesMarkConsecutiveEntries) {
    GraphHistory h;
    Step s;
    Add(h, s);  // t = 0
    m_clock.Advance(1000);
    Add(h, s);  // t = 1000
    m_clock.Advance(1000);
    const int64_t t1 = h.History().At(1).timestamp;
    // Both dithers fall between entry 1 and entry 2. Marking the same entry twice would draw one
    // marker over the other, so the second dither goes to the following entry.
    h.AddDither({t1 + 100, 1.0, 1.0});
    h.AddDither({t1 + 200, 1.0, 1.0});
    for (int i = 0; i < 3; i++) {
        Add(h, s);
        m_clock.Advance(1000);
    }
    GraphPaintInput in;
    in.width = 400;
    in.length = 100;
    GraphPaintPlan plan;
    PlanGraphPaint(in, h, &plan);
    // Entries 2 and 3 carry the markers, half an entry to their left.
    const GraphTransform& t = plan.grid.main;
    // At 4 px per entry, positions 1.5 and 2.5 lie at x = 6 and x = 10.
    EXPECT_EQ(plan.ditherX, (std::vector<int>{t.ToPoint(1.5, 0).x, t.ToPoint(2.5, 0).x}));

    // A mark at the newest entry of a full plot, or before the first, is
    // drawn whole inside the frame.
    EXPECT_EQ(DitherMarkX(390, 400, 40), 354);
    // A mark left of the frame is moved to x = 1, while one that fits, such as the one at 200,
    // keeps its place.
    EXPECT_EQ(DitherMarkX(-2, 400, 40), 1);
    EXPECT_EQ(DitherMarkX(200, 400, 40), 200);
}

TEST_F(GraphDrawingTest, CorrectionBarsPointAgainstTheOffset) {
    GraphHistory h;
    // The RA offset is positive and drawn below the centre, so its bar goes up; the Dec offset is
    // negative, so its bar goes down from the centre.
    Step a;
    a.ra = 1.0;
    a.raDuration = 100;
    a.dec = -1.0;
    a.decDuration = 50;
    Add(h, a);
    Step b;  // no move: no bars
    Add(h, b);
    GraphPaintInput in;
    in.width = 400;
    in.height = 210;
    GraphPaintPlan plan;
    PlanGraphPaint(in, h, &plan);
    ASSERT_EQ(plan.raBars.size(), 1u);
    ASSERT_EQ(plan.decBars.size(), 1u);
    // The largest correction reaches the frame: 100 ms -> 100 px above the centre.
    EXPECT_EQ(plan.raBars[0], wxRect(0, 105 - 100, 4, 100));
    // Both axes share one scale, so 50 ms is half as long as the 100 ms RA bar. The bar starts at
    // x = 5, beside the RA bar and not over it.
    EXPECT_EQ(plan.decBars[0], wxRect(5, 105, 4, 50));
    in.showCorrections = false;
    PlanGraphPaint(in, h, &plan);
    EXPECT_TRUE(plan.raBars.empty());
}

TEST_F(GraphDrawingTest, StarTracesScaleToTheirLargestValueAndSkipAllZero) {
    GraphHistory h;
    Step s;
    s.mass = 100;
    Add(h, s);
    s.mass = 50;
    Add(h, s);
    GraphPaintInput in;
    in.height = 210;
    in.showStarMass = true;
    in.showStarSnr = true;
    GraphPaintPlan plan;
    PlanGraphPaint(in, h, &plan);
    ASSERT_EQ(plan.massPoints.size(), 2u);
    // The centre is at 105 and the largest mass takes 100 px above it, leaving 5 px to the edge;
    // 50 therefore reaches half as far.
    EXPECT_EQ(plan.massPoints[0].y, 105 - 100);
    EXPECT_EQ(plan.massPoints[1].y, 105 - 50);
    // SNR is switched on but zero throughout, and a largest value of 0 gives nothing to scale by.
    EXPECT_TRUE(plan.snrPoints.empty());
}

TEST_F(GraphDrawingTest, CtrlClickDropsUpToTheClickedEntry) {
    // A result of -1 means the click drops nothing. Otherwise it is the number of entries older
    // than the window plus those left of the click: 150 - 100 + 40 / 4 = 60.
    struct Case {
        int x, y;
        unsigned int count, visible;
        int dropped;
    };
    // 400 px for length 100: 4 px per entry.
    const Case cases[] = {
        {0, 100, 150, 100, 50},    // far left of a full window: all older than the first visible
        {40, 100, 150, 100, 60},   // ten entries in
        {0, 100, 100, 100, -1},    // nothing older to drop
        {0, 2, 150, 100, -1},      // above the frame
        {399, 100, 150, 100, -1},  // right of the frame
    };
    for (const Case& c : cases)
        EXPECT_EQ(CtrlClickDropCount(c.x, c.y, 400, 200, 100, c.count, c.visible), c.dropped) << c.x << " " << c.y;
}

TEST_F(GraphDrawingTest, RejectedHeightsFallBackAndAreWrittenBack) {
    GraphHeights heights;
    // True means refused, as with the frame settings; the minimum falls back to 1 and that value
    // is stored.
    EXPECT_TRUE(heights.SetMinHeight(0));
    EXPECT_EQ(heights.minHeight, 1u);
    EXPECT_EQ(pAppConfig->GlobalBranch.GetInt("/graph/minHeight", -1), 1);
    EXPECT_NE(vez::test::DebugLogText().find("minHeight < 1"), std::string::npos);

    EXPECT_FALSE(heights.SetMinHeight(4));
    EXPECT_FALSE(heights.SetMaxHeight(4));  // equal to the minimum: accepted
    EXPECT_EQ(MenuValues(heights.minHeight, heights.maxHeight), (std::vector<unsigned>{4}));
    // 2 lies below the minimum of 4, so both limits go back to their defaults, 1 and 16, and both
    // are stored. Resetting only the maximum would keep a minimum the user set for another range.
    EXPECT_TRUE(heights.SetMaxHeight(2));
    EXPECT_EQ(heights.minHeight, 1u);
    EXPECT_EQ(heights.maxHeight, 16u);
    EXPECT_EQ(pAppConfig->GlobalBranch.GetInt("/graph/minHeight", -1), 1);
    EXPECT_EQ(pAppConfig->GlobalBranch.GetInt("/graph/maxHeight", -1), 16);
    EXPECT_NE(vez::test::DebugLogText().find("maxHeight < m_minHeight"), std::string::npos);
}

TEST_F(GraphDrawingTest, RmsLabelsCarryArcSecondsWhenTheScaleIsKnown) {
    EXPECT_EQ(RmsLabelText(0.5, 1.0), "0.50");
    // The part in brackets is the same value in arc-seconds, 0.5 x 2.0. A scale of 1.0 counts as
    // unknown and leaves it out.
    EXPECT_EQ(RmsLabelText(0.5, 2.0), "0.50 (1.00'')");
    EXPECT_EQ(RmsLabelText(12.345, 1.0), "12.35");
}

TEST_F(GraphDrawingTest, TransformTruncatesTowardZero) {
    GraphTransform t(10, 100, 2.5, -1.5);
    // The scaled offset is truncated before the origin is added: -1.5 becomes -1, so y is 99.
    // Truncating the sum of 98.5 would give 98.
    EXPECT_EQ(t.ToPoint(1, 1), wxPoint(12, 99));
    EXPECT_EQ(t.ToPoint(-1, -1), wxPoint(8, 101));
    // A step toward a lock position shifted far off the frame (some 1e34 px)
    // is drawn far off the plot on its own side, not wrapped around.
    const wxPoint far = t.ToPoint(4e34, -4e34);
    // Such values don't fit an int, and C++ leaves that conversion undefined, so they have to be
    // limited first. The y scale is negative, which is why -4e34 ends far down, at a large
    // positive y.
    EXPECT_GT(far.x, 1000000);
    EXPECT_GT(far.y, 1000000);
    EXPECT_LT(t.ToPoint(-4e34, 4e34).y, -1000000);
}
