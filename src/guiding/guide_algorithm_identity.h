// The identity guide algorithm: corrects exactly what was measured.
#pragma once

#include "guiding/guide_algorithm.h"

class GuideAlgorithmIdentity : public GuideAlgorithm {
public:
    GuideAlgorithmIdentity(Mount* pMount, GuideAxis axis) : GuideAlgorithm(pMount, axis) {}

    GuideAlgorithmKind Kind() const override { return GUIDE_ALGORITHM_IDENTITY; }
    // Empty because no state is kept between calls.
    void ResetHistory() override {}
    // There is no minimum move and no gain, so 0.05 in gives 0.05 out, sign included.
    double Result(double input) override { return input; }
    ConfigDialogPane* CreateConfigPane(wxWindow* pParent) override;
    // Ends in a newline like the other algorithms' summaries, with no values to list.
    wxString SettingsSummary() const override { return "\n"; }
    wxString ClassName() const override { return "Identity"; }

    class GuideAlgorithmIdentityConfigDialogPane : public GuideAlgorithmEmptyConfigDialogPane {
    public:
        GuideAlgorithmIdentityConfigDialogPane(wxWindow* pParent, GuideAlgorithmIdentity* pAlgorithm);
    };
};
