/*
 * Checks the harness that driver tests stand on, and the defaults that apply without it. While a
 * DriverHarness lives, the global accessors for the camera host, prompts, services and clock lead
 * to its scripted versions; a test schedules requests or queues answers, calls through the
 * accessors as a driver would, and reads the records back. Time is simulated and moves only when
 * set or slept on, so end times can be compared exactly. Scripts must be set before the call that
 * uses them. When a harness ends, it removes installed devices and the earlier host and prompts
 * return.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <thread>
#include <wx/msgdlg.h>

#include "cameras/camera_host.h"
#include "core/device_prompts.h"
#include "core/messageboxproxy.h"
#include "standin/standin.h"
#include "support/driver_harness.h"

namespace {

// Only its address matters, as something to put in the slot.
struct Dummy {};
standin::Slot<Dummy> s_dummySlot("dummy");

// stopAt and terminateAt are clock times in ms, and -1 means no request. In mask and result, 1
// stands for stop and 2 for terminate. endsAt is the clock's reading after the wait.
struct SleepCase {
    const char* name;
    int ms;
    unsigned mask;
    int64_t stopAt, terminateAt;
    unsigned result;
    int64_t endsAt;
};

// Waits on the harness host follow the worker's slicing: 100 ms slices, the
// requests looked at after each; short waits run their whole time.
const SleepCase kSleepCases[] = {
    {"FullWait", 1500, 3, -1, -1, 0, 1500},
    {"StopInFirstSlice", 1500, 3, 30, -1, 1, 100},
    {"StopBetweenSlices", 1500, 3, 250, -1, 1, 300},
    {"StopIgnoredByTerminateMask", 1500, 2, 250, -1, 0, 1500},
    {"TerminateEndsATerminateOnlyWait", 1500, 2, -1, 420, 2, 500},
    {"TerminateSetsBothBits", 1500, 3, -1, 420, 3, 500},
    {"ShortWaitRunsItsTime", 80, 3, 10, -1, 1, 80},
    {"LastPartialSlice", 250, 3, -1, -1, 0, 250},
    {"ZeroWait", 0, 3, -1, -1, 0, 0},
};

class HarnessSleep : public ::testing::TestWithParam<SleepCase> {};

}  // namespace

// A stop due at 250 is noticed when the third slice ends, at 300. The 80 ms wait runs out although
// its stop was due at 10, yet still reports it. A terminate at 420 ends the wait at 500 and gives
// 3 under mask 3, because it counts as a stop too, but 2 under mask 2.
TEST_P(HarnessSleep, EndsAsTheWorkerWould) {
    const SleepCase& c = GetParam();
    vez::test::DriverHarness h;
    if (c.stopAt >= 0) h.host.ScheduleStop(c.stopAt);
    if (c.terminateAt >= 0) h.host.ScheduleTerminate(c.terminateAt);
    EXPECT_EQ(TheCameraHost().InterruptibleSleep(c.ms, c.mask), c.result);
    EXPECT_EQ(h.clock.MonotonicMs(), c.endsAt);
    // A wait is recorded once with its full requested length, however many slices it ran and even
    // if it ended early.
    ASSERT_EQ(h.host.Sleeps().size(), 1u);
    EXPECT_EQ(h.host.Sleeps()[0].ms, c.ms);
    EXPECT_EQ(h.host.Sleeps()[0].mask, c.mask);
    EXPECT_TRUE(h.clock.Sleeps().empty());  // interruptible waits are not plain sleeps
}

INSTANTIATE_TEST_SUITE_P(Cases, HarnessSleep, ::testing::ValuesIn(kSleepCases),
                         [](const ::testing::TestParamInfo<SleepCase>& i) { return std::string(i.param.name); });

TEST(DriverHarness, RequestsComeDueAtTheirClockTime) {
    vez::test::DriverHarness h;
    CameraHost& host = TheCameraHost();
    h.host.ScheduleStop(100);
    h.host.ScheduleTerminate(300);
    EXPECT_FALSE(host.PendingInterrupts());
    h.clock.SetMs(100);
    EXPECT_TRUE(host.PendingInterrupts());
    EXPECT_FALSE(host.IsTerminatePending());
    h.clock.SetMs(300);
    EXPECT_TRUE(host.IsTerminatePending());
    h.host.ClearRequests();
    EXPECT_FALSE(host.PendingInterrupts());
    // Clearing the requests does not move the clock, so the yield is recorded at 300.
    host.YieldToGui();
    EXPECT_EQ(h.host.Yields(), std::vector<int64_t>{300});
    TheClock().SleepMs(20);
    EXPECT_EQ(h.clock.Sleeps(), std::vector<int>{20});
}

TEST(DriverHarness, BoxesPromptsAlertsAndStatusAreRecordedAndScripted) {
    vez::test::DriverHarness h;
    wxMessageBoxProxy proxy;
    h.services.AnswerBoxes({wxYES});
    EXPECT_EQ(proxy.ShowMessageBox("Use it?", "CCD Choice", wxYES_NO | wxICON_QUESTION), wxYES);
    // The one scripted answer is spent. Without one, a yes/no box returns wxCANCEL and a plain OK
    // box returns wxOK.
    EXPECT_EQ(proxy.ShowMessageBox("Again?", "CCD Choice", wxYES_NO), wxCANCEL);
    EXPECT_EQ(proxy.ShowMessageBox("No camera", "Message", wxOK), wxOK);
    ASSERT_EQ(h.services.Boxes().size(), 3u);
    EXPECT_EQ(h.services.Boxes()[0].caption, "CCD Choice");
    EXPECT_EQ(h.services.Boxes()[0].style, wxYES_NO | wxICON_QUESTION);
    EXPECT_EQ(h.services.BoxMessages()[2], "No camera");

    h.prompts.AnswerChoices({2});
    h.prompts.AnswerTexts({"1.2.3.4"});
    wxArrayString entries;
    entries.Add("USB");
    entries.Add("Ethernet");
    // A scripted choice comes back as it stands, here 2 with only entries 0 and 1. Once the script
    // is empty a choice is cancelled with -1, and a text with an empty string rather than its
    // default.
    EXPECT_EQ(Prompts().ChooseOne("Select interface", "Interface", entries, 1), 2);
    EXPECT_EQ(Prompts().ChooseOne("Select interface", "Interface", entries, 1), -1);
    EXPECT_EQ(Prompts().EnterText("Enter IP address", "IP address", "10.0.0.1"), "1.2.3.4");
    EXPECT_EQ(Prompts().EnterText("Enter IP address", "IP address", "10.0.0.1"), "");
    const std::vector<vez::test::PromptRecord> asked = h.prompts.Asked();
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[0].kind, "choose");
    EXPECT_EQ(asked[0].entries, (std::vector<std::string>{"USB", "Ethernet"}));
    EXPECT_EQ(asked[0].preselection, 1);
    EXPECT_EQ(asked[2].kind, "text");
    EXPECT_EQ(asked[2].defaultText, "10.0.0.1");

    // Alerts may come from a worker thread; the join makes sure this one is recorded before it is
    // read.
    std::thread worker([] { Services().ShowAlert("Cannot check SBIG relay status", wxICON_WARNING); });
    worker.join();
    Services().SetStatusText("Connected", 0);
    EXPECT_EQ(h.services.Alerts(), std::vector<std::string>{"Cannot check SBIG relay status"});
    EXPECT_EQ(h.services.AlertIcons(), std::vector<int>{wxICON_WARNING});
    EXPECT_EQ(h.services.StatusTexts(), std::vector<std::string>{"Connected"});
}

TEST(DriverHarness, EndRemovesDevicesAndFailsOnCallsInFlightTogether) {
    Dummy d;
    {
        vez::test::DriverHarness h;
        s_dummySlot.Install(&d);
    }
    EXPECT_EQ(s_dummySlot.Get(), nullptr);

    // The harness is made and destroyed inside the statement, so a failure it reports at its end
    // is caught as well. The getFrameData scope is still open when GuideCommand is recorded, which
    // makes the two calls overlap.
    EXPECT_NONFATAL_FAILURE(
        {
            vez::test::DriverHarness h;
            standin::CallLog log;
            standin::CallLog::Scope capture(log, "getFrameData");
            log.Record("GuideCommand");
        },
        "GuideCommand while getFrameData");
}

TEST(DriverHarness, HostsAndPromptsAreRestoredAfterwards) {
    CameraHost* before = &TheCameraHost();
    DevicePrompts* prompts = &Prompts();
    { vez::test::DriverHarness h; }
    EXPECT_EQ(&TheCameraHost(), before);
    EXPECT_EQ(&Prompts(), prompts);
}

// No harness is made here, so the built-in prompts answer. They cancel even though a preselection
// and a default text are offered.
TEST(DevicePrompts, WithoutDialogsTheDefaultAnswersCancel) {
    wxArrayString entries;
    entries.Add("USB");
    EXPECT_EQ(Prompts().ChooseOne("Select interface", "Interface", entries, 0), -1);
    EXPECT_EQ(Prompts().EnterText("Enter IP address", "IP address", "1.2.3.4"), "");
}

TEST(CameraHost, TheDefaultWaitsOnTheClockUninterruptedAndKnowsNoRequests) {
    ManualClock clock;
    ScopedClock scope(&clock);
    CameraHost& host = TheCameraHost();
    EXPECT_EQ(host.InterruptibleSleep(1500, CameraHost::StopInterrupt | CameraHost::TerminateInterrupt), 0u);
    EXPECT_FALSE(host.InterruptibleSleep(500));
    // Both waits ran in full on the manual clock: 1500 + 500 = 2000.
    EXPECT_EQ(clock.MonotonicMs(), 2000);
    EXPECT_FALSE(host.PendingInterrupts());
    EXPECT_FALSE(host.IsTerminatePending());
    host.YieldToGui();
}
