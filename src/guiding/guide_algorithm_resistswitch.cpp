/*
 * Holds back corrections that go against the established direction until recent inputs make a
 * clear case for switching. Result() slides a window of inputs, lets its entries vote on a
 * direction, and returns 0 for a move that is too small, unproven or against that direction. A
 * large error can rewrite the window so that the same vote passes at once. ResetHistory() clears
 * window and direction together, and a valid new minimum move clears the direction alone. The
 * panes change settings through the setters, under the same lock as Result().
 */
#include "guiding/guide_algorithm_resistswitch.h"

#include <cmath>
#include <cstdlib>
#include <wx/checkbox.h>
#include <wx/intl.h>
#include <wx/spinctrl.h>

#include "core/debuglog.h"
#include "core/guidinglog.h"
#include "core/vez_error.h"

namespace {
// Gives 0 for zero, which matches the value m_direction has while no side is chosen.
int SignOf(double x) {
    return x > 0.0 ? 1 : (x < 0.0 ? -1 : 0);
}
}  // namespace

// The setters replace invalid stored values with defaults and write them back. ResetHistory() must
// run before the first Result(), which indexes the window directly.
GuideAlgorithmResistSwitch::GuideAlgorithmResistSwitch(Mount* pMount, GuideAxis axis) : GuideAlgorithm(pMount, axis) {
    SetMinMove(ReadDouble("/minMove", DefaultMinMove));
    SetAggression(ReadDouble("/aggression", DefaultAggression));
    SetFastSwitchEnabled(ReadBool("/fastSwitch", DefaultFastSwitch));
    ResetHistory();
}

void GuideAlgorithmResistSwitch::ResetHistory() {
    std::lock_guard<std::recursive_mutex> lk(Lock());
    m_history.assign(HistorySize, 0.0);
    m_direction = 0;
}

double GuideAlgorithmResistSwitch::Result(double input) {
    std::lock_guard<std::recursive_mutex> lk(Lock());
    double result = input;

    // The input is recorded before any test, so inputs that get vetoed still count in later votes.
    // Adding one and removing one keeps the length fixed, with the present input last.
    m_history.push_back(input);
    m_history.erase(m_history.begin());

    // The throws are ordinary exits, not failures: each jumps to the catch below, which turns the
    // result into 0 and leaves m_direction as it stood at that moment.
    try {
        // A small input ends the call before the vote, so it can never switch the direction.
        if (std::fabs(input) < m_minMove) throw THROW_INFO("input < m_minMove");

        if (m_fastSwitchEnabled) {
            double threshold = 3.0 * m_minMove;
            // With a minimum move of 0.2 the threshold is 0.6. A direction of 0 also differs from
            // the input's sign, so a first large error can pick a side at once.
            if (SignOf(input) != m_direction && std::fabs(input) > threshold) {
                gDebugLog.LogLine("resist switch: large excursion: input %.2f thresh %.2f direction from %d to %d",
                                  input, threshold, m_direction, SignOf(input));
                m_direction = 0;
                // The rewritten window is made to pass the tests below. For an input of 0.8 the
                // vote is 3, the oldest three sum to 0 and the newest three to 2.4, so the
                // direction switches in this call. The earlier inputs are lost.
                for (size_t i = 0; i < 7; i++) m_history[i] = 0.0;
                for (size_t i = 7; i < HistorySize; i++) m_history[i] = input;
            }
        }

        int decHistory = 0;
        for (double entry : m_history) {
            // Each entry above the minimum move casts one vote by sign, whatever its size: five
            // positive and two negative entries give 3. Smaller entries abstain.
            if (std::fabs(entry) > m_minMove) decHistory += SignOf(entry);
        }

        // Entered when no direction is set or the vote opposes the current one. A tied vote gives
        // 0, which leaves an established direction alone.
        if (m_direction == 0 || m_direction == -SignOf(decHistory)) {
            // A net lead of three is required, so one or two stray inputs cannot turn the
            // direction around.
            if (std::abs(decHistory) < 3) throw THROW_INFO("not compelling enough");

            // Compares both ends of the window, three entries each, and switches only if the error
            // has grown. Sums of 0.9 then 0.6 mean it is already shrinking, so the old direction
            // stays. Index 9 is read here, so the window needs at least ten entries.
            double oldest = m_history[0] + m_history[1] + m_history[2];
            double newest = m_history[9] + m_history[8] + m_history[7];
            if (std::fabs(oldest) >= std::fabs(newest)) throw THROW_INFO("Not getting worse");

            gDebugLog.LogLine("switching direction from %d to %d - decHistory=%d oldest=%.2f newest=%.2f", m_direction,
                              SignOf(decHistory), decHistory, oldest, newest);
            m_direction = SignOf(decHistory);
        }

        // Reached with a direction of 1 or -1, never 0. An input on the other side is left
        // uncorrected until the vote turns. With direction 1, an input of -0.3 returns 0.
        if (m_direction != SignOf(input)) throw THROW_INFO("must have overshot -- vetoing move");
    } catch (const VezError&) {
        result = 0.0;
    }

    gDebugLog.LogLine("GuideAlgorithmResistSwitch::Result() returns %.2f from input %.2f", result, input);
    // Aggression is applied last, so the value logged above is the one before scaling and the vote
    // works on unscaled inputs.
    return result * m_aggression;
}

double GuideAlgorithmResistSwitch::GetMinMove() const {
    std::lock_guard<std::recursive_mutex> lk(Lock());
    return m_minMove;
}

double GuideAlgorithmResistSwitch::GetAggression() const {
    std::lock_guard<std::recursive_mutex> lk(Lock());
    return m_aggression;
}

bool GuideAlgorithmResistSwitch::GetFastSwitchEnabled() const {
    std::lock_guard<std::recursive_mutex> lk(Lock());
    return m_fastSwitchEnabled;
}

// Returns 1 or -1 for the established side, or 0 while none is chosen.
int GuideAlgorithmResistSwitch::Direction() const {
    std::lock_guard<std::recursive_mutex> lk(Lock());
    return m_direction;
}

bool GuideAlgorithmResistSwitch::SetMinMove(double minMove) {
    std::lock_guard<std::recursive_mutex> lk(Lock());
    // Zero is refused, so an input of exactly 0 stops at the first test in Result() and never
    // reaches the direction check with sign 0.
    bool bad = !std::isfinite(minMove) || minMove <= 0.0;
    if (bad) {
        ERROR_INFO("invalid minMove");
        m_minMove = DefaultMinMove;
    } else {
        m_minMove = minMove;
        // The direction was voted under the old threshold, so it has to be established again. The
        // window is kept, which lets the next call vote on inputs already gathered.
        m_direction = 0;
    }
    StoreDouble("/minMove", m_minMove);
    gDebugLog.LogLine("GuideAlgorithmResistSwitch::SetMinMove() returns %d, m_minMove=%.2f", bad ? 1 : 0, m_minMove);
    return bad;
}

bool GuideAlgorithmResistSwitch::SetAggression(double aggression) {
    std::lock_guard<std::recursive_mutex> lk(Lock());
    bool bad = !std::isfinite(aggression) || aggression <= 0.0 || aggression > 1.0;
    if (bad) ERROR_INFO("invalid aggression");
    m_aggression = bad ? DefaultAggression : aggression;
    StoreDouble("/aggression", m_aggression);
    gDebugLog.LogLine("GuideAlgorithmResistSwitch::SetAggression() returns %d, m_aggression=%.2f", bad ? 1 : 0,
                      m_aggression);
    return bad;
}

void GuideAlgorithmResistSwitch::SetFastSwitchEnabled(bool enable) {
    std::lock_guard<std::recursive_mutex> lk(Lock());
    // Takes effect at the next Result(); window and direction are left as they are.
    m_fastSwitchEnabled = enable;
    StoreBool("/fastSwitch", m_fastSwitchEnabled);
    gDebugLog.LogLine("GuideAlgorithmResistSwitch::SetFastSwitchEnabled(%d)", enable ? 1 : 0);
}

wxString GuideAlgorithmResistSwitch::SettingsSummary() const {
    std::lock_guard<std::recursive_mutex> lk(Lock());
    return wxString::Format("Minimum move = %.3f Aggression = %.f%% FastSwitch = %s\n", m_minMove, m_aggression * 100.0,
                            m_fastSwitchEnabled ? "enabled" : "disabled");
}

ConfigDialogPane* GuideAlgorithmResistSwitch::CreateConfigPane(wxWindow* pParent) {
    return new GuideAlgorithmResistSwitchConfigDialogPane(pParent, this);
}

GraphControlPane* GuideAlgorithmResistSwitch::CreateGraphControlPane(wxWindow* pParent, const wxString& label) {
    return new GuideAlgorithmResistSwitchGraphControlPane(pParent, this, label);
}

GuideAlgorithmResistSwitch::GuideAlgorithmResistSwitchConfigDialogPane::GuideAlgorithmResistSwitchConfigDialogPane(
    wxWindow* pParent, GuideAlgorithmResistSwitch* pAlgorithm)
    : ConfigDialogPane(_("ResistSwitch Guide Algorithm"), pParent), m_pAlgorithm(pAlgorithm) {
    int width = TextWidth("000") + 30;
    // The starting values are placeholders until LoadSettings() replaces them, so loading has to
    // come before storing.
    m_pAggression = NewGuideAlgorithmSpin(pParent, width, 1.0, 100.0, 100.0, 5.0, 0, "Aggression");
    AddLabeledRow(_("Aggression"), m_pAggression,
                  wxString::Format(_("Aggression factor, percent. Default = %.f%%"), DefaultAggression * 100.0));

    width = TextWidth("00.00") + 30;
    m_pMinMove = NewGuideAlgorithmSpin(pParent, width, 0.0, 20.0, 0.0, 0.05, 2, "MinMove");
    AddLabeledRow(_("Minimum Move (pixels)"), m_pMinMove,
                  wxString::Format(_("How many (fractional) pixels must the star move to trigger a guide pulse? "
                                     "Default = %.2f"),
                                   DefaultMinMove));

    m_pFastSwitch = new wxCheckBox(pParent, wxID_ANY, _("Fast switch for large deflections"), wxDefaultPosition,
                                   wxDefaultSize, 0, wxDefaultValidator, "check");
    AddControl(m_pFastSwitch,
               _("Ordinarily the Resist Switch algortithm waits several frames before switching direction. With Fast "
                 "Switch enabled VEZ2 will switch direction immediately if it sees a very large deflection. Enable "
                 "this option if your mount has a substantial amount of backlash and VEZ2 sometimes overcorrects."));
}

void GuideAlgorithmResistSwitch::GuideAlgorithmResistSwitchConfigDialogPane::LoadSettings() {
    m_pAggression->SetValue(m_pAlgorithm->GetAggression() * 100.0);
    m_pMinMove->SetValue(m_pAlgorithm->GetMinMove());
    m_pFastSwitch->SetValue(m_pAlgorithm->GetFastSwitchEnabled());
}

void GuideAlgorithmResistSwitch::GuideAlgorithmResistSwitchConfigDialogPane::StoreSettings() {
    // A valid value clears the direction even when it is unchanged, so storing this pane makes the
    // algorithm choose its side again.
    m_pAlgorithm->SetMinMove(m_pMinMove->GetValue());
    m_pAlgorithm->SetAggression(m_pAggression->GetValue() / 100.0);
    m_pAlgorithm->SetFastSwitchEnabled(m_pFastSwitch->GetValue());
}

GuideAlgorithmResistSwitch::GuideAlgorithmResistSwitchGraphControlPane::GuideAlgorithmResistSwitchGraphControlPane(
    wxWindow* pParent, GuideAlgorithmResistSwitch* pAlgorithm, const wxString& label)
    : GraphControlPane(pParent, label), m_pAlgorithm(pAlgorithm) {
    int width = TextWidth("000") + 30;
    // Spins are filled from the algorithm here, as there is no load step. Fast switch has no
    // control in this pane and is changed in the config pane.
    m_pAggression =
        NewGuideAlgorithmSpin(this, width, 1.0, 100.0, pAlgorithm->GetAggression() * 100.0, 5.0, 0, "Aggression");
    m_pAggression->Bind(wxEVT_SPINCTRLDOUBLE, &GuideAlgorithmResistSwitchGraphControlPane::OnAggressionSpin, this);
    AddLabeledControl(m_pAggression, "Agr");

    width = TextWidth("00.00") + 30;
    m_pMinMove = NewGuideAlgorithmSpin(this, width, 0.0, 20.0, pAlgorithm->GetMinMove(), 0.05, 2, "MinMove");
    m_pMinMove->Bind(wxEVT_SPINCTRLDOUBLE, &GuideAlgorithmResistSwitchGraphControlPane::OnMinMoveSpin, this);
    AddLabeledControl(m_pMinMove, "MnMo");
}

void GuideAlgorithmResistSwitch::GuideAlgorithmResistSwitchGraphControlPane::OnAggressionSpin(wxSpinDoubleEvent& evt) {
    m_pAlgorithm->SetAggression(evt.GetValue() / 100.0);
    // Logs the percentage shown in the spin, while the setter gets the fraction: 80 against 0.8.
    gGuidingLog.LogParamChange(m_pAlgorithm->AxisName() + " Resist switch aggression", evt.GetValue());
}

void GuideAlgorithmResistSwitch::GuideAlgorithmResistSwitchGraphControlPane::OnMinMoveSpin(wxSpinDoubleEvent& evt) {
    m_pAlgorithm->SetMinMove(evt.GetValue());
    gGuidingLog.LogParamChange(m_pAlgorithm->AxisName() + " Resist switch minimum motion", evt.GetValue());
}
