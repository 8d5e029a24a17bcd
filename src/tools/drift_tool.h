// The drift alignment window: leads the user through measuring the Dec drift
// with only RA guided and adjusting the mount's azimuth, then its altitude,
// with slews to each phase's place and notes per phase. The session logic is
// DriftAlignment; this frame shows it and forwards its buttons, the main
// window's refreshes and the pointing poll. Closing destroys it.
#pragma once

#include <memory>
#include <wx/bitmap.h>
#include <wx/frame.h>

class wxStaticBitmap;
class wxStaticText;
class wxTextCtrl;
class wxSpinCtrl;
class wxButton;
class wxTimer;
class wxTimerEvent;
class DriftAlignment;

class DriftToolWin : public wxFrame {
public:
    // The new window, or null when the user declines to run it without an image scale.
    static DriftToolWin* NewWindow();
    ~DriftToolWin() override;

    const DriftAlignment& Session() const { return *m_session; }
    bool HasTimer() const { return m_timer != nullptr; }

    // The controls, for the tests.
    wxTextCtrl* CurrentOffset() const { return m_raCurrent; }
    wxTextCtrl* CurrentDec() const { return m_decCurrent; }
    wxSpinCtrl* SlewOffset() const { return m_raSlew; }
    wxSpinCtrl* SlewDec() const { return m_decSlew; }
    wxButton* SlewButton() const { return m_slew; }
    wxButton* SaveButton() const { return m_save; }
    wxButton* DriftButton() const { return m_drift; }
    wxButton* AdjustButton() const { return m_adjust; }
    wxButton* PhaseButton() const { return m_phaseButton; }
    wxTextCtrl* Notes() const { return m_notes; }
    wxStaticText* NotesLabel() const { return m_notesLabel; }
    wxStaticText* Instructions() const { return m_instructions; }

private:
    class Host;
    DriftToolWin();

    void OnSlew(wxCommandEvent& evt);
    void OnSaveCoordinates(wxCommandEvent& evt);
    void OnDrift(wxCommandEvent& evt);
    void OnAdjust(wxCommandEvent& evt);
    void OnPhase(wxCommandEvent& evt);
    void OnAppStateChanged(wxCommandEvent& evt);
    void OnClose(wxCloseEvent& evt);
    void OnTimer(wxTimerEvent& evt);
    void OnNotesText(wxCommandEvent& evt);

    void UpdatePhaseState();
    void UpdateModeState();

    std::unique_ptr<Host> m_host;
    std::unique_ptr<DriftAlignment> m_session;

    wxStaticBitmap* m_phaseBitmap = nullptr;
    wxBitmap m_azArrowBmp;
    wxBitmap m_altArrowBmp;
    wxStaticText* m_instructions = nullptr;
    wxTextCtrl* m_raCurrent = nullptr;
    wxTextCtrl* m_decCurrent = nullptr;
    wxSpinCtrl* m_raSlew = nullptr;
    wxSpinCtrl* m_decSlew = nullptr;
    wxButton* m_slew = nullptr;
    wxButton* m_save = nullptr;
    wxStaticText* m_notesLabel = nullptr;
    wxTextCtrl* m_notes = nullptr;
    wxButton* m_drift = nullptr;
    wxButton* m_adjust = nullptr;
    wxButton* m_phaseButton = nullptr;
    wxTimer* m_timer = nullptr;

    wxDECLARE_EVENT_TABLE();
};
