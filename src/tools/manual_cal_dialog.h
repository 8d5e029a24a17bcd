// The modal dialog that takes a calibration typed by hand: RA and Dec rates in
// px/sec, axis angles in degrees and the declination in radians.
#pragma once

#include <functional>
#include <vector>
#include <wx/dialog.h>

#include "core/calibration_data.h"

class wxTextCtrl;

class ManualCalDialog : public wxDialog {
public:
    explicit ManualCalDialog(const CalibrationData& cal);
    ~ManualCalDialog() override;

    // Writes the typed rates, angles and declination into pCal; the other
    // fields stay. False when every field began with a number; true (and pCal
    // untouched, focus on the field) otherwise.
    bool ReadEntries(CalibrationData* pCal);

    // Runs the dialog modally, or through the tests' hook when one is set.
    int RunModal();
    using ModalHook = std::function<int(ManualCalDialog&)>;
    static void SetModalHook(ModalHook hook);

    wxTextCtrl* m_pRaRate = nullptr;
    wxTextCtrl* m_pDecRate = nullptr;
    wxTextCtrl* m_pRaAngle = nullptr;
    wxTextCtrl* m_pDecAngle = nullptr;
    wxTextCtrl* m_pDeclination = nullptr;

private:
    void OnOk(wxCommandEvent& evt);
    std::vector<wxTextCtrl*> Fields() const;
};
