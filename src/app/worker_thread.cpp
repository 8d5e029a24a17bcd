/*
 * Serves exposures and mount moves on a joinable thread and sends each result to the GUI thread as
 * an event. The Queue methods fill in a request, put it on a high or low priority queue and post
 * one token to a wake-up queue; Entry takes a token, then one request, trying the high queue
 * first. Work that a camera or mount cannot do on this thread goes through HandToGuiThread, which
 * blocks until the GUI thread answers. Stop and terminate are bits in a shared mask that
 * InterruptibleSleep polls.
 */
#include "app/worker_thread.h"

#include <algorithm>
#include <memory>

#include "cameras/camera.h"
#include "com/com.h"
#include "core/debuglog.h"
#include "core/usimage.h"
#include "core/vez_assert.h"
#include "core/vez_clock.h"
#include "core/vez_error.h"
#include "core/image_math.h"

namespace {
// Set by Entry and null on other threads, so the static functions can find the worker they run on
// without being passed one.
thread_local WorkerThread* t_currentWorker = nullptr;
// The longest sleep between two looks at the interrupt bits, which bounds how late a stop is
// noticed.
const int kSliceMs = 100;
}  // namespace

WorkerThread::WorkerThread(WorkerThreadOwner* pFrame) : wxThread(wxTHREAD_JOINABLE), m_pFrame(pFrame) {
    gDebugLog.LogLine("WorkerThread constructor called");
}

WorkerThread::~WorkerThread() {
    gDebugLog.LogLine("WorkerThread destructor called");
}

// A request carries both exposure and move arguments, and each Queue method fills only its own
// part, so the other part needs defined values.
WorkerThread::WORKER_THREAD_REQUEST WorkerThread::EmptyRequest() {
    WORKER_THREAD_REQUEST r{};
    r.request = REQUEST_NONE;
    r.args.pImage = nullptr;
    r.args.exposureDuration = 0;
    r.args.subframe = wxRect(0, 0, 0, 0);
    r.args.error = false;
    r.args.pSemaphore = nullptr;
    r.move.pMount = nullptr;
    r.move.duration = 0;
    r.move.direction = 0;
    r.move.calibrationMove = false;
    r.move.normalMove = false;
    r.move.moveResult = Mount::MOVE_SUCCEEDED;
    r.move.vectorEndpoint = GuidePoint();
    r.move.pSemaphore = nullptr;
    return r;
}

void WorkerThread::PostRequest(const WORKER_THREAD_REQUEST& request) {
    wxMessageQueueError queueError;
    // Moves and terminate overtake waiting exposures. If an exposure and then a move are queued
    // while the worker is busy, the next token serves the move and the one after it the exposure.
    if (request.request == REQUEST_EXPOSE)
        queueError = m_lowPriorityQueue.Post(request);
    else
        queueError = m_highPriorityQueue.Post(request);
    VEZ_ASSERT(queueError == wxMSGQUEUE_NO_ERROR);
    // The token follows the request, so a woken worker finds something to take. One token for each
    // request keeps the counts equal, which the assertion in Entry relies on.
    queueError = m_wakeupQueue.Post(true);
    VEZ_ASSERT(queueError == wxMSGQUEUE_NO_ERROR);
}

void WorkerThread::QueueExposure(usImage* pImage, int exposureDuration, const wxRect& subframe) {
    // Withdraws an earlier RequestStop, which would otherwise cut short the wait before this
    // exposure. A pending terminate bit stays set.
    m_interruptRequested &= ~StopInterrupt;
    gDebugLog.LogLine("Enqueuing Expose request");
    WORKER_THREAD_REQUEST r = EmptyRequest();
    r.request = REQUEST_EXPOSE;
    // Only the pointer is queued, so the image must stay alive until the completion event hands it
    // back.
    r.args.pImage = pImage;
    r.args.exposureDuration = exposureDuration;
    r.args.subframe = subframe;
    PostRequest(r);
}

// A null mount is accepted here and comes back from ServeMove as MOVE_FAILED.
void WorkerThread::QueueMove(Mount* pMount, const GuidePoint& vectorEndpoint, bool normalMove) {
    m_interruptRequested &= ~StopInterrupt;
    gDebugLog.LogLine("Enqueuing Move request for %s (%.2f, %.2f)", pMount ? pMount->ConfigPrefix() : wxString(),
                      vectorEndpoint.X, vectorEndpoint.Y);
    WORKER_THREAD_REQUEST r = EmptyRequest();
    r.request = REQUEST_MOVE;
    r.move.pMount = pMount;
    r.move.calibrationMove = false;
    r.move.normalMove = normalMove;
    r.move.vectorEndpoint = vectorEndpoint;
    PostRequest(r);
}

void WorkerThread::QueueCalibrationMove(Mount* pMount, int direction, int duration) {
    m_interruptRequested &= ~StopInterrupt;
    gDebugLog.LogLine("Enqueuing Calibration Move request for direction %d", direction);
    WORKER_THREAD_REQUEST r = EmptyRequest();
    r.request = REQUEST_MOVE;
    r.move.pMount = pMount;
    // Makes ServeMove use direction and duration; for an ordinary move it uses the endpoint
    // instead.
    r.move.calibrationMove = true;
    r.move.normalMove = true;
    r.move.direction = direction;
    r.move.duration = duration;
    PostRequest(r);
}

void WorkerThread::QueueTerminate() {
    // The bits are set before posting so that a sleep in progress ends and the worker gets back to
    // its queues. Moves already queued are still served first, while waiting exposures are left
    // unserved and get no completion event.
    m_interruptRequested = StopInterrupt | TerminateInterrupt;
    WORKER_THREAD_REQUEST r = EmptyRequest();
    r.request = REQUEST_TERMINATE;
    PostRequest(r);
}

void WorkerThread::RequestStop() {
    // Only raises the bit: queued requests stay queued, and the worker notices at its next poll.
    m_interruptRequested |= StopInterrupt;
}

WorkerThread* WorkerThread::CurrentWorker() {
    return t_currentWorker;
}

unsigned WorkerThread::PendingInterrupts() {
    WorkerThread* worker = CurrentWorker();
    // On a thread that is not a worker there is nothing to interrupt, so the result is 0.
    return worker ? worker->m_interruptRequested.load() : 0;
}

bool WorkerThread::IsTerminatePending() {
    return (PendingInterrupts() & TerminateInterrupt) != 0;
}

// Returns the pending bits that match the mask, or 0 after a full sleep.
unsigned WorkerThread::InterruptibleSleep(int ms, unsigned mask) {
    Clock& clock = TheClock();
    // A short wait is slept in one piece and checked afterwards, so even a wait of 0 ms reports a
    // pending interrupt.
    if (ms <= kSliceMs) {
        if (ms > 0) clock.SleepMs(ms);
        return PendingInterrupts() & mask;
    }
    WorkerThread* worker = CurrentWorker();
    const int64_t start = clock.MonotonicMs();
    int64_t elapsed = 0;
    do {
        clock.SleepMs(static_cast<int>(std::min<int64_t>(ms - elapsed, kSliceMs)));
        unsigned bits = worker ? (worker->m_interruptRequested.load() & mask) : 0;
        if (bits) return bits;
        // Taken from the clock rather than summed, so late wake-ups do not add up. For 250 ms the
        // slices are 100, 100 and 50; if the first takes 110, the last shrinks to 40.
        elapsed = clock.MonotonicMs() - start;
    } while (elapsed < ms);
    return 0;
}

bool WorkerThread::SetKillable(bool killable) {
    // Returns the previous setting, so a caller can put it back afterwards.
    return m_killable.exchange(killable);
}

wxThread::ExitCode WorkerThread::Entry() {
    t_currentWorker = this;
    bool done = TestDestroy();
    gDebugLog.LogLine("WorkerThread::Entry() begins");
    // COM is initialized per thread, so the worker needs its own call; CoUninitialize after the
    // loop pairs with it.
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    gDebugLog.LogLine("worker thread CoInitializeEx returns %x", static_cast<unsigned>(hr));

    while (!done) {
        bool token = false;
        // Waits without a time limit, so an idle worker ends only when something posts a token, as
        // QueueTerminate does.
        wxMessageQueueError queueError = m_wakeupQueue.Receive(token);
        VEZ_ASSERT(queueError == wxMSGQUEUE_NO_ERROR);
        if (queueError != wxMSGQUEUE_NO_ERROR) break;
        gDebugLog.LogLine("Worker thread wakes up");

        WORKER_THREAD_REQUEST message = EmptyRequest();
        // A zero timeout is enough because the token says that a request is already in one of the
        // queues.
        queueError = m_highPriorityQueue.ReceiveTimeout(0, message);
        if (queueError == wxMSGQUEUE_TIMEOUT) {
            queueError = m_lowPriorityQueue.ReceiveTimeout(0, message);
            VEZ_ASSERT(queueError != wxMSGQUEUE_TIMEOUT);
        }

        switch (message.request) {
            case REQUEST_NONE:
                gDebugLog.LogLine("worker thread servicing REQUEST_NONE");
                break;
            case REQUEST_TERMINATE:
                gDebugLog.LogLine("worker thread servicing REQUEST_TERMINATE");
                done = true;
                break;
            case REQUEST_EXPOSE: {
                gDebugLog.LogLine("worker thread servicing REQUEST_EXPOSE %d", message.args.exposureDuration);
                bool error = ServeExposure(&message.args);
                // Sent on failure too, so each exposure taken from the queue gets an answer.
                NotifyExposeDone(message.args.pImage, error);
                break;
            }
            case REQUEST_MOVE: {
                gDebugLog.LogLine("worker thread servicing REQUEST_MOVE %s dir %d (%.2f, %.2f)",
                                  message.move.pMount ? message.move.pMount->ConfigPrefix() : wxString(),
                                  message.move.direction, message.move.vectorEndpoint.X, message.move.vectorEndpoint.Y);
                Mount::MOVE_RESULT result = ServeMove(&message.move);
                NotifyMoveDone(message.move.pMount, result);
                break;
            }
            default:
                gDebugLog.LogLine("worker thread servicing unknown request %d", message.request);
                break;
        }
        gDebugLog.LogLine("worker thread done servicing request");
        done = done || TestDestroy();
    }

    CoUninitialize();
    gDebugLog.LogLine("WorkerThread::Entry() ends");
    gDebugLog.FlushFile();
    t_currentWorker = nullptr;
    return reinterpret_cast<ExitCode>(0);
}

// Lends the request's arguments to the GUI thread, whose handler writes its result straight into
// them. The semaphore can live on this stack because the method does not return before it is
// posted.
void WorkerThread::HandToGuiThread(wxEventType type, void* pArgs, wxSemaphore** ppSemaphore) {
    // The arguments stay with the GUI thread until it posts the semaphore.
    wxSemaphore semaphore(0);
    *ppSemaphore = &semaphore;
    wxCommandEvent* event = new wxCommandEvent(type, static_cast<int>(GetId()));
    event->SetClientData(pArgs);
    // The event queue takes ownership of the event. The semaphore's address must already be in the
    // arguments, since the handler may run at once.
    wxQueueEvent(m_pFrame->WorkerEventHandler(), event);
    // There is no timeout and the interrupt bits are not polled here, so the GUI thread must keep
    // handling events and post the semaphore, or the worker stays blocked.
    semaphore.Wait();
    *ppSemaphore = nullptr;
}

bool WorkerThread::ServeExposure(ExposeArgs* pArgs) {
    bool error = false;
    try {
        // The time lapse comes before the exposure; a stop during it is reported as a failed
        // exposure and the camera is not used.
        if (InterruptibleSleep(m_pFrame->WorkerTimeLapseMs(), StopInterrupt | TerminateInterrupt))
            throw ERROR_INFO("Time lapse interrupted");

        // A local copy, so the null check and the later calls use the same pointer.
        GuideCamera* camera = pCamera;
        if (!camera) throw ERROR_INFO("No camera");
        if (!pArgs->pImage) throw ERROR_INFO("No frame to fill");

        if (camera->CanCaptureInThread()) {
            gDebugLog.LogLine("Handling exposure in thread");
            pArgs->pImage->StampStartTime();
            if (camera->CaptureWithExposure(pArgs->exposureDuration, *pArgs->pImage, pArgs->subframe, true))
                throw ERROR_INFO("Capture failed");
        } else {
            gDebugLog.LogLine("Handling exposure in myFrame");
            HandToGuiThread(GuiExposeRequestEvent, pArgs, &pArgs->pSemaphore);
            if (pArgs->error) throw ERROR_INFO("Capture failed");
        }

        gDebugLog.LogLine("Exposure complete");

        // Filtering comes before ComputeStats so that the statistics describe the filtered frame.
        // Methods other than 1 and 2 leave the pixels as captured.
        switch (m_pFrame->WorkerNoiseReductionMethod()) {
            case 1:
                Mean2x2Filter(*pArgs->pImage);
                break;
            case 2:
                MedianFilter3x3(*pArgs->pImage);
                break;
            default:
                break;
        }
        pArgs->pImage->ComputeStats();
    } catch (const VezError&) {
        error = true;
    }
    return error;
}

void WorkerThread::NotifyExposeDone(usImage* pImage, bool error) {
    wxThreadEvent* event = new wxThreadEvent(wxEVT_THREAD, WorkerExposeCompleteId);
    // The same pointer that was queued, also after an error, when the frame may not have been
    // filled.
    event->SetPayload<usImage*>(pImage);
    event->SetInt(error ? 1 : 0);
    wxQueueEvent(m_pFrame->WorkerEventHandler(), event);
}

Mount::MOVE_RESULT WorkerThread::ServeMove(MountMoveArgs* pArgs) {
    Mount::MOVE_RESULT result = Mount::MOVE_SUCCEEDED;
    try {
        Mount* mount = pArgs->pMount;
        if (!mount) throw ERROR_INFO("No mount to move");
        if (mount->HasNonGuiMove()) {
            gDebugLog.LogLine("Handling move in thread for %s dir=%d", mount->ConfigPrefix(), pArgs->direction);
            if (pArgs->calibrationMove) {
                gDebugLog.LogLine("calibration move");
                // Stored before the throw, so the mount's own failure code survives the catch
                // below.
                result = mount->CalibrationMove(static_cast<GUIDE_DIRECTION>(pArgs->direction), pArgs->duration);
                if (result != Mount::MOVE_SUCCEEDED) throw ERROR_INFO("CalibrationMove failed");
            } else {
                gDebugLog.LogLine("endpoint = (%.2f, %.2f)", pArgs->vectorEndpoint.X, pArgs->vectorEndpoint.Y);
                result = mount->MoveOffset(pArgs->vectorEndpoint, pArgs->normalMove);
                if (result != Mount::MOVE_SUCCEEDED) throw ERROR_INFO("Move failed");
            }
        } else {
            gDebugLog.LogLine("Sending move to myFrame");
            HandToGuiThread(GuiMoveRequestEvent, pArgs, &pArgs->pSemaphore);
            // EmptyRequest preset this to MOVE_SUCCEEDED, so the GUI handler has to write any
            // failure before posting the semaphore.
            result = pArgs->moveResult;
            if (result != Mount::MOVE_SUCCEEDED) throw ERROR_INFO("myFrame handled move failed");
        }
    } catch (const VezError&) {
        // Covers throws that happen before a result is known, such as a missing mount; a more
        // specific code is kept.
        if (result == Mount::MOVE_SUCCEEDED) result = Mount::MOVE_FAILED;
    }
    gDebugLog.LogLine("move complete, result=%d", static_cast<int>(result));
    return result;
}

void WorkerThread::NotifyMoveDone(Mount* pMount, Mount::MOVE_RESULT result) {
    wxThreadEvent* event = new wxThreadEvent(wxEVT_THREAD, WorkerMoveCompleteId);
    // Can be null when the request had no mount, so the receiver must allow for that.
    event->SetPayload<Mount*>(pMount);
    event->SetInt(static_cast<int>(result));
    wxQueueEvent(m_pFrame->WorkerEventHandler(), event);
}
