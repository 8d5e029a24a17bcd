/*
 * Checks the image arithmetic against slow, direct forms of each definition: medians against a
 * full sort, the 2x2 mean and dark subtraction against per-pixel formulas, resampling against a
 * linear ramp. The median filter tests run inside ForEachBuild, so the same cases meet each build
 * the processor can run. Filters that work in place are given a cloned frame to compare with,
 * because the expected value needs the neighbours as they were before filtering. The bool results
 * follow one convention: false is success, true is refusal or failure.
 */
#include "core/image_math.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include <gtest/gtest.h>

#include "core/usimage.h"
#include "core/vez_random.h"
#include "support/each_build.h"
#include "support/test_env.h"

namespace {

// Doubling leaves bit 0 clear and another draw fills it, so odd and even values both occur.
// Seeding on each call ties a frame to its seed and size, which lets a failing case be repeated.
void FillRandom(usImage& img, unsigned seed) {
    VezSrand(seed);
    for (int i = 0; i < img.NPixels; i++) img.Pixels[i] = static_cast<unsigned short>(VezRand() * 2 + (VezRand() & 1));
}

// The clipped median of the definition, from a full sort.
unsigned short ReferenceMedian(const usImage& img, const wxRect& r, int x, int y) {
    std::vector<unsigned> v;
    // The window is clipped to r, not to the frame, so pixels beside a subframe never count.
    // GetBottom and GetRight are inclusive, hence <=. In an area at least 2x2 a corner gathers 4
    // values; away from the edges there are 9.
    for (int yy = std::max(r.y, y - 1); yy <= std::min(r.GetBottom(), y + 1); yy++)
        for (int xx = std::max(r.x, x - 1); xx <= std::min(r.GetRight(), x + 1); xx++) v.push_back(img.PixelAt(xx, yy));
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    // An even count takes the mean of the middle two, rounded down: 1, 2, 3, 100 gives (2 + 3) / 2
    // = 2. The values are held as unsigned so that the sum of two 16-bit pixels cannot wrap.
    return static_cast<unsigned short>(n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

// Each build of the median this processor runs.
const vez::test::KernelBuildChoice kMedianBuilds{MedianFilterBuilds, UseMedianFilterBuild, MedianFilterBuildName};

}  // namespace

TEST(ImageMath, SmallMedians) {
    EXPECT_EQ(Median3(9, 1, 5), 5);
    // Both orders must give 2: the middle pair 2 and 3 averages to 2.5 and is truncated, whatever
    // the order of the arguments.
    EXPECT_EQ(Median4(1, 2, 3, 100), 2);
    EXPECT_EQ(Median4(100, 3, 2, 1), 2);
    EXPECT_EQ(Median5(5, 4, 3, 2, 1), 3);
    EXPECT_EQ(Median6(1, 1, 2, 3, 5, 8), 2);
    EXPECT_EQ(Median6(8, 5, 3, 2, 1, 1), 2);
    // Sorted, the middle pair is 65533 and 65535. Their sum, 131068, does not fit in 16 bits, so
    // an average computed in unsigned short would miss 65534.
    EXPECT_EQ(Median8(65535, 65535, 65535, 65535, 65533, 0, 0, 0), 65534);
    EXPECT_EQ(Median9(9, 8, 7, 6, 5, 4, 3, 2, 1), 5);
    // Four zeros and four 65535s surround the single 1, which is therefore the fifth of nine in
    // order.
    EXPECT_EQ(Median9(65535, 0, 65535, 0, 65535, 0, 65535, 0, 1), 1);
}

// The cases mix whole frames, down to 2x2 where each pixel has only four samples, with subframes
// inside the frame and against its right or bottom edge. An empty Subframe means the whole frame;
// with a subframe set, pixels outside it must come out as 0 and the Subframe itself must survive
// the filtering.
TEST(ImageMath, MedianFilterMatchesDefinitionIncludingEdges) {
    struct Case {
        int w, h;
        wxRect sub;
    } cases[] = {{37, 9, wxRect()},
                 {2, 2, wxRect()},
                 {2, 7, wxRect()},
                 {70, 3, wxRect()},
                 {50, 40, wxRect(3, 5, 33, 20)},
                 {50, 40, wxRect(48, 0, 2, 40)},
                 {1100, 4, wxRect()},
                 {1200, 5, wxRect(3, 1, 1150, 4)}};
    vez::test::ForEachBuild(kMedianBuilds, [&] {
        for (const Case& c : cases) {
            usImage img;
            img.Init(c.w, c.h);
            FillRandom(img, c.w * 100 + c.h);
            img.Subframe = c.sub;
            usImage orig;
            orig.CloneFrom(img);
            ASSERT_FALSE(MedianFilter3x3(img));
            wxRect r = c.sub.IsEmpty() ? wxRect(0, 0, c.w, c.h) : c.sub;
            EXPECT_EQ(img.Subframe, c.sub);
            int bad = 0;
            for (int y = 0; y < c.h; y++)
                for (int x = 0; x < c.w; x++) {
                    unsigned short want = r.Contains(x, y) ? ReferenceMedian(orig, r, x, y) : 0;
                    if (img.PixelAt(x, y) != want) bad++;
                }
            EXPECT_EQ(bad, 0) << c.w << "x" << c.h;
        }
    });
}

// Every narrow width and short height, so that rows narrower than a vector,
// the last vector of a row and output rows left over after groups are all
// reached; the values crowd both ends and the middle of the 16-bit range with
// many ties, where an order mixed up between signed and unsigned shows.
TEST(ImageMath, MedianFilterMatchesDefinitionOnNarrowAreas) {
    const unsigned short values[] = {0, 1, 32767, 32768, 32769, 65534, 65535};
    vez::test::ForEachBuild(kMedianBuilds, [&] {
        int bad = 0;
        for (int w = 2; w <= 36; w++)
            for (int h = 2; h <= 11; h++) {
                usImage img;
                // The frame is two columns wider and one row taller than the area, which leaves
                // column 0, the last column and the bottom row outside it.
                img.Init(w + 2, h + 1);
                // h stays below 16, so w * 16 + h differs for each size and no two sizes share a
                // seed.
                VezSrand(w * 16 + h);
                for (int i = 0; i < img.NPixels; i++) img.Pixels[i] = values[VezRand() % 7];
                // Inside a larger frame, one pixel in from its left edge.
                const wxRect r(1, 0, w, h);
                usImage out;
                out.Init(img.Size);
                // The buffer must start at zero: the comparison expects 0 outside r, so a write
                // past the area's edges shows as a mismatch.
                out.ZeroPixels();
                MedianFilter3x3Into(out.Pixels, img.Pixels, img.Size, r);
                for (int y = 0; y < img.Size.GetHeight(); y++)
                    for (int x = 0; x < img.Size.GetWidth(); x++) {
                        const unsigned short want = r.Contains(x, y) ? ReferenceMedian(img, r, x, y) : 0;
                        if (out.PixelAt(x, y) != want) {
                            // Only the first five mismatches of a build are printed, but bad goes
                            // on counting them all for the final check.
                            if (bad++ < 5) ADD_FAILURE() << w << "x" << h << " at " << x << "," << y;
                        }
                    }
            }
        EXPECT_EQ(bad, 0);
    });
}

// y0 is included and y1 is not. A band's edge is not an image edge: rows 7 to 29 of a 40-row frame
// still need rows 6 and 30 as neighbours, which is why the reference clips to the whole frame.
TEST(ImageMath, MedianRowsAreTheWholeFramesRows) {
    // Bands at the top, in the middle, at the bottom and all of it; a frame
    // too thin for a median is copied.
    const struct {
        int w, h, y0, y1;
    } cases[] = {{61, 40, 0, 5},   {61, 40, 7, 30}, {61, 40, 33, 40}, {61, 40, 0, 40}, {61, 40, 1, 2},
                 {61, 40, 38, 40}, {20, 9, 2, 7},   {9, 2, 0, 2},     {1, 5, 1, 4}};
    vez::test::ForEachBuild(kMedianBuilds, [&] {
        for (const auto& c : cases) {
            usImage img;
            img.Init(c.w, c.h);
            FillRandom(img, c.w + c.h + c.y0);
            const wxRect all(0, 0, c.w, c.h);
            // The band holds only its own rows, so frame row y is found at row y - y0.
            std::vector<unsigned short> band(static_cast<size_t>(c.y1 - c.y0) * c.w);
            EXPECT_FALSE(MedianFilter3x3Rows(band.data(), img.Pixels, img.Size, c.y0, c.y1));
            int bad = 0;
            for (int y = c.y0; y < c.y1; y++)
                for (int x = 0; x < c.w; x++) {
                    const unsigned short want =
                        c.w < 2 || c.h < 2 ? img.PixelAt(x, y) : ReferenceMedian(img, all, x, y);
                    bad += band[static_cast<size_t>(y - c.y0) * c.w + x] != want;
                }
            EXPECT_EQ(bad, 0) << c.w << "x" << c.h << " rows " << c.y0 << "-" << c.y1;
        }
    });
}

TEST(ImageMath, MedianRemovesHotPixelAndCopiesThinAreas) {
    usImage img;
    img.Init(5, 5);
    std::fill(img.Pixels, img.Pixels + img.NPixels, 1000);
    img.PixelAt(2, 2) = 65535;
    // The centre's window holds eight values of 1000 and one of 65535; the fifth in order is 1000.
    MedianFilter3x3(img);
    EXPECT_EQ(img.PixelAt(2, 2), 1000);

    // An area one pixel wide is copied and nothing outside it is read.
    usImage src, dst;
    src.Init(6, 4);
    dst.Init(6, 4);
    FillRandom(src, 3);
    // Zeroing first lets the check on column 4 show that nothing is written beside the one-pixel
    // area.
    dst.ZeroPixels();
    MedianFilter3x3Into(dst.Pixels, src.Pixels, src.Size, wxRect(5, 0, 1, 4));
    for (int y = 0; y < 4; y++) {
        EXPECT_EQ(dst.PixelAt(5, y), src.PixelAt(5, y));
        EXPECT_EQ(dst.PixelAt(4, y), 0);
    }
}

TEST(ImageMath, Mean2x2) {
    usImage img;
    img.Init(2, 2);
    img.Pixels[0] = 10;
    img.Pixels[1] = 20;
    img.Pixels[2] = 30;
    img.Pixels[3] = 41;
    ASSERT_FALSE(Mean2x2Filter(img));
    // Each pixel is averaged with its right, lower and lower-right neighbours, as far as they
    // exist, rounding down: 101 / 4 = 25, then 61 / 2 = 30 and 71 / 2 = 35. The last pixel has
    // none and stays 41.
    EXPECT_EQ(img.Pixels[0], 25);
    EXPECT_EQ(img.Pixels[1], 30);
    EXPECT_EQ(img.Pixels[2], 35);
    EXPECT_EQ(img.Pixels[3], 41);

    usImage big;
    big.Init(70, 20);
    FillRandom(big, 9);
    big.Subframe = wxRect(2, 3, 60, 10);
    usImage orig;
    orig.CloneFrom(big);
    Mean2x2Filter(big);
    int bad = 0;
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 70; x++) {
            const wxRect& r = big.Subframe;
            unsigned want = 0;
            if (r.Contains(x, y)) {
                // Neighbours must lie in the subframe, not merely in the frame, so the divisor n
                // ends as 4 inside, 2 along the right or bottom edge and 1 in the corner.
                bool right = x < r.GetRight(), below = y < r.GetBottom();
                unsigned s = orig.PixelAt(x, y);
                int n = 1;
                if (right) s += orig.PixelAt(x + 1, y), n++;
                if (below) s += orig.PixelAt(x, y + 1), n++;
                if (right && below) s += orig.PixelAt(x + 1, y + 1), n++;
                want = s / n;
            }
            if (big.PixelAt(x, y) != want) bad++;
        }
    EXPECT_EQ(bad, 0);
}

TEST(ImageMath, SubtractDarkLiftsDarkestDifferenceToZero) {
    usImage light, dark;
    light.Init(150, 20);
    dark.Init(150, 20);
    FillRandom(light, 4);
    for (int i = 0; i < light.NPixels; i++) {
        light.Pixels[i] = static_cast<unsigned short>(1000 + light.Pixels[i] % 5000);
        // Light is at least 1000 and at most 300 is taken off, so dark stays at 700 or more and
        // cannot wrap. The differences run from 1 to 300.
        dark.Pixels[i] = static_cast<unsigned short>(light.Pixels[i] - 1 - i % 300);
    }
    // This is the one pixel where dark exceeds light. Its difference of -40 must become 0, so the
    // whole frame is raised by 40.
    dark.Pixels[77] = static_cast<unsigned short>(light.Pixels[77] + 40);
    usImage orig;
    orig.CloneFrom(light);
    ASSERT_FALSE(SubtractDarkFrame(light, dark));
    EXPECT_EQ(light.Pixels[77], 0);
    int bad = 0;
    for (int i = 0; i < light.NPixels; i++)
        if (i != 77 && light.Pixels[i] != orig.Pixels[i] - dark.Pixels[i] + 40) bad++;
    EXPECT_EQ(bad, 0);

    // With a subframe only its pixels change.
    light.CloneFrom(orig);
    // Pixel 77 lies in row 0, outside this subframe. It must stay as it was, and its -40 must not
    // raise the others: pixel (10, 10) gives the plain difference of 11.
    light.Subframe = wxRect(10, 10, 5, 5);
    SubtractDarkFrame(light, dark);
    EXPECT_EQ(light.Pixels[77], orig.Pixels[77]);
    EXPECT_EQ(light.PixelAt(10, 10), orig.PixelAt(10, 10) - dark.PixelAt(10, 10));

    usImage other;
    // This has the same pixel count as light but another shape, so comparing NPixels alone would
    // not be enough to refuse it. A refused call must leave light untouched.
    other.Init(20, 150);
    light.CloneFrom(orig);
    EXPECT_TRUE(SubtractDarkFrame(light, other));
    EXPECT_TRUE(std::equal(light.Pixels, light.Pixels + light.NPixels, orig.Pixels));
    usImage none;
    EXPECT_TRUE(SubtractDarkFrame(none, dark));
}

TEST(ImageMath, ResampleToSquarePixels) {
    struct Case {
        int w, h;
        float pw, ph;
        int newW;
    } cases[] = {
        {752, 582, 6.5f, 6.25f, 782}, {100, 10, 8.6f, 8.3f, 104}, {752, 582, 7.5f, 9.6f, 752}, {50, 5, 5.0f, 5.0f, 50}};
    for (const Case& c : cases) {
        usImage img;
        img.Init(c.w, c.h);
        for (int y = 0; y < c.h; y++)
            for (int x = 0; x < c.w; x++) img.PixelAt(x, y) = static_cast<unsigned short>(x * 10);
        ASSERT_FALSE(ResampleToSquarePixels(img, c.pw, c.ph));
        EXPECT_EQ(img.Size, wxSize(c.newW, c.h)) << c.pw << "x" << c.ph;
        if (c.newW == c.w) continue;
        // A linear ramp stays linear: pixel x sits at old column x * r.
        double r = static_cast<float>(c.ph / c.pw);
        // With r = 6.25 / 6.5, new column 17 lies at old column 16.35, so about 163.5 is expected;
        // the tolerance leaves room for rounding to whole values.
        for (int x = 0; x < c.newW; x += 17)
            EXPECT_NEAR(img.PixelAt(x, c.h - 1), std::min(x * r, c.w - 1.0) * 10, 1.01);
    }
    usImage empty;
    EXPECT_TRUE(ResampleToSquarePixels(empty, 2, 1));
}

TEST(ImageMath, RegressionSlopeAndCompare) {
    EXPECT_DOUBLE_EQ(RegressionSlope({1, 2, 3}), 1.0);
    EXPECT_DOUBLE_EQ(RegressionSlope({4, 4, 4, 4}), 0.0);
    EXPECT_DOUBLE_EQ(RegressionSlope({10, 8, 6, 4, 2}), -2.0);
    // A single value has no slope and yields NaN, which callers must test for because it compares
    // unequal to everything.
    EXPECT_TRUE(std::isnan(RegressionSlope({5})));
    double a = 1, b = 2;
    EXPECT_EQ(CompareDoubles(&a, &b), -1);
    EXPECT_EQ(CompareDoubles(&b, &a), 1);
    EXPECT_EQ(CompareDoubles(&a, &a), 0);
}

// The statistics pass gives the plain extremes and those of the median
// without storing it; compare with the stored median.
TEST(ImageMath, StatsMatchStoredMedian) {
    struct Case {
        int w, h;
        wxRect sub;
    } cases[] = {{3, 3, wxRect()},
                 {2, 9, wxRect()},
                 {9, 2, wxRect()},
                 {1100, 6, wxRect()},
                 {40, 30, wxRect()},
                 {40, 30, wxRect(1, 2, 3, 25)},
                 {40, 30, wxRect(0, 29, 40, 1)}};
    for (const Case& c : cases) {
        usImage img;
        img.Init(c.w, c.h);
        FillRandom(img, c.w + 7 * c.h);
        wxRect r = c.sub.IsEmpty() ? wxRect(0, 0, c.w, c.h) : c.sub;
        usImage med;
        med.Init(img.Size);
        MedianFilter3x3Into(med.Pixels, img.Pixels, img.Size, r);
        // Starting from the opposite ends of the range makes the first pixel replace both
        // extremes. Only pixels inside r are read, since med is not filled elsewhere.
        int lo = 65535, hi = 0, flo = 65535, fhi = 0;
        for (int y = r.y; y <= r.GetBottom(); y++)
            for (int x = r.x; x <= r.GetRight(); x++) {
                lo = std::min<int>(lo, img.PixelAt(x, y));
                hi = std::max<int>(hi, img.PixelAt(x, y));
                flo = std::min<int>(flo, med.PixelAt(x, y));
                fhi = std::max<int>(fhi, med.PixelAt(x, y));
            }
        // No pixel can be -1, so an output that the call left unset would fail its comparison.
        int mn = -1, mx = -1, fmn = -1, fmx = -1;
        ASSERT_FALSE(MedianFilter3x3Stats(img.Pixels, img.Size, r, &mn, &mx, &fmn, &fmx));
        EXPECT_EQ(mn, lo) << c.w << "x" << c.h;
        EXPECT_EQ(mx, hi) << c.w << "x" << c.h;
        EXPECT_EQ(fmn, flo) << c.w << "x" << c.h;
        EXPECT_EQ(fmx, fhi) << c.w << "x" << c.h;
    }
}
