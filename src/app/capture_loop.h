// The capture loop of the main window: one exposure at a time on the primary
// worker, each frame handed to the guider and then to the controller, guide
// and calibration moves scheduled on the workers, looping, guiding, pausing
// and stopping, and starting and stopping the two workers.
//
// A plain class: the window forwards its commands and the workers' events to
// it, and supplies what the loop needs of the window through CaptureWindow
// and of the guider through CaptureGuider, so that tests drive the loop
// without a window. The flags and the guider belong to the GUI thread alone;
// the worker-thread lock guards the worker pointers while work is queued.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include "app/worker_thread.h"
#include "core/pause_type.h"

class usImage;

// What the loop asks of the guider.
class CaptureGuider {
public:
    virtual ~CaptureGuider() = default;
    // Takes ownership of a non-null frame; with stopping, ends calibration or guiding.
    virtual void UpdateGuideState(usImage* pImage, bool stopping) = 0;
    // A state from calibrating the primary mount through guiding.
    virtual bool InCalibrationOrGuiding() = 0;
    virtual void EndGuiding() = 0;
    // Redraws the guide image without a new frame.
    virtual void ClearImageDisplay() = 0;
    // Back to no state; full also forgets the star position.
    virtual void ResetState(bool full) = 0;
    virtual void RequestFullFrames() = 0;
    // The subframe of the next exposure; empty for a full frame.
    virtual wxRect SubframeRect() = 0;
    // The pause type in force, as last set.
    virtual int PauseType() = 0;
    // Sets the pause type; returns the previous one.
    virtual int SetPaused(int type) = 0;
    // A star is selected (or the guider is further on).
    virtual bool HasSelectedStar() = 0;
    // Calibrates what needs it, then guides.
    virtual void BeginGuidingSequence() = 0;
};

// What the loop asks of the main window.
class CaptureWindow {
public:
    virtual ~CaptureWindow() = default;
    virtual void RefreshControlStates() {}
    virtual void SetCaptureStatus(const wxString&, int) {}
    // The exposure choice in ms (fixed or automatic).
    virtual int ExposureDurationMs() { return 1000; }
    virtual void RestartAutoExposure() {}
    // The darks builder is taking frames: the loop starts no capture then.
    virtual bool DarksRunActive() { return false; }
    // Lets queued events run while the loop waits for a worker to end.
    virtual void ProcessPendingEvents();
};

// A guider that only keeps the latest frame: it stands in while no
// star-following guider is connected to the loop.
class FrameKeepingGuider : public CaptureGuider {
public:
    ~FrameKeepingGuider() override;
    void UpdateGuideState(usImage* pImage, bool stopping) override;
    bool InCalibrationOrGuiding() override { return false; }
    void EndGuiding() override {}
    void ClearImageDisplay() override {}
    void ResetState(bool) override {}
    void RequestFullFrames() override {}
    wxRect SubframeRect() override { return wxRect(); }
    int PauseType() override { return m_pauseType; }
    int SetPaused(int type) override;
    bool HasSelectedStar() override { return false; }
    void BeginGuidingSequence() override {}

    const usImage* LatestImage() const { return m_pImage; }
    int FramesTaken() const { return m_frames; }

private:
    usImage* m_pImage = nullptr;
    int m_pauseType = PAUSE_NONE;
    int m_frames = 0;
};

class CaptureLoop {
public:
    // captureActive is the window's public CaptureActive flag, which the loop keeps.
    CaptureLoop(CaptureWindow* pWindow, WorkerThreadOwner* pOwner, bool& captureActive);
    ~CaptureLoop();
    CaptureLoop(const CaptureLoop&) = delete;
    CaptureLoop& operator=(const CaptureLoop&) = delete;

    // Null restores the frame-keeping stand-in.
    void SetGuider(CaptureGuider* pGuider);
    CaptureGuider& Guider() { return *m_pGuider; }

    // Worker life. Start: true on failure. Stop: true when the thread had to be killed.
    bool StartWorkerThread(WorkerThread*& slot);
    bool StopWorkerThread(WorkerThread*& slot);
    bool StartWorkers();
    bool StopWorkers();
    WorkerThread*& PrimaryWorker() { return m_pPrimaryWorkerThread; }
    WorkerThread*& SecondaryWorker() { return m_pSecondaryWorkerThread; }

    // Capture control, GUI thread.
    void StartCapturing();
    void StopCapturing();
    void CompleteStop();
    bool BeginLooping();
    bool StartGuiding();
    void SetPaused(int type);
    int CurrentExposureDuration();
    // Turns the RA calibration after a meridian flip: the telescope mount's
    // (the secondary mount when one is set). True on error; false with no mount.
    static bool FlipRACal();

    // Scheduling; each takes the worker-thread lock.
    void ScheduleExposure(int ms, const wxRect& subframe);
    void SchedulePrimaryMove(Mount* pMount, const GuidePoint& vectorEndpoint, bool normalMove);
    void ScheduleSecondaryMove(Mount* pMount, const GuidePoint& vectorEndpoint, bool normalMove);
    void QueueCalibrationMove(Mount* pMount, int direction, int duration);

    // The workers' events, GUI thread.
    void OnExposeComplete(usImage* pImage, bool error);
    void OnMoveDone(Mount* pMount, int result);
    // The GUI-thread side of the hand-off; the semaphore is posted on every path.
    static void ServeGuiExposeRequest(WorkerThread::ExposeArgs* pArgs);
    static void ServeGuiMoveRequest(WorkerThread::MountMoveArgs* pArgs);

    bool ContinueCapturing() const { return m_continueCapturing; }
    bool ExposurePending() const { return m_exposurePending; }
    bool IsCaptureActive() const { return m_captureActive; }
    // Read by a worker for the guide-step record.
    int FrameCounter() const { return m_frameCounter.load(); }
    void SetFrameCounter(int frame) { m_frameCounter = frame; }
    int LoggedImageFrame() const { return m_loggedImageFrame; }
    void SetLoggedImageFrame(int frame) { m_loggedImageFrame = frame; }

private:
    void EndGuidingAndClearDisplay();
    void HandleCaptureError(usImage* pImage);

    CaptureWindow* m_pWindow;
    WorkerThreadOwner* m_pOwner;
    bool& m_captureActive;
    FrameKeepingGuider m_keeper;
    CaptureGuider* m_pGuider;

    bool m_continueCapturing = false;
    bool m_exposurePending = false;
    std::atomic<int> m_frameCounter{0};
    int m_loggedImageFrame = 0;

    std::recursive_mutex m_workerThreadLock;
    WorkerThread* m_pPrimaryWorkerThread = nullptr;
    WorkerThread* m_pSecondaryWorkerThread = nullptr;
};
