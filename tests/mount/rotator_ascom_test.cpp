// The rotator choices and factory, and the ASCOM rotator against a scripted
// driver: the chooser, the background connect, the name, the angle and its
// failures, disconnecting and the setup dialog.
#include "mount/rotator_ascom.h"

#include <gtest/gtest.h>
#include <thread>

#include "cameras/rotator_simulator.h"
#include "core/configuration.h"
#include "support/alert_recorder.h"
#include "support/ascom_fixture.h"

using namespace vez::test;

namespace {

const wchar_t kProgId[] = L"ASCOM.Fake.Rotator";

// A scripted driver whose answers come from its members. They are atomic because the driver is
// connected from a background thread and its angle is also read from a worker, while the test
// thread looks at the same values.
class FakeRotator : public FakeComObject {
public:
    FakeRotator() {
        Flag("Connected", &connected, true);
        // The handler reads position at the time of the call, unlike the name below, which is
        // fixed when the fake is built.
        Property("Position", [this](const std::vector<ComArg>&, VARIANT* r) {
            vez::test::SetFloat(r, position);
            return S_OK;
        });
        Value("Name", std::wstring(L"Fake Rotator"));
        NoOp("SetupDialog");
    }
    std::atomic<bool> connected{false};
    std::atomic<float> position{10.0f};
};

class RotatorAscomTest : public AscomDriverTest {
protected:
    void SetUp() override {
        pAppConfig = new AppConfig("VEZGuidingV2", 1);
        pAppConfig->SetupCurrentProfile();
        vez::test::StartDebugLog();
        InstallDriver(rot.get(), L"Rotator", kProgId, L"Fake Rotator");
    }
    void TearDown() override {
        // A rotator made in a test body is already destroyed when this runs, so the global must
        // not be left pointing at it.
        pRotatorDevice = nullptr;
        AscomDriverTest::TearDown();
    }
    std::unique_ptr<Rotator> MakeRotator() {
        // The installed drivers are listed first, so the factory is asked for a choice that the
        // list has just offered. The caller owns the result.
        RotatorAscom::EnumAscomRotators();
        return std::unique_ptr<Rotator>(Rotator::Factory("Fake Rotator (ASCOM)"));
    }

    FakeRef<FakeRotator> rot;
    vez::test::AlertRecorder alerts;
};

}  // namespace

TEST(RotatorFactory, BuildsTheRotatorOfAChoice) {
    ComTestEnv env;
    vez::test::StartDebugLog();
    struct Case {
        const char* choice;
        const char* kind;     // "ascom", "sim" or "" (null)
        const char* logLine;  // expected in the debug log, or null
    };
    const Case cases[] = {
        {"Telescope", "", "RotatorFactory: Unknown rotator choice"},
        {"", "", "Rotator::Factory called with choice.IsEmpty()"},
        {"None", "", nullptr},
        {"Simulator", "sim", "RotatorFactory(Simulator)"},
        {"ASCOM Rotator Chooser", "ascom", nullptr},
        {"Simulator (ASCOM)", "ascom", nullptr},  // the ASCOM test comes first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        // The log keeps growing over the rows. Cutting it at the length it had before the call
        // leaves only what this choice added, so a line from an earlier row cannot satisfy a later
        // one.
        size_t before = DebugLogText().size();
        std::unique_ptr<Rotator> r(Rotator::Factory(c.choice));
        std::string added = DebugLogText().substr(before);
        // A null rotator makes both casts null, so rows with an empty kind pass only if neither
        // type was built.
        EXPECT_EQ(dynamic_cast<RotatorAscom*>(r.get()) != nullptr, std::string(c.kind) == "ascom");
        EXPECT_EQ(dynamic_cast<RotatorSimulator*>(r.get()) != nullptr, std::string(c.kind) == "sim");
        if (c.logLine) {
            EXPECT_NE(added.find(c.logLine), std::string::npos) << added;
        }
        // "None" also yields null, but as an ordinary choice: unlike an unknown or empty one it
        // must not log an error.
        if (std::string(c.choice) == "None") {
            EXPECT_EQ(added.find("Error thrown"), std::string::npos) << added;
        }
    }
    // Without ASCOM: only "None" and the simulator.
    wxArrayString list = Rotator::RotatorChoiceList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], "None");
    EXPECT_EQ(list[1], "Simulator");
}

TEST_F(RotatorAscomTest, InstalledRotatorsJoinTheChoiceList) {
    // A telescope in the same device registry must not turn up among the rotators, which leaves
    // four entries.
    profile->AddDevice(L"Telescope", L"ASCOM.Some.Telescope", L"Scope");
    wxArrayString list = Rotator::RotatorChoiceList();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0], "None");
    EXPECT_EQ(list[1], "ASCOM Rotator Chooser");
    EXPECT_EQ(list[2], "Fake Rotator (ASCOM)");
    EXPECT_EQ(list[3], "Simulator");
}

TEST_F(RotatorAscomTest, ConnectNamesTheRotatorAndReadsItsAngle) {
    std::unique_ptr<Rotator> r = MakeRotator();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->DeviceName(), "Fake Rotator (ASCOM)");
    // Connect returns true on failure, so false is the success case here and in the tests below.
    EXPECT_FALSE(r->Connect());
    EXPECT_TRUE(r->IsConnected());
    EXPECT_TRUE(rot->connected);
    // Until the connect the name is the choice text; afterwards it is what the driver itself
    // reports.
    EXPECT_EQ(r->DeviceName(), "Fake Rotator");
    EXPECT_TRUE(Logged("rotator name = Fake Rotator"));
    std::vector<ComCall> puts = rot->CallsOf("Connected");
    ASSERT_EQ(puts.size(), 1u);
    // The only write of "Connected" came from a thread other than the one that called Connect.
    EXPECT_NE(puts[0].thread, std::this_thread::get_id());

    // Reversed: the angle changes sign; it can be read from any thread.
    pRotatorDevice = r.get();
    // The fake's angle of 10.0 has to come back as -10.0 from now on.
    r->SetReversed(true);
    EXPECT_EQ(Rotator::CurrentPosition(), -10.0);
    double fromWorker = 0;
    std::thread worker([&] { fromWorker = Rotator::CurrentPosition(); });
    // Joining comes before fromWorker is read, so the two threads never touch it at the same time.
    worker.join();
    EXPECT_EQ(fromWorker, -10.0);
    // Every read looks the name up again.
    EXPECT_EQ(rot->Lookups("Position"), 2);

    // A failed read: an alert and no angle, not negated.
    rot->SetThrows("Position", true, L"Drv", L"lost");
    // Reversing is still switched on, so a sign applied without a check would turn the unknown
    // marker into something that looks like an angle.
    EXPECT_EQ(Rotator::CurrentPosition(), Rotator::POSITION_UNKNOWN);
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0], "ASCOM driver problem -- cannot get rotator position:\n(Drv) lost");
    EXPECT_EQ(alerts.icons[0], wxICON_WARNING);
}

TEST_F(RotatorAscomTest, UnreadableNameKeepsTheChoiceText) {
    rot->SetThrows("Name");
    std::unique_ptr<Rotator> r = MakeRotator();
    // The name is optional: failing to read it neither fails the connect nor bothers the user with
    // an alert.
    EXPECT_FALSE(r->Connect());
    EXPECT_EQ(r->DeviceName(), "Fake Rotator (ASCOM)");
    EXPECT_TRUE(alerts.alerts.empty());
}

TEST_F(RotatorAscomTest, ConnectFailuresAreAlerts) {
    // A cancelled chooser: no driver, no background connect.
    pAppConfig->ProfileBranch.PutString("/rotator/ascom/progid", "ASCOM.Last.Rotator");
    std::unique_ptr<Rotator> viaChooser(Rotator::Factory("ASCOM Rotator Chooser"));
    EXPECT_TRUE(viaChooser->Connect());
    EXPECT_EQ(chooser->deviceType, L"Rotator");
    // The stored ProgID only preselects an entry in the chooser; cancelling does not fall back to
    // that driver.
    EXPECT_EQ(chooser->preselected, L"ASCOM.Last.Rotator");
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0], "Could not create ASCOM rotator object");
    EXPECT_EQ(env.Creations(kProgId), 0);

    // Picked: the choice is remembered in the profile and reused on reconnect.
    chooser->answer = kProgId;
    EXPECT_FALSE(viaChooser->Connect());
    EXPECT_EQ(pAppConfig->ProfileBranch.GetString("/rotator/ascom/progid", ""), "ASCOM.Fake.Rotator");
    EXPECT_FALSE(viaChooser->Disconnect());
    EXPECT_FALSE(viaChooser->Connect());
    // The two runs are the cancelled one and the accepted one. The reconnect adds neither a run
    // nor a creation, so both the choice and the driver object survive a disconnect.
    EXPECT_EQ(chooser->runs, 2);
    EXPECT_EQ(env.Creations(kProgId), 1);
    // Disconnected before the fake starts to throw, so the failure below belongs to the new
    // rotator alone.
    viaChooser->Disconnect();

    // The driver refuses "Connected".
    rot->SetThrows("Connected", true, L"Drv", L"no link");
    std::unique_ptr<Rotator> r = MakeRotator();
    EXPECT_TRUE(r->Connect());
    EXPECT_FALSE(r->IsConnected());
    // The recorder still holds the alert of the cancelled chooser, so this one is the second.
    ASSERT_EQ(alerts.alerts.size(), 2u);
    EXPECT_EQ(alerts.alerts[1], "ASCOM driver problem: Connect:\n(Drv) no link");
}

TEST_F(RotatorAscomTest, DisconnectNeverFails) {
    std::unique_ptr<Rotator> r = MakeRotator();
    // Disconnecting a rotator that is not connected counts as success and only leaves a log line,
    // whereas the ASCOM telescope reports a failure for it. The driver is not called at all.
    EXPECT_FALSE(r->Disconnect());
    EXPECT_TRUE(Logged("ASCOM rotator: attempt to disconnect when not connected"));
    EXPECT_EQ(rot->Invokes("Connected"), 0);

    ASSERT_FALSE(r->Connect());
    // The fault is set after the connect, so only the write made by Disconnect fails. The rotator
    // still ends up disconnected, and the driver's text goes to the log instead of an alert.
    rot->SetThrows("Connected", true, L"Drv", L"stuck");
    EXPECT_FALSE(r->Disconnect());
    EXPECT_FALSE(r->IsConnected());
    EXPECT_TRUE(Logged("ASCOM disconnect:\n(Drv) stuck"));
    EXPECT_TRUE(alerts.alerts.empty());
}

TEST_F(RotatorAscomTest, SetupDialogWorksWhileDisconnected) {
    std::unique_ptr<Rotator> r = MakeRotator();
    r->ShowSetupDialog();
    EXPECT_EQ(rot->Invokes("SetupDialog"), 1);
    EXPECT_FALSE(r->IsConnected());
    rot->SetThrows("SetupDialog", true, L"Drv", L"no dialog");
    r->ShowSetupDialog();
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0], "(Drv) no dialog");
    // Both dialogs came from one driver object, kept after the first call even though the rotator
    // was never connected.
    EXPECT_EQ(env.Creations(kProgId), 1);

    // A driver that cannot be registered for other threads: an alert, no crash.
    vezcom::Faults faults;
    // The first rotator already has its driver. A second one is needed because only a newly
    // created object has to be registered.
    faults.failRegister = true;
    vezcom::SetFaults(faults);
    std::unique_ptr<Rotator> other = MakeRotator();
    other->ShowSetupDialog();
    ASSERT_EQ(alerts.alerts.size(), 2u);
    EXPECT_EQ(alerts.alerts[1], "Cannot register object in Global Interface Table");
}
