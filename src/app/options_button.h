// A small owner-drawn button with a text label and a downward arrow, used
// where a click opens a popup menu. It highlights while the pointer is over
// it and, when the left button is released over it, queues an ordinary
// button-click event with its own id to its parent.
#pragma once

#include <wx/panel.h>

class wxBitmap;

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
    // Where the label is drawn in a window of the given width.
    wxPoint LabelPosition(int windowWidth) const;

private:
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
