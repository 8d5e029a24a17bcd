/*
 * Answers the camera code's questions from the main window and its worker threads. One static
 * AppCameraHost is registered through UseAppCameraHost; its window queries look at pFrame on each
 * call and fall back to a fixed or base-class answer when there is no window. Sleeps and interrupt
 * checks go straight to WorkerThread.
 */
#include "app/app_camera_host.h"

#include <memory>
#include <wx/app.h>
#include <wx/thread.h>
#include <wx/window.h>

#include "app/myframe.h"
#include "dialogs/advanced_dialog.h"
#include "app/worker_thread.h"
#include "cameras/camera_host.h"

namespace {

// InterruptibleSleep hands over the mask and returns the result unconverted, so both enums must
// agree bit for bit.
static_assert(unsigned{CameraHost::StopInterrupt} == unsigned{WorkerThread::StopInterrupt} &&
                  unsigned{CameraHost::TerminateInterrupt} == unsigned{WorkerThread::TerminateInterrupt},
              "the host passes the worker's request bits through");

class AppCameraHost : public CameraHost {
public:
    double CameraArcsecPerPixel() override { return pFrame ? pFrame->CameraArcsecPerPixel() : 1.0; }
    wxWindow* ConnectParent() override { return AppChooserParent(); }
    bool CaptureActive() override { return pFrame && pFrame->CaptureActive; }
    wxString UserFilesFolder() override { return pFrame ? pFrame->UserFilesFolder() : CameraHost::UserFilesFolder(); }
    int CurrentExposureDuration() override {
        return pFrame ? pFrame->CurrentExposureDuration() : CameraHost::CurrentExposureDuration();
    }
    // A stop of the capture loop or a shut-down cuts an exposure or pulse short.
    unsigned InterruptibleSleep(int ms, unsigned mask) override { return WorkerThread::InterruptibleSleep(ms, mask); }
    bool PendingInterrupts() override { return WorkerThread::PendingInterrupts() != 0; }
    bool IsTerminatePending() override { return WorkerThread::IsTerminatePending(); }
    void YieldToGui() override {
        // Only the main thread may dispatch GUI events. The true argument makes a nested Yield
        // return quietly instead of raising an assertion.
        if (wxIsMainThread() && wxTheApp) wxTheApp->Yield(true);
    }
    std::unique_ptr<KillGuard> HoldOffKill() override { return std::make_unique<WorkerHold>(); }

private:
    // The calling worker (none off a worker) is not killable while it lives.
    class WorkerHold : public KillGuard {
        // CurrentWorker is evaluated as the guard is built, so HoldOffKill has to be called on the
        // thread to be protected; destroying the returned pointer ends the hold.
        WorkerKillGuard m_guard{WorkerThread::CurrentWorker()};
    };
};

AppCameraHost s_host;

}  // namespace

wxWindow* AppChooserParent() {
    if (!pFrame) return nullptr;
    wxWindow* advanced = pFrame->pAdvancedDialog;
    wxWindow* focus = wxWindow::FindFocus();
    if (advanced && advanced->IsShown() && focus && (focus == advanced || focus->IsDescendant(advanced)))
        return advanced;
    return pFrame;
}

void UseAppCameraHost(bool on) {
    RegisterCameraHost(on ? &s_host : nullptr);
}
