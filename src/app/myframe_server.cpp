// The main window's servers: the one-byte command server's sockets (the
// protocol itself is in command_bytes.cpp) and switching both servers on and
// off. GUI thread only.
#include <map>
#include <memory>
#include <vector>
#include <wx/intl.h>
#include <wx/socket.h>

#include "app/command_bytes.h"
#include "app/myframe.h"
#include "core/debuglog.h"
#include "core/vez_clock.h"
#include "core/vez_error.h"
#include "guiding/guider.h"
#include "server/server_control.h"

namespace {

// One accepted command connection.
struct CommandConnection {
    // Outlives single socket events, so a command whose coordinates arrive in a later packet is
    // picked up where it stopped.
    CommandByteReader reader;
    // Set for the whole serving loop in ServeCommandByte, which keeps nested events from starting
    // a second loop on the same socket.
    bool busy = false;    // its commands are being served
    bool lost = false;    // lost while busy: destroyed once the command returns
    bool closed = false;  // destroyed by a stop while busy
};

// The accepted command connections, ordered by address.
std::map<wxSocketBase*, std::shared_ptr<CommandConnection>> gCommandClients;

// Commands served for one connection before the others get their turn.
constexpr int kCommandsPerTurn = 64;
// How often a command waiting for its coordinates is looked at.
constexpr int kWaitPollMs = 100;

// Passes the protocol's requests on to the frame and its guider. The guider may be absent, so each
// guider call has its own fallback: queries give false, 0 or a NONE state, while AutoSelect and
// SelectStarAndLock give true.
class FrameCommandHost : public CommandServerHost {
public:
    explicit FrameCommandHost(MyFrame* frame) : m_frame(frame) {}

    void SetPaused(int type) override { m_frame->SetPaused(type); }
    bool Dither(double amount, bool raOnly) override { return m_frame->Dither(amount, raOnly); }
    bool IsDitherRaOnly() override { return m_frame->IsDitherRaOnly(); }
    int CurrentExposureDuration() override { return m_frame->CurrentExposureDuration(); }
    bool IsGuiding() override { return Guide() && Guide()->IsGuidingState(); }
    double AvgDistance() override { return Guide() ? Guide()->AvgDistance() : 0.0; }
    bool AutoSelect() override { return !Guide() || Guide()->AutoSelect(); }
    bool BeginLooping() override { return m_frame->BeginLooping(); }
    bool SelectStarAndLock(double x, double y) override {
        return !Guide() || Guide()->SelectStarAndLock(GuidePoint(x, y));
    }
    int SetGuiderPaused(int type) override {
        return Guide() ? Guide()->SetPaused(static_cast<PauseType>(type)) : PAUSE_NONE;
    }
    bool FlipRACal() override { return m_frame->FlipRACal(); }
    int ExposedStateCode() override { return Guider::ExposedStateCode(Guide()); }
    void StopCapturing() override { m_frame->StopCapturing(); }
    bool StartGuiding() override { return m_frame->StartGuiding(); }
    int GuiderState() override { return Guide() ? Guide()->CurrentState() : STATE_NONE; }
    bool CaptureActive() override { return m_frame->CaptureActive; }
    int FrameCounter() override { return m_frame->FrameCounter(); }
    void ResetGuider(bool fullReset) override {
        if (Guide()) Guide()->ResetState(fullReset);
    }
    void SetStatusText(const wxString& text) override { m_frame->SetStatusText(text, 0); }

private:
    // Looked up on each call instead of being stored, so the host follows any change of pGuider.
    // The result can be null and has to be tested.
    Guider* Guide() const { return m_frame->pGuider; }
    MyFrame* m_frame;
};

// What an idle connection listens for. ServeCommandByte narrows this to the lost flag while it
// works and restores it afterwards.
const wxSocketEventFlags kClientNotify = wxSOCKET_INPUT_FLAG | wxSOCKET_LOST_FLAG;

}  // namespace

// Returns true on failure. Asking to start servers that already run is only logged and returns
// false.
bool MyFrame::SetServersEnabled(bool start) {
    // Done once and kept across stops, because a second Bind would make each timer tick call the
    // handler twice.
    if (!m_pCommandHost) {
        m_pCommandHost = std::make_unique<FrameCommandHost>(this);
        m_commandWaitTimer.Bind(wxEVT_TIMER, &MyFrame::OnCommandWaitTimer, this);
    }
    if (start) {
        if (SocketServer) {
            gDebugLog.LogLine("attempt to start the servers when they are already started?");
            return false;
        }
        const unsigned port = kCommandServerBasePort + static_cast<unsigned>(m_instanceNumber);
        wxSocketServer* sock = nullptr;
        // A port above 65535 creates no socket, and the null pointer then takes the same failure
        // path as a socket that cannot listen.
        if (port <= 65535) sock = new wxSocketServer(ServerListenAddress(port), wxSOCKET_REUSEADDR);
        if (!sock || !sock->IsOk()) {
            gDebugLog.LogLine("Socket server failed to start - Could not listen at port %u", port);
            if (sock) sock->Destroy();
            SocketServer = nullptr;
            return true;
        }
        sock->SetEventHandler(*this, SOCK_SERVER_ID);
        sock->SetNotify(wxSOCKET_CONNECTION_FLAG);
        sock->Notify(true);
        // Stored before the event server is started, since CloseCommandSockets finds the listening
        // socket through this member if that start fails.
        SocketServer = sock;
        // The event server logs its own reason.
        if (SetEventServerEnabled(true, m_instanceNumber)) {
            // A true result means the event server did not start, so the command server is taken
            // down too: either both run or neither does.
            CloseCommandSockets();
            return true;
        }
        SetStatusText(_("Server started"));
        gDebugLog.LogLine("Server started, listening on port %u", port);
        return false;
    }
    gDebugLog.LogLine("Server stopped");
    CloseCommandSockets();
    SetEventServerEnabled(false, m_instanceNumber);
    SetStatusText(_("Server stopped"));
    return false;
}

// Can run while a command is being served further up the stack. That loop holds its own reference
// to the connection record, sees the closed flag set here and leaves without touching the
// destroyed socket.
void MyFrame::CloseCommandSockets() {
    for (auto& entry : gCommandClients) {
        entry.second->closed = true;
        entry.first->Notify(false);
        entry.first->Destroy();
    }
    gCommandClients.clear();
    // With no connections left nothing can be waiting for coordinates.
    m_commandWaitTimer.Stop();
    if (SocketServer) {
        SocketServer->Notify(false);
        SocketServer->Destroy();
        SocketServer = nullptr;
    }
}

void MyFrame::OnServerToggle(wxCommandEvent& event) {
    ChangeServerMode(event.IsChecked());
    // The mode as stored by ChangeServerMode decides, not the event itself.
    SetServersEnabled(IsServerMode());
}

void MyFrame::OnCommandServerEvent(wxSocketEvent& event) {
    if (!event.GetSocket() || !SocketServer) return;
    if (event.GetSocketEvent() != wxSOCKET_CONNECTION) {
        gDebugLog.LogLine("socket server event expected %d, got %d. ignoring it.",
                          static_cast<int>(wxSOCKET_CONNECTION), static_cast<int>(event.GetSocketEvent()));
        return;
    }
    // False means do not wait, so this gives null when no connection is pending.
    wxSocketBase* client = SocketServer->Accept(false);
    if (!client) {
        gDebugLog.LogLine("SOCKSVR: connection error");
        return;
    }
    SetStatusText("New connection");
    gDebugLog.LogLine("SOCKSVR: New connection");
    wxIPV4address peer;
    if (client->GetPeer(peer)) gDebugLog.LogLine("SOCKSVR: peer %s:%u", peer.IPAddress(), peer.Service());
    // Reads and writes never wait: a command is served once its bytes are there.
    client->SetFlags(wxSOCKET_NOWAIT);
    client->SetEventHandler(*this, SOCK_SERVER_CLIENT_ID);
    client->SetNotify(kClientNotify);
    client->Notify(true);
    // From here on the connection counts as live; serving and dropping both ignore a socket
    // without an entry.
    gCommandClients[client] = std::make_shared<CommandConnection>();
}

void MyFrame::OnCommandClientEvent(wxSocketEvent& event) {
    try {
        if (!SocketServer) throw ERROR_INFO("socket command when SocketServer == NULL");
        wxSocketBase* sock = event.GetSocket();
        switch (event.GetSocketEvent()) {
            case wxSOCKET_INPUT:
                ServeCommandByte(sock);
                break;
            case wxSOCKET_LOST: {
                auto it = gCommandClients.find(sock);
                // Already dropped (its reply could not be sent) or closed by a stop.
                if (it == gCommandClients.end()) break;
                if (it->second->busy) {
                    // Destroying the socket now would pull it from under the serving loop that is
                    // still using it, so that loop drops it when the command returns.
                    it->second->lost = true;
                    break;
                }
                DropCommandClient(sock, "SOCKSVR: Client disconnected, deleting socket");
                break;
            }
            default:
                break;
        }
    } catch (const VezError&) {
    }
}

// Does nothing for a socket that has no entry, so a second call for the same connection has no
// effect.
void MyFrame::DropCommandClient(wxSocketBase* sock, const char* why) {
    auto it = gCommandClients.find(sock);
    if (it == gCommandClients.end()) return;
    gDebugLog.LogLine(why);
    // A continuation queued by ServeCommandByte may still hold this record; the flag tells it that
    // the socket is gone.
    it->second->closed = true;
    gCommandClients.erase(it);
    sock->Notify(false);
    sock->Destroy();
}

// Serves the commands that have arrived on one connection, in order, with a one-byte reply to
// each. It is entered from input events, from its own queued continuation and from the wait timer,
// and it returns at once if the connection is unknown or already being served.
void MyFrame::ServeCommandByte(wxSocketBase* sock) {
    auto it = gCommandClients.find(sock);
    if (it == gCommandClients.end()) return;
    // The shared copy keeps the record alive if a stop clears the map while a command runs.
    std::shared_ptr<CommandConnection> conn = it->second;
    // A command of this connection is running further up the stack; its loop
    // reads these bytes once it returns.
    if (conn->busy) return;
    conn->busy = true;
    // Input events are not needed during the loop, which reads until no whole command is left.
    // Loss must still be reported.
    sock->SetNotify(wxSOCKET_LOST_FLAG);
    bool replyFailed = false;
    bool moreLater = false;
    for (int served = 0;; served++) {
        // With 100 commands buffered, 64 are served now and the other 36 in the continuation
        // queued below.
        if (served == kCommandsPerTurn) {
            moreLater = true;
            break;
        }
        unsigned char buf[4096];
        ByteCommand command;
        // Commands already buffered go first; the socket is read only when the reader has none to
        // give.
        if (!conn->reader.Next(&command)) {
            sock->Read(buf, sizeof buf);
            const size_t n = sock->LastReadCount();
            const int64_t now = TheClock().MonotonicMs();
            if (n > 0)
                conn->reader.Feed(buf, n, now);
            else
                conn->reader.Expire(now);
            // No whole command yet, so the turn ends and the reader keeps what it has.
            if (!conn->reader.Next(&command)) break;
        }
        gDebugLog.LogLine("read socket command %d", command.code);
        // Events handled while the command runs can stop the servers or report the client lost, so
        // both flags are checked again afterwards.
        const unsigned char reply = ServeCommand(*m_pCommandHost, command);
        // Stopped while the command ran: the socket is gone.
        if (conn->closed) return;
        gDebugLog.LogLine("Sending socket response %d (0x%x)", reply, reply);
        sock->Write(&reply, 1);
        // A write that does not wait may send nothing. The client is then dropped, as a missing
        // reply would leave it matching later replies to the wrong commands.
        if (sock->LastWriteCount() != 1) {
            replyFailed = true;
            break;
        }
        if (conn->lost) break;
    }
    conn->busy = false;
    if (conn->lost) {
        DropCommandClient(sock, "SOCKSVR: Client disconnected, deleting socket");
        return;
    }
    if (replyFailed) {
        DropCommandClient(sock, "SOCKSVR: reply could not be sent, dropping the client");
        return;
    }
    sock->SetNotify(kClientNotify);
    if (moreLater) {
        // The lambda shares ownership of the record, so it can test the flags before it uses a
        // socket pointer that may be stale by then.
        CallAfter([this, sock, conn] {
            if (!conn->closed && !conn->lost) ServeCommandByte(sock);
        });
    }
    // One timer serves all connections. It is not restarted while running, because that would
    // begin its interval anew and delay the others.
    if (conn->reader.Waiting() && !m_commandWaitTimer.IsRunning()) m_commandWaitTimer.Start(kWaitPollMs);
}

void MyFrame::OnCommandWaitTimer(wxTimerEvent&) {
    bool waiting = false;
    // Collected first, because serving can drop a client and erase its entry, which would break a
    // loop over the map.
    std::vector<wxSocketBase*> due;
    for (auto& entry : gCommandClients) {
        if (!entry.second->reader.Waiting()) continue;
        waiting = true;
        // A busy connection still counts as waiting and keeps the timer running, but its own loop
        // does the reading.
        if (!entry.second->busy) due.push_back(entry.first);
    }
    if (!waiting) m_commandWaitTimer.Stop();
    // Serving reads what came meanwhile and gives up coordinates that are overdue.
    for (wxSocketBase* sock : due) ServeCommandByte(sock);
}
