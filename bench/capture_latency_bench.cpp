// Frame-to-pulse latency of the capture loop: from the primary worker's
// exposure-complete event to the guide pulse reaching the mount driver, over
// 200 frames, with the simulator's frames and with tiny frames (the capture_
// figures start at the end of the capture and add the worker's frame
// statistics). The yardstick in the same run is the round
// trip of an empty thread event from a worker to the GUI thread and back.
//
// The guider here turns each frame into one guide move, so the figures are
// the loop's own cost: event dispatch, the scheduling, the worker's wake-up
// and the mount's MoveOffset; once more with the star search of each frame
// before the move.
//
// With a display, the simulator run is taken again with the history graph
// and the target view receiving every step, once shown (each step repaints
// them) and once hidden.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/stdpaths.h>

#include "app/capture_loop.h"
#include "app/graph.h"
#include "app/target.h"
#include "app/worker_thread.h"
#include "cameras/cam_simulator.h"
#include "cameras/sim_params.h"
#include "core/app_services.h"
#include "core/configuration.h"
#include "core/usimage.h"
#include "guiding/star.h"
#include "mount/mount_services.h"
#include "../tests/support/test_mount.h"
#include "bench_home.h"

namespace {

using SteadyClock = std::chrono::steady_clock;
const int kFrames = 200;

double Micros(SteadyClock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

struct Figures {
    double median = 0;
    double p99 = 0;
};

Figures Summarise(std::vector<double> samples) {
    Figures f;
    if (samples.empty()) return f;
    std::sort(samples.begin(), samples.end());
    f.median = samples[samples.size() / 2];
    f.p99 = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
    return f;
}

// Runs the console event loop until done() holds.
template <class Pred>
void Pump(Pred done) {
    wxAppConsole* app = wxAppConsole::GetInstance();
    std::unique_ptr<wxEventLoopBase> loop(app->GetTraits()->CreateEventLoop());
    wxEventLoopActivator activate(loop.get());
    while (!done()) {
        app->ProcessPendingEvents();
        if (done()) break;
        loop->DispatchTimeout(100);
    }
}

std::atomic<int64_t> g_captureEndNs{0};
std::atomic<int64_t> g_eventPostNs{0};

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now().time_since_epoch()).count();
}

// The simulator camera, or tiny frames; both stamp the end of the capture.
class StampingCamera : public Camera_SimClass {
public:
    explicit StampingCamera(bool tiny) : m_tiny(tiny) {}
    bool CaptureFrame(int durationMs, usImage& img, const wxRect& subframe, bool recon) override {
        bool error;
        if (m_tiny) {
            error = img.Init(8, 8);
            if (!error) img.ZeroPixels();
        } else {
            error = Camera_SimClass::CaptureFrame(durationMs, img, subframe, recon);
        }
        g_captureEndNs = NowNs();
        return error;
    }

private:
    bool m_tiny;
};

// A calibrated mount whose driver notes when each pulse arrives.
class StampingMount : public vez::test::TestMount {
public:
    StampingMount() {
        m_connected = true;
        CalibrationData cal;
        cal.xRate = cal.yRate = 0.01;
        cal.xAngle = 0.0;
        cal.yAngle = 1.5707963;
        SetCalibration(cal);
    }
    MOVE_RESULT Move(GUIDE_DIRECTION, int amount, bool, MoveOutcome* pOutcome) override {
        if (!m_stamped) {
            std::lock_guard<std::mutex> lock(m_mutex);
            const int64_t now = NowNs();
            m_latencies.push_back((now - g_eventPostNs.load()) / 1000.0);
            m_fromCapture.push_back((now - g_captureEndNs.load()) / 1000.0);
            m_count = static_cast<int>(m_latencies.size());
            m_stamped = true;
        }
        pOutcome->amountMoved = amount;
        pOutcome->limited = false;
        return MOVE_SUCCEEDED;
    }
    MOVE_RESULT MoveOffset(const GuidePoint& v, bool normal) override {
        m_stamped = false;
        return Mount::MoveOffset(v, normal);
    }
    bool HasNonGuiMove() const override { return true; }

    int Count() const { return m_count.load(); }
    // From the exposure-complete event, and from the end of the capture
    // (adding the worker's frame statistics).
    std::vector<double> Latencies() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_latencies;
    }
    std::vector<double> FromCapture() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_fromCapture;
    }

private:
    bool m_stamped = true;
    std::mutex m_mutex;
    std::vector<double> m_latencies;
    std::vector<double> m_fromCapture;
    std::atomic<int> m_count{0};
};

// Every frame becomes one guide move; with the star search, the frame's star
// is found first, as guiding does (chosen in the whole first frame, then
// measured in its search region around the last position).
class MovingGuider : public FrameKeepingGuider {
public:
    CaptureLoop* pLoop = nullptr;
    Mount* pMount = nullptr;
    bool search = false;
    void UpdateGuideState(usImage* pImage, bool stopping) override {
        FrameKeepingGuider::UpdateGuideState(pImage, stopping);
        if (stopping) return;
        if (search) {
            if (!m_star.IsValid())
                m_star.AutoFind(*pImage, 0, 15);
            else
                m_star.Find(pImage, 15, Star::FIND_MODE_CENTROID);
        }
        pLoop->SchedulePrimaryMove(pMount, GuidePoint(0.8, -0.6), true);
    }

private:
    Star m_star;
};

class ZeroExposureWindow : public CaptureWindow {
public:
    int ExposureDurationMs() override { return 0; }
};

class Owner : public wxEvtHandler, public WorkerThreadOwner {
public:
    explicit Owner(CaptureLoop*& loop) : m_loop(loop) {
        Bind(wxEVT_THREAD, [this](wxThreadEvent& e) {
            if (e.GetId() == WorkerExposeCompleteId) m_loop->OnExposeComplete(e.GetPayload<usImage*>(), e.GetInt());
            if (e.GetId() == WorkerMoveCompleteId) m_loop->OnMoveDone(e.GetPayload<Mount*>(), e.GetInt());
        });
    }
    // Called on the worker as it posts: the moment of the exposure-complete event.
    void QueueEvent(wxEvent* event) override {
        if (event->GetEventType() == wxEVT_THREAD && event->GetId() == WorkerExposeCompleteId) g_eventPostNs = NowNs();
        wxEvtHandler::QueueEvent(event);
    }
    wxEvtHandler* WorkerEventHandler() override { return this; }
    int WorkerTimeLapseMs() override { return 0; }
    int WorkerNoiseReductionMethod() override { return 0; }

private:
    CaptureLoop*& m_loop;
};

// The display panes a step reaches on the GUI thread, in a shown frame.
class PaneHost : public AppServices, public MountServices {
public:
    explicit PaneHost(bool shown) {
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "panes", wxDefaultPosition, wxSize(1000, 700));
        m_pGraph = new GraphLogWindow(m_pFrame);
        m_pTarget = new TargetWindow(m_pFrame);
        wxBoxSizer* sizer = new wxBoxSizer(wxHORIZONTAL);
        sizer->Add(m_pGraph, wxSizerFlags(2).Expand());
        sizer->Add(m_pTarget, wxSizerFlags(1).Expand());
        m_pFrame->SetSizer(sizer);
        m_pFrame->Show();
        m_pFrame->Layout();
        m_pGraph->SetShown(shown);
        m_pTarget->SetShown(shown);
        m_pPrevApp = RegisterServices(this);
        m_pPrevMount = RegisterMountServices(this);
    }
    ~PaneHost() override {
        RegisterServices(m_pPrevApp);
        RegisterMountServices(m_pPrevMount);
        m_pFrame->Destroy();
    }
    bool QueueOnGuiThread(std::function<void()> fn) override {
        wxTheApp->CallAfter(fn);
        return true;
    }
    void GraphAddGuideStep(const GuideStepInfo& step) override { m_pGraph->AddGuideStep(step); }
    void TargetAddGuideStep(const GuideStepInfo& step) override { m_pTarget->AddGuideStep(step); }

private:
    wxFrame* m_pFrame;
    GraphLogWindow* m_pGraph;
    TargetWindow* m_pTarget;
    AppServices* m_pPrevApp;
    MountServices* m_pPrevMount;
};

void RunLoop(benchmark::State& state, bool tiny, int panes = -1, bool search = false) {
    for (auto _ : state) {
        std::unique_ptr<AppConfig> config;
        std::unique_ptr<PaneHost> host;
        if (panes >= 0) {
            config = std::make_unique<AppConfig>("VEZGuidingV2", 1);
            pAppConfig = config.get();
            host = std::make_unique<PaneHost>(panes == 1);
        }
        SimCamParameters::Set(SimCamParameters());
        StampingCamera camera(tiny);
        camera.Connect();
        pCamera = &camera;
        StampingMount mount;
        pMount = &mount;
        CaptureLoop* loopPtr = nullptr;
        Owner owner(loopPtr);
        ZeroExposureWindow window;
        bool captureActive = false;
        CaptureLoop loop(&window, &owner, captureActive);
        loopPtr = &loop;
        MovingGuider guider;
        guider.pLoop = &loop;
        guider.pMount = &mount;
        guider.search = search;
        loop.SetGuider(&guider);
        loop.StartWorkers();
        loop.StartCapturing();
        Pump([&] { return mount.Count() >= kFrames; });
        loop.StopCapturing();
        Pump([&] { return !captureActive && !mount.IsBusy(); });
        loop.StopWorkers();
        pCamera = nullptr;
        pMount = nullptr;
        std::vector<double> latencies = mount.Latencies();
        Figures f = Summarise(latencies);
        state.counters["median_us"] = f.median;
        state.counters["p99_us"] = f.p99;
        state.counters["frames"] = static_cast<double>(latencies.size());
        Figures c = Summarise(mount.FromCapture());
        state.counters["capture_median_us"] = c.median;
        state.counters["capture_p99_us"] = c.p99;
        host.reset();
        pAppConfig = nullptr;
    }
}

void BM_FrameToPulseSimulator(benchmark::State& state) {
    RunLoop(state, false);
}
BENCHMARK(BM_FrameToPulseSimulator)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FrameToPulseStarSearch(benchmark::State& state) {
    RunLoop(state, false, -1, true);
}
BENCHMARK(BM_FrameToPulseStarSearch)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FrameToPulseTinyFrame(benchmark::State& state) {
    RunLoop(state, true);
}
BENCHMARK(BM_FrameToPulseTinyFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

// The floor: a worker queues an empty thread event to the GUI thread, whose
// handler releases the worker again.
void BM_ThreadEventRoundTrip(benchmark::State& state) {
    for (auto _ : state) {
        wxEvtHandler handler;
        wxSemaphore back(0);
        handler.Bind(wxEVT_THREAD, [&](wxThreadEvent&) { back.Post(); });
        std::vector<double> trips;
        std::atomic<bool> done{false};
        std::thread worker([&] {
            for (int i = 0; i < kFrames; i++) {
                auto start = SteadyClock::now();
                wxQueueEvent(&handler, new wxThreadEvent(wxEVT_THREAD, 1));
                back.Wait();
                trips.push_back(Micros(SteadyClock::now() - start));
            }
            done = true;
        });
        Pump([&] { return done.load(); });
        worker.join();
        Figures f = Summarise(trips);
        state.counters["median_us"] = f.median;
        state.counters["p99_us"] = f.p99;
        state.counters["frames"] = static_cast<double>(trips.size());
    }
}
BENCHMARK(BM_ThreadEventRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

class BenchApp : public wxApp {};
wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv) {
    const char* display = getenv("DISPLAY");
    if (!display || !*display) {
        // No display: the toolkit's console application, no pane runs.
        wxApp::SetInitializerFunction(nullptr);
        return RunBenchmarksInTempHome(argc, argv);
    }
    setenv("NO_AT_BRIDGE", "1", 0);
    setenv("GDK_BACKEND", "x11", 0);
    benchmark::RegisterBenchmark("BM_FrameToPulseSimulatorPanesShown",
                                 [](benchmark::State& s) { RunLoop(s, false, 1); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_FrameToPulseSimulatorPanesHidden",
                                 [](benchmark::State& s) { RunLoop(s, false, 0); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    return RunBenchmarksInTempHome(argc, argv);
}
