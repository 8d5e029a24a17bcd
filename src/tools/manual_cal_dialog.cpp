/*
 * Shows the five values of a calibration as editable text and reads them back. The constructor
 * fills the fields from the given CalibrationData, and OK closes the dialog only once ReadEntries
 * can read every field.
 */
#include "tools/manual_cal_dialog.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/control_size.h"
#include "app/myframe.h"
#include "core/debuglog.h"
#include "tools/cal_review_text.h"

namespace {
// A static inside a function is built on first use, so the hook can be set whatever the order of
// static initialization.
ManualCalDialog::ModalHook& Hook() {
    static ManualCalDialog::ModalHook s_hook;
    return s_hook;
}
}  // namespace

ManualCalDialog::ManualCalDialog(const CalibrationData& cal)
    : wxDialog(pFrame, wxID_ANY, _("Manual Calibration"), wxDefaultPosition, wxDefaultSize, wxCAPTION | wxCLOSE_BOX,
               "dialog") {
    const int width = GetTextExtent("0.0000").GetWidth() + 15;
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    wxFlexGridSizer* grid = new wxFlexGridSizer(2, 10, 10);
    const std::vector<wxString> texts = ManualCalFieldTexts(cal, CurrentDecimalSeparator());
    const wxString labels[] = {_("RA rate, px/sec (e.g. 5.0):"), _("Dec rate, px/sec (e.g. 5.0):"),
                               _("RA angle (degrees):"), _("Dec angle (degrees):"), _("Declination (e.g. 2.1):")};
    // The labels, texts and fields share one order, which Fields() repeats. The index of a bad
    // entry relies on it: 3 is the Dec angle everywhere.
    wxTextCtrl** fields[] = {&m_pRaRate, &m_pDecRate, &m_pRaAngle, &m_pDecAngle, &m_pDeclination};
    for (int i = 0; i < 5; ++i) {
        grid->Add(new wxStaticText(this, wxID_ANY, labels[i], wxDefaultPosition, wxDefaultSize, 0, "staticText"), 0,
                  wxALIGN_CENTER_VERTICAL);
        *fields[i] = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(width, -1), 0,
                                    wxDefaultValidator, "text");
        // An uncalibrated mount's rates show as 1000.000: the field holds the widest value whole.
        vez::AtLeastBestSize(*fields[i], "-0000.000");
        (*fields[i])->SetValue(texts[i]);
        grid->Add(*fields[i]);
    }
    top->Add(grid, 0, wxALL, 10);
    top->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxALIGN_RIGHT, 10);
    SetSizerAndFit(top);
    // Measured again once on screen, where its controls need more room.
    vez::FitWhenShown(this);
    Bind(wxEVT_BUTTON, &ManualCalDialog::OnOk, this, wxID_OK);
    m_pRaRate->SetFocus();
}

ManualCalDialog::~ManualCalDialog() = default;

std::vector<wxTextCtrl*> ManualCalDialog::Fields() const {
    return {m_pRaRate, m_pDecRate, m_pRaAngle, m_pDecAngle, m_pDeclination};
}

// Returns true when an entry is bad and false when all were read. On a bad entry it logs the text
// and moves the focus to that field.
bool ManualCalDialog::ReadEntries(CalibrationData* pCal) {
    std::vector<wxString> texts;
    for (wxTextCtrl* f : Fields()) texts.push_back(f->GetValue());
    const int bad = ReadManualCalFields(texts, CurrentDecimalSeparator(), pCal);
    if (bad < 0) return false;
    gDebugLog.LogLine("Manual calibration: field %d is not a number: %s", bad, texts[bad]);
    Fields()[bad]->SetFocus();
    return true;
}

void ManualCalDialog::OnOk(wxCommandEvent& evt) {
    // A field that is not a number keeps the dialog open.
    CalibrationData probe;
    // The probe is thrown away; this call is just a check. Skip then passes the click on to
    // wxDialog, which ends the dialog.
    if (ReadEntries(&probe)) return;
    evt.Skip();
}

void ManualCalDialog::SetModalHook(ModalHook hook) {
    Hook() = std::move(hook);
}

int ManualCalDialog::RunModal() {
    // A hook that is set replaces the modal loop, and its return value becomes the result.
    if (Hook()) return Hook()(*this);
    return ShowModal();
}
