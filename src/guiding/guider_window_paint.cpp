/*
 * Turns the guider's state into one painted window. A paint event runs PaintGuiderWindow, which
 * first has PaintHelper build and draw the frame with its marks, then adds bookmarks and search
 * box, and last may log a star image. The memory DC carries the shown bitmap from the first step
 * to the last, so that order matters. The setters here only store values that the next paint
 * reads, and most of them force that paint at once.
 */
#include "guiding/guider_window_paint.h"

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include "core/debuglog.h"
#include "core/usimage.h"
#include "core/vez_clock.h"
#include "core/vez_error.h"
#include "guiding/guider_display.h"
#include "guiding/guider_image_log.h"
#include "guiding/guider_onestar.h"
#include "guiding/guider_services.h"
#include "mount/mount.h"

// The operations of the guider and of the single-star guider report under
// their own source names.
#define GUIDER_ERROR(reason) VezError::Make("Error thrown from ", "guider.cpp", __LINE__, (reason))
#define ONESTAR_ERROR(reason) VezError::Make("Error thrown from ", "guider_onestar.cpp", __LINE__, (reason))

// Depends on the numeric order of GUIDER_STATE: values below STATE_CAL_PRIMARY give no cross,
// those up to STATE_CAL_SECONDARY the calibrating one, and the rest the calibrated one. STATE_STOP
// is tested by name, so it gives no cross wherever it sits in that order.
LockCrossStyle LockCrossStyleFor(GUIDER_STATE state) {
    if (state < STATE_CAL_PRIMARY || state == STATE_STOP) return LockCrossStyle::None;
    if (state <= STATE_CAL_SECONDARY) return LockCrossStyle::Calibrating;
    return LockCrossStyle::Calibrated;
}

// During calibration starFound is ignored and the box stays green; in the selected, calibrated and
// guiding states a missing star gives the lost style.
SearchBoxStyle SearchBoxStyleFor(GUIDER_STATE state, bool starFound) {
    switch (state) {
        case STATE_SELECTED:
            return starFound ? SearchBoxStyle::Selected : SearchBoxStyle::Lost;
        case STATE_CAL_PRIMARY:
        case STATE_CAL_SECONDARY:
            return SearchBoxStyle::Green;
        case STATE_CALIBRATED:
        case STATE_GUIDING_ACTIVE:
            return starFound ? SearchBoxStyle::Green : SearchBoxStyle::Lost;
        default:
            return SearchBoxStyle::None;
    }
}

// The argument only feeds the log line; painting always uses m_pCurrentImage. Refresh() marks the
// window dirty and Update() paints it before this returns.
void Guider::UpdateImageDisplay(const usImage* pImage) {
    const usImage* img = pImage ? pImage : m_pCurrentImage;
    gDebugLog.LogLine("UpdateImageDisplay: Size=(%d,%d) min=%d, max=%d, FiltMin=%d, FiltMax=%d", img->Size.GetWidth(),
                      img->Size.GetHeight(), img->Min, img->Max, img->FiltMin, img->FiltMax);
    Refresh();
    Update();
}

// An invalid mode switches the overlay off and returns true; the window is repainted either way.
bool Guider::ChooseOverlay(int mode) {
    bool error = false;
    try {
        if (mode < OVERLAY_NONE || mode > OVERLAY_RADEC) throw GUIDER_ERROR("invalid overlayMode");
        m_overlayMode = mode;
    } catch (const VezError&) {
        m_overlayMode = OVERLAY_NONE;
        error = true;
    }
    Refresh();
    Update();
    return error;
}

// Keeps only the pointer and hands it to each later paint, so the map must stay alive until
// another pointer replaces it.
void Guider::SetDefectMapOverlay(const DefectMap* pDefectMap) {
    m_defectOverlay = pDefectMap;
    Refresh();
    Update();
}

// Does not repaint; the circle appears with the next paint.
void Guider::SetPolarAlignCircle(const GuidePoint& centre, double radius) {
    m_polarCircleCentre = centre;
    m_polarCircleRadius = radius;
}

bool Guider::PaintHelper(wxDC& dc, wxMemoryDC& memDC) {
    const wxSize window = GetClientSize();
    gGuideWindowWidth = window.GetWidth();
    gGuideWindowHeight = window.GetHeight();
    GuiderServices& gs = TheGuiderServices();

    // An empty current image leaves the last display image and scale in place. If there is none
    // yet, a black image of the window's size stands in, so the drawing below has an image to work
    // with.
    if (m_pCurrentImage->NPixels > 0)
        m_displayScale = BuildDisplayImage(*m_pCurrentImage, gs.DisplayGamma(), window, ScaleImageEnabled(),
                                           m_rawDisplayImage, m_displayImage);
    else if (!m_displayImage)
        m_displayImage = new wxImage(gGuideWindowWidth, gGuideWindowHeight, true);
    DrawDisplayImage(dc, memDC, *m_displayImage, window, &m_shownBitmap);

    FrameDrawing d;
    d.scale = m_displayScale;
    d.overlayMode = m_overlayMode;
    // An uncalibrated mount gets nominal axes at right angles, RA at 0 and Dec at pi/2. With
    // another overlay or no mount the FrameDrawing defaults remain.
    if (m_overlayMode == OVERLAY_RADEC && pMount) {
        d.haveMount = true;
        const bool calibrated = pMount->IsCalibrated();
        d.raAngle = calibrated ? pMount->GetXAngle() : 0.0;
        d.decAngle = calibrated ? pMount->GetYAngle() : M_PI / 2;
        d.raColour = gs.TraceColourRa();
        d.decColour = gs.TraceColourDec();
    }
    d.star = CurrentPosition();
    d.defects = m_defectOverlay;
    d.lockStyle = LockCrossStyleFor(CurrentState());
    d.lock = GetLockPosition();
    d.polarCentre = m_polarCircleCentre;
    d.polarRadius = m_polarCircleRadius;
    d.polarCorrection = m_polarCircleCorrection;
    DrawFrameMarks(dc, d, m_displayImage->GetSize());
    return false;
}

namespace {

// FITS logging returns before memDC is touched. The JPEG path needs the shown bitmap still
// selected there, because StarPicture draws its cross into it and cuts the picture from it.
void LogStarImage(GuiderOneStar& guider, wxMemoryDC& memDC, const wxSize& window) {
    GuiderServices& gs = TheGuiderServices();
    const int format = gs.LoggedImageFormat();
    if (format == LIF_RAW_FITS) {
        guider.SaveStarImageFits();
        return;
    }
    wxImage picture =
        StarPicture(memDC, guider.GetLockPosition(), guider.CurrentPosition(), guider.DisplayScale(), window);
    SaveStarImageJpeg(picture, StarImageFileName(gDebugLog.LogFolder(), TheClock().Now(), ".jpg"), format);
}

}  // namespace

void PaintGuiderWindow(GuiderOneStar& guider, wxDC& dc) {
    wxMemoryDC memDC;
    try {
        if (guider.PaintHelper(dc, memDC)) throw ONESTAR_ERROR("PaintHelper failed");
        const double scale = guider.DisplayScale();
        if (guider.BookmarksShown()) DrawBookmarks(dc, guider.Bookmarks(), scale);
        const GUIDER_STATE state = guider.CurrentState();
        DrawSearchBox(dc, SearchBoxStyleFor(state, guider.GuideStar().IsFound()), guider.CurrentPosition(),
                      guider.SearchRegion(), scale);
        GuiderServices& gs = TheGuiderServices();
        // TakeFrame is asked on each paint that gets this far, even with logging off, as the
        // logging flag is one of its arguments.
        if (guider.StarImages().TakeFrame(state >= STATE_SELECTED && state != STATE_STOP, gs.IsLoggingImages(),
                                          gs.FrameCounter()))
            LogStarImage(guider, memDC, guider.GetClientSize());
    } catch (const VezError&) {
    }
    // Reached after a caught error too. The bitmap is a guider member that outlives memDC, and
    // wxWidgets wants a bitmap released from one DC before it is selected into another.
    memDC.SelectObject(wxNullBitmap);
}

// The paint DC must exist for the whole handler; where it buffers, its destructor copies the
// finished picture to the window, which avoids flicker.
void GuiderOneStar::PaintWindow(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    PaintGuiderWindow(*this, dc);
}
