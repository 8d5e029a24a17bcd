// Base of every settings pane of the advanced settings dialog: a titled box of
// labelled rows that fills its controls from the settings in force, writes
// them back, and undoes what it changed while open when the dialog is
// cancelled. The pane's controls are children of the parent window.
#pragma once

#include <wx/sizer.h>
#include <wx/string.h>

class wxWindow;

class ConfigDialogPane : public wxStaticBoxSizer {
public:
    ConfigDialogPane(const wxString& heading, wxWindow* parent);
    ~ConfigDialogPane() override = default;

    // Fills the controls from the object the pane configures.
    virtual void LoadSettings() = 0;
    // Writes the controls back to that object (which stores them in the profile).
    virtual void StoreSettings() = 0;
    // Called when the dialog is left with Cancel; the base does nothing.
    virtual void UpdateLayout() {}

    // A horizontal row: "label: ", the control with its tooltip, and the second
    // control when given, each vertically centred. A control's size given in
    // pixels is a minimum: each gets at least its best size (AddControl too).
    wxSizer* BuildLabeledRow(const wxString& label, wxWindow* control, const wxString& tooltip,
                             wxWindow* control2 = nullptr);
    void AddSizer(wxSizer* sizer);
    void AddControl(wxWindow* control);
    void AddControl(wxWindow* control, const wxString& tooltip);
    void AddLabeledRow(const wxString& label, wxWindow* control, const wxString& tooltip, wxWindow* control2 = nullptr);

    // Width in pixels of the text in the parent window's font.
    int TextWidth(const wxString& text) const;
    // The largest TextWidth of the first count texts; 0 for a count of 0.
    int MaxTextWidth(const wxString* texts, int count) const;

    wxWindow* GetParentWindow() const { return m_pParent; }

protected:
    wxWindow* m_pParent;
};
