// Round trip of a JSON-RPC request ("get_app_state") over loopback TCP to the
// event server, idle and while a stream of events goes out to the client,
// against a minimal blocking TCP echo of the same line in the same process.
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>

#include "bench_home.h"
#include "loopback_bench.h"
#include "server/event_server.h"

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr int kTrips = 2000;
constexpr int kInstance = 61;  // a port of its own, away from the default
const std::string kRequest = "{\"method\":\"get_app_state\",\"id\":1}\r\n";

// Reads lines until one holds the marker; false when the connection ends.
bool ReadUntil(int fd, std::string& buffer, const char* marker) {
    char chunk[65536];
    for (;;) {
        size_t end;
        while ((end = buffer.find("\r\n")) != std::string::npos || (end = buffer.find('\n')) != std::string::npos) {
            bool hit = buffer.substr(0, end).find(marker) != std::string::npos;
            buffer.erase(0, buffer.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1);
            if (hit) return true;
        }
        ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<size_t>(n));
    }
}

// Round trips of the request, microseconds each.
std::vector<double> Trips(int fd, const char* marker) {
    std::vector<double> micros;
    std::string buffer;
    for (int i = 0; i < kTrips; i++) {
        auto start = SteadyClock::now();
        send(fd, kRequest.data(), kRequest.size(), MSG_NOSIGNAL);
        if (!ReadUntil(fd, buffer, marker)) break;
        micros.push_back(std::chrono::duration<double, std::micro>(SteadyClock::now() - start).count());
    }
    return micros;
}

// The event server answers on the GUI thread; the client runs in a thread.
void ServerTrips(benchmark::State& state, bool eventStream) {
    for (auto _ : state) {
        if (gEventServer.Start(kInstance)) {
            state.SkipWithError("event server did not start");
            return;
        }
        std::atomic<bool> done{false};
        std::vector<double> samples;
        std::thread client([&] {
            int fd = ConnectLoopback(gEventServer.Port());
            if (fd >= 0) {
                samples = Trips(fd, "\"result\":\"Stopped\"");
                close(fd);
            }
            done = true;
        });
        std::atomic<bool> stopStream{false};
        std::thread stream;
        if (eventStream)
            stream = std::thread([&] {
                // Events built on a worker thread as during guiding, 100 a second.
                while (!stopStream) {
                    gEventServer.EmitSettling(0.5, 3.0, 10.0);
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            });
        wxAppConsole* app = wxAppConsole::GetInstance();
        std::unique_ptr<wxEventLoopBase> loop(app->GetTraits()->CreateEventLoop());
        {
            wxEventLoopActivator activate(loop.get());
            while (!done) {
                app->ProcessPendingEvents();
                loop->DispatchTimeout(1);
            }
        }
        stopStream = true;
        if (stream.joinable()) stream.join();
        client.join();
        gEventServer.Stop();
        ReportTrips(state, samples);
    }
}

void BM_RpcGetAppStateIdle(benchmark::State& state) {
    ServerTrips(state, false);
}
BENCHMARK(BM_RpcGetAppStateIdle)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RpcGetAppStateWithEventStream(benchmark::State& state) {
    ServerTrips(state, true);
}
BENCHMARK(BM_RpcGetAppStateWithEventStream)->Iterations(1)->Unit(benchmark::kMillisecond);

// The yardstick: a blocking echo of each line on its own thread.
void BM_TcpEcho(benchmark::State& state) {
    RunEchoTrips(state, [](int fd) { return Trips(fd, "get_app_state"); });
}
BENCHMARK(BM_TcpEcho)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarksInTempHome(argc, argv);
}
