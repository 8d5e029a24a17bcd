// The handlers of the main window's menus, toolbar, gamma slider, panes and
// keyboard hook, with the Loop and Guide guards, the darks warning and the
// pane layout. Handlers whose windows or loop do not exist yet are not bound.
#include <wx/accel.h>
#include <wx/aui/auibar.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/html/helpctrl.h>
#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include "app/bookmark_keys.h"
#include "app/command_message.h"
#include "app/frame_layout.h"
#include "app/guider_control.h"
#include "app/myframe.h"
#include "cameras/camera.h"
#include "core/configuration.h"
#include "core/debuglog.h"
#include "core/guidinglog.h"
#include "core/vez_error.h"
#include "dialogs/about_dialog.h"
#include "dialogs/confirm_dialog.h"
#include "core/usimage.h"
#include "guiding/guider.h"
#include "mount/mount.h"
#include "tools/darks_dialog.h"
#include "tools/manual_guide_dialog.h"
#include "tools/refine_defmap.h"

namespace {

// The command handlers' failures name the event file as their source.
#define COMMAND_ERROR(reason) VezError::Make("Error thrown from ", "myframe_events", __LINE__, (reason))

// The panes' docks as the View items place them. The right-hand column lies
// outside the bottom row (a higher layer), so it takes the window's full
// height for its three panes and the bottom row the width beside it.
struct PaneDock {
    int item;
    const char* name;
    int direction;
    int layer;
    int position;
    // A -1 sets no minimum in that direction; GrowToFitPanes counts it as 0.
    wxSize minSize;
};
// Positions order the panes within a dock: the right-hand column runs Profile (0), AOPosition (1),
// Target (2). The binding, showing and closing code all walk this table, so a new row needs no
// further code there, but its name must equal the pane's name in the docking manager.
const PaneDock kPaneDocks[] = {
    {MENU_GRAPH, "GraphLog", wxAUI_DOCK_BOTTOM, 0, 0, wxSize(-1, 240)},
    {MENU_STATS, "Stats", wxAUI_DOCK_BOTTOM, 0, 0, wxSize(-1, 240)},
    {MENU_AO_GRAPH, "AOPosition", wxAUI_DOCK_RIGHT, 1, 1, wxSize(293, 208)},
    {MENU_STARPROFILE, "Profile", wxAUI_DOCK_RIGHT, 1, 0, wxSize(115, 85)},
    {MENU_TARGET, "Target", wxAUI_DOCK_RIGHT, 1, 2, wxSize(293, 208)},
};

const PaneDock* PaneByItem(int item) {
    for (const PaneDock& p : kPaneDocks)
        if (p.item == item) return &p;
    return nullptr;
}

// The guider in the main panel; null while a stand-in holds its place.
Guider* TheGuider(wxWindow* window) {
    return dynamic_cast<Guider*>(window);
}

bool CameraConnected() {
    return pCamera && pCamera->DeviceConnected;
}

// The text stays untranslated here and is looked up when it is shown, since this initializer runs
// before a language can be chosen. The whole string is the catalog key, so any change to it loses
// the existing translations.
const char* kInstructions =
    "Welcome to VEZ2 (Vezzo, Gen2) Guiding\n\n Operation is quite simple (hence the 'VEZ')\n\n"
    "   1) Press the 'Camera' button, select your camera and mount, click on 'Connect All'\n"
    "   2) Pick an exposure duration from the drop-down list\n"
    "   3) Hit the 'Loop' button, adjust your focus if necessary\n"
    "   4) Click on a star away from the edge or use Alt-S to auto-select a star\n"
    "   5) Press the VEZ (archery target) icon\n\n"
    " VEZ2 will then calibrate itself and begin guiding.  That's it!\n\n"
    " To stop guiding, simply press the 'Loop' or 'Stop' buttons. If you need to \n"
    " tweak any options, click on the 'Brain' button to bring up the 'Advanced' \n"
    " panel. Use the 'View' menu to watch your guiding performance. If you have\n"
    " problems, read the help files! ";

}  // namespace

void MyFrame::BindCommands() {
    Bind(wxEVT_MENU, &MyFrame::OnQuitMenu, this, wxID_EXIT);
    Bind(wxEVT_MENU, &MyFrame::OnAboutMenu, this, wxID_ABOUT);
    Bind(wxEVT_MENU, &MyFrame::OnInstructionsMenu, this, wxID_HELP_PROCEDURES);
    Bind(wxEVT_MENU, &MyFrame::OnHelpContents, this, wxID_HELP_CONTENTS);
    Bind(wxEVT_MENU, &MyFrame::OnToggleToolBar, this, MENU_TOOLBAR);
    for (const PaneDock& p : kPaneDocks) Bind(wxEVT_MENU, &MyFrame::OnTogglePane, this, p.item);
    Bind(wxEVT_MENU, &MyFrame::OnRestoreWindowLayout, this, MENU_RESTORE_WINDOWS);
    // The two ids bound here are the ends of an inclusive range, as they are for the bookmark and
    // logging items below. The ids between them must stay consecutive and no unrelated id may be
    // put among them.
    Bind(wxEVT_MENU, &MyFrame::OnOverlayMenu, this, MENU_OVERLAY_NONE, MENU_OVERLAY_EXTRA);
    Bind(wxEVT_AUI_PANE_CLOSE, &MyFrame::OnPaneClosed, this);
    Bind(wxEVT_MENU, &MyFrame::OnAutoSelectStarMenu, this, MENU_AUTOSTAR);
    Bind(wxEVT_MENU, &MyFrame::OnSaveImage, this, wxID_SAVE);
    Bind(wxEVT_MENU, &MyFrame::OnBookmarksMenu, this, MENU_BOOKMARKS_SHOW, MENU_BOOKMARKS_CLEAR_ALL);
    Bind(wxEVT_MENU, &MyFrame::OnLoggingMenu, this, MENU_GUIDE_LOG, MENU_DEBUG_LOG);
    Bind(wxEVT_MENU, &MyFrame::OnDarkLibraryMenu, this, MENU_TAKEDARKS);
    Bind(wxEVT_MENU, &MyFrame::OnUseDarkLibrary, this, MENU_USE_DARKS);
    Bind(wxEVT_MENU, &MyFrame::OnUseDefectMap, this, MENU_USE_DEFECT_MAP);
    Bind(wxEVT_MENU, &MyFrame::OnDefectMapMenu, this, MENU_DEFECT_MAP);
    // Bound one at a time, so these ids need not be consecutive.
    for (int id : {MENU_CAL_REVIEW, MENU_CAL_RESTORE, MENU_CAL_MANUAL, MENU_CAL_FLIP, MENU_CAL_CLEAR, MENU_ADJUST_LOCK,
                   MENU_STICKY_LOCK})
        Bind(wxEVT_MENU, &MyFrame::OnCalibrationToolsMenu, this, id);
    Bind(wxEVT_MENU, &MyFrame::OnManualGuideMenu, this, MENU_MANGUIDE);
    Bind(wxEVT_MENU, &MyFrame::OnCometToolMenu, this, MENU_COMETTOOL);
    Bind(wxEVT_MENU, &MyFrame::OnDriftToolMenu, this, MENU_DRIFTTOOL);
    Bind(wxEVT_MENU, &MyFrame::OnLoopButton, this, BUTTON_LOOP);
    Bind(wxEVT_MENU, &MyFrame::OnGuideButton, this, BUTTON_GUIDE);
    Bind(wxEVT_MENU, &MyFrame::OnStopButton, this, BUTTON_STOP);
    Bind(wxEVT_BUTTON, &MyFrame::OnCameraSetupButton, this, BUTTON_CAM_PROPERTIES);
    // Tracking events are included, so the image follows the slider while it is dragged. One
    // movement can arrive as several event types; the handler only stores and applies the
    // position, so repeats do no harm.
    for (const wxEventTypeTag<wxScrollEvent>& type :
         {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN, wxEVT_SCROLL_PAGEUP,
          wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED})
        Bind(type, &MyFrame::OnGammaChanged, this, CTRL_GAMMA);
    Bind(wxEVT_CHAR_HOOK, &MyFrame::OnKeyHook, this);
}

void MyFrame::OnQuitMenu(wxCommandEvent&) {
    // The close is not forced, so a close handler may still veto it.
    Close(false);
}

void MyFrame::OnAboutMenu(wxCommandEvent&) {
    AboutDialog dlg;
    dlg.Run();
}

void MyFrame::OnInstructionsMenu(wxCommandEvent&) {
    ShowCommandMessage(wxGetTranslation(kInstructions), _("Instructions"));
}

void MyFrame::OnHelpContents(wxCommandEvent&) {
    if (help) help->DisplaySection(_("Introduction"));
}

// Hiding leaves the pane's docking data alone. Showing sets it again from the table, so a pane
// that was floated or dragged elsewhere comes back to its standard dock. That also resets its
// minimum size to the table's, which is why FitPanesToContent has to follow and raise it again.
void MyFrame::ShowPane(const wxString& name, bool show) {
    wxAuiPaneInfo& info = m_mgr.GetPane(name);
    // For an unknown name GetPane returns a shared null entry, which must not be modified.
    if (!info.IsOk()) return;
    if (!show) {
        info.Hide();
    } else if (name == "MainToolBar") {
        info.Show().Bottom().Dock();
    } else {
        for (const PaneDock& p : kPaneDocks) {
            if (name != p.name) continue;
            info.Show().Direction(p.direction).Layer(p.layer).Position(p.position).MinSize(p.minSize).Dock();
        }
    }
    FitPanesToContent();
}

// Raises the minimum of each docked pane whose window's content size is known, then lets the
// window grow to match. Pass the window whose own minimum has just been set, or null to reuse the
// sizes recorded earlier. For example, a Profile pane with the table's 115x85 and a content
// minimum of 140x80 ends with 140x85.
void MyFrame::FitPanesToContent(wxWindow* changed) {
    // A pane's minimum is the size its docking gives, but never less than
    // what its window needs for its whole content here: the window's own
    // minimum when it was made or last changed (the docking manager later
    // overwrites it with the pane's).
    if (changed) m_paneContentMin[changed] = changed->GetMinSize();
    wxAuiPaneInfoArray& panes = m_mgr.GetAllPanes();
    for (size_t i = 0; i < panes.GetCount(); i++) {
        wxAuiPaneInfo& pane = panes[i];
        if (pane.IsToolbar() || pane.dock_direction == wxAUI_DOCK_CENTER || !pane.window) continue;
        auto content = m_paneContentMin.find(pane.window);
        if (content == m_paneContentMin.end()) continue;
        // Starts from the pane's present minimum, so repeated calls can only raise it; a smaller
        // content size takes effect once ShowPane has reset the pane.
        wxSize min = pane.min_size;
        min.IncTo(content->second);
        pane.MinSize(min);
    }
    m_mgr.Update();
    // On screen the window grows once the event at hand is done: a tool
    // window that shows a pane while it is being made is laid out first.
    if (!IsShown())
        GrowToFitPanes();
    else
        CallAfter([this] {
            // The deferred call can run after closing has begun, when the layout must be left
            // alone.
            if (!m_closing) GrowToFitPanes();
        });
}

void MyFrame::GrowToFitPanes() {
    // A maximized or full-screen window has its size set by that state, so it is not resized.
    if (IsMaximized() || IsFullScreen()) return;
    wxAuiPaneInfoArray& panes = m_mgr.GetAllPanes();

    // Grow the window, within its display's client area, until the guide
    // image and each shown docked pane can have their minimum sizes; without
    // a display pane the window keeps its size.
    std::vector<DockedPane> docked;
    bool displayPane = false;
    for (size_t i = 0; i < panes.GetCount(); i++) {
        const wxAuiPaneInfo& pane = panes[i];
        if (!pane.IsShown() || pane.IsFloating() || !pane.window) continue;
        const bool toolbar = pane.IsToolbar();
        wxSize min = pane.min_size;
        // FitPanesToContent passes over toolbars, so their needed size is taken from the window
        // here.
        if (toolbar) min.IncTo(pane.window->GetBestSize());
        // Turns the -1 of an unset dimension into 0, so that it does not subtract from the sums.
        min.IncTo(wxSize(0, 0));
        docked.push_back(
            {pane.dock_direction, pane.dock_layer, pane.dock_row, min, pane.HasCaption(), pane.HasBorder()});
        displayPane = displayPane || (!toolbar && pane.dock_direction != wxAUI_DOCK_CENTER);
    }
    // Toolbars and the centre pane do not count as display panes, so a window showing just these
    // is not resized.
    if (!displayPane) return;
    wxAuiDockArt* art = m_mgr.GetArtProvider();
    const DockMetrics metrics{art->GetMetric(wxAUI_DOCKART_CAPTION_SIZE),
                              art->GetMetric(wxAUI_DOCKART_PANE_BORDER_SIZE), art->GetMetric(wxAUI_DOCKART_SASH_SIZE)};
    // What the window has beside the docking area (menu and status bars,
    // borders), as large as it was ever seen: right after a resize the two
    // sizes may not agree yet.
    m_frameExtra.IncTo(GetSize() - GetClientSize());
    const wxSize need = DockedLayoutMinSize(docked, metrics) + m_frameExtra;
    // A window that lies outside every display gives wxNOT_FOUND; the first display is then used.
    const int display = wxDisplay::GetFromWindow(this);
    const wxRect area = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned int>(display)).GetClientArea();
    wxRect rect = GetRect();
    // The display's limit is applied last and wins over the need: a width of 800 with a need of
    // 1100 on an area 1024 wide becomes 1024. A window that is already large enough keeps its size
    // unless it exceeds the display.
    rect.width = std::min(std::max(rect.width, need.x), area.width);
    rect.height = std::min(std::max(rect.height, need.y), area.height);
    // Moves the window only as far as needed to keep it inside the area. GetRight() is the last
    // column inside, hence the + 1: with an area from 0 to 1023 and a width of 1024, an x of 300
    // becomes 0. The outer max keeps the left edge visible.
    rect.x = std::max(area.x, std::min(rect.x, area.GetRight() + 1 - rect.width));
    rect.y = std::max(area.y, std::min(rect.y, area.GetBottom() + 1 - rect.height));
    if (rect != GetRect()) SetSize(rect);
}

void MyFrame::OnToggleToolBar(wxCommandEvent& event) {
    ShowPane("MainToolBar", event.IsChecked());
}

void MyFrame::OnTogglePane(wxCommandEvent& event) {
    if (const PaneDock* p = PaneByItem(event.GetId())) {
        SetPaneShown(p->name, event.IsChecked());
        ShowPane(p->name, event.IsChecked());
    }
}

// Dock() only ends floating: hidden panes stay hidden, and a pane moved to another dock stays in
// that one. The table's docks come back through ShowPane.
void MyFrame::OnRestoreWindowLayout(wxCommandEvent&) {
    SetSize(wxRect(20, 20, 800, 600));
    wxAuiPaneInfoArray& panes = m_mgr.GetAllPanes();
    for (size_t i = 0; i < panes.GetCount(); i++) panes[i].Dock();
    m_mgr.Update();
}

// A pane closed by its own button does not pass through the View menu, so the menu item and the
// shown flag are brought into line here. Check() sends no menu event, which is why SetPaneShown is
// called as well.
void MyFrame::OnPaneClosed(wxAuiManagerEvent& event) {
    wxAuiPaneInfo* pane = event.GetPane();
    if (!pane) return;
    if (pane->name == "MainToolBar") view_menu->Check(MENU_TOOLBAR, false);
    for (const PaneDock& p : kPaneDocks) {
        if (pane->name != p.name) continue;
        view_menu->Check(p.item, false);
        SetPaneShown(p.name, false);
    }
}

void MyFrame::OnAutoSelectStarMenu(wxCommandEvent&) {
    if (m_pGuiderControl) m_pGuiderControl->AutoSelect();
}

void MyFrame::OnSaveImage(wxCommandEvent&) {
    Guider* guider = TheGuider(pGuider);
    if (!guider || !guider->LatestImage() || !guider->LatestImage()->Pixels) return;
    const wxString name = wxFileSelector(_("Save FITS Image"), wxEmptyString, wxEmptyString, "fit",
                                         "FITS files (*.fit)|*.fit", wxFD_SAVE | wxFD_OVERWRITE_PROMPT, this);
    // An empty name means the file dialog was cancelled.
    if (name.empty()) return;
    // SaveImageToFile returns true on failure.
    if (guider->SaveImageToFile(name))
        ShowAlert(wxString::Format(_("The image could not be saved to %s"), name), wxICON_EXCLAMATION);
    else
        SetStatusText(wxString::Format(_("%s saved"), wxFileName(name).GetFullName()));
}

void MyFrame::OnBookmarksMenu(wxCommandEvent& event) {
    Guider* guider = TheGuider(pGuider);
    if (!guider) return;
    switch (event.GetId()) {
        case MENU_BOOKMARKS_SHOW:
            guider->ShowBookmarks(event.IsChecked());
            break;
        case MENU_BOOKMARKS_AT_LOCK:
            guider->AddLockPosBookmark();
            break;
        case MENU_BOOKMARKS_AT_STAR:
            guider->AddStarPosBookmark();
            break;
        case MENU_BOOKMARKS_CLEAR_ALL:
            guider->ClearAllBookmarks();
            break;
    }
}

void MyFrame::OnLoggingMenu(wxCommandEvent& event) {
    switch (event.GetId()) {
        case MENU_GUIDE_LOG:
            if (event.IsChecked())
                gGuidingLog.OpenLog();
            else
                gGuidingLog.StopLog();
            RefreshTitle();
            break;
        case MENU_STAR_IMAGE_LOG:
            SetLoggingImages(event.IsChecked());
            break;
        case MENU_DEBUG_LOG:
            // Without a configuration the switch still takes effect but is not remembered.
            if (pAppConfig) pAppConfig->GlobalBranch.PutBoolean("/EnableDebugLog", event.IsChecked());
            gDebugLog.SetEnabled(event.IsChecked());
            break;
    }
}

void MyFrame::OnDarkLibraryMenu(wxCommandEvent&) {
    if (!CameraConnected()) {
        ShowCommandMessage(_("Please connect to a camera first"), _("Info"));
        return;
    }
    {
        // The inner block destroys the dialog before the camera picks its dark. How the dialog was
        // closed does not matter: the pick is made for the current exposure duration either way.
        DarksDialog dlg(this, true);
        dlg.ShowModal();
    }
    pCamera->PickDarkFrame(CurrentExposureDuration());
}

void MyFrame::OnUseDarkLibrary(wxCommandEvent& event) {
    EnableDarkLibrary(event.IsChecked());
}

void MyFrame::OnUseDefectMap(wxCommandEvent& event) {
    EnableDefectMap(event.IsChecked());
}

void MyFrame::OnDefectMapMenu(wxCommandEvent&) {
    if (!CameraConnected()) {
        ShowCommandMessage(_("Please connect to a camera first"), _("Info"));
        return;
    }
    // The window is made once and kept, but Prepare runs at each opening and decides whether it
    // may be shown.
    if (!pRefineDefMap) pRefineDefMap = new RefineDefMap(this);
    if (pRefineDefMap->Prepare()) {
        pRefineDefMap->Show();
        // Building darks is disabled once the window is open; this handler does not enable the
        // item again.
        darks_menu->Enable(MENU_TAKEDARKS, false);
        EnableDefectMap(true);
    } else {
        RefineDefMap* window = pRefineDefMap;
        // The member is cleared before the window goes, so the next command makes a new one
        // instead of using a destroyed window. Destroy() is used because wxWidgets may still have
        // events pending for it.
        pRefineDefMap = nullptr;
        window->Destroy();
    }
}

void MyFrame::OnManualGuideMenu(wxCommandEvent&) {
    if (!pMount || !pMount->IsConnected()) {
        ShowCommandMessage(_("Please connect a mount first."), _("Manual Guide"));
        return;
    }
    if (!m_pManualGuideWindow) m_pManualGuideWindow = TestGuideDialog::NewWindow();
    m_pManualGuideWindow->Show();
}

// Starts looping when nothing is being captured, and also during calibration or guiding, which
// then gives way to plain looping. When the loop already runs without either, the command does
// nothing. The throws just leave the try block; no error reaches the caller.
void MyFrame::LoopCommand() {
    try {
        if (!CameraConnected()) {
            ShowCommandMessage(_("Please connect to a camera first"), _("Info"));
            throw COMMAND_ERROR("Camera not connected");
        }
        const bool calOrGuiding = m_pGuiderControl && m_pGuiderControl->InCalibrationOrGuiding();
        if (CaptureActive && !calOrGuiding) throw COMMAND_ERROR("cannot start looping when capture active");
        BeginLooping();
    } catch (const VezError&) {
    }
}

void MyFrame::OnLoopButton(wxCommandEvent&) {
    LoopCommand();
}

// OnDarksWarningDismiss builds the same key from an id of its own, so the two formats must stay
// alike: profile 3 gives "/Confirm/3/DarksWarningEnabled" in both.
wxString MyFrame::DarksWarningKey() const {
    return wxString::Format("/Confirm/%d/DarksWarningEnabled", pAppConfig ? pAppConfig->CurrentProfileId() : 0);
}

void MyFrame::ShowDarksWarning() {
    bool haveDark = false, haveDefects = false;
    if (pCamera) {
        // Both pointers are read under one lock, so they belong to the same moment. The lock is
        // released before the alert is put up.
        std::lock_guard<std::mutex> guard(pCamera->DarkFrameLock);
        haveDark = pCamera->CurrentDark != nullptr;
        haveDefects = pCamera->CurrentDefects != nullptr;
    }
    if (haveDark || haveDefects) return;
    // A profile with no stored answer counts as true and is warned. Without a configuration the
    // warning cannot be turned off.
    if (pAppConfig && !pAppConfig->GlobalBranch.GetBoolean(DarksWarningKey(), true)) return;
    // The id is fixed when the alert is shown, so dismissing it after a change of profile still
    // silences the profile that was warned.
    const long profileId = pAppConfig ? pAppConfig->CurrentProfileId() : 0;
    ShowAlertWithButton(
        _("For best results, use a Dark Library or a Bad-pixel Map while guiding. This will help prevent VEZ from "
          "locking on to a hot pixel. Use the Darks menu to build a Dark Library or Bad-pixel Map."),
        _("Don't show\nthis again"), [this](long id) { OnDarksWarningDismiss(id); }, profileId, wxICON_EXCLAMATION);
}

void MyFrame::OnDarksWarningDismiss(long profileId) {
    if (pAppConfig)
        pAppConfig->GlobalBranch.PutBoolean(wxString::Format("/Confirm/%ld/DarksWarningEnabled", profileId), false);
}

// Checks mount, camera and star in that order, then starts guiding. A failed check, or a VezError
// from a later step, ends in the catch below, which resets the guider's state. The darks warning
// is a notice only and does not hold up the start.
void MyFrame::GuideCommand(bool shift) {
    try {
        if (!pMount) throw COMMAND_ERROR("pMount == NULL");
        if (!pMount->IsConnected()) throw COMMAND_ERROR("Unable to guide with no scope Connected");
        if (!CameraConnected()) throw COMMAND_ERROR("Unable to guide with no camera Connected");
        const int state = m_pGuiderControl ? m_pGuiderControl->CurrentState() : GuiderControl::STATE_NONE;
        // The states are compared by value, so STATE_SELECTED and everything numbered above it
        // pass. With no guider control the state is STATE_NONE.
        if (state < GuiderControl::STATE_SELECTED) {
            ShowCommandMessage("Please select a guide star before attempting to guide", _("Message"));
            throw COMMAND_ERROR("Unable to guide with state < STATE_SELECTED");
        }

        ShowDarksWarning();

        if (shift) {
            // The question is asked only if a mount has a calibration to lose. Refusing it does
            // not cancel the command: guiding starts with the calibration kept.
            bool recalibrate = true;
            if (pMount->IsCalibrated() || (pSecondaryMount && pSecondaryMount->IsCalibrated()))
                recalibrate = ConfirmDialog::Ask(_("Are you sure you want force recalibration?"),
                                                 "/force_recalibration_ok", _("Force Recalibration"));
            if (recalibrate) {
                // Cleared before StartGuiding, so that guiding starts without the old calibration
                // on either mount.
                pMount->ClearCalibration();
                if (pSecondaryMount) pSecondaryMount->ClearCalibration();
            }
        }
        StartGuiding();
    } catch (const VezError&) {
        if (m_pGuiderControl) m_pGuiderControl->ResetState(false);
    }
}

void MyFrame::OnGuideButton(wxCommandEvent&) {
    // A command event does not carry the modifier keys, so the keyboard is asked directly.
    GuideCommand(wxGetKeyState(WXK_SHIFT));
}

void MyFrame::OnStopButton(wxCommandEvent&) {
    StopCapturing();
}

void MyFrame::OnCameraSetupButton(wxCommandEvent&) {
    if (!pCamera) return;
    // The mode is a set of bits: 1 allows the dialog while connected, 2 while disconnected. A mode
    // of 3 opens it in both cases, a mode of 2 only while disconnected.
    const int wanted = pCamera->DeviceConnected ? 1 : 2;
    if (pCamera->PropertyDialogMode & wanted) pCamera->OpenSettingsDialog();
}

void MyFrame::OnOverlayMenu(wxCommandEvent& event) {
    // The distance from MENU_OVERLAY_NONE is the overlay's number (NONE gives 0, the next id 1),
    // so the menu ids must keep the order of the guider's overlays.
    if (Guider* guider = TheGuider(pGuider)) guider->ChooseOverlay(event.GetId() - MENU_OVERLAY_NONE);
}

void MyFrame::OnGammaChanged(wxScrollEvent& event) {
    const int value = event.GetPosition();
    if (pAppConfig) pAppConfig->ProfileBranch.PutInt("/Gamma", value);
    // The slider and the stored setting hold hundredths: 40 gives a gamma of 0.4, 100 gives 1.0.
    // The factor is set even with no guider in place.
    m_stretchGamma = value / 100.0;
    if (Guider* guider = TheGuider(pGuider)) guider->UpdateImageDisplay();
}

// This hook sees keys before the focused control does. Each key it does not use must be skipped,
// or typing would stop working in the whole window; a key it does use goes no further.
void MyFrame::OnKeyHook(wxKeyEvent& event) {
    const bool fromText = dynamic_cast<wxTextCtrl*>(event.GetEventObject()) != nullptr;
    const BookmarkKeyAction action = ClassifyBookmarkKey(event.GetKeyCode(), event.GetModifiers(), fromText);
    if (action == BookmarkKeyAction::None) {
        event.Skip();
        return;
    }
    Guider* guider = TheGuider(pGuider);
    if (!guider) {
        // The bookmarks live in the guider; while none is in place the key is passed on.
        event.Skip();
        return;
    }
    switch (action) {
        case BookmarkKeyAction::ToggleShown:
            guider->ToggleShowBookmarks();
            // The key bypasses the menu, so the item's check mark is set from the guider's state
            // after the toggle.
            bookmarks_menu->Check(MENU_BOOKMARKS_SHOW, guider->BookmarksShown());
            break;
        case BookmarkKeyAction::ClearAll:
            guider->ClearAllBookmarks();
            break;
        case BookmarkKeyAction::AddLockPos:
            guider->AddLockPosBookmark();
            break;
        case BookmarkKeyAction::None:
            break;
    }
}

// Takes the shortcuts off the two bookmark items while a text field has the focus, so that those
// keys are typed instead of running the commands. Skip() lets the control do its own focus
// handling, which it needs for its caret.
void MyFrame::OnTextFocusIn(wxFocusEvent& event) {
    if (m_showBookmarksMenuItem) m_showBookmarksMenuItem->SetAccel(nullptr);
    if (m_bookmarkLockPosMenuItem) m_bookmarkLockPosMenuItem->SetAccel(nullptr);
    event.Skip();
}

// Puts back what OnTextFocusIn removed. A text field that uses one of these handlers needs the
// other too, or the shortcuts stay off.
void MyFrame::OnTextFocusOut(wxFocusEvent& event) {
    if (m_showBookmarksMenuItem) m_showBookmarksMenuItem->SetAccel(m_showBookmarksAccel);
    if (m_bookmarkLockPosMenuItem) m_bookmarkLockPosMenuItem->SetAccel(m_bookmarkLockPosAccel);
    event.Skip();
}
