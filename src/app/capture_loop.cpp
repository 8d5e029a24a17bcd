/*
 * Runs the cycle of exposures and manages the two worker threads. StartCapturing queues an
 * exposure on the primary worker; OnExposeComplete hands the frame to the guider, steps the
 * controller and queues the next one. m_continueCapturing says whether to go on, m_captureActive
 * whether capture is still under way, and m_exposurePending keeps to one exposure at a time, so a
 * stop during an exposure finishes when its frame arrives. Moves are queued under the same
 * recursive lock that guards starting and stopping workers. The two Serve functions do a worker's
 * device call and wake it through a semaphore.
 */
#include "app/capture_loop.h"

#include <chrono>
#include <wx/app.h>
#include <wx/intl.h>
#include <wx/thread.h>
#include <wx/utils.h>

#include "app/capture_controller.h"
#include "cameras/camera.h"
#include "core/debuglog.h"
#include "core/event_server_interface.h"
#include "core/guidinglog.h"
#include "core/usimage.h"
#include "core/vez_assert.h"
#include "core/vez_error.h"

namespace {
// One round of waiting for a worker lasts up to a second, with a look at the thread every 5 ms.
const std::chrono::milliseconds kStopWait(1000);
const int kStopPollMs = 5;
}  // namespace

void CaptureWindow::ProcessPendingEvents() {
    if (wxAppConsole* app = wxAppConsole::GetInstance()) app->ProcessPendingEvents();
}

FrameKeepingGuider::~FrameKeepingGuider() {
    delete m_pImage;
}

// Takes ownership of the frame and keeps just the latest one; a null image changes neither the
// stored frame nor the count.
void FrameKeepingGuider::UpdateGuideState(usImage* pImage, bool) {
    if (!pImage) return;
    delete m_pImage;
    m_pImage = pImage;
    m_frames++;
}

int FrameKeepingGuider::SetPaused(int type) {
    int prev = m_pauseType;
    m_pauseType = type;
    return prev;
}

// The built-in frame keeper acts as the guider until SetGuider names another, so m_pGuider is
// never null and is used unchecked.
CaptureLoop::CaptureLoop(CaptureWindow* pWindow, WorkerThreadOwner* pOwner, bool& captureActive)
    : m_pWindow(pWindow), m_pOwner(pOwner), m_captureActive(captureActive), m_pGuider(&m_keeper) {
    m_captureActive = false;
}

CaptureLoop::~CaptureLoop() {
    // The workers end while the loop's members still exist, because waiting for them processes
    // events that may call back into the loop.
    StopWorkers();
}

void CaptureLoop::SetGuider(CaptureGuider* pGuider) {
    m_pGuider = pGuider ? pGuider : &m_keeper;
}

// ---- worker life

bool CaptureLoop::StartWorkerThread(WorkerThread*& slot) {
    std::lock_guard<std::recursive_mutex> lock(m_workerThreadLock);
    bool error = false;
    gDebugLog.LogLine("StartWorkerThread(0x%p) begins", static_cast<void*>(slot));
    // A running worker is kept, so calling this again does no harm and reports no error.
    if (!slot || !slot->IsRunning()) {
        if (slot) {
            // A joinable thread that ended still needs its wait before the object goes.
            slot->Wait();
            delete slot;
            slot = nullptr;
        }
        WorkerThread* thread = new WorkerThread(m_pOwner);
        try {
            if (thread->Create() != wxTHREAD_NO_ERROR) throw ERROR_INFO("Could not Create() the worker thread!");
            if (thread->Run() != wxTHREAD_NO_ERROR) throw ERROR_INFO("Could not Run() the worker thread!");
            // The slot is filled only once the thread runs; on a failure the new object is deleted
            // and the slot stays null.
            slot = thread;
        } catch (const VezError&) {
            delete thread;
            slot = nullptr;
            error = true;
        }
    }
    gDebugLog.LogLine("StartWorkerThread(0x%p) ends", static_cast<void*>(slot));
    return error;
}

bool CaptureLoop::StopWorkerThread(WorkerThread*& slot) {
    // The lock is held through the whole wait. Events processed meanwhile may call the scheduling
    // functions on this same thread, which is why the mutex is recursive.
    std::lock_guard<std::recursive_mutex> lock(m_workerThreadLock);
    bool killed = false;
    gDebugLog.LogLine("StopWorkerThread(0x%p) begins", static_cast<void*>(slot));
    if (slot && slot->IsAlive()) {
        slot->QueueTerminate();
        // A thread ends in real time: these waits read the real clock, so an
        // injected clock can never make a shut-down kill a worker.
        auto waitRound = [&](bool untilKillable) {
            const auto start = std::chrono::steady_clock::now();
            while (slot->IsAlive() && std::chrono::steady_clock::now() - start < kStopWait) {
                if (untilKillable && slot->IsKillable()) break;
                // A worker may be waiting for the GUI thread to serve an exposure or a move;
                // without processing events here, it could not finish.
                m_pWindow->ProcessPendingEvents();
                wxMilliSleep(kStopPollMs);
            }
        };
        // The first round gives the thread its full second to end by itself, even if it could
        // already be killed.
        waitRound(false);
        // A thread that must not be killed is waited for without limit; a round ends early as soon
        // as the thread becomes killable.
        while (slot->IsAlive() && !slot->IsKillable()) {
            gDebugLog.LogLine("Worker thread 0x%p is not killable, waiting...", static_cast<void*>(slot));
            waitRound(true);
        }
        if (slot->IsAlive()) {
            // The last resort: a driver never came back from a device call.
            gDebugLog.LogLine("StopWorkerThread(0x%p) thread did not terminate, force kill", static_cast<void*>(slot));
            slot->Kill();
            killed = true;
        } else {
            wxThread::ExitCode code = slot->Wait();
            gDebugLog.LogLine("StopWorkerThread() threadExitCode=%d",
                              static_cast<int>(reinterpret_cast<wxUIntPtr>(code)));
        }
    } else if (slot) {
        // Ended on its own: collect it.
        slot->Wait();
    }
    gDebugLog.LogLine("StopWorkerThread(0x%p) ends", static_cast<void*>(slot));
    delete slot;
    slot = nullptr;
    return killed;
}

bool CaptureLoop::StartWorkers() {
    bool error = StartWorkerThread(m_pPrimaryWorkerThread);
    // The call stands before the ||, so the second worker is started even when the first one
    // failed.
    error = StartWorkerThread(m_pSecondaryWorkerThread) || error;
    return error;
}

bool CaptureLoop::StopWorkers() {
    bool killed = StopWorkerThread(m_pPrimaryWorkerThread);
    // Likewise, the second worker is stopped even when the first had to be killed.
    killed = StopWorkerThread(m_pSecondaryWorkerThread) || killed;
    return killed;
}

// ---- capture control

void CaptureLoop::StartCapturing() {
    gDebugLog.LogLine("StartCapturing CaptureActive=%d continueCapturing=%d exposurePending=%d", m_captureActive,
                      m_continueCapturing, m_exposurePending);
    if (m_captureActive) return;
    if (m_pWindow->DarksRunActive()) {
        gDebugLog.LogLine("StartCapturing refused: dark frames are being taken");
        return;
    }
    m_continueCapturing = true;
    m_captureActive = true;
    // Counting restarts with each run, so the first good frame is number 1.
    m_frameCounter = 0;
    m_loggedImageFrame = 0;
    m_pWindow->RefreshControlStates();
    m_pWindow->SetCaptureStatus(wxEmptyString, 0);
    // If an exposure is still out, its completion queues the next one; queueing here as well would
    // break the rule of one pending exposure.
    if (m_exposurePending) return;
    if (pCamera) pCamera->PrepareCapture();
    ScheduleExposure(CurrentExposureDuration(), m_pGuider->SubframeRect());
}

void CaptureLoop::StopCapturing() {
    gDebugLog.LogLine("StopCapturing CaptureActive=%d continueCapturing=%d exposurePending=%d", m_captureActive,
                      m_continueCapturing, m_exposurePending);
    // Tests the wish to go on rather than m_captureActive, so a second stop request while the
    // first awaits its frame does nothing.
    if (!m_continueCapturing) return;
    m_pWindow->SetCaptureStatus(_("Waiting for devices..."), 0);
    m_continueCapturing = false;
    if (m_exposurePending) {
        // This only signals the worker. m_captureActive stays true until OnExposeComplete receives
        // the frame and finishes the stop.
        if (m_pPrimaryWorkerThread) m_pPrimaryWorkerThread->RequestStop();
        return;
    }
    // Must be cleared before CompleteStop, which asserts it.
    m_captureActive = false;
    EndGuidingAndClearDisplay();
    CompleteStop();
}

void CaptureLoop::CompleteStop() {
    VEZ_ASSERT(!m_captureActive);
    m_pGuider->RequestFullFrames();
    m_pWindow->RestartAutoExposure();
    m_pWindow->RefreshControlStates();
    m_pWindow->SetCaptureStatus(_("Stopped."), 0);
    TheCaptureController().CancelOperation("Stopped capturing");
}

bool CaptureLoop::BeginLooping() {
    bool error = false;
    try {
        if (!pCamera || !pCamera->DeviceConnected) throw ERROR_INFO("Camera not connected");
        if (m_pWindow->DarksRunActive()) throw ERROR_INFO("cannot start looping while dark frames are being taken");
        if (m_captureActive) {
            // From guiding or calibration this drops back to plain looping: guiding ends, and
            // StartCapturing then returns at once because the frames are still coming. Plain
            // looping that is already on counts as an error.
            if (m_pGuider->InCalibrationOrGuiding())
                m_pGuider->EndGuiding();
            else
                throw ERROR_INFO("cannot start looping when capture active");
        }
        StartCapturing();
    } catch (const VezError&) {
        error = true;
    }
    return error;
}

// Returns true when guiding is refused. The checks come before BeginGuidingSequence, so a refusal
// leaves the guider untouched.
bool CaptureLoop::StartGuiding() {
    if (!pMount || !pMount->IsConnected()) return true;
    if (!pCamera || !pCamera->DeviceConnected) return true;
    if (!m_pGuider->HasSelectedStar()) return true;
    if (m_pWindow->DarksRunActive()) {
        gDebugLog.LogLine("StartGuiding refused: dark frames are being taken");
        return true;
    }
    m_pGuider->BeginGuidingSequence();
    // Does nothing when looping is already on; the running exposures then feed the guiding.
    StartCapturing();
    m_pWindow->RefreshControlStates();
    return false;
}

void CaptureLoop::SetPaused(int type) {
    const bool isPaused = m_pGuider->PauseType() != PAUSE_NONE;
    gDebugLog.LogLine("SetPaused type=%d isPaused=%d exposurePending=%d", type, isPaused, m_exposurePending);
    // Only a change between paused and running has an effect; asking for another kind of pause
    // while paused changes nothing.
    if (type != PAUSE_NONE && !isPaused) {
        m_pGuider->SetPaused(type);
        m_pWindow->SetCaptureStatus(_("Paused"), 0);
        gGuidingLog.LogServerCommand(nullptr, "PAUSE");
        EvtServer().EmitPaused();
    } else if (type == PAUSE_NONE && isPaused) {
        m_pGuider->SetPaused(PAUSE_NONE);
        if (pMount) {
            gDebugLog.LogLine("un-pause: clearing mount guide algorithm history");
            // Star offsets from before the pause would otherwise shape the first corrections after
            // it.
            pMount->ResetAlgorithmHistory();
        }
        // During a full pause OnExposeComplete queues nothing, so the loop may have run dry and
        // needs a new exposure. If one is still out, its completion carries the loop on.
        if (m_continueCapturing && !m_exposurePending)
            ScheduleExposure(CurrentExposureDuration(), m_pGuider->SubframeRect());
        m_pWindow->SetCaptureStatus(_("Resumed"), 0);
        gGuidingLog.LogServerCommand(nullptr, "RESUME");
        EvtServer().EmitResumed();
    }
}

int CaptureLoop::CurrentExposureDuration() {
    return pCamera && pCamera->DeviceConnected ? m_pWindow->ExposureDurationMs() : 0;
}

bool CaptureLoop::FlipRACal() {
    // When there is a secondary mount, its calibration is the one flipped.
    Mount* mount = pSecondaryMount ? pSecondaryMount : pMount;
    if (!mount) return false;
    bool result = mount->FlipCalibration();
    // FlipCalibration returns true on failure, so the clients hear only of a flip that worked.
    if (!result) EvtServer().EmitCalibrationDataFlipped(mount);
    return result;
}

// ---- scheduling

void CaptureLoop::ScheduleExposure(int ms, const wxRect& subframe) {
    gDebugLog.LogLine("ScheduleExposure(%d) exposurePending=%d", ms, m_exposurePending);
    VEZ_ASSERT(wxThread::IsMain());
    VEZ_ASSERT(!m_exposurePending);
    m_exposurePending = true;
    std::lock_guard<std::recursive_mutex> lock(m_workerThreadLock);
    VEZ_ASSERT(m_pPrimaryWorkerThread);
    if (!m_pPrimaryWorkerThread) {
        // No worker to serve it: the exposure fails at once, so the loop winds down.
        m_exposurePending = false;
        return;
    }
    // The new image leaves the loop's hands here; OnExposeComplete later passes the delivered
    // image to the guider or deletes it.
    m_pPrimaryWorkerThread->QueueExposure(new usImage, ms, subframe);
}

void CaptureLoop::SchedulePrimaryMove(Mount* pMount, const GuidePoint& vectorEndpoint, bool normalMove) {
    std::lock_guard<std::recursive_mutex> lock(m_workerThreadLock);
    gDebugLog.LogLine("SchedulePrimaryMove(%p, x=%.2f, y=%.2f, normal=%d)", static_cast<void*>(pMount),
                      vectorEndpoint.X, vectorEndpoint.Y, normalMove);
    VEZ_ASSERT(pMount);
    VEZ_ASSERT(m_pPrimaryWorkerThread);
    if (!pMount || !m_pPrimaryWorkerThread) return;
    // Counted before queueing, so the mount already reads as busy when OnMoveDone takes the
    // request off again. The check above comes first, since a request without a worker would never
    // be taken off.
    pMount->AddPendingRequest();
    m_pPrimaryWorkerThread->QueueMove(pMount, vectorEndpoint, normalMove);
}

void CaptureLoop::ScheduleSecondaryMove(Mount* pMount, const GuidePoint& vectorEndpoint, bool normalMove) {
    std::lock_guard<std::recursive_mutex> lock(m_workerThreadLock);
    gDebugLog.LogLine("ScheduleSecondaryMove(%p, x=%.2f, y=%.2f, normal=%d)", static_cast<void*>(pMount),
                      vectorEndpoint.X, vectorEndpoint.Y, normalMove);
    VEZ_ASSERT(pMount);
    if (!pMount) return;
    // Handed over before anything is counted, because SchedulePrimaryMove counts the request
    // itself. It also takes the lock a second time on this thread.
    if (pMount->NeedsPrimaryThread()) {
        SchedulePrimaryMove(pMount, vectorEndpoint, normalMove);
        return;
    }
    VEZ_ASSERT(m_pSecondaryWorkerThread);
    if (!m_pSecondaryWorkerThread) return;
    pMount->AddPendingRequest();
    m_pSecondaryWorkerThread->QueueMove(pMount, vectorEndpoint, normalMove);
}

// Goes to the primary worker whichever mount it is for, unlike ScheduleSecondaryMove, which
// chooses by the mount's need.
void CaptureLoop::QueueCalibrationMove(Mount* pMount, int direction, int duration) {
    std::lock_guard<std::recursive_mutex> lock(m_workerThreadLock);
    VEZ_ASSERT(pMount);
    VEZ_ASSERT(m_pPrimaryWorkerThread);
    if (!pMount || !m_pPrimaryWorkerThread) return;
    pMount->AddPendingRequest();
    m_pPrimaryWorkerThread->QueueCalibrationMove(pMount, direction, duration);
}

// ---- events

void CaptureLoop::EndGuidingAndClearDisplay() {
    // Asked before EndGuiding, since the answer decides whether the display is cleared too.
    if (m_pGuider->InCalibrationOrGuiding()) {
        m_pGuider->EndGuiding();
        m_pGuider->ClearImageDisplay();
        return;
    }
    // Looping ends: the guider tells the clients, as it does when the last
    // frame is delivered. Each way the loop ends calls this exactly once.
    m_pGuider->EndGuiding();
}

void CaptureLoop::OnExposeComplete(usImage* pImage, bool error) {
    try {
        gDebugLog.LogLine("Processing an image");
        // Cleared first, because both ScheduleExposure and StopCapturing act on this flag further
        // down.
        m_exposurePending = false;

        // A frame that arrives during a full pause is dropped: it is not counted and reaches
        // neither the guider nor the controller.
        if (m_pGuider->PauseType() == PAUSE_FULL) {
            delete pImage;
            if (m_continueCapturing) {
                gDebugLog.LogLine("guider is paused, ignoring frame, not scheduling exposure");
                return;
            }
            // A stop asked for while paused: nothing else would finish it.
            gDebugLog.LogLine("guider is paused, ignoring frame, completing the stop");
            m_captureActive = false;
            EndGuidingAndClearDisplay();
            CompleteStop();
            return;
        }

        if (error) {
            // Ends by throwing, which the catch below absorbs after refreshing the controls.
            HandleCaptureError(pImage);
            return;
        }

        m_frameCounter++;
        // The guider takes the image over, so it is not deleted or used after this. The second
        // argument tells it that a stop is waiting for this frame.
        m_pGuider->UpdateGuideState(pImage, !m_continueCapturing);
        TheCaptureController().Step();
        gDebugLog.LogLine("OnExposeCompete: CaptureActive=%d m_continueCapturing=%d", m_captureActive,
                          m_continueCapturing);
        // A stop requested while the frame was out takes effect here: m_continueCapturing is
        // false, so no exposure is queued and CompleteStop runs.
        m_captureActive = m_continueCapturing;
        if (m_captureActive)
            ScheduleExposure(CurrentExposureDuration(), m_pGuider->SubframeRect());
        else
            CompleteStop();
    } catch (const VezError&) {
        m_pWindow->RefreshControlStates();
    }
}

void CaptureLoop::HandleCaptureError(usImage* pImage) {
    delete pImage;
    // The controller learns the reason first, so clients see it rather than
    // the plain stop that follows.
    TheCaptureController().CancelOperation("Error reported capturing image");
    if (m_continueCapturing) {
        // No exposure is pending now, so the stop ends guiding or looping.
        StopCapturing();
    } else {
        // The stop was asked for earlier and waited for this frame.
        EndGuidingAndClearDisplay();
    }
    m_pGuider->ResetState(false);
    // After either branch m_continueCapturing is false, so capture counts as ended.
    m_captureActive = m_continueCapturing;
    m_pWindow->RefreshControlStates();
    m_pWindow->SetCaptureStatus(_("Stopped."), 0);
    gDebugLog.Append("OnExposeComplete(): Capture Error reported\n");
    // Status field 2 is emptied only if the failure left the camera disconnected.
    if (pCamera && !pCamera->DeviceConnected) m_pWindow->SetCaptureStatus(wxEmptyString, 2);
    throw ERROR_INFO("Error reported capturing image");
}

void CaptureLoop::OnMoveDone(Mount* pMount, int result) {
    try {
        VEZ_ASSERT(pMount && pMount->IsBusy());
        // The request comes off whatever the result, so a failed move does not leave the mount
        // busy.
        if (pMount) pMount->RemovePendingRequest();
        // Only this result ends guiding; after other failures the loop carries on with the next
        // frame.
        if (result == Mount::MOVE_FAILED_STOP_GUIDING) {
            gDebugLog.LogLine("mount move error indicates guiding should stop");
            m_pGuider->EndGuiding();
        }
        if (result != Mount::MOVE_SUCCEEDED) throw ERROR_INFO("Error reported moving");
    } catch (const VezError&) {
    }
}

void CaptureLoop::ServeGuiExposeRequest(WorkerThread::ExposeArgs* pArgs) {
    if (!pArgs) return;
    GuideCamera* camera = pCamera;
    try {
        // A missing camera or image counts as an error without trying a capture.
        // CaptureWithExposure itself returns true on failure.
        pArgs->error = !camera || !pArgs->pImage ||
                       camera->CaptureWithExposure(pArgs->exposureDuration, *pArgs->pImage, pArgs->subframe, true);
    } catch (const VezError&) {
        pArgs->error = true;
    }
    // Reached after an exception too, or the waiting worker would stay blocked. The result is
    // stored first, because the worker may go on as soon as this is posted.
    if (pArgs->pSemaphore) pArgs->pSemaphore->Post();
}

void CaptureLoop::ServeGuiMoveRequest(WorkerThread::MountMoveArgs* pArgs) {
    if (!pArgs) return;
    gDebugLog.LogLine("OnRequestMountMove() begins");
    Mount* mount = pArgs->pMount;
    // Failure is the starting value, so the worker finds a defined result whichever way the
    // attempt ends.
    pArgs->moveResult = Mount::MOVE_FAILED;
    try {
        if (!mount)
            throw ERROR_INFO("No mount to move");
        else if (pArgs->calibrationMove)
            pArgs->moveResult = mount->CalibrationMove(static_cast<GUIDE_DIRECTION>(pArgs->direction), pArgs->duration);
        else
            pArgs->moveResult = mount->MoveOffset(pArgs->vectorEndpoint, pArgs->normalMove);
    } catch (const VezError&) {
        pArgs->moveResult = Mount::MOVE_FAILED;
    }
    // Posted only after the result is set and also when the move failed, since the worker may be
    // waiting for it.
    if (pArgs->pSemaphore) pArgs->pSemaphore->Post();
    gDebugLog.LogLine("OnRequestMountMove() ends");
}
