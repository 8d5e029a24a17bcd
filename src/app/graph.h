// The history pane: the plot of recent guide steps (GraphLogClientWindow,
// which owns the history and its statistics) and, around it, the pane
// (GraphLogWindow) with its option buttons, check boxes, legend, RMS labels
// and the control strips of the mount's guide algorithms and of the mount.
#pragma once

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/window.h>

#include "app/graph_drawing.h"
#include "app/graph_history.h"

class wxButton;
class wxCheckBox;
class wxFlexGridSizer;
class wxMenu;
class wxStaticText;
class GraphControlPane;
class OptionsButton;
struct GuideStepInfo;

class GraphLogClientWindow : public wxWindow {
public:
    explicit GraphLogClientWindow(wxWindow* pParent);
    ~GraphLogClientWindow() override = default;

    GraphHistory& History() { return m_history; }
    const GraphHistory& History() const { return m_history; }

    // Each returns true when the value was rejected (see GraphHeights).
    bool SetMinHeight(unsigned int v) { return m_heights.SetMinHeight(v); }
    bool SetMaxHeight(unsigned int v) { return m_heights.SetMaxHeight(v); }
    unsigned int MinHeight() const { return m_heights.minHeight; }
    unsigned int MaxHeight() const { return m_heights.maxHeight; }

    // What a paint of the current client draws; the window paints from it.
    GraphPaintInput PaintInput() const;
    const GraphPaintPlan& LastPlan() const { return m_plan; }
    // Paints the whole client into dc (the paint handler's buffered context,
    // or a memory context).
    void PaintTo(wxDC& dc);

    // Display members the pane sets.
    wxColour m_raOrDxColor;
    wxColour m_decOrDyColor;
    int m_mode = 0;  // 0 RA / Dec, 1 dx / dy
    unsigned int m_height = 4;
    int m_heightUnits = 1;  // 1 arc-seconds, 0 pixels
    bool m_showTrendlines = false;
    bool m_showCorrections = true;
    bool m_showStarMass = false;
    bool m_showStarSNR = false;
    wxStaticText* m_pRaRMS = nullptr;
    wxStaticText* m_pDecRMS = nullptr;
    wxStaticText* m_pTotRMS = nullptr;
    wxStaticText* m_pOscIndex = nullptr;

private:
    void OnPaint(wxPaintEvent& event);
    void OnCtrlClick(wxMouseEvent& event);
    void UpdateLabels(double scale);
    void DrawGrid(wxDC& dc, int width, int height);

    // What the cached grid was drawn for.
    struct GridKey {
        int width = -1, height = -1;
        unsigned int length = 0, graphHeight = 0;
        int units = -1;
        bool operator==(const GridKey& o) const {
            return width == o.width && height == o.height && length == o.length && graphHeight == o.graphHeight &&
                   units == o.units;
        }
    };
    GridKey m_gridKey;
    wxBitmap m_grid;
    GraphHistory m_history;
    GraphHeights m_heights;
    GraphPaintPlan m_plan;

    wxDECLARE_EVENT_TABLE();
};

class GraphLogWindow : public wxWindow {
public:
    explicit GraphLogWindow(wxWindow* pParent);
    ~GraphLogWindow() override;

    // Shown flag of the docking pane; showing rebuilds the control strips.
    void SetShown(bool shown);
    bool IsShownPane() const { return m_visible; }
    void RebuildControlPanes();

    // The history's operations, forwarded to the client.
    void AddGuideStep(const GuideStepInfo& step);
    void AddStarLost();
    void AddDither(const DitherRecord& dither);
    void ResetData();
    void SetHistoryLength(unsigned int length);
    unsigned int HistoryLength() const { return m_pClient->History().HistoryLength(); }
    unsigned int VisibleEntryCount() const { return m_pClient->History().VisibleEntryCount(); }
    const GraphStats& Stats() const { return m_pClient->History().Stats(); }
    GraphHistory& History() { return m_pClient->History(); }

    // Returns the previous mode.
    int SetAxisMode(int mode);
    unsigned int GraphHeight() const { return m_pClient->m_height; }
    // Not checked against the minimum and maximum.
    void SetGraphHeight(unsigned int height);
    void ShowTrendLines(bool show);
    // A new popup menu; the caller deletes it.
    wxMenu* BuildLengthMenu();
    wxMenu* BuildHeightMenu();
    wxMenu* BuildSettingsMenu();
    wxColour TraceColourRa() const { return m_pClient->m_raOrDxColor; }
    wxColour TraceColourDec() const { return m_pClient->m_decOrDyColor; }
    // The colour of the RA/dx (ra true) or Dec/dy trace, stored at once.
    void SetTraceColour(bool ra, const wxColour& colour);

    // Also reached from the statistics pane's length menu and Clear button.
    void OnLengthMenu(wxCommandEvent& event);
    void OnClearButton(wxCommandEvent& event);

    GraphLogClientWindow* Client() const { return m_pClient; }
    OptionsButton* LengthButton() const { return m_pLengthButton; }
    OptionsButton* HeightButton() const { return m_pHeightButton; }
    wxCheckBox* TrendLinesBox() const { return m_pCheckboxTrendlines; }
    wxCheckBox* CorrectionsBox() const { return m_pCheckboxCorrections; }
    wxStaticText* RaLegend() const { return m_pLabel1; }
    wxStaticText* DecLegend() const { return m_pLabel2; }
    int ControlRows() const { return m_controlRows; }
    // The three strips (RA algorithm, Dec algorithm, mount); null when absent.
    GraphControlPane* ControlStrip(int i) const { return m_pControlPane[i]; }

private:
    void UpdateMinSize();
    void OnPaint(wxPaintEvent& event);
    void OnLengthButton(wxCommandEvent& event);
    void OnHeightButton(wxCommandEvent& event);
    void OnSettingsButton(wxCommandEvent& event);
    void OnPlotModeMenu(wxCommandEvent& event);
    void OnUnitsMenu(wxCommandEvent& event);
    void OnStarMassMenu(wxCommandEvent& event);
    void OnStarSnrMenu(wxCommandEvent& event);
    void OnRaColourMenu(wxCommandEvent& event);
    void OnDecColourMenu(wxCommandEvent& event);
    void OnHeightMenu(wxCommandEvent& event);
    void OnTrendLinesChecked(wxCommandEvent& event);
    void OnCorrectionsChecked(wxCommandEvent& event);
    void UpdateHeightButtonLabel();
    void UpdateLegendLabels();
    void CreateControlPanes();

    OptionsButton* m_pLengthButton;
    OptionsButton* m_pHeightButton;
    OptionsButton* m_pSettingsButton;
    int m_heightButtonLabelVal = 0;
    wxButton* m_pClearButton;
    wxCheckBox* m_pCheckboxTrendlines;
    wxCheckBox* m_pCheckboxCorrections;
    wxFlexGridSizer* m_pControlSizer;
    int m_controlRows = 3;
    GraphControlPane* m_pControlPane[3] = {nullptr, nullptr, nullptr};
    bool m_visible = false;
    GraphLogClientWindow* m_pClient;
    wxStaticText* m_pLabel1;
    wxStaticText* m_pLabel2;

    wxDECLARE_EVENT_TABLE();
};
