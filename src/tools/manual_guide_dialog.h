// The "Manual Guide" window: single guide moves by hand to the primary output
// and, behind an adaptive-optics unit, to the telescope mount; a test dither
// with the dither levels capture programs use; the main window's dither scale
// and RA-only switch. One modeless instance, kept by the main window in
// m_pManualGuideWindow; closing stores the pulse duration and dither type and
// destroys it. GUI thread only.
#pragma once

#include <wx/dialog.h>

class wxButton;
class wxCheckBox;
class wxChoice;
class wxCloseEvent;
class wxCommandEvent;
class wxSizer;
class wxSpinCtrlDouble;
class wxSpinDoubleEvent;

class TestGuideDialog : public wxDialog {
public:
    explicit TestGuideDialog(wxWindow* parent);
    ~TestGuideDialog() override;

    // A new window with the main window as parent; the caller stores and shows it.
    static TestGuideDialog* NewWindow();
    // Posts a refresh to the main window's manual guide window, when there is one.
    static void PostStateChanged();

    // Controls, for tests. The mount buttons exist only behind an AO unit.
    wxButton* m_pPrimaryButtons[4] = {};
    wxButton* m_pSecondaryButtons[4] = {};
    wxSpinCtrlDouble* m_pPulseDuration = nullptr;
    wxButton* m_pReset = nullptr;
    wxChoice* m_pDitherType = nullptr;
    wxSpinCtrlDouble* m_pDitherScale = nullptr;
    wxCheckBox* m_pRaOnly = nullptr;
    wxButton* m_pDither = nullptr;

private:
    // The pulse row, a line and the dither row, with parent as their window.
    wxSizer* CreatePulseAndDitherControls(wxWindow* parent);
    void OnGuideButton(wxCommandEvent& evt);
    void OnResetDuration(wxCommandEvent& evt);
    void OnDitherScaleChanged(wxSpinDoubleEvent& evt);
    void OnRaOnlyChecked(wxCommandEvent& evt);
    void OnDither(wxCommandEvent& evt);
    void OnAppStateChanged(wxCommandEvent& evt);
    void OnClose(wxCloseEvent& evt);
};
