/*
 * Places a small frame beside its owner and holds it, with the busy cursor, for the object's
 * lifetime. The constructor lays out the text first, because PlaceBeside needs the final frame
 * size, then moves and shows the frame. The destructor ends the busy cursor and destroys the
 * frame. Rectangles are in screen coordinates.
 */
#include "tools/please_wait_box.h"

#include <algorithm>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

namespace {

constexpr int kGap = 8;

int Clamp(int value, int low, int high) {
    return std::max(low, std::min(value, high));
}

}  // namespace

wxPoint PleaseWaitBox::PlaceBeside(const wxRect& owner, const wxSize& box, const wxRect& area) {
    const wxPoint centred(area.x + (area.width - box.x) / 2, area.y + (area.height - box.y) / 2);
    if (owner.IsEmpty()) return centred;
    // GetRight() is the last column inside, hence the + 1. In an area from 0 to 999 a box 200 wide
    // keeps x within 0 to 800. If the box is wider than the area, the low bound wins and the
    // Contains test below rejects it.
    const int x = Clamp(owner.x + (owner.width - box.x) / 2, area.x, area.GetRight() + 1 - box.x);
    const int y = Clamp(owner.y + (owner.height - box.y) / 2, area.y, area.GetBottom() + 1 - box.y);
    const wxPoint candidates[] = {
        {x, owner.GetBottom() + 1 + kGap},
        {x, owner.y - kGap - box.y},
        {owner.GetRight() + 1 + kGap, y},
        {owner.x - kGap - box.x, y},
    };
    for (const wxPoint& at : candidates) {
        const wxRect placed(at, box);
        if (area.Contains(placed) && !placed.Intersects(owner)) return at;
    }
    return centred;
}

PleaseWaitBox::PleaseWaitBox(wxWindow* owner, const wxString& text) {
    m_frame = new wxFrame(owner, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                          wxBORDER_SIMPLE | wxFRAME_TOOL_WINDOW | wxFRAME_NO_TASKBAR | wxFRAME_FLOAT_ON_PARENT);
    wxPanel* panel = new wxPanel(m_frame);
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(panel, wxID_ANY, text), wxSizerFlags().Border(wxALL, 20));
    panel->SetSizer(sizer);
    sizer->SetSizeHints(m_frame);
    m_frame->SetClientSize(panel->GetBestSize());

    const bool ownerShown = owner && owner->IsShownOnScreen();
    const wxRect ownerRect = ownerShown ? owner->GetScreenRect() : wxRect();
    const int display = owner ? wxDisplay::GetFromWindow(owner) : wxNOT_FOUND;
    const wxRect area = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
    m_frame->Move(PlaceBeside(ownerRect, m_frame->GetSize(), area));
    m_frame->Show();
    // Paints at once, since the caller's work may keep the event loop from running.
    m_frame->Update();
    wxBeginBusyCursor();
}

PleaseWaitBox::~PleaseWaitBox() {
    wxEndBusyCursor();
    m_frame->Destroy();
}
