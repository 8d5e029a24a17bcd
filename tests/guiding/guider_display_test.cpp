/*
 * Checks how a camera frame becomes the picture in the guider window and what is drawn over it. A
 * frame is fitted to the window, converted to display bytes and shrunk, and the overlay functions
 * turn frame positions into window pixels with the same scale. The overlay functions return or
 * fill plain lines, circles and rectangles, so they are tested without a window. The conversion
 * tests compare the fast path byte by byte with a slower reference. The rest covers which frames
 * are saved as star pictures and under what names.
 */
#include <cstring>
#include <vector>
#include <cmath>
#include <random>
#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/image.h>

#include "core/usimage.h"
#include "guiding/guider_display.h"
#include "guiding/guider_image_log.h"
#include "guiding/guider_overlay.h"
#include "support/test_env.h"

namespace {

// One frame size with the expected fit; scale is window pixels per frame pixel.
struct FitCase {
    wxSize image;
    bool alwaysScale;
    bool rescale;
    wxSize shown;
    double scale;
};

TEST(GuiderDisplay, FramesFitTheWindowByTheHalfToOneRule) {
    const wxSize window(640, 512);
    // A frame is shrunk when it is larger than the window in one direction and enlarged when it is
    // small enough, and the tighter direction sets the scale. 1000 x 512 gets 640 / 1000 = 0.64,
    // and its height 327.68 is cut to 327. At 400 x 300 both ratios lie between a half and one, so
    // it stays 1:1.
    const FitCase cases[] = {
        {wxSize(1280, 1024), false, true, wxSize(640, 512), 0.5},
        {wxSize(640, 480), false, false, wxSize(640, 480), 1.0},  // 1:1, black rows below 480
        {wxSize(640, 480), true, true, wxSize(640, 480), 1.0},    // always-scale: e = 1.0
        {wxSize(320, 240), false, true, wxSize(640, 480), 2.0},   // yr 0.46875 < 0.5
        {wxSize(640, 512), true, false, wxSize(640, 512), 1.0},   // the window's own size
        {wxSize(400, 300), false, false, wxSize(400, 300), 1.0},
        {wxSize(1000, 512), false, true, wxSize(640, 327), 0.64},
    };
    for (const FitCase& c : cases) {
        DisplayFit fit = FitDisplayImage(c.image, window, c.alwaysScale);
        // The cases share the same check lines, so the trace names the one that failed.
        SCOPED_TRACE(testing::Message() << c.image.x << "x" << c.image.y << " always=" << c.alwaysScale);
        EXPECT_EQ(fit.rescale, c.rescale);
        EXPECT_EQ(fit.size, c.shown);
        EXPECT_DOUBLE_EQ(fit.scale, c.scale);
    }
}

// A frame whose display conversion (gamma 1, black 0, white 1000) gives
// v = floor(d / 1000 * 255); the 2 x 2 means are computed here independently.
TEST(GuiderDisplay, ALargeFrameShrinksToTheAreaAverageOfItsDisplayPixels) {
    vez::test::StartDebugLog();
    usImage frame;
    ASSERT_FALSE(frame.Init(1280, 1024));
    // The values run from 0 to 1199 and the white level is 1000, so some blocks hold saturated
    // pixels.
    for (int y = 0; y < 1024; y++)
        for (int x = 0; x < 1280; x++) frame.PixelAt(x, y) = static_cast<unsigned short>((x * 7 + y * 13) % 1200);
    frame.FiltMin = 0;
    frame.FiltMax = 1000;
    // Both pointers start as null and are filled by the call; the test owns what they point to and
    // deletes both.
    wxImage* raw = nullptr;
    wxImage* image = nullptr;
    double scale = BuildDisplayImage(frame, 1.0, wxSize(640, 512), false, raw, image);
    ASSERT_NE(image, nullptr);
    EXPECT_DOUBLE_EQ(scale, 0.5);
    ASSERT_EQ(image->GetSize(), wxSize(640, 512));
    auto disp = [&](int x, int y) {
        int d = frame.PixelAt(x, y);
        // Repeats the order of the arithmetic, a float quotient times a double 255, and cuts the
        // fraction: 500 gives 127.5 and so 127.
        return d >= 1000 ? 255 : static_cast<int>(static_cast<float>(d) / 1000.0f * 255.0);
    };
    // The first and last rows and columns are included, where an error in the block position would
    // read outside the frame.
    for (int oy : {0, 17, 511})
        for (int ox : {0, 301, 639}) {
            int sum = disp(2 * ox, 2 * oy) + disp(2 * ox + 1, 2 * oy) + disp(2 * ox, 2 * oy + 1) +
                      disp(2 * ox + 1, 2 * oy + 1);
            // The mean of four whole numbers can end in .25, .5 or .75, so a rounded byte may be
            // off by up to 0.5.
            EXPECT_NEAR(image->GetRed(ox, oy), sum / 4.0, 0.5) << ox << "," << oy;
            EXPECT_EQ(image->GetGreen(ox, oy), image->GetRed(ox, oy));
        }
    EXPECT_NE(vez::test::DebugLogText().find("Resizing image to 640,512"), std::string::npos);
    delete image;
    delete raw;
}

TEST(GuiderDisplay, OddFactorsUseTheToolkitResamplingAtTheFittedSize) {
    // 1000 to 640 is no whole factor, so pixels cannot simply be averaged in blocks. The images
    // are black because only the size is checked.
    wxImage image(1000, 512, true);
    ResampleDisplayImage(image, wxSize(640, 327));
    EXPECT_EQ(image.GetSize(), wxSize(640, 327));
    wxImage small(320, 240, true);
    ResampleDisplayImage(small, wxSize(640, 480));
    EXPECT_EQ(small.GetSize(), wxSize(640, 480));
}

TEST(GuiderOverlay, TheCoarseGridOn640x480HasLinesEvery40Pixels) {
    std::vector<OverlayLine> lines = GridOverlay(3, wxSize(640, 480));
    std::vector<int> xs, ys;
    for (const OverlayLine& l : lines) {
        // Equal x values mean a vertical line, which must run over the full height; the others
        // must run over the full width.
        if (l.from.x == l.to.x) {
            xs.push_back(l.from.x);
            EXPECT_EQ(l.from.y, 0);
            EXPECT_EQ(l.to.y, 480);
        } else {
            ys.push_back(l.from.y);
            EXPECT_EQ(l.from.x, 0);
            EXPECT_EQ(l.to.x, 640);
        }
    }
    // 40 to 600 in steps of 40 are 15 lines and 40 to 440 are 11. The edges at 0, 640 and 480 get
    // none.
    ASSERT_EQ(xs.size(), 15u);
    EXPECT_EQ(xs.front(), 40);
    EXPECT_EQ(xs.back(), 600);
    ASSERT_EQ(ys.size(), 11u);
    EXPECT_EQ(ys.back(), 440);
    EXPECT_EQ(GridOverlay(2, wxSize(640, 480)).size(), 31u + 23u);  // 20 ... 620, 20 ... 460
    EXPECT_TRUE(GridOverlay(1, wxSize(640, 480)).empty());
}

TEST(GuiderOverlay, TheBullseyeIsCentredWithIntegerDivision) {
    std::vector<OverlayCircle> circles;
    std::vector<OverlayLine> lines;
    BullseyeOverlay(wxSize(641, 481), &circles, &lines);
    ASSERT_EQ(circles.size(), 3u);
    // The odd size shows the rounding: 641 / 2 is 320 and 481 / 2 is 240. The cross lines still
    // reach the full 641 and 481.
    EXPECT_EQ(circles[0].centre, wxPoint(320, 240));
    EXPECT_EQ(circles[0].radius, 25);
    EXPECT_EQ(circles[2].radius, 100);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].from, wxPoint(0, 240));
    EXPECT_EQ(lines[0].to, wxPoint(641, 240));
    EXPECT_EQ(lines[1].to, wxPoint(320, 481));
}

TEST(GuiderOverlay, AxisMarksAndLineFamiliesFollowTheAngle) {
    // The mark reaches 15 pixels to both sides of the point along the angle, and the ends are cut
    // to whole pixels: 115.4 becomes 115 and 85.4 becomes 85.
    OverlayLine ra = AxisMark(100.4, 50.0, 0.0);
    EXPECT_EQ(ra.from, wxPoint(115, 50));
    EXPECT_EQ(ra.to, wxPoint(85, 50));
    OverlayLine dec = AxisMark(100.0, 50.0, M_PI / 2);
    EXPECT_EQ(dec.from, wxPoint(100, 65));
    EXPECT_EQ(dec.to, wxPoint(100, 35));

    std::vector<OverlayRealLine> flat = AxisLineFamily(0.0, wxSize(640, 480));
    // The lines lie a tenth of the height apart, 48 pixels here, for i from -2 to 11: -2 * 48 =
    // -96 and 11 * 48 = 528. Those outside the image are there for the rotated case, where they
    // can turn into view.
    ASSERT_EQ(flat.size(), 14u);
    EXPECT_DOUBLE_EQ(flat.front().from.y, -96.0);
    EXPECT_DOUBLE_EQ(flat.back().to.y, 528.0);
    EXPECT_DOUBLE_EQ(flat[3].to.x, 640.0);
    // Rotated a quarter turn about the centre, the middle line (i = 5) is vertical through it.
    std::vector<OverlayRealLine> turned = AxisLineFamily(M_PI / 2, wxSize(640, 480));
    // Index 7 is i = 5 because i starts at -2. Unrotated it runs from (0, 240) to (640, 240);
    // turned about (320, 240) it reaches 320 pixels up and down, from -80 to 560.
    EXPECT_NEAR(turned[7].from.x, 320.0, 1e-9);
    EXPECT_NEAR(turned[7].to.x, 320.0, 1e-9);
    EXPECT_NEAR(turned[7].from.y, -80.0, 1e-9);
    EXPECT_NEAR(turned[7].to.y, 560.0, 1e-9);
}

TEST(GuiderOverlay, LockCrossSearchBoxAndBookmarksScaleFramePositions) {
    // The position is scaled first and then cut: 101.9 * 0.5 = 50.95 gives 50, and 60.7 * 0.5 =
    // 30.35 gives 30. Cutting first would give the same here, but not in general.
    std::vector<OverlayLine> cross = LockCross(GuidePoint(101.9, 60.7), 0.5, wxSize(640, 512));
    ASSERT_EQ(cross.size(), 2u);
    EXPECT_EQ(cross[0].from, wxPoint(0, 30));
    EXPECT_EQ(cross[0].to, wxPoint(640, 30));
    EXPECT_EQ(cross[1].from, wxPoint(50, 0));
    EXPECT_EQ(cross[1].to, wxPoint(50, 512));

    // A search region of 15 covers 15 pixels on each side and the centre one, so 31. At scale 0.5
    // the corner 42.5 is cut to 42, while the size is rounded.
    EXPECT_EQ(SearchBox(GuidePoint(100.0, 200.0), 15, 1.0), wxRect(85, 185, 31, 31));
    EXPECT_EQ(SearchBox(GuidePoint(100.0, 200.0), 15, 0.5), wxRect(42, 92, 16, 16));  // 15.5 rounds up
    EXPECT_EQ(SearchBox(GuidePoint(100.0, 200.0), 15, 2.0), wxRect(170, 370, 62, 62));

    std::vector<OverlayCircle> marks = BookmarkCircles(wxRealPoint(33.3, 44.9), 2.0);
    ASSERT_EQ(marks.size(), 3u);
    // The centre is cut after scaling: 33.3 * 2 = 66.6 gives 66, and 44.9 * 2 = 89.8 gives 89.
    EXPECT_EQ(marks[0].centre, wxPoint(66, 89));
    EXPECT_EQ(marks[1].radius, 6);
    EXPECT_EQ(marks[2].radius, 12);
}

TEST(GuiderOverlay, PositionsFarOffTheImageStayFarOffInWindowPixels) {
    // A lock position shifted some 1e34 px off the frame draws its cross
    // outside the window, on the side where it lies, and not wrapped around.
    std::vector<OverlayLine> cross = LockCross(GuidePoint(3e34, -3e34), 1.0, wxSize(640, 512));
    ASSERT_EQ(cross.size(), 2u);
    EXPECT_GT(cross[1].from.x, 640);
    EXPECT_LT(cross[0].from.y, 0);
    wxRect box = SearchBox(GuidePoint(-1e30, 1e30), 15, 2.0);
    EXPECT_LT(box.GetRight(), 0);
    EXPECT_GT(box.GetTop(), 512);
    // Only the position is limited; the box keeps its size of 31 * 2.
    EXPECT_EQ(box.width, 62);
}

TEST(GuiderOverlay, ThePolarCircleNeedsARadiusAndAValidCentre) {
    // The values -1 show below that a refused call leaves the circle untouched.
    OverlayCircle c{wxPoint(-1, -1), -1};
    EXPECT_FALSE(PolarAlignCircle(GuidePoint(100, 100), 0.0, 1.0, 1.0, &c));
    // A default GuidePoint is not valid, so there is no centre to draw around.
    EXPECT_FALSE(PolarAlignCircle(GuidePoint(), 40.0, 1.0, 1.0, &c));
    EXPECT_EQ(c.radius, -1);
    ASSERT_TRUE(PolarAlignCircle(GuidePoint(100, 50), 40.0, 1.3, 0.5, &c));
    EXPECT_EQ(c.centre, wxPoint(50, 25));
    EXPECT_EQ(c.radius, 26);  // floor(40 * 1.3 * 0.5 + 0.5)
}

TEST(GuiderOverlay, TheStarPictureCropClipsAtTheBitmapEdges) {
    const wxSize bitmap(640, 512);
    struct {
        GuidePoint star;
        double scale;
        wxRect source;
        // The crop is 60 x 60 around the scaled star. For the star at (10, 5.4) it would start at
        // (-20, -25), so 40 x 35 remain and the offset (20, 25) keeps the star in the middle of
        // the picture. In the third case the star is at (635, 500), and 640 - 605 = 35 columns and
        // 512 - 470 = 42 rows are left.
        wxPoint offset;
    } cases[] = {
        {GuidePoint(300.0, 200.0), 1.0, wxRect(270, 170, 60, 60), wxPoint(0, 0)},
        {GuidePoint(10.0, 5.4), 1.0, wxRect(0, 0, 40, 35), wxPoint(20, 25)},
        {GuidePoint(1270.0, 1000.0), 0.5, wxRect(605, 470, 35, 42), wxPoint(0, 0)},
        {GuidePoint(2000.0, 100.0), 1.0, wxRect(), wxPoint(0, 0)},
    };
    for (const auto& c : cases) {
        wxRect source;
        // Starting at -1 shows that the offset is written in each case, also when the crop is
        // empty.
        wxPoint offset(-1, -1);
        StarImageCrop(c.star, c.scale, bitmap, &source, &offset);
        EXPECT_EQ(source, c.source) << c.star.X;
        EXPECT_EQ(offset, c.offset) << c.star.X;
    }
}

TEST(GuiderImageLog, OneFramePicturedOnceHoweverOftenItRepaints) {
    StarImageLog log;
    EXPECT_FALSE(log.TakeFrame(false, true, 7));  // nothing selected
    EXPECT_FALSE(log.TakeFrame(true, false, 7));  // logging off
    // The two refused calls above did not use up frame 7.
    EXPECT_TRUE(log.TakeFrame(true, true, 7));
    EXPECT_FALSE(log.TakeFrame(true, true, 7));
    EXPECT_TRUE(log.TakeFrame(true, true, 8));
    // A frame is new when its number differs from the last one, not only when it is larger.
    // Otherwise no picture would be taken after a restart until the counter had passed 8.
    EXPECT_TRUE(log.TakeFrame(true, true, 0));  // guiding restarts the counter
    EXPECT_EQ(log.LastLoggedFrame(), 0);
}

TEST(GuiderImageLog, PicturesAreNamedByDayOfYearAndTime) {
    // 3 February is day 31 + 3 = 34, written with three digits as 034, followed by the time
    // 21:04:09.
    wxDateTime when(3, wxDateTime::Feb, 2026, 21, 4, 9);
    wxString name = StarImageFileName("/tmp/logs", when, ".jpg");
    EXPECT_EQ(name, wxFileName("/tmp/logs", "VEZ_GuideStar_034_210409.jpg").GetFullPath());

    wxString path = StarImageFileName(vez::test::TempHome(), when, ".jpg");
    wxImage picture(60, 60, true);
    // False means success. The file is read back to prove it is a readable JPEG, and only the size
    // is compared because JPEG does not keep exact pixel values.
    EXPECT_FALSE(SaveStarImageJpeg(picture, path, LIF_HI_Q_JPEG));
    wxImage back(path, wxBITMAP_TYPE_JPEG);
    EXPECT_EQ(back.GetSize(), wxSize(60, 60));
}

}  // namespace

// The one-pass conversion and shrink gives the bytes of converting the whole
// frame and then shrinking it, at both gammas and for factors 2 and 3, with
// white levels inside, below and above the pixel values, and output rows that
// end in a partial group of pixels.
TEST(GuiderDisplay, ConvertingWhileShrinkingKeepsTheBytes) {
    // Pixels take the values 900 up to 900 + spread - 1, or the whole 16-bit range when spread is
    // 65536.
    struct Case {
        int width, height;
        double gamma;
        int spread, white;
    };
    // Black is 1000 throughout, so white levels 0 and 1 lie below it. The width 1262 gives rows of
    // 631 output pixels, an odd number that fills no even group size.
    const Case cases[] = {
        {1280, 1024, 1.0, 3000, 3500},   {1280, 1024, 0.4, 3000, 3500},   {1920, 1536, 1.0, 3000, 3500},
        {1920, 1536, 0.7, 3000, 3500},   {1262, 1010, 1.0, 65536, 40000}, {1262, 1010, 1.0, 65536, 0},
        {1262, 1010, 1.0, 65536, 65535}, {1262, 1010, 1.0, 500, 1},       {1262, 1010, 0.4, 65536, 40000}};
    for (const Case& c : cases) {
        usImage frame;
        ASSERT_FALSE(frame.Init(c.width, c.height));
        // The fixed start value gives the same pixels in each run, so a failure can be repeated.
        // The unsigned multiplication wraps around by definition.
        unsigned int state = 12345;
        for (int i = 0; i < frame.NPixels; i++) {
            state = state * 1103515245u + 12345u;
            frame.Pixels[i] =
                static_cast<unsigned short>(c.spread < 65536 ? 900 + (state >> 16) % c.spread : state >> 16);
        }
        frame.FiltMin = 1000;
        frame.FiltMax = c.white;
        const wxSize window(c.width / 2, c.height / 2);
        wxImage* raw = nullptr;
        wxImage* image = nullptr;
        BuildDisplayImage(frame, c.gamma, window, false, raw, image);
        ASSERT_NE(image, nullptr);
        wxImage* expected = nullptr;
        // The reference takes the two steps one after the other: the whole frame is converted,
        // then shrunk to the window.
        frame.ToDisplayImage(expected, frame.FiltMin, frame.FiltMax, c.gamma);
        ResampleDisplayImage(*expected, window);
        ASSERT_EQ(image->GetSize(), expected->GetSize());
        // Three bytes per pixel, compared exactly, because the fast path must not differ even by
        // rounding.
        EXPECT_EQ(memcmp(image->GetData(), expected->GetData(), window.GetWidth() * window.GetHeight() * 3), 0)
            << c.width << " " << c.gamma << " white " << c.white;
        delete expected;
        delete image;
        delete raw;
    }
}

// Every 16-bit value, in each place of a 2 x 2 block, shrinks at linear levels
// (gamma 1, or black not below white) to the bytes of the display table: white
// levels at and around the ends of the division-free range and outside it, a
// seeded sample between them, and an output row ending in a partial group.
// The one image is reused, so a byte left unwritten shows.
TEST(GuiderDisplay, EveryValueShrinksAtLinearLevelsToTheTableBytes) {
    // One output pixel for each 16-bit value and 19 more, so that the row does not end on a full
    // group.
    const int blocks = 65536 + 19;
    usImage frame;
    ASSERT_FALSE(frame.Init(2 * blocks, 2));
    for (int j = 0; j < blocks; j++) {
        // The value starts again at 0 for the last 19 blocks.
        const unsigned v = j & 0xFFFF;
        frame.PixelAt(2 * j, 0) = static_cast<unsigned short>(v);
        // Multiplying by an odd number modulo 65536 and adding a constant only reorders the
        // values. Each of the four places in the block therefore also runs through the full 16-bit
        // range, but in a different order.
        frame.PixelAt(2 * j + 1, 0) = static_cast<unsigned short>((v * 7919u + 13u) & 0xFFFF);
        frame.PixelAt(2 * j, 1) = static_cast<unsigned short>((v * 40503u + 101u) & 0xFFFF);
        frame.PixelAt(2 * j + 1, 1) = static_cast<unsigned short>(0xFFFF - v);
    }
    struct Levels {
        int black, white;
        double gamma;
    };
    // The pairs stand at and around 256 and 65535, with some outside them. Gammas other than 1
    // appear only where black is not below white.
    std::vector<Levels> cases = {{0, 1, 1.0},       {1000, 255, 1.0},    {0, 256, 1.0},       {300, 257, 0.4},
                                 {1000, 3500, 1.0}, {0, 32767, 1.0},     {32768, 32768, 0.4}, {1000, 40000, 1.0},
                                 {0, 65534, 1.0},   {65535, 65535, 2.2}, {0, 65535, 1.0},     {-20, 70000, 1.0}};
    // The seed is fixed, so the sampled levels stay the same from run to run with the same
    // standard library.
    std::mt19937 gen(4303);
    std::uniform_int_distribution<int> level(256, 65535);
    for (int i = 0; i < 40; i++) cases.push_back({1000, level(gen), 1.0});
    std::vector<unsigned char> t(65536);
    // Declared outside the loop so that the images are passed in again for each case.
    wxImage* raw = nullptr;
    wxImage* image = nullptr;
    for (const Levels& l : cases) {
        frame.FiltMin = l.black;
        frame.FiltMax = l.white;
        BuildDisplayImage(frame, l.gamma, wxSize(blocks, 1), false, raw, image);
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->GetSize(), wxSize(blocks, 1));
        usImage::DisplayTable(l.black, l.white, l.gamma, t.data());
        const unsigned char* out = image->GetData();
        int mismatches = 0;
        for (int j = 0; j < blocks; j++) {
            // Adding 2 before the division by 4 rounds to the nearest value: table bytes 1, 2, 2,
            // 2 sum to 7, and 9 >> 2 is 2.
            const int v = (t[frame.PixelAt(2 * j, 0)] + t[frame.PixelAt(2 * j + 1, 0)] + t[frame.PixelAt(2 * j, 1)] +
                           t[frame.PixelAt(2 * j + 1, 1)] + 2) >>
                          2;
            for (int c = 0; c < 3; c++) mismatches += out[3 * j + c] != v;
        }
        EXPECT_EQ(mismatches, 0) << l.black << " " << l.white << " " << l.gamma;
    }
    delete image;
    delete raw;
}

// The table holds the value the per-pixel conversion gives for every 16-bit
// value, including levels outside the value range.
TEST(GuiderDisplay, TheDisplayTableMatchesTheConversion) {
    usImage all;
    ASSERT_FALSE(all.Init(256, 256));  // small enough for the value-by-value conversion
    // 256 x 256 is 65536 pixels, so the pixel index is also the pixel value.
    for (int d = 0; d < 65536; d++) all.Pixels[d] = static_cast<unsigned short>(d);
    struct Levels {
        int black, white;
        double gamma;
    };
    // Besides normal levels these hold white below black, black equal to white at both ends of the
    // range, and levels outside 0 to 65535.
    const Levels cases[] = {{0, 65535, 1.0},   {1000, 3500, 1.0}, {1000, 3500, 0.4},  {3500, 1000, 0.4},
                            {-20, 70000, 0.5}, {0, 0, 1.0},       {65535, 65535, 0.4}};
    std::vector<unsigned char> table(65536);
    for (const Levels& l : cases) {
        // A null pointer makes the conversion create a new image, which is deleted at the end of
        // each pass.
        wxImage* image = nullptr;
        all.ToDisplayImage(image, l.black, l.white, l.gamma);
        usImage::DisplayTable(l.black, l.white, l.gamma, table.data());
        int mismatches = 0;
        // The image is grey with three bytes per pixel, so the first byte of pixel d is enough.
        for (int d = 0; d < 65536; d++) mismatches += table[d] != image->GetData()[3 * d];
        EXPECT_EQ(mismatches, 0) << l.black << " " << l.white << " " << l.gamma;
        delete image;
    }
}
