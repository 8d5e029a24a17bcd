// The low-pass 2 guide algorithm: corrects by the trend of the recent inputs
// alone, the least-squares slope of the last eleven, capped at the input's
// magnitude. No settings and no minimum move.
#pragma once

#include <vector>

#include "guiding/guide_algorithm.h"

class GuideAlgorithmLowpass2 : public GuideAlgorithm {
public:
    static constexpr size_t HistorySize = 10;

    GuideAlgorithmLowpass2(Mount* pMount, GuideAxis axis);

    GuideAlgorithmKind Kind() const override { return GUIDE_ALGORITHM_LOWPASS2; }
    void ResetHistory() override;
    double Result(double input) override;
    ConfigDialogPane* CreateConfigPane(wxWindow* pParent) override;
    wxString SettingsSummary() const override { return "\n"; }
    wxString ClassName() const override { return "Lowpass2"; }

    class GuideAlgorithmLowpass2ConfigDialogPane : public GuideAlgorithmEmptyConfigDialogPane {
    public:
        GuideAlgorithmLowpass2ConfigDialogPane(wxWindow* pParent, GuideAlgorithmLowpass2* pAlgorithm);
    };

private:
    std::vector<double> m_history;  // the last inputs, oldest first
};
