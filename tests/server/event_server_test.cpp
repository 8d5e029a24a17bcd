/*
 * Drives the global gEventServer through real TCP connections and checks the exact text that
 * clients receive. A new client first gets catch-up lines, beginning with Version and ending with
 * AppState, and after those come replies to its requests and the events emitted through
 * EvtServer(). The fixture starts the server on its own port and stops it after each test, while
 * the tests swap in a state source, mounts or configuration through globals that the server reads.
 * Server work runs on the test thread's event loop, so results are awaited with WaitLines, Settle
 * or the Pump helpers. Connect clears the catch-up, so later line counts start from zero.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>
#include <gtest/gtest.h>
#include <wx/defs.h>

#include "core/app_services.h"
#include "core/configuration.h"
#include "core/point.h"
#include "mount/guide_step_info.h"
#include "server/event_server.h"
#include "server/server_control.h"
#include "server/server_state_source.h"
#include "support/test_env.h"
#include "support/free_instance.h"
#include "support/test_client.h"
#include "support/test_mount.h"
#include "support/wx_test_util.h"

using vez::test::Lines;
using vez::test::PumpFor;
using vez::test::PumpUntil;
using vez::test::TestClient;

namespace {

// Keeps each status text with its field number, so the port test can check the last message after
// an enable or disable. The two vectors grow together, and calling back() on them needs at least
// one earlier call.
class StatusRecorder : public AppServices {
public:
    void SetStatusText(const wxString& text, int field) override {
        texts.push_back(std::string(text.utf8_str()));
        fields.push_back(field);
    }
    std::vector<std::string> texts;
    std::vector<int> fields;
};

// A state source with fixed answers: both positions are set and a mount is returned for every
// index asked. Only `state` changes during a test, which isolates the state-dependent part of the
// catch-up.
class FakeState : public ServerStateSource {
public:
    int ExposedStateCode() override { return state; }
    bool HasGuider() override { return true; }
    bool LockPosition(double* x, double* y) override {
        *x = 100.5;
        *y = 200.25;
        return true;
    }
    bool StarPosition(double* x, double* y) override {
        *x = 101;
        *y = 201;
        return true;
    }
    // Index 0 gives the AO with a limit pair and any other index gives the scope without one, so
    // one catch-up shows both forms of CalibrationComplete.
    bool CalibratedMount(int index, MountSummary* out) override {
        *out = index == 0 ? MountSummary{"AO", true, {45, 45}} : MountSummary{"Scope", false, {}};
        return true;
    }
    // Answers whatever the state is, so it is the state code alone that must decide whether
    // StartCalibration is sent.
    bool CalibratingMount(MountSummary* out) override {
        *out = MountSummary{"Scope", false, {}};
        return true;
    }
    int state = 2;
};

// The whole reply line, compared byte for byte, so key order and spacing count. It equals
// NotFound(7).
const char kNotFound7[] = R"({"jsonrpc":"2.0","error":{"code":-32601,"message":"method not found"},"id":7})";

std::string NotFound(int id) {
    return std::string(R"({"jsonrpc":"2.0","error":{"code":-32601,"message":"method not found"},"id":)") +
           std::to_string(id) + "}";
}

// An unknown method gets a reply that depends on the id alone, so these tests need no application
// state. The line terminator is left to the caller, because several tests vary it.
std::string Request(int id) {
    return std::string(R"({"method":"no_such","id":)") + std::to_string(id) + "}";
}

class EventServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An instance of its own for each test process (tests run in
        // parallel, and copies of the program may run beside them).
        m_instance = vez::test::FreeInstance();
        // Start returns false on success, hence ASSERT_FALSE. The port is derived from the
        // instance, for example instance 1 gives 4400.
        ASSERT_FALSE(gEventServer.Start(m_instance));
        ASSERT_EQ(gEventServer.Port(), 4399 + m_instance);
    }
    void TearDown() override {
        // The server stops before the state source is unregistered, and the short pump then lets
        // leftover event-loop work run before the next test uses the same global server.
        gEventServer.Stop();
        RegisterServerStateSource(nullptr);
        PumpFor(10);
    }
    // A connected client whose catch-up has been read.
    std::unique_ptr<TestClient> Connect() {
        // Counting relative to the clients already there lets a test call this more than once.
        const int before = gEventServer.ClientCount();
        auto c = std::make_unique<TestClient>(gEventServer.Port());
        EXPECT_TRUE(c->Connected());
        // Two lines, Version and AppState, are the whole catch-up when there is no state source
        // and no mount. A test that sets either one has to build its TestClient directly. The
        // checks are EXPECT because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(c->WaitLines(2));
        EXPECT_EQ(gEventServer.ClientCount(), before + 1);
        c->Clear();
        return c;
    }
    int m_instance = 0;
};

}  // namespace

TEST_F(EventServerTest, ConnectingGivesVersionThenAppState) {
    vez::test::StartDebugLog();
    TestClient c(gEventServer.Port());
    ASSERT_TRUE(c.WaitLines(2));
    // WaitLines returns once enough lines are there; Settle then gathers whatever else arrives, so
    // the size check also catches surplus lines.
    const Lines lines = c.Settle();
    ASSERT_EQ(lines.size(), 2u);
    // The class after Inst accepts a further field or the end of the object, and rejects a longer
    // number such as 10. The timestamp must have exactly three decimals.
    const std::regex header(R"re(^\{"Event":"(\w+)","Timestamp":\d+\.\d{3},"Host":"[^"]*","Inst":1[,}].*)re");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, header)) << lines[0];
    EXPECT_EQ(m[1], "Version");
    // The closing brace in the pattern pins MsgVersion as the last field.
    EXPECT_NE(lines[0].find(R"("MsgVersion":1})"), std::string::npos);
    ASSERT_TRUE(std::regex_match(lines[1], m, header)) << lines[1];
    EXPECT_EQ(m[1], "AppState");
    EXPECT_NE(lines[1].find(R"(,"State":"Stopped"})"), std::string::npos);
    const std::string log = vez::test::DebugLogText();
    EXPECT_NE(log.find(" connect\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" peer 127.0.0.1:"), std::string::npos);
}

TEST_F(EventServerTest, CatchUpDescribesTheCurrentState) {
    FakeState state;
    RegisterServerStateSource(&state);
    TestClient c(gEventServer.Port());
    ASSERT_TRUE(c.WaitLines(7));
    const Lines lines = c.Settle();
    ASSERT_EQ(lines.size(), 7u);
    // FakeState reports two calibrated mounts, so CalibrationComplete comes twice, the AO at index
    // 3 and the scope at index 4.
    const char* expect[] = {R"("Event":"Version")",
                            R"("Event":"LockPositionSet")",
                            R"("Event":"StarSelected")",
                            R"("Event":"CalibrationComplete")",
                            R"("Event":"CalibrationComplete")",
                            R"("Event":"StartCalibration")",
                            R"("Event":"AppState")"};
    for (size_t i = 0; i < lines.size(); i++) EXPECT_NE(lines[i].find(expect[i]), std::string::npos) << lines[i];
    // Coordinates are printed with three decimals: 100.5 becomes 100.500.
    EXPECT_NE(lines[1].find(R"("X":100.500,"Y":200.250})"), std::string::npos);
    EXPECT_NE(lines[2].find(R"("X":101.000,"Y":201.000})"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find(R"("Mount":"AO","Limit":[45,45]})"), std::string::npos);
    // The brace right after the name shows that a mount without a limit gets no Limit field.
    EXPECT_NE(lines[5].find(R"("Mount":"Scope"})"), std::string::npos);
    EXPECT_NE(lines[6].find(R"("State":"Calibrating"})"), std::string::npos);

    // The state's own event comes just before AppState; other states have none.
    const struct {
        int state;
        const char* event;
    } states[] = {{100, "Paused"}, {3, "StartGuiding"}, {1, nullptr}};
    for (const auto& st : states) {
        // The source stays registered and is asked again for each new client, so changing the
        // field is enough to change the next catch-up.
        state.state = st.state;
        TestClient later(gEventServer.Port());
        ASSERT_TRUE(later.WaitLines(6));
        const Lines got = later.Settle();
        // Six lines are Version, the lock position, the star, two calibrations and AppState. A
        // state with its own event adds a seventh at index 5, which Settle picks up after the wait
        // for six.
        ASSERT_EQ(got.size(), st.event ? 7u : 6u) << st.state;
        if (st.event) {
            EXPECT_NE(got[5].find(std::string(R"("Event":")") + st.event + "\""), std::string::npos) << got[5];
        }
        EXPECT_NE(got.back().find(R"("Event":"AppState")"), std::string::npos) << st.state;
    }
}

TEST_F(EventServerTest, EachTerminatorGivesOneReply) {
    auto c = Connect();
    for (const char* term : {"\n", "\r", "\r\n"}) {
        c->Send(std::string(R"({"method":"no_such","id":7})") + term);
        ASSERT_TRUE(c->WaitLines(1));
        // An LF wrongly taken as an empty line after CR would add a second reply here. The number
        // printed is 10 for LF and 13 for both forms that begin with CR.
        EXPECT_EQ(c->Settle(), Lines{kNotFound7}) << "terminator " << int(term[0]);
        c->Clear();
    }
    // Split over two writes: one reply, after the second part.
    c->Send(R"({"method":"no_)");
    // Half a line must produce nothing, neither a reply nor a parse error; the server has to hold
    // it until the terminator comes.
    EXPECT_TRUE(c->Settle().empty());
    c->Send("such\",\"id\":7}\r");
    ASSERT_TRUE(c->WaitLines(1));
    // The LF of that CR LF arrives late: no second reply.
    c->Send("\n");
    // The lines were not cleared after the CR, so this still expects the single earlier reply.
    EXPECT_EQ(c->Settle(), Lines{kNotFound7});
    c->Clear();
    // Every complete line of one write is served, in order.
    c->Send(Request(1) + "\r\n" + Request(2) + "\r\n" + Request(3) + "\n");
    ASSERT_TRUE(c->WaitLines(3));
    EXPECT_EQ(c->Settle(), (Lines{NotFound(1), NotFound(2), NotFound(3)}));
}

TEST_F(EventServerTest, LongBurstIsServedToTheEnd) {
    auto c = Connect();
    // More than one turn of reading: notifications (no replies), then one request.
    std::string burst;
    // Each notification is 20 characters plus CR LF, so 5000 of them make 110000 bytes.
    for (int i = 0; i < 5000; i++) burst += "{\"method\":\"no_such\"}\r\n";
    ASSERT_GT(burst.size(), 100000u);
    c->Send(burst + Request(7) + "\n");
    // The request comes last, so its reply proves that the server kept reading through the whole
    // burst, and the single line proves that no notification was answered.
    ASSERT_TRUE(c->WaitLines(1, 5000));
    EXPECT_EQ(c->Settle(), Lines{kNotFound7});
}

TEST_F(EventServerTest, ProtocolErrorsAndBatches) {
    auto c = Connect();
    // Four lines give three replies. The object without a method is invalid and answered with a
    // null id although it carried 5, the notification is silent, and the batch gets one array on
    // one line. The last CR LF ends an empty line, which is a parse error.
    c->Send("{\"id\":5}\n{\"method\":\"no_such\"}\n[" + Request(1) + "," + Request(2) + "]\n\r\n");
    ASSERT_TRUE(c->WaitLines(3));
    EXPECT_EQ(
        c->Settle(),
        (Lines{
            R"({"jsonrpc":"2.0","error":{"code":-32600,"message":"invalid request"},"id":null})",
            "[" + NotFound(1) + "," + NotFound(2) + "]",
            R"({"jsonrpc":"2.0","error":{"code":-32700,"message":"invalid JSON request: empty string on line 1 at \"...\""},"id":null})"}));
}

TEST_F(EventServerTest, TooBigLineIsAnsweredAndTheConnectionStaysUsable) {
    auto c = Connect();
    // No terminator is sent: 1024 bytes without one are enough to trigger the error.
    c->Send(std::string(1024, 'x'));
    ASSERT_TRUE(c->WaitLines(1));
    EXPECT_EQ(c->Settle(), Lines{R"({"jsonrpc":"2.0","error":{"code":-32603,"message":"too big"},"id":null})"});
    c->Clear();
    // The oversized bytes must be gone by now. If any were left in front of this request, it would
    // fail to parse instead of giving the normal reply.
    c->Send(std::string(R"({"method":"no_such","id":7})") + "\n");
    ASSERT_TRUE(c->WaitLines(1));
    EXPECT_EQ(c->Settle(), Lines{kNotFound7});
    c->Clear();
    // The longest line that fits: 1023 bytes and its terminator.
    std::string longest = R"({"method":"no_such","id":7,"pad":")";
    // The 2 leaves room for the closing quote and brace. The prefix has 34 characters, so 987
    // letters of padding bring the line to 34 + 987 + 2 = 1023. The extra "pad" member does not
    // affect the reply.
    longest += std::string(1023 - longest.size() - 2, 'p') + "\"}";
    ASSERT_EQ(longest.size(), 1023u);
    c->Send(longest + "\n");
    ASSERT_TRUE(c->WaitLines(1));
    EXPECT_EQ(c->Settle(), Lines{kNotFound7});
}

TEST_F(EventServerTest, EventsReachEveryClientInOrder) {
    auto a = Connect();
    auto b = Connect();
    EvtServer().EmitPaused();
    // Built on a worker, sent by the GUI thread; a later GUI-thread emit
    // does not overtake it.
    std::thread worker([] { EvtServer().EmitLoopingExposures(12); });
    // The join puts the worker's emit before EmitResumed. It also blocks the GUI thread, so an
    // emit from a worker must return without waiting for that thread, or this would hang.
    worker.join();
    EvtServer().EmitResumed();
    for (TestClient* c : {a.get(), b.get()}) {
        ASSERT_TRUE(c->WaitLines(3));
        const Lines lines = c->Settle();
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_NE(lines[0].find(R"("Event":"Paused")"), std::string::npos);
        EXPECT_NE(lines[1].find(R"("Event":"LoopingExposures")"), std::string::npos);
        EXPECT_NE(lines[1].find(R"(,"Frame":12})"), std::string::npos);
        EXPECT_NE(lines[2].find(R"("Event":"Resumed")"), std::string::npos);
    }
}

TEST_F(EventServerTest, CalibratedMountInCatchUpAndGuideStepFromAWorker) {
    pAppConfig = new AppConfig("VEZGuidingV2", 1);
    vez::test::TestMount mount;
    mount.Connect();
    mount.Calibrate(0.0, M_PI / 2, 0.01, 0.01);
    // The global points at a local object, so it has to be set back to null before the test
    // returns.
    pMount = &mount;
    TestClient c(gEventServer.Port());
    // Version, one CalibrationComplete and AppState.
    ASSERT_TRUE(c.WaitLines(3));
    Lines lines = c.Settle();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[1].find(R"("Event":"CalibrationComplete")"), std::string::npos);
    EXPECT_NE(lines[1].find(R"(,"Mount":"Test Mount"})"), std::string::npos);
    c.Clear();

    const GuidePoint cam(1, 2), mnt(3, 4);
    GuideStepInfo step{&mount, 9, 1.0, cam, mnt, 0.5, 0.25, 100, 0, false, false, WEST, NORTH, wxPoint(), 1, 2, 3, 0};
    // The worker reads `step` by reference; the join below keeps it alive for long enough.
    std::thread worker([&] { EvtServer().EmitGuideStep(step); });
    worker.join();
    ASSERT_TRUE(c.WaitLines(1));
    lines = c.Settle();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(R"("Event":"GuideStep")"), std::string::npos);
    // The step pairs 100 with WEST and 0 with NORTH. StarMass follows RADirection directly, so no
    // field for the zero duration stands between them.
    EXPECT_NE(lines[0].find(R"("RADuration":100,"RADirection":"West","StarMass":1,)"), std::string::npos) << lines[0];
    pMount = nullptr;
}

// Without a source of its own the catch-up describes the mounts there are:
// the mount's calibration first, then the AO's; the mount is the one that
// calibrates.
TEST_F(EventServerTest, TheDefaultStateSourceDescribesTheMountThenTheAo) {
    pAppConfig = new AppConfig("VEZGuidingV2", 1);
    struct NamedMount : vez::test::TestMount {
        explicit NamedMount(const wxString& name) : TestMount(name) { m_Name = name; }
    };
    NamedMount scope("Scope A"), ao("AO B");
    for (NamedMount* m : {&scope, &ao}) {
        m->Connect();
        m->Calibrate(0.0, M_PI / 2, 0.01, 0.01);
    }
    pMount = &scope;
    pSecondaryMount = &ao;
    // Overrides the state code only, so the base class supplies the mounts for both passes of the
    // loop.
    struct Calibrating : ServerStateSource {
        int ExposedStateCode() override { return 2; }
    } calibrating;
    ServerStateSource* const sources[] = {nullptr, &calibrating};
    for (ServerStateSource* source : sources) {
        RegisterServerStateSource(source);
        TestClient c(gEventServer.Port());
        // Four lines are Version, two calibrations and AppState. State 2 adds StartCalibration,
        // which makes five.
        const size_t n = source ? 5 : 4;
        ASSERT_TRUE(c.WaitLines(n));
        const Lines lines = c.Settle();
        ASSERT_EQ(lines.size(), n);
        EXPECT_NE(lines[1].find(R"("Event":"CalibrationComplete")"), std::string::npos) << lines[1];
        EXPECT_NE(lines[1].find(R"(,"Mount":"Scope A"})"), std::string::npos) << lines[1];
        EXPECT_NE(lines[2].find(R"("Event":"CalibrationComplete")"), std::string::npos) << lines[2];
        EXPECT_NE(lines[2].find(R"(,"Mount":"AO B")"), std::string::npos) << lines[2];
        if (source) {
            EXPECT_NE(lines[3].find(R"("Event":"StartCalibration")"), std::string::npos) << lines[3];
            EXPECT_NE(lines[3].find(R"(,"Mount":"Scope A"})"), std::string::npos) << lines[3];
        }
    }
    // no mount: nothing calibrated and nothing calibrating
    pMount = nullptr;
    pSecondaryMount = nullptr;
    TestClient none(gEventServer.Port());
    ASSERT_TRUE(none.WaitLines(2));
    EXPECT_EQ(none.Settle().size(), 2u);
    delete pAppConfig;
    pAppConfig = nullptr;
}

TEST_F(EventServerTest, NoClientMeansNoOutputAndNoLogLine) {
    vez::test::StartDebugLog();
    EvtServer().EmitSettling(1, 2, 3);
    EvtServer().EmitSettleDone("failed");
    EvtServer().EmitAlert("x", wxICON_WARNING);
    // The prefix with its opening brace matches logged event messages, not the server's other log
    // lines.
    EXPECT_EQ(vez::test::DebugLogText().find("evsrv: {"), std::string::npos);

    auto c = Connect();
    // The same kind of event is logged once a client is connected, which shows that the search
    // above looks for the right text.
    EvtServer().EmitSettleDone("");
    ASSERT_TRUE(c->WaitLines(1));
    EXPECT_NE(vez::test::DebugLogText().find(R"(evsrv: {"Event":"SettleDone")"), std::string::npos);
}

TEST_F(EventServerTest, LostClientLeavesTheSet) {
    vez::test::StartDebugLog();
    auto c = Connect();
    c.reset();
    // The server learns of the closed connection through its event loop, so the count drops only
    // while events are pumped.
    ASSERT_TRUE(PumpUntil([] { return gEventServer.ClientCount() == 0; }, 3000));
    EXPECT_NE(vez::test::DebugLogText().find(" disconnect\n"), std::string::npos);
    EvtServer().EmitPaused();
    auto d = Connect();
    EvtServer().EmitResumed();
    ASSERT_TRUE(d->WaitLines(1));
    // Paused was emitted while nobody was connected and must not be kept for a later client; only
    // Resumed arrives.
    EXPECT_EQ(d->Settle().size(), 1u);
}

TEST_F(EventServerTest, SlowReaderGetsWholeMessages) {
    // A small receive window; the client reads nothing until the server has
    // had to queue bytes.
    TestClient c(gEventServer.Port(), 2048);
    ASSERT_TRUE(c.WaitLines(2));
    c.Clear();
    const std::string big(60000, 'm');
    int sent = 0;
    // Stops at the first queued byte, when the socket has taken all it can. The cap of 500
    // messages, about 30 MB, keeps the loop finite if nothing is ever queued.
    while (gEventServer.QueuedBytes() == 0 && sent < 500) {
        EvtServer().EmitAlert(big + std::to_string(sent++), wxICON_WARNING);
        PumpFor(1);
    }
    ASSERT_GT(gEventServer.QueuedBytes(), 0u);
    // Reading starts here, which frees the socket so that the queued bytes can follow.
    ASSERT_TRUE(c.WaitLines(sent, 10000));
    const Lines lines = c.Settle();
    ASSERT_EQ(lines.size(), static_cast<size_t>(sent));
    for (int i = 0; i < sent; i++) {
        // rfind with position 0 tests for a prefix, so a message that starts in the middle of
        // another fails.
        EXPECT_EQ(lines[i].rfind("{\"Event\":\"Alert\"", 0), 0u);
        // The running number right after the 60000 letters shows that each message is unbroken and
        // in its place.
        EXPECT_NE(lines[i].find(big + std::to_string(i) + "\",\"Type\":\"warning\"}"), std::string::npos);
    }
    EXPECT_EQ(gEventServer.QueuedBytes(), 0u);
    EXPECT_EQ(gEventServer.ClientCount(), 1);
}

TEST_F(EventServerTest, ClientThatNeverReadsIsDropped) {
    vez::test::StartDebugLog();
    auto reader = Connect();
    TestClient stuck(gEventServer.Port(), 4096);
    // This client bypasses Connect, which would read its catch-up, so the test waits for the
    // server's count instead.
    ASSERT_TRUE(PumpUntil([] { return gEventServer.ClientCount() == 2; }, 3000));
    const std::string big(64 * 1024, 'q');
    int sent = 0;
    // Ends when the server drops a client; 2000 messages of 64 KiB are the upper bound.
    while (gEventServer.ClientCount() == 2 && sent < 2000) {
        EvtServer().EmitAlert(big, wxICON_ERROR);
        sent++;
        // The reading client keeps up.
        PumpUntil(
            [&] {
                reader->Poll();
                return reader->GetLines().size() >= static_cast<size_t>(sent);
            },
            3000);
    }
    EXPECT_EQ(gEventServer.ClientCount(), 1);
    // The healthy client gets every message, including the one during which the other was dropped.
    EXPECT_EQ(reader->GetLines().size(), static_cast<size_t>(sent));
    EXPECT_NE(vez::test::DebugLogText().find("dropped: send queue full"), std::string::npos);
    EXPECT_TRUE(stuck.WaitClosed());
}

TEST_F(EventServerTest, StartTwiceKeepsTheFirstListener) {
    vez::test::StartDebugLog();
    const unsigned short port = gEventServer.Port();
    // A second start reports success although nothing new is opened, and the different instance
    // number has no effect on the port.
    EXPECT_FALSE(gEventServer.Start(m_instance + 1));
    EXPECT_EQ(gEventServer.Port(), port);
    EXPECT_NE(vez::test::DebugLogText().find("attempt to start event server when it is already started?"),
              std::string::npos);
    EXPECT_EQ(gEventServer.ListenAddress(), "127.0.0.1");
}

TEST_F(EventServerTest, StopClosesEveryClient) {
    auto c = Connect();
    gEventServer.Stop();
    EXPECT_FALSE(gEventServer.IsRunning());
    EXPECT_EQ(gEventServer.ClientCount(), 0);
    EXPECT_TRUE(c->WaitClosed());
    // Emits go to the do-nothing default again.
    EXPECT_NE(&EvtServer(), static_cast<EventServerInterface*>(&gEventServer));
    // And it starts again on the same port at once.
    EXPECT_FALSE(gEventServer.Start(m_instance));
    // The returned client is dropped at once; the checks inside Connect are what matters.
    Connect();
}

TEST_F(EventServerTest, RemoteConnectionsOnlyWhenAllowed) {
    // SetUp has already started the server, and the listening address is settled at Start, so it
    // must be stopped before the setting is changed.
    gEventServer.Stop();
    pAppConfig = new AppConfig("VEZGuidingV2", 1);
    pAppConfig->GlobalBranch.PutBoolean("/ServerAllowRemote", true);
    ASSERT_FALSE(gEventServer.Start(m_instance));
    EXPECT_EQ(gEventServer.ListenAddress(), "0.0.0.0");
    // A server listening on all interfaces still has to accept a local client.
    Connect();
}

// The port follows the instance number: 4399 + n.
TEST(EventServerPorts, InstanceNumberSetsThePortAndFailureIsReported) {
    vez::test::StartDebugLog();
    StatusRecorder status;
    RegisterServices(&status);
    const int instance = vez::test::FreeInstance();
    const unsigned short port = static_cast<unsigned short>(4399 + instance);
    // Like Start, this returns true for failure and false for success.
    ASSERT_FALSE(SetEventServerEnabled(true, instance));
    EXPECT_EQ(gEventServer.Port(), port);
    EXPECT_EQ(status.texts.back(), "Server started");
    SetEventServerEnabled(false, instance);
    EXPECT_EQ(status.texts.back(), "Server stopped");

    // The same port taken by another listener. Earlier tests of this process
    // may have left connections to it waiting out their close, which would
    // stop a plain bind; they never stop the server's listen, nor this one.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    const int reuse = 1;
    ASSERT_EQ(setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse), 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    // The same loopback address that the server uses by default, so that the two listeners
    // collide.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The listen is needed as well as the bind: on Linux, sockets that both set SO_REUSEADDR may
    // share a port as long as neither is listening.
    ASSERT_EQ(listen(fd, 1), 0);
    EXPECT_TRUE(SetEventServerEnabled(true, instance));
    close(fd);
    EXPECT_FALSE(gEventServer.IsRunning());
    EXPECT_EQ(status.texts.back(), "Server start failed");
    // The failure message goes to status field 0.
    EXPECT_EQ(status.fields.back(), 0);
    EXPECT_NE(vez::test::DebugLogText().find("Event server failed to start - Could not listen at port " +
                                             std::to_string(port)),
              std::string::npos);
}
