/*
 * Drives the drawing routines of the guide window straight onto an in-memory bitmap and checks the
 * result pixel by pixel. DrawFrame builds a uniform grey frame, scales it to the window, paints it
 * and then lays the marks over it; Pixels copies the target out as an image that At and Near
 * inspect. The fixture's two device contexts and the shown bitmap persist between draws within a
 * test, so StarPicture can work on what DrawFrame left behind. A test that needs a search box or
 * bookmarks draws them after DrawFrame, at the scale it returned.
 */
#include <cstdlib>
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include "core/usimage.h"
#include "guiding/defect_map.h"
#include "guiding/guider_display.h"
#include "guiding/guider_paint.h"
#include "support/test_env.h"

namespace {

// A 1280x1024 frame fits this size exactly at scale 0.5, while a 640x480 frame fits at 1.0 and
// leaves 32 uncovered rows at the bottom.
const wxSize kWindow(640, 512);

// A drawing target the size of the guide window, pre-filled white so that
// the black canvas shows.
class PaintTest : public ::testing::Test {
protected:
    PaintTest() : m_target(kWindow.x, kWindow.y, 24) {
        m_dc.SelectObject(m_target);
        m_dc.SetBackground(*wxWHITE_BRUSH);
        m_dc.Clear();
    }
    // Members are destroyed in reverse order, so m_shown goes before m_memDC. Deselecting first
    // ensures that no context still holds a bitmap when that bitmap dies.
    ~PaintTest() override {
        m_memDC.SelectObject(wxNullBitmap);
        m_dc.SelectObject(wxNullBitmap);
    }
    // Draws a grey frame of the given size the way the window does.
    double DrawFrame(const wxSize& frameSize, int value, FrameDrawing d) {
        usImage frame;
        frame.Init(frameSize);
        for (int i = 0; i < frame.NPixels; i++) frame.Pixels[i] = static_cast<unsigned short>(value);
        // With a stretch of 0 to 255 and a gamma of 1.0 a pixel value comes out as the same grey
        // level, so 100 in the frame is expected as (100, 100, 100).
        frame.FiltMin = 0;
        frame.FiltMax = 255;
        wxImage* raw = nullptr;
        wxImage* image = nullptr;
        // The parameter d is a copy, so the scale set here reaches the marks but not the caller's
        // object; the caller gets it as the return value.
        d.scale = BuildDisplayImage(frame, 1.0, kWindow, false, raw, image);
        DrawDisplayImage(m_dc, m_memDC, *image, kWindow, &m_shown);
        DrawFrameMarks(m_dc, d, image->GetSize());
        m_imageSize = image->GetSize();
        // Both images belong to the caller of BuildDisplayImage. They are released after the last
        // use, which is why the size is kept in a member first.
        delete image;
        delete raw;
        return d.scale;
    }
    wxImage Pixels() {
        // The bitmap is taken out of the context while it is converted and put back afterwards, so
        // a test can go on drawing after reading the pixels.
        m_dc.SelectObject(wxNullBitmap);
        wxImage img = m_target.ConvertToImage();
        m_dc.SelectObject(m_target);
        return img;
    }
    // Circles are anti-aliased: a pixel counts when it is mostly the colour.
    static bool Near(const wxImage& img, int x, int y, const wxColour& c) {
        // Each channel may differ by up to 99: for magenta (255, 0, 255), a pixel of (156, 99,
        // 156) still counts and (155, 0, 255) does not.
        return std::abs(img.GetRed(x, y) - c.Red()) < 100 && std::abs(img.GetGreen(x, y) - c.Green()) < 100 &&
               std::abs(img.GetBlue(x, y) - c.Blue()) < 100;
    }
    static wxColour At(const wxImage& img, int x, int y) {
        return wxColour(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y));
    }

    wxBitmap m_target;
    wxMemoryDC m_dc;
    wxMemoryDC m_memDC;
    wxBitmap m_shown;
    wxSize m_imageSize;
};

TEST_F(PaintTest, AFrameSmallerThanTheWindowIsShownOneToOneOverBlack) {
    EXPECT_DOUBLE_EQ(DrawFrame(wxSize(640, 480), 100, FrameDrawing()), 1.0);
    wxImage img = Pixels();
    EXPECT_EQ(At(img, 10, 10), wxColour(100, 100, 100));
    EXPECT_EQ(At(img, 639, 479), wxColour(100, 100, 100));
    EXPECT_EQ(At(img, 10, 480), *wxBLACK);
    EXPECT_EQ(At(img, 639, 511), *wxBLACK);
}

TEST_F(PaintTest, TheCoarseGridCrossesEveryFortiethColumn) {
    FrameDrawing d;
    d.overlayMode = OVERLAY_GRID_COARSE;
    DrawFrame(wxSize(640, 480), 0, d);
    wxImage img = Pixels();
    const wxColour grid(200, 50, 50);
    std::vector<int> columns;
    // Row 301 lies between the horizontal lines at 280 and 320, so a grid pixel found here can
    // come only from a vertical line.
    for (int x = 0; x < 640; x++)
        if (At(img, x, 301) == grid) columns.push_back(x);
    // Lines stand at 40, 80 and so on to 600. Column 0 has none and 640 is outside the window,
    // which leaves 15 and not 16.
    ASSERT_EQ(columns.size(), 15u);
    for (size_t i = 0; i < columns.size(); i++) EXPECT_EQ(columns[i], 40 * static_cast<int>(i + 1));
    EXPECT_EQ(At(img, 41, 300), *wxBLACK);
    EXPECT_EQ(At(img, 41, 280), grid);  // a horizontal line
}

TEST_F(PaintTest, NoOverlayDrawsNothingOverTheFrame) {
    DrawFrame(wxSize(640, 480), 60, FrameDrawing());
    wxImage img = Pixels();
    // The sampling stops at row 480 because the canvas below the frame is black, not grey.
    for (int y = 0; y < 480; y += 7)
        for (int x = 0; x < 640; x += 5) ASSERT_EQ(At(img, x, y), wxColour(60, 60, 60)) << x << "," << y;
}

TEST_F(PaintTest, ThePolarCircleNeedsARadiusAndAValidCentre) {
    const wxColour magenta(255, 0, 255);
    auto countMagenta = [&](const FrameDrawing& d) {
        // A fresh frame is painted on each call and covers the marks of the call before, so the
        // counts don't add up across calls.
        DrawFrame(wxSize(640, 480), 0, d);
        wxImage img = Pixels();
        int n = 0;
        for (int y = 0; y < 512; y++)
            for (int x = 0; x < 640; x++) n += Near(img, x, y, magenta);
        return n;
    };
    FrameDrawing d;
    d.polarCorrection = 1.5;  // solid
    d.polarCentre = GuidePoint(320, 240);
    d.polarRadius = 0.0;
    EXPECT_EQ(countMagenta(d), 0);
    // Now the radius is usable but a default GuidePoint is not valid, so each condition is tested
    // while the other one holds.
    d.polarRadius = 40.0;
    d.polarCentre = GuidePoint();
    EXPECT_EQ(countMagenta(d), 0);
    d.polarCentre = GuidePoint(320, 240);
    // The radius is 40 * 1.5 = 60 and the outline about 377 pixels long, so a limit of 100 leaves
    // ample room for pixels lost to anti-aliasing.
    EXPECT_GT(countMagenta(d), 100);  // radius 60
    wxImage img = Pixels();
    // The centre stays black, so the circle is an outline without a fill.
    EXPECT_EQ(At(img, 320, 240), *wxBLACK);
}

TEST_F(PaintTest, DefectPixelsAreDrawnAtTheirScaledPlace) {
    DefectMap defects;
    defects.push_back(wxPoint(100, 200));
    defects.push_back(wxPoint(1001, 33));
    FrameDrawing d;
    d.defects = &defects;
    DrawFrame(wxSize(1280, 1024), 0, d);
    wxImage img = Pixels();
    EXPECT_EQ(At(img, 50, 100), *wxRED);
    // At scale 0.5 the point (1001, 33) becomes (500.5, 16.5), and the fraction is dropped rather
    // than rounded up.
    EXPECT_EQ(At(img, 500, 16), *wxRED);
    EXPECT_EQ(At(img, 51, 100), *wxBLACK);
}

// The guiding state: a frame with a star, the lock position and a bookmark.
TEST_F(PaintTest, WhileGuidingTheLockCrossAndSearchBoxAreWhereExpected) {
    FrameDrawing d;
    d.lockStyle = LockCrossStyle::Calibrated;
    d.lock = GuidePoint(401.0, 301.0);
    d.star = GuidePoint(405.0, 297.0);
    double scale = DrawFrame(wxSize(1280, 1024), 40, d);
    ASSERT_DOUBLE_EQ(scale, 0.5);
    DrawBookmarks(m_dc, {wxRealPoint(200.0, 200.0)}, scale);
    DrawSearchBox(m_dc, SearchBoxStyle::Green, d.star, 15, scale);
    wxImage img = Pixels();
    const wxColour cross(0, 255, 0), box(32, 196, 32), bookmark(0, 255, 255);
    EXPECT_EQ(At(img, 5, 150), cross);  // horizontal line at 301 * 0.5
    EXPECT_EQ(At(img, 630, 150), cross);
    EXPECT_EQ(At(img, 200, 10), cross);  // vertical line at 401 * 0.5
    EXPECT_EQ(At(img, 200, 500), cross);
    EXPECT_EQ(At(img, 10, 10), wxColour(40, 40, 40));
    // box: left top ((405 - 15) / 2, (297 - 15) / 2) = (195, 141), side floor(31 / 2 + 0.5) = 16
    EXPECT_EQ(At(img, 195, 145), box);
    // A side of 16 pixels starting at 195 ends at 210, and one starting at 141 ends at 156.
    EXPECT_EQ(At(img, 210, 145), box);
    EXPECT_EQ(At(img, 205, 141), box);
    EXPECT_EQ(At(img, 205, 156), box);
    EXPECT_EQ(At(img, 205, 145), wxColour(40, 40, 40));
    // radius 12 around (100, 100)
    EXPECT_TRUE(Near(img, 112, 100, bookmark) || Near(img, 111, 100, bookmark));
    EXPECT_TRUE(Near(img, 100, 88, bookmark) || Near(img, 100, 89, bookmark));
}

TEST_F(PaintTest, TheStarPictureIsSixtySquareAndBlackBeyondTheEdge) {
    FrameDrawing d;
    DrawFrame(wxSize(640, 480), 200, d);
    wxImage picture = StarPicture(m_memDC, GuidePoint(300.0, 200.0), GuidePoint(10.0, 12.0), 1.0, kWindow);
    ASSERT_EQ(picture.GetSize(), wxSize(60, 60));
    EXPECT_EQ(At(picture, 5, 5), *wxBLACK);                   // left of and above the frame
    EXPECT_EQ(At(picture, 40, 40), wxColour(200, 200, 200));  // frame pixel (30, 32)
    // the lock cross went into the shown bitmap, not into the window
    wxBitmap drawn = m_memDC.GetSelectedBitmap();
    // The copy in drawn keeps the bitmap data reachable after the context lets go of it, so it can
    // be converted.
    m_memDC.SelectObject(wxNullBitmap);
    wxImage shown = drawn.ConvertToImage();
    EXPECT_EQ(At(Pixels(), 300, 5), wxColour(200, 200, 200));
    int green = 0;
    for (int y = 0; y < 480; y++) green += Near(shown, 300, y, wxColour(0, 255, 0));
    EXPECT_GT(green, 100);
}

TEST_F(PaintTest, TheRaDecOverlayNeedsAMountAndMarksTheAxesAtTheStar) {
    // The log has to be running before the frame is drawn, or the message searched for below would
    // not be found.
    vez::test::StartDebugLog();
    FrameDrawing d;
    d.overlayMode = OVERLAY_RADEC;
    d.star = GuidePoint(320.0, 240.0);
    d.raColour = wxColour(100, 100, 255);
    d.decColour = wxColour(255, 0, 0);
    DrawFrame(wxSize(640, 480), 0, d);
    EXPECT_NE(vez::test::DebugLogText().find("No mount specified for View/RA_Dec overlay"), std::string::npos);
    wxImage img = Pixels();
    for (int x = 0; x < 640; x += 3) ASSERT_EQ(At(img, x, 240), *wxBLACK) << x;

    d.haveMount = true;
    // Angle 0 points along +x and a quarter turn along +y, which is down in the image. The loop
    // below therefore looks right of the star for one colour and beneath it for the other.
    d.raAngle = 0.0;
    d.decAngle = M_PI / 2;
    DrawFrame(wxSize(640, 480), 0, d);
    img = Pixels();
    int ra = 0, dec = 0;
    for (int k = 1; k <= 14; k++) {
        // Anti-aliasing may put the line on either of two neighbouring pixels, so a step counts
        // when one of them matches.
        ra += Near(img, 320 + k, 240, d.raColour) || Near(img, 320 + k, 241, d.raColour);
        dec += Near(img, 320, 240 + k, d.decColour) || Near(img, 321, 240 + k, d.decColour);
    }
    EXPECT_GT(ra, 3);
    EXPECT_GT(dec, 3);
}

}  // namespace
