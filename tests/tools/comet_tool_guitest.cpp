// The comet tracking window on the real main window: showing the guider's
// lock shift, editing it, training a rate, closing and destruction.
#include <algorithm>
#include <wx/radiobox.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/button.h>
#include <wx/display.h>

#include "core/vez_clock.h"
#include "support/control_events.h"
#include "tools/comet_tool.h"
#include "tools/nudge_lock_dialog.h"
#include "tools/tool_window_fixture.h"

namespace {

using vez::test::PumpUntil;
using vez::test::PumpUntilDrawn;

// Drives the comet tracking window inside the real main window by sending control events by hand,
// then compares its controls with the guider's lock shift parameters. Changes reach the guider at
// once, but the axis labels and rate fields follow from an event the guider's change queues, so
// tests call Flush before reading them. A manual clock supplies the elapsed training time, which
// lets a test jump half an hour without waiting.
class CometToolTest : public vez::test::ToolWindowTest {
protected:
    void SetUp() override {
        ToolWindowTest::SetUp();
        SetClock(&clock);
    }
    void TearDown() override {
        // The base teardown runs first, so anything it triggers still reads the manual clock. The
        // global pointer is then dropped before the clock member dies with the fixture.
        ToolWindowTest::TearDown();
        SetClock(nullptr);
    }
    // Opens the window through its menu command, as a user would. The checks are EXPECTs because
    // gtest's ASSERT macros need a function returning void; the result can therefore be null, and
    // a caller that depends on it asserts.
    CometToolWin* Open() {
        Command(MENU_COMETTOOL);
        CometToolWin* win = pFrame->m_pCometToolWindow;
        EXPECT_TRUE(win && win->IsShown());
        // Drawn, so really mapped, before the test goes on: a late map would
        // show a hidden window again (a top-level window is "shown on screen"
        // as soon as it is shown).
        if (win) {
            EXPECT_TRUE(PumpUntilDrawn(win, 5000));
        }
        return win;
    }
    // Setting a radio box from code raises no event, so the selection is set first and the event
    // is then passed to the handler, which has finished when this returns.
    static void Radio(wxRadioBox* box, int selection) {
        box->SetSelection(selection);
        wxCommandEvent evt(wxEVT_RADIOBOX, box->GetId());
        evt.SetInt(selection);
        evt.SetEventObject(box);
        box->GetEventHandler()->ProcessEvent(evt);
    }
    // Calls the handler directly and synchronously. This bypasses the button's enabled state, so a
    // click here gets through even when a real one could not.
    static void Click(wxButton* button) {
        wxCommandEvent evt(wxEVT_BUTTON, button->GetId());
        evt.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(evt);
    }
    ManualClock clock;
};

TEST_F(CometToolTest, FreshGuiderAndTheAxesEcho) {
    CometToolWin* win = Open();
    ASSERT_TRUE(win);
    EXPECT_FALSE(win->EnableToggle()->GetValue());
    EXPECT_EQ("Enable", win->EnableToggle()->GetLabel());
    EXPECT_EQ(0.0, win->XRate()->GetValue());
    EXPECT_EQ(0.0, win->YRate()->GetValue());
    EXPECT_EQ("Arcsec/hr", win->Units()->GetStringSelection());
    EXPECT_EQ("Mount (RA/Dec)", win->Axes()->GetStringSelection());
    EXPECT_EQ("RA", win->XLabel()->GetLabel());
    EXPECT_EQ("Dec", win->YLabel()->GetLabel());
    EXPECT_EQ("Comet Tracking", win->GetTitle());
    EXPECT_FALSE(win->StartButton()->IsEnabled());  // not guiding
    EXPECT_FALSE(win->StopButton()->IsEnabled());
    EXPECT_EQ(0u, win->StatusText()->GetValue().find("Center the comet in the imaging camera."));

    // Selection 0 is Camera (X/Y). The handler has already written to the guider on return, so
    // that part is checked without a Flush.
    Radio(win->Axes(), 0);
    EXPECT_FALSE(guider->LockShiftParams().isMountCoords);
    // the labels follow the guider's echo, not the click
    EXPECT_EQ("RA", win->XLabel()->GetLabel());
    Flush();
    EXPECT_EQ("X", win->XLabel()->GetLabel());
    EXPECT_EQ("Y", win->YLabel()->GetLabel());
    EXPECT_EQ("Camera (X/Y)", win->Axes()->GetStringSelection());

    // Setting the value from code raises no spin event. The 12.5 reaches the guider through the
    // units handler, which passes on the rates together with the units.
    win->XRate()->SetValue(12.5);
    Radio(win->Units(), 0);
    EXPECT_EQ(12.5, guider->LockShiftParams().rate.X);
    EXPECT_EQ(LOCK_SHIFT_PIXELS, guider->LockShiftParams().units);

    // The event built below carries no checked state of its own, so the button's value has to be
    // set before it is sent.
    win->EnableToggle()->SetValue(true);
    wxCommandEvent toggle(wxEVT_TOGGLEBUTTON, win->EnableToggle()->GetId());
    win->EnableToggle()->GetEventHandler()->ProcessEvent(toggle);
    EXPECT_TRUE(guider->LockShiftEnabled());
    EXPECT_EQ("Comet Tracking - Active", win->GetTitle());
    EXPECT_EQ("Disable", win->EnableToggle()->GetLabel());

    // the menu shows the same window again
    Command(MENU_COMETTOOL);
    EXPECT_EQ(win, pFrame->m_pCometToolWindow);
}

TEST_F(CometToolTest, StartWhileOnlyLoopingDoesNothing) {
    CometToolWin* win = Open();
    guider->UpdateGuideState(vez::test::StarFrame(100, 80), false);
    // Since Click ignores the enabled state, this tests the refusal inside the Start handler and
    // not merely a greyed button.
    Click(win->StartButton());
    EXPECT_FALSE(win->IsTraining());
    EXPECT_EQ(nullptr, pFrame->m_pNudgeLockWindow);
    EXPECT_FALSE(guider->LockShiftEnabled());
    EXPECT_EQ("Comet Tracking", win->GetTitle());
}

TEST_F(CometToolTest, TrainingTurnsLockMovementIntoARate) {
    CometToolWin* win = Open();
    StartGuiding(100, 80);
    // Start is enabled by a refresh that arrives through the event queue, so both the refresh and
    // the Flush are needed before the button can be checked.
    pFrame->RefreshControlStates();
    Flush();
    ASSERT_TRUE(win->StartButton()->IsEnabled());

    // SetLockPosition returns true on failure. The position (100, 80) and the clock value 1000
    // become the origin of the training, so both are set before Start is clicked.
    ASSERT_FALSE(guider->SetLockPosition(GuidePoint(100, 80)));
    clock.SetMs(1000);
    Click(win->StartButton());
    EXPECT_TRUE(win->IsTraining());
    EXPECT_TRUE(guider->LockShiftEnabled());
    EXPECT_FALSE(win->StartButton()->IsEnabled());
    EXPECT_FALSE(win->Units()->IsEnabled());
    EXPECT_FALSE(win->Axes()->IsEnabled());
    EXPECT_TRUE(win->StopButton()->IsEnabled());
    EXPECT_EQ("Comet Tracking - Training Active", win->GetTitle());
    // The title is checked again after the queued updates, which must not replace the training
    // title with the plain active one.
    Flush();
    EXPECT_EQ("Comet Tracking - Training Active", win->GetTitle());

    // the timer counts whole seconds
    clock.SetMs(1000 + 5900);
    // Real time must pass for the window's timer to fire, but the seconds shown come from the
    // manual clock: 6900 - 1000 = 5900 ms, cut to 5 s.
    ASSERT_TRUE(
        PumpUntil([&] { return win->StatusText()->GetValue().StartsWith("Training, elapsed time 5s."); }, 3000));

    // a nudge half an hour after Start
    clock.SetMs(1000 + 30 * 60 * 1000);
    ASSERT_FALSE(guider->SetLockPosition(GuidePoint(112, 74)));
    CometToolWin::NotifyLockMoved();
    // The lock moved by (12, -6) px in half an hour, which gives (24, -12) px/hr. The guider has
    // the rate as soon as NotifyLockMoved returns; the controls need the Flush below.
    EXPECT_NEAR(24.0, guider->LockShiftParams().rate.X, 1e-9);
    EXPECT_NEAR(-12.0, guider->LockShiftParams().rate.Y, 1e-9);
    Flush();
    // A trained rate is measured in camera pixels, so units and axes must leave their defaults of
    // Arcsec/hr and Mount. Otherwise the same numbers would mean a different motion.
    EXPECT_EQ("Pixels/hr", win->Units()->GetStringSelection());
    EXPECT_EQ("Camera (X/Y)", win->Axes()->GetStringSelection());
    EXPECT_NEAR(24.0, win->XRate()->GetValue(), 1e-9);
    EXPECT_NEAR(-12.0, win->YRate()->GetValue(), 1e-9);

    // guiding stops: training ends at the next refresh, the rate stays
    guider->SetState(STATE_STOP);
    pFrame->RefreshControlStates();
    Flush();
    EXPECT_FALSE(win->IsTraining());
    EXPECT_EQ(0u, win->StatusText()->GetValue().find("Center the comet"));
    EXPECT_TRUE(win->Units()->IsEnabled());
    EXPECT_TRUE(win->Axes()->IsEnabled());
    EXPECT_FALSE(win->StartButton()->IsEnabled());
    EXPECT_FALSE(win->StopButton()->IsEnabled());
    EXPECT_TRUE(guider->LockShiftEnabled());
    EXPECT_NEAR(24.0, guider->LockShiftParams().rate.X, 1e-9);
    pFrame->RefreshControlStates();
    Flush();
    EXPECT_EQ("Comet Tracking - Active", win->GetTitle());

    // a nudge while not training leaves the rate alone
    clock.Advance(60000);
    ASSERT_FALSE(guider->SetLockPosition(GuidePoint(120, 74)));
    CometToolWin::NotifyLockMoved();
    // Were training still on, 20 px over 31 minutes would have changed X to about 38.7.
    EXPECT_NEAR(24.0, guider->LockShiftParams().rate.X, 1e-9);
}

TEST_F(CometToolTest, StartOpensTheNudgeWindowWhoseMovesTrainTheRate) {
    CometToolWin* win = Open();
    StartGuiding(100, 80);
    pFrame->RefreshControlStates();
    Flush();
    clock.SetMs(1000);
    Click(win->StartButton());
    ASSERT_TRUE(win->IsTraining());
    NudgeLockDialog* nudge = pFrame->m_pNudgeLockWindow;
    ASSERT_NE(nullptr, nudge);
    EXPECT_TRUE(nudge->IsShown());
    EXPECT_TRUE(PumpUntilDrawn(nudge, 5000));  // closed below
    Flush();

    // half an hour later: 10 px right, then 1 px up
    clock.SetMs(1000 + 30 * 60 * 1000);
    // Slider position 6 is a step of 10 px, and position 4 further down is 1 px. Ten pixels in
    // half an hour make 20 px/hr.
    vez::test::Slide(nudge->m_pStepSlider, 6);
    Click(nudge->m_pRight);
    EXPECT_NEAR(20.0, guider->LockShiftParams().rate.X, 1e-9);
    EXPECT_NEAR(0.0, guider->LockShiftParams().rate.Y, 1e-9);
    vez::test::Slide(nudge->m_pStepSlider, 4);
    Click(nudge->m_pUp);
    // The rate comes from the whole movement since Start, not from the last nudge, so X stays 20.
    // Up lowers Y by 1 px, hence -1 / 0.5 h = -2.
    EXPECT_NEAR(20.0, guider->LockShiftParams().rate.X, 1e-9);
    EXPECT_NEAR(-2.0, guider->LockShiftParams().rate.Y, 1e-9);

    // Stop and Start again show the same nudge window.
    Click(win->StopButton());
    // Closing only hides the nudge window, so the pointer stays valid and the next Start shows the
    // same object.
    nudge->Close();
    Flush();
    Click(win->StartButton());
    EXPECT_EQ(nudge, pFrame->m_pNudgeLockWindow);
    EXPECT_TRUE(nudge->IsShown());
}

TEST_F(CometToolTest, CloseHidesAndTrainingGoesOn) {
    CometToolWin* win = Open();
    StartGuiding();
    pFrame->RefreshControlStates();
    Flush();
    Click(win->StartButton());
    ASSERT_TRUE(win->IsTraining());
    const wxPoint pos = win->GetPosition();
    win->Close();
    Flush();
    EXPECT_EQ(win, pFrame->m_pCometToolWindow);
    EXPECT_FALSE(win->IsShown());
    EXPECT_TRUE(win->IsTraining());
    // The default of -7 stands for a missing entry, so a position that was not stored does not
    // pass by accident.
    EXPECT_EQ(pos.x, pAppConfig->GlobalBranch.GetInt("/CometTool/pos.x", -7));
    EXPECT_EQ(pos.y, pAppConfig->GlobalBranch.GetInt("/CometTool/pos.y", -7));
    Command(MENU_COMETTOOL);
    EXPECT_TRUE(win->IsShown());

    // destroyed, the window leaves no pointer behind
    win->Destroy();
    // wxWidgets deletes a destroyed top-level window later, from the event loop, so the pointer is
    // cleared only after some pumping.
    PumpUntil([] { return !pFrame->m_pCometToolWindow; }, 2000);
    EXPECT_EQ(nullptr, pFrame->m_pCometToolWindow);
    // Both calls are static and can come when no window exists; they must then return without
    // touching the destroyed one.
    CometToolWin::PostStateChanged();
    CometToolWin::NotifyLockMoved();
    Flush();
}

TEST_F(CometToolTest, StoredPositionOffEveryDisplayCentres) {
    pAppConfig->GlobalBranch.PutInt("/CometTool/pos.x", 90000);
    pAppConfig->GlobalBranch.PutInt("/CometTool/pos.y", 90000);
    CometToolWin* win = Open();
    ASSERT_TRUE(win);
    EXPECT_LT(win->GetPosition().x, 5000);
    EXPECT_LT(win->GetPosition().y, 5000);
}

TEST_F(CometToolTest, WithoutAStoredPositionItOpensCentredOnTheScreen) {
    auto centreOf = [](const wxRect& r) { return wxPoint(r.x + r.width / 2, r.y + r.height / 2); };
    // The main window asked below and right of the screen's centre, with
    // room around it for a window centred on it.
    const wxRect screen = wxDisplay(0u).GetClientArea();
    pFrame->SetSize(pFrame->GetMinSize());
    const wxPoint asked(screen.x + screen.width / 2 - 80, screen.y + screen.height / 2 + 40);
    pFrame->Move(asked);
    // A window manager may move the window late or to another place, so the result of this wait is
    // ignored and the asserts below decide whether the setup is usable.
    PumpUntil([asked] { return pFrame->GetPosition() == asked; }, 2000);
    const wxPoint screenCentre = centreOf(screen);
    const wxPoint mainCentre = centreOf(pFrame->GetScreenRect());
    // The gap of 60 is twice the tolerance of 30 used below, so a window centred on the main
    // window cannot pass as centred on the screen.
    ASSERT_GT(std::abs(screenCentre.x - mainCentre.x), 60);
    ASSERT_GT(std::abs(screenCentre.y - mainCentre.y), 60);

    CometToolWin* win = Open();
    ASSERT_TRUE(win);
    // a window manager may add its frame around the window
    EXPECT_NEAR(centreOf(win->GetScreenRect()).x, screenCentre.x, 30);
    EXPECT_NEAR(centreOf(win->GetScreenRect()).y, screenCentre.y, 30);

    // The lock-position window keeps centring on the main window, kept on
    // the screen.
    Command(MENU_ADJUST_LOCK);
    NudgeLockDialog* nudge = pFrame->m_pNudgeLockWindow;
    ASSERT_TRUE(nudge);
    PumpUntil([nudge] { return nudge->IsShownOnScreen(); }, 2000);
    const wxRect n = nudge->GetScreenRect();
    const wxPoint main = centreOf(pFrame->GetScreenRect());
    // Centres on the main window, then clamps to the screen. GetRight is the last column inside,
    // hence the +1: on a screen 1920 wide starting at 0, a window 400 wide can start at 1520 at
    // most.
    const int x = std::max(screen.x, std::min(main.x - n.width / 2, screen.GetRight() + 1 - n.width));
    const int y = std::max(screen.y, std::min(main.y - n.height / 2, screen.GetBottom() + 1 - n.height));
    EXPECT_NEAR(n.x, x, 30);
    EXPECT_NEAR(n.y, y, 30);
}

}  // namespace
