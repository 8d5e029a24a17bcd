/*
 * Drives a GraphLogWindow through stored settings, menu events, mouse clicks and an off-screen
 * paint, then checks the labels, menus and configuration values that come out. Settings a test
 * wants picked up are written before MakePane, because the pane reads and repairs them while it is
 * being built. After that, events are processed synchronously, so a test can check their effect on
 * the next line.
 */
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>
#include <wx/stattext.h>

#include "app/graph.h"
#include "core/graph_control_pane.h"
#include "app/options_button.h"
#include "app/pane_ids.h"
#include "core/configuration.h"
#include "core/vez_clock.h"
#include "mount/guide_step_info.h"
#include "support/gui_fixture.h"
#include "support/test_env.h"

namespace {

void AddStep(GraphLogWindow* graph, double ra, double dec) {
    GuidePoint camera(ra, dec);
    GuidePoint mount(ra, dec);
    GuideStepInfo info{nullptr, 0,     0.0,   camera, mount, 0.0, 0.0, 10,  20,
                       false,   false, NORTH, EAST,   {},    1.5, 7.0, 0.0, 0};
    graph->AddGuideStep(info);
}

class GraphPaneTest : public vez::test::GuiTest {
protected:
    // The config object is created here and deleted only after GuiTest::TearDown has run, so
    // pAppConfig is still valid while the base class cleans up.
    void SetUp() override {
        GuiTest::SetUp();
        vez::test::StartDebugLog();
        pAppConfig = new AppConfig("VEZGuidingV2", 1);
    }
    void TearDown() override {
        GuiTest::TearDown();
        delete pAppConfig;
        pAppConfig = nullptr;
    }
    ConfigBranch& Global() { return pAppConfig->GlobalBranch; }
    GraphLogWindow* MakePane() {
        // The frame is passed as parent, and wx parents destroy their children, so a test must not
        // delete the pane itself.
        GraphLogWindow* graph = new GraphLogWindow(m_pFrame);
        graph->SetSize(600, 300);
        return graph;
    }
    // The check state travels in the event's integer, which is where wxCommandEvent::IsChecked
    // looks for it.
    void Menu(wxWindow* w, int id, bool checked = false) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetInt(checked ? 1 : 0);
        w->ProcessWindowEvent(event);
    }
    // m_clock has to come before m_useClock: members are built in order and destroyed in reverse,
    // so the clock exists for as long as ScopedClock refers to it.
    ManualClock m_clock;
    ScopedClock m_useClock{&m_clock};
};

}  // namespace

TEST_F(GraphPaneTest, UnreadableStoredColoursFallBackAndAreWrittenBack) {
    Global().PutString("/graph/RAColor", "no such colour");
    Global().PutString("/graph/DecColor", "#102030");
    GraphLogWindow* graph = MakePane();
    // 100 is 0x64, so the fallback blue is stored as #6464FF, while the readable Dec colour is
    // taken as it stands.
    EXPECT_EQ(graph->TraceColourRa(), wxColour(100, 100, 255));
    EXPECT_EQ(Global().GetString("/graph/RAColor", ""), "#6464FF");
    EXPECT_EQ(graph->TraceColourDec(), wxColour(0x10, 0x20, 0x30));
    EXPECT_EQ(graph->RaLegend()->GetForegroundColour(), wxColour(100, 100, 255));

    graph->SetTraceColour(false, wxColour(1, 2, 3));
    EXPECT_EQ(Global().GetString("/graph/DecColor", ""), "#010203");
    EXPECT_EQ(graph->DecLegend()->GetForegroundColour(), wxColour(1, 2, 3));
}

TEST_F(GraphPaneTest, StoredHeightLimitsAreRepairedAtConstruction) {
    Global().PutInt("/graph/minHeight", 0);
    GraphLogWindow* graph = MakePane();
    EXPECT_EQ(graph->Client()->MinHeight(), 1u);
    EXPECT_EQ(Global().GetInt("/graph/minHeight", -1), 1);
    EXPECT_NE(vez::test::DebugLogText().find("minHeight < 1"), std::string::npos);
    EXPECT_EQ(graph->GraphHeight(), 4u);
    EXPECT_EQ(graph->HeightButton()->GetLabel(), "y:+/-4");
}

TEST_F(GraphPaneTest, SettingsMenuWithoutAScaleOffersPixelsOnly) {
    Global().PutInt("/graph/HeightUnits", 1);
    GraphLogWindow* graph = MakePane();
    std::unique_ptr<wxMenu> menu(graph->BuildSettingsMenu());
    EXPECT_FALSE(menu->IsEnabled(GRAPH_ARCSECS));
    EXPECT_TRUE(menu->IsChecked(GRAPH_PIXELS));
    EXPECT_FALSE(menu->IsChecked(GRAPH_ARCSECS));
    EXPECT_TRUE(menu->IsChecked(GRAPH_RADEC));
    EXPECT_EQ(menu->GetLabelText(GRAPH_RADX_COLOR), "RA Color...");
    // The stored units keep their value.
    EXPECT_EQ(Global().GetInt("/graph/HeightUnits", -1), 1);

    // SetAxisMode returns the mode it replaces: 0 on the first call, then 1 because the first call
    // has already switched.
    EXPECT_EQ(graph->SetAxisMode(1), 0);
    EXPECT_EQ(graph->SetAxisMode(1), 1);
    EXPECT_EQ(Global().GetInt("/graph/ScopeOrCameraUnits", -1), 1);
    EXPECT_EQ(graph->RaLegend()->GetLabel(), "dx");
    EXPECT_EQ(graph->DecLegend()->GetLabel(), "dy");
    menu.reset(graph->BuildSettingsMenu());
    EXPECT_TRUE(menu->IsChecked(GRAPH_DXDY));
    EXPECT_EQ(menu->GetLabelText(GRAPH_DECDY_COLOR), "dy Color...");

    Menu(graph, GRAPH_STAR_MASS, true);
    Menu(graph, GRAPH_PIXELS);
    EXPECT_TRUE(graph->Client()->m_showStarMass);
    EXPECT_TRUE(Global().GetBoolean("/graph/showStarMass", false));
    // Choosing pixels outright does store 0, unlike building the menu above, which left the stored
    // 1 alone.
    EXPECT_EQ(Global().GetInt("/graph/HeightUnits", -1), 0);
}

TEST_F(GraphPaneTest, LengthAndHeightMenus) {
    GraphLogWindow* graph = MakePane();
    graph->SetHistoryLength(100);
    EXPECT_EQ(graph->LengthButton()->GetLabel(), "x:100");
    std::unique_ptr<wxMenu> menu(graph->BuildLengthMenu());
    ASSERT_EQ(menu->GetMenuItemCount(), 4u);
    const char* labels[] = {"50", "100", "200", "400"};
    for (int i = 0; i < 4; i++) EXPECT_EQ(menu->GetLabelText(MENU_LENGTH_BEGIN + i), labels[i]);
    EXPECT_TRUE(menu->IsChecked(MENU_LENGTH_BEGIN + 1));

    Menu(graph, MENU_LENGTH_BEGIN + 2);
    EXPECT_EQ(graph->HistoryLength(), 200u);
    EXPECT_EQ(graph->LengthButton()->GetLabel(), "x:200");
    EXPECT_EQ(Global().GetInt("/graph/length", -1), 200);
    graph->SetHistoryLength(10);
    // 10 is raised to the minimum of 50, and the number is padded to three places.
    EXPECT_EQ(graph->LengthButton()->GetLabel(), "x: 50");

    menu.reset(graph->BuildHeightMenu());
    ASSERT_EQ(menu->GetMenuItemCount(), 5u);
    EXPECT_EQ(menu->GetLabelText(MENU_HEIGHT_BEGIN + 4), "16");
    EXPECT_TRUE(menu->IsChecked(MENU_HEIGHT_BEGIN + 2));
    Menu(graph, MENU_HEIGHT_BEGIN + 3);
    EXPECT_EQ(graph->GraphHeight(), 8u);
    EXPECT_EQ(graph->HeightButton()->GetLabel(), "y:+/-8");
    EXPECT_EQ(Global().GetInt("/graph/height", -1), 8);
}

TEST_F(GraphPaneTest, CtrlClickAtTheLeftDropsTheOlderEntries) {
    GraphLogWindow* graph = MakePane();
    graph->SetHistoryLength(100);
    // ra carries the step's number, so the first remaining entry shows how many were dropped: 150
    // - 100 = 50.
    for (int i = 0; i < 150; i++) AddStep(graph, i, 0);
    GraphLogClientWindow* client = graph->Client();
    const int y = client->GetClientSize().y / 2;
    wxMouseEvent click(wxEVT_LEFT_DOWN);
    // With 100 of 150 entries visible, x = 0 lies at the oldest visible one, number 50; what comes
    // before it goes.
    click.SetPosition(wxPoint(0, y));
    client->ProcessWindowEvent(click);
    EXPECT_EQ(graph->History().History().Size(), 150u) << "a click without Ctrl changes nothing";
    click.SetControlDown(true);
    client->ProcessWindowEvent(click);
    EXPECT_EQ(graph->History().History().Size(), 100u);
    EXPECT_EQ(graph->History().History().At(0).ra, 50.0);
}

TEST_F(GraphPaneTest, APaintWithEntriesWritesTheRmsLabels) {
    GraphLogWindow* graph = MakePane();
    graph->SetShown(true);
    // RA 1 and -1 have mean 0 and RMS sqrt((1 + 1) / 2) = 1.00; the constant Dec has no spread.
    // The single pair changes sign, so the index is 1 - 0/1 = 1.00, which also turns the label to
    // the alert colour.
    AddStep(graph, 1.0, 0.5);
    AddStep(graph, -1.0, 0.5);
    wxBitmap bmp(400, 200);
    wxMemoryDC dc(bmp);
    graph->Client()->PaintTo(dc);
    EXPECT_EQ(graph->Client()->m_pRaRMS->GetLabel(), "1.00");
    EXPECT_EQ(graph->Client()->m_pDecRMS->GetLabel(), "0.00");
    EXPECT_EQ(graph->Client()->m_pOscIndex->GetLabel(), "RA Osc: 1.00");
    EXPECT_EQ(graph->Client()->m_pOscIndex->GetForegroundColour(), wxColour(185, 20, 0));
    EXPECT_EQ(graph->Client()->LastPlan().trace1.size(), 2u);

    // "Clear" empties the history; the labels keep their last text.
    wxCommandEvent clear(wxEVT_BUTTON, BUTTON_GRAPH_CLEAR);
    graph->ProcessWindowEvent(clear);
    EXPECT_EQ(graph->VisibleEntryCount(), 0u);
    graph->Client()->PaintTo(dc);
    EXPECT_EQ(graph->Client()->m_pRaRMS->GetLabel(), "1.00");
}
