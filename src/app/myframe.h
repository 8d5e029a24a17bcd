// The program's one top-level window: menus, toolbar, status and alert bars,
// the guider in the centre and the dockable display panes around it. Other
// parts reach it through pFrame; lower subsystems reach its status text,
// alerts and message boxes through the services interface it registers.
//
// Members are split over files by concern: construction, layout and closing
// (myframe.cpp), menus, toolbar, status bar and help (myframe_menus.cpp),
// status text and alerts (myframe_status.cpp), frame-level settings
// (myframe_settings.cpp), the capture loop (myframe_capture.cpp) and the
// event table (myframe_events.cpp).
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <wx/aui/aui.h>
#include <wx/frame.h>
#include <wx/longlong.h>
#include <wx/timer.h>

#include "app/frame_settings.h"
#include "app/myframe_ids.h"
#include "core/app_services.h"
#include "core/messageboxproxy.h"

class RefineDefMap;
class wxAuiToolBar;
class wxComboBox;
class wxSlider;
class wxButton;
class wxMenu;
class wxMenuItem;
class wxInfoBarGeneric;
class wxHtmlHelpController;
class wxLocale;
class wxThreadEvent;
class wxTextCtrl;
class wxAcceleratorEntry;
class CaptureLoop;
class CaptureGuiderLink;
class Guider;
class GuiderControlLink;
class FrameCaptureLink;
class GuidePoint;
class Mount;
class AdvancedDialog;
class ConfigDialogPane;
class GearDialog;
class GearHost;
class GuiderControl;
class GraphHistory;
class CommandServerHost;
class wxSocketBase;
class wxSocketServer;
class wxSocketEvent;
class GraphLogWindow;
class StatsWindow;
class GraphStepguiderWindow;
class ProfileWindow;
class TargetWindow;
class CalReviewDialog;
class CalSanityDialog;
class NudgeLockDialog;
class TestGuideDialog;
class CometToolWin;
class DriftToolWin;

// One alert waiting to be shown.
struct AlertRecord {
    wxString message;
    wxString buttonLabel;  // empty: no action button
    int flags = wxICON_EXCLAMATION;
    std::function<void(long)> callback;  // null: no action button
    long callbackArg = 0;
};

// The text broken at word boundaries into lines no wider than width pixels in
// the window's font, joined with newlines.
wxString WrapText(wxWindow* win, const wxString& text, int width);

class MyFrame : public wxFrame, public AppServices {
public:
    MyFrame(int instanceNumber, wxLocale* locale);
    ~MyFrame() override;

    // ---- construction and layout (myframe.cpp)
    void RefreshTitle();
    void WatchTextFocus(wxTextCtrl* ctrl);
    int InstanceNo() const { return m_instanceNumber; }
    double CameraArcsecPerPixel() const;
    // Raises each docking pane's minimum size to what its window needs (a
    // pane calls it when its content changed) and grows the window, within
    // its display, until every shown pane has its minimum (myframe_commands.cpp).
    void FitPanesToContent(wxWindow* changed = nullptr);
    // The current equipment profile's name.
    wxString CurrentProfileName() const;
    // Starts (true) or stops both servers, the one-byte command server and
    // the event server (myframe_server.cpp); true when they cannot start.
    bool SetServersEnabled(bool start);
    // The command server's listening socket; null while the servers are stopped.
    wxSocketServer* SocketServer = nullptr;
    // Serves the complete commands waiting on a command connection, one reply each.
    void ServeCommandByte(wxSocketBase* sock);
    // The first-start path (profile wizard, then equipment dialog).
    void StartFirstRunWizard();

    // ---- menus, toolbar, status bar and help (myframe_menus.cpp)
    void SetupMenuBar();
    void SetupToolBar();
    void SetupStatusBar();
    void SetupKeyboardShortcuts();
    void SetupHelpFile();
    // The help book in use, empty before SetupHelpFile.
    const wxString& HelpFilePath() const { return m_helpFile; }

    // ---- status text and alerts (myframe_status.cpp), from any thread
    void SetStatusText(const wxString& text, int number = 0) override;
    void ShowAlert(const wxString& message, int flags) override;
    void ShowAlertWithButton(const wxString& message, const wxString& buttonLabel,
                             const std::function<void(long)>& callback, long arg, int flags) override;
    int MessageBox(const wxString& message, const wxString& caption, long style) override;
    bool HasMainWindow() override { return !m_closing; }
    bool QueueOnGuiThread(std::function<void()> fn) override;
    int ShowMessageBox(const wxString& message, const wxString& caption, long style, wxWindow* parent, int x,
                       int y) override;
    int InstanceNumber() override { return m_instanceNumber; }
    void PresentAlert(const AlertRecord& alert);

    // ---- frame-level settings (myframe_settings.cpp)
    bool SetNoiseReduction(int method) { return m_settings.SetNoiseReduction(method); }
    int NoiseReductionMethod() const { return m_settings.NoiseReductionMethod(); }
    bool SetTimeLapseMs(int ms) { return m_settings.SetTimeLapseMs(ms); }
    int TimeLapseMs() const { return m_settings.TimeLapseMs(); }
    bool SetFocalLengthMm(int mm) { return m_settings.SetFocalLengthMm(mm); }
    int FocalLengthMm() const { return m_settings.FocalLengthMm(); }
    void SetAutoLoadsCalibration(bool autoLoad) { m_settings.SetAutoLoadsCalibration(autoLoad); }
    bool AutoLoadsCalibration() const { return m_settings.AutoLoadsCalibration(); }
    void ChangeServerMode(bool serverMode) { m_settings.ChangeServerMode(serverMode); }
    bool IsServerMode() const { return m_settings.IsServerMode(); }
    bool StoreLanguage(int code) { return FrameSettings::StoreLanguage(code); }
    int StoredLanguage() const { return FrameSettings::StoredLanguage(); }
    bool SetDitherScale(double factor) { return m_settings.SetDitherScale(factor); }
    double DitherScale() const { return m_settings.DitherScale(); }
    void SetRaOnlyDither(bool raOnly) { m_settings.SetRaOnlyDither(raOnly); }
    bool IsDitherRaOnly() const { return m_settings.IsDitherRaOnly(); }
    void ConfigureAutoExposure(int minExp, int maxExp, double snr) {
        m_settings.ConfigureAutoExposure(minExp, maxExp, snr);
    }
    void RestartAutoExposure() { m_settings.RestartAutoExposure(); }
    void TuneAutoExposure(double snr) { m_settings.TuneAutoExposure(snr); }
    const AutoExposureConfig& AutoExposureSettings() const { return m_settings.AutoExposureSettings(); }
    int ExposureDuration() const { return m_settings.ExposureDuration(); }
    double Stretch() const { return m_stretchGamma; }

    void ApplyProfileSettings();
    // Selects a table duration in the toolbar as if the user had picked it;
    // false when the table does not hold it.
    bool SelectExposureDuration(int durationMs);
    // The toolbar's exposure choice by caption (also used by the profile load).
    void ExposureDurationSelected(const wxString& label);

    // Star-image logging, its format (0 low-quality JPEG, 1 high-quality
    // JPEG, 2 raw FITS; global "/LoggedImageFormat") and the star-find mode.
    bool IsLoggingImages() const { return m_logImages; }
    void SetLoggingImages(bool enable) { m_logImages = enable; }
    int LoggedImageFormat() const { return m_loggedImageFormat; }
    void ChangeLoggedImageFormat(int format);
    int GetStarFindMode() const { return StarFindMode; }
    // Returns the previous mode.
    int ChangeStarFindMode(int mode);

    // ---- dither (myframe_dither.cpp)
    // Moves the lock position by a random offset of up to amount times the
    // dither scale on each axis (RA only when asked or set); true on failure.
    bool Dither(double amount, bool raOnly);
    // The guider the dither moves (null: none, every dither fails) and the
    // history that marks dithers (null: none).
    void SetGuiderControl(GuiderControl* pGuider) { m_pGuiderControl = pGuider; }
    void SetGraphHistory(GraphHistory* pHistory) { m_pGraphHistory = pHistory; }

    wxString SettingsSummaryText() override;
    wxString ExposureSummaryText() override;
    wxString PixelScaleSummaryText() override;
    bool HasCamera() override;
    wxString CameraName() override;
    wxString CameraSettingsSummary() override;
    wxSize CameraFullSize() override;
    void SetBusy(bool busy) override;

    // ---- the guider as the guide log reads it (myframe_guider.cpp)
    bool IsGuiding() override;
    wxDateTime GuidingStartTime() override;
    void GuiderLockPosition(double* x, double* y) override;
    void GuiderStarPosition(double* x, double* y) override;
    wxString GuiderSettingsSummary() override;

    // Controls other parts read or set.
    wxAuiManager m_mgr;
    wxMenuBar* Menubar = nullptr;
    wxMenu* tools_menu = nullptr;
    wxMenu* view_menu = nullptr;
    wxMenu* bookmarks_menu = nullptr;
    wxMenu* darks_menu = nullptr;
    wxMenuItem* m_takeDarksMenuItem = nullptr;
    wxMenuItem* m_calibrationMenuItem = nullptr;
    wxMenuItem* m_showBookmarksMenuItem = nullptr;
    wxMenuItem* m_bookmarkLockPosMenuItem = nullptr;
    wxAcceleratorEntry* m_showBookmarksAccel = nullptr;
    wxAcceleratorEntry* m_bookmarkLockPosAccel = nullptr;
    wxAuiToolBar* MainToolbar = nullptr;
    wxComboBox* Dur_Choice = nullptr;
    wxSlider* Gamma_Slider = nullptr;
    wxButton* Cam_Button = nullptr;
    wxInfoBarGeneric* m_infoBar = nullptr;
    wxWindow* m_mainPanel = nullptr;
    // The guider window in the centre.
    Guider* pGuider = nullptr;
    // The display panes.
    GraphLogWindow* pGraphLog = nullptr;
    StatsWindow* pStatsWin = nullptr;
    GraphStepguiderWindow* pStepGuiderGraph = nullptr;
    ProfileWindow* pProfile = nullptr;
    TargetWindow* pTarget = nullptr;

    bool CaptureActive = false;
    // Set while the darks builder takes frames: the capture loop, the guide
    // controller and the equipment dialog leave the camera alone meanwhile.
    bool DarksRunActive = false;

    // ---- capture loop (myframe_capture.cpp), GUI thread unless noted
    void StartCapturing();
    void StopCapturing();
    // True on error.
    bool BeginLooping();
    // True when guiding cannot start.
    bool StartGuiding();
    // 0 none, 1 guiding paused, 2 full pause.
    void SetPaused(int type);
    int CurrentExposureDuration();
    // True on error.
    bool FlipRACal();
    void CompleteStop();
    void ScheduleExposure(int ms, const wxRect& subframe);
    void SchedulePrimaryMove(Mount* pMount, const GuidePoint& vectorEndpoint, bool normalMove);
    // Also from a worker (an adaptive-optics unit's bump).
    void ScheduleSecondaryMove(Mount* pMount, const GuidePoint& vectorEndpoint, bool normalMove);
    void QueueCalibrationMove(Mount* pMount, int direction, int duration);
    // Frames completed since the loop started; from any thread.
    int FrameCounter() const;
    CaptureLoop& Capture() { return *m_pCaptureLoop; }

    // ---- equipment and settings dialogs (myframe_gear.cpp)
    AdvancedDialog* pAdvancedDialog = nullptr;
    // The bad-pixel map refinement window while it exists; its destructor clears this.
    RefineDefMap* pRefineDefMap = nullptr;
    // The settings dialog's "Global Settings" pane.
    ConfigDialogPane* CreateGlobalSettingsPane(wxWindow* pParent);
    GearDialog* pGearDialog = nullptr;
    // Disconnects the equipment at close; forced when a worker had to be killed.
    void ShutdownEquipment(bool forced);
    void OnSelectGear(wxCommandEvent& event);
    void OnSetupDialogButton(wxCommandEvent& event);
    // The Darks menu's dark-library command; the equipment dialog runs it after the wizard.
    void OnDarkLibraryMenu(wxCommandEvent& event);

    // ---- dark library and defect map files (myframe_darks.cpp), GUI thread
    wxString UserFilesFolder() const;
    wxString DarksDefectsFolder() const;
    wxString DarkLibraryFileName(int profileId) const;
    bool HasMatchingDarkLibrary(int profileId, bool showAlert);
    void ReadDarkLibrary();
    void WriteDarkLibrary(const wxString& note);
    void RemoveDarkFiles(int profileId);
    void RefreshDarksMenu();
    void ReadDefectMap();
    // The Darks menu's two switches; enabling one first disables the other.
    void EnableDarkLibrary(bool enable);
    void EnableDefectMap(bool enable);

    // ---- control states and calibration (myframe_controls.cpp), GUI thread
    void RefreshControlStates();
    void RefreshCalibrationStatus();
    void RestoreSavedCalibration();

    // ---- calibration tools (myframe_cal_tools.cpp), GUI thread
    // The open review and sanity windows; each clears its pointer when destroyed.
    CalReviewDialog* pCalibrationReviewDlg = nullptr;
    CalSanityDialog* pCalSanityCheckDlg = nullptr;
    void OnCalibrationToolsMenu(wxCommandEvent& evt);

    // ---- lock-position nudge and manual guide windows, GUI thread
    // The open windows, null when none; each window's destructor clears its pointer.
    NudgeLockDialog* m_pNudgeLockWindow = nullptr;
    TestGuideDialog* m_pManualGuideWindow = nullptr;
    void OnManualGuideMenu(wxCommandEvent& evt);

    // ---- comet tracking and drift alignment (myframe_comet_drift.cpp), GUI thread
    // The open windows; each clears its pointer when destroyed.
    CometToolWin* m_pCometToolWindow = nullptr;
    DriftToolWin* m_pDriftToolWindow = nullptr;
    void OnCometToolMenu(wxCommandEvent& evt);
    void OnDriftToolMenu(wxCommandEvent& evt);
    // Queues a refresh of the open drift window.
    void PostDriftToolStateChanged();

    // ---- command handlers (myframe_commands.cpp)
    // The global key of the darks warning's "don't show" answer.
    wxString DarksWarningKey() const;
    void ShowDarksWarning();
    // The Guide and Loop commands; shift is the Shift key's state.
    void GuideCommand(bool shift);
    void LoopCommand();

private:
    // myframe_events.cpp
    void OnFrameClose(wxCloseEvent& event);
    void OnThreadStatusText(wxThreadEvent& event);
    void OnThreadAlert(wxThreadEvent& event);
    void OnStatusTimer(wxTimerEvent& event);
    void OnAlertButton(wxCommandEvent& event);
    void OnExposureDurationSelected(wxCommandEvent& event);
    void OnProxyMessageBoxEvent(wxCommandEvent& event);
    // myframe_server.cpp
    void OnServerToggle(wxCommandEvent& event);
    void OnCommandServerEvent(wxSocketEvent& event);
    void OnCommandClientEvent(wxSocketEvent& event);
    void OnCommandWaitTimer(wxTimerEvent& event);
    void DropCommandClient(wxSocketBase* sock, const char* why);
    void CloseCommandSockets();
    // myframe_capture.cpp
    void OnExposeComplete(wxThreadEvent& event);
    void OnMoveDone(wxThreadEvent& event);
    void OnGuiExposeRequest(wxCommandEvent& event);
    void OnRequestMountMove(wxCommandEvent& event);

    // myframe_commands.cpp
    void BindCommands();
    void OnQuitMenu(wxCommandEvent& event);
    void OnAboutMenu(wxCommandEvent& event);
    void OnInstructionsMenu(wxCommandEvent& event);
    void OnHelpContents(wxCommandEvent& event);
    void OnToggleToolBar(wxCommandEvent& event);
    void OnTogglePane(wxCommandEvent& event);
    void OnRestoreWindowLayout(wxCommandEvent& event);
    void OnPaneClosed(wxAuiManagerEvent& event);
    void OnAutoSelectStarMenu(wxCommandEvent& event);
    void OnSaveImage(wxCommandEvent& event);
    void OnBookmarksMenu(wxCommandEvent& event);
    void OnLoggingMenu(wxCommandEvent& event);
    void OnUseDarkLibrary(wxCommandEvent& event);
    void OnUseDefectMap(wxCommandEvent& event);
    void OnDefectMapMenu(wxCommandEvent& event);
    void OnLoopButton(wxCommandEvent& event);
    void OnGuideButton(wxCommandEvent& event);
    void OnStopButton(wxCommandEvent& event);
    void OnCameraSetupButton(wxCommandEvent& event);
    void OnGammaChanged(wxScrollEvent& event);
    void OnOverlayMenu(wxCommandEvent& event);
    void OnKeyHook(wxKeyEvent& event);
    void OnTextFocusIn(wxFocusEvent& event);
    void OnTextFocusOut(wxFocusEvent& event);
    void OnDarksWarningDismiss(long profileId);
    // Shows a pane docked as its View item wants, or hides it.
    void ShowPane(const wxString& name, bool show);
    // Tells a display pane whether its docking pane is shown.
    void SetPaneShown(const wxString& name, bool shown);

    // The whole shutdown of a close: capture, workers, equipment, servers,
    // guide log, layout, help.
    void ShutdownForClose();
    bool AskExitWhileCapturing();
    void RestoreGeometry();
    void OnFirstShow(wxShowEvent& event);
    void UndoWindowManagerPlacement();
    wxString SaveGeometry() const;
    void AddPanes();
    void CreateEquipmentDialogs();
    void DestroyEquipmentDialogs();

    int m_instanceNumber;
    wxLocale* m_pLocale;
    // Where the window was placed at start-up, and until when a window
    // manager's own placement is undone.
    wxRect m_placement;
    bool m_placeOnShow = false;
    bool m_shownOnce = false;
    wxLongLong m_placeUntil = 0;
    wxSize m_frameExtra{0, 0};
    // What each display pane's content needs, as the pane last said.
    std::map<wxWindow*, wxSize> m_paneContentMin;
    FrameSettings m_settings;
    double m_stretchGamma = 1.0;
    // The loop keeps CaptureActive; the link outlives the loop.
    std::unique_ptr<FrameCaptureLink> m_pCaptureLink;
    std::unique_ptr<CaptureLoop> m_pCaptureLoop;
    bool m_logImages = false;
    int m_loggedImageFormat = 0;
    int StarFindMode = 0;
    GuiderControl* m_pGuiderControl = nullptr;
    // The capture loop's and the controller's views of pGuider.
    std::unique_ptr<CaptureGuiderLink> m_pCaptureGuider;
    std::unique_ptr<GuiderControlLink> m_pGuiderLink;
    GraphHistory* m_pGraphHistory = nullptr;

    wxTimer m_statusbarTimer;
    // The command server's view of the window, and the timer that gives up
    // coordinates that do not come.
    std::unique_ptr<CommandServerHost> m_pCommandHost;
    wxTimer m_commandWaitTimer;
    std::function<void(long)> m_alertCallback;
    long m_alertCallbackArg = 0;

    wxHtmlHelpController* help = nullptr;
    wxString m_helpFile;
    bool m_registered = false;
    std::atomic<bool> m_closing{false};
    wxMessageBoxProxy m_messageBoxProxy;
    GearHost* m_pGearHost = nullptr;

    wxDECLARE_EVENT_TABLE();
};

extern MyFrame* pFrame;
