/*
 * Answers each measured error with the slope of the recent inputs, limited to the size of the
 * present one. ResetHistory() fills the window with zeros, and Result() adds one input and drops
 * the oldest under the lock, so its length stays fixed between calls.
 */
#include "guiding/guide_algorithm_lowpass2.h"

#include <cmath>
#include <wx/intl.h>

#include "core/debuglog.h"

GuideAlgorithmLowpass2::GuideAlgorithmLowpass2(Mount* pMount, GuideAxis axis) : GuideAlgorithm(pMount, axis) {
    ResetHistory();
}

void GuideAlgorithmLowpass2::ResetHistory() {
    std::lock_guard<std::recursive_mutex> lk(Lock());
    m_history.assign(HistorySize, 0.0);
}

double GuideAlgorithmLowpass2::Result(double input) {
    std::lock_guard<std::recursive_mutex> lk(Lock());
    m_history.push_back(input);
    // Runs before the erase, so eleven inputs count. After a reset, an input of 1.0 gives 5 / 110
    // = 0.045.
    double output = GuideAlgorithmRegressionSlope(m_history.data(), m_history.size());
    m_history.erase(m_history.begin());

    // A steep change can outgrow a small input; the input then replaces the slope, sign included.
    if (std::fabs(output) > std::fabs(input)) {
        gDebugLog.LogLine("GuideAlgorithmLowpass2::Result() input %.2f is > calculated value %.2f, using input", input,
                          output);
        output = input;
    }
    gDebugLog.LogLine("GuideAlgorithmLowpass2::Result() returns %.2f from input %.2f", output, input);
    return output;
}

GuideAlgorithmLowpass2::GuideAlgorithmLowpass2ConfigDialogPane::GuideAlgorithmLowpass2ConfigDialogPane(
    wxWindow* pParent, GuideAlgorithmLowpass2*)
    : GuideAlgorithmEmptyConfigDialogPane(pParent, _("Lowpass2 Guide Algorithm")) {}

ConfigDialogPane* GuideAlgorithmLowpass2::CreateConfigPane(wxWindow* pParent) {
    return new GuideAlgorithmLowpass2ConfigDialogPane(pParent, this);
}
