/*
 * Checks the 16-bit frame class usImage: how its buffer is allocated and reused, its plain and
 * filtered statistics, its copying, and its conversion to and from wxImage. Init, CloneFrom,
 * FromDisplayImage and RotateMirror return true on failure, so success is expected as false. Small
 * frames are compared with values worked out by hand, while the display tables are compared with a
 * whole-number formula and with a second conversion path. Each test builds its own frames and
 * depends on no other.
 */
#include "core/usimage.h"

#include <algorithm>
#include <random>
#include <vector>
#include <gtest/gtest.h>
#include <wx/image.h>

#include "core/vez_clock.h"
#include "support/test_env.h"

namespace {

// Writes the whole buffer whatever the Subframe is, and does nothing on a frame without pixels.
void Fill(usImage& img, unsigned short v) {
    for (int i = 0; i < img.NPixels; i++) img.Pixels[i] = v;
}

}  // namespace

TEST(usImage, NewFrameIsEmpty) {
    usImage img;
    EXPECT_EQ(img.Pixels, nullptr);
    EXPECT_EQ(img.NPixels, 0);
    EXPECT_EQ(img.StackCount, 1);
    EXPECT_EQ(img.ExposureMs, 0);
    EXPECT_EQ(img.StartTime, 0);
    // There is no buffer yet, so this must return without reading Pixels.
    img.ComputeStats();
    EXPECT_EQ(img.Min, 0);
    EXPECT_EQ(img.FiltMax, 0);
}

TEST(usImage, InitKeepsBufferForSamePixelCount) {
    usImage img;
    ASSERT_FALSE(img.Init(100, 200));
    img.PixelAt(7, 3) = 1234;
    img.Subframe = wxRect(1, 1, 10, 10);
    // Four distinct nonzero values show which of the statistics Init resets.
    img.Min = 5;
    img.Max = 9;
    img.FiltMin = 6;
    img.FiltMax = 8;
    unsigned short* before = img.Pixels;
    // Both shapes have 20000 pixels, so the buffer stays with its contents. Pixel (7, 3) was at
    // index 3 * 100 + 7 = 307, which is (107, 1) at the new width of 200.
    EXPECT_FALSE(img.Init(200, 100));
    EXPECT_EQ(img.Pixels, before);
    EXPECT_EQ(img.Pixels[7 + 3 * 100], 1234);
    EXPECT_TRUE(img.Subframe.IsEmpty());
    EXPECT_EQ(img.Min, 0);
    EXPECT_EQ(img.Max, 0);
    // Init clears Min and Max but leaves the filtered pair as it was. A caller must run
    // ComputeStats before using it.
    EXPECT_EQ(img.FiltMin, 6);
    EXPECT_EQ(img.FiltMax, 8);
    EXPECT_EQ(img.Size, wxSize(200, 100));

    // An empty size is a success that drops the buffer, unlike the refused sizes in the next test.
    EXPECT_FALSE(img.Init(0, 0));
    EXPECT_EQ(img.Pixels, nullptr);
    EXPECT_EQ(img.NPixels, 0);
    img.ComputeStats();
    EXPECT_EQ(img.Max, 0);
    EXPECT_EQ(img.FiltMin, 6);
}

TEST(usImage, InitRefusesPixelCountThatDoesNotFit) {
    // A refused size leaves an empty frame, never a size without pixels.
    for (const wxSize& size : {wxSize(65535, 65535), wxSize(-4, 10), wxSize(10, -4), wxSize(-3, -5)}) {
        usImage img;
        // Starts with 48 real pixels, so the refusal is also seen to let go of an existing buffer.
        ASSERT_FALSE(img.Init(8, 6));
        // 65535 * 65535 is 4294836225, too large for a 32-bit int. For (-3, -5) the product is a
        // harmless-looking 15, so the sides must be checked and not only the product.
        EXPECT_TRUE(img.Init(size)) << size.x << "x" << size.y;
        EXPECT_EQ(img.NPixels, 0);
        EXPECT_EQ(img.Pixels, nullptr);
        EXPECT_EQ(img.Size, wxSize(0, 0));
    }
}

TEST(usImage, StatsOfSubframeIgnoreHotPixelInFilteredRange) {
    usImage img;
    img.Init(40, 30);
    Fill(img, 3000);  // outside the subframe: must not count
    img.Subframe = wxRect(5, 6, 20, 10);
    for (int y = 6; y < 16; y++)
        for (int x = 5; x < 25; x++) img.PixelAt(x, y) = 1000;
    // The plain maximum takes this pixel. In any 2 x 2 block it is one value against three of
    // 1000, so the filtered maximum stays at 1000.
    img.PixelAt(12, 9) = 65535;
    img.ComputeStats();
    EXPECT_EQ(img.Min, 1000);
    EXPECT_EQ(img.Max, 65535);
    EXPECT_EQ(img.FiltMin, 1000);
    EXPECT_EQ(img.FiltMax, 1000);

    // A hot corner of the subframe is outvoted by its 2 x 2 block too.
    img.PixelAt(5, 6) = 65535;
    img.ComputeStats();
    EXPECT_EQ(img.FiltMax, 1000);

    // A subframe with a side of 0 is none: the whole frame counts.
    for (const wxRect& none : {wxRect(5, 6, 0, 10), wxRect(5, 6, 20, 0)}) {
        img.Subframe = none;
        // The 7s would remain visible if ComputeStats skipped an area with a side of 0.
        img.Min = img.Max = img.FiltMin = img.FiltMax = 7;
        img.ComputeStats();
        EXPECT_EQ(img.Min, 1000) << none.width << "x" << none.height;
        EXPECT_EQ(img.Max, 65535);
        // The 3000 from outside the old subframe now counts, while the two hot pixels are still
        // filtered out.
        EXPECT_EQ(img.FiltMax, 3000);
    }
}

TEST(usImage, StatsOfAreaBelowTwoPixelsUsePlainExtremes) {
    struct Case {
        int w, h;
        wxRect sub;
    } cases[] = {{1, 5, wxRect()}, {7, 1, wxRect()}, {10, 10, wxRect(9, 0, 1, 10)}, {10, 10, wxRect(0, 9, 10, 1)}};
    for (const Case& c : cases) {
        usImage img;
        img.Init(c.w, c.h);
        // The values all differ, so Min and Max are apart and the equalities below cannot hold
        // just because the area is flat. A 1 x 5 frame holds 100 to 104.
        for (int i = 0; i < img.NPixels; i++) img.Pixels[i] = static_cast<unsigned short>(100 + i);
        img.Subframe = c.sub;
        img.ComputeStats();
        EXPECT_EQ(img.FiltMin, img.Min) << c.w << "x" << c.h;
        EXPECT_EQ(img.FiltMax, img.Max) << c.w << "x" << c.h;
        EXPECT_LT(img.Min, img.Max);
    }
}

TEST(usImage, StartTimeText) {
    usImage img;
    // A StartTime of 0 means no time was set and gives an empty text.
    EXPECT_EQ(img.StartTimeText(), "");
    img.StartTime = 1394399107;
    // Midnight UTC of that day is 1394323200. The remaining 75907 seconds are 21 h 5 min 7 s, so
    // the text agrees with UTC.
    EXPECT_EQ(img.StartTimeText(), "2014-03-09T21:05:07");

    ManualClock clock(wxDateTime(static_cast<time_t>(1394399107)));
    ScopedClock use(&clock);
    usImage stamped;
    EXPECT_EQ(stamped.StampStartTime(), 1394399107);
    EXPECT_EQ(stamped.StartTime, 1394399107);
}

TEST(usImage, CloneCopiesPixelsOnly) {
    usImage a, b;
    a.Init(4, 3);
    for (int i = 0; i < a.NPixels; i++) a.Pixels[i] = static_cast<unsigned short>(i * 7);
    a.ExposureMs = 500;
    b.ExposureMs = 20;
    b.Init(1, 1);
    b.Subframe = wxRect(0, 0, 1, 1);
    ASSERT_FALSE(b.CloneFrom(a));
    EXPECT_EQ(b.Size, a.Size);
    // The last of the 12 pixels, 11 * 7 = 77, shows that the 1 x 1 target grew to the size of the
    // source.
    EXPECT_EQ(b.Pixels[11], 77);
    EXPECT_EQ(b.ExposureMs, 20);
    EXPECT_TRUE(b.Subframe.IsEmpty());

    usImage c;
    c.Init(4, 3);
    unsigned short* pa = a.Pixels;
    c.Exchange(a);
    // Exchange hands over the buffer itself: c now has the pointer that a had.
    EXPECT_EQ(c.Pixels, pa);
}

TEST(usImage, DisplayImageLevelsAndGamma) {
    usImage img;
    img.Init(4, 1);
    img.Pixels[0] = 1000;
    img.Pixels[1] = 2000;
    img.Pixels[2] = 500;
    img.Pixels[3] = 0;
    wxImage* disp = nullptr;
    // A null pointer makes the call create the image. Later calls reuse it, and the test deletes
    // it at the end.
    img.ToDisplayImage(disp, 500, 2000, 1.0);
    ASSERT_TRUE(disp && disp->IsOk());
    // 255 * 1000 / 2000 is 127.5 and is cut to 127, not rounded up.
    EXPECT_EQ(disp->GetRed(0, 0), 127);
    EXPECT_EQ(disp->GetGreen(0, 0), 127);
    EXPECT_EQ(disp->GetBlue(0, 0), 127);
    EXPECT_EQ(disp->GetRed(1, 0), 255);
    EXPECT_EQ(disp->GetRed(2, 0), 63);  // black level ignored in linear mode

    wxImage* kept = disp;
    img.ToDisplayImage(disp, 500, 2000, 0.5);
    EXPECT_EQ(disp, kept);
    // With a gamma other than 1 the black level counts: (1000 - 500) / (2000 - 500) is 1/3, its
    // power 0.5 is 0.577, and 255 times that is 147.2.
    EXPECT_EQ(disp->GetRed(0, 0), 147);
    EXPECT_EQ(disp->GetRed(1, 0), 255);
    EXPECT_EQ(disp->GetRed(2, 0), 0);

    // A white level of 0 acts as 1, which avoids a division by zero: any nonzero pixel becomes 255
    // and 0 stays 0.
    img.ToDisplayImage(disp, 0, 0, 1.0);
    EXPECT_EQ(disp->GetRed(0, 0), 255);
    EXPECT_EQ(disp->GetRed(3, 0), 0);

    img.ToDisplayImage(disp, 3000, 2000, 0.5);  // black >= white: linear
    EXPECT_EQ(disp->GetRed(0, 0), 127);
    delete disp;
}

TEST(usImage, FromDisplayImageAndRotateRequantise) {
    wxImage src(3, 2);
    src.SetRGB(0, 0, 10, 200, 200);
    src.SetRGB(2, 1, 255, 0, 0);
    usImage img;
    EXPECT_FALSE(img.FromDisplayImage(&src));
    EXPECT_EQ(img.Size, wxSize(3, 2));
    // Only red is used: 10 * 256 = 2560, whatever green and blue hold. The brightest result is
    // therefore 255 * 256 = 65280 and not 65535.
    EXPECT_EQ(img.PixelAt(0, 0), 2560);
    EXPECT_EQ(img.PixelAt(2, 1), 65280);

    usImage frame;
    frame.Init(3, 2);
    Fill(frame, 0);
    frame.PixelAt(0, 0) = 1000;
    frame.PixelAt(1, 0) = 500;
    frame.PixelAt(0, 1) = 250;
    frame.ExposureMs = 700;
    // Even a turn by 0 degrees goes through 8 bits and changes the values. The brightest pixel,
    // 1000, becomes 255 and then 65280, and 500 becomes 127 and then 32512.
    EXPECT_FALSE(frame.RotateMirror(0.0, false));
    EXPECT_EQ(frame.PixelAt(0, 0), 65280);
    EXPECT_EQ(frame.PixelAt(1, 0), 127 * 256);
    EXPECT_EQ(frame.ExposureMs, 700);

    EXPECT_TRUE(frame.Subframe.IsEmpty());

    usImage mirrored;
    mirrored.Init(3, 2);
    Fill(mirrored, 0);
    mirrored.PixelAt(0, 0) = 1000;
    EXPECT_FALSE(mirrored.RotateMirror(0.0, true));
    EXPECT_EQ(mirrored.PixelAt(0, 1), 65280);  // rows reversed
    EXPECT_EQ(mirrored.PixelAt(0, 0), 0);

    // A null source is reported as a failure and also empties the frame, which held six pixels.
    EXPECT_TRUE(img.FromDisplayImage(nullptr));
    EXPECT_EQ(img.NPixels, 0);
}

// At gamma 1, or with the black level not below the white one, every entry of
// the table is the whole-number quotient floor(255 * min(d, w) / w): checked
// for every value at white levels around the ends of the range, powers of two
// and a seeded sample, each with black levels below, at and above it.
TEST(usImage, LinearDisplayTablesAreTheWholeNumberQuotient) {
    // 0 means that no linear table applies: here because gamma counts, and in the next two because
    // the white level is above 65535.
    EXPECT_EQ(usImage::LinearDisplayWhite(1000, 3500, 0.4), 0);
    EXPECT_EQ(usImage::LinearDisplayWhite(-20, 70000, 1.0), 0);
    EXPECT_EQ(usImage::LinearDisplayWhite(0, 65536, 1.0), 0);
    // White levels below 1 are raised to 1, so the result can serve as a divisor.
    EXPECT_EQ(usImage::LinearDisplayWhite(0, 0, 1.0), 1);
    EXPECT_EQ(usImage::LinearDisplayWhite(500, -7, 0.4), 1);
    EXPECT_EQ(usImage::LinearDisplayWhite(3500, 1000, 0.4), 1000);
    EXPECT_EQ(usImage::LinearDisplayWhite(1000, 1000, 2.2), 1000);
    std::vector<int> whites = {-5,   0,    1,    2,    3,     254,   255,   256,   257,
                               1000, 3500, 4095, 4096, 32767, 32768, 40000, 65534, 65535};
    // The fixed seed makes a failure repeat with the same levels on the same standard library.
    std::mt19937 gen(20261227);
    std::uniform_int_distribution<int> level(1, 65535);
    for (int i = 0; i < 300; i++) whites.push_back(level(gen));
    std::vector<unsigned char> table(65536);
    for (int white : whites)
        for (int k = 0; k < 4; k++) {
            // k = 0 and 1 are linear through gamma 1. For k = 2 and 3 black is at or above white,
            // so the other gammas must have no effect.
            const int black = k == 0 ? 0 : white + (k == 1 ? -1200 : k == 2 ? 0 : 500);
            const double gamma = k < 2 ? 1.0 : k == 2 ? 0.4 : 2.2;
            const int w = usImage::LinearDisplayWhite(black, white, gamma);
            ASSERT_EQ(w, std::max(1, white)) << black << " " << white << " " << gamma;
            usImage::DisplayTable(black, white, gamma, table.data());
            int mismatches = 0;
            // Counts mismatches to avoid 65536 assertions per table. With w = 3 the entries run 0,
            // 85, 170 and then 255 throughout. The largest product, 255 * 65535, fits into an int.
            for (int d = 0; d < 65536; d++) mismatches += table[d] != 255 * std::min(d, w) / w;
            ASSERT_EQ(mismatches, 0) << black << " " << white << " " << gamma;
        }
}

// Large frames convert through a table of every value; it gives the bytes
// that the value-by-value conversion of a small frame gives.
TEST(usImage, DisplayTableMatchesValueByValue) {
    usImage big;
    ASSERT_FALSE(big.Init(257, 256));  // more pixels than 16-bit values
    // The factor is odd, so the first 65536 pixels take every 16-bit value exactly once, in
    // scattered order.
    for (int i = 0; i < big.NPixels; i++) big.Pixels[i] = static_cast<unsigned short>((i * 40503u) & 0xFFFF);
    usImage one;
    ASSERT_FALSE(one.Init(1, 1));
    struct {
        int black, white;
        // The last set has black equal to white, so it takes the linear way in spite of its gamma.
        double gamma;
    } levels[] = {{1200, 5000, 1.0}, {1200, 5000, 0.4}, {0, 65535, 2.2}, {300, 300, 0.5}};
    for (const auto& l : levels) {
        wxImage* disp = nullptr;
        wxImage* single = nullptr;
        big.ToDisplayImage(disp, l.black, l.white, l.gamma);
        for (int i = 0; i < big.NPixels; i += 7) {
            one.Pixels[0] = big.Pixels[i];
            one.ToDisplayImage(single, l.black, l.white, l.gamma);
            // A wxImage stores three bytes a pixel, so 3 * i is the red byte of pixel i.
            ASSERT_EQ(disp->GetData()[3 * i], single->GetData()[0]) << big.Pixels[i] << " gamma " << l.gamma;
        }
        delete disp;
        delete single;
    }
}
