/*
 * Converts the simulator's parameters between the units of the record and those of the user, and
 * shows them in a dialog for editing. The constructor takes the image scale from the camera host,
 * stores it in the shared record and fills the controls through SimDialogValuesFrom and
 * ShowValues. Editing then changes only the controls and m_pierSide; ApplySimDialogValues later
 * merges the edited values into the shared record and saves it. A new setting needs a place in
 * both conversions and in both ShowValues and Values, or it is lost on the way.
 */
#include "cameras/sim_cam_dialog.h"

#include <cmath>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/intl.h>
#include <wx/numformatter.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "cameras/camera_host.h"
#include "cameras/sim_sky.h"
#include "core/app_services.h"
#include "core/control_size.h"
#include "core/debuglog.h"

namespace {

enum { ID_PIERFLIP = wxID_HIGHEST + 1 };

const double kMaxNoise = 5.0;
const double kSiderealArcsecPerSec = 15.0;
const int kCloudsOn = 10;

SimCamDialog::ModalHook& TheModalHook() {
    static SimCamDialog::ModalHook hook;
    return hook;
}

// The arc-seconds per pixel of a record (the inverse of its pixel factor).
double ImageScale(const SimCamParameters& p) {
    // 0.5 pixels per arc-second gives 2 arc-seconds per pixel; a factor that is not above 0 gives
    // 1.0 instead of a division by zero.
    return p.pixels_per_arcsec > 0.0 ? 1.0 / p.pixels_per_arcsec : 1.0;
}

// Surrounding blanks are allowed; empty text, words and infinities give false. Use *value only
// after true, since a rejected number may already have been written to it.
bool ReadNumber(const wxString& text, double* value) {
    return wxNumberFormatter::FromString(text.Strip(wxString::both), value) && std::isfinite(*value);
}

void AddLabeled(wxWindow* parent, wxSizer* sizer, const wxString& label, wxWindow* control, const wxString& tooltip) {
    sizer->Add(new wxStaticText(parent, wxID_ANY, label + _(": ")),
               wxSizerFlags().Align(wxALIGN_CENTER_VERTICAL).Border(wxLEFT, 5));
    control->SetToolTip(tooltip);
    sizer->Add(control, wxSizerFlags().Align(wxALIGN_CENTER_VERTICAL).Border(wxALL, 5));
}

wxSlider* MakeSlider(wxWindow* parent, int min, int max) {
    return new wxSlider(parent, wxID_ANY, min, min, max, wxDefaultPosition, wxSize(150, -1),
                        wxSL_HORIZONTAL | wxSL_VALUE_LABEL);
}

wxSpinCtrlDouble* MakeSpin(wxWindow* parent, double min, double max, double inc) {
    wxSpinCtrlDouble* spin = new wxSpinCtrlDouble(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                                  wxSP_ARROW_KEYS, min, max, min, inc);
    spin->SetDigits(2);
    return spin;
}

}  // namespace

// Backlash and drift are held in pixels and shown in arc-seconds, so they are multiplied by the
// scale. At 0.5 pixels per arc-second the scale is 2: a backlash of 2.5 pixels shows as 5.0, and a
// drift of 0.04 pixels per second as 0.04 x 60 x 2 = 4.8 arc-seconds per minute.
SimDialogValues SimDialogValuesFrom(const SimCamParameters& p) {
    const double scale = ImageScale(p);
    SimDialogValues v;
    v.stars = p.nr_stars;
    v.hotPixels = p.nr_hot_pixels;
    // Down to whole steps; a value on a step (41 x 5 / 100 is 2.0499...) stays on it.
    v.noisePercent = static_cast<int>(std::floor(p.noise_multiplier * 100.0 / kMaxNoise + 1e-6));
    v.decBacklash = p.dec_backlash * scale;
    v.decDrift = p.dec_drift_rate * 60.0 * scale;
    v.guideRate = p.guide_rate / kSiderealArcsecPerSec;
    v.usePe = p.use_pe;
    v.defaultCurve = p.use_default_pe_params;
    v.peAmplitude = p.pe_scale;
    // One decimal is shown, so 2.04 appears as 2.0, and that is what gets applied when the custom
    // curve is chosen.
    v.customAmplitude = wxString::Format("%.1f", p.custom_pe_amp);
    v.customPeriod = wxString::Format("%.1f", p.custom_pe_period);
    v.reverseDecOnWest = p.reverse_dec_pulse_on_west_side;
    v.pierSide = p.pier_side;
    v.cameraAngle = p.cam_angle;
    v.seeing = p.seeing_scale;
    v.comet = p.show_comet;
    v.clouds = p.clouds_inten != 0;
    return v;
}

SimCamParameters SimParametersFrom(const SimCamParameters& before, const SimDialogValues& v) {
    // Starts from the old record so that fields without a control, such as the comet rates, the
    // image scale and the connected adaptive-optics unit, keep their values.
    SimCamParameters p = before;
    const double scale = ImageScale(p);
    p.nr_stars = v.stars;
    p.nr_hot_pixels = v.hotPixels;
    p.noise_multiplier = v.noisePercent * kMaxNoise / 100.0;
    p.dec_backlash = v.decBacklash * p.pixels_per_arcsec;
    p.use_pe = v.usePe;
    p.use_default_pe_params = v.defaultCurve;
    if (v.defaultCurve) {
        p.pe_scale = v.peAmplitude;
    } else {
        double amp = 0.0, period = 0.0;
        // Both texts must be readable before either field changes, so a new amplitude is never
        // paired with an old period. On failure the old curve stays.
        if (ReadNumber(v.customAmplitude, &amp) && ReadNumber(v.customPeriod, &period)) {
            p.custom_pe_amp = amp;
            p.custom_pe_period = period;
        }
    }
    // Arc-seconds per minute back to pixels per second: 4.8 / (2 x 60) = 0.04 at 2 arc-seconds per
    // pixel.
    p.dec_drift_rate = v.decDrift / (scale * 60.0);
    p.seeing_scale = v.seeing;
    p.cam_angle = v.cameraAngle;
    p.guide_rate = v.guideRate * kSiderealArcsecPerSec;
    p.pier_side = v.pierSide;
    p.reverse_dec_pulse_on_west_side = v.reverseDecOnWest;
    p.show_comet = v.comet;
    p.clouds_inten = v.clouds ? kCloudsOn : 0;
    return p;
}

double PierFlipAngle(double angle) {
    // The fraction is dropped first: 200.7 becomes 200 + 180 = 380, then 20. One subtraction is
    // enough for the range of the camera angle control, whose upper end 360 gives 540 and then
    // 180.
    int flipped = static_cast<int>(angle) + 180;
    if (flipped >= 360) flipped -= 360;
    return flipped;
}

wxString CheckCustomCurve(const wxString& amplitude, const wxString& period) {
    double amp = 0.0, per = 0.0;
    // Readability is tested first, so an empty field or a word gets the message about numbers,
    // while 0 or -1 passes on to the second test.
    if (!ReadNumber(amplitude, &amp) || !ReadNumber(period, &per))
        return _("PE amplitude and period must be numbers > 0");
    if (amp <= 0.0 || per <= 0.0) return _("PE amplitude and period must be > 0");
    return wxString();
}

// Reset and Pier Flip are routed by identifier here; the OK and radio buttons are bound to their
// handlers in the constructor.
wxBEGIN_EVENT_TABLE(SimCamDialog, wxDialog) EVT_BUTTON(wxID_RESET, SimCamDialog::OnReset)
    EVT_BUTTON(ID_PIERFLIP, SimCamDialog::OnPierFlip) wxEND_EVENT_TABLE()

        SimCamDialog::SimCamDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, _("Camera Simulator"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE) {
    SimCamParameters params = SimCamParameters::Get();
    const double arcsecPerPixel = TheCameraHost().CameraArcsecPerPixel();
    // An unusable scale (zero, negative or not finite) counts as 1 arc-second per pixel, which
    // keeps the factor above 0 for the divisions in ImageScale and Save.
    params.pixels_per_arcsec = std::isfinite(arcsecPerPixel) && arcsecPerPixel > 0.0 ? 1.0 / arcsecPerPixel : 1.0;
    // Stored even if the user cancels. ApplySimDialogValues starts from the shared record, so this
    // makes it convert back with the same scale that the shown values were made with.
    SimCamParameters::Set(params);

    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);

    wxStaticBoxSizer* camera = new wxStaticBoxSizer(wxHORIZONTAL, this, _("Camera"));
    pStarsSlider = MakeSlider(this, 1, 100);
    AddLabeled(this, camera, _("Stars"), pStarsSlider, _("Number of simulated stars"));
    pHotpxSlider = MakeSlider(this, 0, 50);
    AddLabeled(this, camera, _("Hot pixels"), pHotpxSlider, _("Number of hot pixels"));
    pNoiseSlider = MakeSlider(this, 0, 100);
    AddLabeled(this, camera, _("Noise"), pNoiseSlider, _("% Simulated noise"));
    top->Add(camera, wxSizerFlags().Expand().Border(wxALL, 5));

    wxStaticBoxSizer* mount = new wxStaticBoxSizer(wxVERTICAL, this, _("Mount"));
    wxBoxSizer* mountRow = new wxBoxSizer(wxHORIZONTAL);
    pBacklashSpin = MakeSpin(this, 0.0, 40.0, 0.1);
    AddLabeled(this, mountRow, _("Dec backlash"), pBacklashSpin, _("Dec backlash, arc-secs"));
    pDriftSpin = MakeSpin(this, -30.0, 30.0, 0.5);
    AddLabeled(this, mountRow, _("Dec drift"), pDriftSpin, _("Dec drift, arc-sec/min"));
    pGuideRateSpin = MakeSpin(this, 0.25, 15.0, 0.25);
    AddLabeled(this, mountRow, _("Guide rate"), pGuideRateSpin, _("Guide rate, x sidereal"));
    mount->Add(mountRow);

    wxStaticBoxSizer* pe = new wxStaticBoxSizer(wxVERTICAL, this, _("PE"));
    pPEChkBox = new wxCheckBox(this, wxID_ANY, _("Apply PE"));
    pPEChkBox->SetToolTip(_("Simulate periodic error"));
    pe->Add(pPEChkBox, wxSizerFlags().Border(wxALL, 5));
    wxBoxSizer* defRow = new wxBoxSizer(wxHORIZONTAL);
    pPEDefaultRb = new wxRadioButton(this, wxID_ANY, _("Default curve"), wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    pPEDefaultRb->SetToolTip(_("Use a built-in PE curve that has some steep and smooth sections."));
    defRow->Add(pPEDefaultRb, wxSizerFlags().Align(wxALIGN_CENTER_VERTICAL).Border(wxALL, 5));
    defRow->Add(new wxStaticText(this, wxID_ANY, _("Amplitude: ")), wxSizerFlags().Align(wxALIGN_CENTER_VERTICAL));
    pPEDefScale = MakeSpin(this, 0.0, 20.0, 0.5);
    pPEDefScale->SetToolTip(_("PE Amplitude, arc-secs"));
    defRow->Add(pPEDefScale, wxSizerFlags().Align(wxALIGN_CENTER_VERTICAL).Border(wxALL, 5));
    pe->Add(defRow);
    wxBoxSizer* custRow = new wxBoxSizer(wxHORIZONTAL);
    pPECustomRb = new wxRadioButton(this, wxID_ANY, _("Custom curve"));
    pPECustomRb->SetToolTip(_("Use a simple sinusoidal curve. You can specify the amplitude and period."));
    custRow->Add(pPECustomRb, wxSizerFlags().Align(wxALIGN_CENTER_VERTICAL).Border(wxALL, 5));
    int width = GetTextExtent("999.9").GetWidth() + 30;
    pPECustomAmp = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(width, -1));
    vez::AtLeastBestSize(pPECustomAmp, "999.9");
    AddLabeled(this, custRow, _("Amplitude"), pPECustomAmp, _("Amplitude, arc-secs"));
    pPECustomPeriod = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(width, -1));
    vez::AtLeastBestSize(pPECustomPeriod, "999.9");
    AddLabeled(this, custRow, _("Period"), pPECustomPeriod, _("Period, seconds"));
    pe->Add(custRow);
    mount->Add(pe, wxSizerFlags().Expand().Border(wxALL, 5));

    pReverseDecPulseCbx = new wxCheckBox(this, wxID_ANY, _("Reverse Dec pulse on West side of pier"));
    pReverseDecPulseCbx->SetToolTip(
        _("Simulate a mount that reverses guide pulse direction after a meridian flip, "
          "like an ASCOM pulse-guided mount."));
    mount->Add(pReverseDecPulseCbx, wxSizerFlags().Border(wxALL, 5));
    wxBoxSizer* pierRow = new wxBoxSizer(wxHORIZONTAL);
    // The row of Ms is measured by the fit below and keeps room for East or West, which ShowValues
    // puts in afterwards.
    pPiersideLabel = new wxStaticText(this, wxID_ANY, _("Side of Pier: MMMMM"));
    pierRow->Add(pPiersideLabel, wxSizerFlags().Align(wxALIGN_CENTER_VERTICAL).Border(wxALL, 5));
    pPierFlip = new wxButton(this, ID_PIERFLIP, _("Pier Flip"));
    pierRow->Add(pPierFlip, wxSizerFlags().Border(wxALL, 5));
    mount->Add(pierRow);
    top->Add(mount, wxSizerFlags().Expand().Border(wxALL, 5));

    wxStaticBoxSizer* session = new wxStaticBoxSizer(wxHORIZONTAL, this, _("Session"));
    pCameraAngleSpin = MakeSpin(this, 0.0, 360.0, 10.0);
    AddLabeled(this, session, _("Camera angle"), pCameraAngleSpin, _("Camera angle, degrees"));
    pSeeingSpin = MakeSpin(this, 0.0, 5.0, 0.5);
    AddLabeled(this, session, _("Seeing"), pSeeingSpin, _("Seeing, FWHM arc-sec"));
    showComet = new wxCheckBox(this, wxID_ANY, _("Comet"));
    session->Add(showComet, wxSizerFlags().Align(wxALIGN_CENTER_VERTICAL).Border(wxALL, 5));
    pCloudsCbx = new wxCheckBox(this, wxID_ANY, _("Star fading due to clouds"));
    session->Add(pCloudsCbx, wxSizerFlags().Align(wxALIGN_CENTER_VERTICAL).Border(wxALL, 5));
    top->Add(session, wxSizerFlags().Expand().Border(wxALL, 5));

    wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
    pResetBtn = new wxButton(this, wxID_RESET, _("Reset"));
    pResetBtn->SetToolTip(_("Reset all values to application defaults"));
    buttons->Add(pResetBtn, wxSizerFlags().Border(wxALL, 5));
    wxButton* ok = new wxButton(this, wxID_OK, _("OK"));
    buttons->Add(ok, wxSizerFlags().Border(wxALL, 5));
    buttons->Add(new wxButton(this, wxID_CANCEL, _("Cancel")), wxSizerFlags().Border(wxALL, 5));
    top->Add(buttons, wxSizerFlags().Right().Border(wxALL, 5));

    pPEDefaultRb->Bind(wxEVT_RADIOBUTTON, &SimCamDialog::OnRadioButton, this);
    pPECustomRb->Bind(wxEVT_RADIOBUTTON, &SimCamDialog::OnRadioButton, this);
    // Bound on the button itself, so OnOkClick runs before the dialog's own handling of wxID_OK.
    // It does not skip the event, so that handling cannot close the dialog on bad input.
    ok->Bind(wxEVT_BUTTON, &SimCamDialog::OnOkClick, this);

    SetSizerAndFit(top);
    // Text boxes measure their final sizes only once on the screen.
    vez::FitWhenShown(this);
    // The order matters: SetControlStates reads the default-curve button, which ShowValues has to
    // set first.
    ShowValues(SimDialogValuesFrom(params));
    SetControlStates(TheCameraHost().CaptureActive());
}

SimCamDialog::~SimCamDialog() = default;

// Setting the radio buttons from code does not run OnRadioButton, so a caller that changes the
// curve choice must also call SetCurveControls or SetControlStates, or the wrong fields stay
// enabled.
void SimCamDialog::ShowValues(const SimDialogValues& v) {
    pStarsSlider->SetValue(v.stars);
    pHotpxSlider->SetValue(v.hotPixels);
    pNoiseSlider->SetValue(v.noisePercent);
    pBacklashSpin->SetValue(v.decBacklash);
    pDriftSpin->SetValue(v.decDrift);
    pGuideRateSpin->SetValue(v.guideRate);
    pPEChkBox->SetValue(v.usePe);
    pPEDefaultRb->SetValue(v.defaultCurve);
    pPECustomRb->SetValue(!v.defaultCurve);
    pPEDefScale->SetValue(v.peAmplitude);
    pPECustomAmp->SetValue(v.customAmplitude);
    pPECustomPeriod->SetValue(v.customPeriod);
    pReverseDecPulseCbx->SetValue(v.reverseDecOnWest);
    m_pierSide = v.pierSide;
    RefreshPierSideLabel();
    pCameraAngleSpin->SetValue(v.cameraAngle);
    pSeeingSpin->SetValue(v.seeing);
    showComet->SetValue(v.comet);
    pCloudsCbx->SetValue(v.clouds);
}

// Disabled controls are read too, so the curve that is not chosen still comes along;
// SimParametersFrom ignores it.
SimDialogValues SimCamDialog::Values() const {
    SimDialogValues v;
    v.stars = pStarsSlider->GetValue();
    v.hotPixels = pHotpxSlider->GetValue();
    v.noisePercent = pNoiseSlider->GetValue();
    v.decBacklash = pBacklashSpin->GetValue();
    v.decDrift = pDriftSpin->GetValue();
    v.guideRate = pGuideRateSpin->GetValue();
    v.usePe = pPEChkBox->GetValue();
    v.defaultCurve = pPEDefaultRb->GetValue();
    v.peAmplitude = pPEDefScale->GetValue();
    v.customAmplitude = pPECustomAmp->GetValue();
    v.customPeriod = pPECustomPeriod->GetValue();
    v.reverseDecOnWest = pReverseDecPulseCbx->GetValue();
    v.pierSide = m_pierSide;
    v.cameraAngle = pCameraAngleSpin->GetValue();
    v.seeing = pSeeingSpin->GetValue();
    v.comet = showComet->GetValue();
    v.clouds = pCloudsCbx->GetValue();
    return v;
}

void SimCamDialog::SetControlStates(bool capturing) {
    wxWindow* held[] = {pBacklashSpin, pGuideRateSpin, pCameraAngleSpin,    pPEDefaultRb,
                        pPECustomRb,   pPEDefScale,    pPECustomAmp,        pPECustomPeriod,
                        pPEChkBox,     pPierFlip,      pReverseDecPulseCbx, pResetBtn};
    for (wxWindow* w : held) w->Enable(!capturing);
    // Enabling the whole list has also enabled the fields of the curve that is not chosen; this
    // turns them off again. During capture it is left out, since it would enable one set.
    if (!capturing) SetCurveControls(pPEDefaultRb->GetValue());
}

void SimCamDialog::SetCurveControls(bool defaultCurve) {
    pPEDefScale->Enable(defaultCurve);
    pPECustomAmp->Enable(!defaultCurve);
    pPECustomPeriod->Enable(!defaultCurve);
}

void SimCamDialog::RefreshPierSideLabel() {
    pPiersideLabel->SetLabel(wxString::Format(_("Side of pier: %s"), m_pierSide == 0 ? _("East") : _("West")));
}

void SimCamDialog::OnReset(wxCommandEvent&) {
    // A default-built SimDialogValues carries the application defaults. The shared record and the
    // profile stay as they are until the values are applied.
    ShowValues(SimDialogValues());
    SetCurveControls(true);
}

// Changes only what the dialog shows: 15 degrees east becomes 195 degrees west. A second press
// brings back 15, though a fraction in the angle is lost at the first.
void SimCamDialog::OnPierFlip(wxCommandEvent&) {
    pCameraAngleSpin->SetValue(PierFlipAngle(pCameraAngleSpin->GetValue()));
    m_pierSide = 1 - m_pierSide;
    RefreshPierSideLabel();
}

void SimCamDialog::OnRadioButton(wxCommandEvent&) {
    SetCurveControls(pPEDefaultRb->GetValue());
}

void SimCamDialog::OnOkClick(wxCommandEvent&) {
    // The custom texts are checked only when that curve is chosen, so leftover text there cannot
    // block OK for the built-in curve.
    if (pPECustomRb->GetValue()) {
        const wxString problem = CheckCustomCurve(pPECustomAmp->GetValue(), pPECustomPeriod->GetValue());
        if (!problem.empty()) {
            Services().ShowMessageBox(problem, _("Error"), wxOK | wxICON_ERROR, this, -1, -1);
            // Returning without EndModal keeps the dialog open with the entries as typed.
            return;
        }
    }
    EndModal(wxID_OK);
}

SimCamDialog::ModalHook SimCamDialog::SetModalHook(ModalHook hook) {
    ModalHook previous = std::move(TheModalHook());
    TheModalHook() = std::move(hook);
    return previous;
}

int SimCamDialog::RunModal() {
    const ModalHook& hook = TheModalHook();
    return hook ? hook(*this) : ShowModal();
}

void ApplySimDialogValues(const SimDialogValues& values, SimCamState& state) {
    const SimCamParameters p = SimParametersFrom(SimCamParameters::Get(), values);
    // Set has to come before Save, which takes no arguments and writes the shared record. The
    // backlash in p is already in pixels, converted by SimParametersFrom, so the state gets the
    // same play as the record.
    SimCamParameters::Set(p);
    state.ResetBacklash(p.dec_backlash);
    SimCamParameters::Save();
    state.Initialize();
    gDebugLog.LogLine("CamSimulator: settings applied, %d stars, %d hot pixels", p.nr_stars, p.nr_hot_pixels);
}
