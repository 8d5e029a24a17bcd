// The adaptive-optics position pane: where the unit stands within its
// travel, its limits and bump band, the last positions as fading dots, the
// running average as a ring and a pending bump as a line
// (GraphStepguiderClient), with a length button and "Clear"
// (GraphStepguiderWindow).
#pragma once

#include <wx/window.h>

#include "app/pane_drawing.h"

class wxPen;
class wxBrush;
class OptionsButton;

class GraphStepguiderClient : public wxWindow {
public:
    explicit GraphStepguiderClient(wxWindow* pParent);
    ~GraphStepguiderClient() override;

    void SetLimits(int xLimit, int yLimit, int xBump, int yBump);
    void AppendData(int x, int y, const GuidePoint& average);
    void PaintTo(wxDC& dc);
    const AoPaintPlan& LastPlan() const { return m_plan; }

    AoGraphState m_state;

private:
    void OnPaint(wxPaintEvent& event);

    wxPen* m_pPens[AoGraphState::kHistory];
    wxBrush* m_pBrushes[AoGraphState::kHistory];
    AoPaintPlan m_plan;

    wxDECLARE_EVENT_TABLE();
};

class GraphStepguiderWindow : public wxWindow {
public:
    explicit GraphStepguiderWindow(wxWindow* pParent);
    ~GraphStepguiderWindow() override = default;

    void SetTravelLimits(int xLimit, int yLimit, int xBump, int yBump);
    void AddPosition(int x, int y, const GuidePoint& average);
    void SetBumpDisplay(const GuidePoint& bump);
    void SetShown(bool shown);
    bool IsShownPane() const { return m_visible; }

    GraphStepguiderClient* Client() const { return m_pClient; }
    OptionsButton* LengthButton() const { return m_pLengthButton; }
    // A new popup menu of the lengths; the caller deletes it.
    wxMenu* BuildLengthMenu() const;

private:
    void OnLengthButton(wxCommandEvent& event);
    void OnLengthMenu(wxCommandEvent& event);
    void OnClearButton(wxCommandEvent& event);
    void RefreshIfShown();

    OptionsButton* m_pLengthButton;
    GraphStepguiderClient* m_pClient;
    bool m_visible = false;

    wxDECLARE_EVENT_TABLE();
};
