/*
 * Runs the real main window inside the wxWidgets event loop and checks its layout, saved settings,
 * closing, status texts, alerts and translations. SetUp opens a configuration store, CreateFrame
 * builds a window from it, and CloseFrame pumps events until no top-level window is left. Settings
 * must therefore be in pAppConfig before CreateFrame, and what the window saves is read back after
 * CloseFrame. The tests share process-wide state such as pFrame, pAppConfig, pCamera, the
 * translations and the registered event server. Worker threads reach the window through
 * Services(), and the GUI thread has to pump before their effect shows.
 */
#include <atomic>
#include <thread>
#include <unistd.h>
#include <gtest/gtest.h>
#include <wx/aui/auibar.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/infobar.h>
#include <wx/menu.h>
#include <wx/slider.h>
#include <wx/socket.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/tokenzr.h>
#include <wx/translation.h>
#include <wx/uiaction.h>

#include "app/app_startup.h"
#include "app/graph.h"
#include "app/graph_history.h"
#include "app/myframe.h"
#include "guiding/guider.h"
#include "cameras/cam_simulator.h"
#include "cameras/camera.h"
#include "core/configuration.h"
#include "core/event_server_interface.h"
#include "core/guidinglog.h"
#include "dialogs/confirm_dialog.h"
#include "mount/guide_step_info.h"
#include "server/event_messages.h"
#include "server/event_server.h"
#include "support/free_instance.h"
#include "support/test_env.h"
#include "support/test_mount.h"
#include "support/wx_test_util.h"
#include "version.h"

namespace {

using vez::test::PumpUntil;

// Takes the event server's place and keeps the alerts it is handed. The messages pile up in order,
// while lastFlags holds just the latest alert's flags. It lives on a test's stack, so it has to be
// unregistered before the test returns.
class AlertRecorder : public EventServerInterface {
public:
    void EmitAlert(const wxString& message, int flags) override {
        messages.push_back(message);
        lastFlags = flags;
    }
    std::vector<wxString> messages;
    int lastFlags = 0;
};

class MyFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        vez::test::StartDebugLog();
        // Instance 1 matches the default of CreateFrame. A test that runs another instance calls
        // OpenStore again with that number first.
        OpenStore(1);
    }
    void TearDown() override {
        CloseFrame();
        // A window left open here would stay in wxTopLevelWindows and disturb the next test, whose
        // waits look at the same list.
        EXPECT_TRUE(wxTopLevelWindows.IsEmpty());
    }
    // Replaces the global store, so a pointer or reference into the old one is dead afterwards.
    // Call it while no window is open and before CreateFrame, because the window takes its
    // settings from pAppConfig as it starts.
    void OpenStore(int instance) {
        delete pAppConfig;
        pAppConfig = new AppConfig("VEZGuidingV2", instance);
        pAppConfig->SetupCurrentProfile();
        // Most tests need no listening server.
        pAppConfig->GlobalBranch.PutBoolean("/ServerMode", false);
    }
    // Builds the window into the global pFrame and pumps for at most 2 seconds until it is on
    // screen. The result of the wait is not checked, so a slow display lets the test carry on. The
    // window is destroyed by closing it, so callers must not delete the returned pointer.
    MyFrame* CreateFrame(int instance = 1) {
        pFrame = new MyFrame(instance, nullptr);
        pFrame->Show(true);
        PumpUntil([] { return pFrame->IsShownOnScreen(); }, 2000);
        return pFrame;
    }
    void CloseFrame() {
        // Close(true) cannot be vetoed, so no exit question can hold it up. With pFrame already
        // null the step is skipped, which lets TearDown run after a test that closed the window
        // itself.
        if (pFrame) pFrame->Close(true);
        // wxWidgets deletes a closed frame later, from the event loop, so the window is really
        // gone only after pumping.
        PumpUntil([] { return wxTopLevelWindows.IsEmpty(); }, 3000);
    }
    wxString Status(int field) { return pFrame->GetStatusBar()->GetStatusText(field); }
    // Shows each text in its fixed field in turn and expects it drawn whole:
    // not cut with an ellipsis, and the field's inside (less the size grip in
    // the last field) at least as wide as the text.
    void ExpectFixedFieldsShowWhole(const std::vector<std::pair<int, wxString>>& texts) {
        wxStatusBar* sb = pFrame->GetStatusBar();
        // The size grip is taken as a square a little lower than the bar: a client height of 24
        // gives 22 pixels. It is subtracted for field 5 alone, the last of the six.
        const int grip = sb->GetClientSize().y - 2;
        for (const auto& [field, text] : texts) {
            sb->SetStatusText(text, field);
            // Refresh and Update force a repaint now, because the ellipsis flag tested below is
            // settled when the field is drawn and not when its text is set.
            sb->Refresh();
            sb->Update();
            vez::test::PumpFor(20);
            EXPECT_FALSE(sb->GetField(field).IsEllipsized()) << text << " in field " << field;
            wxRect rect;
            ASSERT_TRUE(sb->GetFieldRect(field, rect));
            int w = 0, h = 0;
            sb->GetTextExtent(text, &w, &h);
            EXPECT_GE(rect.width - (field == 5 ? grip : 0), w) << text << " in field " << field;
        }
    }
    // Looks the button up by id inside the info bar and gives null when the current alert has no
    // such button, which tests use to prove its absence.
    wxWindow* AlertButton(int id) { return pFrame->m_infoBar->FindWindow(id); }
    // Sends the click straight to the button's handler, so it has taken effect on return and needs
    // no pointer or focus. A missing button fails the test, but the ASSERT leaves only this helper
    // and the calling test goes on.
    void Press(int id) {
        wxWindow* button = AlertButton(id);
        ASSERT_NE(button, nullptr);
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(event);
    }
    // The alert's text is taken from the first static text among the info bar's children; with
    // none the result is an empty string.
    wxString AlertText() {
        for (wxWindow* child : pFrame->m_infoBar->GetChildren())
            if (wxStaticText* text = wxDynamicCast(child, wxStaticText)) return text->GetLabel();
        return wxString();
    }
};

}  // namespace

TEST_F(MyFrameTest, FirstRunLayout) {
    MyFrame* frame = CreateFrame();
    // While it exists, the window itself is the object behind Services(). The last check of this
    // test shows that this link ends with the window.
    EXPECT_EQ(&Services(), static_cast<AppServices*>(frame));
    EXPECT_EQ(frame->GetSize(), wxSize(800, 600));
    EXPECT_EQ(frame->GetName(), "frame");

    wxAuiPaneInfo& toolbar = frame->m_mgr.GetPane("MainToolBar");
    ASSERT_TRUE(toolbar.IsOk());
    EXPECT_TRUE(toolbar.IsShown());
    EXPECT_TRUE(toolbar.IsToolbar());
    EXPECT_EQ(toolbar.dock_direction, wxAUI_DOCK_BOTTOM);
    EXPECT_EQ(toolbar.dock_layer, 10);
    EXPECT_TRUE(frame->m_mgr.GetPane("Guider").IsShown());
    EXPECT_EQ(frame->m_mgr.GetPane("Guider").dock_direction, wxAUI_DOCK_CENTER);
    EXPECT_TRUE(frame->view_menu->IsChecked(MENU_TOOLBAR));

    // Each row ties a pane's internal name to its caption and its View menu item. A hidden pane
    // and an unchecked item have to agree.
    const struct {
        const char* name;
        const char* caption;
        int item;
    } panes[] = {{"GraphLog", "History", MENU_GRAPH},
                 {"Stats", "Guide Stats", MENU_STATS},
                 {"AOPosition", "AO Position", MENU_AO_GRAPH},
                 {"Profile", "Star Profile", MENU_STARPROFILE},
                 {"Target", "Target", MENU_TARGET}};
    for (const auto& p : panes) {
        wxAuiPaneInfo& info = frame->m_mgr.GetPane(p.name);
        ASSERT_TRUE(info.IsOk()) << p.name;
        EXPECT_FALSE(info.IsShown()) << p.name;
        EXPECT_EQ(info.caption, p.caption);
        EXPECT_FALSE(frame->view_menu->IsChecked(p.item)) << p.name;
    }
    EXPECT_FALSE(frame->tools_menu->IsChecked(MENU_SERVER));
    EXPECT_TRUE(frame->tools_menu->IsChecked(MENU_DEBUG_LOG));
    EXPECT_FALSE(frame->tools_menu->IsChecked(MENU_GUIDE_LOG));
    EXPECT_TRUE(frame->bookmarks_menu->IsChecked(MENU_BOOKMARKS_SHOW));
    // No help book beside the test program: reported once as an alert, the window goes on.
    std::string log = vez::test::DebugLogText();
    size_t first = log.find("Alert: Could not find help file: " + frame->HelpFilePath().utf8_string());
    EXPECT_NE(first, std::string::npos);
    // Searching again from one past the first hit would find a second report. Had the first search
    // failed, npos + 1 wraps to 0 and the whole log is searched.
    EXPECT_EQ(log.find("Alert: Could not find help file", first + 1), std::string::npos);

    CloseFrame();
    EXPECT_EQ(pFrame, nullptr);
    EXPECT_NE(&Services(), static_cast<AppServices*>(frame));
}

namespace {
// A child that notes what it sees of the main window as the frame destroys it.
class Witness : public wxWindow {
public:
    Witness(wxWindow* parent, MyFrame** seen) : wxWindow(parent, wxID_ANY), m_seen(seen) {}
    // Runs while the parent window is destroying its children. A frame that cleared pFrame or
    // withdrew from Services() only after that point would be caught here.
    ~Witness() override {
        *m_seen = pFrame;
        servicesWereTheFrame = &Services() == static_cast<AppServices*>(wxDynamicCast(GetParent(), MyFrame));
    }
    static bool servicesWereTheFrame;

private:
    // Points at a local variable of the test, which therefore has to outlive the frame.
    MyFrame** m_seen;
};
// Static because the witness is gone by the time the test reads it. It starts as true so that a
// destructor that never ran would fail the test.
bool Witness::servicesWereTheFrame = true;
}  // namespace

TEST_F(MyFrameTest, TheFrameIsUnreachableWhileItIsDestroyed) {
    MyFrame* frame = CreateFrame();
    // Starts as the live frame for the same reason: only the witness's destructor can turn it into
    // null.
    MyFrame* seen = frame;
    // The parent owns its child windows, so the witness is deleted along with the frame and never
    // by the test.
    new Witness(frame, &seen);
    std::atomic<bool> ran{false};
    std::thread worker([&] { EXPECT_TRUE(Services().QueueOnGuiThread([&] { ran = true; })); });
    // The GUI thread waits here without pumping. The join can finish only because QueueOnGuiThread
    // returns before the queued function has run; a call that waited for it would hang both
    // threads.
    worker.join();
    EXPECT_TRUE(PumpUntil([&] { return ran.load(); }, 2000));
    EXPECT_TRUE(Services().HasMainWindow());
    CloseFrame();
    EXPECT_EQ(seen, nullptr);
    EXPECT_FALSE(Witness::servicesWereTheFrame);
    EXPECT_FALSE(Services().HasMainWindow());
    // With no main window left there is nothing to run the function on, and the caller learns this
    // from the false result.
    EXPECT_FALSE(Services().QueueOnGuiThread([] {}));
}

TEST_F(MyFrameTest, MenusToolbarAndStatusBar) {
    MyFrame* frame = CreateFrame();
    const char* titles[] = {"&File", "&Tools", "&View", "&Darks", "&Bookmarks", "&Help"};
    ASSERT_EQ(frame->Menubar->GetMenuCount(), 6u);
    for (size_t i = 0; i < 6; i++) EXPECT_EQ(frame->Menubar->GetMenuLabel(i), titles[i]);
    wxMenu* file = frame->Menubar->GetMenu(0);
    EXPECT_TRUE(file->FindItemByPosition(0)->IsSeparator());
    EXPECT_EQ(file->FindItemByPosition(1)->GetId(), wxID_SAVE);
    EXPECT_EQ(frame->Menubar->GetHelpString(wxID_ABOUT), "About VEZ2 Guiding");
    EXPECT_EQ(frame->Menubar->FindItem(MENU_CAL_CLEAR)->GetItemLabelText(), "Clear Calibration Data...");
    EXPECT_TRUE(frame->Menubar->FindItem(MENU_OVERLAY_NONE)->IsRadio());
    EXPECT_EQ(frame->Menubar->FindItem(MENU_OVERLAY_EXTRA), nullptr);

    ASSERT_EQ(frame->Dur_Choice->GetCount(), 22u);
    EXPECT_EQ(frame->Dur_Choice->GetString(0), "Auto");
    EXPECT_EQ(frame->Dur_Choice->GetString(1), "0.01 s");
    EXPECT_EQ(frame->Dur_Choice->GetString(20), "10 s");
    EXPECT_EQ(frame->Dur_Choice->GetString(21), "15.0 s");
    EXPECT_EQ(frame->Dur_Choice->GetValue(), "1.0 s");
    EXPECT_EQ(frame->Gamma_Slider->GetValue(), 100);
    EXPECT_EQ(frame->Gamma_Slider->GetMin(), 10);
    EXPECT_EQ(frame->Gamma_Slider->GetMax(), 300);

    wxAuiToolBar* tb = frame->MainToolbar;
    EXPECT_FALSE(tb->GetToolEnabled(BUTTON_LOOP));
    EXPECT_FALSE(tb->GetToolEnabled(BUTTON_GUIDE));
    EXPECT_TRUE(tb->GetToolEnabled(BUTTON_GEAR));
    EXPECT_TRUE(tb->GetToolEnabled(BUTTON_STOP));
    EXPECT_TRUE(tb->GetToolEnabled(BUTTON_ADVANCED));
    EXPECT_FALSE(frame->Cam_Button->IsEnabled());
    EXPECT_EQ(frame->Cam_Button->GetLabel(), "Cam Dialog");
    EXPECT_EQ(tb->GetToolShortHelp(BUTTON_STOP), "Abort the current action");
    // The expected tools from left to right. An entry of -1 still counts towards the 10 tools, but
    // its id is not compared.
    const int order[] = {BUTTON_GEAR,     BUTTON_LOOP, BUTTON_GUIDE, BUTTON_STOP,     -1,
                         BUTTON_DURATION, CTRL_GAMMA,  -1,           BUTTON_ADVANCED, BUTTON_CAM_PROPERTIES};
    ASSERT_EQ(tb->GetToolCount(), WXSIZEOF(order));
    for (size_t i = 0; i < WXSIZEOF(order); i++) {
        if (order[i] > 0) {
            EXPECT_EQ(tb->FindToolByIndex(i)->GetId(), order[i]) << i;
        }
    }

    wxStatusBar* sb = frame->GetStatusBar();
    ASSERT_EQ(sb->GetFieldsCount(), 6);
    EXPECT_EQ(sb->GetName(), "status_line");
    // wxStatusBar reads negative widths as shares of the space left by the fixed fields. With -3
    // and -5, a remainder of 800 pixels is split into 300 and 500.
    EXPECT_EQ(sb->GetStatusWidth(0), -3);
    EXPECT_EQ(sb->GetStatusWidth(1), -5);
    int w = 0, h = 0;
    sb->GetTextExtent("Camera", &w, &h);
    // A fixed field is its text's width plus 20 %, in whole pixels: a text 47 wide gives 5640 /
    // 100 = 56. Both sides have to round in the same way.
    EXPECT_EQ(sb->GetStatusWidth(2), w * 120 / 100);
}

TEST_F(MyFrameTest, ProfileSettingsReachTheToolbarAndSummaries) {
    // Both values lie outside what the window accepts and must be stored before it is built. Gamma
    // 5 is raised to the slider's minimum of 10, which gives a stretch of 0.10, and method 3 falls
    // back to 0.
    pAppConfig->ProfileBranch.PutInt("/Gamma", 5);
    pAppConfig->ProfileBranch.PutInt("/NoiseReductionMethod", 3);
    MyFrame* frame = CreateFrame();
    EXPECT_EQ(frame->Gamma_Slider->GetValue(), 10);
    EXPECT_DOUBLE_EQ(frame->Stretch(), 0.10);
    EXPECT_EQ(frame->NoiseReductionMethod(), 0);
    // The replacement is also written back, so the unusable value does not return at the next
    // start.
    EXPECT_EQ(pAppConfig->ProfileBranch.GetInt("/NoiseReductionMethod", -1), 0);
    EXPECT_EQ(Services().SettingsSummaryText(),
              "Dither = both axes, Dither scale = 1.000, Image noise reduction = none, Guide-frame time lapse = 0, "
              "Server disabled\nPixel scale = unspecified, Focal length = unspecified\n");  // the fixture's choice
    EXPECT_EQ(Services().ExposureSummaryText(), "1000 ms");
    EXPECT_EQ(frame->CameraArcsecPerPixel(), 1.0);
    EXPECT_FALSE(Services().HasCamera());

    // With a camera the summaries name it.
    Camera_SimClass camera;
    // The global only borrows this stack object, so it has to be null again before the camera goes
    // out of scope and before the window is closed.
    pCamera = &camera;
    EXPECT_TRUE(Services().HasCamera());
    EXPECT_EQ(Services().CameraName(), camera.CameraName);
    EXPECT_EQ(Services().CameraSettingsSummary(), camera.SettingsSummary());
    EXPECT_EQ(frame->CameraArcsecPerPixel(), 1.0);  // no focal length yet
    frame->SetFocalLengthMm(900);
    // Arc-seconds per pixel are 206.265 times the pixel size in micrometres over the focal length
    // in millimetres. A 4.5 micrometre pixel at 900 mm would give about 1.03. Without a pixel size
    // there is no scale to compare, hence the condition below.
    double scale = 206.265 * camera.GetSensorPixelSize() / 900;
    if (camera.GetSensorPixelSize() > 0) {
        EXPECT_NEAR(frame->CameraArcsecPerPixel(), scale, 1e-12);
        EXPECT_EQ(Services().PixelScaleSummaryText(),
                  wxString::Format("Pixel scale = %.2f arc-sec/px, Focal length = 900 mm", scale));
    }
    pCamera = nullptr;

    // A duration of -1 stands for Auto. A value missing from the list, such as 12345, is refused
    // and leaves the selection alone, while 2500 is found and stored as the text "2.5 s".
    EXPECT_TRUE(frame->SelectExposureDuration(-1));
    EXPECT_EQ(frame->Dur_Choice->GetValue(), "Auto");
    EXPECT_TRUE(frame->AutoExposureSettings().enabled);
    EXPECT_FALSE(frame->SelectExposureDuration(12345));
    EXPECT_EQ(frame->Dur_Choice->GetValue(), "Auto");
    EXPECT_TRUE(frame->SelectExposureDuration(2500));
    EXPECT_EQ(frame->ExposureDuration(), 2500);
    EXPECT_EQ(pAppConfig->ProfileBranch.GetString("/ExposureDuration", ""), "2.5 s");
}

TEST_F(MyFrameTest, HistoryLengthsOfADamagedStoreAreHeld) {
    // Both stored lengths are a billion entries. The window has to open all the same, with each
    // length cut to its upper bound, and the reduced maximum has to replace the stored one.
    pAppConfig->GlobalBranch.PutInt("/graph/maxLength", 1000000000);
    pAppConfig->GlobalBranch.PutInt("/graph/minLength", 1000000000);
    MyFrame* frame = CreateFrame();
    EXPECT_TRUE(frame->IsShownOnScreen());
    ASSERT_NE(frame->pGraphLog, nullptr);
    const GraphHistory& history = frame->pGraphLog->History();
    EXPECT_EQ(history.History().Capacity(), GraphHistory::LongestLength);
    EXPECT_EQ(history.MinLength(), 10000u);
    EXPECT_EQ(pAppConfig->GlobalBranch.GetInt("/graph/maxLength", 0), 10000);
    EXPECT_NE(vez::test::DebugLogText().find("->minLength > 10000"), std::string::npos);
}

TEST_F(MyFrameTest, TitleNamesInstanceAndProfile) {
    OpenStore(2);
    // Names the profile that is current in the newly opened store, so that the end of the title is
    // known.
    pAppConfig->GlobalBranch.PutString(wxString::Format("/profile/%d/name", pAppConfig->CurrentProfileId()), "Default");
    MyFrame* frame = CreateFrame(2);
    EXPECT_EQ(frame->GetTitle(), wxString("VEZ2 Guiding(#2) ") + VEZ_VERSION + " - Default");
    EXPECT_EQ(Services().InstanceNumber(), 2);
}

TEST_F(MyFrameTest, GeometryAndLayoutAreKeptBetweenRuns) {
    MyFrame* frame = CreateFrame();
    // This pane is hidden on a first run, so finding it shown in the second window proves that the
    // saved layout was used.
    frame->m_mgr.GetPane("Stats").Show();
    frame->m_mgr.Update();
    CloseFrame();
    // The geometry is five numbers separated by semicolons, the second and third being width and
    // height. The test later stores 1024 and 768 there and expects the next window to have that
    // size.
    wxString geometry = pAppConfig->GlobalBranch.GetString("/geometry", "");
    EXPECT_TRUE(geometry.StartsWith("0;800;600;")) << geometry;
    EXPECT_EQ(wxSplit(geometry, ';').size(), 5u);

    // A perspective saved in another language gets the current captions.
    wxString perspective = pAppConfig->GlobalBranch.GetString("/perspective", "");
    perspective.Replace("caption=Guide Stats;", "caption=Statistik;");
    pAppConfig->GlobalBranch.PutString("/perspective", perspective);
    pAppConfig->GlobalBranch.PutString("/geometry", "0;1024;768;10;20");
    frame = CreateFrame();
    EXPECT_EQ(frame->GetSize(), wxSize(1024, 768));
    EXPECT_TRUE(frame->m_mgr.GetPane("Stats").IsShown());
    EXPECT_EQ(frame->m_mgr.GetPane("Stats").caption, "Guide Stats");
    EXPECT_TRUE(frame->view_menu->IsChecked(MENU_STATS));
    EXPECT_FALSE(frame->view_menu->IsChecked(MENU_GRAPH));
}

namespace {
// Answers the exit question in place of the modal loop and counts the questions.
class ExitQuestion {
public:
    ExitQuestion() { Answer(wxID_CANCEL, false); }
    // The hook holds a pointer to this object, so it must be removed before the object goes away.
    ~ExitQuestion() { ConfirmDialog::SetModalHook(nullptr); }
    // Replaces the previous answer but keeps the count, so asked runs on across several answers in
    // one test. The check box is set before the id is returned, as a user would tick it before
    // pressing a button.
    void Answer(int id, bool dontAskAgain) {
        ConfirmDialog::SetModalHook([this, id, dontAskAgain](ConfirmDialog& dlg) {
            asked++;
            dlg.dont_ask_again->SetValue(dontAskAgain);
            return id;
        });
    }
    int asked = 0;
};
}  // namespace

TEST_F(MyFrameTest, ServerModeStartsTheServersAndATakenPortIsReported) {
    // The port follows from the instance, 4399 plus its number, so instance 3 listens on 4402. A
    // free instance keeps the test clear of ports already in use.
    const int instance = vez::test::FreeInstance();
    OpenStore(instance);
    pAppConfig->GlobalBranch.PutBoolean("/ServerMode", true);
    MyFrame* frame = CreateFrame(instance);
    EXPECT_TRUE(frame->tools_menu->IsChecked(MENU_SERVER));
    EXPECT_EQ(Status(0), "Server started");
    EXPECT_TRUE(gEventServer.IsRunning());
    EXPECT_EQ(gEventServer.Port(), 4399 + instance);
    CloseFrame();
    // The server has to be stopped by now, otherwise the blocker below could not take the same
    // port.
    EXPECT_FALSE(gEventServer.IsRunning());

    // Another program holds the port: the window opens all the same.
    wxIPV4address addr;
    addr.Hostname("127.0.0.1");
    addr.Service(static_cast<unsigned short>(4399 + instance));
    wxSocketServer blocker(addr);
    ASSERT_TRUE(blocker.IsOk());
    frame = CreateFrame(instance);
    EXPECT_EQ(Status(0), "Server start failed");
    EXPECT_TRUE(frame->IsShown());
    CloseFrame();
}

TEST_F(MyFrameTest, ClosingWhileCapturingAsks) {
    ExitQuestion question;
    MyFrame* frame = CreateFrame();
    // Set by hand in place of a running capture; this is the state that makes a close ask first.
    // Close(false) then allows the answer to veto it.
    frame->CaptureActive = true;
    frame->Close(false);
    vez::test::PumpFor(50);
    EXPECT_EQ(question.asked, 1);
    ASSERT_EQ(pFrame, frame);  // declined: still open
    // A declined close must not have saved anything yet, so the geometry is still missing from the
    // store.
    EXPECT_FALSE(pAppConfig->GlobalBranch.ContainsKey("/geometry"));

    question.Answer(wxID_OK, true);
    frame->Close(false);
    EXPECT_TRUE(PumpUntil([] { return wxTopLevelWindows.IsEmpty(); }, 3000));
    EXPECT_EQ(question.asked, 2);
    EXPECT_TRUE(pAppConfig->GlobalBranch.GetBoolean("/Confirm/quit_when_looping_ok", false));

    // Once suppressed, the question answers itself.
    frame = CreateFrame();
    frame->CaptureActive = true;
    frame->Close(false);
    EXPECT_TRUE(PumpUntil([] { return wxTopLevelWindows.IsEmpty(); }, 3000));
    EXPECT_EQ(question.asked, 2);
}

TEST_F(MyFrameTest, ACloseThatCannotBeVetoedDoesNotAsk) {
    ExitQuestion question;
    MyFrame* frame = CreateFrame();
    frame->CaptureActive = true;
    frame->Close(true);
    EXPECT_TRUE(PumpUntil([] { return wxTopLevelWindows.IsEmpty(); }, 3000));
    EXPECT_EQ(question.asked, 0);
    // Skipping the question does not skip the saving: the geometry is written on a forced close
    // too.
    EXPECT_TRUE(pAppConfig->GlobalBranch.ContainsKey("/geometry"));
}

TEST_F(MyFrameTest, StatusTextFromTheGuiThreadAndFromAWorker) {
    CreateFrame();
    Services().SetStatusText("at once", 0);
    EXPECT_EQ(Status(0), "at once");

    std::thread worker([] { Services().SetStatusText("from a worker", 0); });
    // Joining before any pumping shows that the worker does not wait for the GUI thread. Its text
    // is still queued, which is why the old one is expected next.
    worker.join();
    EXPECT_EQ(Status(0), "at once");  // only the GUI thread sets it
    EXPECT_TRUE(PumpUntil([&] { return Status(0) == "from a worker"; }, 2000));
    EXPECT_NE(vez::test::DebugLogText().find("Status Line 0: from a worker"), std::string::npos);
}

TEST_F(MyFrameTest, TransientTextIsClearedAfterTheLatestOne) {
    CreateFrame();
    wxLongLong start = wxGetLocalTimeMillis();
    auto elapsed = [&] { return (wxGetLocalTimeMillis() - start).ToLong(); };
    for (int i = 0; i < 3; i++) {
        // Spaces the three texts about 0, 300 and 600 ms from the start, so that each replaces one
        // whose 2500 ms have not run out.
        PumpUntil([&] { return elapsed() >= 300 * i; }, 1000);
        pFrame->SetStatusText(wxString::Format("note %d", i), 1);
        // Right after the call the field still shows the previous note, since the new text arrives
        // only with pumping. On the first pass there is no previous note and two empty strings are
        // compared.
        EXPECT_EQ(i == 0 ? wxString() : Status(1), i == 0 ? wxString() : wxString::Format("note %d", i - 1));
        EXPECT_TRUE(PumpUntil([&] { return Status(1) == wxString::Format("note %d", i); }, 500));
    }
    // 2500 ms after the first text the last one still shows; it goes 2500 ms after itself.
    PumpUntil([&] { return elapsed() >= 2750; }, 3000);
    EXPECT_EQ(Status(1), "note 2");
    EXPECT_TRUE(PumpUntil([&] { return Status(1).empty(); }, 1000));
    // The last text was set at about 600 ms, so it should go at about 3100. The accepted range is
    // 3050 to 3700 ms, which leaves room for timer jitter and a busy machine.
    EXPECT_GE(elapsed(), 600 + 2500 - 50);
    EXPECT_LE(elapsed(), 600 + 2500 + 600);
}

TEST_F(MyFrameTest, AlertFromAWorkerWithButtons) {
    AlertRecorder recorder;
    RegisterEventServer(&recorder);
    CreateFrame();
    recorder.messages.clear();  // the start-up's own alerts (no help book beside the test)
    std::atomic<int> calls{0};
    std::atomic<long> seen{0};
    // Captures locals by reference, so the alert must not be able to call it after this test has
    // ended. The counters are atomic, so it would count correctly from whichever thread runs it.
    auto callback = [&](long arg) {
        calls++;
        seen = arg;
    };
    std::thread worker(
        [&] { Services().ShowAlertWithButton("Camera lost", "Reconnect", callback, 42, wxICON_WARNING); });
    worker.join();
    ASSERT_TRUE(PumpUntil([&] { return pFrame->m_infoBar->IsShown(); }, 2000));
    EXPECT_EQ(AlertText(), "Camera lost");
    ASSERT_NE(AlertButton(BUTTON_ALERT_ACTION), nullptr);
    EXPECT_EQ(AlertButton(BUTTON_ALERT_ACTION)->GetLabel(), "Reconnect");
    EXPECT_EQ(AlertButton(BUTTON_ALERT_CLOSE)->GetLabel(), "Close");
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0], "Camera lost");
    EXPECT_EQ(recorder.lastFlags, wxICON_WARNING);

    Press(BUTTON_ALERT_CLOSE);
    EXPECT_TRUE(PumpUntil([&] { return !pFrame->m_infoBar->IsShown(); }, 2000));
    // Closing the alert only hides it; the callback belongs to the action button.
    EXPECT_EQ(calls, 0);

    // Two alerts in a row: only the second one's callback can be triggered.
    pFrame->ShowAlertWithButton(
        "first", "One", [&](long) { calls += 100; }, 1, wxICON_WARNING);
    pFrame->ShowAlertWithButton("second", "Two", callback, 7, wxICON_ERROR);
    EXPECT_EQ(AlertText(), "second");
    Press(BUTTON_ALERT_ACTION);
    // The first alert's callback would have added 100, so a count of 1 proves that just the second
    // one ran, and 7 is the argument given with it.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, 7);
    EXPECT_TRUE(PumpUntil([&] { return !pFrame->m_infoBar->IsShown(); }, 2000));

    // Without a callback there are no buttons of ours.
    pFrame->ShowAlert("plain", wxICON_INFORMATION);
    EXPECT_EQ(AlertButton(BUTTON_ALERT_ACTION), nullptr);
    EXPECT_EQ(AlertButton(BUTTON_ALERT_CLOSE), nullptr);
    // The recorder was cleared after start-up, so the four are "Camera lost", "first", "second"
    // and "plain". An alert is passed on whether or not it has a button.
    EXPECT_EQ(recorder.messages.size(), 4u);
    // Has to come before the recorder leaves scope, or the next alert would go to a dead object.
    RegisterEventServer(nullptr);
}

TEST_F(MyFrameTest, LongAlertsAreWrappedToTheGuiderWidth) {
    MyFrame* frame = CreateFrame();
    wxString message;
    for (int i = 0; i < 60; i++) message += "word ";
    frame->ShowAlert(message, wxICON_WARNING);
    // Repeats the wrapping rule: the guider's width less 80 pixels, but at least 100. A guider 700
    // wide allows 620, one 150 wide allows 100 and not 70.
    int limit = std::max(frame->pGuider->GetSize().GetWidth() - 80, 100);
    wxString shown = AlertText();
    EXPECT_NE(shown.Find('\n'), wxNOT_FOUND);
    for (const wxString& line : wxSplit(shown, '\n')) {
        int w = 0, h = 0;
        frame->m_infoBar->GetTextExtent(line, &w, &h);
        EXPECT_LE(w, limit) << line;
    }
    int w = 0, h = 0;
    for (const wxString& line : wxSplit(WrapText(frame, message, 100), '\n')) {
        frame->GetTextExtent(line, &w, &h);
        EXPECT_LE(w, 100) << line;
    }
}

TEST_F(MyFrameTest, TextsFollowTheLanguageAlsoInASavedLayout) {
    // A saved layout from an English run.
    MyFrame* frame = CreateFrame();
    frame->m_mgr.GetPane("GraphLog").Show();
    CloseFrame();

    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(AppStartup::ProgramFolder() + "/../locale");
    // wxTranslations::Set takes ownership, so the object is not deleted here; setting null at the
    // end of the test frees it and brings back the untranslated texts.
    wxTranslations* translations = new wxTranslations;
    wxTranslations::Set(translations);
    translations->SetLanguage(wxLANGUAGE_GERMAN);
    ASSERT_TRUE(translations->AddCatalog("messages"));

    frame = CreateFrame();
    EXPECT_EQ(frame->Menubar->GetMenuLabel(0), "&Datei");
    EXPECT_EQ(frame->Dur_Choice->GetString(0), "Automatisch");
    // The layout was saved with the English caption, so this shows that the caption comes from the
    // current language while the pane's visibility still comes from the store.
    EXPECT_EQ(frame->m_mgr.GetPane("GraphLog").caption, "Verlauf");
    EXPECT_TRUE(frame->m_mgr.GetPane("GraphLog").IsShown());
    EXPECT_EQ(frame->m_mgr.GetPane("Guider").caption, "Guider");  // never translated
    int w = 0, h = 0;
    frame->GetStatusBar()->GetTextExtent("Kamera", &w, &h);
    // The fixed width is measured from the translated word, so a longer language gets a wider
    // field.
    EXPECT_EQ(frame->GetStatusBar()->GetStatusWidth(2), w * 120 / 100);
    CloseFrame();
    wxTranslations::Set(nullptr);
}

TEST_F(MyFrameTest, FixedStatusFieldsShowTheirLongestTextsWhole) {
    MyFrame* frame = CreateFrame();
    ASSERT_FALSE(frame->IsMaximized());  // the size grip shows
    // Field 5 changes its text with the calibration state, so several texts are tried in it; it is
    // also the field that loses room to the size grip.
    ExpectFixedFieldsShowWhole({{2, "Camera"}, {3, "Mount"}, {4, "AO"}, {5, "No cal"}, {5, "Cal +"}, {5, "Cal"}});
    // Never narrower than the text and its 20 % margin.
    int w = 0, h = 0;
    frame->GetStatusBar()->GetTextExtent("Camera", &w, &h);
    EXPECT_GE(frame->GetStatusBar()->GetStatusWidth(2), w * 120 / 100);
}

TEST_F(MyFrameTest, UnderATranslationTheWindowIsTranslatedAndGuideStepsAreNot) {
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(AppStartup::ProgramFolder() + "/../locale");
    wxTranslations* translations = new wxTranslations;
    wxTranslations::Set(translations);
    translations->SetLanguage(wxLANGUAGE_GERMAN);
    ASSERT_TRUE(translations->AddCatalog("messages"));

    CreateFrame();
    EXPECT_EQ(Status(5), "Nicht kalibriert");
    ExpectFixedFieldsShowWhole({{2, "Kamera"}, {3, "Montierung"}, {5, "Nicht kalibriert"}});

    vez::test::TestMount mount;
    const GuidePoint offset(1, 1);
    // The first pair of words is what the guide step message must contain, which stays English for
    // its readers. The second pair is what the mount shows in the window, here in German and
    // spelled in UTF-8.
    const struct {
        GUIDE_DIRECTION ra, dec;
        const char *raWord, *decWord, *raName, *decName;
    } cases[] = {{EAST, NORTH, "East", "North", "Osten", "Norden"},
                 {WEST, SOUTH, "West", "South", "Westen", "S\u00fcden"}};
    for (const auto& c : cases) {
        GuideStepInfo step{&mount, 1,     0,    offset, offset,    0, 0, 10, 20,
                           false,  false, c.ra, c.dec,  wxPoint(), 1, 2, 3,  0};
        const wxString text = GuideStepMessage(step).Text();
        EXPECT_NE(text.Find(wxString::Format("\"RADirection\":\"%s\"", c.raWord)), wxNOT_FOUND) << text;
        EXPECT_NE(text.Find(wxString::Format("\"DECDirection\":\"%s\"", c.decWord)), wxNOT_FOUND) << text;
        EXPECT_EQ(mount.DirectionName(c.ra), wxString::FromUTF8(c.raName));
        EXPECT_EQ(mount.DirectionName(c.dec), wxString::FromUTF8(c.decName));
    }
    CloseFrame();
    wxTranslations::Set(nullptr);
}

namespace {
// Presses Return while a modal box runs its own loop.
class ReturnPresser : public wxTimer {
public:
    // Timer events are also delivered inside a modal box's own loop, so this runs while the GUI
    // thread is held in the box. The key goes to whatever has the focus.
    void Notify() override {
        wxUIActionSimulator sim;
        sim.Char(WXK_RETURN);
    }
};
}  // namespace

TEST_F(MyFrameTest, AMessageBoxAskedForByAWorkerIsShownOnTheGuiThread) {
    CreateFrame();
    std::atomic<int> answer{-1};
    // The worker is blocked until the box is answered, so the GUI thread must pump before it
    // joins; joining first would leave each waiting for the other.
    std::thread worker([&] { answer = Services().MessageBox("Filter wheel stuck", "Camera", wxOK); });
    ReturnPresser presser;
    // The timer repeats every 300 ms, so a key sent before the box is up does no harm to the test:
    // a later one answers it.
    presser.Start(300);
    bool answered = PumpUntil([&] { return answer.load() != -1; }, 5000);
    presser.Stop();
    if (!answered) CloseFrame();  // the waiting worker then gives up
    // The join comes before the ASSERT because that may return at once, and destroying a thread
    // that is still joinable ends the program.
    worker.join();
    ASSERT_TRUE(answered);
    EXPECT_EQ(answer, wxOK);
}

TEST_F(MyFrameTest, AnOpenGuideLogShowsInTheTitle) {
    pAppConfig->GlobalBranch.PutBoolean("/LoggingMode", true);
    MyFrame* frame = CreateFrame();
    EXPECT_TRUE(frame->GetTitle().EndsWith(" (log active)")) << frame->GetTitle();
    EXPECT_TRUE(frame->tools_menu->IsChecked(MENU_GUIDE_LOG));
    CloseFrame();
}
