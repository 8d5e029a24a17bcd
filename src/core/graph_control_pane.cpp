/*
 * Builds the row from left to right: the constructor installs the sizer and adds the bold label,
 * and each AddLabeledControl call appends to that sizer, so call order is screen order.
 */
#include "core/graph_control_pane.h"

#include "core/control_size.h"

#include <algorithm>
#include <wx/sizer.h>
#include <wx/stattext.h>

GraphControlPane::GraphControlPane(wxWindow* pParent, const wxString& label)
    : wxWindow(pParent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "panel") {
    SetBackgroundColour(*wxBLACK);
    m_pControlSizer = new wxBoxSizer(wxHORIZONTAL);
    SetSizer(m_pControlSizer);

    // A label measuring 60 pixels in the parent's font gets 65; the bold measurement below
    // replaces this only if it is larger.
    int width = TextWidth(label) + 5;
    wxStaticText* pLabel = new wxStaticText(this, wxID_ANY, label, wxDefaultPosition, wxSize(width, -1));
    wxFont font = pLabel->GetFont();
    font.SetWeight(wxFONTWEIGHT_BOLD);
    pLabel->SetFont(font);
    // The bold text is wider than the parent's font says.
    pLabel->SetMinSize(wxSize(std::max(width, pLabel->GetTextExtent(label).x), -1));
    pLabel->SetForegroundColour(*wxWHITE);
    pLabel->SetBackgroundColour(*wxBLACK);
    m_pControlSizer->Add(pLabel, wxSizerFlags(0).Align(wxALIGN_CENTER_VERTICAL));
}

// Measures through the parent, which must therefore not be null.
int GraphControlPane::TextWidth(const wxString& text) const {
    int width = 0, height = 0;
    GetParent()->GetTextExtent(text, &width, &height);
    return width;
}

// The sizer places pControl in this pane's coordinates, so pControl must have been created as a
// child of the pane.
void GraphControlPane::AddLabeledControl(wxWindow* pControl, const wxString& label) {
    wxStaticText* pLabel = new wxStaticText(this, wxID_ANY, label);
    pLabel->SetForegroundColour(*wxWHITE);
    pLabel->SetBackgroundColour(*wxBLACK);
    m_pControlSizer->Add(pLabel, wxSizerFlags(0).Align(wxALIGN_CENTER_VERTICAL));
    m_pControlSizer->AddSpacer(5);
    // A width the strip gave in pixels is a minimum: the control shows its
    // whole value and its buttons.
    vez::AtLeastBestSize(pControl);
    m_pControlSizer->Add(pControl, wxSizerFlags(0).Align(wxALIGN_CENTER_VERTICAL));
    m_pControlSizer->AddSpacer(10);
}
