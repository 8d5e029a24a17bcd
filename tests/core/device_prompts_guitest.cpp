/*
 * Tests the real choice and text prompts, whose calls block in a modal loop until the dialog
 * closes. Each test therefore sets up a timer-driven answerer before the call; it finds the dialog
 * from inside that loop, records what it shows and ends it. The prompt's return value is then
 * compared with the answer given.
 */
#include <functional>
#include <gtest/gtest.h>
#include <wx/choicdlg.h>
#include <wx/textdlg.h>
#include <wx/timer.h>

#include "core/device_prompts.h"

namespace {

// Answers the first modal dialog of type D that shows up, from a timer that
// runs inside its modal loop.
template <class D>
class DialogAnswerer {
public:
    explicit DialogAnswerer(std::function<void(D*)> answer) : m_answer(std::move(answer)) {
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Look(); });
        // The timer repeats every 50 ms because the dialog does not exist yet when the answerer is
        // made.
        m_timer.Start(50);
    }
    bool answered = false;

private:
    void Look() {
        for (wxWindow* w : wxTopLevelWindows) {
            // The cast gives null for windows of another type, and a dialog that is not modal yet
            // is left for a later tick, since EndModal needs a running modal loop.
            D* dialog = dynamic_cast<D*>(w);
            if (!dialog || !dialog->IsModal() || answered) continue;
            answered = true;
            // Stopped before answering, so this object cannot go on to answer a later dialog of
            // the same type.
            m_timer.Stop();
            m_answer(dialog);
            return;
        }
    }

    wxTimer m_timer;
    std::function<void(D*)> m_answer;
};

wxArrayString Interfaces() {
    wxArrayString entries;
    for (const char* e : {"USB", "Ethernet", "LPT 0x378"}) entries.Add(e);
    return entries;
}

}  // namespace

TEST(DevicePromptsDialogs, TheChoiceListShowsThePreselectionAndReturnsTheChosenIndex) {
    // Starts at -2 because -1 is what a list without a selection reports.
    int shown = -2;
    wxString caption;
    DialogAnswerer<wxSingleChoiceDialog> answer([&](wxSingleChoiceDialog* d) {
        shown = d->GetSelection();
        caption = d->GetTitle();
        d->SetSelection(2);
        d->EndModal(wxID_OK);
    });
    EXPECT_EQ(Prompts().ChooseOne("Select interface", "Interface", Interfaces(), 1), 2);
    EXPECT_TRUE(answer.answered);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(caption, "Interface");
}

TEST(DevicePromptsDialogs, CancellingTheChoiceListGivesMinusOne) {
    DialogAnswerer<wxSingleChoiceDialog> answer([](wxSingleChoiceDialog* d) { d->EndModal(wxID_CANCEL); });
    EXPECT_EQ(Prompts().ChooseOne("Select interface", "Interface", Interfaces(), 0), -1);
    EXPECT_TRUE(answer.answered);
}

TEST(DevicePromptsDialogs, TheTextEntryStartsWithTheDefaultAndCancelGivesEmpty) {
    wxString shown;
    DialogAnswerer<wxTextEntryDialog> typed([&](wxTextEntryDialog* d) {
        shown = d->GetValue();
        d->SetValue("1.2.3.4");
        d->EndModal(wxID_OK);
    });
    EXPECT_EQ(Prompts().EnterText("Enter IP address", "IP address", "10.0.0.7"), "1.2.3.4");
    EXPECT_EQ(shown, "10.0.0.7");

    // The first answerer is still alive here, but its timer has stopped, so only this one reacts
    // to the second dialog.
    DialogAnswerer<wxTextEntryDialog> cancelled([](wxTextEntryDialog* d) { d->EndModal(wxID_CANCEL); });
    // Cancelling must give an empty text and not the default that was on display.
    EXPECT_EQ(Prompts().EnterText("Enter IP address", "IP address", "10.0.0.7"), "");
    EXPECT_TRUE(cancelled.answered);
}
