// The simulator's settings dialog ("Camera Simulator"): the simulated camera,
// mount and session in the user's units (arc-seconds, x sidereal, percent).
// It only shows and checks values; the simulator camera applies them when the
// dialog ends with OK (ApplySimDialogValues).
#pragma once

#include <functional>
#include <wx/dialog.h>

#include "cameras/sim_params.h"

class wxButton;
class wxCheckBox;
class wxRadioButton;
class wxSlider;
class wxSpinCtrlDouble;
class wxStaticText;
class wxTextCtrl;
class SimCamState;

// What the dialog shows, in its own units.
struct SimDialogValues {
    int stars = 20;
    int hotPixels = 8;
    int noisePercent = 40;     // of the largest noise, in steps of 0.05
    double decBacklash = 5.0;  // arc-seconds
    double decDrift = 5.0;     // arc-seconds per minute
    double guideRate = 1.0;    // x sidereal
    bool usePe = true;
    bool defaultCurve = true;
    double peAmplitude = 5.0;          // arc-seconds, the built-in curve
    wxString customAmplitude = "2.0";  // arc-seconds, the custom sine
    wxString customPeriod = "240.0";   // seconds
    bool reverseDecOnWest = true;
    int pierSide = 0;           // 0 east, 1 west
    double cameraAngle = 15.0;  // degrees
    double seeing = 2.0;        // arc-seconds FWHM
    bool comet = false;
    bool clouds = false;
};

// The dialog's values for a record of parameters (with its image scale).
SimDialogValues SimDialogValuesFrom(const SimCamParameters& params);
// The record after the dialog's values are applied; the custom curve's
// fields only when it is chosen, the built-in amplitude only when that is.
SimCamParameters SimParametersFrom(const SimCamParameters& before, const SimDialogValues& values);
// The camera angle after a pier flip: the whole degrees turned by 180, within 0..359.
double PierFlipAngle(double angle);
// Empty when the custom curve's fields are both numbers above 0, else the
// message that says what is wrong.
wxString CheckCustomCurve(const wxString& amplitude, const wxString& period);

class SimCamDialog : public wxDialog {
public:
    // Shows the process-wide parameters; the image scale is taken anew from
    // the camera host. While capturing, only what a running sky can follow is editable.
    explicit SimCamDialog(wxWindow* parent);
    ~SimCamDialog() override;

    SimDialogValues Values() const;
    // Puts values into the controls (the Reset button uses the defaults).
    void ShowValues(const SimDialogValues& values);

    // Tests end the dialog in place of the modal loop: the hook gets the
    // built dialog and returns the closing identifier. Null (the default)
    // shows it modally. Returns the previous hook.
    using ModalHook = std::function<int(SimCamDialog&)>;
    static ModalHook SetModalHook(ModalHook hook);
    int RunModal();

    // The handlers, also driven by tests.
    void OnReset(wxCommandEvent& event);
    void OnPierFlip(wxCommandEvent& event);
    void OnRadioButton(wxCommandEvent& event);
    void OnOkClick(wxCommandEvent& event);

    wxSlider* pStarsSlider;
    wxSlider* pHotpxSlider;
    wxSlider* pNoiseSlider;
    wxSpinCtrlDouble* pBacklashSpin;
    wxSpinCtrlDouble* pDriftSpin;
    wxSpinCtrlDouble* pGuideRateSpin;
    wxCheckBox* pPEChkBox;
    wxRadioButton* pPEDefaultRb;
    wxSpinCtrlDouble* pPEDefScale;
    wxRadioButton* pPECustomRb;
    wxTextCtrl* pPECustomAmp;
    wxTextCtrl* pPECustomPeriod;
    wxCheckBox* pReverseDecPulseCbx;
    wxStaticText* pPiersideLabel;
    wxButton* pPierFlip;
    wxSpinCtrlDouble* pCameraAngleSpin;
    wxSpinCtrlDouble* pSeeingSpin;
    wxCheckBox* showComet;
    wxCheckBox* pCloudsCbx;
    wxButton* pResetBtn;

private:
    void SetControlStates(bool capturing);
    void SetCurveControls(bool defaultCurve);
    void RefreshPierSideLabel();

    int m_pierSide = 0;
    wxDECLARE_EVENT_TABLE();
};

// Applies the dialog's values: the parameters stored in the profile, the
// state's backlash restarted with its new play and the sky initialised anew.
void ApplySimDialogValues(const SimDialogValues& values, SimCamState& state);
