// The main window as a user sees it on a 1366 x 768 display: every pane shown
// with the simulator connected, in English and in German, as first opened and
// maximised; where a first start puts the window; a layout saved by an
// earlier version still loads.
#include <algorithm>
#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/grid.h>
#include <wx/sizer.h>

#include "app/graph.h"
#include "app/graph_stepguider.h"
#include "app/myframe.h"
#include "app/profile_window.h"
#include "app/stats_window.h"
#include "app/target.h"
#include "core/graph_control_pane.h"
#include "dialogs/gear_dialog.h"
#include "mount/mount.h"
#include "road_fixture.h"
#include "support/layout_check.h"
#include "support/test_catalog.h"

namespace {

using namespace vez::test;

const int kPaneItems[] = {MENU_GRAPH, MENU_STATS, MENU_AO_GRAPH, MENU_STARPROFILE, MENU_TARGET};

void ShowEveryPane() {
    for (int id : kPaneItems) {
        wxCommandEvent evt(wxEVT_MENU, id);
        evt.SetInt(1);
        pFrame->ProcessWindowEvent(evt);
    }
    PumpFor(500);
}

// Every shown pane has at least the size its content needs. The frame grows
// to fit its panes after the event that showed them, and the window manager's
// resize comes later still on a busy machine: wait for that (at most 10 s,
// for a machine loaded far beyond its cores) before looking; a pane that
// never reaches its minimum still fails.
void ExpectPanesHoldTheirContent(const char* state) {
    wxWindow* panes[] = {pFrame->pGraphLog, pFrame->pStatsWin, pFrame->pStepGuiderGraph, pFrame->pProfile,
                         pFrame->pTarget};
    PumpUntil(
        [&] {
            for (wxWindow* pane : panes) {
                const wxAuiPaneInfo& info = pFrame->m_mgr.GetPane(pane);
                const wxSize size = pane->GetSize();
                if (size.x < info.min_size.x || size.y < info.min_size.y) return false;
            }
            return true;
        },
        10000);
    for (wxWindow* pane : panes) {
        const wxAuiPaneInfo& info = pFrame->m_mgr.GetPane(pane);
        ASSERT_TRUE(info.IsShown()) << state << ": " << info.name;
        const wxSize size = pane->GetSize();
        EXPECT_GE(size.x, info.min_size.x) << state << ": " << info.name << " frame " << pFrame->GetSize().x << "x"
                                           << pFrame->GetSize().y << " client " << pFrame->GetClientSize().x;
        EXPECT_GE(size.y, info.min_size.y) << state << ": " << info.name;
    }
    // The graph's min size covers its left column and its strips.
    const wxSize graph = pFrame->pGraphLog->GetSize();
    for (wxWindow* child : pFrame->pGraphLog->GetChildren()) {
        const wxRect r = child->GetRect();
        EXPECT_LE(r.GetRight(), graph.x) << state;
        EXPECT_LE(r.GetBottom(), graph.y) << state;
    }
    // Guide Stats shows all seven count rows without scrolling.
    wxGrid* counts = pFrame->pStatsWin->CountsGrid();
    EXPECT_LE(counts->GetRect().GetBottom(), pFrame->pStatsWin->GetClientSize().y) << state;
}

class MainWindowLayout : public RoadTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        if (std::string(GetParam()) != "en") m_language = std::make_unique<ScopedProgramLanguage>(GetParam());
        RoadTest::SetUp();
    }
    void TearDown() override {
        RoadTest::TearDown();
        m_language.reset();
    }
    void Configure(ConfigBranch&) override { pAppConfig->GlobalBranch.PutBoolean("/ServerMode", false); }
    void ExpectCleanLayout(const char* state) {
        SaveScreenshotIfAsked(std::string("main_window_") + GetParam() + "_" + state);
        std::vector<LayoutFinding> found = CheckLayoutSettled(pFrame);
        // A maximised window lies where the window manager puts it (here a
        // pixel past the display's corner, for a border it does not draw).
        if (pFrame->IsMaximized())
            found.erase(std::remove_if(found.begin(), found.end(),
                                       [](const LayoutFinding& f) { return f.kind == LayoutFinding::kOffDisplay; }),
                        found.end());
        EXPECT_TRUE(found.empty()) << GetParam() << ", " << state << ":\n" << FormatFindings(pFrame->GetTitle(), found);
    }
    std::unique_ptr<ScopedProgramLanguage> m_language;
};

TEST_P(MainWindowLayout, EveryPaneShowsItsWholeContent) {
    if (m_language) {
        ASSERT_TRUE(m_language->Loaded());
    }
    // Connected, so that the history graph shows its control strips.
    wxString error;
    ASSERT_FALSE(pFrame->pGearDialog->ConnectEverything(&error)) << error;
    ShowEveryPane();
    ASSERT_NE(pFrame->pGraphLog->ControlStrip(0), nullptr);
    ExpectCleanLayout("every_pane");
    ExpectPanesHoldTheirContent("every_pane");
    // Opening the panes grew the window within the display.
    const wxRect area = wxDisplay(pFrame).GetClientArea();
    EXPECT_TRUE(area.Contains(pFrame->GetScreenRect()))
        << pFrame->GetScreenRect().x << "," << pFrame->GetScreenRect().y;

    pFrame->Maximize();
    PumpUntil([] { return pFrame->IsMaximized(); }, 2000);
    PumpFor(500);
    ExpectCleanLayout("maximised");
    ExpectPanesHoldTheirContent("maximised");
}

// One pane at a time, as a user on a small display shows them: the window
// grows for it within the display and the pane shows its whole content.
TEST_P(MainWindowLayout, EachPaneAloneShowsItsWholeContent) {
    if (m_language) {
        ASSERT_TRUE(m_language->Loaded());
    }
    wxString error;
    ASSERT_FALSE(pFrame->pGearDialog->ConnectEverything(&error)) << error;
    wxWindow* panes[] = {pFrame->pGraphLog, pFrame->pStatsWin, pFrame->pStepGuiderGraph, pFrame->pProfile,
                         pFrame->pTarget};
    for (size_t i = 0; i < std::size(kPaneItems); i++) {
        for (int shown : {1, 0}) {
            wxCommandEvent evt(wxEVT_MENU, kPaneItems[i]);
            evt.SetInt(shown);
            pFrame->ProcessWindowEvent(evt);
            PumpFor(500);
            if (!shown) break;
            const wxAuiPaneInfo& info = pFrame->m_mgr.GetPane(panes[i]);
            const std::string state = "alone_" + info.name.utf8_string();
            ExpectCleanLayout(state.c_str());
            PumpUntil(
                [&] { return panes[i]->GetSize().x >= info.min_size.x && panes[i]->GetSize().y >= info.min_size.y; },
                3000);
            EXPECT_GE(panes[i]->GetSize().x, info.min_size.x) << state;
            EXPECT_GE(panes[i]->GetSize().y, info.min_size.y) << state;
            EXPECT_TRUE(wxDisplay(pFrame).GetClientArea().Contains(pFrame->GetScreenRect())) << state;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, MainWindowLayout, ::testing::Values("en", "de"));

class MainWindowPlacement : public ::testing::Test {
protected:
    void TearDown() override {
        if (pFrame) pFrame->Close(true);
        PumpUntil([] { return wxTopLevelWindows.IsEmpty(); }, 5000);
    }
    // Starts the window with a stored geometry (none when empty) and waits
    // until the window manager has placed it.
    void Start(const wxString& geometry, const wxString& perspective = wxString()) {
        FreshStore();
        pAppConfig->GlobalBranch.PutBoolean("/ServerMode", false);
        if (!geometry.empty()) pAppConfig->GlobalBranch.PutString("/geometry", geometry);
        if (!perspective.empty()) pAppConfig->GlobalBranch.PutString("/perspective", perspective);
        ShowMainWindow();
        PumpFor(800);
    }
};

TEST_F(MainWindowPlacement, FirstStartAndAPlaceOffEveryDisplayOpenCentred) {
    for (const char* geometry : {"", "0;900;700;5000;4000", "0;900;700;-3000;100"}) {
        Start(geometry);
        const wxRect area = wxDisplay(pFrame).GetClientArea();
        const wxRect rect = pFrame->GetScreenRect();
        EXPECT_EQ(rect.GetSize(), wxSize(800, 600)) << geometry;
        EXPECT_TRUE(area.Contains(rect)) << geometry;
        // Centred, give or take the window manager's frame.
        EXPECT_NEAR(rect.x + rect.width / 2, area.x + area.width / 2, 12) << geometry;
        EXPECT_NEAR(rect.y + rect.height / 2, area.y + area.height / 2, 30) << geometry;
        pFrame->Close(true);
        PumpUntil([] { return wxTopLevelWindows.IsEmpty(); }, 5000);
    }
    // A stored place on the display is kept.
    Start("0;700;500;40;60");
    EXPECT_EQ(pFrame->GetSize(), wxSize(700, 500));
    EXPECT_NEAR(pFrame->GetPosition().x, 40, 12);
    EXPECT_NEAR(pFrame->GetPosition().y, 60, 30);
}

// The layout an earlier version stored with every pane shown.
const char* kEarlierLayout =
    "layout2|name=MainToolBar;caption=Main tool bar;state=2106108;dir=3;layer=10;row=0;pos=0;prop=100000;"
    "bestw=529;besth=38;minw=-1;minh=-1;maxw=-1;maxh=-1;floatx=-1;floaty=-1;floatw=-1;floath=-1|name=Guid"
    "er;caption=Guider;state=768;dir=5;layer=0;row=0;pos=0;prop=100000;bestw=640;besth=512;minw=640;minh="
    "512;maxw=-1;maxh=-1;floatx=-1;floaty=-1;floatw=-1;floath=-1|name=GraphLog;caption=History;state=2099"
    "196;dir=3;layer=0;row=0;pos=0;prop=100000;bestw=546;besth=267;minw=-1;minh=240;maxw=-1;maxh=-1;float"
    "x=-1;floaty=-1;floatw=-1;floath=-1|name=Stats;caption=Guide Stats;state=2099196;dir=3;layer=0;row=0;"
    "pos=1;prop=100000;bestw=278;besth=371;minw=-1;minh=240;maxw=-1;maxh=-1;floatx=-1;floaty=-1;floatw=-1"
    ";floath=-1|name=AOPosition;caption=AO Position;state=2099196;dir=2;layer=0;row=0;pos=0;prop=100000;b"
    "estw=293;besth=207;minw=293;minh=208;maxw=-1;maxh=-1;floatx=-1;floaty=-1;floatw=-1;floath=-1|name=Pr"
    "ofile;caption=Star Profile;state=2099196;dir=2;layer=0;row=0;pos=1;prop=100000;bestw=20;besth=20;min"
    "w=115;minh=85;maxw=-1;maxh=-1;floatx=-1;floaty=-1;floatw=-1;floath=-1|name=Target;caption=Target;sta"
    "te=2099196;dir=2;layer=0;row=0;pos=2;prop=100000;bestw=348;besth=207;minw=293;minh=208;maxw=-1;maxh="
    "-1;floatx=-1;floaty=-1;floatw=-1;floath=-1|dock_size(3,10,0)=40|dock_size(5,0,0)=642|dock_size(3,0,0"
    ")=259|dock_size(2,0,0)=295|";

TEST_F(MainWindowPlacement, ALayoutStoredByAnEarlierVersionLoads) {
    Start("", kEarlierLayout);
    wxWindow* panes[] = {pFrame->pGraphLog, pFrame->pStatsWin, pFrame->pStepGuiderGraph, pFrame->pProfile,
                         pFrame->pTarget};
    const int items[] = {MENU_GRAPH, MENU_STATS, MENU_AO_GRAPH, MENU_STARPROFILE, MENU_TARGET};
    for (int i = 0; i < 5; i++) {
        const wxAuiPaneInfo& info = pFrame->m_mgr.GetPane(panes[i]);
        EXPECT_TRUE(info.IsShown()) << info.name;
        EXPECT_TRUE(pFrame->view_menu->IsChecked(items[i])) << info.name;
    }
    // The stored minimum sizes (115 x 85, -1 x 240) give way to what the
    // content needs.
    EXPECT_GT(pFrame->m_mgr.GetPane("Profile").min_size.x, 2 * pFrame->pProfile->FwhmX());
    EXPECT_GE(pFrame->m_mgr.GetPane("Stats").min_size.y, pFrame->pStatsWin->GetSizer()->CalcMin().y);
    EXPECT_GE(pFrame->m_mgr.GetPane("GraphLog").min_size.y, pFrame->pGraphLog->GetSizer()->CalcMin().y);
    // The window grew to make room for them, within the display.
    const wxRect area = wxDisplay(pFrame).GetClientArea();
    EXPECT_TRUE(area.Contains(pFrame->GetScreenRect()));
    EXPECT_GT(pFrame->GetSize().x, 800);
}

}  // namespace
