// The "Adjust Lock Position" window: moves the guider's lock position in
// steps, to typed coordinates or to a position saved in the profile, and
// carries the sticky-lock switch. One modeless instance, kept by the main
// window in m_pNudgeLockWindow; closing hides it, the main window's
// destruction destroys it. GUI thread only.
#pragma once

#include <wx/dialog.h>

class wxButton;
class wxCheckBox;
class wxCommandEvent;
class wxCloseEvent;
class wxSlider;
class wxStaticText;
class wxTextCtrl;
class wxToggleButton;

class NudgeLockDialog : public wxDialog {
public:
    explicit NudgeLockDialog(wxWindow* parent);
    ~NudgeLockDialog() override;

    // A new window with the main window as parent; the caller stores and shows it.
    static NudgeLockDialog* NewWindow();
    // Posts a refresh to the main window's nudge window, when there is one.
    static void PostStateChanged();

    // Controls, for the main window's menu item and for tests.
    wxToggleButton* m_pStayOnTop;
    wxButton* m_pUp;
    wxButton* m_pDown;
    wxButton* m_pLeft;
    wxButton* m_pRight;
    wxSlider* m_pStepSlider;
    wxCheckBox* m_pStickyLock;
    wxStaticText* m_pStepLabel;
    wxTextCtrl* m_pLockX;
    wxTextCtrl* m_pLockY;
    wxButton* m_pSet;
    wxButton* m_pSave;
    wxButton* m_pRestore;

private:
    void OnNudge(wxCommandEvent& evt);
    void OnStayOnTop(wxCommandEvent& evt);
    void OnStepSizeChanged(wxCommandEvent& evt);
    void OnStickyLockChecked(wxCommandEvent& evt);
    void OnSetLockPosition(wxCommandEvent& evt);
    void OnSaveLockPosition(wxCommandEvent& evt);
    void OnRestoreLockPosition(wxCommandEvent& evt);
    void OnAppStateChanged(wxCommandEvent& evt);
    void OnClose(wxCloseEvent& evt);

    void UpdateStepLabel();
    void UpdateLockPosFields();

    bool m_lockPosIsValid = false;
    double m_lockPosX = 0.0;
    double m_lockPosY = 0.0;
};
