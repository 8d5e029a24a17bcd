// Construction, layout, title and closing of the main window.
#include "app/myframe.h"

#include <wx/aui/auibar.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/infobar.h>
#include <wx/html/helpctrl.h>
#include <wx/image.h>
#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/time.h>

#include "app/app_camera_host.h"
#include "app/app_controller_link.h"
#include "app/app_guider_services.h"
#include "app/app_mount_services.h"
#include "app/app_server_state.h"
#include "app/capture_guider_link.h"
#include "app/command_bytes.h"
#include "app/capture_loop.h"
#include "app/frame_capture_link.h"
#include "app/frame_layout.h"
#include "app/graph.h"
#include "app/graph_stepguider.h"
#include "app/profile_window.h"
#include "app/stats_window.h"
#include "app/target.h"
#include "app/guider_control_link.h"
#include "cameras/camera.h"
#include "core/configuration.h"
#include "core/control_size.h"
#include "core/debuglog.h"
#include "core/guidinglog.h"
#include "dialogs/confirm_dialog.h"
#include "dialogs/gear_dialog.h"
#include "guiding/guider_onestar.h"
#include "tools/drift_tool.h"
#include "tools/refine_defmap.h"
#include "version.h"

MyFrame* pFrame = nullptr;

wxDEFINE_EVENT(GuiExposeRequestEvent, wxCommandEvent);
wxDEFINE_EVENT(GuiMoveRequestEvent, wxCommandEvent);
wxDEFINE_EVENT(MessageBoxProxyEvent, wxCommandEvent);
wxDEFINE_EVENT(REFRESH_STATE_EVENT, wxCommandEvent);

namespace {

ConfigBranch* Global() {
    return pAppConfig ? &pAppConfig->GlobalBranch : nullptr;
}

// The program's icon: a guide star in a reticle.
wxIcon ProgramIcon() {
    wxBitmap bmp(32, 32);
    {
        wxMemoryDC dc(bmp);
        dc.SetBackground(wxBrush(wxColour(20, 20, 40)));
        dc.Clear();
        dc.SetPen(wxPen(wxColour(255, 60, 60), 2));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawCircle(16, 16, 11);
        dc.DrawLine(16, 1, 16, 9);
        dc.DrawLine(16, 23, 16, 31);
        dc.DrawLine(1, 16, 9, 16);
        dc.DrawLine(23, 16, 31, 16);
        dc.SetPen(*wxWHITE_PEN);
        dc.SetBrush(*wxWHITE_BRUSH);
        dc.DrawCircle(16, 16, 2);
    }
    wxIcon icon;
    icon.CopyFromBitmap(bmp);
    return icon;
}

// The guider's pointer: a 16 x 16 crosshair with its hot spot in the middle.
wxImage GuiderCursorImage() {
    wxImage img(16, 16);
    img.InitAlpha();
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            bool line = (x == 8 || y == 8) && !(x > 6 && x < 10 && y > 6 && y < 10);
            img.SetRGB(x, y, 255, 255, 255);
            img.SetAlpha(x, y, line ? 255 : 0);
        }
    img.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, 8);
    img.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, 8);
    return img;
}

struct PaneCaption {
    const char* name;
    const char* caption;
    bool translated;
};
const PaneCaption kPaneCaptions[] = {
    {"MainToolBar", "Main tool bar", false},
    {"Guider", "Guider", false},
    {"GraphLog", "History", true},
    {"Stats", "Guide Stats", true},
    {"AOPosition", "AO Position", true},
    {"Profile", "Star Profile", true},
    {"Target", "Target", true},
};

wxString PaneCaptionText(const PaneCaption& p) {
    return p.translated ? wxGetTranslation(p.caption) : wxString(p.caption);
}

}  // namespace

MyFrame::MyFrame(int instanceNumber, wxLocale* locale)
    : wxFrame(nullptr, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE, "frame"),
      m_instanceNumber(instanceNumber),
      m_pLocale(locale) {
    // 2. The docking manager manages the frame.
    m_mgr.SetManagedWindow(this);

    // 3. Worker threads: the primary, then the secondary, before anything can
    // queue work to them.
    m_pCaptureLink = std::make_unique<FrameCaptureLink>(this);
    m_pCaptureLoop = std::make_unique<CaptureLoop>(m_pCaptureLink.get(), m_pCaptureLink.get(), CaptureActive);
    m_pCaptureLoop->StartWorkers();

    // 4. The status-text timer.
    m_statusbarTimer.SetOwner(this, StatusTextTimerId);

    // 5.-7. Server mode, guide log, star-image logging.
    ConfigBranch* global = Global();
    m_settings.ChangeServerMode(global ? global->GetBoolean("/ServerMode", true) : true);
    gGuidingLog.SetLogging(global ? global->GetBoolean("/LoggingMode", false) : false);
    m_logImages = false;
    m_loggedImageFormat = global ? global->GetInt("/LoggedImageFormat", 0) : 0;

    // 8. Icon and background.
    SetIcon(ProgramIcon());
    SetBackgroundColour(*wxLIGHT_GREY);

    // 9. Menus, toolbar, status bar; 10. the profile's settings, which set the toolbar's controls.
    SetupMenuBar();
    SetupToolBar();
    SetupStatusBar();
    ApplyProfileSettings();

    // 11. The main panel: alert bar above the guider.
    m_mainPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "panel");
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    m_infoBar = new wxInfoBarGeneric(m_mainPanel);
    m_infoBar->Bind(wxEVT_BUTTON, &MyFrame::OnAlertButton, this, BUTTON_ALERT_ACTION);
    m_infoBar->Bind(wxEVT_BUTTON, &MyFrame::OnAlertButton, this, BUTTON_ALERT_CLOSE);
    sizer->Add(m_infoBar, wxSizerFlags().Expand());
    pGuider = new GuiderOneStar(m_mainPanel);
    pGuider->SetBackgroundColour(*wxBLACK);
    sizer->Add(pGuider, wxSizerFlags(1).Expand());
    m_mainPanel->SetSizer(sizer);
    pGuider->ApplyProfileSettings();
    m_pCaptureGuider = std::make_unique<CaptureGuiderLink>(pGuider);
    m_pCaptureLoop->SetGuider(m_pCaptureGuider.get());
    m_pGuiderLink = std::make_unique<GuiderControlLink>(pGuider);
    m_pGuiderControl = m_pGuiderLink.get();

    // 12. Sticky lock position.
    bool sticky = global ? global->GetBoolean("/StickyLockPosition", false) : false;
    pGuider->SetStickyLock(sticky);
    tools_menu->Check(MENU_STICKY_LOCK, sticky);

    // 13. Minimum size and the stored geometry.
    SetMinSize(wxSize(400, 300));
    RestoreGeometry();

    Bind(wxEVT_SHOW, &MyFrame::OnFirstShow, this);
    Bind(wxEVT_MOVE, [this](wxMoveEvent& event) {
        event.Skip();
        UndoWindowManagerPlacement();
    });
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        UndoWindowManagerPlacement();
    });

    // 14. Keyboard shortcuts; 15. the panes.
    SetupKeyboardShortcuts();
    AddPanes();

    // 16. The settings dialog, then the equipment dialog.
    CreateEquipmentDialogs();

    // 17. Title; 18. help.
    tools_menu->Check(MENU_GUIDE_LOG, false);
    RefreshTitle();
    SetupHelpFile();

    // 19. Servers.
    if (m_settings.IsServerMode()) {
        tools_menu->Check(MENU_SERVER, true);
        SetStatusText(SetServersEnabled(true) ? _("Server start failed") : _("Server started"));
    }

    // 20. Debug log item.
    tools_menu->Check(MENU_DEBUG_LOG, gDebugLog.Enabled());

    // 21. The guider's pointer.
    pGuider->SetCursor(wxCursor(GuiderCursorImage()));

    // 22. Capture flags: the loop starts idle.

    // 23. Caption colours.
    wxAuiDockArt* art = m_mgr.GetArtProvider();
    art->SetMetric(wxAUI_DOCKART_GRADIENT_TYPE, wxAUI_GRADIENT_VERTICAL);
    art->SetColour(wxAUI_DOCKART_INACTIVE_CAPTION_COLOUR, wxColour(0, 153, 255));
    art->SetColour(wxAUI_DOCKART_INACTIVE_CAPTION_GRADIENT_COLOUR, *wxBLACK);
    art->SetColour(wxAUI_DOCKART_INACTIVE_CAPTION_TEXT_COLOUR, *wxWHITE);

    // 24. The stored layout, with the captions of the current language.
    wxString perspective = global ? global->GetString("/perspective", wxEmptyString) : wxString();
    if (!perspective.empty()) {
        m_mgr.LoadPerspective(perspective, true);
        for (const PaneCaption& p : kPaneCaptions) {
            wxAuiPaneInfo& info = m_mgr.GetPane(p.name);
            if (info.IsOk()) info.Caption(PaneCaptionText(p));
        }
    }

    // 25. View items and the display panes follow the panes' shown state.
    for (int i = 2; i < 7; i++) SetPaneShown(kPaneCaptions[i].name, m_mgr.GetPane(kPaneCaptions[i].name).IsShown());
    view_menu->Check(MENU_TOOLBAR, m_mgr.GetPane("MainToolBar").IsShown());
    view_menu->Check(MENU_GRAPH, m_mgr.GetPane("GraphLog").IsShown());
    view_menu->Check(MENU_STATS, m_mgr.GetPane("Stats").IsShown());
    view_menu->Check(MENU_AO_GRAPH, m_mgr.GetPane("AOPosition").IsShown());
    view_menu->Check(MENU_STARPROFILE, m_mgr.GetPane("Profile").IsShown());
    view_menu->Check(MENU_TARGET, m_mgr.GetPane("Target").IsShown());
    // A stored layout keeps the minimum sizes it was saved with; the panes
    // get at least what their content needs now.
    FitPanesToContent();

    BindCommands();

    // Lower subsystems reach the window's status text and alerts from now on.
    RegisterServices(this);
    UseAppCameraHost(true);
    UseAppMountServices(true);
    UseAppControllerLink(true, m_pGuiderControl);
    UseAppGuiderServices(true);
    UseAppServerState(true);
    m_registered = true;
}

void MyFrame::AddPanes() {
    m_mgr.AddPane(MainToolbar, wxAuiPaneInfo()
                                   .Name("MainToolBar")
                                   .Caption("Main tool bar")
                                   .ToolbarPane()
                                   .Gripper()
                                   .CaptionVisible(false)
                                   .Resizable(false)
                                   .Layer(10)
                                   .Bottom());

    m_mainPanel->SetMinSize(wxSize(640, 512));
    m_mainPanel->SetSize(wxSize(640, 512));
    m_mgr.AddPane(m_mainPanel, wxAuiPaneInfo()
                                   .Name("Guider")
                                   .Caption("Guider")
                                   .CenterPane()
                                   .PaneBorder(true)
                                   .Resizable(true)
                                   .CaptionVisible(false)
                                   .CloseButton(false)
                                   .Floatable(false)
                                   .MinSize(wxSize(640, 512)));

    // The five display panes; the statistics follow the graph's.
    pGraphLog = new GraphLogWindow(this);
    SetGraphHistory(&pGraphLog->History());
    pStatsWin = new StatsWindow(this);
    pGraphLog->History().SetStatsChangedCallback([this] {
        if (pStatsWin) pStatsWin->RefreshStats();
    });
    pStepGuiderGraph = new GraphStepguiderWindow(this);
    pProfile = new ProfileWindow(this);
    pTarget = new TargetWindow(this);
    wxWindow* panes[] = {pGraphLog, pStatsWin, pStepGuiderGraph, pProfile, pTarget};
    for (int i = 0; i < 5; i++) {
        const PaneCaption& p = kPaneCaptions[i + 2];
        m_paneContentMin[panes[i]] = panes[i]->GetMinSize();
        m_mgr.AddPane(panes[i], wxAuiPaneInfo().Name(p.name).Caption(PaneCaptionText(p)).Hide());
    }
}

void MyFrame::SetPaneShown(const wxString& name, bool shown) {
    if (name == "GraphLog" && pGraphLog) pGraphLog->SetShown(shown);
    if (name == "Stats" && pStatsWin) pStatsWin->SetShown(shown);
    if (name == "AOPosition" && pStepGuiderGraph) pStepGuiderGraph->SetShown(shown);
    if (name == "Profile" && pProfile) pProfile->SetShown(shown);
    if (name == "Target" && pTarget) pTarget->SetShown(shown);
}

MyFrame::~MyFrame() {
    // The drift window goes first, while it can still clear its pointer here.
    delete m_pDriftToolWindow;
    m_pDriftToolWindow = nullptr;
    // Nothing reaches the window through pFrame or the services while it goes.
    pFrame = nullptr;
    m_closing = true;
    if (m_registered) RegisterServices(nullptr);
    if (m_registered) UseAppCameraHost(false);
    if (m_registered) UseAppMountServices(false);
    if (m_registered) UseAppControllerLink(false);
    if (m_registered) UseAppGuiderServices(false);
    if (m_registered) UseAppServerState(false);
    // A window destroyed without its close still ends its workers, while
    // the loop can take their last events.
    if (m_pCaptureLoop) m_pCaptureLoop->StopWorkers();
    if (m_pCaptureLoop) m_pCaptureLoop->SetGuider(nullptr);
    m_pCaptureLoop.reset();
    m_pCaptureLink.reset();
    m_pGuiderControl = nullptr;
    m_pGuiderLink.reset();
    m_pCaptureGuider.reset();
    m_statusbarTimer.Stop();
    CloseCommandSockets();
    DestroyEquipmentDialogs();
    delete pRefineDefMap;
    pRefineDefMap = nullptr;
    delete help;
    help = nullptr;
    m_mgr.UnInit();
}

wxString MyFrame::CurrentProfileName() const {
    return pAppConfig ? pAppConfig->CurrentProfileName() : wxString();
}

void MyFrame::RefreshTitle() {
    const bool logActive = gGuidingLog.Enabled();
    SetTitle(FrameTitle(m_instanceNumber, VEZ_VERSION, CurrentProfileName(), logActive, _(" (log active)")));
    if (logActive) tools_menu->Check(MENU_GUIDE_LOG, true);
}

void MyFrame::WatchTextFocus(wxTextCtrl* ctrl) {
    ctrl->Bind(wxEVT_SET_FOCUS, &MyFrame::OnTextFocusIn, this);
    ctrl->Bind(wxEVT_KILL_FOCUS, &MyFrame::OnTextFocusOut, this);
}

double MyFrame::CameraArcsecPerPixel() const {
    return FrameSettings::ImageScale(pCamera ? pCamera->GetSensorPixelSize() : 0.0, m_settings.FocalLengthMm());
}

void MyFrame::StartFirstRunWizard() {
    // From the event loop, once this window is on screen, so that the wizard
    // stays above it.
    CallAfter([this] {
        if (!m_closing && pGearDialog) pGearDialog->StartWithWizard();
    });
}

void MyFrame::RestoreGeometry() {
    wxString text = Global() ? Global()->GetString("/geometry", wxEmptyString) : wxString();
    // Display 0 is the primary one.
    std::vector<wxRect> areas;
    for (unsigned int i = 0; i < wxDisplay::GetCount(); i++) areas.push_back(wxDisplay(i).GetClientArea());
    WindowPlacement place = PlaceWindow(ParseGeometry(text), areas);
    if (place.maximized) {
        Maximize();
        return;
    }
    SetSize(place.rect);
    // Some window managers place a new window themselves, whatever position
    // it asks for: once it is on screen it moves where it belongs, once.
    m_placement = place.rect;
    m_placeOnShow = true;
}

void MyFrame::OnFirstShow(wxShowEvent& event) {
    event.Skip();
    if (!event.IsShown() || m_shownOnce) return;
    m_shownOnce = true;
    // A drop-down measures larger on the screen than before: once shown, the
    // toolbar makes room for its widest entry again.
    CallAfter([this] {
        wxAuiToolBarItem* duration = MainToolbar->FindTool(BUTTON_DURATION);
        const wxSize before = Dur_Choice->GetMinSize();
        if (m_closing || !duration || vez::AtLeastBestSize(Dur_Choice) == before) return;
        duration->SetMinSize(Dur_Choice->GetMinSize());
        MainToolbar->Realize();
        m_mgr.GetPane(MainToolbar).BestSize(MainToolbar->GetBestSize());
        m_mgr.Update();
    });
    if (m_placeOnShow) m_placeUntil = wxGetLocalTimeMillis() + 2000;
}

void MyFrame::UndoWindowManagerPlacement() {
    // The window manager's placement: the first move or resize, within a
    // moment of showing, that finds the window at its full size.
    if (m_placeUntil == 0) return;
    if (wxGetLocalTimeMillis() > m_placeUntil) {
        m_placeUntil = 0;
        return;
    }
    if (GetSize() != m_placement.GetSize()) return;
    m_placeUntil = 0;
    if (GetPosition() != m_placement.GetPosition() && !IsMaximized()) Move(m_placement.GetPosition());
}

wxString MyFrame::SaveGeometry() const {
    wxSize size = GetSize();
    wxPoint pos = GetPosition();
    return FormatGeometry(IsMaximized(), size.x, size.y, pos.x, pos.y);
}

bool MyFrame::AskExitWhileCapturing() {
    return ConfirmDialog::Ask(_("Are you sure you want to exit while capturing is active?"), "/quit_when_looping_ok",
                              _("Confirm Exit"));
}

void MyFrame::ShutdownForClose() {
    // The capture loop, then the primary and the secondary worker, then the
    // equipment (forced down when a worker had to be killed), then the servers.
    StopCapturing();
    const bool killed = m_pCaptureLoop->StopWorkers();
    ShutdownEquipment(killed);
    SetServersEnabled(false);
    gGuidingLog.CloseLog();
    if (ConfigBranch* g = Global()) {
        g->PutString("/perspective", m_mgr.SavePerspective());
        g->PutString("/geometry", SaveGeometry());
    }
    if (help) {
        help->Quit();
        delete help;
        help = nullptr;
    }
}

void MyFrame::OnFrameClose(wxCloseEvent& event) {
    // A close that cannot be vetoed (the session ends, a forced close) shuts
    // down without asking.
    if (CaptureActive && event.CanVeto() && !AskExitWhileCapturing()) {
        event.Veto();
        return;
    }
    gDebugLog.LogLine("MyFrame: closing");
    m_closing = true;
    ShutdownForClose();
    Destroy();
}
