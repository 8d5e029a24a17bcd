/*
 * Connects the mounts to the main window: one static object forwards their requests to the graphs,
 * the target, the guider, the settings dialog and the worker threads. The frame and its panes may
 * be absent, so calls that need them test the pointers first and otherwise do nothing, return a
 * plain value or use the base class's answer. The object keeps no state of its own.
 */
#include "app/app_mount_services.h"

#include <wx/window.h>

#include "app/app_camera_host.h"
#include "app/app_guider_services.h"
#include "app/graph.h"
#include "app/graph_stepguider.h"
#include "app/target.h"
#include "app/myframe.h"
#include "app/worker_thread.h"
#include "dialogs/advanced_dialog.h"
#include "guiding/guider.h"
#include "mount/mount_services.h"
#include "tools/cal_review_dialog.h"
#include "tools/calstep_dialog.h"

namespace {

class AppMountServices : public MountServices {
public:
    // Read on the worker that makes the move: the guider's values as they
    // stood when the move was queued on the GUI thread.
    GuideStepValues CurrentStepValues() override { return pFrame ? AppGuideStepSnapshot() : GuideStepValues(); }
    void GraphAddGuideStep(const GuideStepInfo& step) override {
        if (pFrame && pFrame->pGraphLog) pFrame->pGraphLog->AddGuideStep(step);
    }
    void TargetAddGuideStep(const GuideStepInfo& step) override {
        if (pFrame && pFrame->pTarget) pFrame->pTarget->AddGuideStep(step);
    }
    void AoGraphSetLimits(int xLimit, int yLimit, int xBump, int yBump) override {
        if (pFrame && pFrame->pStepGuiderGraph) pFrame->pStepGuiderGraph->SetTravelLimits(xLimit, yLimit, xBump, yBump);
    }
    void AoGraphAddPosition(int x, int y, const GuidePoint& average) override {
        if (pFrame && pFrame->pStepGuiderGraph) pFrame->pStepGuiderGraph->AddPosition(x, y, average);
    }
    void AoGraphSetBumpDisplay(const GuidePoint& bump) override {
        if (pFrame && pFrame->pStepGuiderGraph) pFrame->pStepGuiderGraph->SetBumpDisplay(bump);
    }
    void RebuildGraphControls() override {
        if (pFrame && pFrame->pGraphLog) pFrame->pGraphLog->RebuildControlPanes();
    }
    void RefreshCalibrationStatus() override {
        if (pFrame) pFrame->RefreshCalibrationStatus();
    }
    // The mount itself is not used: the dialog gets only the new run's predecessor, its details
    // and the issue number.
    void ShowCalibrationSanityDialog(Mount*, const CalibrationData& prev, const CalibrationDetailRecord& prevDetails,
                                     int issue) override {
        if (!pFrame) return;
        // At most one of these dialogs is kept: an earlier one is destroyed and its pointer
        // overwritten at once, so the frame does not go on pointing at it.
        if (pFrame->pCalSanityCheckDlg) pFrame->pCalSanityCheckDlg->Destroy();
        pFrame->pCalSanityCheckDlg = new CalSanityDialog(pFrame, prev, prevDetails, issue);
        pFrame->pCalSanityCheckDlg->Show();
    }
    bool CaptureActive() override { return pFrame && pFrame->CaptureActive; }
    void QueueCalibrationMove(Mount* pMount, GUIDE_DIRECTION direction, int amount) override {
        if (pFrame) pFrame->QueueCalibrationMove(pMount, direction, amount);
    }
    // Without a frame the base class decides what becomes of the move, whereas
    // QueueCalibrationMove simply drops it.
    void ScheduleSecondaryMove(Mount* pMount, const GuidePoint& vector, bool normalMove) override {
        if (pFrame)
            pFrame->ScheduleSecondaryMove(pMount, vector, normalMove);
        else
            MountServices::ScheduleSecondaryMove(pMount, vector, normalMove);
    }
    bool FastRecenterEnabled() override {
        // Reads as enabled when there is no frame or guider; only an existing guider can answer
        // no.
        return !pFrame || !pFrame->pGuider || pFrame->pGuider->FastRecenterEnabled();
    }
    int SearchRegionSize() override {
        return pFrame && pFrame->pGuider ? pFrame->pGuider->SearchRegionSize() : MountServices::SearchRegionSize();
    }
    int FocalLengthMm() override { return pFrame ? pFrame->FocalLengthMm() : 0; }
    // Without a frame the scale is 1.0, so a distance has the same figure in pixels and in
    // arc-seconds.
    double CameraArcsecPerPixel() override { return pFrame ? pFrame->CameraArcsecPerPixel() : 1.0; }
    wxWindow* ConnectParent() override { return AppChooserParent(); }
    // The values typed in the settings dialog, not yet stored.
    bool GetAdvancedDialogOptics(int* focalLength, double* pixelSize) override {
        // On false the two outputs are left as the caller set them.
        if (!pFrame || !pFrame->pAdvancedDialog) return false;
        *focalLength = pFrame->pAdvancedDialog->GetFocalLength();
        *pixelSize = pFrame->pAdvancedDialog->GetPixelSize();
        return true;
    }
    void SetAdvancedDialogOptics(int focalLength, double pixelSize) override {
        if (!pFrame || !pFrame->pAdvancedDialog) return;
        pFrame->pAdvancedDialog->SetFocalLength(focalLength);
        pFrame->pAdvancedDialog->SetPixelSize(pixelSize);
    }
    bool InterruptibleSleep(int ms, bool stopEndsIt) override {
        // A terminate request can end the sleep in both cases, a stop request only when the caller
        // allows it. With stopEndsIt false the mask holds the terminate bit alone.
        unsigned mask = WorkerThread::TerminateInterrupt | (stopEndsIt ? WorkerThread::StopInterrupt : 0u);
        return WorkerThread::InterruptibleSleep(ms, mask) != 0;
    }
    bool PendingInterrupts() override { return WorkerThread::PendingInterrupts() != 0; }
};

// Lives as long as the program, so the registered pointer stays valid and no ownership passes with
// it.
AppMountServices s_services;

}  // namespace

void UseAppMountServices(bool on) {
    // Done only when switching on; switching off just registers null in place of the object.
    if (on) CalstepDialog::RegisterWithMounts();
    RegisterMountServices(on ? &s_services : nullptr);
}
