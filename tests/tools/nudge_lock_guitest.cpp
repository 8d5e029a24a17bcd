// The "Adjust Lock Position" window over the real main window and its guider:
// steps, typed and restored positions, the sticky-lock switch and its menu
// item, and the one instance the main window keeps.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/menu.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include "app/main_window_fixture.h"
#include "core/usimage.h"
#include "dialogs/confirm_dialog.h"
#include "guiding/guider.h"
#include "support/control_events.h"
#include "tools/nudge_lock_dialog.h"

namespace {

using vez::test::Click;
using vez::test::PumpUntil;
using vez::test::Slide;
using vez::test::Tick;

// Sends menu and control events to a real main window, then compares the guider's lock position,
// the window's fields and the stored settings. A click changes the guider at once, but the fields
// follow through refreshes posted to the event loop, so a test pumps events before it reads them.
// Confirmation questions are answered and recorded by a modal hook, so a test does not wait for a
// person. ShowFrame must run before Open or any use of guider, since SetUp makes no main window.
class NudgeLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        vez::test::FreshStore();
        pAppConfig->GlobalBranch.PutBoolean("/ServerMode", false);
        // The hook stands in for the modal run of a question: it notes title and text, sets the
        // don't-ask-again box from tickDontAsk and returns answer as the result. It captures this
        // fixture, so it must not outlive it; the previous hook is kept for TearDown to put back.
        m_prevHook = ConfirmDialog::SetModalHook([this](ConfirmDialog& dlg) {
            questions.push_back({dlg.GetTitle(), Prompt(dlg)});
            dlg.dont_ask_again->SetValue(tickDontAsk);
            return answer;
        });
    }
    void TearDown() override {
        // A forced close cannot be vetoed, but top-level windows are deleted later from the event
        // loop, so the pump gives them up to 3 seconds. The hook is taken down only afterwards, so
        // a question raised while closing is still answered. A window left over fails the test
        // here instead of disturbing the next one.
        if (pFrame) pFrame->Close(true);
        PumpUntil([] { return wxTopLevelWindows.IsEmpty(); }, 3000);
        ConfirmDialog::SetModalHook(m_prevHook);
        EXPECT_TRUE(wxTopLevelWindows.IsEmpty());
    }
    // The main window with a 640 x 480 frame in its guider (search region 15 px).
    void ShowFrame() {
        vez::test::ShowMainWindow();
        guider = pFrame->pGuider;
        // The frame size decides where a lock may lie. With a 15 px search region, x = 630 reaches
        // 645 and leaves the 640 px width, and y = 470 reaches 485 and leaves the 480 px height.
        usImage* img = new usImage;
        img->Init(640, 480);
        guider->UpdateGuideState(img, false);
    }
    // Goes through the menu command, so the main window's own handler creates the window or shows
    // the one it keeps. The result is null if the handler left no window.
    NudgeLockDialog* Open() {
        Menu(MENU_ADJUST_LOCK);
        NudgeLockDialog* dlg = pFrame->m_pNudgeLockWindow;
        // up on the screen before the test goes on: a late map would show a hidden window again
        if (dlg) {
            EXPECT_TRUE(vez::test::PumpUntilDrawn(dlg, 5000));
        }
        return dlg;
    }
    // Handles the event before returning. It carries the checked value but does not touch the
    // item's own check mark, which a test must set itself.
    void Menu(int id, bool checked = false) {
        wxCommandEvent evt(wxEVT_MENU, id);
        evt.SetInt(checked);
        pFrame->ProcessWindowEvent(evt);
    }
    // Lets the refreshes the guider posted arrive.
    static void Settle() { vez::test::PumpFor(50); }
    // A failed ASSERT leaves only this helper, not the calling test; it keeps X and Y of an
    // invalid position from being compared.
    void ExpectLock(double x, double y) {
        ASSERT_TRUE(guider->GetLockPosition().IsValid());
        EXPECT_DOUBLE_EQ(x, guider->GetLockPosition().X);
        EXPECT_DOUBLE_EQ(y, guider->GetLockPosition().Y);
    }
    // Joins the labels of the direct children in their order, since a prompt may be spread over
    // several texts. Tests therefore look for a part of the result, not for the whole.
    static wxString Prompt(ConfirmDialog& dlg) {
        wxString text;
        for (wxWindow* w : dlg.GetChildren())
            if (wxStaticText* st = dynamic_cast<wxStaticText*>(w)) text += st->GetLabel();
        return text;
    }

    struct Question {
        wxString title, prompt;
    };
    std::vector<Question> questions;
    // Stays in force for each question until a test changes it, so by default a question is
    // accepted and its don't-ask-again box is left unticked.
    int answer = wxID_OK;
    bool tickDontAsk = false;
    Guider* guider = nullptr;

private:
    ConfirmDialog::ModalHook m_prevHook;
};

TEST_F(NudgeLockTest, WithoutALockPositionTheFieldsAreBlankAndTheArrowsInert) {
    ShowFrame();
    NudgeLockDialog* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->IsShown());
    EXPECT_EQ(dlg->GetTitle(), "Adjust Lock Position");
    // With a fresh store the window starts on slider position 2, the 0.10 px step.
    EXPECT_EQ(dlg->m_pStepSlider->GetValue(), 2);
    EXPECT_EQ(dlg->m_pStepLabel->GetLabel(), "0.10 px");
    EXPECT_EQ(dlg->m_pLockX->GetValue(), "");
    EXPECT_EQ(dlg->m_pLockY->GetValue(), "");
    for (wxWindow* w :
         std::initializer_list<wxWindow*>{dlg->m_pLockX, dlg->m_pLockY, dlg->m_pSet, dlg->m_pSave, dlg->m_pRestore})
        EXPECT_FALSE(w->IsEnabled());
    // The arrows do not depend on a lock being set, so a click on them has to be harmless: after
    // all four the position must still be invalid, not one counted from nothing.
    EXPECT_TRUE(dlg->m_pUp->IsEnabled());
    EXPECT_TRUE(dlg->m_pStepSlider->IsEnabled());
    for (wxButton* b : {dlg->m_pUp, dlg->m_pDown, dlg->m_pLeft, dlg->m_pRight}) Click(b);
    EXPECT_FALSE(guider->GetLockPosition().IsValid());
}

TEST_F(NudgeLockTest, StoredStepChoosesTheSliderAndTheSliderStoresItsStep) {
    struct Case {
        double amount;
        int pos;
        const char* label;
    } cases[] = {{0.3, 3, "0.30 px"}, {0.29995, 3, "0.30 px"}, {0.25, 0, "0.01 px"}};
    ShowFrame();
    for (const Case& c : cases) {
        // The amount is stored before the window is created, so each case needs a window of its
        // own. 0.29995 is close enough to 0.3 to select position 3, while 0.25 matches no step and
        // falls back to position 0.
        pAppConfig->GlobalBranch.PutDouble("/NudgeLock/Amount", c.amount);
        NudgeLockDialog* dlg = NudgeLockDialog::NewWindow();
        EXPECT_EQ(dlg->m_pStepSlider->GetValue(), c.pos) << c.amount;
        EXPECT_EQ(dlg->m_pStepLabel->GetLabel(), c.label) << c.amount;
        dlg->Destroy();
    }
    NudgeLockDialog* dlg = Open();
    // Position 5 is the 3 px step. The store receives the amount 3.0 and not the slider position.
    Slide(dlg->m_pStepSlider, 5);
    EXPECT_EQ(dlg->m_pStepLabel->GetLabel(), "3.00 px");
    EXPECT_DOUBLE_EQ(pAppConfig->GlobalBranch.GetDouble("/NudgeLock/Amount", 0), 3.0);
}

TEST_F(NudgeLockTest, ArrowsMoveTheLockByTheStepAndStopShortOfTheEdge) {
    ShowFrame();
    // SetLockPosition returns true when it fails, hence the ASSERT_FALSE around a call that must
    // succeed.
    ASSERT_FALSE(guider->SetLockPosition(GuidePoint(100.0, 100.0)));
    NudgeLockDialog* dlg = Open();
    Slide(dlg->m_pStepSlider, 4);  // 1 px
    // Rows grow downwards, so Up takes y from 100 to 99. Down brings it back and Right takes x to
    // 101. The guider can be checked straight after the clicks; only the text fields need Settle.
    Click(dlg->m_pUp);
    ExpectLock(100.0, 99.0);
    Click(dlg->m_pDown);
    Click(dlg->m_pRight);
    ExpectLock(101.0, 100.0);
    Settle();
    EXPECT_EQ(dlg->m_pLockX->GetValue(), "101.00");
    EXPECT_EQ(dlg->m_pLockY->GetValue(), "100.00");

    // 16 px is the last column the 15 px search region allows.
    ASSERT_FALSE(guider->SetLockPosition(GuidePoint(16.0, 100.0)));
    Settle();
    // Left asks for x = 15, which is refused, so the lock stays at 16. The step right to 17 shows
    // that a refusal does not block later moves.
    Click(dlg->m_pLeft);
    ExpectLock(16.0, 100.0);
    Click(dlg->m_pRight);
    ExpectLock(17.0, 100.0);
}

TEST_F(NudgeLockTest, AnArrowAfterTheLockWasClearedDoesNothing) {
    ShowFrame();
    ASSERT_FALSE(guider->SetLockPosition(GuidePoint(100.0, 100.0)));
    NudgeLockDialog* dlg = Open();
    Settle();
    // The refresh the clearing posts has not arrived yet.
    guider->ClearLockPosition();
    // The window still shows the old lock at this moment. The arrow has to ask the guider for the
    // current position; going by the fields it would bring a lock back at (100, 99).
    Click(dlg->m_pUp);
    EXPECT_FALSE(guider->GetLockPosition().IsValid());
    Settle();
    EXPECT_FALSE(dlg->m_pSet->IsEnabled());
}

TEST_F(NudgeLockTest, TypedPositionIsAppliedOrSnapsBack) {
    ShowFrame();
    ASSERT_FALSE(guider->SetLockPosition(GuidePoint(100.0, 100.0)));
    NudgeLockDialog* dlg = Open();
    Settle();
    EXPECT_TRUE(dlg->m_pSet->IsEnabled());
    EXPECT_EQ(dlg->m_pLockX->GetValue(), "100.00");

    // ChangeValue sets the text without sending a text event, so the new values count only once
    // Set is clicked.
    dlg->m_pLockX->ChangeValue("200.5");
    dlg->m_pLockY->ChangeValue("150.25");
    Click(dlg->m_pSet);
    ExpectLock(200.5, 150.25);

    struct Case {
        const char *x, *y;
    } refused[] = {{"630", "150"}, {"200", "470"}, {"5", "5"}, {"-3", "150.25"}, {"abc", "150.25"}};
    // The first two rows lie too near the right and bottom edges, the next two too near or beyond
    // the left one, and the last is no number. One bad coordinate refuses the pair: with x = 630
    // the good y = 150 is not applied either. The fields then return to the lock in force, written
    // with two decimals.
    for (const Case& c : refused) {
        dlg->m_pLockX->ChangeValue(c.x);
        dlg->m_pLockY->ChangeValue(c.y);
        Click(dlg->m_pSet);
        Settle();
        ExpectLock(200.5, 150.25);
        EXPECT_EQ(dlg->m_pLockX->GetValue(), "200.50") << c.x;
        EXPECT_EQ(dlg->m_pLockY->GetValue(), "150.25") << c.y;
    }
}

TEST_F(NudgeLockTest, RestoreAsksBeforeApplyingTheSavedPosition) {
    ShowFrame();
    NudgeLockDialog* dlg = Open();
    // Nothing saved: no question, nothing changes.
    Click(dlg->m_pRestore);
    EXPECT_TRUE(questions.empty());
    EXPECT_FALSE(guider->GetLockPosition().IsValid());
    // Save without a lock position stores nothing.
    Click(dlg->m_pSave);
    EXPECT_FALSE(pAppConfig->ProfileBranch.ContainsKey("/NudgeLock/SavedLockPosX"));

    ASSERT_FALSE(guider->SetLockPosition(GuidePoint(50.5, 60.25)));
    Click(dlg->m_pSave);
    EXPECT_DOUBLE_EQ(pAppConfig->ProfileBranch.GetDouble("/NudgeLock/SavedLockPosX", 0), 50.5);
    EXPECT_DOUBLE_EQ(pAppConfig->ProfileBranch.GetDouble("/NudgeLock/SavedLockPosY", 0), 60.25);
    // Moves the lock away from the saved place, so that a restore can be told from no change.
    ASSERT_FALSE(guider->SetLockPosition(GuidePoint(300.0, 200.0)));

    answer = wxID_CANCEL;
    Click(dlg->m_pRestore);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].title, "Restore saved Lock Pos");
    EXPECT_NE(questions[0].prompt.Find("Set lock position to saved value (50.50,60.25)?"), wxNOT_FOUND);
    ExpectLock(300.0, 200.0);

    answer = wxID_OK;
    // Accepting with the box ticked stores the answer, so the restore after this one applies the
    // position without asking. The count stays at 2: the cancelled question and this one.
    tickDontAsk = true;
    Click(dlg->m_pRestore);
    ExpectLock(50.5, 60.25);
    EXPECT_TRUE(pAppConfig->GlobalBranch.GetBoolean("/Confirm/RestoreSavedLockPosOK", false));
    ASSERT_FALSE(guider->SetLockPosition(GuidePoint(300.0, 200.0)));
    Click(dlg->m_pRestore);
    EXPECT_EQ(questions.size(), 2u);
    ExpectLock(50.5, 60.25);

    // A saved place the frame no longer allows is dropped.
    pAppConfig->ProfileBranch.PutDouble("/NudgeLock/SavedLockPosX", 5.0);
    // The saved x is now 5, left of the allowed 16, while the saved y is still 60.25. The lock
    // keeps its place.
    Click(dlg->m_pRestore);
    ExpectLock(50.5, 60.25);
}

TEST_F(NudgeLockTest, StickyBoxAndMenuItemFollowEachOther) {
    ShowFrame();
    NudgeLockDialog* dlg = Open();
    EXPECT_FALSE(dlg->m_pStickyLock->GetValue());
    Tick(dlg->m_pStickyLock, true);
    EXPECT_TRUE(guider->GetStickyLock());
    EXPECT_TRUE(pAppConfig->GlobalBranch.GetBoolean("/StickyLockPosition", false));
    EXPECT_TRUE(pFrame->tools_menu->IsChecked(MENU_STICKY_LOCK));

    // A user's click flips the item's check mark before the event goes out. Menu sends only the
    // event, so the mark is cleared by hand first.
    pFrame->tools_menu->Check(MENU_STICKY_LOCK, false);
    Menu(MENU_STICKY_LOCK, false);
    EXPECT_FALSE(guider->GetStickyLock());
    // The default given here is the opposite of the expected value, so a missing key would fail
    // the check as well.
    EXPECT_FALSE(pAppConfig->GlobalBranch.GetBoolean("/StickyLockPosition", true));
    EXPECT_TRUE(PumpUntil([dlg] { return !dlg->m_pStickyLock->GetValue(); }, 2000));

    // The menu item works without the window too.
    dlg->Destroy();
    // Destroy only queues a top-level window for deletion, so the main window's pointer becomes
    // null after events have been pumped.
    EXPECT_TRUE(PumpUntil([] { return pFrame->m_pNudgeLockWindow == nullptr; }, 2000));
    Menu(MENU_STICKY_LOCK, true);
    EXPECT_TRUE(guider->GetStickyLock());
    EXPECT_TRUE(pAppConfig->GlobalBranch.GetBoolean("/StickyLockPosition", false));
}

TEST_F(NudgeLockTest, CloseHidesAndStoresThePlaceAndTheMenuShowsTheSameWindow) {
    ShowFrame();
    NudgeLockDialog* dlg = Open();
    dlg->m_pStayOnTop->SetValue(true);
    // SetValue sends no event, so the toggle event is built and delivered by hand for the window's
    // handler to act on.
    wxCommandEvent press(wxEVT_TOGGLEBUTTON, dlg->m_pStayOnTop->GetId());
    press.SetEventObject(dlg->m_pStayOnTop);
    press.SetInt(1);
    dlg->m_pStayOnTop->GetEventHandler()->ProcessEvent(press);
    EXPECT_TRUE(dlg->HasFlag(wxSTAY_ON_TOP));

    dlg->Move(120, 90);
    // A window manager may place the window elsewhere, so the result of this wait is ignored and
    // the place really reached is what the store must hold.
    PumpUntil([dlg] { return dlg->GetPosition() == wxPoint(120, 90); }, 1000);
    const wxPoint at = dlg->GetPosition();
    dlg->Close();
    EXPECT_TRUE(PumpUntil([dlg] { return !dlg->IsShown(); }, 2000));
    // Closing only hides: the main window must still hold the same pointer, so the later menu
    // command brings back this window with its settings.
    EXPECT_EQ(pFrame->m_pNudgeLockWindow, dlg);
    EXPECT_EQ(pAppConfig->GlobalBranch.GetInt("/NudgeLock/pos.x", -1), at.x);
    EXPECT_EQ(pAppConfig->GlobalBranch.GetInt("/NudgeLock/pos.y", -1), at.y);

    // Hidden, it still follows the lock position.
    ASSERT_FALSE(guider->SetLockPosition(GuidePoint(100.0, 120.0)));
    EXPECT_TRUE(PumpUntil([dlg] { return dlg->m_pLockY->GetValue() == "120.00"; }, 2000));

    EXPECT_EQ(Open(), dlg);
    EXPECT_TRUE(dlg->IsShown());
    EXPECT_TRUE(dlg->m_pStayOnTop->GetValue());

    // A new window goes to the stored place.
    NudgeLockDialog* second = NudgeLockDialog::NewWindow();
    EXPECT_EQ(second->GetPosition(), at);
    second->Destroy();
    // A place on no display centres it instead.
    pAppConfig->GlobalBranch.PutInt("/NudgeLock/pos.x", -50000);
    NudgeLockDialog* third = NudgeLockDialog::NewWindow();
    EXPECT_NE(third->GetPosition().x, -50000);
    third->Destroy();
}

TEST_F(NudgeLockTest, DestroyingTheWindowClearsTheMainWindowsPointer) {
    ShowFrame();
    NudgeLockDialog* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    dlg->Destroy();
    EXPECT_TRUE(PumpUntil([] { return pFrame->m_pNudgeLockWindow == nullptr; }, 2000));
    // Posting with no window is harmless.
    NudgeLockDialog::PostStateChanged();
    // With the pointer cleared, the menu command has to build a new window and not show the
    // deleted one.
    NudgeLockDialog* again = Open();
    EXPECT_NE(again, nullptr);
}

}  // namespace
