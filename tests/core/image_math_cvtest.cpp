/*
 * Runs each build of the 3x3 median over a 752x580 frame of pseudo-random 16-bit values and
 * compares the result with OpenCV's medianBlur.
 */
#include <opencv2/imgproc.hpp>
#include <gtest/gtest.h>

#include "core/usimage.h"
#include "core/vez_random.h"
#include "core/image_math.h"
#include "support/each_build.h"
#include "support/test_env.h"

TEST(ImageMathCv, MedianInteriorEqualsOpenCv) {
    usImage img;
    img.Init(752, 580);
    VezSrand(17);
    for (int i = 0; i < img.NPixels; i++) img.Pixels[i] = static_cast<unsigned short>(VezRand() * 2 + (VezRand() & 1));
    cv::Mat src(580, 752, CV_16UC1, img.Pixels);
    cv::Mat want;
    cv::medianBlur(src, want, 3);
    vez::test::ForEachBuild({MedianFilterBuilds, UseMedianFilterBuild, MedianFilterBuildName}, [&] {
        usImage work;
        work.CloneFrom(img);
        ASSERT_FALSE(MedianFilter3x3(work));
        cv::Mat got(580, 752, CV_16UC1, work.Pixels);
        // medianBlur repeats the border pixels outward, while MedianFilter3x3 takes the median of
        // the neighbours that exist, so the outermost rows and columns are left out.
        cv::Rect interior(1, 1, 750, 578);
        EXPECT_EQ(cv::countNonZero(got(interior) != want(interior)), 0);
    });
}
