// "New Equipment Profile": asks for the name of a new profile and whether it
// starts from the default settings or as a copy of an existing profile.
#pragma once

#include <wx/dialog.h>

class wxChoice;
class wxTextCtrl;

class NewProfileDialog : public wxDialog {
public:
    explicit NewProfileDialog(wxWindow* parent);
    ~NewProfileDialog() override;

    // The name as typed, and the profile to copy (empty: "VEZ Defaults").
    wxString ProfileName() const;
    wxString CopyFromName() const;

    wxTextCtrl* m_pNameText;
    // Entry 0 "VEZ Defaults", then every profile.
    wxChoice* m_pCopyFromChoice;
};
