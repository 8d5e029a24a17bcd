/*
 * Keeps a window in step with the guider's lock-position shift: edits go to the guider at once,
 * and a posted refresh event reads the guider's parameters back into the controls. Training
 * records the lock position and time at Start, then recomputes the rate from that fixed origin
 * whenever it is told that the lock moved; the timer only renews the elapsed-time text. Training
 * ends on Stop, or when a refresh finds that the guider is no longer guiding.
 */
#include "tools/comet_tool.h"

#include <algorithm>
#include <wx/button.h>
#include <wx/intl.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include "core/escape_key.h"
#include "core/control_size.h"
#include "app/myframe.h"
#include "app/myframe_ids.h"
#include "core/vez_clock.h"
#include "dialogs/confirm_dialog.h"
#include "guiding/guider.h"
#include "tools/comet_rate.h"
#include "tools/nudge_lock_dialog.h"
#include "tools/tool_refresh.h"
#include "tools/window_position.h"

namespace {

const char* const kPosGroup = "/CometTool";

// Local time in milliseconds.
int64_t NowMs() {
    return TheClock().Now().GetValue().GetValue();
}

// The same range of -5000 to 5000 serves both units, because switching units leaves the number and
// the limits as they are.
wxSpinCtrlDouble* RateSpinner(wxWindow* parent) {
    wxSpinCtrlDouble* spin = new wxSpinCtrlDouble(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                                  wxSP_ARROW_KEYS, -5000.0, 5000.0, 0.0, 1.0);
    spin->SetDigits(2);
    vez::AtLeastBestSize(spin);
    spin->SetToolTip(_("Comet tracking rate"));
    return spin;
}

// The two stretch spacers share the spare width equally, which centres the pair only if the caller
// adds the row with wxEXPAND.
wxSizer* CentredRow(wxWindow* a, wxWindow* b) {
    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    row->AddStretchSpacer();
    row->Add(a, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    row->Add(b, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    row->AddStretchSpacer();
    return row;
}

}  // namespace

CometToolWin* CometToolWin::NewWindow() {
    return new CometToolWin(pFrame);
}

void CometToolWin::PostStateChanged() {
    if (pFrame) PostAppStateRefresh(pFrame->m_pCometToolWindow);
}

void CometToolWin::NotifyLockMoved() {
    // Without the training test, any move of the lock would overwrite a rate the user typed in.
    if (pFrame && pFrame->m_pCometToolWindow && pFrame->m_pCometToolWindow->m_training)
        pFrame->m_pCometToolWindow->CalcRate();
}

// Null when there is no main window or it has no guider; each caller tests for that.
Guider* CometToolWin::TheGuider() {
    return pFrame ? pFrame->pGuider : nullptr;
}

CometToolWin::CometToolWin(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, CometTitle(false, false), wxDefaultPosition, wxSize(300, 300),
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      m_timer(this) {
    m_enable = new wxToggleButton(this, wxID_ANY, _("Enable"));
    m_enable->SetToolTip(_("Toggle comet tracking on or off."));

    wxStaticBoxSizer* rates = new wxStaticBoxSizer(wxVERTICAL, this, _("Rates"));
    wxWindow* ratesBox = rates->GetStaticBox();
    // 20 pixels, or wider when the font needs it for the widest row label
    int labelWidth = 20;
    // All four labels are measured because a refresh swaps RA/Dec for X/Y, and the column has to
    // fit either pair.
    for (const wxString& label : {_("RA"), _("Dec"), _("X"), _("Y")})
        labelWidth = std::max(labelWidth, StringPixelWidth(this, label));
    const wxSize labelSize(labelWidth, -1);
    m_xLabel = new wxStaticText(ratesBox, wxID_ANY, _("RA"), wxDefaultPosition, labelSize, wxALIGN_RIGHT);
    m_xRate = RateSpinner(ratesBox);
    m_yLabel = new wxStaticText(ratesBox, wxID_ANY, _("Dec"), wxDefaultPosition, labelSize, wxALIGN_RIGHT);
    m_yRate = RateSpinner(ratesBox);
    const wxString units[] = {_("Pixels/hr"), _("Arcsec/hr")};
    m_units = new wxRadioBox(ratesBox, wxID_ANY, _("Units"), wxDefaultPosition, wxDefaultSize, 2, units, 1,
                             wxRA_SPECIFY_ROWS);
    m_units->SetToolTip(_("Tracking rate units"));
    const wxString axes[] = {_("Camera (X/Y)"), _("Mount (RA/Dec)")};
    m_axes =
        new wxRadioBox(ratesBox, wxID_ANY, _("Axes"), wxDefaultPosition, wxDefaultSize, 2, axes, 1, wxRA_SPECIFY_ROWS);
    m_axes->SetToolTip(_("Tracking rate axes"));
    rates->Add(CentredRow(m_xLabel, m_xRate), 0, wxEXPAND);
    rates->Add(CentredRow(m_yLabel, m_yRate), 0, wxEXPAND);
    rates->Add(m_units, 0, wxALL, 5);
    rates->Add(m_axes, 0, wxALL, 5);

    wxStaticBoxSizer* training = new wxStaticBoxSizer(wxVERTICAL, this, _("Rate Training"));
    wxWindow* trainingBox = training->GetStaticBox();
    m_start = new wxButton(trainingBox, wxID_ANY, _("Start"));
    m_start->SetToolTip(_("Start training the tracking rate."));
    m_stop = new wxButton(trainingBox, wxID_ANY, _("Stop"));
    m_stop->SetToolTip(_("Stop training"));
    m_stop->Enable(false);
    m_status = new wxTextCtrl(trainingBox, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(400, 60),
                              wxTE_MULTILINE | wxBORDER_STATIC);
    // Disabled, the box is display only; UpdateStatus can still set its text.
    m_status->Enable(false);
    training->Add(CentredRow(m_start, m_stop), 0, wxEXPAND);
    training->Add(m_status, 0, wxALL, 5);

    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    top->Add(m_enable, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    top->Add(rates, 1, wxALL | wxEXPAND, 5);
    top->Add(training, 0, wxALL | wxEXPAND, 5);
    SetSizerAndFit(top);
    // Measured again once on screen, where its controls need more room.
    vez::FitWhenShown(this);

    Bind(wxEVT_CLOSE_WINDOW, &CometToolWin::OnCloseWindow, this);
    vez::CloseOnEscape(this);
    Bind(REFRESH_STATE_EVENT, &CometToolWin::OnAppStateNotify, this);
    Bind(wxEVT_TIMER, &CometToolWin::OnTimer, this, m_timer.GetId());
    m_enable->Bind(wxEVT_TOGGLEBUTTON, &CometToolWin::OnEnable, this);
    m_xRate->Bind(wxEVT_SPINCTRLDOUBLE, &CometToolWin::OnSpinCtrlX, this);
    m_yRate->Bind(wxEVT_SPINCTRLDOUBLE, &CometToolWin::OnSpinCtrlY, this);
    m_units->Bind(wxEVT_RADIOBOX, &CometToolWin::OnUnits, this);
    m_axes->Bind(wxEVT_RADIOBOX, &CometToolWin::OnAxes, this);
    m_start->Bind(wxEVT_BUTTON, &CometToolWin::OnStart, this);
    m_stop->Bind(wxEVT_BUTTON, &CometToolWin::OnStop, this);

    PlaceToolWindow(this, kPosGroup, ToolWindowCentre::OnScreen);

    UpdateStatus();
    // The refresh handler ignores its event, so it is called directly to load the guider's current
    // parameters before the window is first shown.
    wxCommandEvent dummy;
    OnAppStateNotify(dummy);
}

CometToolWin::~CometToolWin() {
    m_timer.Stop();
    // Cleared only if it still points here, so destroying one window cannot drop the main window's
    // link to another.
    if (pFrame && pFrame->m_pCometToolWindow == this) pFrame->m_pCometToolWindow = nullptr;
}

// Changes the title and the button's text only; switching the shift itself is left to OnEnable.
// The button names what the next click does, so it reads Disable while the shift is on.
void CometToolWin::SetEnabledState(bool enabled) {
    // While training the title says so until training ends.
    SetTitle(CometTitle(m_training, enabled));
    m_enable->SetLabel(enabled ? _("Disable") : _("Enable"));
}

// Copies the guider's state into the controls. Setting values from code does not raise the spin,
// toggle or radio events bound in the constructor, so a refresh does not loop back into
// UpdateRate.
void CometToolWin::OnAppStateNotify(wxCommandEvent&) {
    Guider* guider = TheGuider();
    if (!guider) return;
    const LockShiftRecord& shift = guider->LockShiftParams();
    m_enable->SetValue(shift.enabled);
    SetEnabledState(m_enable->GetValue());
    m_xRate->SetValue(shift.rate.X);
    m_yRate->SetValue(shift.rate.Y);
    if (shift.isMountCoords) {
        m_axes->SetSelection(1);
        m_xLabel->SetLabel(_("RA"));
        m_yLabel->SetLabel(_("Dec"));
    } else {
        m_axes->SetSelection(0);
        m_xLabel->SetLabel(_("X"));
        m_yLabel->SetLabel(_("Y"));
    }
    m_units->SetSelection(shift.units != LOCK_SHIFT_PIXELS ? 1 : 0);
    // Training depends on guiding, so it ends here once guiding has stopped. While it goes on,
    // Start stays disabled; otherwise Start follows the guiding state.
    if (m_training) {
        if (!guider->IsGuidingState()) StopTraining();
    } else {
        m_start->Enable(guider->IsGuidingState());
    }
}

void CometToolWin::OnEnable(wxCommandEvent&) {
    // The toggle has already flipped when its event arrives, so its value is the state the user
    // asked for.
    const bool enable = m_enable->GetValue();
    if (Guider* guider = TheGuider()) guider->EnableLockPosShift(enable);
    SetEnabledState(enable);
}

// The guider takes both rates, the units and the axes as one set, so a change to any one control
// resends them all.
void CometToolWin::UpdateRate() {
    Guider* guider = TheGuider();
    if (!guider) return;
    const GuidePoint rate(m_xRate->GetValue(), m_yRate->GetValue());
    const LockShiftUnits units = m_units->GetSelection() == 1 ? LOCK_SHIFT_ARCSEC : LOCK_SHIFT_PIXELS;
    guider->SetLockPosShiftRate(rate, units, m_axes->GetSelection() == 1);
}

void CometToolWin::OnSpinCtrlX(wxSpinDoubleEvent&) {
    UpdateRate();
}

void CometToolWin::OnSpinCtrlY(wxSpinDoubleEvent&) {
    UpdateRate();
}

// The numbers are not converted: 10 pixels/hr becomes 10 arcsec/hr.
void CometToolWin::OnUnits(wxCommandEvent&) {
    UpdateRate();
}

void CometToolWin::OnAxes(wxCommandEvent&) {
    UpdateRate();
}

void CometToolWin::OnStart(wxCommandEvent&) {
    Guider* guider = TheGuider();
    // The button's state comes from queued refreshes and can lag behind the guider, so guiding is
    // checked again here.
    if (!guider || !guider->IsGuidingState()) return;
    // The nudge window gives the user the controls for moving the lock position; it is created on
    // first use and then reused.
    if (!pFrame->m_pNudgeLockWindow) pFrame->m_pNudgeLockWindow = NudgeLockDialog::NewWindow();
    pFrame->m_pNudgeLockWindow->Show();
    // Position and time together form the origin for every later CalcRate, so they are taken at
    // the same moment and stay fixed until the next Start.
    m_startLock = guider->GetLockPosition();
    m_startTime = NowMs();
    guider->EnableLockPosShift(true);
    m_start->Enable(false);
    // A trained rate is in camera pixels per hour, so units and axes stay locked until training
    // ends.
    m_units->Enable(false);
    m_axes->Enable(false);
    m_stop->Enable(true);
    // Ticking twice a second keeps the whole-second display at most about half a second behind.
    m_timer.Start(500);
    // Set before UpdateStatus, which chooses its text by this flag.
    m_training = true;
    SetTitle(CometTitle(true, true));
    UpdateStatus();
}

// Uses the whole displacement since Start, whatever moved the lock, not just the latest nudge. If
// the lock stood at X = 100 at Start and stands at 103 after six minutes, the X rate is 3 / 0.1 =
// 30 pixels per hour, even if the last nudge was only 1 pixel.
void CometToolWin::CalcRate() {
    Guider* guider = TheGuider();
    if (!guider) return;
    GuidePoint rate;
    // With no time elapsed or an invalid lock position there is no rate to compute, and the guider
    // keeps the one it has.
    if (!CometTrainedRate(m_startLock, guider->GetLockPosition(), NowMs() - m_startTime, &rate)) return;
    // The spinners are not touched here; they show the trained rate after the next refresh.
    guider->SetLockPosShiftRate(rate, LOCK_SHIFT_PIXELS, false);
}

void CometToolWin::OnTimer(wxTimerEvent&) {
    UpdateStatus();
}

void CometToolWin::OnStop(wxCommandEvent&) {
    StopTraining();
}

// Reached from the Stop button and from a refresh that finds guiding ended. The guider is not told
// anything: the shift stays as it was, with the last trained rate.
void CometToolWin::StopTraining() {
    m_timer.Stop();
    m_training = false;
    Guider* guider = TheGuider();
    m_start->Enable(guider && guider->IsGuidingState());
    m_stop->Enable(false);
    m_units->Enable(true);
    m_axes->Enable(true);
    SetTitle(CometTitle(false, false));
    UpdateStatus();
}

void CometToolWin::UpdateStatus() {
    // Outside training the elapsed time is ignored, so a start time of 0 before the first training
    // does no harm.
    m_status->SetValue(CometStatusText(m_training, NowMs() - m_startTime));
}

void CometToolWin::OnCloseWindow(wxCloseEvent& evt) {
    // Saved at each close, because closing only hides the window and its destruction may come much
    // later.
    StoreToolWindowPosition(this, kPosGroup);
    // The default close hides a modeless dialog; training goes on.
    evt.Skip();
}
