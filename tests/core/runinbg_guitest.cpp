/*
 * Runs RunInBg::Execute against a manual clock and checks its result, its failure text and the
 * moments the progress window comes and goes. TimedTask supplies the Work that runs on the task
 * thread and measures its length on that same clock, so time passes for it only as the clock is
 * advanced. Meanwhile ProgressWatcher looks at the top-level windows on each timer tick and notes
 * clock times, which the tests compare with the limits after Execute has returned.
 */
#include "core/runinbg.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <wx/button.h>
#include <wx/progdlg.h>
#include <wx/timer.h>

#include "core/vez_clock.h"
#include "support/gui_fixture.h"
#include "support/test_env.h"

using vez::test::DebugLogText;

namespace {

// A manual clock whose sleeps also pass a little real time, so the task
// thread keeps up with the runner's loop.
class SteppingClock : public ManualClock {
public:
    void SleepMs(int ms) override {
        // Clock time jumps by the whole ms, while the real pause below stays at 3 ms however long
        // the sleep.
        Advance(ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
};

// Polls, because the manual clock wakes nobody. It returns only if another thread keeps advancing
// the clock.
void WaitUntilMs(int64_t when) {
    while (TheClock().MonotonicMs() < when) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

// These two are globals and not task members because the abandoned thread still uses them after
// its TimedTask is destroyed.
std::atomic<bool> g_release{false};
std::atomic<bool> g_endlessEnded{false};

// A task of a given length in clock time; 0 waits for the user's cancel and
// then runs on for half a second; -1 never answers a cancel.
class TimedTask : public RunInBg {
public:
    TimedTask(wxWindow* parent, int64_t lengthMs)
        : RunInBg(parent, "Connect", "Connecting to Mount..."), m_length(lengthMs) {}
    bool Work() override {
        // m_length is read once, before the loop. From then on this branch uses only globals,
        // since the object may be gone.
        if (m_length < 0) {
            while (!g_release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            g_endlessEnded = true;
            return false;  // must touch nothing of the abandoned runner
        }
        int64_t start = TheClock().MonotonicMs();
        if (m_length == 0) {
            while (!IsCanceled()) std::this_thread::sleep_for(std::chrono::microseconds(200));
            // The 500 ms stay below the 1000 ms that an unanswered cancel is given at least, so
            // the runner still gets this result.
            WaitUntilMs(TheClock().MonotonicMs() + 500);
            SetFailureText("own failure");
            return true;
        }
        WaitUntilMs(start + m_length);
        return false;
    }
    // Tells an abandoned task from one that answered its cancel in time.
    void OnAbort() override { m_aborted = true; }
    int64_t m_length;
    bool m_aborted = false;
};

// Watches for the progress window from the GUI thread; can press its Cancel.
class ProgressWatcher : public wxTimer {
public:
    // Timer events arrive only while events are dispatched, so the watcher sees windows only if
    // Execute lets the GUI run.
    explicit ProgressWatcher(bool cancel) : m_cancel(cancel) { Start(1); }
    void Notify() override {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* dlg = dynamic_cast<wxGenericProgressDialog*>(w);
            if (!dlg || !dlg->IsShown()) continue;
            if (m_shownAt < 0) m_shownAt = TheClock().MonotonicMs();
            m_lastSeen = TheClock().MonotonicMs();
            // m_canceledAt doubles as the guard that presses Cancel once, though the window may be
            // seen on many ticks.
            if (m_cancel && m_canceledAt < 0) {
                wxCommandEvent press(wxEVT_BUTTON, wxID_CANCEL);
                press.SetEventObject(dlg->FindWindow(wxID_CANCEL));
                dlg->GetEventHandler()->ProcessEvent(press);
                m_canceledAt = TheClock().MonotonicMs();
            }
        }
    }
    bool m_cancel;
    // In these three times -1 means "has not happened".
    int64_t m_shownAt = -1;
    int64_t m_lastSeen = -1;
    int64_t m_canceledAt = -1;
};

class RunInBgTest : public vez::test::GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        vez::test::StartDebugLog();
    }
    SteppingClock m_clock;
    // Declared after m_clock, so it is destroyed first and the clock outlives its use.
    ScopedClock m_useClock{&m_clock};
};

}  // namespace

TEST_F(RunInBgTest, AShortTaskShowsNoProgressWindow) {
    ProgressWatcher watch(false);
    TimedTask task(m_pFrame, 1000);
    EXPECT_FALSE(task.Execute());
    EXPECT_GE(m_clock.MonotonicMs(), 1000);
    EXPECT_EQ(watch.m_shownAt, -1);
    EXPECT_TRUE(task.FailureText().empty());
}

TEST_F(RunInBgTest, ALongTaskShowsTheProgressWindowAfterTwoAndAHalfSeconds) {
    ProgressWatcher watch(false);
    TimedTask task(m_pFrame, 10000);
    EXPECT_FALSE(task.Execute());
    EXPECT_GE(watch.m_shownAt, 2500);
    // The 300 ms above 2500 leave room for the steps of the clock and the timer tick.
    EXPECT_LE(watch.m_shownAt, 2800);
    EXPECT_GE(watch.m_lastSeen, 9500);
}

TEST_F(RunInBgTest, CancelWithinTheGracePeriodReturnsTheTasksOwnResult) {
    ProgressWatcher watch(true);
    TimedTask task(m_pFrame, 0);
    EXPECT_TRUE(task.Execute());
    EXPECT_EQ(task.FailureText(), "own failure");
    EXPECT_FALSE(task.m_aborted);
    EXPECT_NE(DebugLogText().find("Canceled\n"), std::string::npos);
}

TEST_F(RunInBgTest, ATaskIgnoringCancelIsAbandonedAfterAboutASecond) {
    g_release = false;
    g_endlessEnded = false;
    ProgressWatcher watch(true);
    bool result;
    wxString text;
    bool aborted;
    {
        // The inner scope destroys the task while its Work still runs, so the results are copied
        // out first.
        TimedTask task(m_pFrame, -1);
        result = task.Execute();
        text = task.FailureText();
        aborted = task.m_aborted;
    }
    int64_t waited = m_clock.MonotonicMs() - watch.m_canceledAt;
    EXPECT_TRUE(result);
    EXPECT_EQ(text, "The operation was canceled");
    EXPECT_TRUE(aborted);
    EXPECT_GE(waited, 1000);
    EXPECT_LE(waited, 1400);
    EXPECT_NE(DebugLogText().find("Background thread did not respond to cancel"), std::string::npos);
    // The abandoned thread still runs and ends on its own.
    EXPECT_FALSE(g_endlessEnded);
    g_release = true;
    // Waits in real time, at most 500 times 3 ms, so the thread normally ends before the test
    // does.
    for (int i = 0; i < 500 && !g_endlessEnded; i++) std::this_thread::sleep_for(std::chrono::milliseconds(3));
    EXPECT_TRUE(g_endlessEnded);
}
