// The resist-switch guide algorithm: corrects in one direction at a time and
// switches direction only when the recent inputs show a consistent and
// growing error the other way, or at once on a large deflection when fast
// switching is on.
#pragma once

#include <vector>

#include "core/graph_control_pane.h"
#include "guiding/guide_algorithm.h"

class wxCheckBox;
class wxSpinCtrlDouble;
class wxSpinDoubleEvent;

class GuideAlgorithmResistSwitch : public GuideAlgorithm {
public:
    static constexpr double DefaultMinMove = 0.2;     // pixels, above 0
    static constexpr double DefaultAggression = 1.0;  // fraction, above 0, at most 1
    static constexpr bool DefaultFastSwitch = true;
    static constexpr size_t HistorySize = 10;

    GuideAlgorithmResistSwitch(Mount* pMount, GuideAxis axis);

    GuideAlgorithmKind Kind() const override { return GUIDE_ALGORITHM_RESIST_SWITCH; }
    void ResetHistory() override;
    double Result(double input) override;
    ConfigDialogPane* CreateConfigPane(wxWindow* pParent) override;
    GraphControlPane* CreateGraphControlPane(wxWindow* pParent, const wxString& label) override;
    wxString SettingsSummary() const override;
    wxString ClassName() const override { return "ResistSwitch"; }

    double GetMinMove() const;
    double GetAggression() const;
    bool GetFastSwitchEnabled() const;
    // A valid minimum move also forgets the direction.
    bool SetMinMove(double minMove);
    bool SetAggression(double aggression);
    void SetFastSwitchEnabled(bool enable);

    // The direction corrections are accepted in: +1, -1, or 0 when none is chosen.
    int Direction() const;

    class GuideAlgorithmResistSwitchConfigDialogPane : public ConfigDialogPane {
    public:
        GuideAlgorithmResistSwitchConfigDialogPane(wxWindow* pParent, GuideAlgorithmResistSwitch* pAlgorithm);
        void LoadSettings() override;
        void StoreSettings() override;

    private:
        GuideAlgorithmResistSwitch* m_pAlgorithm;
        wxSpinCtrlDouble* m_pAggression;
        wxSpinCtrlDouble* m_pMinMove;
        wxCheckBox* m_pFastSwitch;
    };

    class GuideAlgorithmResistSwitchGraphControlPane : public GraphControlPane {
    public:
        GuideAlgorithmResistSwitchGraphControlPane(wxWindow* pParent, GuideAlgorithmResistSwitch* pAlgorithm,
                                                   const wxString& label);

    private:
        void OnAggressionSpin(wxSpinDoubleEvent& evt);
        void OnMinMoveSpin(wxSpinDoubleEvent& evt);

        GuideAlgorithmResistSwitch* m_pAlgorithm;
        wxSpinCtrlDouble* m_pAggression;
        wxSpinCtrlDouble* m_pMinMove;
    };

private:
    std::vector<double> m_history;  // the last inputs, oldest first
    double m_minMove;
    double m_aggression;
    bool m_fastSwitchEnabled;
    int m_direction = 0;
};
