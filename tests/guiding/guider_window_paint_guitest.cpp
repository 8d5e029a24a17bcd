/*
 * Paints a whole guider, fed with synthetic star frames, into a bitmap and checks the pixels, the
 * star images written to the log folder and the handling of clicks. The order of calls matters: a
 * frame is fed first, Paint then fixes the display scale and window size, and clicks are
 * interpreted by those values. Star images are also written during Paint, so the logging tests
 * select a star, switch logging on and paint before they look for files. Expected positions can be
 * read directly as frame coordinates in the tests that use 640x480 frames, since these are shown
 * at scale 1.0.
 */
#include <fitsio.h>
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/dir.h>
#include <wx/image.h>

#include "core/debuglog.h"

#include "guiding/guider_display.h"
#include "guiding/guider_image_log.h"
#include "guiding/guider_window_paint.h"
#include "guider_fixture.h"

namespace vez::test {
namespace {

// The guider at the guide window's size, painted into a bitmap.
class GuiderPaintTest : public GuiderTest {
protected:
    void SetUp() override {
        GuiderTest::SetUp();
        m_guider->SetSize(0, 0, 640, 512);
        m_rec.fullSize = wxSize(640, 480);
    }
    wxImage Paint() {
        wxBitmap target(640, 512, 24);
        {
            // The inner block ends the life of the context before the conversion, so the bitmap is
            // no longer selected when its pixels are read.
            wxMemoryDC dc(target);
            PaintGuiderWindow(*m_guider, dc);
        }
        return target.ConvertToImage();
    }
    void BigFrame(double x, double y) {
        usImage* frame = StarFrame(x, y, 3000.0, 640, 480);
        frame->ComputeStats();
        m_guider->UpdateGuideState(frame, false);
    }
    // Frames with the star at (x, y) and a click there: the star is selected.
    void SelectAt(double x, double y) {
        BigFrame(x, y);
        // SelectStarAndLock returns false on success. It needs a frame to find the star in, hence
        // the frame before it; the frame after it brings the guider to the selected state.
        ASSERT_FALSE(m_guider->SelectStarAndLock(GuidePoint(x, y)));
        BigFrame(x, y);
        ASSERT_EQ(STATE_SELECTED, m_guider->CurrentState());
    }
    // Logs star images in the given format from frame number 5 on.
    void LogImages(int format) {
        m_rec.loggingImages = true;
        m_rec.loggedImageFormat = format;
        m_rec.frame = 5;
    }
    static wxColour At(const wxImage& img, int x, int y) {
        return wxColour(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y));
    }
    wxArrayString LoggedStars(const wxString& pattern) {
        wxArrayString files;
        // With wxDIR_FILES alone the search doesn't descend into subfolders, so just the files
        // lying directly in the log folder are counted.
        wxDir::GetAllFiles(gDebugLog.LogFolder(), &files, pattern, wxDIR_FILES);
        return files;
    }
};

TEST_F(GuiderPaintTest, AnInvalidOverlayModeFallsBackToNone) {
    BigFrame(200.0, 150.0);
    wxImage plain = Paint();
    ASSERT_FALSE(m_guider->ChooseOverlay(OVERLAY_GRID_COARSE));
    EXPECT_EQ(At(Paint(), 40, 301), wxColour(200, 50, 50));
    // Here true reports the error. The grid chosen before must be gone as well, so the fallback is
    // to no overlay and not to the previous one.
    EXPECT_TRUE(m_guider->ChooseOverlay(5));
    EXPECT_NE(DebugLogText().find("guider:"), std::string::npos);
    EXPECT_NE(DebugLogText().find("invalid overlayMode"), std::string::npos);
    wxImage after = Paint();
    // The sizes are compared first so that the memory comparison, at three bytes per pixel, stays
    // inside both buffers.
    ASSERT_EQ(after.GetSize(), plain.GetSize());
    EXPECT_EQ(0, memcmp(after.GetData(), plain.GetData(), 640 * 512 * 3));
}

TEST_F(GuiderPaintTest, ThePaintSetsTheScaleAndTheWindowSize) {
    m_guider->UpdateGuideState(EmptyFrame(1280, 1024), false);
    Paint();
    EXPECT_DOUBLE_EQ(m_guider->DisplayScale(), 0.5);
    EXPECT_EQ(gGuideWindowWidth, 640);
    EXPECT_EQ(gGuideWindowHeight, 512);
    m_guider->UpdateGuideState(EmptyFrame(320, 240), false);
    Paint();
    // The smaller ratio wins: 640 / 320 = 2.0 against 512 / 240 = 2.13, so the frame is enlarged
    // until its width fills the window.
    EXPECT_DOUBLE_EQ(m_guider->DisplayScale(), 2.0);
    m_guider->UpdateGuideState(EmptyFrame(640, 480), false);
    wxImage img = Paint();
    EXPECT_DOUBLE_EQ(m_guider->DisplayScale(), 1.0);
    EXPECT_EQ(At(img, 100, 500), *wxBLACK);
}

// In the guiding state, with a star, a lock position and a bookmark.
TEST_F(GuiderPaintTest, WhileGuidingTheLockCrossAndSearchBoxAreDrawn) {
    // With the mount calibrated beforehand, the single frame after BeginGuidingSequence is enough
    // to reach the guiding state.
    m_mount.Calibrate(0.0, M_PI / 2, 0.01, 0.01);
    SelectAt(300.0, 200.0);
    m_guider->BeginGuidingSequence();
    BigFrame(300.0, 200.0);
    ASSERT_EQ(STATE_GUIDING_ACTIVE, m_guider->CurrentState());
    m_guider->AddLockPosBookmark();
    const GuidePoint lock = m_guider->GetLockPosition();
    const GuidePoint star = m_guider->CurrentPosition();
    wxImage img = Paint();
    const int lx = static_cast<int>(lock.X), ly = static_cast<int>(lock.Y);
    EXPECT_EQ(At(img, 5, ly), wxColour(0, 255, 0));
    EXPECT_EQ(At(img, lx, 470), wxColour(0, 255, 0));
    // The box reaches 15 pixels to either side of the centre pixel, which makes 31. Its last
    // column and row are therefore at offset 30, where the checks below look for the right and
    // bottom edges.
    const wxRect box(static_cast<int>(star.X - 15), static_cast<int>(star.Y - 15), 31, 31);
    EXPECT_EQ(At(img, box.x, box.y + 3), wxColour(32, 196, 32));
    EXPECT_EQ(At(img, box.x + 30, box.y + 27), wxColour(32, 196, 32));
    EXPECT_EQ(At(img, box.x + 3, box.y + 30), wxColour(32, 196, 32));
    EXPECT_EQ(At(img, 100, 500), *wxBLACK);  // below the 480 frame rows
}

TEST_F(GuiderPaintTest, TwoRepaintsOfOneFrameLogOneJpeg) {
    SelectAt(300.0, 200.0);
    LogImages(LIF_HI_Q_JPEG);
    Paint();
    // No new frame has arrived since the first paint, so this one must not write a second file.
    Paint();
    wxArrayString files = LoggedStars("VEZ_GuideStar_*.jpg");
    ASSERT_EQ(1u, files.size());
    wxImage picture(files[0], wxBITMAP_TYPE_JPEG);
    EXPECT_EQ(picture.GetSize(), wxSize(60, 60));
    // the star in the middle, and the dotted green cross through the lock position
    EXPECT_GT(picture.GetRed(31, 31), 100);
    EXPECT_LT(picture.GetRed(10, 10), 40);
    int green = 0;
    for (int y = 0; y < 60; y++)
        for (int x = 0; x < 60; x++) green += picture.GetGreen(x, y) - picture.GetRed(x, y) > 50;
    EXPECT_GT(green, 10);
}

TEST_F(GuiderPaintTest, TheFitsVariantWritesTheStarBoxWithItsKeys) {
    // The star stands so near the right edge that a centred 60-pixel box would run past column
    // 640. It is shifted to begin at 640 - 60 = 580 and keeps its full size.
    SelectAt(620.0, 200.0);
    LogImages(LIF_RAW_FITS);
    Paint();
    wxArrayString files = LoggedStars("VEZ_GuideStar_*.fit");
    ASSERT_EQ(1u, files.size());
    fitsfile* f = nullptr;
    int status = 0;
    ASSERT_EQ(0, fits_open_diskfile(&f, files[0].utf8_str(), READONLY, &status));
    int bitpix = 0, naxis = 0;
    long axes[2] = {0, 0};
    fits_get_img_param(f, 2, &bitpix, &naxis, axes, &status);
    // FITS has no unsigned 16-bit type and stores such data as signed values with an offset. This
    // call takes the offset into account and overwrites the plain stored type read above.
    fits_get_img_equivtype(f, &bitpix, &status);
    EXPECT_EQ(USHORT_IMG, bitpix);
    EXPECT_EQ(60, axes[0]);
    EXPECT_EQ(60, axes[1]);
    char value[FLEN_VALUE];
    for (const char* key : {"DATE", "DATE-OBS", "EXPOSURE", "XBINNING", "YBINNING", "XORGSUB", "YORGSUB"}) {
        // CFITSIO calls do nothing when handed a status that is already an error. A fresh status
        // per key keeps one missing key from failing the ones after it.
        int s = 0;
        fits_read_keyword(f, const_cast<char*>(key), value, nullptr, &s);
        EXPECT_EQ(0, s) << key;
    }
    long xorg = -1;
    fits_read_key(f, TLONG, "XORGSUB", &xorg, nullptr, &status);
    EXPECT_EQ(580, xorg);  // moved inside the 640-wide frame
    fits_close_file(f, &status);
}

TEST_F(GuiderPaintTest, ClicksOutsideTheMarginAreSkippedAndCtrlClicksToggleBookmarks) {
    BigFrame(300.0, 200.0);
    Paint();  // the window size and the scale of the clicks
    ASSERT_EQ(gGuideWindowWidth, 640);
    // The limit itself is outside: a click at 15 is refused, just as one whose distance to the far
    // edge is exactly 15.
    EXPECT_FALSE(m_guider->HandleLeftClick(15, 200, false, false));
    EXPECT_NE(DebugLogText().find("Skipping event because click outside of search region"), std::string::npos);
    EXPECT_FALSE(m_guider->HandleLeftClick(300, 497, false, false));  // 497 + 15 = 512
    EXPECT_EQ(STATE_LOOKING, m_guider->CurrentState());
    EXPECT_TRUE(m_guider->HandleLeftClick(300, 200, false, false));
    EXPECT_EQ(STATE_SELECTED, m_guider->CurrentState());

    EXPECT_TRUE(m_guider->HandleLeftClick(100, 100, true, false));
    EXPECT_TRUE(m_guider->HandleLeftClick(5, 5, true, false));  // bookmarks have no margin
    ASSERT_EQ(2u, m_guider->Bookmarks().size());
    // The click is 6 pixels off on each axis, about 8.5 in a straight line, and still hits the
    // bookmark at (100, 100). It removes that one and adds none.
    EXPECT_TRUE(m_guider->HandleLeftClick(106, 94, true, false));  // within 6 pixels: removed
    ASSERT_EQ(1u, m_guider->Bookmarks().size());
    EXPECT_DOUBLE_EQ(5.0, m_guider->Bookmarks()[0].x);
    EXPECT_TRUE(m_guider->BookmarksShown());
    EXPECT_TRUE(m_rec.bookmarksMenu);
    const wxImage img = Paint();
    // The clicks that toggled bookmarks left the selected star alone.
    EXPECT_EQ(STATE_SELECTED, m_guider->CurrentState());
    const GuidePoint star = m_guider->CurrentPosition();
    // The search box has a different colour here from the (32, 196, 32) used while guiding.
    EXPECT_EQ(At(img, static_cast<int>(star.X - 15), static_cast<int>(star.Y)), wxColour(100, 255, 90));
}

}  // namespace
}  // namespace vez::test
