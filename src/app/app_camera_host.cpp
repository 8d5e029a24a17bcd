#include "app/app_camera_host.h"

#include "app/myframe.h"
#include "app/worker_thread.h"
#include "cameras/camera_host.h"

namespace {

class AppCameraHost : public CameraHost {
public:
    double CameraArcsecPerPixel() override { return pFrame ? pFrame->CameraArcsecPerPixel() : 1.0; }
    wxWindow* ConnectParent() override { return pFrame; }
    wxString UserFilesFolder() override { return pFrame ? pFrame->UserFilesFolder() : CameraHost::UserFilesFolder(); }
    // A stop of the capture loop or a shut-down cuts an exposure or pulse short.
    bool InterruptibleSleep(int ms) override {
        return WorkerThread::InterruptibleSleep(ms, WorkerThread::StopInterrupt | WorkerThread::TerminateInterrupt) !=
               0;
    }
    bool PendingInterrupts() override { return WorkerThread::PendingInterrupts() != 0; }
};

AppCameraHost s_host;

}  // namespace

void UseAppCameraHost(bool on) {
    RegisterCameraHost(on ? &s_host : nullptr);
}
