/*
 * Renders a simulated sky into a plain 752 x 580 pixel array and checks the pixels, along with the
 * positions that the sky object reports for its mount. Settings are global: a test copies them,
 * edits the copy and puts it back with Set, and Initialize then builds the star field from them.
 * The fixture starts from a motionless, noiseless sky and restores the defaults afterwards. Time
 * comes from a manual clock, so drift and comet motion depend only on how far a test advances it.
 */
#include <cmath>
#include <thread>
#include <vector>
#include <gtest/gtest.h>

#include "cameras/sim_params.h"
#include "cameras/sim_sky.h"
#include "core/vez_clock.h"
#include "core/vez_random.h"

namespace {

// The frame points into the vector's storage, so data must not be resized, and a copied Buffer
// would still draw into the original. Rows follow one another: pixel (x, y) is element x + y *
// 752.
struct Buffer {
    std::vector<unsigned short> data;
    SimFrame frame;
    Buffer() : data(752 * 580, 0) { frame = {data.data(), 752, 580}; }
    unsigned short At(int x, int y) const { return data[x + y * 752]; }
    void Clear() { std::fill(data.begin(), data.end(), 0); }
};

const wxRect kFull(0, 0, 752, 580);

// A sky that stands still: no periodic error, drift, seeing, noise or backlash.
SimCamParameters StillSky() {
    SimCamParameters p;
    p.use_pe = false;
    p.dec_drift_rate = 0.0;
    p.seeing_scale = 0.0;
    p.noise_multiplier = 0.0;
    p.dec_backlash = 0.0;
    p.cam_angle = 0.0;
    p.nr_hot_pixels = 0;
    return p;
}

// Intensity-weighted centroid in a window of radius 4 around (x, y).
void WindowCentroid(const Buffer& b, double x, double y, double* cx, double* cy) {
    // Where the window holds no light, s stays 0 and the division gives NaN, which no EXPECT_NEAR
    // accepts, so a missing star fails the test.
    double sx = 0, sy = 0, s = 0;
    for (int j = static_cast<int>(y) - 4; j <= static_cast<int>(y) + 4; j++)
        for (int i = static_cast<int>(x) - 4; i <= static_cast<int>(x) + 4; i++) {
            if (i < 0 || j < 0 || i >= 752 || j >= 580) continue;
            const double v = b.At(i, j);
            sx += v * i;
            sy += v * j;
            s += v;
        }
    *cx = sx / s;
    *cy = sy / s;
}

// Stars with no neighbour within 12 pixels and well inside the frame on both sides.
std::vector<SimStar> IsolatedStars(const std::vector<SimStar>& stars) {
    std::vector<SimStar> out;
    for (const SimStar& s : stars) {
        bool alone = true;
        for (const SimStar& o : stars)
            if (&o != &s && std::hypot(o.x - s.x, o.y - s.y) < 12.0) alone = false;
        // The limits keep the star's pixel between columns 16 and 736 and rows 15 and 565, also
        // after a half turn about (376, 290), so the centroid window does not meet the edge.
        if (alone && std::fabs(s.x) < 360 && std::fabs(s.y) < 275) out.push_back(s);
    }
    return out;
}

// Parameters are global, so TearDown has to put the defaults back for whatever test runs next.
class SimSky : public ::testing::Test {
protected:
    void SetUp() override { SimCamParameters::Set(StillSky()); }
    void TearDown() override { SimCamParameters::Set(SimCamParameters()); }
    ManualClock m_clock;
    ScopedClock m_useClock{&m_clock};
};

}  // namespace

TEST_F(SimSky, StarFieldIsTheSameOnEveryInitialisation) {
    SimCamParameters p = SimCamParameters::Get();
    p.nr_stars = 20;
    SimCamParameters::Set(p);
    SimCamState a, b;
    a.Initialize();
    // Reseeding the shared generator between the two calls shows that Initialize does not depend
    // on the generator's state at the time.
    VezSrand(99);
    b.Initialize();
    const auto first = a.Stars();
    a.Initialize();
    const auto again = a.Stars();
    const auto other = b.Stars();
    ASSERT_EQ(first.size(), 20u);
    for (size_t i = 0; i < first.size(); i++) {
        EXPECT_EQ(first[i].x, again[i].x);
        EXPECT_EQ(first[i].y, again[i].y);
        EXPECT_EQ(first[i].brightness, again[i].brightness);
        EXPECT_EQ(first[i].x, other[i].x);
        EXPECT_GE(first[i].x, -376);
        EXPECT_LE(first[i].x, 351);
        EXPECT_GE(first[i].y, -290);
        EXPECT_LE(first[i].y, 265);
        EXPECT_GE(first[i].brightness, 0.1);
        EXPECT_LT(first[i].brightness, 3.1);
    }
    // Star 3 repeats star 2 with an offset of 8 pixels on both axes. They are about 11.3 pixels
    // apart, below the limit of 12, so IsolatedStars drops both.
    EXPECT_EQ(first[3].x, first[2].x + 8);
    EXPECT_EQ(first[3].y, first[2].y + 8);
    EXPECT_EQ(first[3].brightness, first[2].brightness);
    EXPECT_EQ(a.HotPixels(), b.HotPixels());
    EXPECT_EQ(a.HotPixels().size(), 0u);

    // The field follows the project generator seeded with 2.
    VezSrand(2);
    // The remainder 0 .. 727 less 376 gives -376 .. 351, and 0 .. 555 less 290 gives -290 .. 265,
    // the ranges checked above. Both draws come from one sequence, so x has to be taken before y.
    const double x0 = (VezRand() % 728) - 376.0;
    const double y0 = (VezRand() % 556) - 290.0;
    EXPECT_EQ(first[0].x, x0);
    EXPECT_EQ(first[0].y, y0);
}

TEST_F(SimSky, FewStarsHaveNoCompanion) {
    SimCamParameters p = SimCamParameters::Get();
    p.nr_stars = 3;
    SimCamParameters::Set(p);
    SimCamState s;
    s.Initialize();
    ASSERT_EQ(s.Stars().size(), 3u);
    p.nr_stars = 0;
    SimCamParameters::Set(p);
    s.Initialize();
    Buffer b;
    s.RenderFrame(b.frame, kFull, 1000, false);
    for (unsigned short v : b.data) ASSERT_EQ(v, 0);
}

TEST_F(SimSky, StarsLandWhereTheMountPutsThemAndTheWestSideTurnsTheField) {
    SimCamParameters p = SimCamParameters::Get();
    p.nr_stars = 20;
    SimCamParameters::Set(p);
    SimCamState s;
    s.Initialize();
    const auto stars = IsolatedStars(s.Stars());
    ASSERT_GE(stars.size(), 10u);

    Buffer east, west;
    s.RenderFrame(east.frame, kFull, 1000, false);
    // Only the setting changes here: there is no new Initialize, so RenderFrame has to read the
    // pier side itself, and both frames show the same stars.
    p.pier_side = 1;
    SimCamParameters::Set(p);
    s.RenderFrame(west.frame, kFull, 1000, false);
    for (const SimStar& st : stars) {
        double cx, cy;
        WindowCentroid(east, st.x + 376, st.y + 290, &cx, &cy);
        EXPECT_NEAR(cx, st.x + 376, 0.01);
        EXPECT_NEAR(cy, st.y + 290, 0.01);
        // 180 degrees about (376, 290)
        WindowCentroid(west, 376 - st.x, 290 - st.y, &cx, &cy);
        EXPECT_NEAR(cx, 376 - st.x, 0.01);
        EXPECT_NEAR(cy, 290 - st.y, 0.01);
    }
}

TEST_F(SimSky, CameraAngleTurnsTheField) {
    SimCamParameters p = SimCamParameters::Get();
    p.nr_stars = 20;
    p.cam_angle = 90.0;
    SimCamParameters::Set(p);
    SimCamState s;
    s.Initialize();
    Buffer b;
    s.RenderFrame(b.frame, kFull, 1000, false);
    int checked = 0;
    for (const SimStar& st : IsolatedStars(s.Stars())) {
        // A quarter turn takes (x, y) to (-y, x): the star (100, 50) moves from pixel (476, 340)
        // to (326, 390).
        const double fx = -st.y + 376, fy = st.x + 290;
        if (fx < 5 || fx > 745 || fy < 5 || fy > 573) continue;
        double cx, cy;
        WindowCentroid(b, fx, fy, &cx, &cy);
        EXPECT_NEAR(cx, fx, 0.01);
        EXPECT_NEAR(cy, fy, 0.01);
        checked++;
    }
    EXPECT_GE(checked, 5);
}

TEST_F(SimSky, HotPixelsReadFullScaleInsideTheRectangleEvenUnderClouds) {
    SimCamParameters p = SimCamParameters::Get();
    p.nr_stars = 0;
    p.nr_hot_pixels = 8;
    p.clouds_inten = 10;
    SimCamParameters::Set(p);
    SimCamState s;
    s.Initialize();
    const auto hot = s.HotPixels();
    ASSERT_EQ(hot.size(), 8u);
    Buffer b;
    s.RenderFrame(b.frame, kFull, 1000, false);
    for (const wxPoint& h : hot) EXPECT_EQ(b.At(h.x, h.y), 65535);
    int full = 0;
    for (unsigned short v : b.data) {
        if (v == 65535) {
            full++;
            continue;
        }
        ASSERT_GE(v, 30000);
        ASSERT_LE(v, 30999);
    }
    // Two hot pixels may share a position, so fewer than 8 full pixels are allowed.
    EXPECT_LE(full, 8);

    // a rectangle that holds only the first hot pixel
    b.Clear();
    const wxRect one(hot[0].x, hot[0].y, 1, 1);
    s.RenderFrame(b.frame, one, 1000, false);
    for (size_t i = 1; i < hot.size(); i++)
        if (!one.Contains(hot[i])) {
            EXPECT_EQ(b.At(hot[i].x, hot[i].y), 0);
        }
    EXPECT_EQ(b.At(hot[0].x, hot[0].y), 65535);
}

TEST_F(SimSky, ClosedShutterLeavesOnlyBackgroundAndHotPixels) {
    SimCamParameters p = SimCamParameters::Get();
    p.nr_stars = 20;
    p.nr_hot_pixels = 3;
    p.show_comet = true;
    SimCamParameters::Set(p);
    SimCamState s;
    s.Initialize();
    Buffer b;
    s.RenderFrame(b.frame, kFull, 1000, true);
    int nonZero = 0;
    for (unsigned short v : b.data) nonZero += v != 0;
    EXPECT_LE(nonZero, 3);
    for (const wxPoint& h : s.HotPixels()) EXPECT_EQ(b.At(h.x, h.y), 65535);
}

TEST_F(SimSky, SubframeHoldsEverything) {
    SimCamParameters p = SimCamParameters::Get();
    p.nr_stars = 100;
    p.noise_multiplier = 2.0;
    p.show_comet = true;
    SimCamParameters::Set(p);
    SimCamState s;
    s.Initialize();
    Buffer b;
    const wxRect sub(300, 200, 100, 100);
    FillNoise(b.frame, sub, 1000, p.noise_multiplier);
    s.RenderFrame(b.frame, sub, 1000, false);
    for (int y = 0; y < 580; y++)
        for (int x = 0; x < 752; x++)
            if (!sub.Contains(x, y)) {
                ASSERT_EQ(b.At(x, y), 0) << x << "," << y;
            }
}

// A pulse moves the mount 0.015 pixels per ms, so 200 ms give 3 pixels. With a play of 5 the
// output stays between position and position + 5: two north pulses bring the position to 6 and
// push the output from 5 to 6; the south pulse takes the position back to 3, and 6 still lies in 3
// .. 8.
TEST_F(SimSky, PulsesMoveTheMountThroughTheBacklash) {
    SimCamParameters p = SimCamParameters::Get();
    p.dec_backlash = 5.0;
    SimCamParameters::Set(p);
    SimCamState s;
    s.Initialize();
    EXPECT_EQ(s.DecBacklashOutput(), 5.0);
    EXPECT_FALSE(s.GuidePulse(0, 200));  // 3 px north: taken up by the play
    EXPECT_EQ(s.DecBacklashOutput(), 5.0);
    EXPECT_FALSE(s.GuidePulse(0, 200));
    EXPECT_DOUBLE_EQ(s.DecBacklashOutput(), 6.0);
    EXPECT_FALSE(s.GuidePulse(1, 200));  // south right after: the play again
    EXPECT_DOUBLE_EQ(s.DecBacklashOutput(), 6.0);

    s.Initialize();
    EXPECT_FALSE(s.GuidePulse(1, 200));  // south after initialisation acts at once
    // Position -3 allows -3 .. 2, so the output drops from 5 to 2.
    EXPECT_DOUBLE_EQ(s.DecBacklashOutput(), 2.0);

    EXPECT_FALSE(s.GuidePulse(2, 700));
    EXPECT_DOUBLE_EQ(s.RaPulseOffset(), -10.5);
    EXPECT_FALSE(s.GuidePulse(3, 700));
    EXPECT_EQ(s.RaPulseOffset(), 0.0);
    // GuidePulse returns false on success; a direction outside 0 .. 3 gives true and moves
    // nothing.
    EXPECT_TRUE(s.GuidePulse(4, 700));
    EXPECT_TRUE(s.GuidePulse(-1, 700));
    EXPECT_EQ(s.RaPulseOffset(), 0.0);
}

TEST_F(SimSky, WestSideReversesDecPulsesWhenAsked) {
    SimCamParameters p = SimCamParameters::Get();
    p.pier_side = 1;
    p.dec_backlash = 5.0;
    SimCamParameters::Set(p);
    SimCamState s;
    s.Initialize();
    s.GuidePulse(0, 200);  // north acts as south: at once
    EXPECT_DOUBLE_EQ(s.DecBacklashOutput(), 2.0);
    // Set alone is enough, as the setting is read on each pulse. The backlash state carries over:
    // position -3 goes to 0, which leaves the output at 2, and 6 more pixels push it to 6.
    p.reverse_dec_pulse_on_west_side = false;
    SimCamParameters::Set(p);
    s.GuidePulse(0, 200);  // north again: the play first
    EXPECT_DOUBLE_EQ(s.DecBacklashOutput(), 2.0);
    s.GuidePulse(0, 400);
    EXPECT_DOUBLE_EQ(s.DecBacklashOutput(), 6.0);
}

TEST_F(SimSky, DecDriftRestartsWithTheSky) {
    SimCamParameters p = SimCamParameters::Get();
    p.dec_drift_rate = 2.0;  // pixels per second
    SimCamParameters::Set(p);
    SimCamState s;
    // Drift must count from Initialize, not from construction: this hour at 2 pixels per second
    // would otherwise show as 7200 pixels.
    m_clock.Advance(3600 * 1000);  // an hour after the camera was made
    s.Initialize();
    Buffer b;
    s.RenderFrame(b.frame, kFull, 10, false);
    EXPECT_EQ(s.DecDrift(), 0.0);
    m_clock.Advance(1500);
    s.RenderFrame(b.frame, kFull, 10, false);
    EXPECT_DOUBLE_EQ(s.DecDrift(), -3.0);
    s.Initialize();
    EXPECT_EQ(s.DecDrift(), 0.0);
}

TEST_F(SimSky, CometMovesAtItsRates) {
    SimCamParameters p = SimCamParameters::Get();
    p.nr_stars = 0;
    p.show_comet = true;
    SimCamParameters::Set(p);
    SimCamState s;
    s.Initialize();
    // the apex, five points on one pixel, is the brightest pixel of the fan
    auto apex = [&](double* x, double* y) {
        Buffer b;
        s.RenderFrame(b.frame, kFull, 100, false);  // short: the apex stays below full scale
        // The strict comparison keeps the first of equal pixels, so with several pixels at full
        // scale the result could be a neighbour of the apex.
        int best = 0;
        for (int i = 0; i < 752 * 580; i++)
            if (b.data[i] > b.data[best]) best = i;
        *x = best % 752;
        *y = best / 752;
    };
    double x0, y0, x1, y1;
    apex(&x0, &y0);
    m_clock.Advance(3600 * 1000 / 10);  // a tenth of an hour: 55.5 and -12.34 pixels
    apex(&x1, &y1);
    // Apex positions are whole pixels, so the differences are whole numbers too: 55 or 56 fits
    // 55.5, and -12 or -13 fits -12.34.
    EXPECT_NEAR(x1 - x0, 55.5, 1.0) << x0 << "," << y0 << " " << x1 << "," << y1;
    EXPECT_NEAR(y1 - y0, -12.34, 1.0);
}

TEST_F(SimSky, RenderingAndPulsesOnTwoThreadsAreSerialised) {
    SimCamParameters p = SimCamParameters::Get();
    p.nr_stars = 50;
    SimCamParameters::Set(p);
    SimCamState s;
    s.Initialize();
    // Pulses 2 and 3 of equal length cancel, so the RA offset ends at zero unless an update is
    // lost between the threads. The lambda holds s by reference, so the join must come before s is
    // destroyed.
    std::thread pulses([&] {
        for (int i = 0; i < 2000; i++) {
            s.GuidePulse(2, 37);
            s.GuidePulse(3, 37);
            s.GuidePulse(i % 2, 11);
        }
    });
    Buffer b;
    for (int i = 0; i < 40; i++) s.RenderFrame(b.frame, wxRect(100, 100, 200, 200), 100, false);
    pulses.join();
    EXPECT_EQ(s.RaPulseOffset(), 0.0);
}

// The output is held between position and position + 5. The position runs 3, 6, 3, 0, 0 and the
// output 5, 6, 6, 5, 5: it moves only when a limit pushes it.
TEST(SimBacklash, PlayIsTakenUpAfterEachReversal) {
    SimBacklash b;
    b.Reset(5.0);
    EXPECT_EQ(b.Output(), 5.0);
    b.Move(3.0);
    EXPECT_EQ(b.Output(), 5.0);
    b.Move(3.0);
    EXPECT_EQ(b.Output(), 6.0);
    b.Move(-3.0);  // reversal: inside the play
    EXPECT_EQ(b.Output(), 6.0);
    b.Move(-3.0);
    EXPECT_EQ(b.Output(), 5.0);
    b.Move(0.0);
    EXPECT_EQ(b.Output(), 5.0);
    EXPECT_EQ(b.Position(), 0.0);
}
