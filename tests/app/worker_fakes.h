// Fakes for the worker-thread and capture-loop tests: a camera and a mount
// that record what the workers ask of them (and can be held or made to
// fail), an owner whose event handler records the workers' events in order,
// and a clock that runs a hook once when its time passes a mark.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <wx/event.h>
#include <wx/thread.h>

#include "app/capture_loop.h"
#include "app/worker_thread.h"
#include "cameras/camera.h"
#include "core/usimage.h"
#include "core/vez_clock.h"
#include "core/vez_error.h"
#include "support/test_mount.h"
#include "support/wx_test_util.h"

namespace vez::test {

// A latch a fake holds a worker on until the test releases it.
class Gate {
public:
    void Close() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = false;
        m_entered = false;
    }
    void Open() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }
    void PassThrough() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_entered = true;
        m_cv.notify_all();
        m_cv.wait(lock, [this] { return m_open; });
    }
    bool Entered() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entered;
    }
    // Waits (really) until a worker stands at the closed gate.
    bool WaitEntered() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(5), [this] { return m_entered; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = true;
    bool m_entered = false;
};

class FakeCamera : public GuideCamera {
public:
    FakeCamera() {
        CameraName = "Fake";
        DeviceConnected = true;
    }
    bool CanCaptureInThread() override { return inThread; }
    using GuideCamera::CaptureFrame;
    bool CaptureFrame(int, usImage& img, const wxRect&, bool) override {
        captures++;
        onGuiThread = wxThread::IsMain();
        if (onCapture) onCapture();
        gate.PassThrough();
        if (img.Init(8, 8)) return true;
        for (int i = 0; i < img.NPixels; i++) img.Pixels[i] = 100;
        img.Pixels[3 + 3 * 8] = 5000;  // a hot pixel a median removes
        // Like most drivers, it leaves the exposure unset unless told otherwise.
        if (ownExposureMs > 0) img.ExposureMs = ownExposureMs;
        if (throws) throw ERROR_INFO("camera fault");
        return fail;
    }
    bool Connect() override { return false; }
    bool Disconnect() override { return false; }

    std::atomic<bool> inThread{true};
    std::atomic<int> ownExposureMs{0};
    std::atomic<bool> fail{false};
    std::atomic<bool> throws{false};
    std::atomic<int> captures{0};
    std::atomic<bool> onGuiThread{false};
    std::function<void()> onCapture;  // runs on the capturing thread
    Gate gate;
};

// A test mount whose guide moves run on a worker (or, with nonGui false, on
// the GUI thread), recorded in order by their vector's X.
class FakeMount : public TestMount {
public:
    explicit FakeMount(const wxString& prefix = "scope") : TestMount(prefix) { m_connected = true; }
    bool HasNonGuiMove() const override { return nonGui; }
    bool NeedsPrimaryThread() const override { return needsPrimary; }
    MOVE_RESULT MoveOffset(const GuidePoint& v, bool) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            served.push_back(v.X);
        }
        movedOnGuiThread = wxThread::IsMain();
        gate.PassThrough();
        if (throws) throw ERROR_INFO("mount fault");
        return result;
    }
    MOVE_RESULT CalibrationMove(GUIDE_DIRECTION, int amount) override {
        calibrationAmount = amount;
        return calibrationResult;
    }
    std::vector<double> Served() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return served;
    }

    bool nonGui = true;
    bool needsPrimary = false;
    std::atomic<bool> throws{false};
    std::atomic<bool> movedOnGuiThread{false};
    std::atomic<int> calibrationAmount{0};
    MOVE_RESULT result = MOVE_SUCCEEDED;
    MOVE_RESULT calibrationResult = MOVE_SUCCEEDED;
    Gate gate;

private:
    std::mutex m_mutex;
    std::vector<double> served;
};

// The workers' owner: records every event it receives, in order, and serves
// the GUI-thread requests. With a loop attached, the events go on to it.
class RecordingOwner : public wxEvtHandler, public WorkerThreadOwner {
public:
    struct Record {
        int id;
        int value;
        usImage* pImage;
        Mount* pMount;
    };

    RecordingOwner() {
        Bind(wxEVT_THREAD, &RecordingOwner::OnThread, this);
        Bind(GuiExposeRequestEvent, [](wxCommandEvent& e) {
            CaptureLoop::ServeGuiExposeRequest(static_cast<WorkerThread::ExposeArgs*>(e.GetClientData()));
        });
        Bind(GuiMoveRequestEvent, [](wxCommandEvent& e) {
            CaptureLoop::ServeGuiMoveRequest(static_cast<WorkerThread::MountMoveArgs*>(e.GetClientData()));
        });
    }
    ~RecordingOwner() override {
        for (Record& r : records)
            if (r.id == WorkerExposeCompleteId && !pLoop) delete r.pImage;
    }

    wxEvtHandler* WorkerEventHandler() override { return this; }
    int WorkerTimeLapseMs() override { return timeLapseMs; }
    int WorkerNoiseReductionMethod() override { return noiseMethod; }

    bool PumpUntilCount(size_t n, int timeoutMs = 3000) {
        return PumpUntil([&] { return records.size() >= n; }, timeoutMs);
    }
    size_t Count(int id) const {
        size_t n = 0;
        for (const Record& r : records) n += r.id == id;
        return n;
    }

    std::vector<Record> records;
    std::atomic<int> timeLapseMs{0};
    std::atomic<int> noiseMethod{0};
    CaptureLoop* pLoop = nullptr;

private:
    void OnThread(wxThreadEvent& e) {
        Record r{e.GetId(), e.GetInt(), nullptr, nullptr};
        if (e.GetId() == WorkerExposeCompleteId) r.pImage = e.GetPayload<usImage*>();
        if (e.GetId() == WorkerMoveCompleteId) r.pMount = e.GetPayload<Mount*>();
        records.push_back(r);
        if (!pLoop) return;
        if (e.GetId() == WorkerExposeCompleteId) pLoop->OnExposeComplete(r.pImage, r.value != 0);
        if (e.GetId() == WorkerMoveCompleteId) pLoop->OnMoveDone(r.pMount, r.value);
    }
};

// A manual clock that runs a hook once, on the sleeping thread, when its
// time reaches a mark.
class HookClock : public ManualClock {
public:
    void SleepMs(int ms) override {
        sleeps.push_back(ms);
        Advance(ms);
        if (hook && MonotonicMs() >= hookAtMs) {
            std::function<void()> fn;
            fn.swap(hook);
            fn();
        }
    }
    void At(int64_t ms, std::function<void()> fn) {
        hookAtMs = ms;
        hook = std::move(fn);
    }
    std::vector<int> sleeps;

private:
    int64_t hookAtMs = 0;
    std::function<void()> hook;
};

// A worker started for one test and terminated at its end.
class RunningWorker {
public:
    explicit RunningWorker(WorkerThreadOwner* owner) : m_thread(new WorkerThread(owner)) {
        m_thread->Create();
        m_thread->Run();
    }
    ~RunningWorker() {
        if (!m_thread) return;
        if (m_thread->IsAlive()) m_thread->QueueTerminate();
        m_thread->Wait();
        delete m_thread;
    }
    WorkerThread* operator->() { return m_thread; }
    WorkerThread* get() { return m_thread; }

private:
    WorkerThread* m_thread;
};

}  // namespace vez::test
