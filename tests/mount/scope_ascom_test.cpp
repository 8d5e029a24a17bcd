// The ASCOM telescope against scripted drivers: the installed-telescope list,
// connecting (required and optional members, the chooser, reconnecting),
// guide pulses on a worker thread with the injected clock, and the pointing
// queries.
#include "mount/scope_ascom.h"

#include <cmath>
#include <gtest/gtest.h>
#include <thread>

#include "core/app_services.h"
#include "core/configuration.h"
#include "core/vez_clock.h"
#include "mount/mount_services.h"
#include "support/ascom_fixture.h"
#include "support/fake_telescope.h"

using namespace vez::test;

namespace {

const wchar_t kProgId[] = L"ASCOM.Fake.Telescope";

// Records what the telescope code shows to the user. Message boxes are answered with wxOK at once,
// so a connect never waits for a person. Only the alerts take the lock, because failing pulses
// raise them on a worker thread; the tests read them after that worker has been joined.
class RecordingServices : public AppServices {
public:
    int MessageBox(const wxString& message, const wxString&, long style) override {
        messages.push_back(message.utf8_string());
        styles.push_back(style);
        return wxOK;
    }
    void ShowAlertWithButton(const wxString& message, const wxString&, const std::function<void(long)>&, long,
                             int) override {
        std::lock_guard<std::mutex> lk(lock);
        alerts.push_back(message.utf8_string());
    }
    void SetStatusText(const wxString& text, int field) override {
        // Texts for other status bar fields are dropped, so status0.back() is the latest text of
        // the first field.
        if (field == 0) status0.push_back(text.utf8_string());
    }
    std::mutex lock;
    std::vector<std::string> messages;
    std::vector<long> styles;
    std::vector<std::string> alerts;
    std::vector<std::string> status0;
};

// The worker's interrupt requests, as the drivers see them.
class InterruptServices : public MountServices {
public:
    // Sleeps the full time on the injected clock and reports an interrupt only afterwards, so a
    // request never shortens the measured time. Terminate ends any sleep, while stop counts only
    // if the caller allows it: with stop set and stopEndsIt false the result is false.
    bool InterruptibleSleep(int ms, bool stopEndsIt) override {
        TheClock().SleepMs(ms);
        return terminate || (stopEndsIt && stop);
    }
    // Here stop counts without any condition, so a request that a sleep was told to ignore can
    // still be noticed through this call.
    bool PendingInterrupts() override { return stop || terminate; }
    // Set by the test thread and read by the worker that sends the pulse, hence atomic.
    std::atomic<bool> stop{false};
    std::atomic<bool> terminate{false};
};

class ScopeAscomTest : public AscomDriverTest {
protected:
    // Everything the telescope reaches through globals is replaced before a test creates one. With
    // the manual clock the waits move a counter instead of taking real time, which is why the
    // tests can demand exact milliseconds.
    void SetUp() override {
        pAppConfig = new AppConfig("VEZGuidingV2", 1);
        pAppConfig->SetupCurrentProfile();
        vez::test::StartDebugLog();
        RegisterServices(&services);
        RegisterMountServices(&interrupts);
        SetClock(&clock);
        InstallDriver(tel.get(), L"Telescope", kProgId, L"Fake Scope");
    }
    void TearDown() override {
        // The clock and both service objects are members of the fixture. They are withdrawn in the
        // reverse order of SetUp, before the fixture destroys them.
        SetClock(nullptr);
        RegisterMountServices(nullptr);
        RegisterServices(nullptr);
        AscomDriverTest::TearDown();
    }

    // A mount for the enumerated fake driver.
    std::unique_ptr<ScopeASCOM> MakeScope() {
        // The drivers are listed before one is named, since the constructor receives only the
        // display text and no ProgID.
        ScopeASCOM::EnumAscomScopes();
        return std::make_unique<ScopeASCOM>("Fake Scope (ASCOM)");
    }

    // One pulse sent from a worker thread; its manual-clock time in *pMs.
    Mount::MOVE_RESULT PulseFromWorker(ScopeASCOM& scope, GUIDE_DIRECTION dir, int ms, int64_t* pMs = nullptr) {
        Mount::MOVE_RESULT result = Mount::MOVE_SUCCEEDED;
        // Taken before the worker starts, so the difference covers the whole pulse: waits before
        // it, the driver call and waits after it.
        int64_t start = clock.MonotonicMs();
        std::thread worker([&] {
            m_workerId = std::this_thread::get_id();
            result = scope.SendGuidePulse(dir, ms);
        });
        // The worker writes result and m_workerId through references. Joining here makes both
        // complete before they are read and keeps the captured locals alive long enough.
        worker.join();
        if (pMs) *pMs = clock.MonotonicMs() - start;
        return result;
    }

    FakeRef<FakeTelescope> tel;
    RecordingServices services;
    InterruptServices interrupts;
    ManualClock clock;
    std::thread::id m_workerId;
};

}  // namespace

TEST(ScopeAscomList, WithoutTheProfileObjectThereAreNoAscomChoices) {
    // This environment has no ASCOM profile class registered, unlike the fixture used by the other
    // tests.
    ComTestEnv env;
    vez::test::StartDebugLog();
    // Not even the chooser entry is offered, and the reason appears only in the log.
    EXPECT_TRUE(ScopeASCOM::EnumAscomScopes().IsEmpty());
    EXPECT_NE(DebugLogText().find("ASCOM Scope: could not instantiate ASCOM profile class ASCOM.Utilities.Profile. "
                                  "Is ASCOM installed?"),
              std::string::npos);
    for (const wxString& choice : Scope::MountChoiceList()) EXPECT_FALSE(choice.Contains("ASCOM")) << choice;
    EXPECT_EQ(Scope::AuxMountChoiceList().size(), 1u);
}

TEST_F(ScopeAscomTest, InstalledTelescopesJoinTheChoiceLists) {
    profile->AddDevice(L"Telescope", L"ASCOM.Simulator.Telescope", L"Simulator");
    profile->AddDevice(L"Telescope", L"Broken.Telescope", L"Broken");
    // Index 2 is the third telescope: the fake from SetUp is 0, "Simulator" is 1 and "Broken" is
    // 2. The unreadable entry is skipped and the others survive, which gives three choices
    // together with the chooser.
    profile->SetBrokenItem(2);
    profile->AddDevice(L"Rotator", L"ASCOM.Other.Rotator", L"Rotator");
    wxArrayString list = ScopeASCOM::EnumAscomScopes();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], "ASCOM Telescope Chooser");
    EXPECT_EQ(list[1], "Fake Scope (ASCOM)");
    EXPECT_EQ(list[2], "Simulator (ASCOM)");
    std::vector<ComCall> asked = profile->CallsOf("RegisteredDevices");
    // One query, and only for telescopes, is what keeps the rotator added above out of the list.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].args[0].s, L"Telescope");

    wxArrayString mounts = Scope::MountChoiceList();
    EXPECT_EQ(mounts.front(), "ASCOM Telescope Chooser");
    EXPECT_EQ(mounts.back(), "Simulator (ASCOM)");
    wxArrayString aux = Scope::AuxMountChoiceList();
    EXPECT_EQ(aux[0], "None");
    EXPECT_EQ(aux[1], "ASCOM Telescope Chooser");

    std::unique_ptr<Scope> scope(ScopeFactory("Simulator (ASCOM)"));
    ASSERT_NE(dynamic_cast<ScopeASCOM*>(scope.get()), nullptr);
    EXPECT_TRUE(scope->HasNonGuiMove());
    EXPECT_TRUE(scope->StopsGuidingWhenSlewing());  // the default for a mount that detects slewing
    // The display name leads to its own ProgID.
    FakeRef<FakeTelescope> sim(L"Simulator");
    env.Register(L"ASCOM.Simulator.Telescope", sim.get());
    EXPECT_FALSE(scope->Connect());
    EXPECT_TRUE(sim->connected);
    EXPECT_FALSE(tel->connected);
}

TEST_F(ScopeAscomTest, ConnectNeedsConnectedSlewingAndPulseGuide) {
    struct Case {
        const char* missing;
        const char* message;  // empty: connects
    };
    // Each row removes a single member. The first three make the connect fail with their own
    // message; the others are optional.
    const Case cases[] = {
        {"Connected", "ASCOM driver problem -- cannot connect"},
        {"Slewing", "ASCOM driver missing the Slewing property"},
        {"PulseGuide", "ASCOM driver missing the PulseGuide property"},
        {"Declination", ""},
        {"SiteLatitude", ""},
        {"SlewToCoordinates", ""},
        {"GuideRateDeclination", ""},
        {"SideOfPier", ""},
        {"AbortSlew", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        // Set before the scope is made and undone at the end of the row, so no row sees the gap of
        // another one.
        tel->SetMissing(c.missing, true);
        std::unique_ptr<ScopeASCOM> scope = MakeScope();
        services.messages.clear();
        bool failed = scope->Connect();
        // An empty message means that the connect should work, and Connect returns true for
        // failure, so the two conditions line up.
        EXPECT_EQ(failed, c.message[0] != 0);
        EXPECT_EQ(scope->IsConnected(), !failed);
        if (failed) {
            ASSERT_EQ(services.messages.size(), 1u);
            EXPECT_EQ(services.messages[0], c.message);
            EXPECT_EQ(services.styles[0], wxOK | wxICON_ERROR);
            // A refused connect must not leave the driver itself connected.
            EXPECT_FALSE(tel->connected);
        } else {
            EXPECT_TRUE(services.messages.empty());
            // The rows share one fake driver, so a connection left open here would carry over into
            // the next row.
            scope->Disconnect();
        }
        tel->SetMissing(c.missing, false);
    }
    // A missing optional member leaves a line in the log but no message box.
    EXPECT_TRUE(Logged("cannot get dispid_declination"));
    EXPECT_TRUE(Logged("cannot get dispid_abortslew"));
}

TEST_F(ScopeAscomTest, ConnectSetsConnectedOffTheGuiThreadAndNamesTheMount) {
    std::unique_ptr<ScopeASCOM> scope = MakeScope();
    EXPECT_FALSE(scope->Connect());
    EXPECT_TRUE(tel->connected);
    EXPECT_TRUE(scope->IsConnected());
    EXPECT_EQ(scope->DeviceName(), "Fake Scope");
    ASSERT_FALSE(services.status0.empty());
    // Only the last text is compared, so progress texts shown during the connect do not matter.
    EXPECT_EQ(services.status0.back(), "Fake Scope connected");
    std::vector<ComCall> puts = tel->CallsOf("Connected");
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_NE(puts[0].thread, std::this_thread::get_id());
    // COM's true is -1 and not 1, so the raw value is compared instead of a converted boolean.
    EXPECT_EQ(puts[0].raw[0].i, -1);
    EXPECT_TRUE(scope->CanPulseGuide());
    EXPECT_TRUE(scope->CanSlew());
    EXPECT_TRUE(scope->ReportsPointing());
    EXPECT_TRUE(scope->OffersSetupDialog());

    // Connecting twice is refused with its own box; the mount stays connected.
    EXPECT_TRUE(scope->Connect());
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0], "Scope already connected");
    // A plain box without the error icon, unlike the one for a missing required member.
    EXPECT_EQ(services.styles[0], wxOK);
    EXPECT_TRUE(scope->IsConnected());

    // A failing "Connected" write fails the connect with the exception text.
    EXPECT_FALSE(scope->Disconnect());
    EXPECT_FALSE(tel->connected);
    tel->SetThrows("Connected", true, L"FakeDriver", L"no link");
    services.messages.clear();
    EXPECT_TRUE(scope->Connect());
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0], "ASCOM driver problem during connection: (FakeDriver) no link");
    EXPECT_FALSE(scope->IsConnected());
}

TEST_F(ScopeAscomTest, OptionalMembersOnlySwitchCapabilitiesOff) {
    // Without "IsPulseGuiding" pulses never wait on it.
    tel->SetMissing("IsPulseGuiding");
    // With stuck set, the fake would report a running pulse for ever. The success below therefore
    // shows that the scope does not ask.
    tel->stuck = true;
    tel->lagMs = 300;
    std::unique_ptr<ScopeASCOM> scope = MakeScope();
    ASSERT_FALSE(scope->Connect());
    int64_t ms = 0;
    EXPECT_EQ(PulseFromWorker(*scope, WEST, 200, &ms), Mount::MOVE_SUCCEEDED);
    // The 200 ms of the pulse and the 300 ms of lag add up to 500, with no sleep added by the
    // scope.
    EXPECT_EQ(ms, 500);  // the blocking call alone
    EXPECT_TRUE(Logged("cannot get dispid_ispulseguiding"));

    // "CanPulseGuide" false: connects, but every pulse fails at once.
    tel->canPulseGuide = false;
    std::unique_ptr<ScopeASCOM> noPulse = MakeScope();
    ASSERT_FALSE(noPulse->Connect());
    EXPECT_FALSE(noPulse->CanPulseGuide());
    EXPECT_TRUE(Logged("Connecting to ASCOM scope that does not support PulseGuide"));
    // The first part already sent a pulse, so the count is compared with its value before this
    // attempt. It must not grow: the pulse is refused before the driver is called.
    int before = tel->Invokes("PulseGuide");
    EXPECT_EQ(PulseFromWorker(*noPulse, NORTH, 100), Mount::MOVE_FAILED);
    EXPECT_EQ(tel->Invokes("PulseGuide"), before);
    ASSERT_FALSE(services.alerts.empty());
    EXPECT_EQ(services.alerts.back(), "ASCOM driver does not support PulseGuide");

    // "CanSlew" false or unreadable: no slewing.
    tel->canPulseGuide = true;
    tel->Value("CanSlew", false);
    std::unique_ptr<ScopeASCOM> noSlew = MakeScope();
    ASSERT_FALSE(noSlew->Connect());
    EXPECT_FALSE(noSlew->CanSlew());
    // True means failure here too: the slew is refused.
    EXPECT_TRUE(noSlew->SlewToCoordinates(1.0, 2.0));
    EXPECT_TRUE(Logged("ASCOM scope reports CanSlew = false"));
}

TEST_F(ScopeAscomTest, ChooserPicksTheDriverOnceAndRemembersIt) {
    // The telescope's ProgID is kept in the global branch, while the rotator's is kept in the
    // profile.
    pAppConfig->GlobalBranch.PutString("/scope/ascom/ScopeID", "ASCOM.Last.Telescope");
    ScopeASCOM scope("ASCOM Telescope Chooser");
    // Nothing has been picked yet, and the chooser entry offers no setup dialog.
    EXPECT_FALSE(scope.OffersSetupDialog());

    // Cancelled: the connect fails naming the chooser choice.
    EXPECT_TRUE(scope.Connect());
    EXPECT_EQ(chooser->deviceType, L"Telescope");
    EXPECT_EQ(chooser->preselected, L"ASCOM.Last.Telescope");
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0], "Could not establish instance of ASCOM Telescope Chooser");

    chooser->answer = kProgId;
    EXPECT_FALSE(scope.Connect());
    EXPECT_EQ(pAppConfig->GlobalBranch.GetString("/scope/ascom/ScopeID", ""), "ASCOM.Fake.Telescope");
    EXPECT_FALSE(scope.Disconnect());
    EXPECT_FALSE(scope.Connect());
    // The cancelled and the accepted run make two. Reconnecting uses the remembered driver, and
    // even the same driver object, as the single creation shows.
    EXPECT_EQ(chooser->runs, 2);
    EXPECT_EQ(env.Creations(kProgId), 1);

    // Without a chooser object: its own message box.
    vezcom::UnregisterClass(L"DriverHelper.Chooser");
    // A new scope is needed, because the first one has its driver already and would not run the
    // chooser again.
    ScopeASCOM other("ASCOM Telescope Chooser");
    services.messages.clear();
    EXPECT_TRUE(other.Connect());
    // The missing chooser is reported first. A second box follows for the failed connect, and its
    // text is not compared.
    ASSERT_EQ(services.messages.size(), 2u);
    EXPECT_EQ(services.messages[0], "Failed to find the ASCOM Chooser. Make sure it is installed");
}

TEST_F(ScopeAscomTest, DisconnectWritesConnectedFalseAndAlertsOnFailure) {
    std::unique_ptr<ScopeASCOM> scope = MakeScope();
    // True is a failure: disconnecting a telescope that is not connected is reported to the
    // caller, not just logged.
    EXPECT_TRUE(scope->Disconnect());
    EXPECT_TRUE(Logged("ASCOM Scope: attempt to disconnect when not connected"));
    ASSERT_FALSE(scope->Connect());
    tel->SetThrows("Connected");
    // The failed write is reported, yet the scope counts as disconnected afterwards. If it stayed
    // connected, the next Connect would be refused as a second one.
    EXPECT_TRUE(scope->Disconnect());
    EXPECT_FALSE(scope->IsConnected());
    ASSERT_EQ(services.alerts.size(), 1u);
    EXPECT_EQ(services.alerts[0], "ASCOM driver problem during disconnect");
}

TEST_F(ScopeAscomTest, EachDirectionGoesOutAsTheDriversNumberForIt) {
    // The driver interface numbers north 0, south 1, east 2, west 3.
    std::unique_ptr<ScopeASCOM> scope = MakeScope();
    ASSERT_FALSE(scope->Connect());
    const struct {
        GUIDE_DIRECTION direction;
        int wire;
    } cases[] = {{NORTH, 0}, {SOUTH, 1}, {EAST, 2}, {WEST, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wire);
        EXPECT_EQ(PulseFromWorker(*scope, c.direction, 120), Mount::MOVE_SUCCEEDED);
        // The recorded calls pile up over the rows, so the last one belongs to the current
        // direction.
        std::vector<ComCall> pulses = tel->CallsOf("PulseGuide");
        ASSERT_FALSE(pulses.empty());
        ASSERT_EQ(pulses.back().args.size(), 2u);
        EXPECT_EQ(pulses.back().args[0].i, c.wire);
        EXPECT_EQ(pulses.back().args[1].i, 120);
    }
}

TEST_F(ScopeAscomTest, PulseSendsDirectionAndDurationAndWaitsForItsEnd) {
    std::unique_ptr<ScopeASCOM> scope = MakeScope();
    ASSERT_FALSE(scope->Connect());
    int64_t ms = 0;

    // A driver that blocks for the pulse.
    EXPECT_EQ(PulseFromWorker(*scope, EAST, 200, &ms), Mount::MOVE_SUCCEEDED);
    EXPECT_EQ(ms, 200);
    std::vector<ComCall> pulses = tel->CallsOf("PulseGuide");
    ASSERT_EQ(pulses.size(), 1u);
    ASSERT_EQ(pulses[0].args.size(), 2u);
    // The variant types are checked along with the values: the direction travels as a 16-bit
    // integer and the duration as a 32-bit one, and equal numbers alone would not show a wrong
    // width.
    EXPECT_EQ(pulses[0].args[0].vt, VT_I2);
    EXPECT_EQ(pulses[0].args[0].i, EAST);
    EXPECT_EQ(pulses[0].args[1].vt, VT_I4);
    EXPECT_EQ(pulses[0].args[1].i, 200);
    // The pulse goes out on the thread that asked for it, unlike the write of "Connected", which
    // is moved to another thread.
    EXPECT_EQ(pulses[0].thread, m_workerId);
    EXPECT_FALSE(Logged("PulseGuide returned control before completion"));

    // One that returns at once: the rest of the pulse and 10 ms are slept.
    tel->blocking = false;
    EXPECT_EQ(PulseFromWorker(*scope, SOUTH, 200, &ms), Mount::MOVE_SUCCEEDED);
    // The call takes no time on the manual clock, so all 200 ms are still open: 200 + 10 = 210.
    EXPECT_EQ(ms, 210);
    EXPECT_TRUE(Logged("PulseGuide returned control before completion, sleep 210"));

    // One that runs on after the call: polled every 20 ms until it ends.
    tel->lagMs = 95;
    EXPECT_EQ(PulseFromWorker(*scope, NORTH, 200, &ms), Mount::MOVE_SUCCEEDED);
    // The fake's pulse ends at 200 + 95 = 295 ms. The first check comes after the 210 ms sleep,
    // the next ones at 230, 250, 270 and 290, and the one at 310 is the first to find it finished.
    // The log splits this into 200 + 110.
    EXPECT_EQ(ms, 310);
    EXPECT_TRUE(Logged("scope move finished after 200 + 110 ms"));
}

TEST_F(ScopeAscomTest, StuckPulsesFailAfterTheirTimeLimits) {
    std::unique_ptr<ScopeASCOM> scope = MakeScope();
    ASSERT_FALSE(scope->Connect());
    int64_t ms = 0;

    // Still moving before the pulse: 20 x 50 ms, then the pulse is not sent.
    tel->stuck = true;
    EXPECT_EQ(PulseFromWorker(*scope, WEST, 200, &ms), Mount::MOVE_FAILED);
    EXPECT_EQ(ms, 1000);
    // The limit is spent waiting for an earlier movement, so the driver never receives this pulse.
    EXPECT_EQ(tel->Invokes("PulseGuide"), 0);
    EXPECT_TRUE(Logged("ASCOM Scope: scope is still moving after 1 second"));

    // Never ending after the pulse: fails past duration + 2000 ms, no abort.
    tel->stuck = false;
    tel->blocking = false;
    // A lag far beyond the limit, so the pulse cannot end by itself while the scope waits.
    tel->lagMs = 100000;
    EXPECT_EQ(PulseFromWorker(*scope, WEST, 200, &ms), Mount::MOVE_FAILED);
    // Checks fall at 210, 230 and so on in steps of 20 ms, and 2210 is the first one past 200 +
    // 2000. The upper bound leaves room for one more step.
    EXPECT_GT(ms, 2200);
    EXPECT_LE(ms, 2230);
    EXPECT_TRUE(Logged("timeout exceeded waiting for guiding pulse to complete"));
    EXPECT_EQ(tel->Invokes("AbortSlew"), 0);
}

TEST_F(ScopeAscomTest, StuckPulseOfTheGeminiDriverIsAbortedOnce) {
    // The name has to be in place before the connect, which reads it and switches the workaround
    // on.
    tel->name = L"Gemini Telescope .NET";
    int64_t abortAt = -1;
    // This handler replaces the fake's own one to note when the abort arrives on the manual clock.
    // It does not end the fake's pulse, so the move still fails.
    tel->Method("AbortSlew", [&](const std::vector<vez::test::ComArg>&, VARIANT*) {
        abortAt = clock.MonotonicMs();
        return S_OK;
    });
    std::unique_ptr<ScopeASCOM> scope = MakeScope();
    ASSERT_FALSE(scope->Connect());
    EXPECT_TRUE(Logged("ASCOM scope: enabling stuck guide pulse workaround"));
    tel->blocking = false;
    tel->lagMs = 100000;
    int64_t start = clock.MonotonicMs();
    EXPECT_EQ(PulseFromWorker(*scope, EAST, 200), Mount::MOVE_FAILED);
    // The wait goes on after the abort, and the checks that follow must not send another one.
    EXPECT_EQ(tel->Invokes("AbortSlew"), 1);
    // With checks at 210, 230 and so on, 1210 is the first past 1200 ms. The window of 20 ms is
    // one polling step, so an abort delayed by a further check would fail the test.
    EXPECT_GT(abortAt - start, 1200);
    EXPECT_LE(abortAt - start, 1220);
}

TEST_F(ScopeAscomTest, InterruptsEndTheWaitsTheyMayEnd) {
    struct Case {
        const char* name;
        bool stop;
        bool terminate;
        const char* reason;
        // Both requests are set before the pulse starts. Terminate is noticed as soon as the
        // remainder sleep of 210 ms returns. Stop may not end that sleep and is noticed one
        // polling step later: 210 + 20 = 230.
        int64_t ms;
    };
    // A pulse returned at once, still running after its remainder sleep.
    const Case cases[] = {
        {"stop", true, false, "ASCOM Scope: thread interrupt requested", 230},
        {"terminate", false, true, "ASCOM Scope: thread terminate requested", 210},
    };
    std::unique_ptr<ScopeASCOM> scope = MakeScope();
    // One connected scope serves both cases, so an interrupted pulse must not harm the next one.
    ASSERT_FALSE(scope->Connect());
    tel->blocking = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tel->lagMs = 5000;
        interrupts.stop = c.stop;
        interrupts.terminate = c.terminate;
        int64_t ms = 0;
        EXPECT_EQ(PulseFromWorker(*scope, NORTH, 200, &ms), Mount::MOVE_FAILED);
        EXPECT_EQ(ms, c.ms);
        EXPECT_TRUE(Logged(c.reason));
        // The scope gave up early, but the fake's pulse would run on for thousands of
        // milliseconds. Clearing its end time leaves the driver idle; otherwise the next case
        // would first wait for the old pulse and measure a different time.
        tel->lagMs = 0;
        tel->pulseEnd = 0;
    }
}

TEST_F(ScopeAscomTest, SlewingStopsGuidingOnlyWhenAskedTo) {
    std::unique_ptr<ScopeASCOM> scope = MakeScope();
    ASSERT_FALSE(scope->Connect());
    // Set after the connect and left on for both halves, so only the scope's own setting differs
    // between them.
    tel->slewing = true;

    scope->SetStopGuidingWhenSlewing(false);
    EXPECT_EQ(PulseFromWorker(*scope, EAST, 100), Mount::MOVE_SUCCEEDED);
    // With the setting off the driver is not even asked whether it is slewing, which saves a call
    // for each pulse.
    EXPECT_EQ(tel->Invokes("Slewing"), 0);

    scope->SetStopGuidingWhenSlewing(true);
    // This result differs from MOVE_FAILED, so the caller can tell that guiding has to stop and
    // not just that one pulse was lost.
    EXPECT_EQ(PulseFromWorker(*scope, EAST, 100), Mount::MOVE_FAILED_STOP_GUIDING);
    // Still the one pulse from the first half: the slewing check comes before anything is sent.
    EXPECT_EQ(tel->Invokes("PulseGuide"), 1);
    ASSERT_EQ(services.alerts.size(), 1u);
    EXPECT_EQ(services.alerts[0], "Guiding stopped: the scope started slewing.");
    EXPECT_TRUE(scope->Slewing());
}

TEST_F(ScopeAscomTest, FailedPulseGuideCallRereadsCanPulseGuide) {
    std::unique_ptr<ScopeASCOM> scope = MakeScope();
    ASSERT_FALSE(scope->Connect());
    tel->SetThrows("PulseGuide", true, L"Drv", L"bad pulse");
    // Changed only after the connect, when the scope had already read true. The scope can learn of
    // it only by reading the property again, which the failed pulse makes it do.
    tel->canPulseGuide = false;
    EXPECT_EQ(PulseFromWorker(*scope, EAST, 100), Mount::MOVE_FAILED);
    EXPECT_TRUE(Logged("pulseguide: [80020009] Exception occurred."));
    EXPECT_TRUE(Logged("ASCOM Scope: pulseguide command failed: (Drv) bad pulse"));
    EXPECT_TRUE(Logged("Tried to guide mount that has no PulseGuide support"));
    EXPECT_FALSE(scope->CanPulseGuide());
}

TEST_F(ScopeAscomTest, PointingQueriesAndTheirFallbacks) {
    // Taken away before the connect, so the scope never gets an id for it. The latitude is still
    // there, but one coordinate alone does not make a site location.
    tel->SetMissing("SiteLongitude");
    std::unique_ptr<ScopeASCOM> scope = MakeScope();
    double lat = 1, lon = 1;
    // Without a site id: not available, before even the connection check.
    std::string before = DebugLogText();
    EXPECT_TRUE(scope->GetSiteLocation(&lat, &lon));
    // An unchanged log shows that the call returned before reaching a step that writes to it.
    EXPECT_EQ(DebugLogText(), before);

    ASSERT_FALSE(scope->Connect());
    EXPECT_TRUE(scope->GetSiteLocation(&lat, &lon));
    // The fake's 45 degrees come back in radians, while GetCoordinates below passes on the same
    // declination in degrees.
    EXPECT_NEAR(scope->GetDeclination(), M_PI / 4, 1e-12);

    struct PierCase {
        long value;
        PierSide side;
    };
    // The driver's 0 is east and 1 is west; 2 is neither and must not be taken for one of the two
    // sides.
    for (const PierCase& c : {PierCase{0, SIDE_EAST}, PierCase{1, SIDE_WEST}, PierCase{2, SIDE_UNKNOWN}}) {
        tel->sideOfPier = c.value;
        EXPECT_EQ(scope->SideOfPier(), c.side) << c.value;
    }

    double ra = 0, dec = 0, st = 0;
    EXPECT_FALSE(scope->GetCoordinates(&ra, &dec, &st));
    EXPECT_EQ(ra, 5.25);
    EXPECT_EQ(dec, 45.0);
    EXPECT_EQ(st, 7.5);
    double raRate = 0, decRate = 0;
    EXPECT_FALSE(scope->GetGuideRates(&raRate, &decRate));
    EXPECT_EQ(raRate, 0.0042);
    EXPECT_EQ(decRate, 0.0021);
    EXPECT_FALSE(scope->SlewToCoordinates(6.0, -10.0));
    std::vector<ComCall> slews = tel->CallsOf("SlewToCoordinates");
    ASSERT_EQ(slews.size(), 1u);
    // Two different values, one of them negative, so swapped arguments or a lost sign would show.
    EXPECT_EQ(slews[0].args[0].d, 6.0);
    EXPECT_EQ(slews[0].args[1].d, -10.0);

    // A failed declination read falls back to the calibration's and stops
    // reading until the next connect.
    CalibrationData cal;
    cal.xRate = cal.yRate = 0.01;
    // In radians and far from the driver's pi/4, so the source of each answer below is plain.
    cal.declination = 0.3;
    scope->SetCalibration(cal);
    tel->SetThrows("Declination");
    EXPECT_EQ(scope->GetDeclination(), 0.3);
    // Counted after the first fallback, which did try the driver. The second query must leave this
    // number as it is.
    int reads = tel->Invokes("Declination");
    EXPECT_EQ(scope->GetDeclination(), 0.3);
    EXPECT_EQ(tel->Invokes("Declination"), reads);
    // The coordinates have no such fallback: without a declination from the driver the whole call
    // fails.
    EXPECT_TRUE(scope->GetCoordinates(&ra, &dec, &st));
    tel->SetThrows("Declination", false);
    scope->Disconnect();
    ASSERT_FALSE(scope->Connect());
    EXPECT_NEAR(scope->GetDeclination(), M_PI / 4, 1e-12);

    // Disconnected: nothing is read.
    scope->Disconnect();
    EXPECT_EQ(scope->SideOfPier(), SIDE_UNKNOWN);
    // Each query has its own answer for a disconnected scope: an unknown side, a failure returned
    // as true, or a plain no.
    EXPECT_TRUE(scope->GetGuideRates(&raRate, &decRate));
    EXPECT_FALSE(scope->Slewing());
    EXPECT_FALSE(scope->CanSlew());
}

TEST_F(ScopeAscomTest, SetupDialogCreatesTheDriverOnceAndReportsItsFailure) {
    std::unique_ptr<ScopeASCOM> scope = MakeScope();
    // The scope has never been connected, so the driver object is created for the dialog alone.
    scope->ShowSetupDialog();
    EXPECT_EQ(tel->Invokes("SetupDialog"), 1);
    EXPECT_TRUE(services.messages.empty());
    tel->SetThrows("SetupDialog", true, L"FakeDriver", L"no dialog here");
    scope->ShowSetupDialog();
    ASSERT_EQ(services.messages.size(), 1u);
    // Here the source stands on a line of its own before the text, unlike the connect message,
    // which puts it in parentheses.
    EXPECT_EQ(services.messages[0], "FakeDriver:\nno dialog here");
    EXPECT_EQ(services.styles[0], wxOK | wxICON_ERROR);
    // The connect reuses the driver the setup dialog made.
    EXPECT_FALSE(scope->Connect());
    EXPECT_EQ(env.Creations(kProgId), 1);
}
