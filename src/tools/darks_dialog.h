// The modal builder of master darks: in dark-library mode one master dark per
// exposure of a chosen range, handed to the camera and written as the
// profile's dark library; in defect-map mode the two master darks the
// bad-pixel map is computed from. The series itself is DarksRun's.
#pragma once

#include <memory>
#include <wx/dialog.h>

#include "tools/darks_run.h"

class wxButton;
class wxComboBox;
class wxGauge;
class wxSpinCtrl;
class wxStatusBar;
class wxTextCtrl;

class DarksDialog : public wxDialog {
public:
    // The modal result of a completed run.
    static constexpr int RESULT_BUILT = 4;

    DarksDialog(wxWindow* parent, bool darkLibMode);
    ~DarksDialog() override;

    void OnStart(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnReset(wxCommandEvent& event);
    void SaveSettings();
    void SetStatusMessage(const wxString& text, bool append = false);

    // The controls, for the tests.
    wxComboBox* MinExposureCtrl() const { return m_pDarkMinExpTime; }
    wxComboBox* MaxExposureCtrl() const { return m_pDarkMaxExpTime; }
    wxSpinCtrl* CountCtrl() const { return m_pDarkCount; }
    wxSpinCtrl* DefectExposureCtrl() const { return m_pDefectExpTime; }
    wxSpinCtrl* DefectCountCtrl() const { return m_pNumDefExposures; }
    wxTextCtrl* NoteCtrl() const { return m_pNotes; }
    wxGauge* Gauge() const { return m_pProgress; }
    wxButton* StartButton() const { return m_pStartBtn; }
    wxButton* ResetButton() const { return m_pResetBtn; }
    wxButton* CancelButton() const { return m_pStopBtn; }
    wxStatusBar* StatusBar() const { return m_pStatusBar; }
    DarksRun& Run() { return *m_run; }

private:
    class Host;

    void OnCloseWindow(wxCloseEvent& event);
    DarksSettings ControlValues() const;
    void ShowSettings(const DarksSettings& settings);
    void SetRunning(bool running);
    void ShowRunEnded(bool completed);

    bool m_darkLibMode;
    bool m_aoMount;
    wxComboBox* m_pDarkMinExpTime = nullptr;
    wxComboBox* m_pDarkMaxExpTime = nullptr;
    wxSpinCtrl* m_pDarkCount = nullptr;
    wxSpinCtrl* m_pDefectExpTime = nullptr;
    wxSpinCtrl* m_pNumDefExposures = nullptr;
    wxTextCtrl* m_pNotes = nullptr;
    wxGauge* m_pProgress = nullptr;
    wxButton* m_pResetBtn = nullptr;
    wxButton* m_pStartBtn = nullptr;
    wxButton* m_pStopBtn = nullptr;
    wxStatusBar* m_pStatusBar = nullptr;
    std::unique_ptr<Host> m_host;
    std::unique_ptr<DarksRun> m_run;
};
