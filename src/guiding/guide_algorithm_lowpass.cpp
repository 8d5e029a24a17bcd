/*
 * Smooths the measured error by adding a weighted trend to the median of recent inputs, then
 * limits the sum by the present input. Result() slides a fixed window that ResetHistory() fills
 * with zeros, so early results are held down until real inputs replace them. The constructor loads
 * both settings through the validating setters, and the two panes change them later through the
 * same setters. Window and settings share the algorithm's lock.
 */
#include "guiding/guide_algorithm_lowpass.h"

#include <algorithm>
#include <cmath>
#include <wx/intl.h>
#include <wx/spinctrl.h>

#include "core/debuglog.h"
#include "core/guidinglog.h"
#include "core/vez_error.h"

GuideAlgorithmLowpass::GuideAlgorithmLowpass(Mount* pMount, GuideAxis axis) : GuideAlgorithm(pMount, axis) {
    SetMinMove(ReadDouble("/minMove", DefaultMinMove));
    SetSlopeWeight(ReadDouble("/SlopeWeight", DefaultSlopeWeight));
    ResetHistory();
}

// Filling with zeros instead of emptying keeps the window at full length, which Result() relies on
// when it adds one entry and removes one.
void GuideAlgorithmLowpass::ResetHistory() {
    std::lock_guard<std::recursive_mutex> lk(Lock());
    m_history.assign(HistorySize, 0.0);
}

double GuideAlgorithmLowpass::Result(double input) {
    std::lock_guard<std::recursive_mutex> lk(Lock());
    // The window holds eleven entries from here until the erase below. The median is taken over
    // all eleven, the slope over the ten that remain, and both include the present input.
    m_history.push_back(input);
    // Sorting works on a copy because the slope needs the inputs in order of arrival.
    std::vector<double> sorted(m_history);
    std::sort(sorted.begin(), sorted.end());
    m_history.erase(m_history.begin());

    // Eleven is odd, so index 5 is the true middle value. After a reset at least six non-zero
    // inputs of one sign are needed before the median leaves 0.
    double median = sorted[sorted.size() / 2];
    double slope = GuideAlgorithmRegressionSlope(m_history.data(), m_history.size());
    // After a reset, an input of 1.0 has median 0 and a slope of 4.5 / 82.5 = 0.055, so with
    // weight 5 the output is 0.27.
    double output = median + m_slopeWeight * slope;

    // Keeps old, larger errors from driving a move bigger than the present one. After a run of
    // 2.0, an input of 0.3 computes to about 1.54 and is cut to 0.3. A smaller output keeps its
    // own sign, even if that differs from the input's.
    if (std::fabs(output) > std::fabs(input)) {
        gDebugLog.LogLine("GuideAlgorithmLowpass::Result() input %.2f is > calculated value %.2f, using input", input,
                          output);
        output = input;
    }
    // Tests the input, not the output, so a result below the minimum move can still be returned.
    // The input stays in the window either way.
    if (std::fabs(input) < m_minMove) output = 0.0;

    gDebugLog.LogLine("GuideAlgorithmLowpass::Result() returns %.2f from input %.2f", output, input);
    return output;
}

double GuideAlgorithmLowpass::GetMinMove() const {
    std::lock_guard<std::recursive_mutex> lk(Lock());
    return m_minMove;
}

double GuideAlgorithmLowpass::GetSlopeWeight() const {
    std::lock_guard<std::recursive_mutex> lk(Lock());
    return m_slopeWeight;
}

bool GuideAlgorithmLowpass::SetMinMove(double minMove) {
    std::lock_guard<std::recursive_mutex> lk(Lock());
    bool bad = !std::isfinite(minMove) || minMove < 0.0;
    if (bad) ERROR_INFO("invalid minMove");
    m_minMove = bad ? DefaultMinMove : minMove;
    StoreDouble("/minMove", m_minMove);
    return bad;
}

bool GuideAlgorithmLowpass::SetSlopeWeight(double slopeWeight) {
    std::lock_guard<std::recursive_mutex> lk(Lock());
    // There is no upper bound, since Result() caps the output by the input anyway. Zero leaves the
    // median alone.
    bool bad = !std::isfinite(slopeWeight) || slopeWeight < 0.0;
    if (bad) ERROR_INFO("invalid slopeWeight");
    m_slopeWeight = bad ? DefaultSlopeWeight : slopeWeight;
    StoreDouble("/SlopeWeight", m_slopeWeight);
    return bad;
}

wxString GuideAlgorithmLowpass::SettingsSummary() const {
    std::lock_guard<std::recursive_mutex> lk(Lock());
    return wxString::Format("Slope weight = %.3f, Minimum move = %.3f\n", m_slopeWeight, m_minMove);
}

ConfigDialogPane* GuideAlgorithmLowpass::CreateConfigPane(wxWindow* pParent) {
    return new GuideAlgorithmLowpassConfigDialogPane(pParent, this);
}

GraphControlPane* GuideAlgorithmLowpass::CreateGraphControlPane(wxWindow* pParent, const wxString& label) {
    return new GuideAlgorithmLowpassGraphControlPane(pParent, this, label);
}

GuideAlgorithmLowpass::GuideAlgorithmLowpassConfigDialogPane::GuideAlgorithmLowpassConfigDialogPane(
    wxWindow* pParent, GuideAlgorithmLowpass* pAlgorithm)
    : ConfigDialogPane(_("Lowpass Guide Algorithm"), pParent), m_pAlgorithm(pAlgorithm) {
    int width = TextWidth("000.00") + 30;
    // The zeros given to both spins are placeholders until LoadSettings() runs; storing before
    // that would save 0 for both, as the setters accept it.
    m_pSlopeWeight = NewGuideAlgorithmSpin(pParent, width, 0.0, 20.0, 0.0, 0.5, 2, "SlopeWeight");
    AddLabeledRow(_("Slope Weight"), m_pSlopeWeight, _("Weighting of slope parameter in lowpass auto-dec"));

    m_pMinMove = NewGuideAlgorithmSpin(pParent, width, 0.0, 20.0, 0.0, 0.05, 2, "MinMove");
    AddLabeledRow(_("Minimum Move (pixels)"), m_pMinMove,
                  wxString::Format(_("How many (fractional) pixels must the star move to trigger a guide pulse? "
                                     "Default = %.2f"),
                                   DefaultMinMove));
}

void GuideAlgorithmLowpass::GuideAlgorithmLowpassConfigDialogPane::LoadSettings() {
    m_pSlopeWeight->SetValue(m_pAlgorithm->GetSlopeWeight());
    m_pMinMove->SetValue(m_pAlgorithm->GetMinMove());
}

void GuideAlgorithmLowpass::GuideAlgorithmLowpassConfigDialogPane::StoreSettings() {
    // Neither setter touches the window, so new settings act on the inputs already gathered.
    m_pAlgorithm->SetSlopeWeight(m_pSlopeWeight->GetValue());
    m_pAlgorithm->SetMinMove(m_pMinMove->GetValue());
}

GuideAlgorithmLowpass::GuideAlgorithmLowpassGraphControlPane::GuideAlgorithmLowpassGraphControlPane(
    wxWindow* pParent, GuideAlgorithmLowpass* pAlgorithm, const wxString& label)
    : GraphControlPane(pParent, label), m_pAlgorithm(pAlgorithm) {
    int width = TextWidth("000.00") + 30;
    // Current values are read during construction, as this pane has no separate load step. Each
    // change then goes to the algorithm through the bound handler.
    m_pSlopeWeight = NewGuideAlgorithmSpin(this, width, 0.0, 20.0, pAlgorithm->GetSlopeWeight(), 0.5, 2, "SlopeWeight");
    m_pSlopeWeight->Bind(wxEVT_SPINCTRLDOUBLE, &GuideAlgorithmLowpassGraphControlPane::OnSlopeWeightSpin, this);
    AddLabeledControl(m_pSlopeWeight, _("Sl W"));

    m_pMinMove = NewGuideAlgorithmSpin(this, width, 0.0, 20.0, pAlgorithm->GetMinMove(), 0.05, 2, "MinMove");
    m_pMinMove->Bind(wxEVT_SPINCTRLDOUBLE, &GuideAlgorithmLowpassGraphControlPane::OnMinMoveSpin, this);
    AddLabeledControl(m_pMinMove, _("MnMo"));
}

void GuideAlgorithmLowpass::GuideAlgorithmLowpassGraphControlPane::OnSlopeWeightSpin(wxSpinDoubleEvent& evt) {
    m_pAlgorithm->SetSlopeWeight(evt.GetValue());
    // Slope weight is a plain factor, so the value logged is the same number the setter received.
    gGuidingLog.LogParamChange(m_pAlgorithm->AxisName() + " Low-pass slope weight", evt.GetValue());
}

void GuideAlgorithmLowpass::GuideAlgorithmLowpassGraphControlPane::OnMinMoveSpin(wxSpinDoubleEvent& evt) {
    m_pAlgorithm->SetMinMove(evt.GetValue());
    gGuidingLog.LogParamChange(m_pAlgorithm->AxisName() + " Low-pass minimum move", evt.GetValue());
}
