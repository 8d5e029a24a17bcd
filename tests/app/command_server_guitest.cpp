// The one-byte command server on a real main window, driven by a raw socket
// client on 127.0.0.1: replies, the lock-position command's framing, clients
// coming and going, and starting and stopping both servers.
#include <gtest/gtest.h>

#include <wx/menu.h>
#include <wx/socket.h>

#include "app/command_bytes.h"
#include "app/main_window_fixture.h"
#include "cameras/sim_params.h"
#include "core/vez_clock.h"
#include "guiding/guider.h"
#include "server/event_server.h"
#include "server/fake_rpc_client.h"
#include "support/free_instance.h"
#include "support/test_client.h"

using vez::test::DebugLogText;
using vez::test::Occurrences;
using vez::test::PumpFor;
using vez::test::PumpUntil;
using vez::test::TestClient;

namespace {

// Takes ints so that values above 127, such as 0xC8, can stand in the braces without a narrowing
// error. The result is built character by character, so a zero is data and not an end mark:
// Bytes({0}) has size one.
std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

// A listener of our own on a loopback port, to keep it taken.
class PortHolder {
public:
    // Nothing is thrown on failure. If bind fails, listen is skipped and m_ok stays false, so a
    // test must check Ok() before it relies on the port being taken.
    explicit PortHolder(unsigned short port) {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        // Connections of earlier tests may linger on the port.
        const int on = 1;
        // Has to come before bind, which is where the option takes effect.
        setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // No accept follows, yet the kernel completes connections to a listening socket by itself.
        // That is why the tests probe only the port that is not held.
        m_ok = bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(m_fd, 1) == 0;
    }
    // Closing frees the port, so a holder has to stay in scope for as long as the test needs the
    // port taken.
    ~PortHolder() { close(m_fd); }
    bool Ok() const { return m_ok; }

private:
    int m_fd;
    bool m_ok;
};

// Debug-log lines "Server stopped" (not the status lines).
int StopLines() {
    int n = 0;
    for (const std::string& line : vez::test::SplitLines(DebugLogText())) {
        const std::string tail = " Server stopped";
        // The size test must come first: for a line shorter than the tail the subtraction would
        // wrap around and compare would throw out_of_range.
        if (line.size() > tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0 &&
            line.find("Status Line") == std::string::npos)
            n++;
    }
    return n;
}

// The probing client lives only for this call. A running server therefore sees one more client
// come and go.
bool CanConnect(unsigned short port) {
    TestClient c(port);
    return c.Connected();
}

// Each test calls Show itself, directly or through StartLooping, so that it can first take a port
// or replace the clock. Ports and clients depend on m_instance, which SetUp chooses before any
// window exists.
class CommandServerTest : public ::testing::Test {
protected:
    // The settings must be stored before Show builds the window. With server mode already on, the
    // tests can connect without switching the servers on first.
    void SetUp() override {
        vez::test::FreshStore();
        pAppConfig->GlobalBranch.PutBoolean("/ServerMode", true);
        pAppConfig->ProfileBranch.PutString("/camera/LastMenuChoice", "Simulator");
        pAppConfig->ProfileBranch.PutString("/scope/LastMenuChoice", "On-camera");
        SimCamParameters::Set(SimCamParameters());
        m_instance = vez::test::FreeInstance();
    }
    // Closing is completed by the event loop, so the loop is pumped until no top-level window is
    // left, for 5 s at most. Otherwise the next test could start beside the old window. The null
    // check covers a test that ended before Show.
    void TearDown() override {
        if (pFrame) pFrame->Close(true);
        PumpUntil([] { return wxTopLevelWindows.IsEmpty(); }, 5000);
    }
    // The main window as the test's instance, whose two ports were free.
    void Show() {
        pFrame = new MyFrame(m_instance, nullptr);
        pFrame->Show(true);
        PumpUntil([] { return pFrame->IsShownOnScreen(); }, 2000);
    }
    // A connected command client (its acceptance handled).
    unsigned short CommandPort() const { return static_cast<unsigned short>(kCommandServerBasePort + m_instance); }
    unsigned short EventPort() const { return static_cast<unsigned short>(EventServer::kBasePort + m_instance); }
    // The log keeps the lines of earlier clients, so finding the text once proves nothing for a
    // second client. The count is taken before connecting and must grow, for example from 2 to 3.
    // The checks here are not fatal: a client that failed to connect is still returned.
    std::unique_ptr<TestClient> Client() {
        const unsigned short port = CommandPort();
        const int before = Occurrences(DebugLogText(), "SOCKSVR: New connection");
        auto c = std::make_unique<TestClient>(port);
        EXPECT_TRUE(c->Connected());
        EXPECT_TRUE(PumpUntil([&] { return Occurrences(DebugLogText(), "SOCKSVR: New connection") > before; }, 3000));
        return c;
    }
    // The reply bytes to bytes sent at once, after the replies settled.
    std::string Ask(TestClient& c, const std::string& bytes, size_t replies = 1) {
        c.Clear();
        c.Send(bytes);
        EXPECT_TRUE(c.WaitBytes(replies));
        c.Settle();
        return c.Data();
    }
    // The simulator connected and looping on LOOP from a command client.
    void StartLooping() {
        Show();
        EXPECT_EQ(vez::test::Request("set_connected", "[true]"), R"("result":0)");
        m_client = Client();
        EXPECT_EQ(Ask(*m_client, Bytes({19})), Bytes({0}));
        ASSERT_TRUE(PumpUntil([] { return pFrame->FrameCounter() >= 2; }, 10000));
    }
    // Needs m_client to be set. The cast keeps replies above 127 positive. With no reply, index 0
    // of the empty string reads as 0, the same as the idle status, and only the failed wait in Ask
    // tells the two apart.
    int Status() { return static_cast<unsigned char>(Ask(*m_client, Bytes({17}))[0]); }
    std::unique_ptr<TestClient> m_client;
    int m_instance = 0;
};

}  // namespace

TEST_F(CommandServerTest, RepliesOverTheSocket) {
    Show();
    m_client = Client();
    auto& c = *m_client;
    // The last row shows that a burst is handled in order: 'p' answers 0, the status then reads
    // 100, 'r' answers 0 and the status is 0 again, all without a camera looping.
    const struct {
        std::string bytes;
        std::string reply;
    } cases[] = {
        {Bytes({0}), Bytes({1})},          {Bytes({6}), Bytes({1})},
        {Bytes({25}), Bytes({1})},         {Bytes({255}), Bytes({1})},
        {Bytes({17}), Bytes({0})},         {Bytes({5}), Bytes({0})},
        {Bytes({10}), Bytes({0})},         {Bytes({21}), Bytes({0})},
        {Bytes({17, 255}), Bytes({0, 1})}, {Bytes({'p', 17, 'r', 17}), Bytes({0, 100, 0, 0})},
    };
    for (const auto& k : cases) EXPECT_EQ(Ask(c, k.bytes, k.reply.size()), k.reply) << int(k.bytes[0]);
    EXPECT_NE(DebugLogText().find("read socket command 255"), std::string::npos);
    EXPECT_NE(DebugLogText().find("Sending socket response 100 (0x64)"), std::string::npos);
}

TEST_F(CommandServerTest, LoopingFramesAndStatus) {
    ASSERT_NO_FATAL_FAILURE(StartLooping());
    auto& c = *m_client;
    EXPECT_EQ(Status(), 101);  // looping, no star
    const int frames = pFrame->FrameCounter();
    const int reported = static_cast<unsigned char>(Ask(c, Bytes({21}))[0]);
    // Frames go on arriving while the question is under way, so the reply is only bounded by
    // counts read before and after it: with 2 before and 3 after, both 2 and 3 pass. The reply is
    // one byte, so this relies on the count still being small.
    EXPECT_GE(reported, frames);
    EXPECT_LE(reported, pFrame->FrameCounter());
    // Command 1 pauses and 2 resumes. While paused the status is 100 instead of the 101 seen
    // above, although the capture still runs.
    EXPECT_EQ(Ask(c, Bytes({1})), Bytes({0}));
    EXPECT_EQ(Status(), 100);
    EXPECT_EQ(Ask(c, Bytes({2})), Bytes({0}));
    // FLIPRACAL leaves the pause state as it was, flipped or not.
    Ask(c, Bytes({16}));
    EXPECT_EQ(pFrame->pGuider->GetPauseType(), PAUSE_NONE);
    EXPECT_EQ(Ask(c, Bytes({18})), Bytes({0}));
    // The reply to 18 can come before the last exposure has ended, so the status is asked only
    // once the capture is really over.
    ASSERT_TRUE(PumpUntil([] { return !pFrame->CaptureActive; }, 5000));
    EXPECT_EQ(Status(), 0);
    EXPECT_EQ(Ask(c, Bytes({21})), Bytes({0}));
}

TEST_F(CommandServerTest, LockPositionFraming) {
    // Time stands still until the test advances it, which makes the 2 s limit exact. useClock is
    // declared after clock and so is destroyed before it.
    ManualClock clock;
    ScopedClock useClock(&clock);
    Show();
    m_client = Client();
    auto& c = *m_client;
    // No frame: the star cannot be selected, the reply is still 0 and the
    // later bytes of the burst get none.
    EXPECT_EQ(Ask(c, Bytes({15, 0x64, 0x00, 0xC8, 0x00, 17, 17})), Bytes({0}));
    EXPECT_NE(DebugLogText().find("processing socket request SETLOCKPOSITION for (100, 200) failed"),
              std::string::npos);

    // Split over writes it is one command.
    c.Clear();
    // The cuts fall inside both coordinates: 0x64 | 0x00 gives 100 and 0x05 | 0x00 gives 5. The
    // silence in between matters, because 0 and 5 taken as commands of their own would each be
    // answered.
    c.Send(Bytes({15, 0x64}));
    EXPECT_TRUE(c.Settle().empty());
    EXPECT_TRUE(c.Data().empty());
    c.Send(Bytes({0x00, 0x05}));
    c.Settle();
    EXPECT_TRUE(c.Data().empty());
    c.Send(Bytes({0x00}));
    ASSERT_TRUE(c.WaitBytes(1));
    EXPECT_EQ(c.Data(), Bytes({0}));
    EXPECT_NE(DebugLogText().find("SETLOCKPOSITION for (100, 5) failed"), std::string::npos);

    // Coordinates that do not come: reply 0 after 2 s, and meanwhile the
    // JSON-RPC server answers at once.
    c.Clear();
    c.Send(Bytes({15, 0x01}));
    // Gives the server time to read the command and begin waiting before the second connection is
    // made.
    PumpFor(150);
    TestClient rpc(EventPort());
    ASSERT_TRUE(rpc.Connected());
    ASSERT_TRUE(rpc.WaitLines(2));  // version and app state
    // Drops the two greeting lines, so that the next wait counts only the answer to the request.
    rpc.Clear();
    rpc.Send(R"({"method":"get_app_state","id":3})"
             "\r\n");
    ASSERT_TRUE(rpc.WaitLines(1));
    c.Poll();
    EXPECT_TRUE(c.Data().empty());
    // One millisecond short of the limit there is still no reply; the single millisecond added
    // below brings it.
    clock.Advance(1999);
    PumpFor(250);
    c.Poll();
    EXPECT_TRUE(c.Data().empty());
    clock.Advance(1);
    ASSERT_TRUE(c.WaitBytes(1));
    EXPECT_EQ(c.Data(), Bytes({0}));
    // What comes next is a new command.
    EXPECT_EQ(Ask(c, Bytes({0x00, 17})), Bytes({1, 0}));
}

TEST_F(CommandServerTest, LockPositionOnAStar) {
    ASSERT_NO_FATAL_FAILURE(StartLooping());
    auto& c = *m_client;
    // Find a star first, then lock on where it is.
    EXPECT_EQ(Ask(c, Bytes({14})), Bytes({1}));
    // Kept as a copy, because command 24 clears the guider's own position before the coordinates
    // are used.
    const GuidePoint star = pFrame->pGuider->CurrentPosition();
    ASSERT_TRUE(star.IsValid());
    EXPECT_EQ(Ask(c, Bytes({24})), Bytes({0}));
    EXPECT_FALSE(pFrame->pGuider->CurrentPosition().IsValid());
    // The command carries whole pixels, so the fraction is cut off. An x of 300 goes out as 0x2C,
    // 0x01.
    const int x = static_cast<int>(star.X), y = static_cast<int>(star.Y);
    EXPECT_EQ(Ask(c, Bytes({15, x & 0xFF, x >> 8, y & 0xFF, y >> 8})), Bytes({0}));
    EXPECT_NE(DebugLogText().find(wxString::Format("SETLOCKPOSITION for (%d, %d) succeeded", x, y).ToStdString()),
              std::string::npos);
    EXPECT_NE(DebugLogText().find(wxString::Format("Status Line 0: Lock set to %d,%d", x, y).ToStdString()),
              std::string::npos);
    EXPECT_TRUE(pFrame->pGuider->GetLockPosition().IsValid());
    Ask(c, Bytes({18}));
}

TEST_F(CommandServerTest, ClientsComeAndGo) {
    Show();
    auto first = Client();
    EXPECT_NE(DebugLogText().find("Status Line 0: New connection"), std::string::npos);
    EXPECT_NE(DebugLogText().find("SOCKSVR: peer 127.0.0.1:"), std::string::npos);
    auto second = Client();
    first.reset();
    ASSERT_TRUE(PumpUntil(
        [] { return DebugLogText().find("SOCKSVR: Client disconnected, deleting socket") != std::string::npos; },
        3000));
    EXPECT_EQ(Ask(*second, Bytes({17})), Bytes({0}));
    auto third = Client();
    EXPECT_EQ(Ask(*third, Bytes({0})), Bytes({1}));
    // One that asks and goes at once: its reply has nowhere to go.
    {
        // The replies are not awaited: the client is destroyed at the closing brace. The two older
        // clients must still be served afterwards.
        auto hasty = Client();
        hasty->Send(Bytes({17, 17, 17}));
    }
    vez::test::PumpFor(200);
    EXPECT_EQ(Ask(*third, Bytes({17})), Bytes({0}));
    EXPECT_EQ(Ask(*second, Bytes({17})), Bytes({0}));
}

TEST_F(CommandServerTest, PortsOfAnInstance) {
    // 4299 + n and 4399 + n.
    Show();
    // Plain numbers instead of the port helpers, so that a changed base constant fails here.
    EXPECT_TRUE(CanConnect(4299 + m_instance));
    EXPECT_TRUE(CanConnect(4399 + m_instance));
    EXPECT_NE(DebugLogText().find("Server started, listening on port " + std::to_string(4299 + m_instance)),
              std::string::npos);
    wxIPV4address local;
    ASSERT_TRUE(pFrame->SocketServer && pFrame->SocketServer->GetLocal(local));
    EXPECT_EQ(local.IPAddress(), "127.0.0.1");
}

TEST_F(CommandServerTest, CommandPortTakenStartsNeither) {
    // Must come before Show, since the window tries its ports as it starts.
    PortHolder holder(CommandPort());
    ASSERT_TRUE(holder.Ok());
    Show();
    EXPECT_NE(DebugLogText().find("Socket server failed to start - Could not listen at port " +
                                  std::to_string(CommandPort())),
              std::string::npos);
    EXPECT_NE(DebugLogText().find("Status Line 0: Server start failed"), std::string::npos);
    EXPECT_EQ(pFrame->SocketServer, nullptr);
    EXPECT_FALSE(gEventServer.IsRunning());
    EXPECT_FALSE(CanConnect(EventPort()));
    // Server mode stays on.
    EXPECT_TRUE(pFrame->IsServerMode());
    EXPECT_TRUE(pFrame->tools_menu->IsChecked(MENU_SERVER));
}

TEST_F(CommandServerTest, EventPortTakenClosesTheCommandServerAgain) {
    // The command server is already listening when the event server fails, so it has to be taken
    // down again. Its port is then probed to show that it was really released.
    PortHolder holder(EventPort());
    ASSERT_TRUE(holder.Ok());
    Show();
    EXPECT_NE(DebugLogText().find("Status Line 0: Server start failed"), std::string::npos);
    EXPECT_EQ(pFrame->SocketServer, nullptr);
    PumpFor(50);
    EXPECT_FALSE(CanConnect(CommandPort()));
}

TEST_F(CommandServerTest, MenuSwitchesBothServers) {
    Show();
    auto c = Client();
    wxCommandEvent off(wxEVT_MENU, MENU_SERVER);
    off.SetInt(0);
    // ProcessEvent runs the handler before it returns, so the results can be checked at once. The
    // event's int carries the new check state.
    pFrame->GetEventHandler()->ProcessEvent(off);
    EXPECT_FALSE(pFrame->IsServerMode());
    // The default is true, so false can only come from the stored setting.
    EXPECT_FALSE(pAppConfig->GlobalBranch.GetBoolean("/ServerMode", true));
    EXPECT_EQ(pFrame->SocketServer, nullptr);
    EXPECT_FALSE(gEventServer.IsRunning());
    EXPECT_TRUE(c->WaitClosed());
    EXPECT_FALSE(CanConnect(CommandPort()));
    EXPECT_FALSE(CanConnect(EventPort()));
    EXPECT_EQ(StopLines(), 1);
    // Stopping while stopped still logs and shows it.
    pFrame->SetServersEnabled(false);
    EXPECT_EQ(StopLines(), 2);
    EXPECT_GE(Occurrences(DebugLogText(), "Status Line 0: Server stopped"), 2);

    wxCommandEvent on(wxEVT_MENU, MENU_SERVER);
    on.SetInt(1);
    pFrame->GetEventHandler()->ProcessEvent(on);
    EXPECT_TRUE(pFrame->IsServerMode());
    EXPECT_TRUE(CanConnect(CommandPort()));
    EXPECT_TRUE(CanConnect(EventPort()));
}
