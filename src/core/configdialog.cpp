/*
 * Builds a titled vertical box of settings rows for the panes derived from it. BuildLabeledRow
 * assembles a label and its controls horizontally; such rows and single controls then enter the
 * box with the same border and full width. The text-width helpers let a pane choose control sizes
 * from the parent's font.
 */
#include "core/configdialog.h"

#include "core/control_size.h"

#include <algorithm>
#include <wx/intl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/window.h>

namespace {
const int kBorder = 3;
}

ConfigDialogPane::ConfigDialogPane(const wxString& heading, wxWindow* parent)
    : wxStaticBoxSizer(new wxStaticBox(parent, wxID_ANY, heading, wxDefaultPosition, wxDefaultSize, 0, "groupBox"),
                       wxVERTICAL),
      m_pParent(parent) {}

wxSizer* ConfigDialogPane::BuildLabeledRow(const wxString& label, wxWindow* control, const wxString& tooltip,
                                           wxWindow* control2) {
    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    // The caller passes the bare label: "Gain" is shown as "Gain: ", and the separator is
    // translated on its own.
    wxStaticText* text =
        new wxStaticText(m_pParent, wxID_ANY, label + _(": "), wxDefaultPosition, wxDefaultSize, 0, "staticText");
    row->Add(text, wxSizerFlags(0).Align(wxALIGN_CENTER_VERTICAL));
    control->SetToolTip(tooltip);
    vez::AtLeastBestSize(control);
    row->Add(control, wxSizerFlags(0).Align(wxALIGN_CENTER_VERTICAL));
    if (control2) {
        vez::AtLeastBestSize(control2);
        row->Add(control2, wxSizerFlags(0).Align(wxALIGN_CENTER_VERTICAL));
    }
    return row;
}

void ConfigDialogPane::AddSizer(wxSizer* sizer) {
    // Proportion 0 keeps the row at its own height, while Expand stretches it across the box.
    Add(sizer, wxSizerFlags(0).Expand().Border(wxALL, kBorder));
}

void ConfigDialogPane::AddControl(wxWindow* control) {
    vez::AtLeastBestSize(control);
    Add(control, wxSizerFlags(0).Expand().Border(wxALL, kBorder));
}

void ConfigDialogPane::AddControl(wxWindow* control, const wxString& tooltip) {
    control->SetToolTip(tooltip);
    // The shorter overload does the sizing and adding, so both give the same minimum size and
    // border.
    AddControl(control);
}

void ConfigDialogPane::AddLabeledRow(const wxString& label, wxWindow* control, const wxString& tooltip,
                                     wxWindow* control2) {
    AddSizer(BuildLabeledRow(label, control, tooltip, control2));
}

int ConfigDialogPane::TextWidth(const wxString& text) const {
    int width = 0, height = 0;
    m_pParent->GetTextExtent(text, &width, &height);
    return width;
}

int ConfigDialogPane::MaxTextWidth(const wxString* texts, int count) const {
    int widest = 0;
    for (int i = 0; i < count; i++) widest = std::max(widest, TextWidth(texts[i]));
    return widest;
}
