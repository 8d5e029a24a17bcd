// The drift alignment window on the real main window: the question without
// an image scale, what opening and closing do to the graph, the sticky lock
// and the guider, the phases and notes, the pointing poll and slews.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/menu.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "app/graph.h"
#include "dialogs/confirm_dialog.h"
#include "tools/drift_alignment.h"
#include "tools/drift_tool.h"
#include "tools/tool_window_fixture.h"

namespace {

using vez::test::PointingTestMount;
using vez::test::PumpUntil;

// Counts the drift windows still in use. wxWidgets deletes a destroyed top-level window later,
// from the event loop, and until then it stays in wxTopLevelWindows, so those already queued in
// wxPendingDelete are left out.
int DriftWindows() {
    int n = 0;
    for (wxWindow* w : wxTopLevelWindows)
        if (dynamic_cast<DriftToolWin*>(w) && !wxPendingDelete.Member(w)) n++;
    return n;
}

// Reads the mode through the setter, which returns the previous value: it sets 0 and then puts the
// old mode back, so the graph ends up as it was.
int AxisMode(GraphLogWindow* graph) {
    const int mode = graph->SetAxisMode(0);
    graph->SetAxisMode(mode);
    return mode;
}

// Answers the confirm dialog from the fixture's own fields, so no test blocks on a modal question.
// The answer and tickBox fields are read when the question comes up, so a test sets them before it
// calls Open().
class DriftToolTest : public vez::test::ToolWindowTest {
protected:
    void SetUp() override {
        ToolWindowTest::SetUp();
        m_prevHook = ConfirmDialog::SetModalHook([this](ConfirmDialog& dlg) {
            questions.push_back(dlg.GetTitle());
            dlg.dont_ask_again->SetValue(tickBox);
            return answer;
        });
    }
    void TearDown() override {
        // The hook captures this fixture, so it must not outlive it.
        ConfirmDialog::SetModalHook(m_prevHook);
        ToolWindowTest::TearDown();
    }
    // Sends the menu command and returns the window the frame then holds, which is null when the
    // question was declined. The wait gives the window up to two seconds to appear, and its result
    // is not checked here.
    DriftToolWin* Open() {
        Command(MENU_DRIFTTOOL);
        DriftToolWin* win = pFrame->m_pDriftToolWindow;
        if (win) PumpUntil([win] { return win->IsShownOnScreen(); }, 2000);
        return win;
    }
    // Runs the button's handler directly, so its effects are there as soon as this returns.
    static void Click(wxButton* button) {
        wxCommandEvent evt(wxEVT_BUTTON, button->GetId());
        evt.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(evt);
    }
    static wxString Status(DriftToolWin* win) { return win->GetStatusBar()->GetStatusText(0); }

    std::vector<wxString> questions;
    int answer = wxID_OK;
    bool tickBox = false;
    ConfirmDialog::ModalHook m_prevHook;
};

// An image scale of exactly 1.0 is the state in which the question is asked, so it is asserted
// first. The three openings cover a refusal, an acceptance with the box ticked, and a silent one.
TEST_F(DriftToolTest, WithoutImageScaleItAsksFirst) {
    ASSERT_EQ(1.0, pFrame->CameraArcsecPerPixel());
    answer = wxID_CANCEL;
    EXPECT_EQ(nullptr, Open());
    EXPECT_EQ(0, DriftWindows());
    ASSERT_EQ(1u, questions.size());
    EXPECT_EQ("Confirm", questions[0]);

    // yes with "Don't ask again": open, and no question next time
    answer = wxID_OK;
    tickBox = true;
    DriftToolWin* win = Open();
    ASSERT_TRUE(win);
    EXPECT_TRUE(win->IsShown());
    EXPECT_TRUE(pAppConfig->GlobalBranch.GetBoolean("/Confirm/drift_tool_without_pixscale", false));
    win->Close();
    PumpUntil([] { return DriftWindows() == 0; }, 2000);
    EXPECT_NE(nullptr, Open());
    // One question was cancelled and one accepted, so a count of still two means that the third
    // opening asked nothing.
    EXPECT_EQ(2u, questions.size());
}

// The graph starts with values that differ from those the window sets (mode 1 against 0, length
// 200 against 400, height 8 against 16), so both the change on opening and the restoring on
// closing can be seen.
TEST_F(DriftToolTest, OpeningAndClosingTheWindow) {
    GraphLogWindow* graph = pFrame->pGraphLog;
    ASSERT_TRUE(graph);
    graph->SetAxisMode(1);
    graph->SetHistoryLength(200);
    graph->SetGraphHeight(8);
    guider->SetStickyLock(true);
    // The lock and its menu tick are set separately here because both are checked separately
    // below.
    pFrame->tools_menu->Check(MENU_STICKY_LOCK, true);
    // The value 0.3 is only a marker: closing is expected to reset the correction to 1.0, not to
    // bring 0.3 back.
    guider->SetPolarAlignCircleCorrection(0.3);

    DriftToolWin* win = Open();
    ASSERT_TRUE(win);
    EXPECT_TRUE(graph->IsShownPane());
    EXPECT_EQ(0, AxisMode(graph));
    EXPECT_EQ(400u, graph->HistoryLength());
    EXPECT_EQ(16u, graph->GraphHeight());
    EXPECT_FALSE(guider->GetStickyLock());
    EXPECT_FALSE(pFrame->tools_menu->IsChecked(MENU_STICKY_LOCK));
    EXPECT_EQ("Drift Align - Azimuth Adjustment", win->GetTitle());
    EXPECT_EQ("> Altitude", win->PhaseButton()->GetLabel());
    EXPECT_EQ("--", win->CurrentOffset()->GetValue());
    // no pointing mount: no slews and no poll
    EXPECT_FALSE(win->HasTimer());
    EXPECT_FALSE(win->SlewButton()->IsEnabled());
    EXPECT_FALSE(win->SaveButton()->IsEnabled());
    EXPECT_TRUE(win->DriftButton()->IsEnabled());
    EXPECT_TRUE(win->AdjustButton()->IsEnabled());

    // the drift graph length the user picks is kept for next time
    graph->SetHistoryLength(300);
    win->Close();
    PumpUntil([] { return DriftWindows() == 0; }, 2000);
    EXPECT_EQ(nullptr, pFrame->m_pDriftToolWindow);
    EXPECT_EQ(1, AxisMode(graph));
    EXPECT_EQ(200u, graph->HistoryLength());
    EXPECT_EQ(8u, graph->GraphHeight());
    EXPECT_EQ(300, pAppConfig->GlobalBranch.GetInt("/DriftTool/GraphLength", 0));
    EXPECT_EQ(16, pAppConfig->GlobalBranch.GetInt("/DriftTool/GraphHeight", 0));
    EXPECT_TRUE(guider->GetStickyLock());
    EXPECT_TRUE(pFrame->tools_menu->IsChecked(MENU_STICKY_LOCK));
    EXPECT_EQ(1.0, guider->PolarAlignCircleCorrection());
    // The default of -7 comes back when the key is absent, so another value shows that closing
    // stored a position, wherever the window happened to be.
    EXPECT_TRUE(pAppConfig->GlobalBranch.GetInt("/DriftTool/pos.x", -7) != -7);

    win = Open();
    ASSERT_TRUE(win);
    EXPECT_EQ(300u, graph->HistoryLength());
}

TEST_F(DriftToolTest, PhasesAndNotes) {
    DriftToolWin* win = Open();
    ASSERT_TRUE(win);
    EXPECT_EQ(0, win->SlewOffset()->GetValue());
    // SetValue on a text control sends a text event, and the note is expected in the profile at
    // once, without closing the window or changing the phase.
    win->Notes()->SetValue("loosen the left bolt");
    EXPECT_EQ("loosen the left bolt", pAppConfig->ProfileBranch.GetString("/DriftTool/Az/Notes", ""));

    // Stored before the switch because the altitude phase loads it then. The control holds whole
    // numbers and 4.7 is expected as 4, so the fraction is cut off, not rounded.
    pAppConfig->GlobalBranch.PutDouble("/DriftTool/Alt/SlewDec", 4.7);
    Click(win->DriftButton());  // no camera: back to idle with the message
    EXPECT_EQ("Please connect a camera and a mount", Status(win));
    Click(win->PhaseButton());
    EXPECT_EQ("Drift Align - Altitude Adjustment", win->GetTitle());
    EXPECT_EQ("< Azimuth", win->PhaseButton()->GetLabel());
    EXPECT_EQ("Altitude adjustment notes", win->NotesLabel()->GetLabel());
    EXPECT_EQ(-65, win->SlewOffset()->GetValue());
    EXPECT_EQ(4, win->SlewDec()->GetValue());
    EXPECT_EQ("", win->Notes()->GetValue());
    // switching the phase loaded the notes without writing them
    EXPECT_EQ("unwritten", pAppConfig->ProfileBranch.GetString("/DriftTool/Alt/Notes", "unwritten"));
    win->Notes()->SetValue("raise a quarter turn");
    Click(win->PhaseButton());
    // Each phase keeps its own notes, so going back brings up the azimuth text and leaves the
    // altitude text in its own key.
    EXPECT_EQ("loosen the left bolt", win->Notes()->GetValue());
    EXPECT_EQ("raise a quarter turn", pAppConfig->ProfileBranch.GetString("/DriftTool/Alt/Notes", ""));

    Click(win->AdjustButton());
    EXPECT_EQ("Adjust azimuth, click Drift when done", Status(win));
    EXPECT_FALSE(win->AdjustButton()->IsEnabled());
}

// Right ascension and sidereal time are both 12 hours, so the mount points at the meridian and the
// offset reads "+0". That text comes from the poll, hence the wait. At latitude 45 the expected
// correction is the square root of one half, about 0.7071.
TEST_F(DriftToolTest, PollAndSlewThroughThePointingMount) {
    PointingTestMount scope;
    scope.Connect();
    scope.m_hasCoordinates = true;
    scope.m_canSlew = true;
    scope.m_hasSite = true;
    scope.m_latitude = 45.0;
    scope.m_raHours = 12.0;
    scope.m_siderealHours = 12.0;
    pPointingMount = &scope;
    DriftToolWin* win = Open();
    ASSERT_TRUE(win);
    EXPECT_TRUE(win->HasTimer());
    EXPECT_TRUE(win->SlewButton()->IsEnabled());
    ASSERT_TRUE(PumpUntil([&] { return win->CurrentOffset()->GetValue() == "+0"; }, 4000));
    EXPECT_EQ("+0", win->CurrentDec()->GetValue());
    EXPECT_NEAR(0.7071, guider->PolarAlignCircleCorrection(), 1e-4);

    // An offset of 15 degrees is one hour, so the target is 23.5 + 1 = 24.5 hours, which has to
    // wrap to 0.5.
    scope.m_siderealHours = 23.5;
    // Set before the click so that the slew still seems to be running afterwards. The button stays
    // disabled until the flag is cleared and the window has noticed it.
    scope.m_slewing = true;
    win->SlewOffset()->SetValue(15);
    Click(win->SlewButton());
    ASSERT_EQ(1u, scope.m_slews.size());
    EXPECT_NEAR(0.5, scope.m_slews[0].ra, 1e-9);
    EXPECT_EQ("Slewing ...", Status(win));
    EXPECT_FALSE(win->SlewButton()->IsEnabled());
    scope.m_slewing = false;
    ASSERT_TRUE(PumpUntil([&] { return win->SlewButton()->IsEnabled(); }, 4000));
    EXPECT_NE("Slewing ...", Status(win));

    // The mount is a local object, so the window that polls it is closed before the pointer is
    // cleared and the mount goes away.
    win->Close();
    PumpUntil([] { return DriftWindows() == 0; }, 2000);
    EXPECT_EQ(1.0, guider->PolarAlignCircleCorrection());
    pPointingMount = nullptr;
}

// Close(true) cannot be vetoed. The drift window has to go down with the frame, since a leftover
// one would keep the list of top-level windows from emptying.
TEST_F(DriftToolTest, MainWindowDestroyedWithTheWindowOpen) {
    ASSERT_TRUE(Open());
    pFrame->Close(true);
    EXPECT_TRUE(PumpUntil([] { return wxTopLevelWindows.IsEmpty(); }, 5000));
}

}  // namespace
