/*
 * Draws a flat button with a label and an arrow, and builds and shows the menus that go with it.
 * Pointer events only change the highlight flag and ask for a repaint; OnPaint then picks the ink
 * and one of two prepared arrow bitmaps. A release inside the button queues a click to the parent,
 * which can answer with ValuesMenu and PopupMenuBelow. Minimum size, label position and painting
 * share the same margins, so a change to one has to be made in the others.
 */
#include "app/options_button.h"

#include <algorithm>
#include <wx/bitmap.h>
#include <wx/dcbuffer.h>
#include <wx/image.h>
#include <wx/menu.h>

namespace {

const int kArrowWidth = 13;
const int kArrowHeight = 16;

// The 13 x 16 arrow: light grey with a downward triangle in rows 6 to 9.
wxBitmap* MakeArrow(unsigned char level) {
    wxImage img(kArrowWidth, kArrowHeight);
    for (int y = 0; y < kArrowHeight; y++)
        for (int x = 0; x < kArrowWidth; x++) {
            int half = 9 - y;  // row 6 spans columns 3..9, row 9 column 6 alone
            bool arrow = y >= 6 && y <= 9 && x >= 6 - half && x <= 6 + half;
            // The grey of 200 equals the fill used in OnPaint, so the bitmap can be drawn without
            // a mask.
            unsigned char v = arrow ? level : 200;
            img.SetRGB(x, y, v, v, v);
        }
    return new wxBitmap(img);
}

}  // namespace

wxBEGIN_EVENT_TABLE(OptionsButton, wxPanel) EVT_ENTER_WINDOW(OptionsButton::OnPointerIn)
    EVT_MOTION(OptionsButton::OnPointerOver) EVT_LEAVE_WINDOW(OptionsButton::OnPointerOut)
        EVT_PAINT(OptionsButton::OnPaint) EVT_LEFT_UP(OptionsButton::OnPointerUp) wxEND_EVENT_TABLE()

            OptionsButton::OptionsButton(wxWindow* pParent, wxWindowID id, const wxString& label, const wxPoint& pos,
                                         const wxSize& size, long style, const wxString& name)
    : wxPanel(pParent, id, pos, size, style, name),
      m_label(label),
      m_pArrow(MakeArrow(48)),
      m_pArrowHighlighted(MakeArrow(0)) {
    // Tells wx not to erase the background first; OnPaint covers the whole area itself, which
    // avoids flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
}

OptionsButton::~OptionsButton() {
    delete m_pArrow;
    delete m_pArrowHighlighted;
}

void OptionsButton::SetLabel(const wxString& label) {
    m_label = label;
    Refresh();
}

wxSize OptionsButton::GetMinSize() const {
    int tw = 0, th = 0;
    GetTextExtent(m_label, &tw, &th);
    // The 15 is 5 pixels at the left, 5 between label and arrow and 5 at the right. A label of 40
    // by 16 gives 68 by 26.
    return wxSize(tw + m_pArrow->GetWidth() + 15, th + 10);
}

int OptionsButton::ExtraHeightAbove(int windowHeight) const {
    // A button stretched taller than its minimum keeps label and arrow in the
    // middle, where they are at its minimum height.
    return std::max(0, (windowHeight - GetMinSize().y) / 2);
}

wxPoint OptionsButton::LabelPosition(const wxSize& window) const {
    int tw = 0, th = 0;
    GetTextExtent(m_label, &tw, &th);
    // Centring uses the full window width and does not leave out the arrow.
    return wxPoint(HasFlag(wxALIGN_CENTER_HORIZONTAL) ? (window.x - tw) / 2 : 5, 5 + ExtraHeightAbove(window.y));
}

void OptionsButton::OnPaint(wxPaintEvent&) {
    wxBufferedPaintDC dc(this);
    const wxColour ink = m_highlighted ? wxColour(0, 0, 0) : wxColour(56, 56, 56);
    dc.SetPen(wxPen(ink, 1, wxPENSTYLE_SOLID));
    dc.SetBrush(wxBrush(wxColour(200, 200, 200), wxBRUSHSTYLE_SOLID));
    wxSize size = GetSize();
    wxPoint arrowAt(size.x - m_pArrow->GetWidth() - 5, 7 + ExtraHeightAbove(size.y));
    dc.DrawRectangle(0, 0, size.x, size.y);
    dc.SetTextBackground(wxColour(200, 200, 200));
    dc.SetTextForeground(ink);
    // GetTextExtent measures with the window's font, so the same font must be set here for the
    // label to fit its computed place.
    dc.SetFont(GetFont());
    dc.DrawText(m_label, LabelPosition(size));
    dc.DrawBitmap(m_highlighted ? *m_pArrowHighlighted : *m_pArrow, arrowAt, false);
}

void OptionsButton::SetHighlighted(bool highlighted) {
    m_highlighted = highlighted;
    Refresh();
}

void OptionsButton::OnPointerIn(wxMouseEvent&) {
    SetHighlighted(true);
}

void OptionsButton::OnPointerOver(wxMouseEvent&) {
    // Needed after a click, which clears the highlight while the pointer is still inside. The test
    // avoids a repaint on each movement.
    if (!m_highlighted) SetHighlighted(true);
}

void OptionsButton::OnPointerOut(wxMouseEvent&) {
    SetHighlighted(false);
}

void OptionsButton::OnPointerUp(wxMouseEvent& event) {
    // A press on the button keeps the pointer's events here until the
    // release; a release outside the button is no click.
    if (!wxRect(GetClientSize()).Contains(event.GetPosition())) {
        SetHighlighted(false);
        return;
    }
    wxCommandEvent* click = new wxCommandEvent(wxEVT_BUTTON, GetId());
    // Queued, so the parent reacts after this handler has returned. The queue takes ownership of
    // the event.
    wxQueueEvent(GetParent(), click);
    SetHighlighted(false);
}

wxMenu* ValuesMenu(int firstId, const std::vector<unsigned int>& values, unsigned int selected) {
    wxMenu* menu = new wxMenu();
    int id = firstId;
    for (unsigned int v : values) {
        // Ids follow the order of the values, so a handler gets the index back as id minus
        // firstId.
        wxMenuItem* item = menu->AppendRadioItem(id++, wxString::Format("%u", v));
        if (v == selected) item->Check(true);
    }
    return menu;
}

void PopupMenuBelow(wxWindow* owner, wxWindow* button, wxMenu* menu) {
    // The position is relative to the button's parent, so owner should be that parent for the menu
    // to land below the button.
    wxPoint pos = button->GetPosition();
    // Returns only once the menu is closed, which is why it can be deleted right after.
    owner->PopupMenu(menu, pos.x, pos.y + button->GetSize().y);
    delete menu;
}
