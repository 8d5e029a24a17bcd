// The darks builder and the bad-pixel map refinement in the real main window
// with the simulator camera on the manual clock: the camera kept from
// everything else while a run takes frames, whole runs of both modes, the
// refinement window's life and the wizard's dark-library request.
#include <functional>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/grid.h>
#include <wx/menu.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "app/command_message.h"
#include "app/main_window_fixture.h"
#include "app/myframe_ids.h"
#include "cameras/cam_simulator.h"
#include "cameras/sim_params.h"
#include "core/vez_clock.h"
#include "dialogs/gear_dialog.h"
#include "dialogs/gear_host.h"
#include "dialogs/profile_wizard.h"
#include "guiding/defect_map.h"
#include "guiding/defect_master_darks.h"
#include "server/fake_rpc_client.h"
#include "tools/defect_files.h"
#include "tools/darks_dialog.h"
#include "tools/refine_defmap.h"

namespace {

using vez::test::PumpUntil;

template <class T>
T* FindShown() {
    for (wxWindow* w : wxTopLevelWindows)
        if (T* t = dynamic_cast<T*>(w); t && t->IsShown()) return t;
    return nullptr;
}

void Click(wxButton* button) {
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

class DarksMainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        vez::test::FreshStore();
        pAppConfig->GlobalBranch.PutBoolean("/ServerMode", false);
        pAppConfig->ProfileBranch.PutString("/camera/LastMenuChoice", "Simulator");
        m_prevHook = SetCommandMessageHook(
            [this](const wxString& text, const wxString& title) { m_messages.push_back(title + "|" + text); });
        vez::test::ShowMainWindow();
        SimCamParameters::Set(SimCamParameters());
    }
    void TearDown() override {
        if (pFrame) pFrame->Close(true);
        PumpUntil([] { return wxTopLevelWindows.IsEmpty(); }, 3000);
        EXPECT_TRUE(wxTopLevelWindows.IsEmpty());
        SetCommandMessageHook(m_prevHook);
        ProfileWizard::SetModalHook(nullptr);
    }
    // The equipment dialog connects the profile's simulator, as a client would.
    void ConnectSimulator() {
        ASSERT_EQ(vez::test::Request("set_connected", "[true]"), R"("result":0)");
        m_pCamera = dynamic_cast<Camera_SimClass*>(pCamera);
        ASSERT_NE(m_pCamera, nullptr);
        ASSERT_TRUE(m_pCamera->DeviceConnected);
    }
    static void Command(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        pFrame->ProcessWindowEvent(event);
    }
    // Runs what once the modal builder is up, from the builder's own loop.
    static void WhenBuilderShown(std::function<void(DarksDialog&)> what) {
        pFrame->CallAfter([what] {
            DarksDialog* dlg = FindShown<DarksDialog>();
            ASSERT_NE(dlg, nullptr);
            what(*dlg);
        });
    }
    static bool TakeDarksEnabled() { return pFrame->darks_menu->IsEnabled(MENU_TAKEDARKS); }

    ManualClock m_clock;
    ScopedClock m_useClock{&m_clock};
    Camera_SimClass* m_pCamera = nullptr;
    std::vector<wxString> m_messages;
    CommandMessageHook m_prevHook;
};

}  // namespace

// What a client asks while the frames are taken is refused, and the camera
// is free again once the run is over.
TEST_F(DarksMainWindowTest, DarkLibraryRunKeepsTheCameraToItself) {
    ConnectSimulator();
    struct DuringRun {
        bool flag = false, guideRefused = false, captureActive = true, cameraConnected = false;
        std::string loop, disconnect, guide;
    } seen;
    WhenBuilderShown([&seen](DarksDialog& dlg) {
        dlg.MinExposureCtrl()->SetValue("0.1 s");
        dlg.MaxExposureCtrl()->SetValue("0.2 s");
        dlg.CountCtrl()->SetValue(2);
        // Served in the run's first yield, as a server request would be.
        pFrame->CallAfter([&seen] {
            seen.flag = pFrame->DarksRunActive;
            seen.loop = vez::test::Request("loop", "");
            seen.disconnect = vez::test::Request("set_connected", "[false]");
            seen.guide = vez::test::Request("guide", R"([{"pixels":1.5,"time":5,"timeout":60}])");
            seen.guideRefused = pFrame->StartGuiding();
            seen.captureActive = pFrame->CaptureActive;
            seen.cameraConnected = pCamera && pCamera->DeviceConnected;
        });
        Click(dlg.StartButton());
    });
    Command(MENU_TAKEDARKS);

    EXPECT_TRUE(seen.flag);
    EXPECT_EQ(seen.loop, R"("error":{"code":1,"message":"could not start looping"})");
    EXPECT_EQ(seen.disconnect, R"("error":{"code":1,"message":"cannot disconnect equipment while capture active"})");
    EXPECT_EQ(seen.guide, R"("result":0)");  // accepted, then failed at once
    EXPECT_TRUE(seen.guideRefused);
    EXPECT_FALSE(seen.captureActive);
    EXPECT_TRUE(seen.cameraConnected);
    const std::string log = vez::test::DebugLogText();
    EXPECT_NE(log.find("->cannot start looping while dark frames are being taken"), std::string::npos);
    EXPECT_NE(log.find("VezController failed: unable to start capturing"), std::string::npos);

    EXPECT_FALSE(pFrame->DarksRunActive);
    EXPECT_FALSE(TheGearHost().CaptureActive());
    EXPECT_EQ(m_messages, (std::vector<wxString>{"Message|Operation complete: dark library built"}));
    {
        std::lock_guard<std::mutex> guard(m_pCamera->DarkFrameLock);
        ASSERT_EQ(m_pCamera->DarkFrames.size(), 2u);
        EXPECT_EQ(m_pCamera->DarkFrames.count(100), 1u);
        EXPECT_EQ(m_pCamera->DarkFrames.count(200), 1u);
    }
    EXPECT_FALSE(m_pCamera->ShutterClosed);
    EXPECT_TRUE(pFrame->HasMatchingDarkLibrary(pAppConfig->CurrentProfileId(), false));
}

TEST_F(DarksMainWindowTest, RefinementWithoutFilesBuildsTheMasterDarksAndAppliesTheMap) {
    Command(MENU_DEFECT_MAP);
    EXPECT_EQ(m_messages, (std::vector<wxString>{"Info|Please connect to a camera first"}));
    EXPECT_EQ(pFrame->pRefineDefMap, nullptr);
    m_messages.clear();

    ConnectSimulator();
    // The builder closed without a run: no window, the star-find mode back.
    const int mode = pFrame->ChangeStarFindMode(0);
    WhenBuilderShown([](DarksDialog& dlg) { Click(dlg.CancelButton()); });
    Command(MENU_DEFECT_MAP);
    EXPECT_EQ(pFrame->pRefineDefMap, nullptr);
    EXPECT_TRUE(PumpUntil([] { return FindShown<RefineDefMap>() == nullptr; }, 2000));
    EXPECT_EQ(pFrame->ChangeStarFindMode(mode), 0);
    EXPECT_TRUE(m_messages.empty());

    bool flagDuringRun = false;
    WhenBuilderShown([&flagDuringRun](DarksDialog& dlg) {
        EXPECT_EQ(dlg.GetTitle(), "Acquire Master Dark Frames for Bad Pixel Map Calculation");
        dlg.DefectExposureCtrl()->SetValue(5);
        dlg.DefectCountCtrl()->SetValue(5);
        pFrame->CallAfter([&flagDuringRun] { flagDuringRun = pFrame->DarksRunActive; });
        Click(dlg.StartButton());
    });
    Command(MENU_DEFECT_MAP);
    EXPECT_TRUE(flagDuringRun);
    EXPECT_FALSE(pFrame->DarksRunActive);
    EXPECT_EQ(m_messages, (std::vector<wxString>{"Message|Operation complete: Master dark data files built"}));

    RefineDefMap* win = pFrame->pRefineDefMap;
    ASSERT_NE(win, nullptr);
    EXPECT_TRUE(win->IsShown());
    EXPECT_EQ(win->GetTitle(), "Refine Bad-pixel Map");
    EXPECT_EQ(win->StatusBar()->GetStatusText(), "New bad-pixel map now being used");
    EXPECT_FALSE(TakeDarksEnabled());

    // The saved master dark: hot pixels saturate, the rest is dark noise.
    DefectMasterDarks darks;
    darks.Load();
    const usImage& master = darks.masterDark;
    ASSERT_EQ(master.Size, wxSize(SimCamState::kWidth, SimCamState::kHeight));
    EXPECT_EQ(master.ExposureMs, 5000);
    EXPECT_EQ(master.StackCount, 5);
    const std::vector<wxPoint> hot = m_pCamera->State().HotPixels();
    ASSERT_FALSE(hot.empty());
    std::vector<bool> isHot(master.NPixels, false);
    for (const wxPoint& p : hot) {
        EXPECT_EQ(master.Pixels[p.y * master.Size.x + p.x], 65535) << p.x << "," << p.y;
        isHot[p.y * master.Size.x + p.x] = true;
    }
    int darkest = 0;
    for (int i = 0; i < master.NPixels; ++i)
        if (!isHot[i]) darkest = std::max<int>(darkest, master.Pixels[i]);
    EXPECT_LT(darkest, 36000);

    // The new map is in use and holds hot pixels (not every one: the builder
    // keeps one candidate per deviation).
    {
        std::lock_guard<std::mutex> guard(m_pCamera->DarkFrameLock);
        ASSERT_NE(m_pCamera->CurrentDefects, nullptr);
        int inMap = 0;
        for (const wxPoint& p : hot) inMap += m_pCamera->CurrentDefects->HasDefectAt(p) ? 1 : 0;
        EXPECT_GT(inMap, 0);
    }
    EXPECT_TRUE(DefectMap::ExistsForProfile(pAppConfig->CurrentProfileId(), false));
}

TEST_F(DarksMainWindowTest, RefinementWindowSlidersClosingAndReopening) {
    ConnectSimulator();
    // Master darks and a map on disk: no builder this time.
    ASSERT_NO_FATAL_FAILURE(vez::test::WriteDefectFiles(SimCamState::kWidth, SimCamState::kHeight));

    Command(MENU_DEFECT_MAP);
    RefineDefMap* win = pFrame->pRefineDefMap;
    ASSERT_NE(win, nullptr);
    ASSERT_TRUE(win->IsShown());
    EXPECT_TRUE(vez::test::PumpUntilDrawn(win, 5000));  // closed below, then shown again
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(win->StatusBar()->GetStatusText(), "Adjust sliders to increase/decrease pixels marked as bad");
    EXPECT_EQ(win->InfoGrid()->GetCellValue(1, 1), "15.0");
    EXPECT_EQ(win->InfoGrid()->GetCellValue(2, 1), "75");
    EXPECT_EQ(win->InfoGrid()->GetCellValue(2, 3), "75");
    EXPECT_EQ(pFrame->ChangeStarFindMode(1), 1);  // the window's mode while it is open
    EXPECT_FALSE(TakeDarksEnabled());

    // A slider move paints its count cell and zeroes the manual count.
    const wxColour before = win->ResultsGrid()->GetCellBackgroundColour(0, 1);
    win->HotSlider()->SetValue(20);
    wxScrollEvent scroll(wxEVT_SCROLL_CHANGED, win->HotSlider()->GetId(), 20);
    scroll.SetEventObject(win->HotSlider());
    win->HotSlider()->GetEventHandler()->ProcessEvent(scroll);
    EXPECT_EQ(win->ResultsGrid()->GetCellBackgroundColour(0, 1), wxColour("light blue"));
    EXPECT_NE(before, wxColour("light blue"));
    EXPECT_EQ(win->ResultsGrid()->GetCellBackgroundColour(0, 3), before);
    EXPECT_EQ(win->ResultsGrid()->GetCellValue(1, 1), "0");

    // Details off, then close: hidden, the command back, the choice stored.
    win->DetailsCtrl()->SetValue(false);
    wxCommandEvent check(wxEVT_CHECKBOX, win->DetailsCtrl()->GetId());
    check.SetEventObject(win->DetailsCtrl());
    win->DetailsCtrl()->GetEventHandler()->ProcessEvent(check);
    win->Close();
    EXPECT_TRUE(PumpUntil([win] { return !win->IsShown(); }, 2000));
    EXPECT_EQ(pFrame->pRefineDefMap, win);
    EXPECT_TRUE(TakeDarksEnabled());
    EXPECT_FALSE(pAppConfig->ProfileBranch.GetBoolean("/camera/dmap_show_details", true));

    // Reopened: the same window, nothing reloaded, the details box as left.
    Command(MENU_DEFECT_MAP);
    EXPECT_EQ(pFrame->pRefineDefMap, win);
    EXPECT_TRUE(win->IsShown());
    EXPECT_FALSE(win->DetailsCtrl()->GetValue());
    EXPECT_FALSE(win->InfoGrid()->IsShown());
    EXPECT_EQ(win->HotSlider()->GetValue(), 20);
    EXPECT_FALSE(TakeDarksEnabled());
}

// The counts under the sliders come from the hot slider for hot pixels and
// the cold one for cold pixels, whichever of them moved.
TEST_F(DarksMainWindowTest, RefinementCountsFollowTheirOwnSliders) {
    ConnectSimulator();
    // Hot pixels far above and cold ones a little below the background, each
    // of its own size, so that the two levels pick different counts.
    DefectMasterDarks darks;
    darks.masterDark.Init(SimCamState::kWidth, SimCamState::kHeight);
    for (int i = 0; i < darks.masterDark.NPixels; ++i) darks.masterDark.Pixels[i] = 1000 + (i * 7) % 11;
    for (int k = 1; k <= 40; ++k) darks.masterDark.PixelAt(10 + 12 * k, 20) = 1000 + 500 * k;
    for (int k = 1; k <= 15; ++k) darks.masterDark.PixelAt(10 + 12 * k, 60) = 1000 - 60 * k;
    darks.masterDark.ExposureMs = 15000;
    darks.masterDark.StackCount = 25;
    darks.Build();
    ASSERT_FALSE(darks.Save("n"));
    ASSERT_FALSE(DefectMap(pAppConfig->CurrentProfileId()).Save(wxArrayString()));
    DefectMapBuilder reference;
    reference.Init(darks);

    Command(MENU_DEFECT_MAP);
    RefineDefMap* win = pFrame->pRefineDefMap;
    ASSERT_NE(win, nullptr);
    struct Case {
        int hot, cold;
        bool moveHot;
    };
    const Case cases[] = {{100, 0, true}, {0, 100, false}, {90, 20, true}, {90, 20, false}};
    for (const Case& c : cases) {
        win->HotSlider()->SetValue(c.hot);
        win->ColdSlider()->SetValue(c.cold);
        wxSlider* moved = c.moveHot ? win->HotSlider() : win->ColdSlider();
        wxScrollEvent scroll(wxEVT_SCROLL_CHANGED, moved->GetId(), moved->GetValue());
        scroll.SetEventObject(moved);
        moved->GetEventHandler()->ProcessEvent(scroll);

        reference.SetAggressivenessLevels(c.cold, c.hot);
        const int hot = reference.HotPixelCount(), cold = reference.ColdPixelCount();
        reference.SetAggressivenessLevels(c.hot, c.cold);
        ASSERT_TRUE(hot != reference.HotPixelCount() || cold != reference.ColdPixelCount())
            << "the darks cannot tell the levels apart at " << c.hot << ", " << c.cold;
        EXPECT_EQ(win->ResultsGrid()->GetCellValue(0, 1), wxString::Format("%d", hot)) << c.hot << ", " << c.cold;
        EXPECT_EQ(win->ResultsGrid()->GetCellValue(0, 3), wxString::Format("%d", cold)) << c.hot << ", " << c.cold;
        EXPECT_EQ(win->Refiner().HotLevel(), c.hot);
        EXPECT_EQ(win->Refiner().ColdLevel(), c.cold);
    }
    win->Close();
    EXPECT_TRUE(PumpUntil([win] { return !win->IsShown(); }, 2000));
}

// The wizard's dark-library choice opens the builder once, after the
// equipment dialog is over; a camera that failed to connect opens nothing.
TEST_F(DarksMainWindowTest, WizardOpensTheBuilderOnceAfterTheEquipmentDialog) {
    struct Case {
        const char* camera;
        int opened;
    };
    for (const Case& c : {Case{"Simulator", 1}, Case{"Fishcamp Starfish", 0}}) {
        SCOPED_TRACE(c.camera);
        const wxString camera = c.camera;
        ProfileWizard::SetModalHook([camera](ProfileWizard& w) {
            auto next = [&w] {
                wxCommandEvent ev(wxEVT_BUTTON, ProfileWizard::ID_NEXT);
                w.OnNextPage(ev);
            };
            auto choose = [&w](const wxString& choice) {
                ASSERT_TRUE(w.DeviceChoice()->SetStringSelection(choice)) << choice;
                wxCommandEvent ev(wxEVT_CHOICE, ProfileWizard::ID_COMBO);
                w.OnGearChoice(ev);
            };
            if (w.CurrentPage() == PAGE_INTRODUCTION) next();
            choose(camera);
            next();
            choose("On-camera");
            next();
            for (int i = 0; i < 3 && !w.FinishRowsShown(); ++i) {
                choose("None");
                next();
            }
            w.ProfileNameField()->SetValue("Backyard " + camera);
            w.DarkLibraryBox()->SetValue(true);
            next();
            return w.GetReturnCode();
        });
        int opened = 0;
        bool gearDialogOver = false;
        wxTimer watch;
        watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            GearDialog* gear = pFrame->pGearDialog;
            // The equipment dialog left open by a failed connect: the user closes it.
            if (gear->IsModal()) {
                gear->EndModal(wxID_OK);
                return;
            }
            DarksDialog* dlg = FindShown<DarksDialog>();
            if (!dlg || !dlg->IsModal() || dlg->GetReturnCode() == wxID_CANCEL) return;
            ++opened;
            gearDialogOver = !gear->IsShown();
            EXPECT_EQ(dlg->GetTitle(), "Build Dark Library");
            Click(dlg->CancelButton());
        });
        watch.Start(10);
        pFrame->pGearDialog->StartWithWizard();
        watch.Stop();
        EXPECT_EQ(pAppConfig->CurrentProfileName(), "Backyard " + camera);
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(gearDialogOver, c.opened == 1);
        EXPECT_EQ(pCamera && pCamera->DeviceConnected, c.opened == 1);
        ASSERT_EQ(vez::test::Request("set_connected", "[false]"), R"("result":0)");
    }
}
