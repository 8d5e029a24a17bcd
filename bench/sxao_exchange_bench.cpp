// One AO exchange per frame: a step of the serial AO unit (7 bytes out, 1
// back) through StepGuiderSxAO, against the same bytes written and read
// directly, on one pseudo-terminal whose peer answers at once. The difference
// is the driver's own cost on top of the line.
#include <benchmark/benchmark.h>
#include <atomic>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "bench_home.h"
#include "core/configuration.h"
#include "core/serial_port.h"
#include <sys/stat.h>
#include "mount/stepguider_sxao.h"
#include "support/pty_peer.h"

namespace {

// The unit: answers the connect and every step or pulse at once.
class Peer {
public:
    Peer() {
        m_thread = std::thread([this] {
            while (!m_stop) {
                std::string c = m_pty.Read(1, 20);
                if (c.empty()) continue;
                if (c == "G" || c == "M") m_pty.Read(6);
                if (c == "V")
                    m_pty.Write("V101");
                else if (c == "K" || c == "R")
                    m_pty.Write("K");
                else
                    m_pty.Write(c);
            }
        });
    }
    ~Peer() {
        m_stop = true;
        m_thread.join();
    }
    const std::string& SlavePath() const { return m_pty.SlavePath(); }

private:
    vez::test::PtyPeer m_pty;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

Peer& ThePeer() {
    static Peer peer;
    return peer;
}

void BM_RawExchange(benchmark::State& state) {
    int fd = open(ThePeer().SlavePath().c_str(), O_RDWR | O_NOCTTY);
    struct termios tio;
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
    const char cmd[] = "GT00001";
    for (auto _ : state) {
        if (write(fd, cmd, 7) != 7) state.SkipWithError("write failed");
        struct pollfd pfd = {fd, POLLIN, 0};
        poll(&pfd, 1, 1000);
        char reply;
        if (read(fd, &reply, 1) != 1 || reply != 'G') state.SkipWithError("no reply");
    }
    close(fd);
}

void BM_SxAOStep(benchmark::State& state) {
    std::string folder = std::string(getenv("HOME")) + "/dev";
    mkdir(folder.c_str(), 0755);
    symlink(ThePeer().SlavePath().c_str(), (folder + "/ttyUSB0").c_str());
    SetSerialDeviceFolder(folder);
    pAppConfig = new AppConfig("VEZGuidingV2", 1);
    pAppConfig->SetupCurrentProfile();
    pAppConfig->ProfileBranch.PutString("/stepguider/sxao/serialport", "ttyUSB0");
    StepGuiderSxAO unit;
    if (unit.Connect()) {
        state.SkipWithError("connect failed");
        return;
    }
    for (auto _ : state)
        if (unit.Step(RIGHT, 1)) state.SkipWithError("step failed");
    unit.Disconnect();
}

}  // namespace

BENCHMARK(BM_RawExchange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SxAOStep)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    return RunBenchmarksInTempHome(argc, argv);
}
