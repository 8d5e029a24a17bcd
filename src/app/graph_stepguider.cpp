/*
 * Draws the adaptive-optics position pane and handles its two buttons. New limits, positions and
 * bumps enter through GraphStepguiderWindow, which stores them in the client's m_state and asks
 * for a repaint only while the pane is shown. On a paint event PlanAoPaint turns m_state and the
 * current client size into m_plan, and PaintTo draws that plan without deciding anything about the
 * geometry itself. The chosen history length lives in m_state too and is kept in the global
 * configuration between runs.
 */
#include "app/graph_stepguider.h"

#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/menu.h>
#include <wx/sizer.h>

#include "app/graph_drawing.h"
#include "app/options_button.h"
#include "app/pane_ids.h"
#include "core/configuration.h"

namespace {

// Null while there is no configuration; callers then use a default or skip the write.
ConfigBranch* Global() {
    return pAppConfig ? &pAppConfig->GlobalBranch : nullptr;
}

wxString LengthLabel(int length) {
    return wxString::Format("%3d", length);
}

// half holds half the width and height: centre (100, 100) with half (40, 30) gives corners (60,
// 70) and (140, 130). Four separate lines leave the inside unfilled whatever brush is selected.
void DrawBox(wxDC& dc, const wxPoint& c, const wxSize& half) {
    wxPoint tl(c.x - half.x, c.y - half.y), br(c.x + half.x, c.y + half.y);
    dc.DrawLine(tl.x, tl.y, br.x, tl.y);
    dc.DrawLine(br.x, tl.y, br.x, br.y);
    dc.DrawLine(br.x, br.y, tl.x, br.y);
    dc.DrawLine(tl.x, br.y, tl.x, tl.y);
}

}  // namespace

// ---- the drawing

wxBEGIN_EVENT_TABLE(GraphStepguiderClient, wxWindow) EVT_PAINT(GraphStepguiderClient::OnPaint) wxEND_EVENT_TABLE()

    GraphStepguiderClient::GraphStepguiderClient(wxWindow* pParent)
    : wxWindow(pParent, wxID_ANY, wxDefaultPosition, wxSize(201, 201), wxFULL_REPAINT_ON_RESIZE) {
    // wxAutoBufferedPaintDC needs this style; the background is then cleared in PaintTo and not
    // erased beforehand, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // One pen and brush per grey level, made once and owned by the client until its destructor.
    // The index is the one AoDot::grey refers to.
    for (int i = 0; i < AoGraphState::kHistory; i++) {
        unsigned char grey = static_cast<unsigned char>(AoGreyLevel(i));
        m_pPens[i] = new wxPen(wxColour(grey, grey, grey), 1, wxPENSTYLE_SOLID);
        m_pBrushes[i] = new wxBrush(wxColour(grey, grey, grey), wxBRUSHSTYLE_SOLID);
    }
}

GraphStepguiderClient::~GraphStepguiderClient() {
    for (int i = 0; i < AoGraphState::kHistory; i++) {
        delete m_pPens[i];
        delete m_pBrushes[i];
    }
}

// Stores the values without repainting; GraphStepguiderWindow::SetTravelLimits does that
// afterwards.
void GraphStepguiderClient::SetLimits(int xLimit, int yLimit, int xBump, int yBump) {
    m_state.xLimit = xLimit;
    m_state.yLimit = yLimit;
    m_state.xBump = xBump;
    m_state.yBump = yBump;
}

void GraphStepguiderClient::AppendData(int x, int y, const GuidePoint& average) {
    m_state.Append(x, y, average);
}

void GraphStepguiderClient::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    PaintTo(dc);
}

void GraphStepguiderClient::PaintTo(wxDC& dc) {
    const wxSize size = GetClientSize();
    // Planned afresh on each paint, so a resize needs no handling of its own. The plan stays in
    // m_plan, where LastPlan() shows what was drawn last.
    PlanAoPaint(size.x, size.y, m_state, &m_plan);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    if (!m_plan.connected) {
        const wxString text = _("AO not connected");
        wxSize extent = dc.GetTextExtent(text);
        dc.SetTextForeground(*wxRED);
        dc.DrawText(text, (size.x - extent.x) / 2, (size.y - extent.y) / 2);
        return;
    }
    const wxPoint c = m_plan.centre;
    dc.SetPen(wxPen(wxColour(200, 200, 200), 2, wxPENSTYLE_SOLID));
    dc.DrawLine(c.x - m_plan.xExtent, c.y, c.x + m_plan.xExtent, c.y);
    dc.DrawLine(c.x, c.y - m_plan.yExtent, c.x, c.y + m_plan.yExtent);
    dc.SetPen(wxPen(wxColour(200, 200, 200), 1, wxPENSTYLE_DOT));
    // Each distance is drawn on both sides of the centre: 20 with the centre at x = 100 gives
    // lines at 80 and 120.
    for (int d : m_plan.gridX) {
        dc.DrawLine(c.x - d, c.y - m_plan.yExtent, c.x - d, c.y + m_plan.yExtent);
        dc.DrawLine(c.x + d, c.y - m_plan.yExtent, c.x + d, c.y + m_plan.yExtent);
    }
    for (int d : m_plan.gridY) {
        dc.DrawLine(c.x - m_plan.xExtent, c.y - d, c.x + m_plan.xExtent, c.y - d);
        dc.DrawLine(c.x - m_plan.xExtent, c.y + d, c.x + m_plan.xExtent, c.y + d);
    }
    dc.SetPen(*wxYELLOW_PEN);
    DrawBox(dc, c, m_plan.bumpHalf);
    dc.SetPen(*wxRED_PEN);
    DrawBox(dc, c, m_plan.limitHalf);

    dc.SetPen(*wxWHITE_PEN);
    // The empty dot sits at the centre and takes its radius from the first planned dot, so dots
    // must not be empty when emptyDot is set.
    if (m_plan.emptyDot) {
        dc.DrawCircle(c, m_plan.dots.front().radius);
    } else {
        for (const AoDot& dot : m_plan.dots) {
            // grey indexes both arrays and must stay below AoGraphState::kHistory.
            dc.SetPen(*m_pPens[dot.grey]);
            dc.SetBrush(*m_pBrushes[dot.grey]);
            dc.DrawCircle(dot.at, dot.radius);
        }
    }
    if (m_plan.ring) {
        // Without the transparent brush the ring would be filled with the last dot's brush and
        // hide the dots under it.
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.SetPen(m_plan.ringRed ? *wxRED_PEN : *wxGREEN_PEN);
        dc.DrawCircle(m_plan.ringAt, m_plan.ringRadius);
    }
    if (m_plan.bumpLine) {
        dc.SetPen(*wxGREEN_PEN);
        dc.DrawLine(m_plan.ringAt, m_plan.bumpTo);
    }
}

// ---- the pane

wxBEGIN_EVENT_TABLE(GraphStepguiderWindow, wxWindow)
    EVT_BUTTON(BUTTON_GRAPH_LENGTH, GraphStepguiderWindow::OnLengthButton)
        EVT_MENU_RANGE(MENU_LENGTH_BEGIN, MENU_LENGTH_END, GraphStepguiderWindow::OnLengthMenu)
            EVT_BUTTON(BUTTON_GRAPH_CLEAR, GraphStepguiderWindow::OnClearButton) wxEND_EVENT_TABLE()

                GraphStepguiderWindow::GraphStepguiderWindow(wxWindow* pParent)
    : wxWindow(pParent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, _("AO Position")) {
    SetBackgroundColour(*wxBLACK);
    m_pClient = new GraphStepguiderClient(this);
    ConfigBranch* g = Global();
    int length = g ? g->GetInt("/graph_stepguider/length", 1) : 1;
    // A stored value outside the range is pulled to its nearest end, so 0 becomes 1. The button's
    // label below is made from the clamped length.
    m_pClient->m_state.length = std::clamp(length, 1, AoGraphState::kHistory);

    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    m_pLengthButton = new OptionsButton(this, BUTTON_GRAPH_LENGTH, LengthLabel(m_pClient->m_state.length),
                                        wxDefaultPosition, wxSize(80, -1), wxALIGN_CENTER_HORIZONTAL);
    m_pLengthButton->SetToolTip(_("Select the number of frames of history to display"));
    column->Add(m_pLengthButton, wxSizerFlags().Expand().Border(wxALL, 3));
    wxButton* clear =
        new wxButton(this, BUTTON_GRAPH_CLEAR, _("Clear"), wxDefaultPosition, wxSize(80, -1), wxBU_EXACTFIT);
    clear->SetToolTip(_("Clear graph data"));
    column->Add(clear, wxSizerFlags().Border(wxALL, 3));

    wxBoxSizer* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(column);
    sizer->Add(m_pClient, wxSizerFlags(1).Expand().Border(wxALL, 3));
    // This also sets the minimum size from the content, which MyFrame::AddPanes reads right after
    // construction.
    SetSizerAndFit(sizer);
}

// Data arriving while the pane is hidden still changes m_state; SetShown(true) then repaints with
// all of it.
void GraphStepguiderWindow::RefreshIfShown() {
    if (m_visible) m_pClient->Refresh();
}

void GraphStepguiderWindow::SetTravelLimits(int xLimit, int yLimit, int xBump, int yBump) {
    m_pClient->SetLimits(xLimit, yLimit, xBump, yBump);
    RefreshIfShown();
}

void GraphStepguiderWindow::AddPosition(int x, int y, const GuidePoint& average) {
    m_pClient->AppendData(x, y, average);
    RefreshIfShown();
}

void GraphStepguiderWindow::SetBumpDisplay(const GuidePoint& bump) {
    m_pClient->m_state.pendingBump = bump;
    RefreshIfShown();
}

void GraphStepguiderWindow::SetShown(bool shown) {
    // Set before the refresh, so that showing the pane repaints it and hiding it does not.
    m_visible = shown;
    RefreshIfShown();
}

wxMenu* GraphStepguiderWindow::BuildLengthMenu() const {
    // The start 1 and factor 4 must agree with OnLengthMenu, which works the length out again from
    // the item's id alone.
    return ValuesMenu(MENU_LENGTH_BEGIN, MenuValues(1, AoGraphState::kHistory, 4),
                      static_cast<unsigned int>(m_pClient->m_state.length));
}

void GraphStepguiderWindow::OnLengthButton(wxCommandEvent&) {
    PopupMenuBelow(this, m_pLengthButton, BuildLengthMenu());
}

void GraphStepguiderWindow::OnLengthMenu(wxCommandEvent& event) {
    int length = 1;
    // The id's distance from MENU_LENGTH_BEGIN is the number of multiplications by 4: the first
    // item gives 1, the second 4, the third 16, as long as kHistory has not been reached.
    for (int i = MENU_LENGTH_BEGIN; i < event.GetId() && length < AoGraphState::kHistory; i++) length *= 4;
    m_pClient->m_state.length = length;
    m_pLengthButton->SetLabel(LengthLabel(length));
    if (ConfigBranch* g = Global()) g->PutInt("/graph_stepguider/length", length);
    m_pClient->Refresh();
}

void GraphStepguiderWindow::OnClearButton(wxCommandEvent&) {
    // Only the count is reset; limits, length and a pending bump stay.
    m_pClient->m_state.count = 0;
    RefreshIfShown();
}
