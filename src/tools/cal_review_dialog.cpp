/*
 * Shows calibration data in three related dialogs: one to review it, one to restore the saved
 * calibration and one that questions a new one. Their constructors call Create, which builds a
 * notebook with a page for the mount and, when a secondary mount exists, one for the AO. Each page
 * gets a step picture from CreateGraph and grids from CreateDataGrids, and AddButtons fills the
 * row below the notebook; the derived windows replace these last two steps. Because those
 * replacements run during Create, a derived constructor must set the data they read beforehand.
 */
#include "tools/cal_review_dialog.h"

#include <algorithm>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/grid.h>
#include <wx/intl.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "core/escape_key.h"
#include "app/myframe.h"
#include "core/control_size.h"
#include "core/debuglog.h"
#include "guiding/guider.h"
#include "mount/mount.h"
#include "mount/scope.h"
#include "tools/cal_review_text.h"
#include "tools/read_only_grid.h"

namespace {

const long kReviewStyle = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER;

// Fills a grid of texts, grows it to fit, and leaves it read-only.
void FillGrid(wxGrid* grid, const CalTextGrid& texts) {
    // Writes by position and adds no rows or columns, so the grid must be created at least as
    // large as the texts.
    for (size_t r = 0; r < texts.size(); ++r)
        for (size_t c = 0; c < texts[r].size(); ++c)
            grid->SetCellValue(static_cast<int>(r), static_cast<int>(c), texts[r][c]);
    grid->AutoSize();
}

wxGrid* NewGrid(wxWindow* parent, int rows, int labelSize, long style = wxWANTS_CHARS) {
    return NewReadOnlyGrid(parent, rows, 4, labelSize, style);
}

// The telescope mount that a sanity check ran on.
Mount* TelescopeMount() {
    return pSecondaryMount ? pSecondaryMount : pMount;
}

// One hook shared by all restore windows, created on first use; while it is empty RunModal shows
// the window normally.
CalRestoreDialog::ModalHook& RestoreHook() {
    static CalRestoreDialog::ModalHook s_hook;
    return s_hook;
}

}  // namespace

// ---- review window

CalReviewDialog::CalReviewDialog() = default;

CalReviewDialog::CalReviewDialog(wxFrame* parent, const wxString& caption) {
    // Marks this as the plain review window, the kind whose destructor may clear
    // pFrame->pCalibrationReviewDlg.
    m_derived = false;
    Create(parent, wxID_ANY, caption, wxDefaultPosition, wxSize(400, 300), kReviewStyle);
}

CalReviewDialog::~CalReviewDialog() {
    // A replaced window is deleted later: only clear the pointer while it
    // still names this window.
    if (!m_derived && pFrame && pFrame->pCalibrationReviewDlg == this) pFrame->pCalibrationReviewDlg = nullptr;
}

bool CalReviewDialog::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                             const wxSize& size, long style) {
    // Keeps events of the controls from travelling on to the parent frame.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
    if (!wxDialog::Create(parent, id, caption, pos, size, style, "dialog")) return false;
    Bind(wxEVT_CLOSE_WINDOW, &CalReviewDialog::OnClose, this);
    // The restore window's Cancel, else the close box.
    vez::CloseOnEscape(this);
    CreateControls();
    // The controls must exist by now, since Fit measures them. The 400 x 300 from the constructors
    // is only a starting size: Fit replaces it and SetSizeHints makes the result the minimum.
    // Centring follows because it depends on the final size.
    GetSizer()->Fit(this);
    GetSizer()->SetSizeHints(this);
    Centre(wxBOTH);
    vez::FitWhenShown(this);
    return true;
}

// With two mounts, pMount is the AO and pSecondaryMount the telescope mount; with one, pMount is
// the telescope mount. The result is null when there is no mount at all, so callers check it.
Mount* CalReviewDialog::PageMount(bool isAO) {
    if (!pSecondaryMount) return pMount;
    return isAO ? pMount : pSecondaryMount;
}

void CalReviewDialog::CreateControls() {
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);
    m_pNotebook = new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBK_TOP);
    wxPanel* page =
        new wxPanel(m_pNotebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxSUNKEN_BORDER);
    CreatePanel(page, false);
    m_pNotebook->AddPage(page, _("Mount"));
    // The AO page is made only here, so PageMount(true) is asked for only while both mounts exist.
    if (pSecondaryMount) {
        wxPanel* aoPage =
            new wxPanel(m_pNotebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxSUNKEN_BORDER);
        CreatePanel(aoPage, true);
        m_pNotebook->AddPage(aoPage, _("AO"));
    }
    top->Add(m_pNotebook, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    AddButtons(this, top);
}

// The review window has no buttons of its own; the restore and sanity check windows add theirs
// through this step.
void CalReviewDialog::AddButtons(wxDialog*, wxBoxSizer*) {}

void CalReviewDialog::CreatePanel(wxPanel* panel, bool isAO) {
    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    panel->SetSizer(row);
    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    row->Add(column, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);

    const wxBitmap graph = CreateGraph(isAO);
    wxBitmapButton* picture = new wxBitmapButton(panel, wxID_ANY, graph, wxDefaultPosition, wxSize(250, 250));
    // The picture is a disabled button. Giving it the same bitmap for the disabled state keeps the
    // toolkit from showing a greyed version.
    picture->SetBitmapDisabled(graph);
    picture->Enable(false);
    // 250 x 250 is the picture: the button around it needs its own border here.
    vez::AtLeastBestSize(picture);
    column->Add(picture, 0, wxALL | wxALIGN_CENTER_HORIZONTAL | wxFIXED_MINSIZE, 5);

    wxBoxSizer* legend = new wxBoxSizer(wxHORIZONTAL);
    wxStaticText* ra = new wxStaticText(panel, wxID_ANY, isAO ? wxString("X") : _("Right Ascension"));
    // The legend colours must match those CreateGraph uses: red for raSteps, blue for decSteps.
    ra->SetForegroundColour(*wxRED);
    wxStaticText* dec = new wxStaticText(panel, wxID_ANY, isAO ? wxString("Y") : _("Declination"));
    dec->SetForegroundColour(*wxBLUE);
    legend->Add(ra, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    legend->Add(dec, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    column->Add(legend, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);

    // Comes last so that the grids land to the right of the picture in the row.
    CreateDataGrids(panel, row, isAO);
}

void CalReviewDialog::CreateDataGrids(wxPanel* panel, wxSizer* sizer, bool isAO) {
    Mount* mount = PageMount(isAO);
    CalibrationData cal;
    // Without a mount on this page the rates stay at 1.0 and the grids are still built from these
    // records.
    cal.xRate = cal.yRate = 1.0;
    CalibrationDetailRecord details;
    if (mount) {
        mount->ReadLastCalibration(&cal);
        mount->ReadCalibrationDetails(&details);
    }
    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    sizer->Add(column, 0, wxALL, 5);

    wxStaticBoxSizer* calBox =
        new wxStaticBoxSizer(wxVERTICAL, panel, isAO ? _("Last AO Calibration") : _("Last Mount Calibration"));
    const CalTextGrid calTexts = CalibrationGridTexts(cal, details, isAO);
    // The row count follows the texts here, while the configuration grid below is fixed at four
    // rows, so ConfigurationGridTexts must not return more than that.
    wxGrid* calGrid = NewGrid(calBox->GetStaticBox(), static_cast<int>(calTexts.size()), 0, 0);
    FillGrid(calGrid, calTexts);
    m_calGrids.push_back(calGrid);
    calBox->Add(calGrid, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    column->Add(calBox, 0, wxALL, 5);

    if (!isAO) {
        wxStaticBoxSizer* cfgBox = new wxStaticBoxSizer(wxVERTICAL, panel, _("Mount Configuration"));
        m_pConfigGrid = NewGrid(cfgBox->GetStaticBox(), 4, 0, 0);
        FillGrid(m_pConfigGrid, ConfigurationGridTexts(cal, details));
        cfgBox->Add(m_pConfigGrid, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
        column->Add(cfgBox, 0, wxALL, 5);
    }
}

wxBitmap CalReviewDialog::CreateGraph(bool isAO) {
    CalibrationDetailRecord details;
    if (Mount* mount = PageMount(isAO)) mount->ReadCalibrationDetails(&details);
    // One scale serves both axes, so the lengths of the red and blue tracks can be compared.
    const double scale = StepPictureScale(details);

    wxBitmap bmp(250, 250);
    wxMemoryDC dc;
    dc.SelectObject(bmp);
    dc.SetBackground(*wxLIGHT_GREY_BRUSH);
    dc.Clear();
    // Puts the origin in the middle of the 250 x 250 bitmap, so the axes run from -125 to 125 and
    // a point at (50, -30) is drawn at pixel (175, 95).
    dc.SetDeviceOrigin(125, 125);
    dc.SetPen(wxPen(*wxBLACK, 3, wxPENSTYLE_CROSSDIAG_HATCH));
    dc.DrawLine(-125, 0, 125, 0);
    dc.DrawLine(0, -125, 0, 125);

    // Draws a dot for each step, then one straight line from the first point to the last rather
    // than through them all. The test for an empty list is needed because front() and back() are
    // undefined on an empty vector.
    auto drawSteps = [&](const std::vector<wxRealPoint>& steps, int count, const wxColour& colour) {
        dc.SetPen(wxPen(colour, 3, wxPENSTYLE_SOLID));
        dc.SetBrush(wxBrush(colour, wxBRUSHSTYLE_SOLID));
        const std::vector<wxPoint> pts = StepPicturePoints(steps, count, scale);
        for (const wxPoint& p : pts) dc.DrawCircle(p, 2);
        if (!pts.empty()) dc.DrawLine(pts.front(), pts.back());
    };
    drawSteps(details.raSteps, details.raStepCount, *wxRED);
    drawSteps(details.decSteps, details.decStepCount, *wxBLUE);

    // The bitmap has to be released from the drawing context before it is copied or used
    // elsewhere.
    dc.SelectObject(wxNullBitmap);
    return wxBitmap(bmp);
}

void CalReviewDialog::OnClose(wxCloseEvent& evt) {
    // A modal window (the restore window) ends its loop with Cancel; the
    // caller owns and deletes it.
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        Destroy();
    // Marks the event as handled, so that no default close handling runs after this.
    evt.Skip(false);
}

// ---- restore window

CalRestoreDialog::CalRestoreDialog(wxFrame* parent, const wxString& caption) {
    // Keeps the base destructor away from pFrame->pCalibrationReviewDlg, which belongs to the
    // review window.
    m_derived = true;
    Create(parent, wxID_ANY, caption, wxDefaultPosition, wxSize(400, 300), kReviewStyle);
}

void CalRestoreDialog::SetModalHook(ModalHook hook) {
    RestoreHook() = std::move(hook);
}

int CalRestoreDialog::RunModal() {
    // A hook takes the place of the modal loop: it receives the dialog, and its result becomes the
    // return code.
    if (RestoreHook()) return RestoreHook()(*this);
    return ShowModal();
}

void CalRestoreDialog::AddButtons(wxDialog* parent, wxBoxSizer* topSizer) {
    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    m_pRestoreButton =
        new wxButton(parent, wxID_OK, _("Restore"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "button");
    m_pRestoreButton->Bind(wxEVT_BUTTON, &CalRestoreDialog::OnRestore, this);
    row->Add(m_pRestoreButton, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    row->Add(parent->CreateButtonSizer(wxCANCEL), 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    topSizer->Add(row, 0, wxALIGN_CENTER_HORIZONTAL);
}

void CalRestoreDialog::OnRestore(wxCommandEvent&) {
    gDebugLog.LogLine("User-requested restore calibration");
    if (pFrame) {
        pFrame->RestoreSavedCalibration();
        pFrame->SetStatusText(_("Calibration restored"), 0);
    }
    // When a hook runs the dialog there may be no modal loop to end, so the choice is then
    // recorded as the return code only.
    if (IsModal())
        EndModal(wxID_OK);
    else
        SetReturnCode(wxID_OK);
}

// ---- sanity check window

CalSanityDialog::CalSanityDialog(wxFrame* parent, const CalibrationData& oldParams,
                                 const CalibrationDetailRecord& oldDetails, int issue) {
    m_pCheckedMount = TelescopeMount();
    // A mount that is not a Scope leaves the serial at its initial value. The serial is kept with
    // the pointer because a new mount could be created at the address of a deleted one.
    if (Scope* scope = dynamic_cast<Scope*>(m_pCheckedMount)) m_checkedSerial = scope->Serial();
    if (m_pCheckedMount) {
        m_pCheckedMount->ReadLastCalibration(&m_newCalibration);
        m_pCheckedMount->ReadCalibrationDetails(&m_newDetails);
    }
    m_previousCalibration = oldParams;
    m_previousDetails = oldDetails;
    m_issue = issue;
    m_derived = true;
    // A declination of 999.0 or more means there is no previous calibration to go back to: 45.0
    // enables the restore button, 999.0 does not. Like the fields above, this must be set before
    // Create, which builds the texts and buttons from it.
    m_previousValid = m_previousCalibration.declination < 999.0;
    Create(parent, wxID_ANY, _("Calibration Sanity Check"), wxDefaultPosition, wxSize(400, 300), kReviewStyle);
}

CalSanityDialog::~CalSanityDialog() {
    if (pFrame && pFrame->pCalSanityCheckDlg == this) pFrame->pCalSanityCheckDlg = nullptr;
}

void CalSanityDialog::CreateDataGrids(wxPanel* panel, wxSizer* sizer, bool isAO) {
    // An AO page keeps just its picture and legend; the message, details grid and check box are
    // made once, on the mount page.
    if (isAO) return;
    const CalSanityTexts texts =
        SanityTexts(m_issue, m_newCalibration, m_newDetails, m_previousCalibration, m_previousDetails, m_previousValid);
    m_newOrthoErrorText = texts.newOrthoErrorText;
    m_decRateChangeText = texts.decRateChangeText;

    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    sizer->Add(column, 0, wxALL, 5);

    wxStaticBoxSizer* explBox = new wxStaticBoxSizer(wxVERTICAL, panel, _("Explanation"));
    m_pMessage = new wxStaticText(explBox->GetStaticBox(), wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(400, -1),
                                  wxST_NO_AUTORESIZE);
    // Wrapped in the bold font it is shown in; 100 pixels high at least, and
    // as high as its lines.
    wxFont bold = m_pMessage->GetFont();
    bold.SetWeight(wxFONTWEIGHT_BOLD);
    m_pMessage->SetFont(bold);
    m_pMessage->SetLabel(texts.message);
    // Wrap inserts line breaks into the label itself, so the text read back below is measured with
    // them. The bold font has to be set before this, as it is wider.
    m_pMessage->Wrap(380);
    {
        wxClientDC dc(m_pMessage);
        dc.SetFont(bold);
        const wxSize text = dc.GetMultiLineTextExtent(m_pMessage->GetLabel());
        // Wrapped text of 372 x 48 pixels still gets 400 x 100, while 372 x 160 gets 400 x 160.
        m_pMessage->SetMinSize(wxSize(std::max(400, text.x), std::max(100, text.y)));
    }
    explBox->Add(m_pMessage, 0, wxALL, 5);
    column->Add(explBox, 0, wxALL, 5);

    wxStaticBoxSizer* detailBox = new wxStaticBoxSizer(wxVERTICAL, panel, _("Details"));
    m_pDetailsGrid = NewGrid(detailBox->GetStaticBox(), 3, 1);
    // Each highlight is a pair of row and column.
    for (const auto& cell : texts.highlight) {
        m_pDetailsGrid->SetCellBackgroundColour(cell.first, cell.second, wxColour("DARK SLATE GREY"));
        m_pDetailsGrid->SetCellTextColour(cell.first, cell.second, wxColour("white"));
    }
    FillGrid(m_pDetailsGrid, texts.grid);
    m_pDetailsGrid->ForceRefresh();
    detailBox->Add(m_pDetailsGrid);
    column->Add(detailBox, 0, wxALL, 5);

    m_pDontShowCheck = new wxCheckBox(panel, wxID_ANY, _("Don't show calibration alerts of this type"));
    column->Add(m_pDontShowCheck, 0, wxALL, 15);
}

void CalSanityDialog::AddButtons(wxDialog* parent, wxBoxSizer* topSizer) {
    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    // Makes a button, binds it to a handler of this window and appends it to the row, so the order
    // of the calls is the order on screen.
    auto add = [&](const wxString& label, const wxString& tip, void (CalSanityDialog::*handler)(wxCommandEvent&)) {
        wxButton* b =
            new wxButton(parent, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "button");
        b->SetToolTip(tip);
        b->Bind(wxEVT_BUTTON, handler, this);
        row->Add(b, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
        return b;
    };
    m_pAcceptButton = add(_("Accept calibration"), _("Accept the calibration as being valid and continue guiding"),
                          &CalSanityDialog::OnAccept);
    m_pDiscardButton = add(_("Discard calibration"),
                           _("Stop guiding and discard the most recent calibration.  Calibration will be re-done the "
                             "next time you start guiding"),
                           &CalSanityDialog::OnDiscard);
    m_pRestoreButton = add(_("Restore old calibration"),
                           _("Stop guiding, discard the most recent calibration, then load the previous (good) "
                             "calibration"),
                           &CalSanityDialog::OnRestore);
    // OnRestore relies on this: it does not check m_previousValid itself.
    m_pRestoreButton->Enable(m_previousValid);
    topSizer->Add(row, 0, wxALIGN_CENTER_HORIZONTAL);
}

// Has to come first in every button handler, because the mount may have been replaced while the
// window was open. The stored pointer is only compared here, not followed, until the current
// telescope matches it in both address and serial. On false the window is already closing, so the
// handler must return at once.
bool CalSanityDialog::CheckedMountLive() {
    Scope* scope = Scope::CurrentTelescope();
    if (scope && scope == m_pCheckedMount && scope->Serial() == m_checkedSerial) return true;
    gDebugLog.LogLine("Calibration sanity check: the checked mount is gone, closing");
    Destroy();
    return false;
}

void CalSanityDialog::StopIfGuiding() {
    if (pFrame && pFrame->pGuider && pFrame->pGuider->InCalibrationOrGuiding()) pFrame->StopCapturing();
}

void CalSanityDialog::OnAccept(wxCommandEvent&) {
    if (!CheckedMountLive()) return;
    gDebugLog.LogLine("Calibration sanity check: user chose to ignore alert");
    // Accepting leaves both the calibration and any running guiding as they are.
    ShutDown();
}

void CalSanityDialog::OnDiscard(wxCommandEvent&) {
    if (!CheckedMountLive()) return;
    // Capturing is stopped before the calibration is cleared, so that guiding does not go on
    // without it.
    StopIfGuiding();
    gDebugLog.LogLine("Calibration sanity check: user discarded bad calibration");
    m_pCheckedMount->ClearCalibration();
    ShutDown();
}

void CalSanityDialog::OnRestore(wxCommandEvent&) {
    if (!CheckedMountLive()) return;
    StopIfGuiding();
    // The calibration and its details go back as a pair, with the angles taken from the same
    // record, so that the review grids and picture describe one calibration.
    m_pCheckedMount->SetCalibration(m_previousCalibration);
    m_pCheckedMount->StoreCalibrationDetails(m_previousDetails, m_previousCalibration.xAngle,
                                             m_previousCalibration.yAngle);
    if (pFrame) {
        pFrame->RestoreSavedCalibration();
        pFrame->SetStatusText(_("Previous calibration restored"), 0);
    }
    gDebugLog.LogLine("Calibration sanity check: user chose to restore old calibration");
    ShutDown();
}

// Only the three buttons end here. The close box goes through OnClose, which does not save the
// check box.
void CalSanityDialog::ShutDown() {
    SaveAlertSetting();
    Destroy();
}

void CalSanityDialog::SaveAlertSetting() {
    // A ticked box turns off alerts for this issue alone; an unticked one changes nothing and does
    // not turn an alert back on.
    if (m_pDontShowCheck && m_pDontShowCheck->IsChecked())
        Scope::EnableCalibrationAlert(static_cast<CalibrationIssue>(m_issue), false);
}
