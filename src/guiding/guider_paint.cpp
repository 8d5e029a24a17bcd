/*
 * Paints the guide window: the frame, the marks over it, and the small star picture cut out of the
 * shown frame. The positions of most shapes come from the overlay geometry functions, while the
 * code here chooses pens, brushes and drawing order. DrawDisplayImage leaves its bitmap selected
 * in the memory DC, and StarPicture reads from that selection, so it has to run afterwards. The
 * marks go to the DC that the caller passes, and later ones cover earlier ones.
 */
#include "guiding/guider_paint.h"

#include <memory>
#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/image.h>

#include "core/debuglog.h"
#include "guiding/defect_map.h"
#include "guiding/guider_display.h"
#include "guiding/guider_overlay.h"

namespace {

const wxColour kOverlayColour(200, 50, 50);
const wxColour kDefectColour(255, 0, 0);
const wxColour kCalibratingCross(255, 255, 0);
const wxColour kGuidingCross(0, 255, 0);
const wxColour kPolarColour(255, 0, 255);
const wxColour kBookmarkColour(0, 255, 255);
const wxColour kSelectedBox(100, 255, 90);
const wxColour kGreenBox(32, 196, 32);
const wxColour kLostBox(230, 130, 30);

void DrawLines(wxDC& dc, const std::vector<OverlayLine>& lines) {
    for (const OverlayLine& l : lines) dc.DrawLine(l.from, l.to);
}

void DrawCircles(wxDC& dc, const std::vector<OverlayCircle>& circles) {
    for (const OverlayCircle& c : circles) dc.DrawCircle(c.centre, c.radius);
}

// Goes through a graphics context because the end points are real numbers, which wxDC does not
// take. When none can be created for this kind of DC, the lines are left out and the rest of the
// painting goes on.
void DrawAxisFamily(wxDC& dc, double angle, const wxSize& image, const wxColour& colour) {
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::CreateFromUnknownDC(dc));
    if (!gc) return;
    gc->SetPen(wxPen(colour, 1, wxPENSTYLE_DOT));
    for (const OverlayRealLine& l : AxisLineFamily(angle, image)) gc->StrokeLine(l.from.x, l.from.y, l.to.x, l.to.y);
}

void DrawOverlay(wxDC& dc, const FrameDrawing& d, const wxSize& image) {
    switch (d.overlayMode) {
        case OVERLAY_BULLSEYE: {
            dc.SetPen(wxPen(kOverlayColour, 1));
            std::vector<OverlayCircle> circles;
            std::vector<OverlayLine> lines;
            BullseyeOverlay(image, &circles, &lines);
            DrawCircles(dc, circles);
            DrawLines(dc, lines);
            break;
        }
        case OVERLAY_GRID_FINE:
        case OVERLAY_GRID_COARSE:
            dc.SetPen(wxPen(kOverlayColour, 1));
            DrawLines(dc, GridOverlay(d.overlayMode, image));
            break;
        case OVERLAY_RADEC: {
            // Without a mount the axis angles are not used, and a log line takes the place of the
            // drawing.
            if (!d.haveMount) {
                gDebugLog.LogLine("No mount specified for View/RA_Dec overlay");
                break;
            }
            // AxisMark expects display coordinates, so the star position is scaled first.
            const double sx = d.star.X * d.scale, sy = d.star.Y * d.scale;
            dc.SetPen(wxPen(d.raColour, 2, wxPENSTYLE_DOT));
            OverlayLine ra = AxisMark(sx, sy, d.raAngle);
            dc.DrawLine(ra.from, ra.to);
            dc.SetPen(wxPen(d.decColour, 2, wxPENSTYLE_DOT));
            OverlayLine dec = AxisMark(sx, sy, d.decAngle);
            dc.DrawLine(dec.from, dec.to);
            DrawAxisFamily(dc, d.raAngle, image, d.raColour);
            DrawAxisFamily(dc, d.decAngle, image, d.decColour);
            break;
        }
        default:
            break;
    }
}

}  // namespace

void DrawDisplayImage(wxDC& dc, wxMemoryDC& memDC, const wxImage& displayImage, const wxSize& window,
                      wxBitmap* bitmap) {
    // A window can have a width or height of 0, for which no image can be created, so each side is
    // at least 1.
    const int w = std::max(1, window.GetWidth()), h = std::max(1, window.GetHeight());
    wxImage canvas;
    // An image that already fits the window is used as it is. Otherwise it is pasted at the top
    // left of a black canvas, which cuts off what is too large and leaves black what is not
    // covered.
    if (displayImage.IsOk() && displayImage.GetWidth() == w && displayImage.GetHeight() == h) {
        canvas = displayImage;
    } else {
        canvas.Create(w, h, true);  // black
        if (displayImage.IsOk()) canvas.Paste(displayImage, 0, 0);
    }
    // A bitmap must not be replaced while it is selected in a DC, so the old one is released
    // first.
    memDC.SelectObject(wxNullBitmap);
    *bitmap = wxBitmap(canvas);
    memDC.SelectObject(*bitmap);
    dc.Blit(0, 0, w, h, &memDC, 0, 0);
}

void DrawFrameMarks(wxDC& dc, const FrameDrawing& d, const wxSize& image) {
    // Keeps the circles hollow; with a filled brush the bullseye rings would hide the frame.
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    if (d.overlayMode != OVERLAY_NONE) DrawOverlay(dc, d, image);

    // The list is optional: a null pointer means no defects are drawn. Positions are truncated, so
    // at scale 0.5 the defects at x = 10 and x = 11 fall on the same display pixel 5.
    if (d.defects) {
        dc.SetPen(wxPen(kDefectColour, 1));
        for (const wxPoint& p : *d.defects)
            dc.DrawPoint(static_cast<int>(p.x * d.scale), static_cast<int>(p.y * d.scale));
    }

    if (d.lockStyle != LockCrossStyle::None) {
        if (d.lockStyle == LockCrossStyle::Calibrating)
            dc.SetPen(wxPen(kCalibratingCross, 1, wxPENSTYLE_DOT));
        else
            dc.SetPen(wxPen(kGuidingCross, 1));
        DrawLines(dc, LockCross(d.lock, d.scale, image));
    }

    OverlayCircle circle;
    // The circle is not initialised, so it may be read only after a true result. A correction of
    // exactly 1.0 is drawn dotted, another value solid.
    if (PolarAlignCircle(d.polarCentre, d.polarRadius, d.polarCorrection, d.scale, &circle)) {
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.SetPen(wxPen(kPolarColour, 1, d.polarCorrection == 1.0 ? wxPENSTYLE_DOT : wxPENSTYLE_SOLID));
        dc.DrawCircle(circle.centre, circle.radius);
    }
}

void DrawBookmarks(wxDC& dc, const std::vector<wxRealPoint>& bookmarks, double scale) {
    if (bookmarks.empty()) return;
    dc.SetPen(wxPen(kBookmarkColour, 1));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    for (const wxRealPoint& b : bookmarks) DrawCircles(dc, BookmarkCircles(b, scale));
}

// None returns before the DC is changed. A new style needs its own case, or the box would be drawn
// with whatever pen was last set.
void DrawSearchBox(wxDC& dc, SearchBoxStyle style, const GuidePoint& star, int searchRegion, double scale) {
    switch (style) {
        case SearchBoxStyle::None:
            return;
        case SearchBoxStyle::Selected:
            dc.SetPen(wxPen(kSelectedBox, 1));
            break;
        case SearchBoxStyle::Green:
            dc.SetPen(wxPen(kGreenBox, 1));
            break;
        case SearchBoxStyle::Lost:
            dc.SetPen(wxPen(kLostBox, 1, wxPENSTYLE_DOT));
            break;
    }
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(SearchBox(star, searchRegion, scale));
}

// Draws the lock cross into the bitmap held by the memory DC, where it stays until that bitmap is
// replaced, and then copies the surroundings of the star. The result is 60 x 60 in each case:
// parts beyond the bitmap stay black, and the whole picture is black when no bitmap is selected or
// the star's box lies outside it.
wxImage StarPicture(wxMemoryDC& memDC, const GuidePoint& lock, const GuidePoint& star, double scale,
                    const wxSize& window) {
    memDC.SetPen(wxPen(kGuidingCross, 1, wxPENSTYLE_DOT));
    DrawLines(memDC, LockCross(lock, scale, window));

    wxImage picture(kStarImageSide, kStarImageSide, true);
    const wxBitmap& shown = memDC.GetSelectedBitmap();
    if (!shown.IsOk()) return picture;
    wxRect source;
    wxPoint offset;
    StarImageCrop(star, scale, shown.GetSize(), &source, &offset);
    if (source.IsEmpty()) return picture;
    // the cross is in the DC; take the pixels back through a blit
    wxBitmap part(source.width, source.height);
    {
        // The inner scope ends this DC before the conversion below, since a bitmap should not be
        // read while it is still selected in a DC.
        wxMemoryDC partDC(part);
        partDC.Blit(0, 0, source.width, source.height, &memDC, source.x, source.y);
    }
    // The offset keeps the star at its usual place in the picture even when the crop was cut at an
    // edge.
    picture.Paste(part.ConvertToImage(), offset.x, offset.y);
    return picture;
}
