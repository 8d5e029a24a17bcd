// The confirmation dialog on a display: its arrangement, the answers through
// the test hook, and the real modal loop ended by OK, Cancel, Escape and the
// close box.
#include "dialogs/confirm_dialog.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include "app/myframe.h"
#include "core/configuration.h"
#include "support/test_env.h"
#include "support/wx_test_util.h"

namespace {

using vez::test::PumpUntil;

// What the hook saw of the last dialog, copied out because the dialog is gone by the time Ask
// returns. count adds up over all questions of one test.
struct Shown {
    int count = 0;
    wxString title;
    wxString message;
    wxString boxLabel;
    // Starts as true, the opposite of what the test expects, so a value that was not recorded
    // cannot pass for an unticked box.
    bool boxTicked = true;
    bool hasOk = false;
    bool hasCancel = false;
    long style = 0;
};

class ConfirmDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        vez::test::StartDebugLog();
        pAppConfig = new AppConfig("VEZGuidingV2", 1);
        pAppConfig->SetupCurrentProfile();
    }
    void TearDown() override {
        // The hook captures the fixture or a test's locals, so it must be removed before they are
        // destroyed.
        ConfirmDialog::SetModalHook(nullptr);
        EXPECT_TRUE(PumpUntil([] { return wxTopLevelWindows.IsEmpty(); }, 3000));
    }
    // Answers every question with result, ticking the box first when tick.
    void Answer(int result, bool tick) {
        // Stands in for the modal loop: the returned value is taken as the dialog's result, so Ask
        // comes back at once without waiting for a user.
        ConfirmDialog::SetModalHook([this, result, tick](ConfirmDialog& dlg) {
            m_shown.count++;
            m_shown.title = dlg.GetTitle();
            m_shown.boxLabel = dlg.dont_ask_again->GetLabel();
            // Recorded before the box is changed below, so this is the state in which the dialog
            // offered it.
            m_shown.boxTicked = dlg.dont_ask_again->GetValue();
            m_shown.style = dlg.GetWindowStyleFlag();
            // Looks at direct children alone. If the dialog had several static texts, the last
            // would be kept as the message.
            for (wxWindow* child : dlg.GetChildren()) {
                if (wxStaticText* text = wxDynamicCast(child, wxStaticText)) m_shown.message = text->GetLabel();
                if (child->GetId() == wxID_OK && wxDynamicCast(child, wxButton)) m_shown.hasOk = true;
                if (child->GetId() == wxID_CANCEL && wxDynamicCast(child, wxButton)) m_shown.hasCancel = true;
            }
            dlg.dont_ask_again->SetValue(tick);
            return result;
        });
    }
    // True when the key is present under /Confirm in the global branch and holds true. A missing
    // key and a stored false both give false.
    bool Stored(const wxString& key) {
        return pAppConfig->Store()->HasEntry("/Confirm" + key) &&
               pAppConfig->GlobalBranch.GetBoolean("/Confirm" + key, false);
    }
    Shown m_shown;
};

}  // namespace

TEST_F(ConfirmDialogTest, ShowsMessageBoxAndButtonsWithTheGivenOrDefaultTitle) {
    Answer(wxID_OK, false);
    EXPECT_TRUE(ConfirmDialog::Ask("Delete all bookmarks?", "/delete_all_bookmarks_ok", "Restore saved Lock Pos"));
    EXPECT_EQ(m_shown.title, "Restore saved Lock Pos");
    EXPECT_EQ(m_shown.message, "Delete all bookmarks?");
    EXPECT_EQ(m_shown.boxLabel, "Don't ask again");
    EXPECT_FALSE(m_shown.boxTicked);
    EXPECT_TRUE(m_shown.hasOk);
    EXPECT_TRUE(m_shown.hasCancel);
    EXPECT_FALSE(m_shown.style & wxRESIZE_BORDER);
    EXPECT_TRUE(m_shown.style & wxCLOSE_BOX);

    // The first answer was OK without the tick, so nothing was stored and the same key is asked
    // again, which brings the count to 2. Leaving the title out gives "Confirm".
    EXPECT_TRUE(ConfirmDialog::Ask("Again?", "/delete_all_bookmarks_ok"));
    EXPECT_EQ(m_shown.title, "Confirm");
    EXPECT_EQ(m_shown.count, 2);
}

TEST_F(ConfirmDialogTest, OkWithTheBoxTickedIsRememberedForThatKeyOnly) {
    Answer(wxID_OK, true);
    EXPECT_TRUE(ConfirmDialog::Ask("Exit?", "/quit_when_looping_ok", "Confirm Exit"));
    EXPECT_TRUE(Stored("/quit_when_looping_ok"));
    EXPECT_EQ(m_shown.count, 1);

    // Answered by the stored flag, no window.
    EXPECT_TRUE(ConfirmDialog::Ask("Exit?", "/quit_when_looping_ok", "Confirm Exit"));
    EXPECT_EQ(m_shown.count, 1);

    // Another key is still asked, and after switching profile too.
    Answer(wxID_CANCEL, false);
    EXPECT_FALSE(ConfirmDialog::Ask("Recalibrate?", "/force_recalibration_ok", "Force Recalibration"));
    EXPECT_EQ(m_shown.count, 2);
    // SwitchProfile returns true on failure, hence the inverted check.
    ASSERT_FALSE(pAppConfig->SwitchProfile("Second"));
    // The hook would now answer Cancel, so a yes can have come from nothing but the stored flag,
    // which the change of profile did not hide.
    EXPECT_TRUE(ConfirmDialog::Ask("Exit?", "/quit_when_looping_ok", "Confirm Exit"));
    EXPECT_EQ(m_shown.count, 2);

    ConfirmDialog::ClearAllSuppressions();
    // With the flag cleared the question reaches the hook again, whose Cancel gives no and raises
    // the count to 3.
    EXPECT_FALSE(ConfirmDialog::Ask("Exit?", "/quit_when_looping_ok", "Confirm Exit"));
    EXPECT_EQ(m_shown.count, 3);
}

TEST_F(ConfirmDialogTest, OnlyOkWithTheBoxTickedStoresAnything) {
    struct Case {
        int result;
        bool tick;
        bool answer;
    };
    const Case cases[] = {
        {wxID_OK, false, true},
        {wxID_CANCEL, true, false},
        {wxID_CANCEL, false, false},
        {wxID_NO, true, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n++);
        Answer(c.result, c.tick);
        // All cases share one key. That works because none of them stores an answer; a stored one
        // would suppress the questions after it and leave the count behind.
        EXPECT_EQ(ConfirmDialog::Ask("Go?", "/drift_tool_without_pixscale", "Confirm"), c.answer);
        EXPECT_FALSE(pAppConfig->Store()->HasEntry("/Confirm/drift_tool_without_pixscale"));
        // n was already raised by the trace line, so it equals the number of questions asked so
        // far: 1 in the first case, 4 in the last.
        EXPECT_EQ(m_shown.count, n);
    }
}

namespace {

// Runs Ask through the real modal loop, with act applied to the shown dialog
// once it is modal. A timer ends a loop that act failed to end.
bool AskModally(const std::function<void(ConfirmDialog*)>& act) {
    bool acted = false;
    wxTimer poll;
    poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* w : wxTopLevelWindows) {
            ConfirmDialog* dlg = wxDynamicCast(w, ConfirmDialog);
            // A tick can come before the dialog has entered its modal loop. It is skipped and the
            // next one, 50 ms later, tries again.
            if (!dlg || !dlg->IsModal()) continue;
            if (!acted) {
                // Set before act runs, so a tick that arrives while act is still handling events
                // does not apply it a second time.
                acted = true;
                act(dlg);
            } else {
                ADD_FAILURE() << "the dialog is still open";
                dlg->EndModal(wxID_CANCEL);
            }
            return;
        }
    });
    // Started before Ask, which blocks until the dialog ends; from then on the timer is what
    // drives the test.
    poll.Start(50);
    bool answer =
        ConfirmDialog::Ask("Restore the saved lock position?", "/RestoreSavedLockPosOK", "Restore saved Lock Pos");
    poll.Stop();
    // Fails when Ask returned without showing a window, for instance because a stored answer
    // suppressed the question.
    EXPECT_TRUE(acted);
    return answer;
}

// Sends the button's own event straight to its handler, so the result depends neither on the mouse
// nor on focus. A missing button ends this helper alone, and the timer in AskModally then closes
// the dialog.
void Click(ConfirmDialog* dlg, int id) {
    wxWindow* button = dlg->FindWindow(id);
    ASSERT_NE(button, nullptr);
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

}  // namespace

TEST_F(ConfirmDialogTest, ModalOkWithTheBoxTickedStoresTrue) {
    EXPECT_TRUE(AskModally([](ConfirmDialog* dlg) {
        dlg->dont_ask_again->SetValue(true);
        Click(dlg, wxID_OK);
    }));
    EXPECT_TRUE(Stored("/RestoreSavedLockPosOK"));
}

TEST_F(ConfirmDialogTest, ModalCancelEscapeAndCloseBoxAreNoAndStoreNothing) {
    const std::function<void(ConfirmDialog*)> closes[] = {
        [](ConfirmDialog* dlg) { Click(dlg, wxID_CANCEL); },
        [](ConfirmDialog* dlg) {
            // Handed to the dialog's handler directly, because a synthetic key press would reach
            // the dialog only while it has the keyboard focus.
            wxKeyEvent key(wxEVT_CHAR_HOOK);
            key.m_keyCode = WXK_ESCAPE;
            key.SetEventObject(dlg);
            dlg->GetEventHandler()->ProcessEvent(key);
        },
        [](ConfirmDialog* dlg) { dlg->Close(); },
    };
    int n = 0;
    for (const auto& close : closes) {
        SCOPED_TRACE(n++);
        EXPECT_FALSE(AskModally([&](ConfirmDialog* dlg) {
            // Ticked for every way of closing, so that nothing except the negative answer can keep
            // the key out of the store.
            dlg->dont_ask_again->SetValue(true);
            close(dlg);
        }));
        EXPECT_FALSE(pAppConfig->Store()->HasEntry("/Confirm/RestoreSavedLockPosOK"));
    }
}

TEST_F(ConfirmDialogTest, TextWidthGrowsWithTheText) {
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "w");
    int one = StringPixelWidth(frame, "0");
    int five = StringPixelWidth(frame, "00000");
    EXPECT_GT(one, 0);
    // Five digits need to be just four times as wide as one, which leaves room for rounding and
    // spacing between the glyphs.
    EXPECT_GE(five, 4 * one);
    EXPECT_EQ(StringPixelWidth(frame, ""), 0);
    frame->Destroy();
}

TEST_F(ConfirmDialogTest, TheMainWindowIsTheParent) {
    // Written before the frame is built, so that the setting is already in place when the
    // constructor runs.
    pAppConfig->GlobalBranch.PutBoolean("/ServerMode", false);
    pFrame = new MyFrame(1, nullptr);
    wxWindow* parent = nullptr;
    ConfirmDialog::SetModalHook([&](ConfirmDialog& dlg) {
        parent = dlg.GetParent();
        return wxID_CANCEL;
    });
    EXPECT_FALSE(ConfirmDialog::Ask("Exit?", "/quit_when_looping_ok", "Confirm Exit"));
    EXPECT_EQ(parent, pFrame);
    // Forces the close. The frame is destroyed later, from the event loop, which TearDown pumps
    // until no top-level window is left.
    pFrame->Close(true);
}
