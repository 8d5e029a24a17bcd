// A small owner-drawn button with a text label and a downward arrow, used
// where a click opens a popup menu. It highlights while the pointer is over
// it and, when the left button is released over it, queues an ordinary
// button-click event with its own id to its parent.
#pragma once

#include <wx/panel.h>

#include <vector>

class wxBitmap;
class wxMenu;

class OptionsButton : public wxPanel {
public:
    // wxALIGN_CENTER_HORIZONTAL in the style centres the label.
    OptionsButton(wxWindow* pParent, wxWindowID id, const wxString& label, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize, long style = 0, const wxString& name = "OptionsButton");
    ~OptionsButton() override;

    void SetLabel(const wxString& label) override;
    wxString GetLabel() const override { return m_label; }
    wxSize GetMinSize() const override;

    bool IsHighlighted() const { return m_highlighted; }
    // Where the label is drawn in a window of the given size.
    wxPoint LabelPosition(const wxSize& window) const;

private:
    int ExtraHeightAbove(int windowHeight) const;
    void OnPointerIn(wxMouseEvent& event);
    void OnPointerOver(wxMouseEvent& event);
    void OnPointerOut(wxMouseEvent& event);
    void OnPointerUp(wxMouseEvent& event);
    void OnPaint(wxPaintEvent& event);
    void SetHighlighted(bool highlighted);

    bool m_highlighted = false;
    wxString m_label;
    wxBitmap* m_pArrow;
    wxBitmap* m_pArrowHighlighted;

    wxDECLARE_EVENT_TABLE();
};

// A popup menu of radio items labelled with the values, ids from firstId on,
// the item equal to selected checked. The caller deletes it.
wxMenu* ValuesMenu(int firstId, const std::vector<unsigned int>& values, unsigned int selected);
// Pops the menu up in owner at the button's left edge just below it, then
// deletes it.
void PopupMenuBelow(wxWindow* owner, wxWindow* button, wxMenu* menu);
