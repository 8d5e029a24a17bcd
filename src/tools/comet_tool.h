// The comet tracking window: switches the guider's lock-position shift on and
// off, edits its rate, units and axes, and trains the rate from the lock
// position's movement while the user keeps the comet centred. One window,
// kept by the main window; closing hides it and training goes on.
#pragma once

#include <cstdint>
#include <wx/dialog.h>
#include <wx/timer.h>

#include "core/point.h"

class wxToggleButton;
class wxStaticText;
class wxSpinCtrlDouble;
class wxSpinDoubleEvent;
class wxRadioBox;
class wxButton;
class wxTextCtrl;
class Guider;

class CometToolWin : public wxDialog {
public:
    // A new window whose parent is the main window; the caller keeps and shows it.
    static CometToolWin* NewWindow();
    // Queues a refresh of the main window's comet window, when there is one.
    static void PostStateChanged();
    // The lock position moved: a training window recomputes the rate.
    static void NotifyLockMoved();

    ~CometToolWin() override;

    bool IsTraining() const { return m_training; }

    // The controls, for the tests.
    wxToggleButton* EnableToggle() const { return m_enable; }
    wxStaticText* XLabel() const { return m_xLabel; }
    wxStaticText* YLabel() const { return m_yLabel; }
    wxSpinCtrlDouble* XRate() const { return m_xRate; }
    wxSpinCtrlDouble* YRate() const { return m_yRate; }
    wxRadioBox* Units() const { return m_units; }
    wxRadioBox* Axes() const { return m_axes; }
    wxButton* StartButton() const { return m_start; }
    wxButton* StopButton() const { return m_stop; }
    wxTextCtrl* StatusText() const { return m_status; }

private:
    explicit CometToolWin(wxWindow* parent);

    void OnCloseWindow(wxCloseEvent& evt);
    void OnAppStateNotify(wxCommandEvent& evt);
    void OnTimer(wxTimerEvent& evt);
    void OnEnable(wxCommandEvent& evt);
    void OnSpinCtrlX(wxSpinDoubleEvent& evt);
    void OnSpinCtrlY(wxSpinDoubleEvent& evt);
    void OnUnits(wxCommandEvent& evt);
    void OnAxes(wxCommandEvent& evt);
    void OnStart(wxCommandEvent& evt);
    void OnStop(wxCommandEvent& evt);

    void SetEnabledState(bool enabled);
    void UpdateRate();
    void CalcRate();
    void StopTraining();
    void UpdateStatus();
    static Guider* TheGuider();

    wxToggleButton* m_enable;
    wxStaticText* m_xLabel;
    wxSpinCtrlDouble* m_xRate;
    wxStaticText* m_yLabel;
    wxSpinCtrlDouble* m_yRate;
    wxRadioBox* m_units;
    wxRadioBox* m_axes;
    wxButton* m_start;
    wxButton* m_stop;
    wxTextCtrl* m_status;

    bool m_training = false;
    wxTimer m_timer;
    GuidePoint m_startLock;
    int64_t m_startTime = 0;
};
