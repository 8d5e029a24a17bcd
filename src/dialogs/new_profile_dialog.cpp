/*
 * Builds a small form whose two fields the caller reads after it has closed with OK. The source of
 * the copy is decided by position: entry 0 stands for the defaults and reads as an empty name,
 * later entries read as their own text. An empty or taken name is not refused here; that is left
 * to the code that creates the profile.
 */
#include "dialogs/new_profile_dialog.h"

#include <algorithm>
#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/configuration.h"
#include "core/control_size.h"
#include "dialogs/confirm_dialog.h"

namespace {

// A label and its control side by side; the label is centred on the row.
wxStaticText* AddRow(wxWindow* parent, wxSizer* sizer, const wxString& label, wxWindow* control) {
    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    wxStaticText* text = new wxStaticText(parent, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, wxALIGN_RIGHT);
    row->Add(text, wxSizerFlags().Border(wxALL, 2).Align(wxALIGN_CENTER_VERTICAL));
    vez::AtLeastBestSize(control);
    row->Add(control, wxSizerFlags().Expand().Border(wxALL, 2));
    sizer->Add(row);
    // The label goes back to the constructor, which can match the widths only when both rows
    // exist.
    return text;
}

}  // namespace

NewProfileDialog::NewProfileDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, _("New Equipment Profile"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE) {
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);

    // Measuring a text instead of fixing a pixel count lets the field follow the font.
    int width = StringPixelWidth(this, "MMMMMMMMMMMMMMMMMMMMMMMMMMMM");
    m_pNameText = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(width, -1));
    m_pNameText->SetToolTip(_("Enter the name of the new equipment profile"));
    wxStaticText* nameLabel = AddRow(this, sizer, _("Name"), m_pNameText);

    wxArrayString choices;
    // This entry must stay first, because CopyFromName() takes index 0 to mean no copy.
    choices.Add(_("VEZ Defaults"));
    // Without a profile store the list holds the defaults entry alone.
    if (pAppConfig)
        for (const wxString& name : pAppConfig->ListProfileNames()) choices.Add(name);
    m_pCopyFromChoice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, choices);
    m_pCopyFromChoice->SetToolTip(
        _("Select VEZ Defaults to create a profile with default VEZ settings, or select an existing Equipment Profile "
          "to copy its settings into your new profile."));
    m_pCopyFromChoice->SetSelection(0);
    wxStaticText* copyLabel = AddRow(this, sizer, _("Profile initial settings"), m_pCopyFromChoice);
    // The right-aligned labels share one width, so that the fields line up.
    const int labelWidth = std::max(nameLabel->GetBestSize().x, copyLabel->GetBestSize().x);
    // Widths of 40 and 130 pixels, for example, give both labels 130; the height stays with the
    // toolkit.
    for (wxStaticText* label : {nameLabel, copyLabel}) label->SetMinSize(wxSize(labelWidth, -1));

    // The buttons at the row's end, and a margin around it all.
    sizer->Add(CreateButtonSizer(wxOK | wxCANCEL), wxSizerFlags().Expand().Border(wxTOP, 5));
    wxBoxSizer* margin = new wxBoxSizer(wxVERTICAL);
    margin->Add(sizer, wxSizerFlags().Expand().Border(wxALL, 5));
    SetSizerAndFit(margin);
    vez::FitWhenShown(this);
}

NewProfileDialog::~NewProfileDialog() = default;

wxString NewProfileDialog::ProfileName() const {
    return m_pNameText->GetValue();
}

wxString NewProfileDialog::CopyFromName() const {
    int sel = m_pCopyFromChoice->GetSelection();
    // Both 0 and wxNOT_FOUND (-1) give an empty name.
    return sel > 0 ? m_pCopyFromChoice->GetString(sel) : wxString();
}
