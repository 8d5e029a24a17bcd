/*
 * Drives a real main window by sending it menu, tool bar, key and focus events, then checks what
 * the user would see and what was stored. A fixture builds the window over a fresh configuration
 * and swaps in a fake guider control, whose state the tests set by hand. A stub camera and a test
 * mount live in the fixture too and reach the window through the global pointers pCamera and
 * pMount. Results are read back from captured message boxes, the info bar, status fields, menu
 * ticks and the debug log. Events are processed synchronously, so checks can follow at once; the
 * pumped waits are for effects that arrive later.
 */
#include <algorithm>
#include <gtest/gtest.h>
#include <wx/aui/auibar.h>
#include <wx/button.h>
#include <wx/filename.h>
#include <wx/infobar.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/statusbr.h>

#include "app/command_message.h"
#include "app/dark_library.h"
#include "app/fake_guider_control.h"
#include "app/graph.h"
#include "app/myframe.h"
#include "app/target.h"
#include "cameras/camera.h"
#include "core/configuration.h"
#include "core/profile_files.h"
#include "core/usimage.h"
#include "dialogs/about_dialog.h"
#include "dialogs/confirm_dialog.h"
#include "guiding/defect_map.h"
#include "guiding/guider_onestar.h"
#include "guiding/defect_master_darks.h"
#include "support/stub_camera.h"
#include "support/test_env.h"
#include "support/test_mount.h"
#include "support/wx_test_util.h"

namespace {

using vez::test::PumpUntil;

// Stands in for the real camera. Its 16 x 12 frame is the size that stored darks have to match,
// and opening the settings only raises a counter, so no dialog blocks the test.
class CommandCamera : public vez::test::StubCamera {
public:
    CommandCamera() { FullSize = wxSize(16, 12); }
    void OpenSettingsDialog() override { settingsOpened++; }
    int settingsOpened = 0;
};

// Makes a blank dark on the heap. The tests pass the raw pointer straight to StoreDarkFrame and do
// not delete it themselves.
usImage* MakeDark(int exposureMs, int w, int h) {
    usImage* img = new usImage;
    img->Init(w, h);
    img->ZeroPixels();
    img->ExposureMs = exposureMs;
    return img;
}

// One captured command message, with the fields in the order of the hook's arguments.
struct Message {
    wxString text, title;
};

// The guider, camera and mount are plain members, while the window and the globals hold their
// addresses. They must therefore outlive the window, which is why TearDown closes it before the
// fixture goes.
class CommandsTest : public ::testing::Test {
protected:
    // The order matters: the window is built after the store exists and server mode is off, so it
    // opens no port. The message hook goes in before the window as well, and tests that expect
    // exactly one message rely on startup raising none.
    void SetUp() override {
        vez::test::StartDebugLog();
        pAppConfig = new AppConfig("VEZGuidingV2", 1);
        pAppConfig->SetupCurrentProfile();
        pAppConfig->GlobalBranch.PutBoolean("/ServerMode", false);
        m_prevHook = SetCommandMessageHook([this](const wxString& t, const wxString& c) {
            messages.push_back({t, c});
        });
        pFrame = new MyFrame(1, nullptr);
        frame = pFrame;
        frame->Show(true);
        PumpUntil([this] { return frame->IsShownOnScreen(); }, 2000);
        frame->SetGuiderControl(&guider);
    }
    // The globals are cleared first because they point into this fixture. A closed top-level
    // window is destroyed later from the event loop, so events are pumped until the window list is
    // empty. Only then is the earlier message hook put back, since the installed one captures
    // this.
    void TearDown() override {
        pCamera = nullptr;
        pMount = nullptr;
        pSecondaryMount = nullptr;
        if (pFrame) pFrame->Close(true);
        PumpUntil([] { return wxTopLevelWindows.IsEmpty(); }, 3000);
        SetCommandMessageHook(m_prevHook);
        ConfirmDialog::SetModalHook(nullptr);
        EXPECT_TRUE(wxTopLevelWindows.IsEmpty());
    }
    // Sends the command straight to the frame, past the menu and tool bar. A disabled tool
    // therefore does not stop it, which lets the tests reach the guards inside the handlers. The
    // event's integer carries the tick of a checkable item.
    void Command(int id, bool checked = false) {
        wxCommandEvent evt(wxEVT_MENU, id);
        evt.SetInt(checked ? 1 : 0);
        frame->ProcessWindowEvent(evt);
    }
    // Connects both devices and publishes them, but refreshes nothing in the window; a test that
    // looks at the controls calls RefreshControlStates itself.
    void ConnectAll() {
        camera.Connect();
        pCamera = &camera;
        scope.Connect();
        pMount = &scope;
    }
    // Returns the label of the bar's first static text, or an empty string while the bar is
    // hidden, so a dismissed alert counts as no alert even if its text remains.
    wxString AlertText() {
        if (!frame->m_infoBar->IsShown()) return wxString();
        for (wxWindow* child : frame->m_infoBar->GetChildren())
            if (wxStaticText* text = wxDynamicCast(child, wxStaticText)) return text->GetLabel();
        return wxString();
    }
    bool ToolEnabled(int id) { return frame->MainToolbar->GetToolEnabled(id); }
    wxString Status(int field) { return frame->GetStatusBar()->GetStatusText(field); }
    // Searches the whole log text, so a line written by an earlier step of the same test matches
    // too.
    bool LogHas(const std::string& text) { return vez::test::DebugLogText().find(text) != std::string::npos; }

    MyFrame* frame = nullptr;
    vez::test::FakeGuiderControl guider;
    CommandCamera camera;
    vez::test::TestMount scope{"scope"};
    std::vector<Message> messages;
    CommandMessageHook m_prevHook;
};

}  // namespace

TEST_F(CommandsTest, ControlStatesFollowCameraCaptureAndGuiding) {
    frame->RefreshControlStates();
    EXPECT_FALSE(ToolEnabled(BUTTON_LOOP));
    EXPECT_FALSE(frame->m_takeDarksMenuItem->IsEnabled());
    EXPECT_TRUE(ToolEnabled(BUTTON_GEAR));
    EXPECT_FALSE(ToolEnabled(BUTTON_GUIDE));

    ConnectAll();
    frame->RefreshControlStates();
    EXPECT_TRUE(ToolEnabled(BUTTON_LOOP));
    EXPECT_TRUE(frame->m_takeDarksMenuItem->IsEnabled());

    // Capture is only pretended here by setting the flag; no loop runs. With a star merely being
    // looked for, guiding stays disabled until the state reaches STATE_SELECTED.
    frame->CaptureActive = true;
    guider.state = GuiderControl::STATE_LOOKING;
    frame->RefreshControlStates();
    EXPECT_FALSE(ToolEnabled(BUTTON_LOOP));
    EXPECT_FALSE(ToolEnabled(BUTTON_GEAR));
    EXPECT_FALSE(ToolEnabled(BUTTON_GUIDE));
    guider.state = GuiderControl::STATE_SELECTED;
    frame->RefreshControlStates();
    EXPECT_TRUE(ToolEnabled(BUTTON_GUIDE));

    // While guiding, Loop is available again although capture is active, but equipment, darks and
    // calibration stay locked.
    guider.state = GuiderControl::STATE_GUIDING_ACTIVE;
    frame->RefreshControlStates();
    EXPECT_TRUE(ToolEnabled(BUTTON_LOOP));
    EXPECT_FALSE(ToolEnabled(BUTTON_GEAR));
    EXPECT_FALSE(frame->m_takeDarksMenuItem->IsEnabled());
    EXPECT_FALSE(frame->m_calibrationMenuItem->IsEnabled());
    EXPECT_FALSE(ToolEnabled(BUTTON_GUIDE));
    // Cleared by hand, as no capture loop exists to do it before the window is closed.
    frame->CaptureActive = false;
}

TEST_F(CommandsTest, CalibrationField) {
    EXPECT_EQ(Status(5), "No cal");
    ConnectAll();
    scope.Calibrate(0.0, 1.57, 0.005, 0.005);
    frame->RefreshCalibrationStatus();
    EXPECT_EQ(Status(5), "Cal");
    scope.ClearCalibration();
    // The timestamp need not be a real date: the text "t" is enough for the saved calibration to
    // be restored.
    pAppConfig->ProfileBranch.PutString("/scope/calibration/timestamp", "t");
    frame->RestoreSavedCalibration();
    frame->RefreshCalibrationStatus();
    EXPECT_TRUE(scope.IsCalibrated());
    EXPECT_EQ(Status(5), "Cal");
}

TEST_F(CommandsTest, LoopAndGuideGuards) {
    Command(BUTTON_LOOP);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Please connect to a camera first");
    EXPECT_EQ(messages[0].title, "Info");
    EXPECT_TRUE(LogHas("->Camera not connected"));

    // Even a refused guide command leaves an entry in guider.resets, here with false. The second
    // refusal below brings the count to two.
    Command(BUTTON_GUIDE);
    EXPECT_TRUE(LogHas("->pMount == NULL"));
    ASSERT_EQ(guider.resets.size(), 1u);
    EXPECT_FALSE(guider.resets[0]);

    ConnectAll();
    guider.state = GuiderControl::STATE_LOOKING;
    frame->GuideCommand(false);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].text, "Please select a guide star before attempting to guide");
    EXPECT_EQ(messages[1].title, "Message");
    EXPECT_TRUE(LogHas("->Unable to guide with state < STATE_SELECTED"));
    EXPECT_EQ(guider.resets.size(), 2u);

    frame->CaptureActive = true;
    Command(BUTTON_LOOP);
    EXPECT_TRUE(LogHas("->cannot start looping when capture active"));
    Command(BUTTON_GEAR);
    EXPECT_TRUE(LogHas("->OnSelectGear called while CaptureActive"));
    frame->CaptureActive = false;
}

TEST_F(CommandsTest, DarksWarningAndItsDontShowButton) {
    ConnectAll();
    guider.state = GuiderControl::STATE_SELECTED;
    frame->GuideCommand(false);
    EXPECT_TRUE(AlertText().StartsWith("For best results, use a Dark Library or a Bad-pixel Map"));
    wxWindow* button = frame->m_infoBar->FindWindow(BUTTON_ALERT_ACTION);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetLabel(), "Don't show\nthis again");
    // The press is handed to the button's own handler with the button as its source, as a real
    // click would be, and is handled from there.
    wxCommandEvent press(wxEVT_BUTTON, BUTTON_ALERT_ACTION);
    press.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(press);
    // The key contains the profile id, so silencing the warning holds for the current profile and
    // not for others.
    const wxString key = wxString::Format("/Confirm/%d/DarksWarningEnabled", pAppConfig->CurrentProfileId());
    EXPECT_EQ(frame->DarksWarningKey(), key);
    EXPECT_TRUE(pAppConfig->GlobalBranch.ContainsKey(key));
    EXPECT_FALSE(pAppConfig->GlobalBranch.GetBoolean(key, true));
    PumpUntil([this] { return !frame->m_infoBar->IsShown(); }, 1000);
    frame->GuideCommand(false);
    EXPECT_EQ(AlertText(), wxString());

    // With a dark in use no warning is due either.
    pAppConfig->GlobalBranch.PutBoolean(key, true);
    // The warning has just been switched on again, so only the dark picked here can account for
    // the silence.
    camera.StoreDarkFrame(MakeDark(1000, 16, 12));
    camera.PickDarkFrame(1000);
    frame->GuideCommand(false);
    EXPECT_EQ(AlertText(), wxString());
}

TEST_F(CommandsTest, ShiftGuideAsksOnlyWhenSomethingIsCalibrated) {
    ConnectAll();
    guider.state = GuiderControl::STATE_SELECTED;
    int asked = 0;
    int answer = wxID_CANCEL;
    // The hook answers in place of the modal dialog. It reads answer by reference, so the test can
    // change the reply between commands: Cancel keeps the calibration, OK clears it.
    ConfirmDialog::SetModalHook([&](ConfirmDialog&) {
        asked++;
        return answer;
    });
    frame->GuideCommand(true);
    EXPECT_EQ(asked, 0);
    scope.Calibrate(0.0, 1.57, 0.005, 0.005);
    frame->GuideCommand(true);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(scope.IsCalibrated());
    answer = wxID_OK;
    frame->GuideCommand(true);
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(scope.IsCalibrated());
}

TEST_F(CommandsTest, BadPixelMapUnloadsTheDarks) {
    ConnectAll();
    for (int ms : {100, 1000}) camera.StoreDarkFrame(MakeDark(ms, 16, 12));
    // The darks are written to the library and then dropped from the camera, so the two frames
    // found after the command must have come from the file. WriteDarkLibraryFrom returns true on
    // failure, hence ASSERT_FALSE.
    ASSERT_FALSE(WriteDarkLibraryFrom(&camera, frame->DarkLibraryFileName(pAppConfig->CurrentProfileId()), ""));
    camera.DropAllDarks();
    Command(MENU_USE_DARKS, true);
    EXPECT_EQ(camera.DarkFrames.size(), 2u);
    EXPECT_NE(camera.CurrentDark, nullptr);
    EXPECT_TRUE(frame->darks_menu->IsChecked(MENU_USE_DARKS));
    EXPECT_EQ(Status(0), "Darks loaded");
    EXPECT_TRUE(pAppConfig->ProfileBranch.GetBoolean("/camera/AutoLoadDarks", false));

    DefectMap map;
    map.push_back(wxPoint(3, 4));
    ASSERT_FALSE(map.Save(wxArrayString()));
    // Darks and defect map exclude each other: loading one unloads the other and clears its tick,
    // in both directions.
    Command(MENU_USE_DEFECT_MAP, true);
    EXPECT_TRUE(LogHas("Status Line 0: Dark library unloaded"));
    EXPECT_TRUE(camera.DarkFrames.empty());
    EXPECT_NE(camera.CurrentDefects, nullptr);
    EXPECT_FALSE(frame->darks_menu->IsChecked(MENU_USE_DARKS));
    EXPECT_TRUE(frame->darks_menu->IsChecked(MENU_USE_DEFECT_MAP));
    EXPECT_EQ(Status(0), "Defect map loaded");

    Command(MENU_USE_DARKS, true);
    EXPECT_EQ(camera.CurrentDefects, nullptr);
    EXPECT_EQ(Status(0), "Darks loaded");
    EXPECT_FALSE(frame->darks_menu->IsChecked(MENU_USE_DEFECT_MAP));

    // Without a camera neither switch does anything but say so.
    camera.Disconnect();
    Command(MENU_USE_DEFECT_MAP, true);
    EXPECT_EQ(AlertText(), "You must connect a camera before loading a bad-pixel map");
    EXPECT_FALSE(frame->darks_menu->IsChecked(MENU_USE_DEFECT_MAP));
}

TEST_F(CommandsTest, DarksMenuFollowsTheStoredFiles) {
    ConnectAll();
    frame->RefreshDarksMenu();
    EXPECT_FALSE(frame->darks_menu->IsEnabled(MENU_USE_DARKS));
    EXPECT_FALSE(frame->darks_menu->IsEnabled(MENU_USE_DEFECT_MAP));

    // An 8 x 6 dark does not fit the 16 x 12 camera. The item is ticked by hand first, so that the
    // refresh has a tick to remove as well as an item to disable.
    camera.StoreDarkFrame(MakeDark(500, 8, 6));
    ASSERT_FALSE(WriteDarkLibraryFrom(&camera, frame->DarkLibraryFileName(pAppConfig->CurrentProfileId()), ""));
    frame->darks_menu->Check(MENU_USE_DARKS, true);
    frame->RefreshDarksMenu();
    EXPECT_FALSE(frame->darks_menu->IsEnabled(MENU_USE_DARKS));
    EXPECT_FALSE(frame->darks_menu->IsChecked(MENU_USE_DARKS));
    EXPECT_EQ(AlertText(), "Dark library does not match the camera in this profile - it needs to be rebuilt.");

    // With the camera changed to 8 x 6 the same file matches, and the item becomes available
    // without a rebuild.
    camera.FullSize = wxSize(8, 6);
    frame->RefreshDarksMenu();
    EXPECT_TRUE(frame->darks_menu->IsEnabled(MENU_USE_DARKS));

    frame->RemoveDarkFiles(pAppConfig->CurrentProfileId());
    EXPECT_FALSE(wxFileExists(frame->DarkLibraryFileName(pAppConfig->CurrentProfileId())));
    EXPECT_TRUE(LogHas("Removing dark library file: "));
    EXPECT_EQ(frame->DarksDefectsFolder(), wxFileName(frame->UserFilesFolder(), "darks_defects").GetFullPath());
}

TEST_F(CommandsTest, PanesDockAndCloseWithTheirItems) {
    Command(MENU_GRAPH, true);
    // A reference into the manager's own pane data, so later checks see the current state without
    // another lookup.
    wxAuiPaneInfo& graph = frame->m_mgr.GetPane("GraphLog");
    EXPECT_TRUE(graph.IsShown());
    EXPECT_EQ(graph.dock_direction, wxAUI_DOCK_BOTTOM);
    // The docking's minimum sizes, raised to what each pane's content needs;
    // the right-hand column lies outside the bottom row.
    const wxSize graphContent = frame->pGraphLog->GetSizer()->CalcMin();
    // The larger height wins: content 200 high gives 240, content 300 high gives 300. The width
    // comes from the content alone.
    EXPECT_EQ(graph.min_size, wxSize(graphContent.x, std::max(240, graphContent.y)));
    Command(MENU_TARGET, true);
    wxAuiPaneInfo& target = frame->m_mgr.GetPane("Target");
    EXPECT_EQ(target.dock_direction, wxAUI_DOCK_RIGHT);
    EXPECT_GT(target.dock_layer, graph.dock_layer);
    const wxSize targetContent = frame->pTarget->GetSizer()->CalcMin();
    EXPECT_EQ(target.min_size, wxSize(std::max(293, targetContent.x), std::max(208, targetContent.y)));
    Command(MENU_TARGET, false);
    EXPECT_FALSE(target.IsShown());

    // Ticked explicitly so that the close event, built here as the manager would send it for a
    // pane's close button, has a tick to clear.
    frame->view_menu->Check(MENU_GRAPH, true);
    wxAuiManagerEvent close(wxEVT_AUI_PANE_CLOSE);
    close.SetManager(&frame->m_mgr);
    close.SetPane(&graph);
    frame->ProcessWindowEvent(close);
    EXPECT_FALSE(frame->view_menu->IsChecked(MENU_GRAPH));

    Command(wxID_HELP_PROCEDURES);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "Instructions");
    EXPECT_TRUE(messages[0].text.StartsWith("Welcome to VEZ2 (Vezzo, Gen2) Guiding\n\n"));
}

// The camera starts out set but not connected. Mode 1 then opens nothing, while mode 2 opens the
// settings; once connected, mode 2 no longer does and mode 3 does. The running counts are 0, 1, 1
// and 2.
TEST_F(CommandsTest, CameraSettingsButtonFollowsTheDialogMode) {
    pCamera = &camera;
    wxCommandEvent press(wxEVT_BUTTON, BUTTON_CAM_PROPERTIES);
    camera.PropertyDialogMode = 1;
    frame->ProcessWindowEvent(press);
    EXPECT_EQ(camera.settingsOpened, 0);
    camera.PropertyDialogMode = 2;
    frame->ProcessWindowEvent(press);
    EXPECT_EQ(camera.settingsOpened, 1);
    camera.Connect();
    frame->ProcessWindowEvent(press);
    EXPECT_EQ(camera.settingsOpened, 1);
    camera.PropertyDialogMode = 3;
    frame->ProcessWindowEvent(press);
    EXPECT_EQ(camera.settingsOpened, 2);
}

TEST_F(CommandsTest, LoopStartsTheCaptureLoopAndStopEndsIt) {
    ConnectAll();
    Command(BUTTON_LOOP);
    EXPECT_TRUE(frame->CaptureActive);
    EXPECT_FALSE(ToolEnabled(BUTTON_GEAR));
    EXPECT_FALSE(ToolEnabled(BUTTON_LOOP));
    Command(BUTTON_STOP);
    // Stop only asks the loop to end; CaptureActive falls later, while events are pumped, and the
    // tools must be enabled again by then.
    EXPECT_TRUE(PumpUntil([this] { return !frame->CaptureActive; }, 3000));
    EXPECT_TRUE(ToolEnabled(BUTTON_GEAR));
    EXPECT_TRUE(ToolEnabled(BUTTON_LOOP));
}

TEST_F(CommandsTest, BookmarkKeysReachTheGuiderButNotFromTextFields) {
    Guider* guider = frame->pGuider;
    ASSERT_NE(guider, nullptr);
    wxTextCtrl* text = new wxTextCtrl(frame->m_mainPanel, wxID_ANY);
    // Builds a B key press with a chosen source, because the frame decides by the source whether
    // the key is a shortcut or typing. Plain B toggles the bookmarks, but neither B from the text
    // field nor Ctrl+Shift+B does.
    auto key = [&](wxObject* source, bool ctrl, bool shift) {
        wxKeyEvent evt(wxEVT_CHAR_HOOK);
        evt.m_keyCode = 'B';
        evt.m_controlDown = ctrl;
        evt.m_shiftDown = shift;
        evt.SetEventObject(source);
        frame->ProcessWindowEvent(evt);
    };
    ASSERT_TRUE(guider->BookmarksShown());
    key(frame, false, false);
    EXPECT_FALSE(guider->BookmarksShown());
    EXPECT_FALSE(frame->bookmarks_menu->IsChecked(MENU_BOOKMARKS_SHOW));
    key(text, false, false);
    EXPECT_FALSE(guider->BookmarksShown());
    key(frame, true, true);
    EXPECT_FALSE(guider->BookmarksShown());
    Command(MENU_BOOKMARKS_SHOW, true);
    EXPECT_TRUE(guider->BookmarksShown());

    // Typing in a watched text field takes the one-key accelerators away until it loses the focus.
    frame->WatchTextFocus(text);
    // The focus events are made by hand, so the test does not depend on the window manager
    // granting real focus.
    wxFocusEvent in(wxEVT_SET_FOCUS, text->GetId());
    in.SetEventObject(text);
    text->ProcessWindowEvent(in);
    EXPECT_EQ(frame->m_showBookmarksMenuItem->GetAccel(), nullptr);
    wxFocusEvent out(wxEVT_KILL_FOCUS, text->GetId());
    out.SetEventObject(text);
    text->ProcessWindowEvent(out);
    // GetAccel returns a newly allocated entry that belongs to the caller, hence the delete at the
    // end.
    wxAcceleratorEntry* accel = frame->m_showBookmarksMenuItem->GetAccel();
    ASSERT_NE(accel, nullptr);
    EXPECT_EQ(accel->GetKeyCode(), 'b');
    delete accel;
}

TEST_F(CommandsTest, OverlayItemsChooseTheGuidersOverlay) {
    Guider* guider = frame->pGuider;
    ASSERT_NE(guider, nullptr);
    wxCommandEvent pick(wxEVT_MENU, MENU_OVERLAY_COARSE_GRID);
    frame->ProcessWindowEvent(pick);
    // The overlay mode is the item's distance from MENU_OVERLAY_NONE, so the menu ids must keep
    // the order of the modes without gaps.
    EXPECT_EQ(guider->GetOverlayMode(), MENU_OVERLAY_COARSE_GRID - MENU_OVERLAY_NONE);
    wxCommandEvent none(wxEVT_MENU, MENU_OVERLAY_NONE);
    frame->ProcessWindowEvent(none);
    EXPECT_EQ(guider->GetOverlayMode(), 0);
}

TEST_F(CommandsTest, AboutCommandShowsTheAboutBox) {
    wxString title;
    // The hook replaces the modal display and copies the title while the dialog exists. It refers
    // to a local variable and TearDown does not remove it, so it is reset right after the command.
    AboutDialog::SetModalHook([&](AboutDialog& dlg) {
        title = dlg.GetTitle();
        EXPECT_EQ(dlg.GetParent(), frame);
        return wxID_OK;
    });
    Command(wxID_ABOUT);
    AboutDialog::SetModalHook(nullptr);
    EXPECT_EQ(title, "About VEZ2 Guiding");
}
