// The calibration windows built on the review window: the modeless review of
// the stored calibration, the modal restore window and the modeless sanity
// check window that explains a doubtful new calibration.
#pragma once

#include <functional>
#include <vector>
#include <wx/bitmap.h>
#include <wx/dialog.h>

#include "core/calibration_data.h"

class Mount;
class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxGrid;
class wxNotebook;
class wxPanel;
class wxSizer;
class wxStaticText;

class CalReviewDialog : public wxDialog {
public:
    CalReviewDialog(wxFrame* parent, const wxString& caption);
    ~CalReviewDialog() override;

    // The step picture of a page (250 x 250).
    static wxBitmap CreateGraph(bool isAO);

    // Built controls, for the tests.
    wxNotebook* m_pNotebook = nullptr;
    std::vector<wxGrid*> m_calGrids;  // one per page that has one
    wxGrid* m_pConfigGrid = nullptr;

protected:
    CalReviewDialog();
    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
                long style);
    virtual void CreateControls();
    virtual void AddButtons(wxDialog* parent, wxBoxSizer* topSizer);
    virtual void CreateDataGrids(wxPanel* panel, wxSizer* sizer, bool isAO);
    void CreatePanel(wxPanel* panel, bool isAO);
    void OnClose(wxCloseEvent& evt);
    // The mount a page shows.
    static Mount* PageMount(bool isAO);

    bool m_derived = false;  // restore and sanity windows leave the review pointer alone
};

class CalRestoreDialog : public CalReviewDialog {
public:
    CalRestoreDialog(wxFrame* parent, const wxString& caption);
    // Runs the dialog modally, or through the tests' hook when one is set.
    int RunModal();
    using ModalHook = std::function<int(CalRestoreDialog&)>;
    static void SetModalHook(ModalHook hook);

    wxButton* m_pRestoreButton = nullptr;

protected:
    void AddButtons(wxDialog* parent, wxBoxSizer* topSizer) override;
    void OnRestore(wxCommandEvent& evt);
};

class CalSanityDialog : public CalReviewDialog {
public:
    CalSanityDialog(wxFrame* parent, const CalibrationData& oldParams, const CalibrationDetailRecord& oldDetails,
                    int issue);
    ~CalSanityDialog() override;

    wxCheckBox* m_pDontShowCheck = nullptr;
    wxGrid* m_pDetailsGrid = nullptr;
    wxStaticText* m_pMessage = nullptr;
    wxButton* m_pAcceptButton = nullptr;
    wxButton* m_pDiscardButton = nullptr;
    wxButton* m_pRestoreButton = nullptr;

protected:
    void AddButtons(wxDialog* parent, wxBoxSizer* topSizer) override;
    void CreateDataGrids(wxPanel* panel, wxSizer* sizer, bool isAO) override;
    void OnAccept(wxCommandEvent& evt);
    void OnDiscard(wxCommandEvent& evt);
    void OnRestore(wxCommandEvent& evt);
    // True while the checked mount is still the telescope in use; else the
    // window closes without acting.
    bool CheckedMountLive();
    void StopIfGuiding();
    void ShutDown();
    void SaveAlertSetting();

    CalibrationData m_newCalibration;
    CalibrationData m_previousCalibration;
    int m_issue = 0;
    CalibrationDetailRecord m_newDetails;
    CalibrationDetailRecord m_previousDetails;
    wxString m_newOrthoErrorText;
    wxString m_decRateChangeText;
    bool m_previousValid = false;
    Mount* m_pCheckedMount = nullptr;
    long m_checkedSerial = -1;
};
