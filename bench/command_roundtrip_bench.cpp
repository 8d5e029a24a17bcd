// Round trip of the one-byte GETSTATUS command over loopback TCP to the
// command server of a real main window, idle and while it guides the
// simulator, against a minimal blocking TCP echo of one byte in the same run.
// Needs a display (run it under Xvfb).
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/socket.h>
#include <wx/stdpaths.h>

#include "app/myframe.h"
#include "loopback_bench.h"
#include "cameras/sim_params.h"
#include "core/calibration_data.h"
#include "core/configuration.h"
#include "core/vez_locale.h"
#include "dialogs/gear_dialog.h"
#include "guiding/guider.h"
#include "mount/mount.h"

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr int kTrips = 2000;
constexpr int kInstance = 62;  // ports of its own, away from the defaults

class BenchApp : public wxApp {
public:
    bool OnInit() override {
        wxInitAllImageHandlers();
        return true;
    }
};

// Round trips of one GETSTATUS byte, microseconds each.
std::vector<double> Trips(int fd, int count = kTrips) {
    std::vector<double> micros;
    const unsigned char command = 17;
    for (int i = 0; i < count; i++) {
        auto start = SteadyClock::now();
        unsigned char reply = 0;
        if (send(fd, &command, 1, MSG_NOSIGNAL) != 1 || recv(fd, &reply, 1, 0) != 1) break;
        micros.push_back(std::chrono::duration<double, std::micro>(SteadyClock::now() - start).count());
    }
    return micros;
}

void Pump(const std::atomic<bool>& done) {
    wxAppConsole* app = wxAppConsole::GetInstance();
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    while (!done) {
        app->ProcessPendingEvents();
        loop->DispatchTimeout(1);
        loop->ProcessIdle();
    }
}

template <class Pred>
bool PumpUntil(Pred pred, int timeoutMs) {
    const auto end = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    wxAppConsole* app = wxAppConsole::GetInstance();
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    while (!pred()) {
        if (SteadyClock::now() > end) return false;
        app->ProcessPendingEvents();
        loop->DispatchTimeout(5);
        loop->ProcessIdle();
    }
    return true;
}

// The main window answers on the GUI thread; the client runs in a thread.
void FrameTrips(benchmark::State& state, int count = kTrips) {
    for (auto _ : state) {
        std::atomic<bool> done{false};
        std::vector<double> samples;
        std::thread client([&] {
            int fd = ConnectLoopback(4299 + kInstance);
            if (fd >= 0) {
                samples = Trips(fd, count);
                close(fd);
            }
            done = true;
        });
        Pump(done);
        client.join();
        ReportTrips(state, samples);
    }
}

void BM_GetStatusIdle(benchmark::State& state) {
    FrameTrips(state);
}

// Connects the simulator with a ready calibration, selects a star and guides.
bool StartGuiding() {
    wxString error;
    if (!pFrame->pGearDialog || pFrame->pGearDialog->ConnectEverything(&error)) return false;
    CalibrationData cal;
    cal.xRate = cal.yRate = 0.01;
    cal.xAngle = 0.0;
    cal.yAngle = 1.5707963;
    pMount->SetCalibration(cal);
    if (!pFrame->SelectExposureDuration(500) || pFrame->BeginLooping()) return false;
    if (!PumpUntil([] { return pFrame->FrameCounter() >= 2; }, 10000)) return false;
    if (pFrame->pGuider->AutoSelect() || pFrame->StartGuiding()) return false;
    return PumpUntil([] { return pFrame->pGuider->IsGuidingState(); }, 20000);
}

void BM_GetStatusGuiding(benchmark::State& state) {
    if (!pFrame->pGuider->IsGuidingState() && !StartGuiding()) {
        state.SkipWithError("guiding did not start");
        return;
    }
    const int frames = pFrame->FrameCounter();
    // Long enough for several guide frames and their moves.
    FrameTrips(state, 40 * kTrips);
    // Frames guided while the trips ran, and whether guiding went on.
    state.counters["frames"] = pFrame->FrameCounter() - frames;
    state.counters["guiding"] = pFrame->pGuider->IsGuidingState() ? 1 : 0;
}

// The yardstick: a blocking echo of each byte on its own thread.
void BM_TcpEcho(benchmark::State& state) {
    RunEchoTrips(state, [](int fd) { return Trips(fd); });
}

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

// Registered in this order: the echo first, then idle, then guiding.
BENCHMARK(BM_TcpEcho)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetStatusIdle)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetStatusGuiding)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (!getenv("DISPLAY")) {
        fprintf(stderr, "no DISPLAY; run under a virtual display\n");
        return 1;
    }
    char tmpl[] = "/tmp/vez-bench-XXXXXX";
    const char* home = mkdtemp(tmpl);
    if (!home) return 1;
    setenv("HOME", home, 1);
    setenv("XDG_CONFIG_HOME", (std::string(home) + "/.config").c_str(), 1);
    setenv("NO_AT_BRIDGE", "1", 0);
    setenv("GDK_BACKEND", "x11", 0);
    setenv("GSETTINGS_BACKEND", "memory", 0);
    benchmark::Initialize(&argc, argv);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return 1;
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);
    vez::SetNumericLocaleC();
    wxSocketBase::Initialize();

    pAppConfig = new AppConfig("VEZGuidingV2", kInstance);
    pAppConfig->SetupCurrentProfile();
    pAppConfig->ProfileBranch.PutString("/camera/LastMenuChoice", "Simulator");
    pAppConfig->ProfileBranch.PutString("/scope/LastMenuChoice", "On-camera");
    SimCamParameters::Set(SimCamParameters());
    pFrame = new MyFrame(kInstance, nullptr);
    pFrame->Show(true);
    int rc = 0;
    {
        std::unique_ptr<wxEventLoopBase> loop(wxTheApp->GetTraits()->CreateEventLoop());
        wxEventLoopActivator activate(loop.get());
        PumpUntil([] { return pFrame->IsShownOnScreen(); }, 2000);
        if (!pFrame->SocketServer) {
            fprintf(stderr, "the command server did not start\n");
            rc = 1;
        } else {
            benchmark::RunSpecifiedBenchmarks();
        }
        pFrame->StopCapturing();
        PumpUntil([] { return !pFrame->CaptureActive; }, 5000);
        pFrame->Close(true);
        PumpUntil([] { return wxTopLevelWindows.IsEmpty(); }, 5000);
    }
    benchmark::Shutdown();
    wxTheApp->OnExit();
    wxEntryCleanup();
    std::string cmd = std::string("rm -rf ") + home;
    return system(cmd.c_str()) == 0 ? rc : 1;
}
