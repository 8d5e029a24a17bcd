// The event server: the TCP server through which capture and sequencing
// programs follow the guider (every guiding event as one JSON line) and drive
// it (JSON-RPC 2.0 requests, one per line). It runs on the GUI thread through
// the toolkit's socket notifications; emits from other threads are built
// there and handed whole to the GUI thread, which alone writes to sockets.
//
// It listens on 127.0.0.1 unless the global setting "/ServerAllowRemote" is
// set. Each message is sent whole: what a socket cannot take at once waits in
// that client's queue (at most 256 KiB), and a client whose queue would
// overflow is dropped.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include <wx/event.h>
#include <wx/socket.h>

#include "core/event_server_interface.h"
#include "server/json_reader.h"
#include "server/json_writer.h"

class EventServer : public wxEvtHandler, public EventServerInterface {
public:
    static constexpr unsigned kBasePort = 4399;
    static constexpr size_t kMaxQueuedBytes = 256 * 1024;

    EventServer();
    ~EventServer() override;

    // Listens on 4399 + instanceNumber; true on failure. GUI thread.
    bool Start(int instanceNumber);
    // Closes every client and the listening socket. GUI thread.
    void Stop();
    bool IsRunning() const { return m_serverSocket != nullptr; }
    unsigned short Port() const { return m_port; }
    // The address listened on ("127.0.0.1", or "0.0.0.0" for every interface).
    wxString ListenAddress() const;
    int ClientCount() const { return m_clientCount.load(); }
    // Bytes waiting in the clients' queues. GUI thread.
    size_t QueuedBytes() const;

    // Sends the message to every client; from any thread.
    void BroadcastEvent(JsonObjectText& message);
    // One message line (UTF-8, CR LF at the end) to every client.
    void BroadcastLine(std::string line);

    void EmitStartCalibration(const Mount* mount) override;
    void EmitCalibrationFailed(const Mount* mount, const wxString& reason) override;
    void EmitCalibrationComplete(const Mount* mount) override;
    void EmitCalibrationDataFlipped(const Mount* mount) override;
    void EmitLoopingExposures(int frame) override;
    void EmitLoopingExposuresStopped() override;
    void EmitStartGuiding() override;
    void EmitGuidingStopped() override;
    void EmitStarSelected(const GuidePoint& pos) override;
    void EmitStarLost(const StarLostInfo& info) override;
    void EmitPaused() override;
    void EmitResumed() override;
    void EmitLockPositionSet(const GuidePoint& pos) override;
    void EmitLockPositionLost() override;
    // Built on the caller's thread; sent by the GUI thread.
    void EmitGuideStep(const GuideStepInfo& step) override;
    void EmitGuidingDithered(double dx, double dy) override;
    void EmitSettling(double distance, double time, double settleTime) override;
    void EmitSettleDone(const wxString& error) override;
    void EmitAlert(const wxString& text, int iconFlag) override;

private:
    struct Client;

    void OnServerSocketEvent(wxSocketEvent& event);
    void OnClientSocketEvent(wxSocketEvent& event);
    void HandleClientInput(Client& client);
    void SendCatchUpEvents(Client& client);
    void SendToClient(Client& client, const wxString& json);
    void SendBytes(Client& client, const char* bytes, size_t count);
    void FlushQueue(Client& client);
    void DropClient(Client& client, const char* why);
    void FlushPending();
    void PurgeDropped();
    Client* FindClient(wxSocketBase* socket, uintptr_t serial);
    bool Emitting() const { return m_clientCount.load() > 0; }
    void BroadcastNamed(const char* eventName);
    template <class Build>
    void BroadcastBuilt(Build&& build, bool logIt = false);

    // Keeps dropped clients alive until no handler runs any more.
    struct BusyScope {
        explicit BusyScope(EventServer& s) : server(s) { server.m_busy++; }
        ~BusyScope() {
            if (--server.m_busy == 0) server.PurgeDropped();
        }
        EventServer& server;
    };

    JsonReader m_parser;
    wxSocketServer* m_serverSocket = nullptr;
    unsigned short m_port = 0;
    std::vector<std::unique_ptr<Client>> m_clients;
    std::atomic<int> m_clientCount{0};
    uintptr_t m_nextSerial = 1;
    int m_busy = 0;

    // Messages emitted on other threads, in emit order, waiting for the GUI thread.
    std::mutex m_pendingLock;
    std::vector<std::string> m_pending;
    bool m_flushQueued = false;

    wxDECLARE_EVENT_TABLE();
};

extern EventServer gEventServer;
