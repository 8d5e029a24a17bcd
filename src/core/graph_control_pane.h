// Base of the small control strips under the history graph: a black child
// window holding one horizontal row, a bold label first, then captioned
// controls that the guide algorithms and mounts add.
#pragma once

#include <wx/window.h>

class wxBoxSizer;

class GraphControlPane : public wxWindow {
public:
    GraphControlPane(wxWindow* pParent, const wxString& label);
    ~GraphControlPane() override = default;

protected:
    // Width in pixels of the text in the parent window's font.
    int TextWidth(const wxString& text) const;
    // Appends a caption, a 5-pixel space, the control and a 10-pixel space.
    void AddLabeledControl(wxWindow* pControl, const wxString& label);

    wxBoxSizer* m_pControlSizer;
};
