// The two worker threads of the capture loop. Every blocking device
// operation runs on one of them so that the GUI thread never waits for a
// camera or a mount: the primary worker takes every exposure, every move of
// the primary mount and every calibration move; the secondary worker takes
// the guide moves of the secondary mount.
//
// Work arrives as request records in two queues, moves and terminate before
// exposures, woken through a third queue that holds one token per request.
// Each finished request goes back to the owner's event handler as a thread
// event: WorkerExposeCompleteId (6000) for an exposure, WorkerMoveCompleteId
// (6001) for a move. A camera or mount that cannot work off the GUI thread is
// served by handing the request to the GUI thread and waiting on a semaphore.
//
// Stop and terminate requests are interrupt bits that long waits in drivers
// poll, chiefly through InterruptibleSleep.
#pragma once

#include <atomic>
#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/msgqueue.h>
#include <wx/thread.h>

#include "app/myframe_ids.h"
#include "core/point.h"
#include "mount/mount.h"

class usImage;
class wxSemaphore;

enum {
    WorkerExposeCompleteId = EXPOSE_COMPLETE_EVENT_ID,
    WorkerMoveCompleteId = MOVE_COMPLETE_EVENT_ID,
};

// What a worker needs of the window that owns it. The values are read on the
// worker thread, so an implementation keeps them in atomics.
class WorkerThreadOwner {
public:
    virtual ~WorkerThreadOwner() = default;
    // Receives the thread events and the GUI-thread requests; it must outlive
    // the worker.
    virtual wxEvtHandler* WorkerEventHandler() = 0;
    // Pause before each exposure, ms.
    virtual int WorkerTimeLapseMs() = 0;
    // 0 none, 1 mean of each 2x2 block, 2 3x3 median.
    virtual int WorkerNoiseReductionMethod() = 0;
};

class WorkerThread : public wxThread {
public:
    enum : unsigned {
        StopInterrupt = 1,
        TerminateInterrupt = 2,
    };

    enum WORKER_REQUEST_TYPE {
        REQUEST_NONE = 0,
        REQUEST_TERMINATE = 1,
        REQUEST_EXPOSE = 2,
        REQUEST_MOVE = 3,
    };

    struct ExposeArgs {
        usImage* pImage;       // filled by the worker, handed to the receiver of event 6000
        int exposureDuration;  // ms
        wxRect subframe;       // empty: the full frame
        bool error;            // written by the GUI thread when it captures for the worker
        wxSemaphore* pSemaphore;
    };

    struct MountMoveArgs {
        Mount* pMount;
        int duration;   // calibration move amount: ms, or steps for an adaptive-optics unit
        int direction;  // a GUIDE_DIRECTION, calibration moves only
        bool calibrationMove;
        bool normalMove;
        Mount::MOVE_RESULT moveResult;  // written by the GUI thread when it moves for the worker
        GuidePoint vectorEndpoint;      // camera-frame offset of a guide move
        wxSemaphore* pSemaphore;
    };

    struct WORKER_THREAD_REQUEST {
        int request;
        ExposeArgs args;
        MountMoveArgs move;
    };

    explicit WorkerThread(WorkerThreadOwner* pFrame);
    ~WorkerThread() override;

    // Queueing: callers hold the owner's worker-thread lock.
    void QueueExposure(usImage* pImage, int exposureDuration, const wxRect& subframe);
    void QueueMove(Mount* pMount, const GuidePoint& vectorEndpoint, bool normalMove);
    void QueueCalibrationMove(Mount* pMount, int direction, int duration);
    void QueueTerminate();
    void RequestStop();

    // For drivers, from any thread.
    // The calling thread when it is a worker, else null.
    static WorkerThread* CurrentWorker();
    // The calling worker's interrupt bits; 0 off a worker.
    static unsigned PendingInterrupts();
    static bool IsTerminatePending();
    // Waits ms milliseconds; returns the bits of mask that ended the wait
    // early, 0 when the full time passed. Waits of 100 ms or less are not
    // cut short: they look at the bits once, afterwards.
    static unsigned InterruptibleSleep(int ms, unsigned mask);

    // Whether the thread may be force-killed at shut-down.
    bool SetKillable(bool killable);
    bool IsKillable() const { return m_killable.load(); }

    unsigned InterruptBits() const { return m_interruptRequested.load(); }

protected:
    ExitCode Entry() override;

private:
    void PostRequest(const WORKER_THREAD_REQUEST& request);
    static WORKER_THREAD_REQUEST EmptyRequest();

    // Queues a request event with the arguments to the owner and waits until
    // the GUI thread has served it.
    void HandToGuiThread(wxEventType type, void* pArgs, wxSemaphore** ppSemaphore);
    bool ServeExposure(ExposeArgs* pArgs);
    void NotifyExposeDone(usImage* pImage, bool error);
    Mount::MOVE_RESULT ServeMove(MountMoveArgs* pArgs);
    void NotifyMoveDone(Mount* pMount, Mount::MOVE_RESULT result);

    WorkerThreadOwner* m_pFrame;
    std::atomic<unsigned> m_interruptRequested{0};
    std::atomic<bool> m_killable{true};
    wxMessageQueue<bool> m_wakeupQueue;
    wxMessageQueue<WORKER_THREAD_REQUEST> m_highPriorityQueue;
    wxMessageQueue<WORKER_THREAD_REQUEST> m_lowPriorityQueue;
};

// Marks a worker not killable for its lifetime (a driver holds one around a
// read-out that must not be cut off). A null worker does nothing.
class WorkerKillGuard {
public:
    explicit WorkerKillGuard(WorkerThread* pWorker)
        : m_pWorker(pWorker), m_prev(pWorker ? pWorker->SetKillable(false) : true) {}
    ~WorkerKillGuard() {
        if (m_pWorker) m_pWorker->SetKillable(m_prev);
    }
    WorkerKillGuard(const WorkerKillGuard&) = delete;
    WorkerKillGuard& operator=(const WorkerKillGuard&) = delete;

private:
    WorkerThread* m_pWorker;
    bool m_prev;
};
