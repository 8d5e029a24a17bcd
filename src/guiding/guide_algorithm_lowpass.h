// The low-pass guide algorithm: the median of the last eleven inputs plus a
// weighted trend (the least-squares slope of the last ten), never more than
// the input in magnitude, nothing below a minimum move.
#pragma once

#include <vector>

#include "core/graph_control_pane.h"
#include "guiding/guide_algorithm.h"

// Forward declarations are enough because the panes hold only pointers and references to these
// types; the source file includes the full header.
class wxSpinCtrlDouble;
class wxSpinDoubleEvent;

class GuideAlgorithmLowpass : public GuideAlgorithm {
public:
    static constexpr double DefaultMinMove = 0.2;      // pixels, >= 0
    static constexpr double DefaultSlopeWeight = 5.0;  // >= 0
    // Length of the window between calls. Result() briefly holds one more, and that odd count of
    // eleven gives the median a single middle entry.
    static constexpr size_t HistorySize = 10;

    GuideAlgorithmLowpass(Mount* pMount, GuideAxis axis);

    GuideAlgorithmKind Kind() const override { return GUIDE_ALGORITHM_LOWPASS; }
    void ResetHistory() override;
    // Changes the window on each call, so calling it twice with one measurement counts that
    // measurement twice.
    double Result(double input) override;
    ConfigDialogPane* CreateConfigPane(wxWindow* pParent) override;
    GraphControlPane* CreateGraphControlPane(wxWindow* pParent, const wxString& label) override;
    wxString SettingsSummary() const override;
    wxString ClassName() const override { return "Lowpass"; }

    double GetMinMove() const;
    double GetSlopeWeight() const;
    // Both setters return true when the value was rejected and the default stored instead, so true
    // means failure.
    bool SetMinMove(double minMove);
    bool SetSlopeWeight(double slopeWeight);

    class GuideAlgorithmLowpassConfigDialogPane : public ConfigDialogPane {
    public:
        GuideAlgorithmLowpassConfigDialogPane(wxWindow* pParent, GuideAlgorithmLowpass* pAlgorithm);
        void LoadSettings() override;
        void StoreSettings() override;

    private:
        // Not owned: the pane has no destructor that frees it, and the algorithm must stay alive
        // while the pane is in use.
        GuideAlgorithmLowpass* m_pAlgorithm;
        wxSpinCtrlDouble* m_pSlopeWeight;
        wxSpinCtrlDouble* m_pMinMove;
    };

    class GuideAlgorithmLowpassGraphControlPane : public GraphControlPane {
    public:
        GuideAlgorithmLowpassGraphControlPane(wxWindow* pParent, GuideAlgorithmLowpass* pAlgorithm,
                                              const wxString& label);

    private:
        void OnSlopeWeightSpin(wxSpinDoubleEvent& evt);
        void OnMinMoveSpin(wxSpinDoubleEvent& evt);

        GuideAlgorithmLowpass* m_pAlgorithm;
        wxSpinCtrlDouble* m_pSlopeWeight;
        wxSpinCtrlDouble* m_pMinMove;
    };

private:
    // Holds HistorySize entries between calls.
    std::vector<double> m_history;  // the last inputs, oldest first
    double m_slopeWeight;
    double m_minMove;
};
