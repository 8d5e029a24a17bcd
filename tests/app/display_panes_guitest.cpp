// The display panes inside a real main window: what reaches them through the
// registered services, the View items and the equipment dialog's close.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>

#include "app/fake_guider_control.h"
#include "app/graph.h"
#include "app/graph_control_pane.h"
#include "app/main_window_fixture.h"
#include "app/myframe.h"
#include "dialogs/gear_host.h"
#include "guiding/guider.h"
#include "guiding/guider_services.h"
#include "guiding/star.h"
#include "mount/guide_step_info.h"
#include "mount/mount_services.h"
#include "mount/scope.h"
#include "support/wx_test_util.h"

namespace {

using vez::test::PumpUntil;

class PaneScope : public Scope {
public:
    PaneScope() { m_Name = "Pane Scope"; }
    MOVE_RESULT SendGuidePulse(GUIDE_DIRECTION, int) override { return MOVE_SUCCEEDED; }
};

wxString StripLabel(GraphControlPane* strip) {
    if (!strip || strip->GetChildren().empty()) return wxString();
    wxStaticText* label = dynamic_cast<wxStaticText*>(strip->GetChildren().front());
    return label ? label->GetLabel() : wxString();
}

class PaneWiringTest : public ::testing::Test {
protected:
    void SetUp() override {
        vez::test::FreshStore();
        pAppConfig->GlobalBranch.PutBoolean("/ServerMode", false);
        vez::test::ShowMainWindow();
        frame = pFrame;
    }
    void TearDown() override {
        pMount = nullptr;
        pPointingMount = nullptr;
        if (pFrame) pFrame->Close(true);
        PumpUntil([] { return wxTopLevelWindows.IsEmpty(); }, 3000);
        EXPECT_TRUE(wxTopLevelWindows.IsEmpty());
    }
    void Command(int id, bool checked) {
        wxCommandEvent evt(wxEVT_MENU, id);
        evt.SetInt(checked ? 1 : 0);
        frame->ProcessWindowEvent(evt);
    }
    void Step(double ra, double dec, bool raLimited = false) {
        GuidePoint camera(ra, dec), mount(ra, dec);
        GuideStepInfo info{nullptr,   0,     0.0,   camera, mount, 0.0, 0.0, 100, 0,
                           raLimited, false, NORTH, EAST,   {},    1.0, 9.0, 0.0, 0};
        TheMountServices().GraphAddGuideStep(info);
        TheMountServices().TargetAddGuideStep(info);
    }
    MyFrame* frame = nullptr;
};

}  // namespace

TEST_F(PaneWiringTest, StepsAndLostStarsReachTheHistory) {
    ASSERT_NE(frame->pGraphLog, nullptr);
    Step(1.0, -0.5);
    Step(-1.0, 0.5, true);
    EXPECT_EQ(frame->pGraphLog->VisibleEntryCount(), 2u);
    EXPECT_EQ(frame->pGraphLog->Stats().raLimitedCount, 1u);

    StarLostInfo lost;
    TheGuiderServices().GraphAddStarLost(lost);
    EXPECT_EQ(frame->pGraphLog->Stats().starLostCount, 1u);

    // The guide image's axis overlays take the graph's colours.
    frame->pGraphLog->SetTraceColour(true, wxColour(10, 20, 30));
    EXPECT_EQ(TheGuiderServices().TraceColourRa(), wxColour(10, 20, 30));
    EXPECT_EQ(TheGuiderServices().TraceColourDec(), frame->pGraphLog->TraceColourDec());
}

TEST_F(PaneWiringTest, ViewItemsAndPaneCloseTellTheHistoryPane) {
    EXPECT_FALSE(frame->pGraphLog->IsShownPane());
    Command(MENU_GRAPH, true);
    EXPECT_TRUE(frame->pGraphLog->IsShownPane());
    wxAuiManagerEvent close(wxEVT_AUI_PANE_CLOSE);
    close.SetManager(&frame->m_mgr);
    close.SetPane(&frame->m_mgr.GetPane("GraphLog"));
    frame->ProcessWindowEvent(close);
    EXPECT_FALSE(frame->pGraphLog->IsShownPane());
    Command(MENU_GRAPH, true);
    EXPECT_TRUE(frame->pGraphLog->IsShownPane());
    Command(MENU_GRAPH, false);
    EXPECT_FALSE(frame->pGraphLog->IsShownPane());
}

TEST_F(PaneWiringTest, EquipmentCloseWithAConnectedMountBuildsTheStrips) {
    PaneScope scope;
    pMount = &scope;
    TheGearHost().RebuildGraphControlPanes();
    for (int i = 0; i < 3; i++) EXPECT_EQ(frame->pGraphLog->ControlStrip(i), nullptr) << "not connected";

    scope.Connect();
    TheGearHost().RebuildGraphControlPanes();
    EXPECT_EQ(StripLabel(frame->pGraphLog->ControlStrip(0)), "RA:");
    EXPECT_EQ(StripLabel(frame->pGraphLog->ControlStrip(1)), "DEC:");
    EXPECT_EQ(StripLabel(frame->pGraphLog->ControlStrip(2)), "Scope:");

    // A replaced guide algorithm rebuilds them through the mount services.
    GraphControlPane* before = frame->pGraphLog->ControlStrip(0);
    TheMountServices().RebuildGraphControls();
    EXPECT_NE(frame->pGraphLog->ControlStrip(0), nullptr);
    EXPECT_NE(frame->pGraphLog->ControlStrip(0), before);

    scope.Disconnect();
    TheGearHost().RebuildGraphControlPanes();
    EXPECT_EQ(frame->pGraphLog->ControlStrip(2), nullptr);
    pMount = nullptr;
}

TEST_F(PaneWiringTest, UntickingTrendlinesClearsTheGuidersCircle) {
    Guider* guider = frame->pGuider;
    guider->SetPolarAlignCircle(GuidePoint(50, 60), 12.0);
    frame->pGraphLog->ShowTrendLines(true);
    EXPECT_EQ(guider->PolarAlignCircleRadius(), 12.0);
    EXPECT_TRUE(frame->pGraphLog->TrendLinesBox()->GetValue());
    frame->pGraphLog->ShowTrendLines(false);
    EXPECT_EQ(guider->PolarAlignCircleRadius(), 0.0);
    EXPECT_FALSE(guider->PolarAlignCircleCentre().IsValid());
    EXPECT_FALSE(frame->pGraphLog->TrendLinesBox()->GetValue());
}

TEST_F(PaneWiringTest, TheMainWindowsDitherIsMarkedOnTheHistory) {
    vez::test::FakeGuiderControl guider;
    guider.state = STATE_GUIDING_ACTIVE;
    frame->SetGuiderControl(&guider);
    EXPECT_FALSE(frame->Dither(1.0, false));
    EXPECT_EQ(frame->pGraphLog->History().Dithers().size(), 1u);
    frame->SetGuiderControl(nullptr);
}
