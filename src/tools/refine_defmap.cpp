/*
 * Shows the refiner's state in a dialog and turns control events into calls on it. Handlers push
 * control values into m_refiner, then read the results back into the grids; the refiner reaches
 * the dialog and the main window through the Host passed to it. The constructor builds the
 * controls with placeholder values, and Prepare must succeed before they show the refiner's own.
 * OnClose passes the close on to the refiner, and the destructor clears the main window's pointer
 * to this dialog.
 */
#include "tools/refine_defmap.h"

#include <algorithm>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/grid.h>
#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>

#include "core/control_size.h"
#include "core/escape_key.h"
#include "app/myframe.h"
#include "app/myframe_ids.h"
#include "cameras/camera.h"
#include "dialogs/confirm_dialog.h"
#include "guiding/guider.h"
#include "tools/darks_dialog.h"
#include "tools/please_wait_box.h"
#include "tools/read_only_grid.h"

// Carries out the refiner's requests on the dialog, the main frame and its guider. The frame and
// guider are looked up on each call, so without them a request does nothing or returns a neutral
// value: 0, false or a default GuidePoint.
class RefineDefMap::Host : public RefinerHost {
public:
    explicit Host(RefineDefMap& win) : m_win(win) {}
    void ShowStatus(const wxString& text) override { m_win.m_pStatusBar->SetStatusText(text); }
    int ChangeStarFindMode(int mode) override { return pFrame ? pFrame->ChangeStarFindMode(mode) : 0; }
    bool RunDarksBuilder() override {
        DarksDialog dlg(&m_win, false);
        // Only a finished build counts as success; leaving the dialog with any other result
        // returns false.
        return dlg.ShowModal() == DarksDialog::RESULT_BUILT;
    }
    void EnableDefectMap() override {
        if (pFrame) pFrame->EnableDefectMap(true);
    }
    void RefreshDarksMenu() override {
        if (pFrame) pFrame->RefreshDarksMenu();
    }
    void SetDefectOverlay(const DefectMap* map) override {
        if (pFrame && pFrame->pGuider) pFrame->pGuider->SetDefectMapOverlay(map);
    }
    bool HasLockedStar() override { return pFrame && pFrame->pGuider && pFrame->pGuider->HasLockedStar(); }
    GuidePoint CurrentPosition() override {
        return pFrame && pFrame->pGuider ? pFrame->pGuider->CurrentPosition() : GuidePoint();
    }
    void EnableDarkLibraryCommand() override {
        // While a capture runs the menu item is left as it is, not enabled.
        if (pFrame && pFrame->darks_menu && !pFrame->CaptureActive) pFrame->darks_menu->Enable(MENU_TAKEDARKS, true);
    }
    void ComputeStatistics(const std::function<void()>& work) override {
        // The box is a local object, so it stays up exactly while work() runs and also goes away
        // if work() throws.
        PleaseWaitBox busy(&m_win, _("Please wait while image statistics are being computed..."));
        work();
    }

private:
    RefineDefMap& m_win;
};

namespace {

// The four columns form two label and value pairs: labels go in columns 0 and 2, values in 1 and
// 3. ShowValues and the handlers rely on this layout.
wxGrid* MakeGrid(wxWindow* parent, int rows) {
    wxGrid* grid = NewReadOnlyGrid(parent, rows, 4, 1, wxWANTS_CHARS);
    grid->SetDefaultColSize(150);
    return grid;
}

}  // namespace

// The host is created before the refiner, which takes a reference to it, and members are destroyed
// in reverse order, so the host outlives the refiner. The controls do not exist yet when the
// refiner is constructed, so its constructor must not call ShowStatus.
RefineDefMap::RefineDefMap(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, _("Refine Bad-pixel Map"), wxDefaultPosition, wxSize(900, 400),
               wxCAPTION | wxCLOSE_BOX),
      m_host(new Host(*this)),
      m_refiner(new DefectMapRefiner(*m_host, pCamera)) {
    wxBoxSizer* vSizer = new wxBoxSizer(wxVERTICAL);
    m_pRebuildDarks = new wxCheckBox(this, wxID_ANY, _("Rebuild Master Dark Frame"));
    m_pRebuildDarks->SetToolTip(
        _("Click to re-acquire the master dark frames needed to compute an initial bad-pixel map"));
    vSizer->Add(m_pRebuildDarks, 0, wxALL, 10);

    wxBoxSizer* checks = new wxBoxSizer(wxHORIZONTAL);
    m_pShowDetails = new wxCheckBox(this, wxID_ANY, _("Show Master Dark Details"));
    m_pShowDetails->SetToolTip(
        _("Click to display detailed statistics of master dark frame used to compute bad-pixel map"));
    m_pShowPixels = new wxCheckBox(this, wxID_ANY, _("Show defect pixels"));
    m_pShowPixels->SetToolTip(_("Check to show hot/cold pixels in the main image window."));
    checks->Add(m_pShowDetails, 0, wxALL, 10);
    checks->Add(m_pShowPixels, 0, wxALL, 10);
    vSizer->Add(checks);

    m_pInfoGroup = new wxStaticBoxSizer(wxVERTICAL, this, _("General Information"));
    m_pInfoGrid = MakeGrid(this, 5);
    // Measured from the translated label, so the column follows the language in use.
    m_pInfoGrid->SetColSize(0, StringPixelWidth(m_pInfoGrid, _("Master Dark Exposure Time:")) + 5);
    m_pInfoGrid->SetColSize(2, StringPixelWidth(m_pInfoGrid, _("Master Dark Exposure Count:")) + 5);
    const wxString infoLabels[5][2] = {
        {_("Time:"), _("Camera:")},
        {_("Master Dark Exposure Time:"), _("Master Dark Exposure Count:")},
        {_("Aggressiveness, hot pixels:"), _("Aggressiveness, cold pixels:")},
        {_("Mean:"), _("Standard Deviation:")},
        {_("Median:"), _("Median Absolute Deviation:")},
    };
    for (int r = 0; r < 5; ++r) {
        m_pInfoGrid->SetCellValue(r, 0, infoLabels[r][0]);
        m_pInfoGrid->SetCellValue(r, 2, infoLabels[r][1]);
    }
    m_pInfoGroup->Add(m_pInfoGrid);
    vSizer->Add(m_pInfoGroup, 0, wxALL, 15);

    wxStaticBoxSizer* results = new wxStaticBoxSizer(wxVERTICAL, this, _("Results"));
    m_pResultsGrid = MakeGrid(this, 2);
    m_pResultsGrid->SetCellValue(0, 0, _("Hot pixel count:"));
    m_pResultsGrid->SetCellValue(0, 2, _("Cold pixel count:"));
    m_pResultsGrid->SetCellValue(1, 0, _("Manually added pixels"));
    // 150 pixels, or as wide as a label needs (they are longer in other languages).
    for (int col : {0, 2}) {
        // A label measuring 160 pixels gives 165, while one of 120 leaves the width at 150. Cell
        // (1, 2) has no label, so in column 2 only the cold count label can widen the column.
        int width = 150;
        for (int row = 0; row < 2; ++row)
            width = std::max(width, StringPixelWidth(m_pResultsGrid, m_pResultsGrid->GetCellValue(row, col)) + 5);
        m_pResultsGrid->SetColSize(col, width);
    }
    results->Add(m_pResultsGrid);
    vSizer->Add(results, 0, wxALL, 10);

    wxStaticBoxSizer* aggr = new wxStaticBoxSizer(wxVERTICAL, this, _("Aggressiveness"));
    wxFlexGridSizer* sliders = new wxFlexGridSizer(1, 4, 5, 15);
    // The 75 is a starting position only; ShowValues replaces it with the refiner's level.
    m_pHotSlider = new wxSlider(this, wxID_ANY, 75, 0, 100, wxDefaultPosition, wxSize(200, -1),
                                wxSL_HORIZONTAL | wxSL_VALUE_LABEL);
    m_pHotSlider->SetToolTip(
        _("Move this slider to increase or decrease the number of pixels that will be treated as 'hot', then click "
          "on 'generate' to build and load the new bad-pixel map"));
    m_pColdSlider = new wxSlider(this, wxID_ANY, 75, 0, 100, wxDefaultPosition, wxSize(200, -1),
                                 wxSL_HORIZONTAL | wxSL_VALUE_LABEL);
    m_pColdSlider->SetToolTip(
        _("Move this slider to increase or decrease the number of pixels that will be treated as 'cold', then click "
          "on 'generate' to build and load the new bad-pixel map"));
    sliders->Add(new wxStaticText(this, wxID_ANY, _("Hot pixels") + _(": ")), 1, wxALL, 5);
    sliders->Add(m_pHotSlider, 1, wxALL, 5);
    sliders->Add(new wxStaticText(this, wxID_ANY, _("Cold pixels") + _(": ")), 1, wxALL, 5);
    sliders->Add(m_pColdSlider, 1, wxALL, 5);
    aggr->Add(sliders);
    vSizer->Add(aggr, 0, wxALL, 10);

    wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_pResetBtn = new wxButton(this, wxID_ANY, _("Reset"));
    m_pResetBtn->SetToolTip(_("Reset parameters to starting point"));
    m_pApplyBtn = new wxButton(this, wxID_ANY, _("Generate"));
    m_pApplyBtn->SetToolTip(
        _("Use the current aggressiveness settings to build and load a new bad-pixel map; this will discard any "
          "manually added bad pixels"));
    m_pAddDefectBtn = new wxButton(this, wxID_ANY, _("Add Bad Pixel"));
    m_pAddDefectBtn->SetToolTip(
        _("Click on a bad pixel in the image display; then click on this button to add it to the in-use bad-pixel "
          "map"));
    buttons->Add(m_pResetBtn, 0, wxALL, 10);
    buttons->Add(m_pApplyBtn, 0, wxALL, 10);
    buttons->Add(m_pAddDefectBtn, 0, wxALL, 10);
    vSizer->Add(buttons, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 10);

    m_pStatusBar = new wxStatusBar(this, wxID_ANY);
    m_pStatusBar->SetFieldsCount(1);
    // Its best width is the window's size at creation: the contents decide it.
    m_pStatusBar->SetMinSize(wxSize(1, m_pStatusBar->GetBestSize().y));
    vSizer->Add(m_pStatusBar, 0, wxEXPAND);
    m_pStatusBar->SetStatusText(_("Adjust sliders to increase/decrease pixels marked as bad"));

    m_pShowPixels->Bind(wxEVT_CHECKBOX, &RefineDefMap::OnShowDefectPixels, this);
    m_pShowDetails->Bind(wxEVT_CHECKBOX, &RefineDefMap::OnShowDetails, this);
    // Thumb-track events arrive during a drag and the changed event once the move is finished, so
    // the counts follow the slider live and are also right after keyboard moves.
    m_pHotSlider->Bind(wxEVT_SCROLL_CHANGED, &RefineDefMap::OnHotSlider, this);
    m_pHotSlider->Bind(wxEVT_SCROLL_THUMBTRACK, &RefineDefMap::OnHotSlider, this);
    m_pColdSlider->Bind(wxEVT_SCROLL_CHANGED, &RefineDefMap::OnColdSlider, this);
    m_pColdSlider->Bind(wxEVT_SCROLL_THUMBTRACK, &RefineDefMap::OnColdSlider, this);
    m_pResetBtn->Bind(wxEVT_BUTTON, &RefineDefMap::OnReset, this);
    m_pApplyBtn->Bind(wxEVT_BUTTON, &RefineDefMap::OnGenerate, this);
    m_pAddDefectBtn->Bind(wxEVT_BUTTON, &RefineDefMap::OnAddDefect, this);
    Bind(wxEVT_CLOSE_WINDOW, &RefineDefMap::OnClose, this);
    vez::CloseOnEscape(this);

    // Sizes the dialog to its contents, replacing the 900 x 400 passed to the base class.
    SetSizerAndFit(vSizer);
    // Measured again once on screen, where its controls need more room.
    vez::FitWhenShown(this);
}

RefineDefMap::~RefineDefMap() {
    // Clears the pointer only if it still refers to this dialog, so a different window registered
    // there is kept.
    if (pFrame && pFrame->pRefineDefMap == this) pFrame->pRefineDefMap = nullptr;
}

// Copies the refiner's whole visible state into the controls, apart from the defect preview and
// rebuild boxes. SetValue on a slider or check box sends no event, so this does not call back into
// the handlers.
void RefineDefMap::ShowValues() {
    const DefectMapRefiner& r = *m_refiner;
    const DefectMapRefiner::GeneralInfo& info = r.Info();
    m_pHotSlider->SetValue(r.HotLevel());
    m_pColdSlider->SetValue(r.ColdLevel());
    m_pShowDetails->SetValue(r.ShowDetails());
    m_pInfoGroup->Show(r.ShowDetails());
    m_pInfoGrid->SetCellValue(0, 1, info.timestamp);
    m_pInfoGrid->SetCellValue(0, 3, info.camera);
    m_pInfoGrid->SetCellValue(1, 1, info.exposure);
    m_pInfoGrid->SetCellValue(1, 3, info.count);
    m_pInfoGrid->SetCellValue(2, 1, info.hotFactor);
    m_pInfoGrid->SetCellValue(2, 3, info.coldFactor);
    m_pInfoGrid->SetCellValue(3, 1, wxString::Format("%.2f", r.Stats().mean));
    m_pInfoGrid->SetCellValue(3, 3, wxString::Format("%.2f", r.Stats().stdev));
    m_pInfoGrid->SetCellValue(4, 1, wxString::Format("%d", r.Stats().median));
    m_pInfoGrid->SetCellValue(4, 3, wxString::Format("%d", r.Stats().MAD));
    m_pResultsGrid->SetCellValue(0, 1, wxString::Format("%d", r.HotCount()));
    m_pResultsGrid->SetCellValue(0, 3, wxString::Format("%d", r.ColdCount()));
    ShowManualCount();
}

// Kept apart from ShowValues because slider moves, resets, new maps and added pixels refresh this
// count without rewriting the other cells.
void RefineDefMap::ShowManualCount() {
    m_pResultsGrid->SetCellValue(1, 1, wxString::Format("%d", m_refiner->ManualPixelCount()));
}

// Fills the controls only when the refiner is ready; on false they keep their earlier contents.
bool RefineDefMap::Prepare() {
    const bool ok = m_refiner->Prepare();
    if (ok) ShowValues();
    return ok;
}

void RefineDefMap::OnShowDefectPixels(wxCommandEvent&) {
    m_refiner->SetShowDefects(m_pShowPixels->GetValue());
}

void RefineDefMap::OnShowDetails(wxCommandEvent&) {
    m_refiner->SetShowDetails(m_pShowDetails->GetValue());
    m_pInfoGroup->Show(m_pShowDetails->GetValue());
    // Layout closes the gap left by a hidden group or makes room for a shown one; Fit then resizes
    // the dialog to match.
    Layout();
    Fit();
}

// Both levels are sent whichever slider moved, and the counts are read back afterwards because
// they depend on them. Moving hot to 80 with cold at 75 calls SetLevels(80, 75), rewrites both
// counts and tints only column 1, the hot one.
void RefineDefMap::SliderMoved(bool hot) {
    m_refiner->SetLevels(m_pHotSlider->GetValue(), m_pColdSlider->GetValue());
    m_pResultsGrid->SetCellValue(0, 1, wxString::Format("%d", m_refiner->HotCount()));
    m_pResultsGrid->SetCellValue(0, 3, wxString::Format("%d", m_refiner->ColdCount()));
    ShowManualCount();
    m_pResultsGrid->SetCellBackgroundColour(0, hot ? 1 : 3, wxColour("light blue"));
    // Setting a cell's colour does not repaint the grid by itself.
    m_pResultsGrid->ForceRefresh();
}

void RefineDefMap::OnHotSlider(wxScrollEvent&) {
    SliderMoved(true);
}

void RefineDefMap::OnColdSlider(wxScrollEvent&) {
    SliderMoved(false);
}

// The refiner chooses the levels and the sliders follow. Setting them sends no scroll event, so
// SliderMoved does not run and the counts have to be written here.
void RefineDefMap::OnReset(wxCommandEvent&) {
    m_refiner->Reset();
    m_pHotSlider->SetValue(m_refiner->HotLevel());
    m_pColdSlider->SetValue(m_refiner->ColdLevel());
    m_pResultsGrid->SetCellValue(0, 1, wxString::Format("%d", m_refiner->HotCount()));
    m_pResultsGrid->SetCellValue(0, 3, wxString::Format("%d", m_refiner->ColdCount()));
    ShowManualCount();
}

void RefineDefMap::OnGenerate(wxCommandEvent&) {
    // The sliders are locked so that the levels cannot be moved while the refiner works; both are
    // enabled again below whether or not it succeeds.
    m_pHotSlider->Enable(false);
    m_pColdSlider->Enable(false);
    const bool rebuild = m_pRebuildDarks->GetValue();
    if (m_refiner->Generate(rebuild)) {
        // Unticked after success so the next Generate does not rebuild the darks again. After a
        // failure the tick stays, and another click repeats the request.
        if (rebuild) m_pRebuildDarks->SetValue(false);
        const DefectMapRefiner::GeneralInfo& info = m_refiner->Info();
        // Only the time and the two aggressiveness factors are rewritten, along with the manual
        // count.
        m_pInfoGrid->SetCellValue(0, 1, info.timestamp);
        m_pInfoGrid->SetCellValue(2, 1, info.hotFactor);
        m_pInfoGrid->SetCellValue(2, 3, info.coldFactor);
        ShowManualCount();
    }
    m_pHotSlider->Enable(true);
    m_pColdSlider->Enable(true);
}

void RefineDefMap::OnAddDefect(wxCommandEvent&) {
    m_refiner->AddDefect();
    // Read back from the refiner rather than incremented, so the cell is right even if no pixel
    // was added.
    ShowManualCount();
}

void RefineDefMap::OnClose(wxCloseEvent& event) {
    // Hands over the details choice before Close, while the refiner is still in use.
    m_refiner->SetShowDetails(m_pShowDetails->GetValue());
    m_refiner->Close();
    // Lets wxDialog's own close handling run as well.
    event.Skip();
}
