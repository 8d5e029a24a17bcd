/*
 * Accepts TCP clients, answers their request lines and sends them guiding events as they are
 * emitted. One socket handler greets a new connection with the present state and then adds it to
 * the client set; the other reads requests, empties the send queue or drops the client. An emit
 * becomes a finished line, which the GUI thread sends at once and other threads leave in m_pending
 * for it. The client set, the send queues and m_busy belong to the GUI thread. Dropped clients are
 * first marked dead and freed when the outermost BusyScope ends.
 */
#include "server/event_server.h"

#include <sys/socket.h>
#include <sys/types.h>

#include <algorithm>
#include <wx/thread.h>

#include "core/debuglog.h"
#include "core/point.h"
#include "server/client_line_buffer.h"
#include "server/event_messages.h"
#include "server/json_rpc.h"
#include "server/server_control.h"
#include "server/server_state_source.h"

EventServer gEventServer;

namespace {
// The ids tie sockets to handlers: they are given to SetEventHandler when a socket is set up, and
// the event table at the end maps each to its method.
enum { EVENT_SERVER_ID = 102, EVENT_SERVER_CLIENT_ID = 103 };
// Bytes read in one input notification before the rest waits for the next
// turn of the event loop, so one busy client cannot hold the GUI thread.
constexpr size_t kMaxReadPerTurn = 64 * 1024;
}  // namespace

struct EventServer::Client : public RpcClient {
    Client(EventServer& s, wxSocketBase* sock, uintptr_t id) : server(s), socket(sock), serial(id) {}
    const void* Handle() const override { return socket; }
    void SendLine(const wxString& json) override { server.SendToClient(*this, json); }

    EventServer& server;
    wxSocketBase* socket;
    uintptr_t serial;  // tells this connection's notifications from a closed one's
    ClientLineBuffer line;
    std::string queue;  // bytes the socket could not take yet
    // Set once, by DropClient or Stop, when the socket is destroyed. The object lives on until
    // PurgeDropped, so code that may run after a drop tests this before it touches the socket.
    bool dead = false;
    bool inSet = false;  // counted in m_clientCount
};

// Defined here and not in the header because m_clients holds unique_ptrs to Client, which is a
// complete type only in this file.
EventServer::EventServer() = default;

// The client set and the parser go; sockets are closed by Stop only.
EventServer::~EventServer() = default;

bool EventServer::Start(int instanceNumber) {
    if (m_serverSocket) {
        gDebugLog.LogLine("attempt to start event server when it is already started?");
        return false;
    }
    // Instance 1 listens on 4400 and instance 61136 on 65535, the last valid port. Zero, negative
    // and larger numbers create no socket and take the failure path below, which returns true.
    const unsigned port = kBasePort + static_cast<unsigned>(instanceNumber);
    bool allowRemote = false;
    wxSocketServer* sock = nullptr;
    if (instanceNumber > 0 && port <= 65535) {
        wxIPV4address addr = ServerListenAddress(static_cast<unsigned short>(port), &allowRemote);
        // Address reuse lets a restart bind while old connections linger in
        // TIME_WAIT; a second live listener on the port is still refused.
        sock = new wxSocketServer(addr, wxSOCKET_REUSEADDR);
    }
    if (!sock || !sock->IsOk()) {
        gDebugLog.LogLine("Event server failed to start - Could not listen at port %u", port);
        if (sock) sock->Destroy();
        return true;
    }
    sock->SetEventHandler(*this, EVENT_SERVER_ID);
    sock->SetNotify(wxSOCKET_CONNECTION_FLAG);
    // Toolkit sockets deliver no events until this call, so the handler and the event mask are set
    // first.
    sock->Notify(true);
    m_serverSocket = sock;
    m_port = static_cast<unsigned short>(port);
    RegisterEventServer(this);
    gDebugLog.LogLine("event server started, listening on port %u%s", port, allowRemote ? " (all interfaces)" : "");
    return false;
}

void EventServer::Stop() {
    if (!m_serverSocket) return;
    for (auto& c : m_clients) {
        if (c->dead) continue;
        c->dead = true;
        c->socket->Notify(false);
        c->socket->Destroy();
    }
    // Set directly because the loop above marks the clients dead itself; a later DropClient on one
    // of them returns early and cannot lower the count again.
    m_clientCount = 0;
    m_serverSocket->Notify(false);
    m_serverSocket->Destroy();
    m_serverSocket = nullptr;
    m_port = 0;
    // Another server may have been registered since Start; its registration is left alone.
    if (&EvtServer() == this) RegisterEventServer(nullptr);
    // When Stop is called from inside a handler, that handler may still hold a Client reference,
    // so freeing is left to the end of its BusyScope.
    if (m_busy == 0) PurgeDropped();
    gDebugLog.LogLine("event server stopped");
}

wxString EventServer::ListenAddress() const {
    wxIPV4address local;
    if (!m_serverSocket || !m_serverSocket->GetLocal(local)) return wxString();
    return local.IPAddress();
}

size_t EventServer::QueuedBytes() const {
    size_t n = 0;
    for (const auto& c : m_clients)
        if (!c->dead) n += c->queue.size();
    return n;
}

// Matches the serial as well as the pointer: a new socket can get the address of a destroyed one,
// and a late event of the old connection must not reach the new client.
EventServer::Client* EventServer::FindClient(wxSocketBase* socket, uintptr_t serial) {
    for (auto& c : m_clients)
        if (!c->dead && c->socket == socket && c->serial == serial) return c.get();
    return nullptr;
}

// Frees the dead clients, which invalidates references to them. Run it only while m_busy is 0; the
// loops over m_clients also rely on nothing being erased under them.
void EventServer::PurgeDropped() {
    m_clients.erase(std::remove_if(m_clients.begin(), m_clients.end(), [](const auto& c) { return c->dead; }),
                    m_clients.end());
}

// Safe to repeat, as the dead flag lets only the first call destroy the socket and lower the
// count. A null reason skips the log line. A client still being greeted is not in the set, so the
// count is left as it is.
void EventServer::DropClient(Client& client, const char* why) {
    if (client.dead) return;
    if (why) gDebugLog.LogLine("evsrv: cli %p dropped: %s", client.socket, why);
    client.dead = true;
    client.socket->Notify(false);
    client.socket->Destroy();
    if (client.inSet) m_clientCount--;
}

void EventServer::OnServerSocketEvent(wxSocketEvent& event) {
    if (event.GetSocketEvent() != wxSOCKET_CONNECTION || !m_serverSocket) return;
    BusyScope busy(*this);
    // Messages emitted before this client came go to the clients before it.
    FlushPending();
    wxSocketBase* sock = m_serverSocket->Accept(false);
    if (!sock) return;
    gDebugLog.LogLine("evsrv: cli %p connect", sock);
    wxIPV4address peer;
    if (sock->GetPeer(peer)) gDebugLog.LogLine("evsrv: cli %p peer %s:%u", sock, peer.IPAddress(), peer.Service());
    const uintptr_t serial = m_nextSerial++;
    sock->SetEventHandler(*this, EVENT_SERVER_CLIENT_ID);
    sock->SetNotify(wxSOCKET_INPUT_FLAG | wxSOCKET_OUTPUT_FLAG | wxSOCKET_LOST_FLAG);
    // Reads and writes then return at once with what is possible, so a slow client cannot block
    // the GUI thread.
    sock->SetFlags(wxSOCKET_NOWAIT);
    sock->SetClientData(reinterpret_cast<void*>(serial));
    sock->Notify(true);
    auto client = std::make_unique<Client>(*this, sock, serial);
    SendCatchUpEvents(*client);
    // The greeting itself can overflow the queue and drop the client. It was not yet in the set,
    // so returning frees it and the count needs no correction.
    if (client->dead) return;
    client->inSet = true;
    m_clients.push_back(std::move(client));
    m_clientCount++;
}

void EventServer::OnClientSocketEvent(wxSocketEvent& event) {
    BusyScope busy(*this);
    wxSocketBase* sock = event.GetSocket();
    Client* client = FindClient(sock, reinterpret_cast<uintptr_t>(event.GetClientData()));
    switch (event.GetSocketEvent()) {
        case wxSOCKET_LOST:
            gDebugLog.LogLine("evsrv: cli %p disconnect", sock);
            // A connection that left the set was destroyed when it left.
            if (!client)
                gDebugLog.LogLine("client disconnected but not present in client set!");
            else
                DropClient(*client, nullptr);
            break;
        case wxSOCKET_INPUT:
            if (client) HandleClientInput(*client);
            break;
        case wxSOCKET_OUTPUT:
            if (client) FlushQueue(*client);
            break;
        default:
            gDebugLog.LogLine("unexpected client socket event %d", static_cast<int>(event.GetSocketEvent()));
            break;
    }
}

// Reads until the socket is empty, the client is dropped or the turn's limit is reached. A chunk
// may hold several lines or part of one; the unfinished rest stays in client.line for the next
// read.
void EventServer::HandleClientInput(Client& client) {
    char chunk[4096];
    size_t total = 0;
    while (!client.dead) {
        client.socket->Read(chunk, sizeof chunk);
        const size_t n = client.socket->LastReadCount();
        if (n == 0) return;
        total += n;
        size_t off = 0;
        while (off < n && !client.dead) {
            size_t used = 0;
            const auto outcome = client.line.Feed(
                chunk + off, n - off,
                [&](char* line) {
                    HandleRequestLine(client, line, m_parser);
                    // Answering a request can drop this client, for example when its queue
                    // overflows; false then makes Feed stop, and the remaining lines are not
                    // handled.
                    return !client.dead;
                },
                &used);
            off += used;
            if (outcome == ClientLineBuffer::Outcome::Stopped) return;
            // A line of 1023 bytes plus its terminator still fits; 1024 bytes without one end up
            // here. If a 4096-byte chunk begins such a line in an empty buffer, used is 1024 and
            // the other 3072 bytes are discarded too.
            if (outcome == ClientLineBuffer::Outcome::TooBig) {
                // Everything that can be read now goes with the line.
                client.line.NoteDiscarded(chunk + off, n - off);
                for (;;) {
                    client.socket->Read(chunk, 1024);
                    const size_t d = client.socket->LastReadCount();
                    if (d == 0) break;
                    client.line.NoteDiscarded(chunk, d);
                }
                JsonObjectText reply = RpcResponse();
                RpcError(reply, RPC_INTERNAL_ERROR, "too big");
                RpcId(reply, nullptr);
                SendToClient(client, reply.Text());
                // The buffer is still full at this point; without the reset it would have no room
                // and the next ordinary byte would be reported as too big again.
                client.line.Reset();
                return;
            }
        }
        // Checked after a whole chunk, so 16 full chunks of 4096 bytes reach the limit. The next
        // turn is requested here because bytes already waiting need not cause a new notification.
        if (total >= kMaxReadPerTurn) {
            wxSocketBase* sock = client.socket;
            const uintptr_t serial = client.serial;
            // Captures the socket and serial instead of the Client, which may be freed before the
            // call runs; the lookup then finds nothing and the call does nothing.
            CallAfter([this, sock, serial] {
                BusyScope busy(*this);
                if (Client* c = FindClient(sock, serial)) HandleClientInput(*c);
            });
            return;
        }
    }
}

// Sends directly only when the queue is empty, otherwise new bytes would overtake waiting ones and
// split a line. Of a 300-byte line, send may take 200 and Write 60; the last 40 are queued. If
// send fails, Write gets all the bytes.
void EventServer::SendBytes(Client& client, const char* bytes, size_t count) {
    if (client.dead) return;
    if (client.queue.empty()) {
        // Straight to the socket while it takes everything; what it does not
        // take goes through the toolkit's write, which then watches for room
        // (or notices the error) as before.
        const ssize_t sent = ::send(client.socket->GetSocket(), bytes, count, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent > 0) {
            if (static_cast<size_t>(sent) >= count) return;
            bytes += sent;
            count -= static_cast<size_t>(sent);
        }
        client.socket->Write(bytes, static_cast<wxUint32>(count));
        const size_t written = client.socket->LastWriteCount();
        if (written >= count) return;
        bytes += written;
        count -= written;
    }
    // Exactly 262144 queued bytes are allowed: with 262000 waiting, 144 more fit and 145 drop the
    // client. Dropping it avoids leaving a gap in the middle of its stream.
    if (client.queue.size() + count > kMaxQueuedBytes) {
        DropClient(client, "send queue full");
        return;
    }
    client.queue.append(bytes, count);
}

void EventServer::FlushQueue(Client& client) {
    while (!client.dead && !client.queue.empty()) {
        client.socket->Write(client.queue.data(), static_cast<wxUint32>(client.queue.size()));
        const size_t written = client.socket->LastWriteCount();
        // No room now, or an error; the rest stays queued until the next output event calls this
        // again.
        if (written == 0) return;
        client.queue.erase(0, written);
    }
}

void EventServer::SendToClient(Client& client, const wxString& json) {
    const wxScopedCharBuffer utf8 = json.utf8_str();
    std::string line(utf8.data(), utf8.length());
    line += "\r\n";
    SendBytes(client, line.data(), line.size());
}

// Brings a new client up to date with the same messages it would have seen had it been connected
// earlier: version, positions, calibrations, current activity and finally the state. It runs
// before the client joins the set, so no broadcast is mixed in.
void EventServer::SendCatchUpEvents(Client& client) {
    ServerStateSource& state = ServerState();
    const int code = state.ExposedStateCode();
    SendToClient(client, VersionMessage().Text());
    double x, y;
    if (state.HasGuider()) {
        if (state.LockPosition(&x, &y)) SendToClient(client, LockPositionSetMessage(x, y).Text());
        if (state.StarPosition(&x, &y)) SendToClient(client, StarSelectedMessage(x, y).Text());
    }
    MountSummary mount;
    for (int i = 0; i < 2; i++)
        if (state.CalibratedMount(i, &mount)) SendToClient(client, CalibrationCompleteMessage(mount).Text());
    switch (code) {
        case 3:
            SendToClient(client, EventMessage("StartGuiding").Text());
            break;
        case 2:
            if (state.CalibratingMount(&mount))
                SendToClient(client, MountEventMessage("StartCalibration", mount).Text());
            break;
        case 100:
            SendToClient(client, EventMessage("Paused").Text());
            break;
        default:
            break;
    }
    SendToClient(client, AppStateMessage(state.ExposedStateCode()).Text());
}

void EventServer::FlushPending() {
    std::vector<std::string> messages;
    {
        std::lock_guard<std::mutex> lock(m_pendingLock);
        messages.swap(m_pending);
        // Cleared under the same lock as the swap: a message added after it sees false and
        // schedules another flush, so none is left behind. Sending happens outside the lock, so
        // emitting threads do not wait for sockets.
        m_flushQueued = false;
    }
    if (messages.empty()) return;
    BusyScope busy(*this);
    for (const std::string& m : messages)
        for (size_t i = 0; i < m_clients.size(); i++) SendBytes(*m_clients[i], m.data(), m.size());
}

void EventServer::BroadcastEvent(JsonObjectText& message) {
    const wxScopedCharBuffer utf8 = message.Text().utf8_str();
    std::string line(utf8.data(), utf8.length());
    line += "\r\n";
    BroadcastLine(std::move(line));
}

void EventServer::BroadcastLine(std::string line) {
    // Other threads touch only m_pending and its flag, under the lock; m_busy and the client set
    // have no lock. One scheduled flush serves all messages added before it runs.
    if (!wxIsMainThread()) {
        std::lock_guard<std::mutex> lock(m_pendingLock);
        m_pending.push_back(std::move(line));
        if (!m_flushQueued) {
            m_flushQueued = true;
            CallAfter(&EventServer::FlushPending);
        }
        return;
    }
    BusyScope busy(*this);
    // Older messages from other threads go first, which keeps the emit order even when their
    // scheduled flush has not run yet; that flush then finds an empty list.
    FlushPending();
    for (size_t i = 0; i < m_clients.size(); i++) SendBytes(*m_clients[i], line.data(), line.size());
}

// Builds nothing when no client is connected.
template <class Build>
void EventServer::BroadcastBuilt(Build&& build, bool logIt) {
    // The count is atomic because emits come from several threads. The builder runs within this
    // call, so the callers' lambdas may capture by reference, and a mount or info object need not
    // outlive the emit.
    if (!Emitting()) return;
    JsonObjectText msg = build();
    if (logIt) gDebugLog.LogLine("evsrv: %s", msg.Text());
    BroadcastEvent(msg);
}

void EventServer::BroadcastNamed(const char* eventName) {
    BroadcastBuilt([&] { return EventMessage(eventName); });
}

void EventServer::EmitStartCalibration(const Mount* mount) {
    BroadcastBuilt([&] { return MountEventMessage("StartCalibration", SummaryOf(mount)); });
}

void EventServer::EmitCalibrationFailed(const Mount* mount, const wxString& reason) {
    BroadcastBuilt([&] { return CalibrationFailedMessage(SummaryOf(mount), reason); });
}

void EventServer::EmitCalibrationComplete(const Mount* mount) {
    BroadcastBuilt([&] { return CalibrationCompleteMessage(SummaryOf(mount)); });
}

void EventServer::EmitCalibrationDataFlipped(const Mount* mount) {
    BroadcastBuilt([&] { return MountEventMessage("CalibrationDataFlipped", SummaryOf(mount)); });
}

void EventServer::EmitStarSelected(const GuidePoint& pos) {
    BroadcastBuilt([&] { return StarSelectedMessage(pos.X, pos.Y); });
}

void EventServer::EmitStarLost(const StarLostInfo& info) {
    BroadcastBuilt([&] { return StarLostMessage(info); });
}

void EventServer::EmitLockPositionSet(const GuidePoint& pos) {
    BroadcastBuilt([&] { return LockPositionSetMessage(pos.X, pos.Y); });
}

// Every guide step: built once straight as the line's bytes.
void EventServer::EmitGuideStep(const GuideStepInfo& step) {
    // Skips BroadcastBuilt because the line is already UTF-8 with its CR LF; the client test must
    // therefore be repeated here.
    if (!Emitting()) return;
    BroadcastLine(GuideStepLine(step));
}

void EventServer::EmitLoopingExposures(int frame) {
    BroadcastBuilt([&] { return LoopingExposuresMessage(frame); });
}

void EventServer::EmitLoopingExposuresStopped() {
    BroadcastNamed("LoopingExposuresStopped");
}
void EventServer::EmitStartGuiding() {
    BroadcastNamed("StartGuiding");
}
void EventServer::EmitGuidingStopped() {
    BroadcastNamed("GuidingStopped");
}
void EventServer::EmitPaused() {
    BroadcastNamed("Paused");
}
void EventServer::EmitResumed() {
    BroadcastNamed("Resumed");
}
void EventServer::EmitLockPositionLost() {
    BroadcastNamed("LockPositionLost");
}

void EventServer::EmitGuidingDithered(double dx, double dy) {
    BroadcastBuilt([&] { return GuidingDitheredMessage(dx, dy); });
}

void EventServer::EmitSettling(double distance, double time, double settleTime) {
    // The true asks for the message to be written to the debug log too, which happens only while a
    // client is connected.
    BroadcastBuilt([&] { return SettlingMessage(distance, time, settleTime); }, true);
}

void EventServer::EmitSettleDone(const wxString& error) {
    BroadcastBuilt([&] { return SettleDoneMessage(error); }, true);
}

void EventServer::EmitAlert(const wxString& text, int iconFlag) {
    BroadcastBuilt([&] { return AlertMessage(text, iconFlag); });
}

// clang-format off
wxBEGIN_EVENT_TABLE(EventServer, wxEvtHandler)
    EVT_SOCKET(EVENT_SERVER_ID, EventServer::OnServerSocketEvent)
    EVT_SOCKET(EVENT_SERVER_CLIENT_ID, EventServer::OnClientSocketEvent)
wxEND_EVENT_TABLE()
    // clang-format on
