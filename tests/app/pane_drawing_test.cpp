#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/pane_drawing.h"
#include "app/stats_text.h"
#include "core/usimage.h"

namespace {

std::vector<std::string> RingLabels(const TargetPaintPlan& plan) {
    std::vector<std::string> labels;
    for (const TargetRing& r : plan.rings) labels.push_back(r.label.ToStdString());
    return labels;
}

std::vector<int> RingRadii(const TargetPaintPlan& plan) {
    std::vector<int> radii;
    for (const TargetRing& r : plan.rings) radii.push_back(r.radius);
    return radii;
}

// A history of 400 entries whose newest count are the given points.
std::vector<TargetPoint> TargetHistory(const std::vector<TargetPoint>& newest) {
    std::vector<TargetPoint> h(400);
    std::copy(newest.begin(), newest.end(), h.end() - newest.size());
    return h;
}

}  // namespace

TEST(TargetDrawing, RingsLabelsAndUnitsFollowSizeZoomAndScale) {
    struct Case {
        int side;
        double zoom;
        double scale;
        std::vector<int> radii;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {406, 1.0, 1.0, {45, 91, 136, 182}, {"0.5", "1", "1.5", "2"}},
        {406, 2.0, 1.0, {45, 91, 136, 182}, {"0.25", "0.5", "0.75", "1"}},
        {406, 1.0, 2.0, {45, 91, 136, 182}, {"0.5''", "1''", "1.5''", "2''"}},
        // A small pane keeps rings up to 10 pixels.
        {40, 1.0, 1.0, {2, 5, 7, 10}, {"0.5", "1", "1.5", "2"}},
    };
    for (const Case& c : cases) {
        TargetPaintPlan plan;
        PlanTargetPaint(c.side, c.side, c.zoom, c.scale, 0.0, TargetHistory({}), 0, 100, &plan);
        EXPECT_EQ(RingRadii(plan), c.radii) << c.side;
        EXPECT_EQ(RingLabels(plan), c.labels) << c.zoom << " " << c.scale;
        EXPECT_EQ(plan.refCircleRadius, 0);
    }
    TargetPaintPlan plan;
    PlanTargetPaint(406, 406, 1.0, 1.0, 0.0, TargetHistory({{1.0, 0.0}}), 1, 100, &plan);
    EXPECT_EQ(plan.r0, 200);
    EXPECT_EQ(plan.radius, 182);
    ASSERT_TRUE(plan.hasNewest);
    EXPECT_EQ(plan.newest, wxPoint(203 + 91, 203)) << "one pixel of error is 91 pixels out";
    // At 2''/px a point 1'' out (half a pixel) lies on the second ring; a
    // positive Dec is drawn below the centre.
    PlanTargetPaint(406, 406, 1.0, 2.0, 0.0, TargetHistory({{0.0, 0.5}}), 1, 100, &plan);
    EXPECT_EQ(plan.newest, wxPoint(203, 203 + 91));
}

TEST(TargetDrawing, ReferenceCircleInDisplayUnits) {
    TargetPaintPlan plan;
    PlanTargetPaint(406, 406, 1.0, 1.0, 2.0, TargetHistory({}), 0, 100, &plan);
    EXPECT_EQ(plan.refCircleRadius, 182);
    PlanTargetPaint(406, 406, 2.0, 2.0, 0.5, TargetHistory({}), 0, 100, &plan);
    EXPECT_EQ(plan.refCircleRadius, 91);
}

TEST(TargetDrawing, OnlyTheNewestEntriesOfTheLengthAreDrawn) {
    std::vector<TargetPoint> ten;
    for (int i = 0; i < 10; i++) ten.push_back({0.1 * i, 0.0});
    TargetPaintPlan plan;
    PlanTargetPaint(406, 406, 1.0, 1.0, 0.0, TargetHistory(ten), 10, 50, &plan);
    EXPECT_EQ(plan.points.size(), 9u);
    ASSERT_TRUE(plan.hasNewest);
    EXPECT_EQ(plan.newest.x, static_cast<int>(203 + 0.9 * 91));
    // A cleared history draws nothing even though the entries are still there.
    PlanTargetPaint(406, 406, 1.0, 1.0, 0.0, TargetHistory(ten), 0, 50, &plan);
    EXPECT_TRUE(plan.points.empty());
    EXPECT_FALSE(plan.hasNewest);
    // Length 4 of 10: the newest 4.
    PlanTargetPaint(406, 406, 1.0, 1.0, 0.0, TargetHistory(ten), 10, 4, &plan);
    EXPECT_EQ(plan.points.size(), 3u);
}

TEST(TargetDrawing, AStepFarOffTheTargetIsDrawnOffItOnItsOwnSide) {
    // The steps that follow a lock position shifted far off the frame.
    std::vector<TargetPoint> far = {{-3e34, 2e34}, {3e34, -2e34}};
    TargetPaintPlan plan;
    PlanTargetPaint(406, 406, 1.0, 1.0, 0.0, TargetHistory(far), 2, 50, &plan);
    ASSERT_EQ(plan.points.size(), 1u);
    EXPECT_LT(plan.points[0].x, 0);
    EXPECT_GT(plan.points[0].y, 406);
    ASSERT_TRUE(plan.hasNewest);
    EXPECT_GT(plan.newest.x, 406);
    EXPECT_LT(plan.newest.y, 0);
}

TEST(TargetDrawing, TicksStepByAQuarterUnitAndSkipTheOuterRing) {
    TargetPaintPlan plan;
    // 206 px: R0 100, R 82, T = 41 at zoom 1, ticks every 10.25.
    PlanTargetPaint(206, 206, 1.0, 1.0, 0.0, TargetHistory({}), 0, 100, &plan);
    EXPECT_EQ(plan.tickHalfLength, 2);
    ASSERT_GE(plan.ticksX.size(), 5u);
    EXPECT_EQ(plan.ticksX[0], 0);
    EXPECT_EQ(plan.ticksX[1], 10);
    // d = 41 (one unit) and d = 82 (the ring) are left out.
    for (int d : plan.ticksX) {
        EXPECT_NE(d, 41);
        EXPECT_NE(d, 82);
    }
    EXPECT_EQ(plan.ticksX.size(), 21u - 2u);
}

TEST(AoDrawing, LimitsScaleTheAxesGridAndBoxes) {
    AoGraphState s;
    s.xLimit = s.yLimit = 45;
    s.xBump = s.yBump = 30;
    AoPaintPlan plan;
    PlanAoPaint(401, 401, s, &plan);
    ASSERT_TRUE(plan.connected);
    EXPECT_EQ(plan.px, 4);
    EXPECT_EQ(plan.py, 4);
    EXPECT_EQ(plan.centre, wxPoint(200, 200));
    EXPECT_EQ(plan.xExtent, 200);
    EXPECT_EQ(plan.yExtent, 200);
    EXPECT_EQ(plan.gridX, (std::vector<int>{40, 80, 120, 160, 200}));
    EXPECT_EQ(plan.limitHalf, wxSize(180, 180));
    EXPECT_EQ(plan.bumpHalf, wxSize(120, 120));
    // Empty history: one circle in the centre.
    ASSERT_EQ(plan.dots.size(), 1u);
    EXPECT_TRUE(plan.emptyDot);
    EXPECT_EQ(plan.dots[0].at, wxPoint(200, 200));
    EXPECT_EQ(plan.dots[0].radius, 2);

    for (int limits : {0, 1}) {
        AoGraphState off = s;
        (limits ? off.yLimit : off.xLimit) = 0;
        off.Append(3, 4, GuidePoint(1, 1));
        PlanAoPaint(401, 401, off, &plan);
        EXPECT_FALSE(plan.connected);
        EXPECT_TRUE(plan.dots.empty());
    }

    // A tall or a wide pane draws the same square plot around its centre;
    // different limits still scale each axis to the square.
    for (wxSize size : {wxSize(401, 1201), wxSize(1201, 401)}) {
        PlanAoPaint(size.x, size.y, s, &plan);
        EXPECT_EQ(plan.centre, wxPoint(size.x / 2, size.y / 2));
        EXPECT_EQ(plan.px, 4);
        EXPECT_EQ(plan.py, 4);
        EXPECT_EQ(plan.limitHalf, wxSize(180, 180));
    }
    AoGraphState wide = s;
    wide.yLimit = 95;
    PlanAoPaint(401, 1201, wide, &plan);
    EXPECT_EQ(plan.px, 4);
    EXPECT_EQ(plan.py, 2);
    EXPECT_EQ(plan.yExtent, 200);
}

TEST(AoDrawing, DotsFadeWithTheirSlotAndTheNewestIsLarger) {
    AoGraphState s;
    s.xLimit = s.yLimit = 45;
    for (int i = 0; i < 64; i++) s.Append(i % 10, -(i % 7), GuidePoint(0.5, -0.5));
    AoPaintPlan plan;
    s.length = 1;
    PlanAoPaint(401, 401, s, &plan);
    ASSERT_EQ(plan.dots.size(), 1u);
    EXPECT_EQ(plan.dots[0].radius, 4);
    EXPECT_EQ(AoGreyLevel(plan.dots[0].grey), 251);
    EXPECT_EQ(plan.dots[0].at, wxPoint(200 + 3 * 4, 200 - 0 * 4));

    s.length = 64;
    PlanAoPaint(401, 401, s, &plan);
    ASSERT_EQ(plan.dots.size(), 64u);
    EXPECT_EQ(AoGreyLevel(plan.dots[0].grey), 0);
    EXPECT_EQ(plan.dots[0].radius, 2);
    EXPECT_TRUE(plan.ring);
    EXPECT_EQ(plan.ringAt, wxPoint(202, 198));
    EXPECT_EQ(plan.ringRadius, 4);
    EXPECT_FALSE(plan.ringRed);

    // Fewer entries than the length: drawn from their own slots.
    AoGraphState few;
    few.xLimit = few.yLimit = 45;
    few.length = 16;
    few.Append(1, 1, GuidePoint(1, 1));
    few.Append(2, 2, GuidePoint(1, 1));
    PlanAoPaint(401, 401, few, &plan);
    ASSERT_EQ(plan.dots.size(), 2u);
    EXPECT_EQ(plan.dots[0].grey, 62);

    // A pending bump turns the ring red and draws the line to avg + 2 x bump.
    few.pendingBump = GuidePoint(2.0, -1.0);
    PlanAoPaint(401, 401, few, &plan);
    EXPECT_TRUE(plan.ringRed);
    ASSERT_TRUE(plan.bumpLine);
    EXPECT_EQ(plan.bumpTo, wxPoint(200 + 5 * 4, 200 - 1 * 4));

    // Cleared: no dots, the ring stays.
    few.count = 0;
    PlanAoPaint(401, 401, few, &plan);
    EXPECT_TRUE(plan.emptyDot);
    EXPECT_TRUE(plan.ring);
    EXPECT_EQ(plan.ringRadius, 2);
}

TEST(StarProfileData, TheBoxStaysInsideTheFrame) {
    usImage frame;
    frame.Init(640, 480);
    for (int i = 0; i < frame.NPixels; i++) frame.Pixels[i] = static_cast<unsigned short>(i % 1000);
    struct Case {
        double x, y;
        wxPoint corner;
    };
    const Case cases[] = {{5.4, 100.6, {0, 91}}, {639, 479, {618, 458}}, {320.5, 240.49, {311, 230}}};
    StarProfile p;
    for (const Case& c : cases) {
        p.SetStarData(frame, c.x, c.y);
        ASSERT_TRUE(p.HasBox());
        EXPECT_EQ(p.BoxCorner(), c.corner) << c.x << " " << c.y;
        EXPECT_EQ(p.Pixel(0, 0), frame.PixelAt(c.corner.x, c.corner.y));
        EXPECT_EQ(p.Pixel(20, 20), frame.PixelAt(c.corner.x + 20, c.corner.y + 20));
    }
    // Sums along columns and rows, and the middle row.
    int column3 = 0, row4 = 0;
    for (int i = 0; i < 21; i++) column3 += p.Pixel(i, 3), row4 += p.Pixel(4, i);
    EXPECT_EQ(p.Profile(1)[3], column3);
    EXPECT_EQ(p.Profile(2)[4], row4);
    EXPECT_EQ(p.Profile(0)[7], p.Pixel(10, 7));

    usImage small;
    small.Init(21, 100);
    small.ZeroPixels();
    p.SetStarData(small, 10, 10);
    EXPECT_FALSE(p.HasBox());
}

TEST(StarProfileData, WidthAtHalfMaximum) {
    struct Case {
        std::vector<int> values;  // placed from entry 0, the rest 0
        double width;
    };
    std::vector<int> peak(21, 0);
    peak[9] = 50, peak[10] = 100, peak[11] = 50;
    std::vector<int> cutOff(21, 0);  // rising only: the star at the box's edge
    cutOff[19] = 50, cutOff[20] = 100;
    std::vector<int> cutOffLeft(21, 0);  // falling only
    cutOffLeft[0] = 100, cutOffLeft[1] = 50;
    std::vector<int> plateau(21, 0);  // equal entries at the half level, away from the peak
    plateau[8] = 50, plateau[9] = 50, plateau[10] = 100, plateau[11] = 50, plateau[12] = 50;
    // Noise: a second, fainter star cut off at the right edge rises through
    // the half level after the guide star has fallen through it, and a bump
    // on the left falls through it before the guide star rises.
    std::vector<int> neighbour = peak;
    neighbour[19] = 30, neighbour[20] = 80;
    neighbour[2] = 70, neighbour[3] = 20;
    // A lopsided star: rising at 10 - 50 / 60, falling at 12 - 40 / 60.
    std::vector<int> lopsided(21, 0);
    lopsided[8] = 10, lopsided[9] = 40, lopsided[10] = 100, lopsided[11] = 70, lopsided[12] = 10;
    const Case cases[] = {{peak, 2.0},
                          {std::vector<int>(21, 7), 0.0},
                          {cutOff, 0.0},
                          {cutOffLeft, 0.0},
                          {plateau, 2.0},
                          {neighbour, 2.0},
                          {lopsided, (12.0 - 40.0 / 60.0) - (10.0 - 50.0 / 60.0)}};
    for (const Case& c : cases) {
        const double width = ProfileWidth(c.values.data(), 21);
        EXPECT_DOUBLE_EQ(width, c.width) << ::testing::PrintToString(c.values);
        EXPECT_GE(width, 0.0);
    }

    ProfilePaintPlan plan;
    PlanProfilePaint(200, 130, peak.data(), &plan);
    EXPECT_TRUE(plan.line);
    EXPECT_DOUBLE_EQ(plan.width, 2.0);
    EXPECT_EQ(wxString::Format("FWHM: %.2f", plan.width), "FWHM: 2.00");
    // Pitch ((200 - 15) / 2 - 5) / 20 = 4; the peak 5 below the top, the floor at height - 25.
    EXPECT_EQ(plan.points[10], wxPoint(45, 5));
    EXPECT_EQ(plan.points[0], wxPoint(5, 105));
    std::vector<int> flat(21, 7);
    PlanProfilePaint(200, 130, flat.data(), &plan);
    EXPECT_FALSE(plan.line);
    EXPECT_EQ(plan.width, 0.0);
}

TEST(StatsText, DistancesCountsAndPointing) {
    EXPECT_EQ(StatsDistanceText(0.5, 1.0), " 0.50");
    EXPECT_EQ(StatsDistanceText(0.5, 2.0), " 0.50 (1.00'')");
    EXPECT_EQ(StatsDistanceText(-1.25, 1.0), "-1.25");
    EXPECT_EQ(LimitedCountText(0, 0), " 0 (0%)");
    EXPECT_EQ(LimitedCountText(3, 12), " 3 (25%)");
    EXPECT_EQ(OscillationText(0.7), " 0.70");
    EXPECT_EQ(DeclinationText(0.5), " 28.6 deg");
    EXPECT_EQ(DeclinationText(-0.5), "-28.6 deg");
    EXPECT_EQ(RotatorAngleText(-30), "330.0");
    EXPECT_EQ(RotatorAngleText(30), " 30.0");
    EXPECT_EQ(RotatorAngleText(720), "  0.0");
    EXPECT_EQ(RotatorAngleText(-888.0), "Unknown");
}
