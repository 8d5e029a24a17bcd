/*
 * Lets the user move the guider's lock position and shows where it is. The arrows, Set and Restore
 * each compute a point and hand it to SetLockPositionIfAllowed, where the guider accepts or
 * refuses it. The guider owns the position: UpdateLockPosFields copies it into the members and
 * text fields at construction, on REFRESH_STATE_EVENT and after Set. The step and the sticky
 * switch are stored globally as soon as they change, a saved position goes to the profile, and the
 * window's place is stored on close.
 */
#include "tools/nudge_lock_dialog.h"

#include <algorithm>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/valnum.h>

#include "core/escape_key.h"
#include "core/control_size.h"
#include "app/myframe.h"
#include "core/configuration.h"
#include "dialogs/confirm_dialog.h"
#include "guiding/guider.h"
#include "tools/comet_tool.h"
#include "tools/nudge_lock.h"
#include "tools/tool_refresh.h"
#include "tools/window_position.h"

namespace {

// ID_UP to ID_RIGHT must stay consecutive and in the order of kDirections in OnNudge, which uses
// the offset from ID_UP as its index.
enum {
    ID_UP = 1001,
    ID_DOWN = 1002,
    ID_LEFT = 1003,
    ID_RIGHT = 1004,
    ID_STAYONTOP = 1005,
    ID_STEPSIZE = 1006,
    ID_STICKY = 1007,
    ID_SET = 1008,
    ID_SAVE = 1009,
    ID_RESTORE = 1010,
};

// Looked up on each use instead of being kept, so callers must handle null, which also covers a
// missing frame.
Guider* TheGuider() {
    return pFrame ? pFrame->pGuider : nullptr;
}

// Applies the position when the guider allows it as a lock position; false
// (and nothing changed) when it does not.
bool SetLockPositionIfAllowed(const GuidePoint& pt) {
    Guider* guider = TheGuider();
    // A refusal returns before the repaint and the comet tool's notice. True means that the
    // position was allowed; the result of setting it is not looked at.
    if (!guider || !guider->IsLockPosAllowed(pt)) return false;
    // A failure is in the guider's log; the position posts this window's refresh when it changed.
    guider->SetLockPosition(pt);
    if (pFrame) pFrame->Refresh();
    CometToolWin::NotifyLockMoved();
    return true;
}

wxTextCtrl* NewCoordinateField(wxWindow* parent, double* value, const wxString& tooltip) {
    // The validator reads and writes through the value pointer, so the double must live as long as
    // the field. It shows two decimals, and zero as a blank field; in return an emptied field
    // reads as 0.
    wxFloatingPointValidator<double> validator(2, value, wxNUM_VAL_ZERO_AS_BLANK);
    validator.SetMin(0.0);
    wxTextCtrl* field = new wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, validator);
    field->SetInitialSize(wxSize(field->GetTextExtent("12345.67").GetWidth() + 10, -1));
    vez::AtLeastBestSize(field, "12345.67");
    field->SetToolTip(tooltip);
    return field;
}

}  // namespace

NudgeLockDialog::NudgeLockDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, _("Adjust Lock Position"), wxDefaultPosition, wxSize(300, 300),
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
    // A square without a label says nothing to a user here: the toggle shows
    // what it does.
    m_pStayOnTop = new wxToggleButton(this, ID_STAYONTOP, _("Always on top"));
    m_pStayOnTop->SetToolTip(_("Always on top"));
    m_pUp = new wxButton(this, ID_UP, _("Up"));
    m_pDown = new wxButton(this, ID_DOWN, _("Down"));
    m_pLeft = new wxButton(this, ID_LEFT, _("Left"));
    m_pRight = new wxButton(this, ID_RIGHT, _("Right"));
    // Tab goes through them as they are read: up, left, right, down.
    m_pLeft->MoveAfterInTabOrder(m_pUp);
    // Created up, down, left, right; the first move gives up, left, down, right, and this one up,
    // left, right, down.
    m_pRight->MoveAfterInTabOrder(m_pLeft);

    wxGridSizer* cross = new wxGridSizer(3, 3, 0, 0);
    // Nine cells filled row by row: the arrows take cells 1, 3, 5 and 7, so a call added or
    // dropped here shifts the ones after it.
    cross->AddStretchSpacer();
    cross->Add(m_pUp, wxSizerFlags().Border(wxALL, 1));
    cross->AddStretchSpacer();
    cross->Add(m_pLeft, wxSizerFlags().Border(wxALL, 1));
    cross->AddStretchSpacer();
    cross->Add(m_pRight, wxSizerFlags().Border(wxALL, 1));
    cross->AddStretchSpacer();
    cross->Add(m_pDown, wxSizerFlags().Border(wxALL, 1));
    cross->AddStretchSpacer();

    wxBoxSizer* row1 = new wxBoxSizer(wxHORIZONTAL);
    row1->AddStretchSpacer();
    row1->Add(cross);
    row1->AddStretchSpacer();
    row1->Add(m_pStayOnTop, wxSizerFlags().Top().Border(wxALL, 3));

    const double amount = pAppConfig ? pAppConfig->GlobalBranch.GetDouble("/NudgeLock/Amount", 0.1) : 0.1;
    // The setting holds a step in pixels, not a slider position: 0.3 gives position 3, and an
    // amount missing from the table gives position 0, the 0.01 px step.
    m_pStepSlider = new wxSlider(this, ID_STEPSIZE, StepIndexForAmount(amount), 0, NUDGE_STEP_COUNT - 1,
                                 wxDefaultPosition, wxSize(100, -1));
    m_pStepSlider->SetToolTip(
        _("Adjust how far the lock position moves when you click the Up/Down/Left/Right buttons"));
    // This text is replaced by UpdateStepLabel before the constructor ends.
    m_pStepLabel = new wxStaticText(this, wxID_ANY, "1.234");
    m_pStickyLock = new wxCheckBox(this, ID_STICKY, _("Sticky Lock Position"));
    m_pStickyLock->SetToolTip(
        _("Sticky lock position will not follow the star when guiding is stopped and "
          "restarted, or after calibration completes"));

    wxBoxSizer* row2 = new wxBoxSizer(wxHORIZONTAL);
    wxSizerFlags centred = wxSizerFlags().Align(wxALIGN_CENTER_VERTICAL).Border(wxALL, 3);
    row2->Add(new wxStaticText(this, wxID_ANY, _("Step")), centred);
    row2->Add(m_pStepSlider, centred);
    row2->Add(m_pStepLabel, centred);
    row2->AddStretchSpacer();
    row2->Add(m_pStickyLock, centred);

    // The fields are tied to m_lockPosX and m_lockPosY, which carry the values both ways between
    // UpdateLockPosFields and OnSetLockPosition.
    m_pLockX = NewCoordinateField(this, &m_lockPosX, _("Lock position X coordinate"));
    m_pLockY = NewCoordinateField(this, &m_lockPosY, _("Lock position Y coordinate"));
    m_pSet = new wxButton(this, ID_SET, _("Set"));
    m_pSet->SetToolTip(_("Set the lock position to the entered coordinates"));
    m_pSave = new wxButton(this, ID_SAVE, _("Save"));
    m_pSave->SetToolTip(_("Save the current lock position so it can be restored later"));
    m_pRestore = new wxButton(this, ID_RESTORE, _("Restore"));
    m_pRestore->SetToolTip(_("Restore the saved lock position"));
    // One width for the three: the widest label plus 10 pixels, and never
    // less than any of them needs here.
    int width = 0;
    // With label widths of 30, 28 and 50 and best widths of 75, 75 and 80, the running maximum
    // ends at 80 and all three buttons get it.
    for (wxButton* b : {m_pSet, m_pSave, m_pRestore})
        width = std::max({width, b->GetTextExtent(b->GetLabel()).GetWidth() + 10, b->GetBestSize().GetWidth()});
    for (wxButton* b : {m_pSet, m_pSave, m_pRestore}) b->SetInitialSize(wxSize(width, -1));

    wxBoxSizer* row3 = new wxBoxSizer(wxHORIZONTAL);
    row3->Add(new wxStaticText(this, wxID_ANY, _("Lock Pos:")), centred);
    for (wxWindow* w : std::initializer_list<wxWindow*>{m_pLockX, m_pLockY, m_pSet, m_pSave, m_pRestore})
        row3->Add(w, centred);

    wxBoxSizer* rows = new wxBoxSizer(wxVERTICAL);
    rows->Add(row1, wxSizerFlags().Expand());
    rows->Add(row2, wxSizerFlags().Expand());
    rows->Add(row3, wxSizerFlags().Expand());
    SetSizer(rows);

    // An inclusive range, so the four arrows share one handler that tells them apart by id.
    Bind(wxEVT_BUTTON, &NudgeLockDialog::OnNudge, this, ID_UP, ID_RIGHT);
    Bind(wxEVT_TOGGLEBUTTON, &NudgeLockDialog::OnStayOnTop, this, ID_STAYONTOP);
    Bind(wxEVT_SLIDER, &NudgeLockDialog::OnStepSizeChanged, this, ID_STEPSIZE);
    Bind(wxEVT_CHECKBOX, &NudgeLockDialog::OnStickyLockChecked, this, ID_STICKY);
    Bind(wxEVT_BUTTON, &NudgeLockDialog::OnSetLockPosition, this, ID_SET);
    Bind(wxEVT_BUTTON, &NudgeLockDialog::OnSaveLockPosition, this, ID_SAVE);
    Bind(wxEVT_BUTTON, &NudgeLockDialog::OnRestoreLockPosition, this, ID_RESTORE);
    Bind(REFRESH_STATE_EVENT, &NudgeLockDialog::OnAppStateChanged, this);
    Bind(wxEVT_CLOSE_WINDOW, &NudgeLockDialog::OnClose, this);
    vez::CloseOnEscape(this);

    // The caption and fields are filled before the window is measured, so the size fits the real
    // step text.
    UpdateStepLabel();
    UpdateLockPosFields();
    rows->SetSizeHints(this);
    // Measured again once on screen, where its controls need more room.
    vez::FitWhenShown(this);
    // The key must match the one in OnClose, which stores the position read back here.
    PlaceToolWindow(this, "/NudgeLock", ToolWindowCentre::OnParent);
}

NudgeLockDialog::~NudgeLockDialog() {
    // A pointer that already names another window is left alone.
    if (pFrame && pFrame->m_pNudgeLockWindow == this) pFrame->m_pNudgeLockWindow = nullptr;
}

NudgeLockDialog* NudgeLockDialog::NewWindow() {
    return new NudgeLockDialog(pFrame);
}

void NudgeLockDialog::PostStateChanged() {
    if (pFrame) PostAppStateRefresh(pFrame->m_pNudgeLockWindow);
}

void NudgeLockDialog::UpdateStepLabel() {
    // The slider's range of 0 to 6 matches the step table, so its value serves directly as the
    // index.
    m_pStepLabel->SetLabel(NudgeStepLabel(m_pStepSlider->GetValue()));
}

void NudgeLockDialog::UpdateLockPosFields() {
    Guider* guider = TheGuider();
    const GuidePoint lock = guider ? GuidePoint(guider->GetLockPosition()) : GuidePoint();
    // Without a valid lock position both values become 0.0, which the validators show as blank,
    // and the fields and their three buttons are disabled, Restore included.
    m_lockPosIsValid = lock.IsValid();
    m_lockPosX = m_lockPosIsValid ? lock.X : 0.0;
    m_lockPosY = m_lockPosIsValid ? lock.Y : 0.0;
    // Overwrites whatever stands in the fields, so numbers typed but not yet Set are lost when a
    // refresh arrives.
    m_pLockX->GetValidator()->TransferToWindow();
    m_pLockY->GetValidator()->TransferToWindow();
    for (wxWindow* w : std::initializer_list<wxWindow*>{m_pLockX, m_pLockY, m_pSet, m_pSave, m_pRestore})
        w->Enable(m_lockPosIsValid);
    // Setting the box from code raises no checkbox event, so OnStickyLockChecked does not run and
    // nothing is stored.
    m_pStickyLock->SetValue(guider && guider->GetStickyLock());
}

void NudgeLockDialog::OnNudge(wxCommandEvent& evt) {
    // The last refresh may be older than the lock position: look again.
    Guider* guider = TheGuider();
    if (!m_lockPosIsValid || !guider || !guider->GetLockPosition().IsValid()) return;
    static const NudgeDirection kDirections[] = {NUDGE_UP, NUDGE_DOWN, NUDGE_LEFT, NUDGE_RIGHT};
    const double step = NudgeStepSizes[m_pStepSlider->GetValue()];
    // The new point is counted from the guider's current position, not from the rounded fields.
    // Left has id 1003, so the index is 2; with a 0.3 step, (100, 200) becomes (99.7, 200).
    SetLockPositionIfAllowed(NudgedPosition(guider->GetLockPosition(), kDirections[evt.GetId() - ID_UP], step));
}

void NudgeLockDialog::OnStayOnTop(wxCommandEvent&) {
    // Starts from the current flags so that only the stay-on-top bit changes and the caption and
    // close box remain.
    long style = GetWindowStyleFlag();
    if (m_pStayOnTop->GetValue())
        style |= wxSTAY_ON_TOP;
    else
        style &= ~wxSTAY_ON_TOP;
    SetWindowStyleFlag(style);
}

void NudgeLockDialog::OnStepSizeChanged(wxCommandEvent&) {
    UpdateStepLabel();
    // Stores the step's size, which StepIndexForAmount looks up when the next window is built.
    if (pAppConfig) pAppConfig->GlobalBranch.PutDouble("/NudgeLock/Amount", NudgeStepSizes[m_pStepSlider->GetValue()]);
}

// The switch lives in three places, the guider, the global settings and the tools menu, and they
// are set together to agree. Each is skipped on its own when absent.
void NudgeLockDialog::OnStickyLockChecked(wxCommandEvent&) {
    const bool sticky = m_pStickyLock->GetValue();
    if (Guider* guider = TheGuider()) guider->SetStickyLock(sticky);
    if (pAppConfig) pAppConfig->GlobalBranch.PutBoolean("/StickyLockPosition", sticky);
    if (pFrame && pFrame->tools_menu) pFrame->tools_menu->Check(MENU_STICKY_LOCK, sticky);
}

void NudgeLockDialog::OnSetLockPosition(wxCommandEvent&) {
    // An entry that does not read as a number of at least 0 keeps its old value.
    m_pLockX->GetValidator()->TransferFromWindow();
    m_pLockY->GetValidator()->TransferFromWindow();
    // The members now hold the fields' two-decimal values, so Set on an untouched 512.346, shown
    // as 512.35, asks for 512.35.
    SetLockPositionIfAllowed(GuidePoint(m_lockPosX, m_lockPosY));
    // Refused, or applied without a change (which posts no refresh): the
    // fields show the lock position as it now is.
    UpdateLockPosFields();
}

void NudgeLockDialog::OnSaveLockPosition(wxCommandEvent&) {
    Guider* guider = TheGuider();
    // Saves the guider's own position, at full precision, rather than numbers typed into the
    // fields.
    if (!guider || !pAppConfig || !guider->GetLockPosition().IsValid()) return;
    pAppConfig->ProfileBranch.PutDouble("/NudgeLock/SavedLockPosX", guider->GetLockPosition().X);
    pAppConfig->ProfileBranch.PutDouble("/NudgeLock/SavedLockPosY", guider->GetLockPosition().Y);
}

void NudgeLockDialog::OnRestoreLockPosition(wxCommandEvent&) {
    if (!pAppConfig) return;
    const double x = pAppConfig->ProfileBranch.GetDouble("/NudgeLock/SavedLockPosX", -1.0);
    const double y = pAppConfig->ProfileBranch.GetDouble("/NudgeLock/SavedLockPosY", -1.0);
    // The default of -1 marks a coordinate that was never saved, so nothing is asked or moved
    // then. Zero is a valid coordinate and passes.
    if (x < 0.0 || y < 0.0) return;
    if (!ConfirmDialog::Ask(wxString::Format(_("Set lock position to saved value (%.2f,%.2f)?"), x, y),
                            "/RestoreSavedLockPosOK", _("Restore saved Lock Pos")))
        return;
    // A saved position gets the same check as any other, since the guider may not allow it now.
    // The fields follow through the refresh that a changed position posts.
    SetLockPositionIfAllowed(GuidePoint(x, y));
}

void NudgeLockDialog::OnAppStateChanged(wxCommandEvent&) {
    UpdateLockPosFields();
}

void NudgeLockDialog::OnClose(wxCloseEvent& evt) {
    StoreToolWindowPosition(this, "/NudgeLock");
    // The dialog's own close hides the modeless window.
    evt.Skip();
}
