/*
 * Paints a star's brightness profile on the left and the guide image around the lock position on
 * the right. SetStarData copies the star's box into m_data and a click steps m_mode; both lead to
 * PaintTo, which has PlanProfilePaint turn the chosen profile into m_plan and then draws that
 * plan. The text widths measured in the constructor and the split made in PaintEnlargedView depend
 * on each other, so they must change together.
 */
#include "app/profile_window.h"

#include <algorithm>
#include <cmath>
#include <wx/dcbuffer.h>
#include <wx/image.h>

#include "app/myframe.h"
#include "core/window_pixels.h"
#include "guiding/guider.h"

wxBEGIN_EVENT_TABLE(ProfileWindow, wxWindow) EVT_PAINT(ProfileWindow::OnPaint)
    EVT_LEFT_DOWN(ProfileWindow::OnClickCycleMode) wxEND_EVENT_TABLE()

        ProfileWindow::ProfileWindow(wxWindow* pParent)
    : wxWindow(pParent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE, _("Profile")) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // The width at half maximum goes beside the widest mode name, and both
    // stay in the left half, clear of the enlarged view.
    int nameWidth = 0, textHeight = 0;
    for (const wxString& name : ModeNames()) {
        const wxSize extent = TextExtent(name, *wxSWISS_FONT);
        nameWidth = std::max(nameWidth, extent.x);
        textHeight = std::max(textHeight, extent.y);
    }
    // PaintTo draws the name at x = 5, and 10 pixels separate it from the width: a 60-pixel name
    // gives 5 + 60 + 10 = 75.
    m_fwhmX = std::max(50, 5 + nameWidth + 10);
    const int fwhmWidth = TextExtent(wxString::Format(_("FWHM: %.2f"), 99.99), *wxSWISS_FONT).x;
    // Solves left = (width - 15) / 2 of PaintEnlargedView for the width: m_fwhmX 75 and a 70-pixel
    // text give 2 x 150 + 15 = 315, so left is 150 and the text ends 5 pixels before it.
    SetMinSize(wxSize(2 * (m_fwhmX + fwhmWidth + 5) + 15, 5 * textHeight));
}

// The order must match the mode numbers of StarProfile::Profile, because m_mode indexes both.
std::array<wxString, 3> ProfileWindow::ModeNames() {
    return {_("Mid row"), _("Avg row"), _("Avg col")};
}

wxSize ProfileWindow::TextExtent(const wxString& text, const wxFont& font) const {
    int w = 0, h = 0;
    wxWindow::GetTextExtent(text, &w, &h, nullptr, nullptr, &font);
    return wxSize(w, h);
}

// The data is taken even while the pane is hidden, so that SetShown has the latest star to draw.
void ProfileWindow::SetStarData(const usImage& frame, double x, double y) {
    m_data.SetStarData(frame, x, y);
    if (m_visible) Refresh();
}

void ProfileWindow::SetShown(bool shown) {
    m_visible = shown;
    if (shown) Refresh();
}

void ProfileWindow::OnClickCycleMode(wxMouseEvent&) {
    m_mode = (m_mode + 1) % 3;
    Refresh();
}

void ProfileWindow::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    PaintTo(dc);
}

void ProfileWindow::PaintTo(wxDC& dc) {
    const wxSize size = GetClientSize();
    dc.SetBackground(wxBrush(wxColour(10, 30, 30)));
    dc.Clear();
    m_drewProfile = false;
    Guider* guider = pFrame ? pFrame->pGuider : nullptr;
    if (!guider || guider->CurrentState() == STATE_NONE) return;
    m_drewProfile = true;

    const wxPen redPen(wxColour(255, 0, 0), 1, wxPENSTYLE_SOLID);
    if (m_data.HasBox()) {
        PlanProfilePaint(size.x, size.y, m_data.Profile(m_mode), &m_plan);
    } else {
        // m_plan outlives the paint, so without this reset an earlier box's line and width would
        // be drawn again.
        m_plan.line = false;
        m_plan.width = 0.0;
    }
    if (m_plan.line) {
        dc.SetPen(redPen);
        dc.DrawLines(StarProfile::kSide, m_plan.points);
    }
    dc.SetTextForeground(wxColour(255, 0, 0));
    dc.SetFont(*wxSWISS_FONT);
    dc.DrawText(ModeNames()[m_mode], 5, size.y - 20);
    if (m_plan.width != 0.0) dc.DrawText(wxString::Format(_("FWHM: %.2f"), m_plan.width), m_fwhmX, size.y - 20);
    PaintEnlargedView(dc, size.x, size.y);
}

// PaintTo has already checked pFrame and its guider, which are used here without a test.
void ProfileWindow::PaintEnlargedView(wxDC& dc, int width, int height) {
    Guider* guider = pFrame->pGuider;
    const wxImage* image = guider->ScaledDisplayImage();
    if (!image || !image->IsOk()) return;
    const int left = (width - 15) / 2;
    int side = width - left - 5;
    if (side > height + 5) side = height - 5;
    if (side <= 0) return;
    const double scale = guider->DisplayScale();
    const GuidePoint& lock = guider->GetLockPosition();
    const wxRect region(vez::WindowPixel(std::floor(lock.X * scale + 0.5)) - 15,
                        vez::WindowPixel(std::floor(lock.Y * scale + 0.5)) - 15, 30, 30);
    // Only the part of the region inside the image is shown, at its place.
    const wxRect inside = region.Intersect(wxRect(image->GetSize()));
    if (!inside.IsEmpty()) {
        // With side 150 the zoom is 5: a region starting at x = -5 keeps 25 columns, drawn 125
        // pixels wide and 25 to the right of left.
        const double zoom = side / 30.0;
        const int w = static_cast<int>(inside.width * zoom + 0.5), h = static_cast<int>(inside.height * zoom + 0.5);
        if (w > 0 && h > 0) {
            wxImage part = image->GetSubImage(inside).Scale(w, h, wxIMAGE_QUALITY_HIGH);
            dc.DrawBitmap(wxBitmap(part), left + static_cast<int>((inside.x - region.x) * zoom),
                          static_cast<int>((inside.y - region.y) * zoom));
        }
    }
    dc.SetPen(wxPen(wxColour(0, 200, 0), 1, wxPENSTYLE_DOT));
    dc.DrawLine(left, side / 2, left + side, side / 2);
    dc.DrawLine(left + side / 2, 0, left + side / 2, side);

    const GuidePoint& star = guider->CurrentPosition();
    if (!lock.IsValid() || !star.IsValid()) return;
    const double dx = (lock.X - star.X) * scale, dy = (lock.Y - star.Y) * scale;
    // The lock position is at the cross-hair, so a star 2 scaled pixels to its right has dx = -2
    // and lands 10 + 1 pixels right of the centre at side 150.
    const double sx = (left + side / 2) - (side / 30.0) * dx + 1;
    const double sy = side / 2 - (side / 30.0) * dy + 1;
    if (sx < left) return;
    const int x = vez::WindowPixel(sx), y = vez::WindowPixel(sy);
    dc.SetPen(wxPen(wxColour(255, 0, 0), 1, wxPENSTYLE_SOLID));
    dc.DrawLine(x - 3, y, x + 3, y);
    dc.DrawLine(x, y - 3, x, y + 3);
}
