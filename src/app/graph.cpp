/*
 * Plots the guiding history and runs the pane of buttons, menus and mount control strips around
 * it. The pane creates the plot window, which holds the history and the display choices; menu and
 * checkbox handlers change those choices directly, store most of them in the global configuration
 * and ask for a repaint. A paint collects the choices and mount state into one input, has
 * PlanGraphPaint turn it and the history into coordinates, and draws from that plan. The same
 * paint refreshes the RMS and oscillation labels, which the pane creates but the plot window
 * updates, so new data needs just a repaint request.
 */
#include "app/graph.h"

#include <algorithm>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/colordlg.h>
#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "core/graph_control_pane.h"
#include "app/myframe.h"
#include "app/options_button.h"
#include "app/pane_ids.h"
#include "core/configuration.h"
#include "guiding/guider.h"
#include "mount/mount.h"

namespace {

// Null while there is no configuration; the readers below then give their defaults and the writers
// do nothing.
ConfigBranch* Global() {
    return pAppConfig ? &pAppConfig->GlobalBranch : nullptr;
}

int GlobalInt(const char* key, int defaultValue) {
    ConfigBranch* g = Global();
    return g ? g->GetInt(key, defaultValue) : defaultValue;
}

bool GlobalBool(const char* key, bool defaultValue) {
    ConfigBranch* g = Global();
    return g ? g->GetBoolean(key, defaultValue) : defaultValue;
}

void PutGlobalInt(const char* key, int value) {
    if (ConfigBranch* g = Global()) g->PutInt(key, value);
}

void PutGlobalBool(const char* key, bool value) {
    if (ConfigBranch* g = Global()) g->PutBoolean(key, value);
}

// The stored colour, or the fallback written back in HTML form.
wxColour StoredColour(const char* key, const wxColour& fallback) {
    ConfigBranch* g = Global();
    wxColour colour;
    // Text that Set cannot parse leads to the fallback, which is also stored so that the next read
    // finds a usable colour.
    if (g && colour.Set(g->GetString(key, wxEmptyString))) return colour;
    if (g) g->PutString(key, fallback.GetAsString(wxC2S_HTML_SYNTAX));
    return fallback;
}

// The value 1.0 also means that the scale is unknown, so having no main window counts as having no
// scale.
double ImageScale() {
    return pFrame ? pFrame->CameraArcsecPerPixel() : 1.0;
}

// Correction bars use this darker shade to stand apart from the trace of the same axis: (100, 100,
// 255) becomes (60, 60, 153).
wxColour Darkened(const wxColour& c) {
    return wxColour(static_cast<unsigned char>(c.Red() * 0.6), static_cast<unsigned char>(c.Green() * 0.6),
                    static_cast<unsigned char>(c.Blue() * 0.6));
}

const wxColour kAlertColour(185, 20, 0);

// The 1-pixel outlines of the rectangles as DrawRectangle draws them, filled
// as one path of pixel-aligned edges where the context allows (far cheaper
// than stroking each bar).
void DrawOutlines(wxDC& dc, const std::vector<wxRect>& rects) {
    if (rects.empty()) return;
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    // Without a graphics context the DC's own pen and brush apply, so callers select a transparent
    // brush first to get outlines and not filled bars.
    if (!gc) {
        for (const wxRect& r : rects) dc.DrawRectangle(r);
        return;
    }
    wxGraphicsPath path = gc->CreatePath();
    for (const wxRect& r : rects) {
        // An empty rectangle has no outline; with a height of 0 its bottom edge would even land
        // one pixel above its top.
        if (r.width <= 0 || r.height <= 0) continue;
        // Four thin strips make one outline. A rectangle at (10, 20), 5 wide and 30 high, gets
        // rows 20 and 49 and columns 10 and 14.
        path.AddRectangle(r.x, r.y, r.width, 1);
        path.AddRectangle(r.x, r.y + r.height - 1, r.width, 1);
        path.AddRectangle(r.x, r.y, 1, r.height);
        path.AddRectangle(r.x + r.width - 1, r.y, 1, r.height);
    }
    gc->SetPen(*wxTRANSPARENT_PEN);
    gc->SetBrush(wxBrush(dc.GetPen().GetColour()));
    // The strips overlap at the corners, and neighbouring bars may overlap too. Winding fill keeps
    // those pixels painted, where the odd-even rule would leave holes.
    gc->FillPath(path, wxWINDING_RULE);
    // The pen and brush were changed behind the DC's back, so its own are put back for whatever is
    // drawn through it next.
    gc->SetBrush(dc.GetBrush());
    gc->SetPen(dc.GetPen());
}

// Labels change text or colour only when they differ: a label update costs a
// layout of the pane.
void SetLabelText(wxStaticText* label, const wxString& text) {
    // A null label is accepted because the plot window's label pointers are filled in later by the
    // pane's constructor.
    if (label && label->GetLabel() != text) label->SetLabel(text);
}

// The number is padded to three places: 50 gives "x: 50" and 400 gives "x:400".
wxString LengthLabel(unsigned int length) {
    return wxString::Format("x:%3d", length);
}

}  // namespace

// ---- the plot

wxBEGIN_EVENT_TABLE(GraphLogClientWindow, wxWindow) EVT_PAINT(GraphLogClientWindow::OnPaint)
    EVT_LEFT_DOWN(GraphLogClientWindow::OnCtrlClick) wxEND_EVENT_TABLE()

        GraphLogClientWindow::GraphLogClientWindow(wxWindow* pParent)
    : wxWindow(pParent, wxID_ANY, wxDefaultPosition, wxSize(401, 200), wxFULL_REPAINT_ON_RESIZE, "panel") {
    // wxAutoBufferedPaintDC needs this style; it also stops the system from erasing the background
    // before a paint, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // Mode 0 plots RA and Dec; the other menu choice, 1, plots dx and dy.
    m_mode = GlobalInt("/graph/ScopeOrCameraUnits", 0);
    m_raOrDxColor = StoredColour("/graph/RAColor", wxColour(100, 100, 255));
    m_decOrDyColor = StoredColour("/graph/DecColor", wxColour(255, 0, 0));
    int minHeight = GlobalInt("/graph/minHeight", 1);
    // A negative stored value would wrap to a huge unsigned number, so it is cut to 0 before the
    // conversion.
    SetMinHeight(minHeight < 0 ? 0u : static_cast<unsigned int>(minHeight));
    int maxHeight = GlobalInt("/graph/maxHeight", 16);
    SetMaxHeight(maxHeight < 0 ? 0u : static_cast<unsigned int>(maxHeight));
    // The default is four times the minimum, so the limits must be set first: a minimum of 1 gives
    // a height of 4. A stored height below 1 is raised to 1.
    int height = GlobalInt("/graph/height", static_cast<int>(4 * m_heights.minHeight));
    m_height = height < 1 ? 1u : static_cast<unsigned int>(height);
    m_heightUnits = GlobalInt("/graph/HeightUnits", 1);
    // Trend lines are not kept between sessions; this matches the pane's checkbox, which starts
    // unticked.
    m_showTrendlines = false;
    m_showCorrections = GlobalBool("/graph/showCorrections", true);
    m_showStarMass = GlobalBool("/graph/showStarMass", false);
    m_showStarSNR = GlobalBool("/graph/showStarSNR", false);
}

// Gathers all that the planner needs in one place, so that PlanGraphPaint can work without
// reaching for the window, mount or guider. Absent objects are replaced by neutral values:
// declination 0.0 and correction factor 1.0.
GraphPaintInput GraphLogClientWindow::PaintInput() const {
    GraphPaintInput in;
    wxSize size = GetClientSize();
    in.width = size.x;
    in.height = size.y;
    in.length = m_history.HistoryLength();
    in.graphHeight = m_height;
    in.units = m_heightUnits;
    in.mode = m_mode;
    in.scale = ImageScale();
    in.showTrendLines = m_showTrendlines;
    in.showCorrections = m_showCorrections;
    in.showStarMass = m_showStarMass;
    in.showStarSnr = m_showStarSNR;
    // All three must hold: a mount, its Dec guiding switched off, and a mount that can tell where
    // the telescope points.
    in.polarMountReady = pMount && pMount->DecGuidingOff() && pPointingMount;
    in.declination = pPointingMount ? pPointingMount->GetDeclination() : 0.0;
    Guider* guider = pFrame ? pFrame->pGuider : nullptr;
    in.polarCorrection = guider ? guider->PolarAlignCircleCorrection() : 1.0;
    return in;
}

void GraphLogClientWindow::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    PaintTo(dc);
}

// Later drawing covers earlier, so the order matters: grid, correction bars, star mass and SNR,
// dither marks, the two traces, then the trend lines. Taking any wxDC keeps the drawing
// independent of the paint event.
void GraphLogClientWindow::PaintTo(wxDC& dc) {
    const GraphPaintInput in = PaintInput();
    // The plan comes first because even the grid key below reads from it.
    PlanGraphPaint(in, m_history, &m_plan);
    const int W = in.width, H = in.height;

    // The background, frame and grid change only with the size and the
    // scales: drawn once into a bitmap and copied on later paints.
    const GridKey key{W, H, in.length, in.graphHeight, m_plan.grid.units};
    // The key takes its units from the plan, not from the menu choice, since the grid was planned
    // in those. A new guide step leaves the key as it was, so the stored bitmap is reused.
    if (!(key == m_gridKey) || !m_grid.IsOk()) {
        // A bitmap needs at least one pixel each way, while the window can be laid out with no
        // width or height.
        m_grid = wxBitmap(std::max(W, 1), std::max(H, 1));
        wxMemoryDC gridDc(m_grid);
        DrawGrid(gridDc, W, H);
        m_gridKey = key;
    }
    dc.DrawBitmap(m_grid, 0, 0, false);
    // The grid's text settings belong to the bitmap's own DC, so they are selected again here for
    // the dither marks and the polar text.
    dc.SetTextForeground(*wxLIGHT_GREY);
    dc.SetFont(*wxSWISS_FONT);

    if (!m_plan.hasEntries) return;

    if (!m_plan.raBars.empty() || !m_plan.decBars.empty()) {
        // One brush serves both sets of bars; between them just the pen changes, and DrawOutlines
        // takes its fill colour from that pen.
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.SetPen(wxPen(Darkened(m_raOrDxColor), 1, wxPENSTYLE_SOLID));
        DrawOutlines(dc, m_plan.raBars);
        dc.SetPen(wxPen(Darkened(m_decOrDyColor), 1, wxPENSTYLE_SOLID));
        DrawOutlines(dc, m_plan.decBars);
    }
    // A line needs two points, so a single entry draws nothing here; the SNR curve and the traces
    // follow the same rule.
    if (m_plan.massPoints.size() > 1) {
        dc.SetPen(*wxYELLOW_PEN);
        dc.DrawLines(static_cast<int>(m_plan.massPoints.size()), m_plan.massPoints.data());
    }
    if (m_plan.snrPoints.size() > 1) {
        dc.SetPen(*wxWHITE_PEN);
        dc.DrawLines(static_cast<int>(m_plan.snrPoints.size()), m_plan.snrPoints.data());
    }
    if (!m_plan.ditherX.empty()) {
        // A mark near either edge of the frame is drawn whole, inside it.
        const wxString dither = _("Dither");
        // Measured after the font was selected above, because the width depends on it.
        const int textWidth = dc.GetTextExtent(dither).x;
        for (int x : m_plan.ditherX) dc.DrawText(dither, DitherMarkX(x, W, textWidth), 11);
    }

    wxPen raPen(m_raOrDxColor, 2, wxPENSTYLE_SOLID);
    wxPen decPen(m_decOrDyColor, 2, wxPENSTYLE_SOLID);
    // The first trace's size decides for both, so the plan must fill the two together.
    if (m_plan.trace1.size() > 1) {
        dc.SetPen(raPen);
        dc.DrawLines(static_cast<int>(m_plan.trace1.size()), m_plan.trace1.data());
        dc.SetPen(decPen);
        dc.DrawLines(static_cast<int>(m_plan.trace2.size()), m_plan.trace2.data());
    }
    if (m_plan.trendLines) {
        // Changing just the style of the trace pens gives each trend line the colour and 2-pixel
        // width of its trace.
        raPen.SetStyle(wxPENSTYLE_LONG_DASH);
        decPen.SetStyle(wxPENSTYLE_LONG_DASH);
        dc.SetPen(raPen);
        dc.DrawLine(m_plan.trend1[0], m_plan.trend1[1]);
        dc.SetPen(decPen);
        dc.DrawLine(m_plan.trend2[0], m_plan.trend2[1]);
    }
    if (m_plan.polar) dc.DrawText(m_plan.polarText, 30, H - 23);

    if (Guider* guider = pFrame ? pFrame->pGuider : nullptr) {
        // While calibrating or guiding, the circle is centred on the star's current position,
        // otherwise on the lock position. The guider gets it as part of painting, so it follows
        // the plot's repaints.
        const GuidePoint& centre =
            guider->InCalibrationOrGuiding() ? guider->CurrentPosition() : guider->GetLockPosition();
        guider->SetPolarAlignCircle(centre, m_plan.polarRadius);
    }
    UpdateLabels(in.scale);
}

// Draws what stays the same between guide steps, using the lines and labels of the current plan.
// In a 401 by 200 window the frame runs from (0, 5) to (396, 195) and the centre lines cross at
// (200, 100).
void GraphLogClientWindow::DrawGrid(wxDC& dc, int W, int H) {
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    dc.SetPen(*wxGREY_PEN);
    dc.DrawLine(W / 2, 5, W / 2, H - 5);
    dc.DrawLine(0, H / 2, W - 5, H / 2);
    dc.DrawLine(0, 5, W - 5, 5);
    dc.DrawLine(W - 5, 5, W - 5, H - 5);
    dc.DrawLine(W - 5, H - 5, 0, H - 5);
    dc.DrawLine(0, H - 5, 0, 5);

    dc.SetTextForeground(*wxLIGHT_GREY);
    dc.SetFont(*wxSWISS_FONT);
    dc.SetPen(wxPen(wxColour(200, 200, 200), 1, wxPENSTYLE_DOT));
    for (int y : m_plan.horizontalLines) dc.DrawLine(0, y, W - 5, y);
    // Raised 13 pixels so that the text stands above its line and is not crossed by it.
    for (const GraphLabel& label : m_plan.gridLabels) dc.DrawText(label.text, 3, label.y - 13);
    for (int x : m_plan.verticalLines) dc.DrawLine(x, 5, x, H - 5);
}

// Called at the end of a paint with the same scale the plan used, so labels and plot agree. The
// oscillation label turns red when the statistics raise their alert and goes back to grey when it
// clears.
void GraphLogClientWindow::UpdateLabels(double scale) {
    const GraphStats& stats = m_history.Stats();
    SetLabelText(m_pRaRMS, RmsLabelText(stats.rmsRa, scale));
    SetLabelText(m_pDecRMS, RmsLabelText(stats.rmsDec, scale));
    SetLabelText(m_pTotRMS, RmsLabelText(stats.rmsTotal, scale));
    if (m_pOscIndex) {
        const wxColour& colour = stats.oscAlert ? kAlertColour : *wxLIGHT_GREY;
        // Compared first for the same reason as the texts: setting a colour costs work even when
        // nothing changes.
        if (m_pOscIndex->GetForegroundColour() != colour) m_pOscIndex->SetForegroundColour(colour);
        SetLabelText(m_pOscIndex, wxString::Format("RA Osc: %4.2f", stats.oscIndex));
    }
}

void GraphLogClientWindow::OnCtrlClick(wxMouseEvent& event) {
    if (event.ControlDown()) {
        wxSize size = GetClientSize();
        const GraphHistoryBuf& h = m_history.History();
        // Turns the click position into the number of oldest entries to drop so that the data
        // starts there. A result of 0 or less leaves the history alone and saves a repaint.
        int k = CtrlClickDropCount(event.GetX(), event.GetY(), size.x, size.y, m_history.HistoryLength(), h.Size(),
                                   m_history.VisibleEntryCount());
        if (k > 0) {
            m_history.DropOldestEntries(static_cast<unsigned int>(k));
            Refresh();
        }
    }
    // The event is passed on even when handled, so the window's normal reaction to a click, such
    // as taking the focus, still happens.
    event.Skip();
}

// ---- the pane

wxBEGIN_EVENT_TABLE(GraphLogWindow, wxWindow) EVT_PAINT(GraphLogWindow::OnPaint)
    EVT_BUTTON(BUTTON_GRAPH_LENGTH, GraphLogWindow::OnLengthButton)
        EVT_BUTTON(BUTTON_GRAPH_HEIGHT, GraphLogWindow::OnHeightButton) EVT_BUTTON(BUTTON_GRAPH_SETTINGS,
                                                                                   GraphLogWindow::OnSettingsButton)
            EVT_MENU_RANGE(GRAPH_RADEC, GRAPH_DXDY, GraphLogWindow::OnPlotModeMenu)
                EVT_MENU_RANGE(GRAPH_ARCSECS, GRAPH_PIXELS, GraphLogWindow::OnUnitsMenu)
                    EVT_MENU(GRAPH_STAR_MASS, GraphLogWindow::OnStarMassMenu)
                        EVT_MENU(GRAPH_STAR_SNR, GraphLogWindow::OnStarSnrMenu) EVT_MENU(GRAPH_RADX_COLOR,
                                                                                         GraphLogWindow::OnRaColourMenu)
                            EVT_MENU(GRAPH_DECDY_COLOR, GraphLogWindow::OnDecColourMenu)
                                EVT_BUTTON(BUTTON_GRAPH_CLEAR, GraphLogWindow::OnClearButton)
                                    EVT_MENU_RANGE(MENU_LENGTH_BEGIN, MENU_LENGTH_END, GraphLogWindow::OnLengthMenu)
                                        EVT_MENU_RANGE(MENU_HEIGHT_BEGIN, MENU_HEIGHT_END, GraphLogWindow::OnHeightMenu)
                                            EVT_CHECKBOX(CHECKBOX_GRAPH_TRENDLINES, GraphLogWindow::OnTrendLinesChecked)
                                                EVT_CHECKBOX(CHECKBOX_GRAPH_CORRECTIONS,
                                                             GraphLogWindow::OnCorrectionsChecked) wxEND_EVENT_TABLE()

                                                    namespace {
    // The parent window owns the label and deletes it, so callers may drop the pointer.
    wxStaticText* GreyLabel(wxWindow * parent, const wxString& text, const wxSize& size = wxDefaultSize,
                            long style = 0) {
        wxStaticText* label = new wxStaticText(parent, wxID_ANY, text, wxDefaultPosition, size, style);
        label->SetForegroundColour(*wxLIGHT_GREY);
        label->SetBackgroundColour(*wxBLACK);
        return label;
    }
}  // namespace

// The order of creation matters: the plot window comes first because the checkboxes, legend and
// height button read its loaded settings, and the control sizer must exist before strips are added
// to it.
GraphLogWindow::GraphLogWindow(wxWindow* pParent)
    : wxWindow(pParent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE, "Graph") {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(*wxBLACK);

    wxBoxSizer* mainSizer = new wxBoxSizer(wxHORIZONTAL);
    wxBoxSizer* leftSizer = new wxBoxSizer(wxVERTICAL);
    wxBoxSizer* rightSizer = new wxBoxSizer(wxVERTICAL);

    m_pClient = new GraphLogClientWindow(this);
    // Starts as one column of three rows; OnPaint rearranges it once the real widths are known.
    m_pControlSizer = new wxFlexGridSizer(3, 1, 0, 0);
    rightSizer->Add(m_pClient, wxSizerFlags(1).Expand());
    rightSizer->Add(m_pControlSizer, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT | wxBOTTOM, 10));
    // With no mount yet the sizer stays empty, and RebuildControlPanes can fill it when the pane
    // is shown.
    if (pMount) CreateControlPanes();

    const long centred = wxALIGN_CENTER_HORIZONTAL;
    m_pLengthButton = new OptionsButton(this, BUTTON_GRAPH_LENGTH, LengthLabel(HistoryLength()), wxDefaultPosition,
                                        wxDefaultSize, centred, "OptionsButton");
    m_pLengthButton->SetToolTip(_("Select the number of frames of history to display on the X-axis"));
    leftSizer->Add(m_pLengthButton, wxSizerFlags().Expand().Border(wxTOP, 5));

    // The sample caption gives the button a first width; the call below then puts in the real
    // text.
    m_pHeightButton = new OptionsButton(this, BUTTON_GRAPH_HEIGHT, "y:+/-88''", wxDefaultPosition, wxDefaultSize,
                                        centred, "OptionsButton");
    UpdateHeightButtonLabel();
    leftSizer->Add(m_pHeightButton, wxSizerFlags().Expand());

    m_pSettingsButton = new OptionsButton(this, BUTTON_GRAPH_SETTINGS, _("Settings"), wxDefaultPosition, wxDefaultSize,
                                          centred, "OptionsButton");
    m_pSettingsButton->SetToolTip(_("Graph settings"));
    leftSizer->Add(m_pSettingsButton, wxSizerFlags().Expand());

    m_pClearButton = new wxButton(this, BUTTON_GRAPH_CLEAR, _("Clear"));
    m_pClearButton->SetToolTip(
        _("Clear graph data. You can also partially clear the graph by holding down the Ctrl key and clicking on "
          "the graph where you want the data to start."));
    leftSizer->Add(m_pClearButton, wxSizerFlags().Expand());

    m_pCheckboxTrendlines = new wxCheckBox(this, CHECKBOX_GRAPH_TRENDLINES, _("Trendlines"));
    m_pCheckboxTrendlines->SetForegroundColour(*wxLIGHT_GREY);
    m_pCheckboxTrendlines->SetToolTip(_("Plot trend lines"));
    leftSizer->Add(m_pCheckboxTrendlines, wxSizerFlags().Expand().Border(wxTOP, 1));

    m_pCheckboxCorrections = new wxCheckBox(this, CHECKBOX_GRAPH_CORRECTIONS, _("Corrections"));
    m_pCheckboxCorrections->SetForegroundColour(*wxLIGHT_GREY);
    m_pCheckboxCorrections->SetToolTip(_("Display mount corrections"));
    // Follows the stored choice, unlike the trend line box, whose setting is not stored.
    m_pCheckboxCorrections->SetValue(m_pClient->m_showCorrections);
    leftSizer->Add(m_pCheckboxCorrections, wxSizerFlags().Expand());

    wxBoxSizer* legend = new wxBoxSizer(wxHORIZONTAL);
    m_pLabel1 = new wxStaticText(this, wxID_ANY, _("RA"));
    m_pLabel1->SetForegroundColour(m_pClient->m_raOrDxColor);
    m_pLabel1->SetBackgroundColour(*wxBLACK);
    m_pLabel2 = new wxStaticText(this, wxID_ANY, _("Dec"));
    m_pLabel2->SetForegroundColour(m_pClient->m_decOrDyColor);
    m_pLabel2->SetBackgroundColour(*wxBLACK);
    legend->Add(m_pLabel1, wxSizerFlags());
    legend->AddStretchSpacer();
    legend->Add(m_pLabel2, wxSizerFlags());
    leftSizer->Add(legend, wxSizerFlags().Expand());
    // The legend was created with the RA and Dec names, but the stored mode may ask for dx and dy.
    UpdateLegendLabels();

    leftSizer->Add(GreyLabel(this, _("RMS Error:")));
    const char* names[] = {"RA", "Dec", "Tot"};
    // The names take the width of "XXXX" or of the longest name; the values
    // 80 pixels or, if wider, that of a small value with its arc-seconds.
    int nameWidth = GetTextExtent("XXXX").x;
    // The names are kept untranslated in the array and translated on use, so a long translation
    // widens the column for all three rows.
    for (const char* name : names) nameWidth = std::max(nameWidth, GetTextExtent(wxGetTranslation(name)).x);
    const int valueWidth = std::max(80, GetTextExtent(RmsLabelText(0.0, 2.0)).x);
    // Addresses of the plot window's pointers, so that the loop can hand each new value label to
    // it. The labels themselves are children of this pane.
    wxStaticText** values[] = {&m_pClient->m_pRaRMS, &m_pClient->m_pDecRMS, &m_pClient->m_pTotRMS};
    for (int i = 0; i < 3; i++) {
        wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(GreyLabel(this, wxGetTranslation(names[i]), wxSize(nameWidth, -1), wxALIGN_RIGHT),
                 wxSizerFlags().Border(wxRIGHT, 5));
        *values[i] = GreyLabel(this, "0.00", wxSize(valueWidth, -1));
        row->Add(*values[i]);
        leftSizer->Add(row);
    }
    m_pClient->m_pOscIndex = GreyLabel(this, "RA Osc: 0.00");
    leftSizer->Add(m_pClient->m_pOscIndex);

    mainSizer->Add(leftSizer,
                   wxSizerFlags().Left().Expand().Border(wxLEFT | wxRIGHT, 2 * wxSizerFlags::GetDefaultBorder()));
    mainSizer->Add(rightSizer, wxSizerFlags(1).Expand());
    SetSizer(mainSizer);
    // Needs the sizer set just above, since it asks this window's sizer for the least size.
    UpdateMinSize();
    SetSize(GetMinSize());
}

void GraphLogWindow::UpdateMinSize() {
    // The least size that shows the whole left column and the control strips
    // however narrow the pane: the strips one above the other.
    const int rows = m_pControlSizer->GetRows(), cols = m_pControlSizer->GetCols();
    // The sizer computes its minimum from its current grid, so it is stacked for the calculation
    // and then put back. A grid of one row and three columns becomes three by one and returns to
    // one by three, without a layout in between.
    m_pControlSizer->SetRows(3);
    m_pControlSizer->SetCols(1);
    SetMinSize(GetSizer()->CalcMin());
    m_pControlSizer->SetRows(rows);
    m_pControlSizer->SetCols(cols);
}

GraphLogWindow::~GraphLogWindow() = default;

// The strips are rebuilt at each showing, before the window appears, so a mount that changed or
// connected while the pane was hidden is taken into account. The flag set here also decides
// whether new guide steps cause repaints.
void GraphLogWindow::SetShown(bool shown) {
    m_visible = shown;
    if (shown) RebuildControlPanes();
    Show(shown);
}

// Requires a mount; both callers test for one. The slots hold RA, Dec and scope in this order,
// which OnPaint relies on when it passes their widths on. A slot may stay null when the mount
// offers no such strip.
void GraphLogWindow::CreateControlPanes() {
    m_pControlPane[0] = pMount->CreateRaGraphPane(this);
    m_pControlPane[1] = pMount->CreateDecGraphPane(this);
    m_pControlPane[2] = pMount->CreateGraphControlPane(this, _("Scope:"));
    for (GraphControlPane* strip : m_pControlPane)
        if (strip) m_pControlSizer->Add(strip, wxSizerFlags().Border(wxTOP, 5));
}

void GraphLogWindow::RebuildControlPanes() {
    // Taken by reference so that clearing the pointer changes the array itself. A slot left
    // pointing at a destroyed strip would be read by the next OnPaint.
    for (GraphControlPane*& strip : m_pControlPane) {
        if (!strip) continue;
        // Detach just removes the strip from the layout; Destroy then deletes the window.
        m_pControlSizer->Detach(strip);
        strip->Destroy();
        strip = nullptr;
    }
    if (pMount && pMount->IsConnected()) CreateControlPanes();
    // The new minimum must be known before the frame fits its panes, so this comes after the
    // strips and before that call.
    UpdateMinSize();
    Layout();
    Refresh();
    // With any other kind of parent the cast gives null and the fitting is left out.
    if (MyFrame* frame = dynamic_cast<MyFrame*>(GetParent())) frame->FitPanesToContent(this);
}

void GraphLogWindow::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    // The text depends on the image scale, which can change without any event reaching this pane,
    // so it is checked at each paint.
    UpdateHeightButtonLabel();
    int widths[3];
    for (int i = 0; i < 3; i++) widths[i] = m_pControlPane[i] ? m_pControlPane[i]->GetSize().x : 0;
    int available = m_pControlSizer->GetSize().x;
    // Before the first layout the sizer has no width, and no arrangement can be chosen from it.
    if (available <= 0) return;
    int rows = ControlGridRows(available, widths[0], widths[1], widths[2]);
    // Laying out just on a change keeps a paint from causing further layouts and paints without
    // end.
    if (rows != m_controlRows) {
        m_controlRows = rows;
        m_pControlSizer->SetRows(rows);
        // One row gets three columns, two rows get two, and three rows get one, so three strips
        // fit each time. The row count must therefore stay within 1 to 3.
        m_pControlSizer->SetCols(4 - rows);
        Layout();
    }
}

// The history grows even while the pane is hidden, so showing it later gives the full picture;
// just the repaint is spared.
void GraphLogWindow::AddGuideStep(const GuideStepInfo& step) {
    m_pClient->History().AddGuideStep(step);
    if (m_visible) m_pClient->Refresh();
}

// Asks for no repaint, as does AddDither; the change appears with the next one, for example after
// a guide step.
void GraphLogWindow::AddStarLost() {
    m_pClient->History().AddStarLost();
}

void GraphLogWindow::AddDither(const DitherRecord& dither) {
    m_pClient->History().AddDither(dither);
}

void GraphLogWindow::ResetData() {
    m_pClient->History().ResetData();
    m_pClient->Refresh();
}

void GraphLogWindow::SetHistoryLength(unsigned int length) {
    // The history reports the length it really took, and the button shows that one, not the one
    // asked for. Repainting is left to the caller.
    unsigned int taken = m_pClient->History().SetHistoryLength(length);
    m_pLengthButton->SetLabel(LengthLabel(taken));
}

// Returns the mode that was in force, which lets a caller switch for a while and restore it.
// Asking for the current mode writes and repaints nothing.
int GraphLogWindow::SetAxisMode(int mode) {
    int previous = m_pClient->m_mode;
    if (mode != previous) {
        m_pClient->m_mode = mode;
        PutGlobalInt("/graph/ScopeOrCameraUnits", mode);
        UpdateLegendLabels();
        Refresh();
        m_pClient->Refresh();
    }
    return previous;
}

// Takes the height as given, without testing it against the menu's limits, and leaves the repaint
// of the plot to the caller.
void GraphLogWindow::SetGraphHeight(unsigned int height) {
    m_pClient->m_height = height;
    UpdateHeightButtonLabel();
    PutGlobalInt("/graph/height", static_cast<int>(height));
}

// Setting the box from code sends no event, so the handler is called directly with one built to
// match. Its integer is what IsChecked reads there.
void GraphLogWindow::ShowTrendLines(bool show) {
    m_pCheckboxTrendlines->SetValue(show);
    wxCommandEvent event(wxEVT_CHECKBOX, CHECKBOX_GRAPH_TRENDLINES);
    event.SetInt(show ? 1 : 0);
    OnTrendLinesChecked(event);
}

void GraphLogWindow::UpdateHeightButtonLabel() {
    HeightLabel h = HeightButtonLabel(m_pClient->m_height, ImageScale(), m_pClient->m_heightUnits);
    // Most paints find the value unchanged and stop here, which avoids a new label and tooltip
    // each time.
    if (h.value == m_heightButtonLabelVal) return;
    m_pHeightButton->SetLabel(h.label);
    m_pHeightButton->SetToolTip(h.tooltip);
    m_heightButtonLabelVal = h.value;
}

void GraphLogWindow::UpdateLegendLabels() {
    bool radec = m_pClient->m_mode == 0;
    m_pLabel1->SetLabel(radec ? _("RA") : _("dx"));
    m_pLabel2->SetLabel(radec ? _("Dec") : _("dy"));
}

// An entry is identified by its position alone: OnLengthMenu recovers the value by doubling the
// minimum once per id step, so the listed values must double in the same way. OnHeightMenu depends
// on the same rule.
wxMenu* GraphLogWindow::BuildLengthMenu() {
    const GraphHistory& h = m_pClient->History();
    return ValuesMenu(MENU_LENGTH_BEGIN, MenuValues(h.MinLength(), h.MaxLength()), h.HistoryLength());
}

wxMenu* GraphLogWindow::BuildHeightMenu() {
    return ValuesMenu(MENU_HEIGHT_BEGIN, MenuValues(m_pClient->MinHeight(), m_pClient->MaxHeight()),
                      m_pClient->m_height);
}

wxMenu* GraphLogWindow::BuildSettingsMenu() {
    wxMenu* menu = new wxMenu();
    // The disabled entries serve as headings, and they also separate the two radio groups.
    menu->Append(wxID_ANY, _("Plot mode"))->Enable(false);
    menu->AppendRadioItem(GRAPH_RADEC, _("RA / Dec"));
    menu->AppendRadioItem(GRAPH_DXDY, _("dx / dy"));
    menu->Check(m_pClient->m_mode == 0 ? GRAPH_RADEC : GRAPH_DXDY, true);
    menu->AppendSeparator();
    menu->Append(wxID_ANY, _("Y-axis units"))->Enable(false);
    menu->AppendRadioItem(GRAPH_ARCSECS, _("Arc-seconds"));
    menu->AppendRadioItem(GRAPH_PIXELS, _("Pixels"));
    // An exact comparison works because an unknown scale is the literal 1.0, not a computed
    // result.
    const bool scaleKnown = ImageScale() != 1.0;
    menu->Enable(GRAPH_ARCSECS, scaleKnown);
    // With the scale unknown the mark moves to pixels while the stored choice stays as it is, so
    // arc-seconds are marked again once the scale is known.
    menu->Check(m_pClient->m_heightUnits == 1 && scaleKnown ? GRAPH_ARCSECS : GRAPH_PIXELS, true);
    menu->AppendSeparator();
    menu->AppendCheckItem(GRAPH_STAR_MASS, _("Star Mass"))->Check(m_pClient->m_showStarMass);
    menu->AppendCheckItem(GRAPH_STAR_SNR, _("Star SNR"))->Check(m_pClient->m_showStarSNR);
    menu->AppendSeparator();
    const bool radec = m_pClient->m_mode == 0;
    menu->Append(GRAPH_RADX_COLOR, radec ? _("RA Color...") : _("dx Color..."));
    menu->Append(GRAPH_DECDY_COLOR, radec ? _("Dec Color...") : _("dy Color..."));
    return menu;
}

void GraphLogWindow::OnLengthButton(wxCommandEvent&) {
    PopupMenuBelow(this, m_pLengthButton, BuildLengthMenu());
}

void GraphLogWindow::OnHeightButton(wxCommandEvent&) {
    PopupMenuBelow(this, m_pHeightButton, BuildHeightMenu());
}

void GraphLogWindow::OnSettingsButton(wxCommandEvent&) {
    PopupMenuBelow(this, m_pSettingsButton, BuildSettingsMenu());
}

void GraphLogWindow::OnPlotModeMenu(wxCommandEvent& event) {
    SetAxisMode(event.GetId() == GRAPH_RADEC ? 0 : 1);
}

void GraphLogWindow::OnUnitsMenu(wxCommandEvent& event) {
    m_pClient->m_heightUnits = event.GetId() == GRAPH_ARCSECS ? 1 : 0;
    PutGlobalInt("/graph/HeightUnits", m_pClient->m_heightUnits);
    // The pane is repainted for its height button, whose text depends on the units, and the plot
    // separately for its curves and grid.
    Refresh();
    m_pClient->Refresh();
}

// Just the plot shows this choice, so the pane itself needs no repaint; the SNR entry below works
// alike.
void GraphLogWindow::OnStarMassMenu(wxCommandEvent& event) {
    m_pClient->m_showStarMass = event.IsChecked();
    PutGlobalBool("/graph/showStarMass", m_pClient->m_showStarMass);
    m_pClient->Refresh();
}

void GraphLogWindow::OnStarSnrMenu(wxCommandEvent& event) {
    m_pClient->m_showStarSNR = event.IsChecked();
    PutGlobalBool("/graph/showStarSNR", m_pClient->m_showStarSNR);
    m_pClient->Refresh();
}

// Keeps the three users of a colour in step: the plot, the stored text and the legend. The HTML
// form written here is the one StoredColour writes and reads at the next start.
void GraphLogWindow::SetTraceColour(bool ra, const wxColour& colour) {
    (ra ? m_pClient->m_raOrDxColor : m_pClient->m_decOrDyColor) = colour;
    if (ConfigBranch* g = Global())
        g->PutString(ra ? "/graph/RAColor" : "/graph/DecColor", colour.GetAsString(wxC2S_HTML_SYNTAX));
    (ra ? m_pLabel1 : m_pLabel2)->SetForegroundColour(colour);
    Refresh();
    m_pClient->Refresh();
}

namespace {
// Opens with the present colour selected. When the user cancels, the result is false and the
// output is left untouched, so the callers change nothing.
bool PickColour(wxWindow* parent, const wxColour& start, const wxString& title, wxColour* chosen) {
    wxColourData data;
    data.SetColour(start);
    wxColourDialog dialog(parent, &data);
    dialog.SetTitle(title);
    if (dialog.ShowModal() != wxID_OK) return false;
    *chosen = dialog.GetColourData().GetColour();
    return true;
}
}  // namespace

void GraphLogWindow::OnRaColourMenu(wxCommandEvent&) {
    wxColour colour;
    if (PickColour(this, m_pClient->m_raOrDxColor, _("RA or dx Color"), &colour)) SetTraceColour(true, colour);
}

void GraphLogWindow::OnDecColourMenu(wxCommandEvent&) {
    wxColour colour;
    if (PickColour(this, m_pClient->m_decOrDyColor, _("Dec or dy Color"), &colour)) SetTraceColour(false, colour);
}

void GraphLogWindow::OnLengthMenu(wxCommandEvent& event) {
    unsigned int v = m_pClient->History().MinLength();
    // Each id step past the first doubles the value: with a minimum of 50, the third entry gives
    // 200.
    for (int i = MENU_LENGTH_BEGIN; i < event.GetId(); i++) v *= 2;
    SetHistoryLength(v);
    m_pClient->Refresh();
}

void GraphLogWindow::OnHeightMenu(wxCommandEvent& event) {
    unsigned int v = m_pClient->MinHeight();
    // Counts as the length menu does: with a minimum of 1, the third entry gives 4.
    for (int i = MENU_HEIGHT_BEGIN; i < event.GetId(); i++) v *= 2;
    SetGraphHeight(v);
    m_pClient->Refresh();
}

void GraphLogWindow::OnClearButton(wxCommandEvent&) {
    ResetData();
}

void GraphLogWindow::OnTrendLinesChecked(wxCommandEvent& event) {
    m_pClient->m_showTrendlines = event.IsChecked();
    // The circle belongs to the guider's display and would stay there after the lines are gone, so
    // it is withdrawn here with a radius of 0.
    if (!m_pClient->m_showTrendlines) {
        if (Guider* guider = pFrame ? pFrame->pGuider : nullptr) guider->SetPolarAlignCircle(GuidePoint(), 0.0);
    }
    m_pClient->Refresh();
}

void GraphLogWindow::OnCorrectionsChecked(wxCommandEvent& event) {
    m_pClient->m_showCorrections = event.IsChecked();
    // Stored at once, so the next start restores both the plot and the checkbox from it.
    PutGlobalBool("/graph/showCorrections", m_pClient->m_showCorrections);
    m_pClient->Refresh();
}
