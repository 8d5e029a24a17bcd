// The calibration step calculator: a modal dialog where the user enters focal
// length, pixel size, guide speed, number of steps and declination, and sees
// the image scale and the calibration step length computed from them. The
// computation lives in calstep_calc.h.
#pragma once

#include <wx/dialog.h>

class wxBoxSizer;
class wxFlexGridSizer;
class wxSpinCtrlDouble;
class wxSpinDoubleEvent;
class wxStaticBoxSizer;
class wxStaticText;
class wxTextCtrl;

class CalstepDialog : public wxDialog {
public:
    // Focal length (mm) and pixel size (µm) come from the caller, the other
    // inputs from the profile and the pointing mount. The caller shows the
    // dialog modally.
    CalstepDialog(wxWindow* parent, int focalLength, double pixelSize);
    ~CalstepDialog() override;

    // After the dialog ended with OK: false, changing nothing, when no valid
    // result exists; otherwise stores the guide speed, declination and number
    // of steps in the profile and returns the focal length, pixel size and step
    // length (a positive whole number typed into the step field wins).
    bool GetResults(int* focalLength, double* pixelSize, int* stepLength);

    // The calibration step in milliseconds (a multiple of 50) and, when
    // pImageScale is not null, the image scale. Declination in degrees.
    static void CalcStepDuration(int focalLength, double pixelSize, double guideSpeed, int desiredSteps,
                                 double declination, double* pImageScale, int* stepLength);

    // Makes this dialog the calculator behind the mounts' "Calculate..."
    // buttons (it registers itself whenever the tools library is linked in).
    static void RegisterWithMounts();

    // The controls, for the tests.
    wxTextCtrl* FocalLengthCtrl() const { return m_pFocalLength; }
    wxSpinCtrlDouble* PixelSizeCtrl() const { return m_pPixelSize; }
    wxSpinCtrlDouble* GuideSpeedCtrl() const { return m_pGuideSpeed; }
    wxSpinCtrlDouble* NumStepsCtrl() const { return m_pNumSteps; }
    wxSpinCtrlDouble* DeclinationCtrl() const { return m_pDeclination; }
    wxStaticText* MessageCtrl() const { return m_status; }
    wxTextCtrl* StepLengthCtrl() const { return m_pCalStepLength; }
    wxTextCtrl* ImageScaleCtrl() const { return m_pImageScale; }

private:
    void OnText(wxCommandEvent& event);
    void OnSpinCtrlDouble(wxSpinDoubleEvent& event);
    void UpdateValues();
    void AddTableEntryPair(wxFlexGridSizer* table, const wxString& label, wxWindow* control, const wxString& tooltip);

    wxBoxSizer* m_pVSizer;
    wxFlexGridSizer* m_pInputTableSizer;
    wxFlexGridSizer* m_pOutputTableSizer;
    wxStaticBoxSizer* m_pInputGroupBox;
    wxStaticBoxSizer* m_pOutputGroupBox;

    wxTextCtrl* m_pFocalLength;
    wxSpinCtrlDouble* m_pPixelSize;
    wxSpinCtrlDouble* m_pGuideSpeed;
    wxSpinCtrlDouble* m_pNumSteps;
    wxSpinCtrlDouble* m_pDeclination;
    wxStaticText* m_status;
    wxTextCtrl* m_pCalStepLength;
    wxTextCtrl* m_pImageScale;

    double m_fPixelSize;
    int m_iFocalLength;
    double m_fGuideSpeed;
    int m_iNumSteps;
    double m_fImageScale = 0.0;
    int m_iStepLength = 0;
    bool m_bValidResult = false;
    double m_fDeclination;

    wxDECLARE_EVENT_TABLE();
};
