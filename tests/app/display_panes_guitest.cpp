// The display panes inside a real main window: what reaches them through the
// registered services, the View items and the equipment dialog's close.
#include <functional>
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/grid.h>
#include <wx/weakref.h>
#include <wx/stattext.h>

#include "app/fake_guider_control.h"
#include "app/graph.h"
#include "core/graph_control_pane.h"
#include "app/graph_stepguider.h"
#include "app/options_button.h"
#include "app/pane_ids.h"
#include "app/profile_window.h"
#include "app/stats_text.h"
#include "app/stats_window.h"
#include "app/target.h"
#include "core/usimage.h"
#include "app/main_window_fixture.h"
#include "app/myframe.h"
#include "dialogs/gear_host.h"
#include "guiding/guider.h"
#include "guiding/guider_services.h"
#include "guiding/star.h"
#include "mount/guide_step_info.h"
#include "mount/mount_services.h"
#include "mount/rotator.h"
#include "mount/scope.h"
#include "mount/stepguider.h"
#include "support/test_mount.h"
#include "support/wx_test_util.h"

namespace {

using vez::test::PumpUntil;

// A mount without hardware: pulses report success at once, and the tests decide when it connects.
class PaneScope : public Scope {
public:
    PaneScope() { m_Name = "Pane Scope"; }
    MOVE_RESULT SendGuidePulse(GUIDE_DIRECTION, int) override { return MOVE_SUCCEEDED; }
};

// Gives an empty string for a null strip, a strip without children or a first child that is not a
// static text. A missing strip then fails the comparison instead of crashing the test.
wxString StripLabel(GraphControlPane* strip) {
    if (!strip || strip->GetChildren().empty()) return wxString();
    wxStaticText* label = dynamic_cast<wxStaticText*>(strip->GetChildren().front());
    return label ? label->GetLabel() : wxString();
}

// Runs each test against a real main window. Tests put their own stack objects into the global
// device pointers, so the fixture has to clear these before the window goes away.
class PaneWiringTest : public ::testing::Test {
protected:
    void SetUp() override {
        vez::test::FreshStore();
        // Written after FreshStore, which has to leave pAppConfig usable, and before the window is
        // shown, so the window starts with this setting.
        pAppConfig->GlobalBranch.PutBoolean("/ServerMode", false);
        vez::test::ShowMainWindow();
        frame = pFrame;
    }
    void TearDown() override {
        // The devices are locals of the test body and are already destroyed at this point. A test
        // that stops at a failed ASSERT skips its own reset, and closing the window must not meet
        // dangling pointers.
        pMount = nullptr;
        pPointingMount = nullptr;
        pRotatorDevice = nullptr;
        if (pFrame) pFrame->Close(true);
        // wxWidgets destroys closed frames later, from the event loop, so events are pumped until
        // no top-level window is left or 3000 ms have passed. A leftover window would leak into
        // the next test.
        PumpUntil([] { return wxTopLevelWindows.IsEmpty(); }, 3000);
        EXPECT_TRUE(wxTopLevelWindows.IsEmpty());
    }
    // Sends the event a ticked or unticked menu item would produce straight to the frame. The
    // checked state travels in the event's integer, so no real menu is opened.
    void Command(int id, bool checked) {
        wxCommandEvent evt(wxEVT_MENU, id);
        evt.SetInt(checked ? 1 : 0);
        frame->ProcessWindowEvent(evt);
    }
    // Feeds one step to both the graph and the target, with equal camera and mount vectors. The
    // aggregate is filled by position, so a change in the field order of GuideStepInfo must be
    // followed here and in the statistics test that builds its own.
    void Step(double ra, double dec, bool raLimited = false) {
        GuidePoint camera(ra, dec), mount(ra, dec);
        GuideStepInfo info{nullptr,   0,     0.0,   camera, mount, 0.0, 0.0, 100, 0,
                           raLimited, false, NORTH, EAST,   {},    1.0, 9.0, 0.0, 0};
        TheMountServices().GraphAddGuideStep(info);
        TheMountServices().TargetAddGuideStep(info);
    }
    // Borrowed copy of pFrame for the test bodies. TearDown tests pFrame itself, not this copy.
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
    // Dec is compared with whatever the graph currently uses, since only the RA colour was
    // changed.
    EXPECT_EQ(TheGuiderServices().TraceColourDec(), frame->pGraphLog->TraceColourDec());
}

TEST_F(PaneWiringTest, ViewItemsAndPaneCloseTellTheHistoryPane) {
    EXPECT_FALSE(frame->pGraphLog->IsShownPane());
    Command(MENU_GRAPH, true);
    EXPECT_TRUE(frame->pGraphLog->IsShownPane());
    // Imitates closing the pane by its own button, which does not pass through the menu command.
    // The history pane has to hear of it this way too, and the menu command afterwards must still
    // be able to show it.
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
    // A mount that is set but not connected gives no strips at all.
    TheGearHost().RebuildGraphControlPanes();
    for (int i = 0; i < 3; i++) EXPECT_EQ(frame->pGraphLog->ControlStrip(i), nullptr) << "not connected";

    scope.Connect();
    TheGearHost().RebuildGraphControlPanes();
    EXPECT_EQ(StripLabel(frame->pGraphLog->ControlStrip(0)), "RA:");
    EXPECT_EQ(StripLabel(frame->pGraphLog->ControlStrip(1)), "DEC:");
    EXPECT_EQ(StripLabel(frame->pGraphLog->ControlStrip(2)), "Scope:");

    // A replaced guide algorithm rebuilds them through the mount services.
    wxWeakRef<GraphControlPane> before(frame->pGraphLog->ControlStrip(0));
    TheMountServices().RebuildGraphControls();
    EXPECT_FALSE(before) << "the old strip is destroyed";
    EXPECT_EQ(StripLabel(frame->pGraphLog->ControlStrip(0)), "RA:");

    scope.Disconnect();
    // Disconnecting alone is not what is tested; the rebuild that follows has to drop the strip.
    TheGearHost().RebuildGraphControlPanes();
    EXPECT_EQ(frame->pGraphLog->ControlStrip(2), nullptr);
    pMount = nullptr;
}

// Switching trend lines on leaves an existing circle alone; switching them off resets its radius
// to 0 and invalidates its centre. The check box has to follow these direct calls as well.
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
    // Dithering is refused unless the guider is guiding.
    guider.state = STATE_GUIDING_ACTIVE;
    frame->SetGuiderControl(&guider);
    EXPECT_FALSE(frame->Dither(1.0, false));
    EXPECT_EQ(frame->pGraphLog->History().Dithers().size(), 1u);
    // The window outlives this local guider, so it must let go of it before the test returns.
    frame->SetGuiderControl(nullptr);
}

namespace {

class PaneRotator : public Rotator {
public:
    wxString DeviceName() const override { return "Pane Rotator"; }
    double ReadAngle() override { return angle; }
    double angle = 0.0;
};

wxString Cell(wxGrid* grid, int row, int col) {
    return grid->GetCellValue(row, col);
}

}  // namespace

TEST_F(PaneWiringTest, StepsReachTheTargetAndTheStatisticsPane) {
    Command(MENU_STATS, true);
    Command(MENU_TARGET, true);
    ASSERT_TRUE(frame->pStatsWin->IsShownPane());
    wxGrid* counts = frame->pStatsWin->CountsGrid();
    wxGrid* errors = frame->pStatsWin->ErrorGrid();
    EXPECT_EQ(Cell(counts, 1, 1), " 0 (0%)");
    EXPECT_EQ(Cell(counts, 3, 1), " 0");

    // 12 steps, 3 of them limited in RA; RA alternates so that 3 of 11
    // pairs keep their sign: oscillation 1 - 3/11.
    const double ra[] = {1, 1, 1, 1, -1, 1, -1, 1, -1, 1, -1, 1};
    // The first three of twelve steps are limited, hence 25%. The oscillation is 1 - 3/11, about
    // 0.73, which lies above the alert threshold.
    for (int i = 0; i < 12; i++) Step(0.5 * ra[i], 0.0, i < 3);
    EXPECT_EQ(frame->pTarget->Client()->m_nItems, 12u);
    EXPECT_EQ(Cell(counts, 1, 1), " 3 (25%)");
    EXPECT_EQ(counts->GetCellTextColour(1, 1), wxColour(185, 20, 0));
    EXPECT_EQ(Cell(counts, 0, 1), OscillationText(1.0 - 3.0 / 11.0));
    EXPECT_EQ(counts->GetCellTextColour(0, 1), wxColour(185, 20, 0)) << "index above 0.6: alert";
    EXPECT_EQ(Cell(errors, 1, 1), StatsDistanceText(frame->pGraphLog->Stats().rmsRa, 1.0));
    EXPECT_EQ(Cell(errors, 1, 2), " 0.50");

    StarLostInfo lost;
    TheGuiderServices().GraphAddStarLost(lost);
    EXPECT_EQ(Cell(counts, 3, 1), " 1");

    // The limited steps scroll out of the window of 100.
    for (int i = 0; i < 100; i++) Step(0.1, 0.0);
    EXPECT_EQ(Cell(counts, 1, 1), " 0 (0%)");
    EXPECT_EQ(counts->GetCellTextColour(1, 1), *wxLIGHT_GREY);

    // The pane's length menu changes the graph's length.
    wxCommandEvent pick(wxEVT_MENU, MENU_LENGTH_BEGIN + 1);
    frame->pStatsWin->ProcessWindowEvent(pick);
    EXPECT_EQ(frame->pGraphLog->HistoryLength(), 100u);
    EXPECT_EQ(frame->pStatsWin->LengthButton()->GetLabel(), "x:100");
    // "Clear" empties the graph.
    wxCommandEvent clear(wxEVT_BUTTON, BUTTON_GRAPH_CLEAR);
    frame->pStatsWin->ProcessWindowEvent(clear);
    EXPECT_EQ(frame->pGraphLog->VisibleEntryCount(), 0u);
    EXPECT_EQ(Cell(counts, 3, 1), " 0");
}

// Guards against swapped rows. RA peaks at 0.5 and Dec at 1.5; the Dec peak comes from -1.5, so
// peaks go by magnitude.
TEST_F(PaneWiringTest, EachAxisFillsItsOwnStatisticsCells) {
    Command(MENU_STATS, true);
    wxGrid* errors = frame->pStatsWin->ErrorGrid();
    // mount axes with a different peak each; the camera vectors are swapped
    // so that only the mount axes give these cells
    const double steps[][2] = {{0.5, -1.5}, {0.25, 0.75}};
    for (const auto& s : steps) {
        // Camera x takes the Dec value and camera y the RA value. Reading the camera vector by
        // mistake would exchange the expected peaks.
        GuidePoint camera(s[1], s[0]), mount(s[0], s[1]);
        GuideStepInfo info{nullptr, 0,     0.0,   camera, mount, 0.0, 0.0, 100, 0,
                           false,   false, NORTH, EAST,   {},    1.0, 9.0, 0.0, 0};
        TheMountServices().GraphAddGuideStep(info);
    }
    const double scale = frame->CameraArcsecPerPixel();
    EXPECT_EQ(Cell(errors, 1, 2), StatsDistanceText(0.5, scale));
    EXPECT_EQ(Cell(errors, 2, 2), StatsDistanceText(1.5, scale));
    const GraphStats& stats = frame->pGraphLog->Stats();
    // If both RMS values printed alike, exchanged cells would pass unnoticed, so the test stops
    // here.
    ASSERT_NE(StatsDistanceText(stats.rmsRa, scale), StatsDistanceText(stats.rmsDec, scale));
    EXPECT_EQ(Cell(errors, 1, 1), StatsDistanceText(stats.rmsRa, scale));
    EXPECT_EQ(Cell(errors, 2, 1), StatsDistanceText(stats.rmsDec, scale));
    EXPECT_EQ(Cell(errors, 3, 1), StatsDistanceText(stats.rmsTotal, scale));
}

TEST_F(PaneWiringTest, PointingRowsFollowTheCalibrationStatus) {
    Command(MENU_STATS, true);
    wxGrid* counts = frame->pStatsWin->CountsGrid();
    vez::test::TestMount mount;
    mount.m_reportsPointing = true;
    // The declination is in radians: 0.5 * 180 / pi = 28.65, shown as 28.6 degrees.
    mount.m_declination = 0.5;
    mount.m_side = SIDE_WEST;
    pPointingMount = &mount;
    frame->RefreshCalibrationStatus();
    EXPECT_EQ(Cell(counts, 4, 1), " 28.6 deg");
    EXPECT_EQ(Cell(counts, 5, 1), "West");
    EXPECT_EQ(Cell(counts, 6, 1), "N/A");

    // The rotator row has three stages: N/A without a rotator, Unknown while it is not connected,
    // then its angle. Negative angles wrap into the full circle, so -30 is shown as 330.0.
    PaneRotator rotator;
    pRotatorDevice = &rotator;
    frame->RefreshCalibrationStatus();
    EXPECT_EQ(Cell(counts, 6, 1), "Unknown") << "not connected";
    rotator.Connect();
    rotator.angle = -30;
    frame->RefreshCalibrationStatus();
    EXPECT_EQ(Cell(counts, 6, 1), "330.0");
    pRotatorDevice = nullptr;

    // Without a pointing mount the rows keep their text.
    pPointingMount = nullptr;
    frame->RefreshCalibrationStatus();
    EXPECT_EQ(Cell(counts, 4, 1), " 28.6 deg");
}

TEST_F(PaneWiringTest, TheOtherPanesFollowTheirViewItems) {
    struct Pane {
        int item;
        // A callable, not a stored value, because visibility is asked again after each command.
        std::function<bool()> shown;
    };
    const Pane panes[] = {{MENU_STATS, [this] { return frame->pStatsWin->IsShownPane(); }},
                          {MENU_AO_GRAPH, [this] { return frame->pStepGuiderGraph->IsShownPane(); }},
                          {MENU_STARPROFILE, [this] { return frame->pProfile->IsShownPane(); }},
                          {MENU_TARGET, [this] { return frame->pTarget->IsShownPane(); }}};
    for (const Pane& p : panes) {
        EXPECT_FALSE(p.shown()) << p.item;
        Command(p.item, true);
        EXPECT_TRUE(p.shown()) << p.item;
        Command(p.item, false);
        EXPECT_FALSE(p.shown()) << p.item;
    }
}

TEST_F(PaneWiringTest, EquipmentCloseLoadsTheReferenceCircleAndStarsReachTheProfile) {
    // The settings go into the profile first; the call below is what carries them to the target
    // pane.
    pAppConfig->ProfileBranch.PutBoolean("/target/refCircleEnabled", true);
    pAppConfig->ProfileBranch.PutDouble("/target/refCircleRadius", 3.0);
    TheGearHost().LoadTargetRefCircleSettings();
    EXPECT_EQ(frame->pTarget->Client()->m_refCircleRadius, 3.0);

    usImage image;
    image.Init(100, 100);
    image.ZeroPixels();
    image.PixelAt(50, 40) = 900;
    TheGuiderServices().ProfileSetStarData(image, 50.0, 40.0);
    // The corner lies 10 pixels left of and above the star: (50 - 10, 40 - 10).
    EXPECT_EQ(frame->pProfile->Data().BoxCorner(), wxPoint(40, 30));

    // The main window's guider is past state 0 (entering it moves on to
    // looking), so the profile is drawn.
    frame->pProfile->SetSize(200, 130);
    wxBitmap bmp(200, 130);
    // Drawing into a bitmap runs the paint code directly, without waiting for a paint event from
    // the window system.
    wxMemoryDC dc(bmp);
    // The profile is not drawn in STATE_NONE, so the checks below would fail for the wrong reason.
    ASSERT_NE(frame->pGuider->CurrentState(), STATE_NONE);
    frame->pProfile->PaintTo(dc);
    EXPECT_TRUE(frame->pProfile->DrewProfile());
    EXPECT_TRUE(frame->pProfile->LastPlan().line);
}

TEST_F(PaneWiringTest, TheAoUnitsPositionsReachTheAoGraph) {
    TheMountServices().AoGraphSetLimits(45, 45, 30, 30);
    TheMountServices().AoGraphAddPosition(3, -4, GuidePoint(1.0, -1.0));
    TheMountServices().AoGraphSetBumpDisplay(GuidePoint(0.5, 0.5));
    // A reference to the live state, not a copy.
    const AoGraphState& s = frame->pStepGuiderGraph->Client()->m_state;
    EXPECT_EQ(s.xLimit, 45);
    EXPECT_EQ(s.count, 1);
    // The newest position sits in the last slot, 63, even when it is the only one.
    EXPECT_EQ(s.history[63], wxPoint(3, -4));
    EXPECT_TRUE(s.pendingBump.IsValid());
}

namespace {
// An AO unit without hardware: steps report success by returning false, and the limit is 45 in all
// directions.
class PaneAo : public StepGuider {
public:
    PaneAo() { m_Name = "Pane AO"; }
    bool Step(GUIDE_DIRECTION, int) override { return false; }
    int StepLimit(GUIDE_DIRECTION) const override { return 45; }
};
}  // namespace

TEST_F(PaneWiringTest, AConnectingAoUnitSetsTheGraphsLimits) {
    PaneAo ao;
    // Connect returns false on success.
    ASSERT_FALSE(ao.Connect());
    const AoGraphState& s = frame->pStepGuiderGraph->Client()->m_state;
    EXPECT_EQ(s.xLimit, 45);
    EXPECT_EQ(s.yLimit, 45);
    EXPECT_GT(s.xBump, 0);
    ao.Disconnect();
    // The reference s still follows the graph, so it shows the limits being reset to 0 by the
    // disconnect.
    EXPECT_EQ(s.xLimit, 0);
    EXPECT_EQ(s.yLimit, 0);
}
