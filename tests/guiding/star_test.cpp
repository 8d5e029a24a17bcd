/*
 * Checks the star search against an independent calculation of the same centroid. Synthetic frames
 * with a known star go through Star::Find, and position, mass, SNR and result code are compared
 * with Reference, with hand-worked numbers, or with both. Other tests cover searches that must
 * fail, clipping to image and subframe, saturation, the fallback to a lower threshold, and peak
 * mode. Each test builds its own images, so no image passes from one to another.
 */
#include "guiding/star.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include <gtest/gtest.h>

#include "core/usimage.h"
#include "support/test_env.h"

namespace {

// A star of sigma 1.5 and amplitude 2000 centred at (30.3, 31.7) on a level of 100, cut to whole
// counts. At (30, 32) the squared distance is 0.18, so the pixel is 100 + floor(2000 * exp(-0.04))
// = 2021.
void GaussianFixture(usImage& img) {
    img.Init(64, 64);
    for (int j = 0; j < 64; j++)
        for (int i = 0; i < 64; i++) {
            const double r2 = (i - 30.3) * (i - 30.3) + (j - 31.7) * (j - 31.7);
            const double v = 100 + std::floor(2000 * std::exp(-r2 / (2 * 1.5 * 1.5)));
            img.PixelAt(i, j) = static_cast<unsigned short>(std::min(65535.0, v));
        }
}

// The centroid search written out plainly from its description, for the
// expected values.
struct Expected {
    double x, y, mass, snr;
    int result;
};

// Clips the window to the image but does not look at Subframe, so its values hold for full frames
// only. The window must hold at least one pixel, because its minimum is read.
Expected Reference(const usImage& img, int region, int bx, int by) {
    const int w = img.Size.GetWidth(), h = img.Size.GetHeight();
    const int x0 = std::max(0, bx - region), x1 = std::min(w - 1, bx + region);
    const int y0 = std::max(0, by - region), y1 = std::min(h - 1, by + region);
    std::vector<int> win;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) win.push_back(img.PixelAt(x, y));
    const double area = win.size();
    const int mn = *std::min_element(win.begin(), win.end());
    double total = 0;
    for (int v : win) total += v;
    const double mean = total / area;

    long best = -1;
    int px = bx, py = by;
    std::vector<int> above;
    double S = 0;
    // The five-point sum reads all four neighbours, so the outermost ring of the window takes part
    // in the mean and minimum but cannot hold the peak.
    for (int y = y0 + 1; y < y1; y++)
        for (int x = x0 + 1; x < x1; x++) {
            const long L = 2L * img.PixelAt(x, y) + img.PixelAt(x + 1, y) + img.PixelAt(x - 1, y) +
                           img.PixelAt(x, y + 1) + img.PixelAt(x, y - 1);
            if (L >= best) best = L, px = x, py = y;
            above.push_back(img.PixelAt(x, y) - mn);
            S += img.PixelAt(x, y) - mn;
        }
    std::sort(above.rbegin(), above.rend());
    // Pads with zeros so that above[2] exists even when the interior has fewer than three pixels.
    above.resize(3, 0);
    const double mx = above[0];
    Expected e{double(bx), double(by), 0, S > 0 ? mx * area / S : 0, 0};
    double mass = 0, cx = 0, cy = 0;
    // Thresholds run from high to low: a tenth of the way from mean to peak, the mean, then the
    // minimum. The next one is tried only while the mass is below 10.
    for (double t : {mean + (mx + mn - mean) / 10, mean, double(mn)}) {
        if (mass >= 10) break;
        // The tiny seed keeps the later division by mass defined when no pixel exceeds the
        // threshold.
        mass = cx = cy = 1e-6;
        for (int y = std::max(y0, py - 7); y <= std::min(y1, py + 7); y++)
            for (int x = std::max(x0, px - 7); x <= std::min(x1, px + 7); x++) {
                const double d = img.PixelAt(x, y) - t;
                if (d > 0) cx += x * d, cy += y * d, mass += d;
            }
    }
    e.mass = mass;
    e.x = cx / mass;
    e.y = cy / mass;
    // Saturation means that the third-brightest interior pixel is almost level with the brightest.
    // For the Gaussian they stand 1758 and 1921 above the minimum, and 163 * 65535 is far more
    // than 32 * 1921, so the result is FIND_OK.
    e.result = (mx - above[2]) * 65535 < 32 * mx ? Star::FIND_SATURATED : Star::FIND_OK;
    return e;
}

}  // namespace

TEST(Star, FindsGaussianCentroid) {
    vez::test::StartDebugLog();
    usImage img;
    GaussianFixture(img);
    const Expected e = Reference(img, 15, 30, 32);
    Star star;
    EXPECT_TRUE(star.Find(&img, 15, 30, 32, Star::FIND_MODE_CENTROID));
    EXPECT_EQ(star.LastFindResult(), Star::FIND_OK);
    EXPECT_NEAR(star.X, e.x, 1e-6);
    EXPECT_NEAR(star.Y, e.y, 1e-6);
    EXPECT_NEAR(star.Mass, e.mass, 1e-3 * e.mass);
    EXPECT_NEAR(star.SNR, e.snr, 1e-6);
    EXPECT_NEAR(star.X, 30.298, 0.01);
    EXPECT_NEAR(star.Y, 31.702, 0.01);
    EXPECT_TRUE(star.IsFound());
    EXPECT_NE(vez::test::DebugLogText().find("Star::Find returns 1 (0), X=30.30, Y=31.70, Mass="), std::string::npos);

    // From its own position, and in peak mode at the brightest cross.
    EXPECT_TRUE(star.Find(&img, 15, Star::FIND_MODE_CENTROID));
    EXPECT_TRUE(star.Find(&img, 15, 30, 32, Star::FIND_MODE_PEAK));
    EXPECT_EQ(star.X, 30.0);
    EXPECT_EQ(star.Y, 32.0);
    // Peak mode measures just the chosen pixel above the background: 2021 - 100 = 1921.
    EXPECT_EQ(star.Mass, img.PixelAt(30, 32) - 100);
}

TEST(Star, FailedSearches) {
    vez::test::StartDebugLog();
    usImage flat;
    flat.Init(40, 30);
    std::fill(flat.Pixels, flat.Pixels + flat.NPixels, 500);
    usImage gauss;
    GaussianFixture(gauss);
    struct Case {
        const usImage* img;
        int region, x, y;
        Star::FindResult result;
    } cases[] = {
        {&gauss, 0, 30, 32, Star::FIND_LOW_MASS},  // one pixel, no interior
        {&flat, 10, 20, 15, Star::FIND_LOW_MASS},  // nothing above any threshold
        {&gauss, 15, -1, 5, Star::FIND_ERROR},
        {&gauss, 10, 200, 32, Star::FIND_LOW_MASS},  // window wholly beyond the right edge
        {&gauss, 10, 30, 500, Star::FIND_LOW_MASS},  // and beyond the bottom
        {&gauss, 10, 200, 500, Star::FIND_LOW_MASS},
    };
    for (const Case& c : cases) {
        Star star;
        // A stale nonzero mass shows that a failed search resets it. The requested position is
        // still taken over, so the star is valid but not found.
        star.Mass = 99;
        EXPECT_FALSE(star.Find(c.img, c.region, c.x, c.y, Star::FIND_MODE_CENTROID));
        EXPECT_EQ(star.LastFindResult(), c.result) << c.x << "," << c.y;
        EXPECT_TRUE(star.IsValid());
        EXPECT_EQ(star.X, c.x);
        EXPECT_EQ(star.Y, c.y);
        EXPECT_EQ(star.Mass, 0.0);
        EXPECT_EQ(star.SNR, 0.0);
        EXPECT_FALSE(star.IsFound());
    }
    EXPECT_NE(vez::test::DebugLogText().find("coordinates are invalid"), std::string::npos);
}

TEST(Star, SearchStaysInsideSubframe) {
    usImage img;
    GaussianFixture(img);
    img.Subframe = wxRect(0, 0, 20, 20);  // the star lies outside
    Star star;
    EXPECT_FALSE(star.Find(&img, 10, 30, 32, Star::FIND_MODE_CENTROID));
    EXPECT_EQ(star.LastFindResult(), Star::FIND_LOW_MASS);

    // A huge search region is clipped, and its sums do not overflow.
    usImage bright;
    // 1,320,000 pixels of about 60000 counts add up to roughly 7.9e10, well past 32 bits.
    bright.Init(1200, 1100);
    std::fill(bright.Pixels, bright.Pixels + bright.NPixels, 60000);
    for (int y = 540; y < 560; y++)
        for (int x = 590; x < 610; x++) bright.PixelAt(x, y) = 65000;
    bright.PixelAt(600, 550) = 65535;
    Star big;
    EXPECT_TRUE(big.Find(&bright, 2000000000, 600, 550, Star::FIND_MODE_CENTROID));
    // A region of 2000 already covers the whole image from (600, 550), so both searches use the
    // same window. The expected SNR is 5535 * 1320000 / 2000535, about 3652.
    const Expected e = Reference(bright, 2000, 600, 550);
    EXPECT_NEAR(big.SNR, e.snr, 1e-9 * e.snr);
}

TEST(Star, SaturatedPlateauFoundAtItsCentre) {
    usImage img;
    img.Init(40, 40);
    std::fill(img.Pixels, img.Pixels + img.NPixels, 200);
    for (int y = 18; y <= 22; y++)
        for (int x = 13; x <= 17; x++) img.PixelAt(x, y) = 65535;
    Star star;
    // The start (16, 19) is off centre, and all nine inner plateau pixels share the highest cross
    // value. The 15 by 15 box around any of them still holds the whole plateau, so the centroid is
    // its true middle.
    EXPECT_TRUE(star.Find(&img, 10, 16, 19, Star::FIND_MODE_CENTROID));
    EXPECT_EQ(star.LastFindResult(), Star::FIND_SATURATED);
    EXPECT_NEAR(star.X, 15.0, 1e-6);
    EXPECT_NEAR(star.Y, 20.0, 1e-6);
    EXPECT_TRUE(star.IsFound());

    star.Clear();
    EXPECT_FALSE(star.IsValid());
    EXPECT_EQ(star.LastFindResult(), Star::FIND_ERROR);
    EXPECT_EQ(star.Mass, 0.0);
}

TEST(Star, FaintStarUsesLowerThreshold) {
    // Eleven pixels one count above a flat background: the tenth-of-the-way
    // threshold leaves less than 10 of mass, the mean threshold measures it.
    usImage img;
    img.Init(30, 30);
    std::fill(img.Pixels, img.Pixels + img.NPixels, 1000);
    for (int y = 14; y <= 17; y++)
        for (int x = 14; x <= 16; x++) img.PixelAt(x, y) = 1001;
    // Dropping the twelfth pixel matters: twelve would give about 10.5 of mass at the first
    // threshold, and the fallback would not run. Eleven give about 9.65 there and 10.73 at the
    // mean.
    img.PixelAt(16, 17) = 1000;
    Star star;
    const Expected e = Reference(img, 10, 15, 15);
    EXPECT_TRUE(star.Find(&img, 10, 15, 15, Star::FIND_MODE_CENTROID));
    const double mean = 1000 + 11.0 / 441;
    EXPECT_NEAR(star.Mass, 11 * (1001 - mean), 1e-5);
    EXPECT_NEAR(star.Mass, e.mass, 1e-9);
}

TEST(Star, PeakModeTakesLaterOfEqualCrosses) {
    usImage img;
    img.Init(30, 30);
    std::fill(img.Pixels, img.Pixels + img.NPixels, 100);
    img.PixelAt(10, 12) = 900;
    img.PixelAt(20, 12) = 900;  // same five-point value, later in the row
    Star star;
    // Both bright pixels score 2 * 900 + 4 * 100 = 2200, and the tie goes to the one scanned last.
    EXPECT_TRUE(star.Find(&img, 12, 15, 12, Star::FIND_MODE_PEAK));
    EXPECT_EQ(star.LastFindResult(), Star::FIND_OK);
    EXPECT_EQ(star.X, 20.0);
    EXPECT_EQ(star.Y, 12.0);
    EXPECT_EQ(star.Mass, 800.0);

    // A flat frame in peak mode is still found, with no mass.
    std::fill(img.Pixels, img.Pixels + img.NPixels, 100);
    EXPECT_TRUE(star.Find(&img, 5, 15, 15, Star::FIND_MODE_PEAK));
    EXPECT_EQ(star.Mass, 0.0);
}
