/*
 * Checks the functions that paint the simulated sky, mostly on small zero-filled buffers whose
 * pixels can be worked out by hand. Noise and clouds fill a rectangle, while stars and comets are
 * added as stamps around a position. The last two tests cover the numbers behind the pictures,
 * Gaussian pairs and the periodic error. The noise test sets no seed, so it checks bounds and
 * spread, not exact values.
 */
#include <cmath>
#include <limits>
#include <vector>
#include <gtest/gtest.h>

#include "cameras/sim_params.h"
#include "cameras/sim_render.h"
#include "core/vez_random.h"

namespace {

// A zero-filled image with the SimFrame that looks into it. The frame points at the vector's
// storage, so a copied Buffer would still draw into the original.
struct Buffer {
    std::vector<unsigned short> data;
    SimFrame frame;
    Buffer(int w, int h) : data(static_cast<size_t>(w) * h, 0) { frame = {data.data(), w, h}; }
    unsigned short At(int x, int y) const { return data[x + y * frame.width]; }
};

// Intensity-weighted centroid of the whole buffer.
void Centroid(const Buffer& b, double* cx, double* cy, double* sum) {
    double sx = 0, sy = 0, s = 0;
    for (int y = 0; y < b.frame.height; y++)
        for (int x = 0; x < b.frame.width; x++) {
            const double v = b.At(x, y);
            sx += v * x;
            sy += v * y;
            s += v;
        }
    *cx = sx / s;
    *cy = sy / s;
    *sum = s;
}

}  // namespace

TEST(SimRender, AddToPixelSaturatesAndStaysInsideTheFrame) {
    Buffer b(4, 3);
    AddToPixel(b.frame, 1, 1, 65000);
    AddToPixel(b.frame, 1, 1, 535);
    EXPECT_EQ(b.At(1, 1), 65535);
    AddToPixel(b.frame, 2, 1, 65000);
    // The sum is 65536, one more than 16 bits hold; without saturation the pixel would wrap to 0.
    AddToPixel(b.frame, 2, 1, 536);
    EXPECT_EQ(b.At(2, 1), 65535);
    AddToPixel(b.frame, 0, 0, -5);
    // In a row-major buffer 4 wide, (4, 0) would land on (0, 1) if only the index were computed,
    // and (0, 3) is just past the end. The three pixels counted below are (1, 1), (2, 1) and (3,
    // 2).
    AddToPixel(b.frame, -1, 0, 100);
    AddToPixel(b.frame, 4, 0, 100);
    SetPixel(b.frame, 0, 3, 7);
    SetPixel(b.frame, 3, 2, 7);
    EXPECT_EQ(b.At(3, 2), 7);
    int nonZero = 0;
    for (unsigned short v : b.data) nonZero += v != 0;
    EXPECT_EQ(nonZero, 3);
}

TEST(SimRender, NoiseStaysWithinItsBounds) {
    Buffer b(752, 580);
    FillNoise(b.frame, wxRect(0, 0, 752, 580), 1000, 2.0);
    unsigned short lo = 65535, hi = 0;
    for (unsigned short v : b.data) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_GE(lo, 6000);
    EXPECT_LE(hi, 11998);
    EXPECT_LT(lo, 6100);  // the draws really spread over the range
    EXPECT_GT(hi, 11900);

    // The buffer still holds the earlier noise, so the zeros show that FillNoise overwrites and
    // does not add.
    FillNoise(b.frame, wxRect(0, 0, 752, 580), 1000, 0.0);
    for (unsigned short v : b.data) ASSERT_EQ(v, 0);

    FillNoise(b.frame, wxRect(0, 0, 752, 580), 30000, 5.0);  // saturates, no wrap-around
    for (unsigned short v : b.data) ASSERT_EQ(v, 65535);
}

TEST(SimRender, CloudsCoverTheRectangleOnly) {
    Buffer b(50, 40);
    FillClouds(b.frame, wxRect(10, 5, 20, 10), 1000, 10);
    for (int y = 0; y < 40; y++)
        for (int x = 0; x < 50; x++) {
            const bool inside = x >= 10 && x < 30 && y >= 5 && y < 15;
            if (inside) {
                ASSERT_GE(b.At(x, y), 30000);
                ASSERT_LE(b.At(x, y), 30999);
            } else {
                ASSERT_EQ(b.At(x, y), 0);
            }
        }
    // Three times the exposure would take 30000 counts to 90000, so the pixel has to stop at the
    // maximum.
    FillClouds(b.frame, wxRect(0, 0, 50, 40), 3000, 10);
    EXPECT_EQ(b.At(0, 0), 65535);
}

TEST(SimRender, StarCentroidIsItsPosition) {
    const double positions[][2] = {{100.0, 60.0}, {100.3, 60.7}, {57.5, 33.25}, {12.99, 80.01}, {2.4, 3.6}};
    for (const auto& p : positions) {
        Buffer b(160, 120);
        RenderStar(b.frame, wxRect(0, 0, 160, 120), p[0], p[1], 100000.0);
        double cx, cy, sum;
        Centroid(b, &cx, &cy, &sum);
        EXPECT_NEAR(cx, p[0], 0.01) << p[0] << "," << p[1];
        EXPECT_NEAR(cy, p[1], 0.01) << p[0] << "," << p[1];
        // The stamp's weights add up to 394 / 256 of the intensity, here 153906.25 counts.
        EXPECT_NEAR(sum, 100000.0 * 394.0 / 256.0, 40.0);  // truncation loses under 1 count per pixel
    }
}

TEST(SimRender, CentredStarPeaksAtHalfItsIntensity) {
    Buffer b(20, 20);
    RenderStar(b.frame, wxRect(0, 0, 20, 20), 10.0, 10.0, 34000.0);
    // The centre weight is 128 / 256. The neighbours get 46.1 and 16.6 of 256, cut to whole
    // counts: 6122 beside the star, 2204 diagonally.
    EXPECT_EQ(b.At(10, 10), 17000);
    EXPECT_EQ(b.At(11, 10), static_cast<int>(34000.0 / 256 * 46.1));
    EXPECT_EQ(b.At(9, 11), static_cast<int>(34000.0 / 256 * 16.6));
}

TEST(SimRender, StarsBeyondTheLeftOrTopEdgeAddNothing) {
    // -0.5 and -0.3 become 0 when converted to int, so they would be drawn in the first column or
    // row if the sign were not checked before.
    const double positions[][2] = {{-0.5, 10.0}, {10.0, -0.3}, {-3.0, -3.0}};
    for (const auto& p : positions) {
        Buffer b(20, 20);
        RenderStar(b.frame, wxRect(0, 0, 20, 20), p[0], p[1], 50000.0);
        RenderComet(b.frame, wxRect(0, 0, 20, 20), p[0], p[1], 50000.0);
        for (unsigned short v : b.data) ASSERT_EQ(v, 0) << p[0] << "," << p[1];
    }
    // right at the edge the on-frame part is drawn
    Buffer b(20, 20);
    RenderStar(b.frame, wxRect(0, 0, 20, 20), 0.0, 0.0, 50000.0);
    EXPECT_EQ(b.At(0, 0), 25000);
}

TEST(SimRender, StarsFarOffTheFrameAddNothing) {
    // Where a periodic error of absurd amplitude puts them: beyond any int,
    // infinite, not a number; and just inside the range that is drawn.
    const double inf = std::numeric_limits<double>::infinity();
    // Converting NaN or a double beyond the int range to int is undefined, so such positions must
    // be turned away before the conversion. 9.9e7 does fit an int and must be kept out by the
    // frame limits.
    const double positions[][2] = {{1e300, 10.0},       {10.0, inf}, {inf, inf},   {std::nan(""), 5.0},
                                   {5.0, std::nan("")}, {3e9, 3e9},  {2.2e9, 5.0}, {9.9e7, 9.9e7}};
    for (const auto& p : positions) {
        Buffer b(20, 20);
        RenderStar(b.frame, wxRect(0, 0, 20, 20), p[0], p[1], 50000.0);
        RenderComet(b.frame, wxRect(0, 0, 20, 20), p[0], p[1], 50000.0);
        for (unsigned short v : b.data) ASSERT_EQ(v, 0) << p[0] << "," << p[1];
    }
}

TEST(SimRender, StarIsClippedToTheRectangle) {
    Buffer b(40, 40);
    RenderStar(b.frame, wxRect(20, 20, 10, 10), 20.0, 20.0, 50000.0);
    EXPECT_EQ(b.At(20, 20), 25000);
    EXPECT_EQ(b.At(19, 20), 0);
    EXPECT_EQ(b.At(20, 19), 0);
    EXPECT_GT(b.At(21, 21), 0);
}

TEST(SimRender, CometIsAFanTowardsPlusX) {
    Buffer b(60, 60);
    const double intensity = 20000.0;
    RenderComet(b.frame, wxRect(0, 0, 60, 60), 20.0, 30.0, intensity);
    // 20000 / 256 * 128 = 10000, so the five overlapping points make 50000 and stay below
    // saturation, which would spoil the total.
    const int apex = static_cast<int>(intensity / 256 * 128);
    // apex at the stamp origin, five points on top of each other
    EXPECT_EQ(b.At(18, 28), 5 * apex);
    EXPECT_EQ(b.At(27, 28), apex);  // along the axis
    EXPECT_EQ(b.At(27, 37), apex);  // 45 degrees
    EXPECT_EQ(b.At(27, 19), apex);  // -45 degrees
    EXPECT_EQ(b.At(17, 28), 0);
    long total = 0;
    for (unsigned short v : b.data) total += v;
    EXPECT_EQ(total, 50L * apex);  // all 50 points of the fan
}

TEST(SimRender, GaussianPairIsFiniteEvenWhenTheFirstDrawIsZero) {
    // a seed whose first draw is 0
    unsigned int seed = 0;
    for (unsigned int s = 0; s < (1u << 24); s++) {
        VezSrand(s);
        if (VezRand() == 0) {
            seed = s;
            break;
        }
    }
    // If no seed was found, seed is still 0 and the assertion stops the test. That check uses up
    // the zero draw, so the generator is seeded again for the real call.
    VezSrand(seed);
    ASSERT_EQ(VezRand(), 0);
    VezSrand(seed);
    double a, b;
    RandomGaussianPair(&a, &b);
    EXPECT_TRUE(std::isfinite(a));
    EXPECT_TRUE(std::isfinite(b));

    // the pair is roughly standard normal
    VezSrand(7);
    double sum = 0, sumSq = 0;
    // With 40000 values the mean scatters by about 0.005 and the mean square by about 0.007, so
    // the tolerances leave wide room.
    const int n = 20000;
    for (int i = 0; i < n; i++) {
        RandomGaussianPair(&a, &b);
        sum += a + b;
        sumSq += a * a + b * b;
    }
    EXPECT_NEAR(sum / (2 * n), 0.0, 0.03);
    EXPECT_NEAR(sumSq / (2 * n), 1.0, 0.05);
}

TEST(SimRender, PeriodicErrorCurves) {
    SimCamParameters p;
    p.pixels_per_arcsec = 2.0;
    p.use_pe = false;
    EXPECT_EQ(PeriodicError(p, 12.0), 0.0);
    p.use_pe = true;
    p.use_default_pe_params = false;
    p.custom_pe_amp = 3.0;
    p.custom_pe_period = 100.0;
    // 3 arc-seconds at 2 pixels each give 6; half a period later the cosine has turned this to -6.
    EXPECT_NEAR(PeriodicError(p, 0.0), 6.0, 1e-12);
    EXPECT_NEAR(PeriodicError(p, 50.0), -6.0, 1e-12);
    p.use_default_pe_params = true;
    // At a scale of 4.85 the five amplitudes below count as written; the leading 2.0 is the pixels
    // per arc-second.
    p.pe_scale = 4.85;
    const double expected =
        2.0 *
        (std::cos(0.0) * 2.02 + std::cos(-1.4 / 122.0 * 2 * M_PI) * 0.69 + std::cos(-98.8 / 49.4 * 2 * M_PI) * 0.22 +
         std::cos(-35.9 / 9.56 * 2 * M_PI) * 0.137 + std::cos(-150.4 / 76.84 * 2 * M_PI) * 0.14);
    EXPECT_NEAR(PeriodicError(p, 0.0), expected, 1e-12);
}
