/*
 * Builds the drift alignment window and ties it to a DriftAlignment session. A button handler sets
 * the session's mode or phase and then runs its state machine; the session answers through Host,
 * which turns its requests into calls on the main window, guider, graph, camera and this window's
 * own controls. Refresh events from the application run the same state machine, and a timer polls
 * the pointing mount. The controls must exist before the session opens, and the session must close
 * while they still do.
 */
#include "tools/drift_tool.h"

#include <cmath>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "core/escape_key.h"
#include "core/control_size.h"
#include "app/graph.h"
#include "app/myframe.h"
#include "app/myframe_ids.h"
#include "cameras/camera.h"
#include "core/configuration.h"
#include "dialogs/confirm_dialog.h"
#include "guiding/guider.h"
#include "mount/mount.h"
#include "tools/drift_alignment.h"
#include "tools/window_position.h"

namespace {

// The event table routes on these, so they must differ from one another within the frame. They lie
// above wxID_HIGHEST, clear of the ids wxWidgets keeps for itself.
enum {
    ID_SLEW = 10001,
    ID_SAVE = 10002,
    ID_DRIFT = 10003,
    ID_ADJUST = 10004,
    ID_PHASE = 10005,
    ID_TIMER = 10006,
};

const char* const kPosGroup = "/DriftTool";

// Null without a main window, and also while the main window has no guider, so callers check the
// result. It is looked up afresh on each call and not kept, as is the graph below.
Guider* FrameGuider() {
    return pFrame ? pFrame->pGuider : nullptr;
}

GraphLogWindow* FrameGraph() {
    return pFrame ? pFrame->pGraphLog : nullptr;
}

// The phase pictures: the mount seen from above with the azimuth turn, and
// from the side with the altitude tilt.
wxBitmap PhasePicture(bool altitude) {
    // Smaller than the 80 x 100 control that shows it, so the picture is not cut off.
    wxBitmap bmp(74, 87);
    wxMemoryDC dc(bmp);
    dc.SetBackground(wxBrush(wxColour(204, 204, 204)));
    dc.Clear();
    dc.SetPen(wxPen(wxColour(40, 40, 40), 2));
    dc.SetBrush(wxBrush(wxColour(150, 150, 170)));
    if (altitude) {
        // tripod head, polar axis tilted up, curved arrow about the pivot
        dc.DrawRectangle(30, 60, 14, 20);
        dc.DrawLine(37, 60, 60, 20);
        dc.DrawCircle(37, 60, 4);
        dc.SetPen(wxPen(wxColour(200, 30, 30), 2));
        dc.DrawArc(62, 46, 50, 24, 37, 60);
        dc.DrawLine(50, 24, 46, 30);
        dc.DrawLine(50, 24, 56, 27);
    } else {
        // the base from above, polar axis pointing up the picture, arrows both ways
        dc.DrawCircle(37, 50, 18);
        dc.DrawLine(37, 50, 37, 12);
        dc.SetPen(wxPen(wxColour(200, 30, 30), 2));
        dc.DrawLine(10, 80, 64, 80);
        dc.DrawLine(10, 80, 16, 76);
        dc.DrawLine(10, 80, 16, 84);
        dc.DrawLine(64, 80, 58, 76);
        dc.DrawLine(64, 80, 58, 84);
    }
    // A bitmap must be selected out of its memory DC before it is used elsewhere, and this one is
    // about to be returned.
    dc.SelectObject(wxNullBitmap);
    return bmp;
}

// What the user does in a phase, and the button that leads to the other one.
wxString PhaseInstructions(int phase) {
    if (phase == DRIFT_PHASE_ALTITUDE)
        return _(
            "Slew to a location near the Equator and the Eastern or Western horizon.\nPress Drift to measure "
            "drift.\nPress Adjust and adjust your mount's altitude.\nRepeat Drift/Adjust until alignment is "
            "complete.\nClick Azimuth to repeat Azimuth adjustment.");
    return _(
        "Slew to near the Meridian and the Equator.\nPress Drift to measure drift.\nPress Adjust and adjust your "
        "mount's azimuth.\nRepeat Drift/Adjust until alignment is complete.\nThen, click Altitude to begin "
        "Altitude adjustment.");
}

// The label names the phase the button leads to, not the current one: during azimuth it reads ">
// Altitude".
wxString PhaseButtonLabel(int phase) {
    return phase == DRIFT_PHASE_ALTITUDE ? _("< Azimuth") : _("> Altitude");
}

}  // namespace

// The session's view of the main window, its graph and guider, the equipment
// and this window's controls.
class DriftToolWin::Host : public DriftToolHost {
public:
    // Runs before the window's controls are created, so it may do no more than keep the reference.
    // The window owns this object, so the reference stays good for the host's whole life.
    explicit Host(DriftToolWin& win) : m_win(win) {}

    bool HasCamera() override { return pCamera != nullptr; }
    bool CameraConnected() override { return pCamera && pCamera->DeviceConnected; }
    bool CameraSubframes() override { return pCamera && pCamera->UseSubframes; }
    void SetCameraSubframes(bool use) override {
        if (pCamera) pCamera->UseSubframes = use;
    }
    // The globals are read at each call, so a mount chosen while the window is open is seen the
    // next time the session asks.
    Mount* GuideMount() override { return pMount; }
    Mount* PointingMount() override { return pPointingMount; }

    bool CaptureActive() override { return pFrame && pFrame->CaptureActive; }
    // Without a guider the answer is STATE_NONE, which spares the session a null check of its own.
    int GuiderState() override { return FrameGuider() ? FrameGuider()->CurrentState() : STATE_NONE; }
    void Loop() override {
        if (pFrame) pFrame->LoopCommand();
    }
    void AutoSelectStar() override { FrameCommand(MENU_AUTOSTAR); }
    void Guide() override {
        if (pFrame) pFrame->GuideCommand(false);
    }
    void MoveLockToStar() override {
        Guider* guider = FrameGuider();
        // With no valid star position the lock position stays where it was.
        if (guider && guider->CurrentPosition().IsValid()) guider->SetLockPosition(guider->CurrentPosition());
    }
    bool StickyLock() override { return FrameGuider() && FrameGuider()->GetStickyLock(); }
    void SetStickyLock(bool sticky) override {
        if (Guider* guider = FrameGuider()) guider->SetStickyLock(sticky);
        // wxMenu::Check changes the tick and sends no command, so the guider has to be set
        // separately above.
        if (pFrame && pFrame->tools_menu) pFrame->tools_menu->Check(MENU_STICKY_LOCK, sticky);
    }
    void SetCircleCorrection(double correction) override {
        if (Guider* guider = FrameGuider()) guider->SetPolarAlignCircleCorrection(correction);
    }

    void ShowGraph() override {
        GraphLogWindow* graph = FrameGraph();
        // A graph already on screen is left alone. Past this line pFrame is known to exist,
        // because the graph was reached through it.
        if (!graph || graph->IsShownPane()) return;
        if (pFrame->view_menu) pFrame->view_menu->Check(MENU_GRAPH, true);
        // Ticking the menu item sends nothing by itself, so the command follows, carrying 1 as its
        // checked state as a real click on the item would.
        FrameCommand(MENU_GRAPH, 1);
    }
    int SetGraphAxisMode(int mode) override { return FrameGraph() ? FrameGraph()->SetAxisMode(mode) : 0; }
    int GraphLength() override { return FrameGraph() ? static_cast<int>(FrameGraph()->HistoryLength()) : 0; }
    void SetGraphLength(int length) override {
        // GraphLength reports 0 when there is no graph, and giving that 0 back later must change
        // nothing. The test also keeps a negative length from turning into a huge unsigned one.
        // SetGraphHeight follows the same rule.
        if (FrameGraph() && length > 0) FrameGraph()->SetHistoryLength(static_cast<unsigned int>(length));
    }
    int GraphHeight() override { return FrameGraph() ? static_cast<int>(FrameGraph()->GraphHeight()) : 0; }
    void SetGraphHeight(int height) override {
        if (FrameGraph() && height > 0) FrameGraph()->SetGraphHeight(static_cast<unsigned int>(height));
    }
    void ClearGraph() override {
        if (!FrameGraph()) return;
        wxCommandEvent evt;
        FrameGraph()->OnClearButton(evt);
    }
    void ShowTrendLines(bool show) override {
        if (FrameGraph()) FrameGraph()->ShowTrendLines(show);
    }
    void RepaintGraph() override {
        if (FrameGraph()) FrameGraph()->Refresh();
    }

    void EnableModeButtons(bool drift, bool adjust) override {
        m_win.m_drift->Enable(drift);
        m_win.m_adjust->Enable(adjust);
    }
    void EnableSlewFields(bool enable) override {
        m_win.m_raSlew->Enable(enable);
        m_win.m_decSlew->Enable(enable);
        m_win.m_save->Enable(enable);
    }
    void EnableSlewButton(bool enable) override { m_win.m_slew->Enable(enable); }
    void SetStatus(const wxString& text) override { m_win.SetStatusText(text, 0); }
    // Saves the current text of field 0 on the status bar's stack. Each push needs one PopStatus
    // to bring the earlier text back.
    void PushStatus(const wxString& text) override { m_win.PushStatusText(text, 0); }
    void PopStatus() override { m_win.PopStatusText(0); }
    void ShowPointing(const wxString& offset, const wxString& dec) override {
        m_win.m_raCurrent->SetValue(offset);
        m_win.m_decCurrent->SetValue(dec);
    }

private:
    // A main-window command as the menu sends it.
    static void FrameCommand(int id, int checked = 0) {
        if (!pFrame) return;
        wxCommandEvent evt(wxEVT_MENU, id);
        // For a check item the event's int is its new state; plain commands such as the automatic
        // star selection leave it at 0.
        evt.SetInt(checked);
        evt.SetEventObject(pFrame);
        // ProcessEvent is synchronous: the handlers have run by the time the session gets control
        // back.
        pFrame->GetEventHandler()->ProcessEvent(evt);
    }
    DriftToolWin& m_win;
};

// clang-format off
wxBEGIN_EVENT_TABLE(DriftToolWin, wxFrame)
    EVT_BUTTON(ID_SLEW, DriftToolWin::OnSlew)
    EVT_BUTTON(ID_SAVE, DriftToolWin::OnSaveCoordinates)
    EVT_BUTTON(ID_DRIFT, DriftToolWin::OnDrift)
    EVT_BUTTON(ID_ADJUST, DriftToolWin::OnAdjust)
    EVT_BUTTON(ID_PHASE, DriftToolWin::OnPhase)
    EVT_COMMAND(wxID_ANY, REFRESH_STATE_EVENT, DriftToolWin::OnAppStateChanged)
    EVT_CLOSE(DriftToolWin::OnClose)
    EVT_TIMER(ID_TIMER, DriftToolWin::OnTimer)
wxEND_EVENT_TABLE();
// clang-format on

DriftToolWin* DriftToolWin::NewWindow() {
    // A scale of exactly 1.0 is taken to mean that the focal length or pixel size was not entered,
    // and it alone brings up the question. Without a main window there is no scale to ask for and
    // the window is made straight away.
    if (pFrame && pFrame->CameraArcsecPerPixel() == 1.0) {
        const bool goAhead = ConfirmDialog::Ask(
            _("The Drift Align tool is most effective when VEZ2 knows your guide\nscope focal length and camera pixel "
              "size.\n\nEnter your guide scope focal length on the Global tab in Advanced setup.\nEnter your camera "
              "pixel size on the Camera tab in Advanced setup.\n\nWould you like to run the drift tool anyway?"),
            "/drift_tool_without_pixscale", _("Confirm"));
        if (!goAhead) return nullptr;
    }
    // The frame destroys itself when closed, so the caller must not delete it. Nothing here stores
    // it in pFrame->m_pDriftToolWindow, though the closing code clears that pointer.
    return new DriftToolWin();
}

// The session keeps a reference to the host, so the host is made first. The header declares them
// in the same order, which means the session is also destroyed first.
DriftToolWin::DriftToolWin()
    : wxFrame(pFrame, wxID_ANY, _("Drift Align"), wxDefaultPosition, wxDefaultSize,
              wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX | wxFRAME_FLOAT_ON_PARENT | wxFRAME_NO_TASKBAR |
                  wxTAB_TRAVERSAL),
      m_host(new Host(*this)),
      m_session(new DriftAlignment(*m_host)) {
    SetBackgroundColour(wxColour(204, 204, 204));
    m_azArrowBmp = PhasePicture(false);
    m_altArrowBmp = PhasePicture(true);

    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);

    wxBoxSizer* instrRow = new wxBoxSizer(wxHORIZONTAL);
    m_phaseBitmap = new wxStaticBitmap(this, wxID_ANY, m_azArrowBmp, wxDefaultPosition, wxSize(80, 100));
    m_phaseBitmap->SetMinSize(wxSize(80, 100));
    instrRow->Add(m_phaseBitmap, 0, wxALIGN_CENTER_VERTICAL | wxFIXED_MINSIZE);
    m_instructions =
        new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(300, 90), wxST_NO_AUTORESIZE);
    // 300 x 90 is a minimum: the text of either phase shows whole.
    {
        wxClientDC dc(m_instructions);
        dc.SetFont(m_instructions->GetFont());
        // IncTo raises width and height separately and never lowers them: a text of 340 x 75 makes
        // this 340 x 90.
        wxSize size(300, 90);
        for (int phase : {DRIFT_PHASE_AZIMUTH, DRIFT_PHASE_ALTITUDE})
            size.IncTo(dc.GetMultiLineTextExtent(PhaseInstructions(phase)));
        m_instructions->SetMinSize(size);
    }
    instrRow->Add(m_instructions, 0, wxALL, 5);
    top->Add(instrRow);

    wxStaticBoxSizer* pointing = new wxStaticBoxSizer(wxVERTICAL, this, _("Scope Pointing"));
    // The controls in this group are children of the static box, not of the frame. Their button
    // clicks still reach the frame's event table, since command events climb from parent to
    // parent.
    wxWindow* box = pointing->GetStaticBox();
    // The sizer fills its 3 rows of 5 cells in the order of the Add calls, so an empty cell needs
    // a spacer. The headings leave cells 1, 4 and 5 blank, the current pointing leaves its last
    // two blank, and the slew row uses all five. Dropping a spacer would shift everything after
    // it.
    wxFlexGridSizer* grid = new wxFlexGridSizer(3, 5, 0, 0);
    grid->SetFlexibleDirection(wxBOTH);
    auto label = [box](const wxString& text) { return new wxStaticText(box, wxID_ANY, text); };
    grid->AddSpacer(0);
    grid->Add(label(_("Meridian Offset (deg)")), 0, wxALL, 5);
    grid->Add(label(_("Declination (deg)")), 0, wxALL, 5);
    grid->AddSpacer(0);
    grid->AddSpacer(0);
    grid->Add(label(_("Current")), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_raCurrent = new wxTextCtrl(box, wxID_ANY, "--", wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    grid->Add(m_raCurrent, 1, wxALL | wxEXPAND, 5);
    m_decCurrent = new wxTextCtrl(box, wxID_ANY, "--", wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    grid->Add(m_decCurrent, 1, wxALL | wxEXPAND, 5);
    grid->AddSpacer(0);
    grid->AddSpacer(0);
    grid->Add(label(_("Slew To")), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_raSlew =
        new wxSpinCtrl(box, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, -90, 90, 0);
    vez::AtLeastBestSize(m_raSlew);
    grid->Add(m_raSlew, 1, wxALL | wxEXPAND, 5);
    m_decSlew =
        new wxSpinCtrl(box, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, -90, 90, 0);
    vez::AtLeastBestSize(m_decSlew);
    grid->Add(m_decSlew, 1, wxALL | wxEXPAND, 5);
    m_slew = new wxButton(box, ID_SLEW, _("Slew"));
    m_slew->SetToolTip(_("Click to slew to given coordinates."));
    grid->Add(m_slew, 0, wxALL, 5);
    const wxString saveLabel = _("Save");
    m_save =
        new wxButton(box, ID_SAVE, saveLabel, wxDefaultPosition, wxSize(StringPixelWidth(this, saveLabel) + 16, -1));
    vez::AtLeastBestSize(m_save);
    m_save->SetToolTip(_("Click to save these coordinates as the default location for this axis adjustment."));
    grid->Add(m_save, 0, wxTOP | wxRIGHT | wxBOTTOM, 5);
    pointing->Add(grid, 0, wxALIGN_CENTER);
    top->Add(pointing, 0, wxALL | wxALIGN_CENTER, 5);

    top->AddSpacer(3);
    m_notesLabel = new wxStaticText(this, wxID_ANY, wxEmptyString);
    top->Add(m_notesLabel, 0, wxEXPAND | wxTOP | wxLEFT, 8);
    m_notes = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(-1, 54), wxTE_MULTILINE);
    top->Add(m_notes, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    if (pFrame) pFrame->WatchTextFocus(m_notes);
    // Notes are stored at every change of the text, so closing the window needs no save step for
    // them.
    m_notes->Bind(wxEVT_TEXT, &DriftToolWin::OnNotesText, this);

    wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
    // The spacers share the spare width 2 : 1 : 2 around Drift and Adjust: 50 spare pixels split
    // into 20, 10 and 20.
    buttons->AddStretchSpacer(2);
    m_drift = new wxButton(this, ID_DRIFT, _("Drift"));
    // The buttons measure taller once on screen: the window fits them again then.
    vez::AtLeastBestSize(m_drift);
    buttons->Add(m_drift, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    buttons->AddStretchSpacer(1);
    m_adjust = new wxButton(this, ID_ADJUST, _("Adjust"));
    vez::AtLeastBestSize(m_adjust);
    buttons->Add(m_adjust, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    buttons->AddStretchSpacer(2);
    m_phaseButton = new wxButton(this, ID_PHASE, wxEmptyString);
    wxSize phaseSize;
    // Tries both labels and keeps the larger size, so that switching phase does not resize the
    // button. The loop leaves the altitude phase's label behind; UpdatePhaseState puts the right
    // one in before the constructor ends.
    for (int phase : {DRIFT_PHASE_AZIMUTH, DRIFT_PHASE_ALTITUDE}) {
        m_phaseButton->SetLabel(PhaseButtonLabel(phase));
        phaseSize.IncTo(m_phaseButton->GetBestSize());
    }
    m_phaseButton->SetMinSize(phaseSize);
    vez::AtLeastBestSize(m_phaseButton);
    buttons->Add(m_phaseButton, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    top->Add(buttons, 0, wxEXPAND | wxALL, 5);

    // The session writes its messages to field 0, so the bar has to exist before UpdateModeState
    // runs below.
    CreateStatusBar(1, 0);
    vez::CloseOnEscape(this);
    SetSizerAndFit(top);
    // Measured again once on screen, where its controls need more room.
    vez::FitWhenShown(this);

    PlaceToolWindow(this, kPosGroup, ToolWindowCentre::OnParent);

    // Must come after all the controls are built: Host uses them without null checks.
    m_session->Open();
    if (m_session->NeedsTimer()) {
        m_timer = new wxTimer(this, ID_TIMER);
        // Repeats every 1.5 seconds until OnClose stops it. Without need of polling m_timer stays
        // null, which the close handler and destructor allow for.
        m_timer->Start(1500);
    }
    UpdatePhaseState();
    UpdateModeState();
}

// Defined here, where Host and DriftAlignment are complete types, as the unique_ptr members
// require. The main window's pointer is cleared only if it still names this window, because a
// newer one may have been opened after OnClose let go of it.
DriftToolWin::~DriftToolWin() {
    delete m_timer;
    m_timer = nullptr;
    if (pFrame && pFrame->m_pDriftToolWindow == this) pFrame->m_pDriftToolWindow = nullptr;
}

// Reloads all that depends on the phase from the configuration, so slew values typed but not saved
// are lost on a switch. Slew places are global, while the notes belong to the profile.
void DriftToolWin::UpdatePhaseState() {
    const int phase = m_session->Phase();
    double offset = 0.0, dec = 0.0;
    GetSlewCoords(phase, &offset, &dec);
    // Floor rounds downwards on both sides of zero: -64.5 becomes -65, where the cast alone would
    // give -64. The fields hold whole degrees, so pressing Save afterwards stores the rounded
    // value.
    m_raSlew->SetValue(static_cast<int>(std::floor(offset)));
    m_decSlew->SetValue(static_cast<int>(std::floor(dec)));
    const wxString notes = pAppConfig ? pAppConfig->ProfileBranch.GetString(DriftNotesKey(phase), wxEmptyString) : "";
    if (phase == DRIFT_PHASE_ALTITUDE) {
        SetTitle(_("Drift Align - Altitude Adjustment"));
        m_phaseBitmap->SetBitmap(m_altArrowBmp);
        m_notesLabel->SetLabel(_("Altitude adjustment notes"));
    } else {
        SetTitle(_("Drift Align - Azimuth Adjustment"));
        m_phaseBitmap->SetBitmap(m_azArrowBmp);
        m_notesLabel->SetLabel(_("Azimuth adjustment notes"));
    }
    m_instructions->SetLabel(PhaseInstructions(phase));
    m_phaseButton->SetLabel(PhaseButtonLabel(phase));
    // Both phases' texts fit the sizes given at construction.
    Layout();
    // Loading the phase's notes is no edit of them.
    m_notes->ChangeValue(notes);
}

void DriftToolWin::UpdateModeState() {
    m_session->UpdateModeState();
}

void DriftToolWin::OnSlew(wxCommandEvent&) {
    // Shows the busy cursor until the handler returns, covering the whole Slew call.
    wxBusyCursor busy;
    m_session->Slew(m_raSlew->GetValue(), m_decSlew->GetValue());
}

void DriftToolWin::OnSaveCoordinates(wxCommandEvent&) {
    m_session->SaveCoordinates(m_raSlew->GetValue(), m_decSlew->GetValue());
}

void DriftToolWin::OnDrift(wxCommandEvent&) {
    // SetMode just records the choice; nothing happens until UpdateModeState acts on it, so the
    // two calls keep this order.
    m_session->SetMode(DriftAlignment::MODE_DRIFT);
    UpdateModeState();
}

void DriftToolWin::OnAdjust(wxCommandEvent&) {
    m_session->SetMode(DriftAlignment::MODE_ADJUST);
    UpdateModeState();
}

void DriftToolWin::OnPhase(wxCommandEvent&) {
    m_session->SwitchPhase();
    UpdatePhaseState();
    // A switch during drifting or adjusting drops back to idle, and the state machine then runs
    // with the new phase already set. If the session is idle there is no mode to end.
    if (m_session->Mode() != DriftAlignment::MODE_IDLE) {
        m_session->SetMode(DriftAlignment::MODE_IDLE);
        UpdateModeState();
    }
}

void DriftToolWin::OnAppStateChanged(wxCommandEvent&) {
    // Lets a mode move on without further clicks: each refresh event gives the state machine
    // another run.
    UpdateModeState();
}

void DriftToolWin::OnTimer(wxTimerEvent&) {
    m_session->Tick();
}

void DriftToolWin::OnNotesText(wxCommandEvent&) {
    // The key comes from the session's phase, which OnPhase changes before the new notes are
    // loaded. ChangeValue sends no text event, so the old phase's text is not written under the
    // new key.
    if (pAppConfig) pAppConfig->ProfileBranch.PutString(DriftNotesKey(m_session->Phase()), m_notes->GetValue());
}

void DriftToolWin::OnClose(wxCloseEvent& evt) {
    // No tick or queued refresh runs the session after this.
    if (m_timer) m_timer->Stop();
    // Done while the controls still exist, since the session gives back its settings through Host.
    // wxWidgets delays the destruction of a frame, so events can still arrive after this handler;
    // the closed session ignores them.
    m_session->Close();
    StoreToolWindowPosition(this, kPosGroup);
    // The menu opens a new window from now on, not this one on its way out.
    if (pFrame && pFrame->m_pDriftToolWindow == this) pFrame->m_pDriftToolWindow = nullptr;
    // The default close destroys the frame.
    evt.Skip();
}
