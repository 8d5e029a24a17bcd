// The hysteresis guide algorithm: blends each correction with the previous
// output, scales the blend by an aggression factor and ignores errors smaller
// than a minimum move.
#pragma once

#include "core/graph_control_pane.h"
#include "guiding/guide_algorithm.h"

class wxSpinCtrlDouble;
class wxSpinDoubleEvent;

class GuideAlgorithmHysteresis : public GuideAlgorithm {
public:
    static constexpr double DefaultMinMove = 0.2;     // pixels
    static constexpr double DefaultHysteresis = 0.1;  // fraction 0..1
    static constexpr double DefaultAggression = 0.7;  // fraction, above 0, at most 1

    GuideAlgorithmHysteresis(Mount* pMount, GuideAxis axis);

    GuideAlgorithmKind Kind() const override { return GUIDE_ALGORITHM_HYSTERESIS; }
    void ResetHistory() override;
    double Result(double input) override;
    ConfigDialogPane* CreateConfigPane(wxWindow* pParent) override;
    GraphControlPane* CreateGraphControlPane(wxWindow* pParent, const wxString& label) override;
    wxString SettingsSummary() const override;
    wxString ClassName() const override { return "Hysteresis"; }

    double GetMinMove() const;
    double GetHysteresis() const;
    double GetAggression() const;
    // Each returns true when the value was invalid and the default was taken.
    bool SetMinMove(double minMove);
    bool SetHysteresis(double hysteresis);
    // Also clears the last output.
    bool SetAggression(double aggression);

    class GuideAlgorithmHysteresisConfigDialogPane : public ConfigDialogPane {
    public:
        GuideAlgorithmHysteresisConfigDialogPane(wxWindow* pParent, GuideAlgorithmHysteresis* pAlgorithm);
        void LoadSettings() override;
        void StoreSettings() override;

    private:
        GuideAlgorithmHysteresis* m_pAlgorithm;
        wxSpinCtrlDouble* m_pHysteresis;
        wxSpinCtrlDouble* m_pAggression;
        wxSpinCtrlDouble* m_pMinMove;
    };

    class GuideAlgorithmHysteresisGraphControlPane : public GraphControlPane {
    public:
        GuideAlgorithmHysteresisGraphControlPane(wxWindow* pParent, GuideAlgorithmHysteresis* pAlgorithm,
                                                 const wxString& label);

    private:
        void OnAggressionSpin(wxSpinDoubleEvent& evt);
        void OnHysteresisSpin(wxSpinDoubleEvent& evt);
        void OnMinMoveSpin(wxSpinDoubleEvent& evt);

        GuideAlgorithmHysteresis* m_pAlgorithm;
        wxSpinCtrlDouble* m_pAggression;
        wxSpinCtrlDouble* m_pHysteresis;
        wxSpinCtrlDouble* m_pMinMove;
    };

private:
    double m_minMove;
    double m_hysteresis;
    double m_aggression;
    double m_lastOutput = 0.0;
};
