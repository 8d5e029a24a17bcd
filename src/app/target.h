// The target view: a bullseye of recent guiding errors in the mount's axes
// (TargetClient), with the pane's length, zoom, "Clear" and reference-circle
// controls around it (TargetWindow).
#pragma once

#include <vector>
#include <wx/window.h>

#include "app/pane_drawing.h"

class wxCheckBox;
class wxSpinCtrlDouble;
class wxSpinDoubleEvent;
class OptionsButton;
struct GuideStepInfo;

class TargetClient : public wxWindow {
public:
    static constexpr unsigned int kMaxLength = 400;
    static constexpr unsigned int kMinLength = 50;

    explicit TargetClient(wxWindow* pParent);
    ~TargetClient() override = default;

    void AppendData(const GuideStepInfo& step);
    void PaintTo(wxDC& dc);
    const TargetPaintPlan& LastPlan() const { return m_plan; }

    std::vector<TargetPoint> m_history;  // kMaxLength entries, the newest last
    unsigned int m_nItems = 0;
    unsigned int m_length = 100;
    double m_zoom = 1.0;
    double m_refCircleRadius = 0.0;

private:
    void OnPaint(wxPaintEvent& event);
    TargetPaintPlan m_plan;

    wxDECLARE_EVENT_TABLE();
};

class TargetWindow : public wxWindow {
public:
    explicit TargetWindow(wxWindow* pParent);
    ~TargetWindow() override = default;

    void AddGuideStep(const GuideStepInfo& step);
    void SetShown(bool shown);
    bool IsShownPane() const { return m_visible; }
    // The current profile's reference circle into the controls and the client.
    void LoadRefCircleSettings();

    TargetClient* Client() const { return m_pClient; }
    OptionsButton* LengthButton() const { return m_pLengthButton; }
    wxCheckBox* RefCircleBox() const { return m_pEnableRefCircle; }
    wxSpinCtrlDouble* RadiusControl() const { return m_pRefCircleRadius; }

private:
    void OnLengthButton(wxCommandEvent& event);
    void OnLengthMenu(wxCommandEvent& event);
    void OnClearButton(wxCommandEvent& event);
    void OnZoomIn(wxCommandEvent& event);
    void OnZoomOut(wxCommandEvent& event);
    void OnRefCircleChecked(wxCommandEvent& event);
    void OnRadiusChanged(wxSpinDoubleEvent& event);

    OptionsButton* m_pLengthButton;
    wxCheckBox* m_pEnableRefCircle;
    wxSpinCtrlDouble* m_pRefCircleRadius;
    TargetClient* m_pClient;
    bool m_visible = false;

    wxDECLARE_EVENT_TABLE();
};
