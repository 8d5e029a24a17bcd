/*
 * Turns each measured error into a correction that leans partly on the correction before it. The
 * constructor loads three settings through the validating setters and clears the remembered
 * output; each Result() call then stores what it returns as the history for the next. Two panes
 * edit the same settings: the config pane copies them in and out on load and store, while the
 * graph pane applies a spin change at once. Settings and remembered output are read and written
 * under the algorithm's lock, so a change cannot land in the middle of a calculation.
 */
#include "guiding/guide_algorithm_hysteresis.h"

#include <cmath>
#include <wx/intl.h>
#include <wx/spinctrl.h>

#include "core/debuglog.h"
#include "core/guidinglog.h"
#include "core/vez_error.h"

// Loaded values go through the setters instead of straight into the fields, so an out-of-range
// stored setting is replaced by its default and that default is written back. The three setting
// fields have no initializers, so they must all be set here before Result() can run.
GuideAlgorithmHysteresis::GuideAlgorithmHysteresis(Mount* pMount, GuideAxis axis) : GuideAlgorithm(pMount, axis) {
    SetMinMove(ReadDouble("/minMove", DefaultMinMove));
    SetHysteresis(ReadDouble("/hysteresis", DefaultHysteresis));
    SetAggression(ReadDouble("/aggression", DefaultAggression));
    ResetHistory();
}

void GuideAlgorithmHysteresis::ResetHistory() {
    std::lock_guard<std::recursive_mutex> lk(Lock());
    m_lastOutput = 0.0;
}

double GuideAlgorithmHysteresis::Result(double input) {
    std::lock_guard<std::recursive_mutex> lk(Lock());
    // Aggression scales the history share as well as the input. With hysteresis 0.1 and aggression
    // 0.7, a first input of 1.0 gives (0.9 + 0) * 0.7 = 0.63, and a second 1.0 gives (0.9 + 0.063)
    // * 0.7 = 0.674.
    double output = ((1.0 - m_hysteresis) * input + m_hysteresis * m_lastOutput) * m_aggression;
    // The cutoff tests the raw input, not the blend, so history alone cannot cause a move while
    // the present error is small. An input exactly at the minimum still passes.
    if (std::fabs(input) < m_minMove) output = 0.0;
    // Stored after the cutoff, so a suppressed step also wipes the history: the next 1.0 gives
    // 0.63 again.
    m_lastOutput = output;
    gDebugLog.LogLine("GuideAlgorithmHysteresis::Result() returns %.2f from input %.2f", output, input);
    return output;
}

double GuideAlgorithmHysteresis::GetMinMove() const {
    std::lock_guard<std::recursive_mutex> lk(Lock());
    return m_minMove;
}

double GuideAlgorithmHysteresis::GetHysteresis() const {
    std::lock_guard<std::recursive_mutex> lk(Lock());
    return m_hysteresis;
}

double GuideAlgorithmHysteresis::GetAggression() const {
    std::lock_guard<std::recursive_mutex> lk(Lock());
    return m_aggression;
}

bool GuideAlgorithmHysteresis::SetMinMove(double minMove) {
    std::lock_guard<std::recursive_mutex> lk(Lock());
    // The finite test is needed because NaN compares false with everything and would pass the
    // range test. Zero is allowed and turns the cutoff off.
    bool bad = !std::isfinite(minMove) || minMove < 0.0;
    if (bad) ERROR_INFO("invalid minMove");
    m_minMove = bad ? DefaultMinMove : minMove;
    StoreDouble("/minMove", m_minMove);
    return bad;
}

bool GuideAlgorithmHysteresis::SetHysteresis(double hysteresis) {
    std::lock_guard<std::recursive_mutex> lk(Lock());
    // Both ends are valid: 0 ignores the previous output, and 1 ignores the input except for the
    // minimum move test.
    bool bad = !std::isfinite(hysteresis) || hysteresis < 0.0 || hysteresis > 1.0;
    if (bad) ERROR_INFO("invalid hysteresis");
    m_hysteresis = bad ? DefaultHysteresis : hysteresis;
    StoreDouble("/hysteresis", m_hysteresis);
    return bad;
}

bool GuideAlgorithmHysteresis::SetAggression(double aggression) {
    std::lock_guard<std::recursive_mutex> lk(Lock());
    // Zero is refused here, unlike for hysteresis, since it would make every output 0.
    bool bad = !std::isfinite(aggression) || aggression <= 0.0 || aggression > 1.0;
    if (bad) ERROR_INFO("invalid aggression");
    m_aggression = bad ? DefaultAggression : aggression;
    // The remembered output was scaled by the old aggression, so it is dropped instead of being
    // blended into results under the new one. This happens on each call, even if the value is
    // unchanged or rejected.
    m_lastOutput = 0.0;
    StoreDouble("/aggression", m_aggression);
    return bad;
}

wxString GuideAlgorithmHysteresis::SettingsSummary() const {
    std::lock_guard<std::recursive_mutex> lk(Lock());
    return wxString::Format("Hysteresis = %.3f, Aggression = %.3f, Minimum move = %.3f\n", m_hysteresis, m_aggression,
                            m_minMove);
}

ConfigDialogPane* GuideAlgorithmHysteresis::CreateConfigPane(wxWindow* pParent) {
    // The pane keeps a plain pointer to this algorithm and calls through it later, so the
    // algorithm must outlive the pane.
    return new GuideAlgorithmHysteresisConfigDialogPane(pParent, this);
}

GraphControlPane* GuideAlgorithmHysteresis::CreateGraphControlPane(wxWindow* pParent, const wxString& label) {
    return new GuideAlgorithmHysteresisGraphControlPane(pParent, this, label);
}

GuideAlgorithmHysteresis::GuideAlgorithmHysteresisConfigDialogPane::GuideAlgorithmHysteresisConfigDialogPane(
    wxWindow* pParent, GuideAlgorithmHysteresis* pAlgorithm)
    : ConfigDialogPane(_("Hysteresis Guide Algorithm"), pParent), m_pAlgorithm(pAlgorithm) {
    int width = TextWidth("000") + 30;
    // The spins start at 0 as placeholders. LoadSettings() has to run before StoreSettings(), or
    // those zeros would be sent to the setters.
    m_pHysteresis = NewGuideAlgorithmSpin(pParent, width, 0.0, 100.0, 0.0, 5.0, 0, "Hysteresis");
    AddLabeledRow(_("Hysteresis"), m_pHysteresis,
                  wxString::Format(_("How much history of previous guide pulses should be applied\nDefault = %.f%%, "
                                     "increase to smooth out guiding commands"),
                                   DefaultHysteresis * 100.0));

    m_pAggression = NewGuideAlgorithmSpin(pParent, width, 0.0, 120.0, 0.0, 5.0, 0, "Aggression");
    AddLabeledRow(_("Aggression"), m_pAggression,
                  wxString::Format(_("What percent of the measured error should be applied? Default = %.f%%, adjust "
                                     "if responding too much or too slowly"),
                                   DefaultAggression * 100.0));

    width = TextWidth("00.00") + 30;
    m_pMinMove = NewGuideAlgorithmSpin(pParent, width, 0.0, 20.0, 0.0, 0.05, 2, "MinMove");
    AddLabeledRow(_("Minimum Move (pixels)"), m_pMinMove,
                  wxString::Format(_("How many (fractional) pixels must the star move to trigger a guide pulse? "
                                     "Default = %.2f"),
                                   DefaultMinMove));
}

void GuideAlgorithmHysteresis::GuideAlgorithmHysteresisConfigDialogPane::LoadSettings() {
    // The algorithm holds fractions and the spins show percentages, so 0.1 appears as 10;
    // StoreSettings() divides by 100 again. Minimum move is in pixels and is not scaled.
    m_pHysteresis->SetValue(m_pAlgorithm->GetHysteresis() * 100.0);
    m_pAggression->SetValue(m_pAlgorithm->GetAggression() * 100.0);
    m_pMinMove->SetValue(m_pAlgorithm->GetMinMove());
}

void GuideAlgorithmHysteresis::GuideAlgorithmHysteresisConfigDialogPane::StoreSettings() {
    m_pAlgorithm->SetHysteresis(m_pHysteresis->GetValue() / 100.0);
    // Storing the pane restarts the blend from 0 even when nothing was edited, because this setter
    // clears the last output.
    m_pAlgorithm->SetAggression(m_pAggression->GetValue() / 100.0);
    m_pAlgorithm->SetMinMove(m_pMinMove->GetValue());
}

GuideAlgorithmHysteresis::GuideAlgorithmHysteresisGraphControlPane::GuideAlgorithmHysteresisGraphControlPane(
    wxWindow* pParent, GuideAlgorithmHysteresis* pAlgorithm, const wxString& label)
    : GraphControlPane(pParent, label), m_pAlgorithm(pAlgorithm) {
    int width = TextWidth("000") + 30;
    // Unlike the config pane, this one has no load step, so the current values are read while the
    // spins are being built.
    m_pAggression = NewGuideAlgorithmSpin(this, width, 0.0, 120.0, pAlgorithm->GetAggression() * 100.0, 5.0, 0,
                                          "Aggression", wxALIGN_RIGHT);
    m_pAggression->Bind(wxEVT_SPINCTRLDOUBLE, &GuideAlgorithmHysteresisGraphControlPane::OnAggressionSpin, this);
    AddLabeledControl(m_pAggression, _("Agr"));

    m_pHysteresis = NewGuideAlgorithmSpin(this, width, 0.0, 100.0, pAlgorithm->GetHysteresis() * 100.0, 5.0, 0,
                                          "Hysteresis", wxALIGN_RIGHT);
    m_pHysteresis->Bind(wxEVT_SPINCTRLDOUBLE, &GuideAlgorithmHysteresisGraphControlPane::OnHysteresisSpin, this);
    AddLabeledControl(m_pHysteresis, _("Hys"));

    width = TextWidth("00.00") + 30;
    m_pMinMove = NewGuideAlgorithmSpin(this, width, 0.0, 20.0, pAlgorithm->GetMinMove(), 0.05, 2, "MinMove");
    m_pMinMove->Bind(wxEVT_SPINCTRLDOUBLE, &GuideAlgorithmHysteresisGraphControlPane::OnMinMoveSpin, this);
    AddLabeledControl(m_pMinMove, _("MnMo"));
}

void GuideAlgorithmHysteresis::GuideAlgorithmHysteresisGraphControlPane::OnAggressionSpin(wxSpinDoubleEvent& evt) {
    m_pAlgorithm->SetAggression(evt.GetValue() / 100.0);
    // The log gets the spin's percentage, not the fraction passed to the setter: 70 is logged
    // while 0.7 is applied.
    gGuidingLog.LogParamChange(m_pAlgorithm->AxisName() + " Hysteresis aggression", evt.GetValue());
}

void GuideAlgorithmHysteresis::GuideAlgorithmHysteresisGraphControlPane::OnHysteresisSpin(wxSpinDoubleEvent& evt) {
    m_pAlgorithm->SetHysteresis(evt.GetValue() / 100.0);
    gGuidingLog.LogParamChange(m_pAlgorithm->AxisName() + " Hysteresis hysteresis", evt.GetValue());
}

void GuideAlgorithmHysteresis::GuideAlgorithmHysteresisGraphControlPane::OnMinMoveSpin(wxSpinDoubleEvent& evt) {
    m_pAlgorithm->SetMinMove(evt.GetValue());
    gGuidingLog.LogParamChange(m_pAlgorithm->AxisName() + " Hysteresis minimum move", evt.GetValue());
}
