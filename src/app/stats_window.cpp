/*
 * Shows the history graph's statistics and the mount's pointing in two grids, and passes its
 * length and clear controls on to that graph. The pane computes no statistics itself: RefreshStats
 * copies them from the graph into fixed cells, and RefreshPointing does the same from the mount
 * and rotator. The constructor fixes the row order and column widths that both rely on.
 * RefreshStats does nothing while the pane is hidden, so SetShown calls it to catch up.
 */
#include "app/stats_window.h"

#include <wx/button.h>
#include <wx/grid.h>
#include <wx/menu.h>
#include <wx/sizer.h>

#include "app/graph.h"
#include "app/myframe.h"
#include "app/options_button.h"
#include "app/pane_ids.h"
#include "app/stats_text.h"
#include "mount/mount.h"
#include "mount/rotator.h"

namespace {

const wxColour kAlertColour(185, 20, 0);

// Builds a grid the user cannot edit, while SetCellValue still works from code. The parent window
// owns it and deletes it with its other children.
wxGrid* MakeGrid(wxWindow* parent, int rows, int cols) {
    wxGrid* grid = new wxGrid(parent, wxID_ANY);
    grid->CreateGrid(rows, cols);
    grid->SetRowLabelSize(1);
    grid->SetColLabelSize(1);
    grid->EnableEditing(false);
    grid->SetDefaultCellBackgroundColour(*wxBLACK);
    grid->SetDefaultCellTextColour(*wxLIGHT_GREY);
    grid->SetGridLineColour(wxColour(40, 40, 40));
    return grid;
}

// Null while there is no frame or no graph, so each caller tests the result and fetches it anew
// instead of keeping it.
GraphLogWindow* TheGraph() {
    return pFrame ? pFrame->pGraphLog : nullptr;
}

}  // namespace

wxBEGIN_EVENT_TABLE(StatsWindow, wxScrolled<wxWindow>) EVT_BUTTON(BUTTON_GRAPH_LENGTH, StatsWindow::OnLengthButton)
    EVT_MENU_RANGE(MENU_LENGTH_BEGIN, MENU_LENGTH_END, StatsWindow::OnLengthMenu)
        EVT_BUTTON(BUTTON_GRAPH_CLEAR, StatsWindow::OnClearButton) wxEND_EVENT_TABLE()

            StatsWindow::StatsWindow(wxWindow* pParent)
    : wxScrolled<wxWindow>(pParent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL, "panel") {
    SetBackgroundColour(*wxBLACK);

    m_pGrid1 = MakeGrid(this, 4, 3);
    m_pGrid1->SetCellValue(0, 1, _("RMS"));
    m_pGrid1->SetCellValue(0, 2, _("Peak"));
    m_pGrid1->SetCellValue(1, 0, _("RA"));
    m_pGrid1->SetCellValue(2, 0, _("Dec"));
    m_pGrid1->SetCellValue(3, 0, _("Total"));
    // Sample texts of the widest expected form set the column widths once and are then cleared.
    // The refresh methods do not resize columns, so a longer cell format needs a longer sample
    // here.
    m_pGrid1->SetCellValue(1, 1, " 99.99 (99.99'')");
    m_pGrid1->SetCellValue(1, 2, " 99.99 (99.99'')");
    m_pGrid1->AutoSizeColumns();
    m_pGrid1->SetCellValue(1, 1, wxEmptyString);
    m_pGrid1->SetCellValue(1, 2, wxEmptyString);

    m_pGrid2 = MakeGrid(this, 7, 2);
    // The row order is a contract: RefreshStats writes rows 0 to 3 and RefreshPointing rows 4 to 6
    // by number. The names are translated in the loop below, when the pane is built.
    const char* names[] = {"RA Osc",      "RA Limited", "Dec Limited", "Star lost",
                           "Declination", "Pier Side",  "Rotator Pos"};
    for (int row = 0; row < 7; row++) m_pGrid2->SetCellValue(row, 0, wxGetTranslation(names[row]));
    m_pGrid2->SetCellValue(3, 1, "MMMMMM");
    m_pGrid2->AutoSizeColumns();
    m_pGrid2->SetCellValue(3, 1, wxEmptyString);

    wxBoxSizer* top = new wxBoxSizer(wxHORIZONTAL);
    wxButton* clear = new wxButton(this, BUTTON_GRAPH_CLEAR, _("Clear"));
    clear->SetToolTip(_("Clear graph data and stats"));
    top->Add(clear, wxSizerFlags().Border(wxALL, 10));
    m_pLengthButton =
        new OptionsButton(this, BUTTON_GRAPH_LENGTH, "XXXXXXX:888888", wxDefaultPosition, wxSize(220, -1));
    GraphLogWindow* graph = TheGraph();
    // Without a graph the label starts at 0, and RefreshStats corrects it once a graph reports
    // another length.
    m_lastLength = graph ? static_cast<int>(graph->HistoryLength()) : 0;
    m_pLengthButton->SetLabel(wxString::Format("x:%3d", m_lastLength));
    m_pLengthButton->SetToolTip(_("Select the number of frames of history for stats and the graph"));
    top->Add(m_pLengthButton, wxSizerFlags().Border(wxALL, 10));
    // Tab reaches the buttons above the grids first.
    clear->MoveBeforeInTabOrder(m_pGrid1);
    m_pLengthButton->MoveAfterInTabOrder(clear);

    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(top);
    sizer->Add(m_pGrid1, wxSizerFlags().Border(wxALL, 10));
    sizer->Add(m_pGrid2, wxSizerFlags().Border(wxALL, 10));
    SetSizer(sizer);
    SetMinSize(sizer->GetMinSize());
    SetSize(GetMinSize());
    // A scrolled window needs a non-zero rate to scroll; one scroll unit is 10 pixels.
    SetScrollRate(10, 10);
}

// Only the statistics need catching up, because RefreshPointing also writes while the pane is
// hidden.
void StatsWindow::SetShown(bool shown) {
    m_visible = shown;
    if (shown) RefreshStats();
}

void StatsWindow::RefreshStats() {
    GraphLogWindow* graph = TheGraph();
    if (!m_visible || !graph) return;

    const int length = static_cast<int>(graph->HistoryLength());
    // The length can also change outside this pane, so it is compared at each refresh and the
    // button relabelled only when it differs.
    if (length != m_lastLength) {
        m_pLengthButton->SetLabel(wxString::Format("x:%3d", length));
        m_lastLength = length;
    }
    const double scale = pFrame->CameraArcsecPerPixel();
    const GraphStats& stats = graph->Stats();

    // Between BeginBatch and EndBatch the grid holds back its repainting, so the cells change
    // together. The calls are counted and must stay paired.
    m_pGrid1->BeginBatch();
    m_pGrid1->SetCellValue(1, 1, StatsDistanceText(stats.rmsRa, scale));
    m_pGrid1->SetCellValue(2, 1, StatsDistanceText(stats.rmsDec, scale));
    m_pGrid1->SetCellValue(3, 1, StatsDistanceText(stats.rmsTotal, scale));
    m_pGrid1->SetCellValue(1, 2, StatsDistanceText(stats.peakRa, scale));
    m_pGrid1->SetCellValue(2, 2, StatsDistanceText(stats.peakDec, scale));
    m_pGrid1->EndBatch();

    const unsigned int visible = graph->VisibleEntryCount();
    m_pGrid2->BeginBatch();
    m_pGrid2->SetCellValue(0, 1, OscillationText(stats.oscIndex));
    // The colour is set in both cases, since a cell keeps its colour and would otherwise stay red
    // after the alert has ended.
    m_pGrid2->SetCellTextColour(0, 1, stats.oscAlert ? kAlertColour : *wxLIGHT_GREY);
    m_pGrid2->SetCellValue(1, 1, LimitedCountText(stats.raLimitedCount, visible));
    m_pGrid2->SetCellTextColour(1, 1, stats.raLimitedCount ? kAlertColour : *wxLIGHT_GREY);
    m_pGrid2->SetCellValue(2, 1, LimitedCountText(stats.decLimitedCount, visible));
    m_pGrid2->SetCellTextColour(2, 1, stats.decLimitedCount ? kAlertColour : *wxLIGHT_GREY);
    m_pGrid2->SetCellValue(3, 1, wxString::Format(" %u", stats.starLostCount));
    m_pGrid2->EndBatch();
}

// Without a pointing mount the rows keep their last texts.
void StatsWindow::RefreshPointing() {
    if (!pPointingMount) return;
    m_pGrid2->BeginBatch();
    m_pGrid2->SetCellValue(4, 1, DeclinationText(pPointingMount->GetDeclination()));
    m_pGrid2->SetCellValue(5, 1, Mount::PierSideText(pPointingMount->SideOfPier()));
    // "N/A" means there is no rotator; a rotator whose position is not known reads "Unknown" from
    // RotatorAngleText.
    m_pGrid2->SetCellValue(6, 1, pRotatorDevice ? RotatorAngleText(Rotator::CurrentPosition()) : _("N/A"));
    m_pGrid2->EndBatch();
}

// The menu comes from the graph, so its choices are the graph's own; a chosen item arrives in
// OnLengthMenu through the event table's id range.
void StatsWindow::OnLengthButton(wxCommandEvent&) {
    GraphLogWindow* graph = TheGraph();
    if (!graph) return;
    PopupMenuBelow(this, m_pLengthButton, graph->BuildLengthMenu());
}

// The graph applies the length. The button's label is not set here but in RefreshStats, which
// reads the length back.
void StatsWindow::OnLengthMenu(wxCommandEvent& event) {
    if (GraphLogWindow* graph = TheGraph()) graph->OnLengthMenu(event);
}

void StatsWindow::OnClearButton(wxCommandEvent& event) {
    if (GraphLogWindow* graph = TheGraph()) graph->OnClearButton(event);
}
