#include "app/app_mount_services.h"

#include "app/myframe.h"
#include "mount/mount_services.h"

namespace {

class AppMountServices : public MountServices {
public:
    // Read on the worker that makes the move: only atomic values of the window.
    GuideStepValues CurrentStepValues() override {
        GuideStepValues values;
        if (MyFrame* frame = pFrame) values.frameNumber = frame->FrameCounter();
        return values;
    }
    void RefreshCalibrationStatus() override {
        if (pFrame) pFrame->RefreshCalibrationStatus();
    }
    bool CaptureActive() override { return pFrame && pFrame->CaptureActive; }
    void QueueCalibrationMove(Mount* pMount, GUIDE_DIRECTION direction, int amount) override {
        if (pFrame) pFrame->QueueCalibrationMove(pMount, direction, amount);
    }
    int FocalLengthMm() override { return pFrame ? pFrame->FocalLengthMm() : 0; }
    double CameraArcsecPerPixel() override { return pFrame ? pFrame->CameraArcsecPerPixel() : 1.0; }
};

AppMountServices s_services;

}  // namespace

void UseAppMountServices(bool on) {
    RegisterMountServices(on ? &s_services : nullptr);
}
