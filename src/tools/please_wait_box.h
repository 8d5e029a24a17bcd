// A "please wait" box for work that keeps the window busy for a moment: shown
// beside the window it belongs to, never over it, and gone when the work ends
// (the box lives exactly as long as this object).
#pragma once

#include <wx/gdicmn.h>
#include <wx/string.h>

class wxFrame;
class wxWindow;

class PleaseWaitBox {
public:
    PleaseWaitBox(wxWindow* owner, const wxString& text);
    ~PleaseWaitBox();
    PleaseWaitBox(const PleaseWaitBox&) = delete;
    PleaseWaitBox& operator=(const PleaseWaitBox&) = delete;

    // Where a box of the given size goes: below the owner, else above it,
    // else right or left of it, centred along the owner's side and kept in
    // the display's client area; when none of these fits, centred on the
    // area. An owner that is not on screen (an empty rectangle) is covered
    // by nothing, so the box is centred on the area.
    static wxPoint PlaceBeside(const wxRect& owner, const wxSize& box, const wxRect& area);

private:
    wxFrame* m_frame = nullptr;
};
