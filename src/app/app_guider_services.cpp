/*
 * Serves the guider's requests from the main window, its graph and profile panes and the tool
 * dialogs, with neutral answers while these do not exist. It also keeps the guiding start time and
 * one snapshot of star values under a lock. Scheduling a primary move first records the snapshot,
 * then passes the move to the window; AppGuideStepSnapshot hands out a copy later.
 */
#include "app/app_guider_services.h"

#include <atomic>
#include <mutex>

#include "app/capture_loop.h"
#include "app/graph.h"
#include "app/profile_window.h"
#include "app/myframe.h"
#include "core/vez_clock.h"
#include "dialogs/confirm_dialog.h"
#include "guiding/guider.h"
#include "guiding/guider_services.h"
#include "tools/nudge_lock_dialog.h"
#include "tools/comet_tool.h"

namespace {

std::mutex s_lock;  // guards the start time and the snapshot
// The wall-clock start is for display through AppGuidingStartTime; elapsed time is worked out from
// s_guidingStartMs alone.
wxDateTime s_guidingStarted;
int64_t s_guidingStartMs = 0;
GuideStepValues s_snapshot;

// Takes s_lock itself, so it must not be called with the lock held. A start at 10000 ms and a
// reading of 12500 ms give 2.5 seconds.
double SecondsSinceStart() {
    std::lock_guard<std::mutex> hold(s_lock);
    return (TheClock().MonotonicMs() - s_guidingStartMs) / 1000.0;
}

class AppGuiderServices : public GuiderServices {
public:
    Guider* MainGuider() override { return pFrame ? pFrame->pGuider : nullptr; }

    void SchedulePrimaryMove(Mount* mount, const GuidePoint& cameraVector, bool normalMove) override {
        if (!pFrame) return;
        // The values are taken before the move is queued, so whoever carries it out cannot find
        // the snapshot of an earlier move.
        TakeSnapshot();
        pFrame->SchedulePrimaryMove(mount, cameraVector, normalMove);
    }

    int FrameCounter() override { return pFrame ? pFrame->FrameCounter() : 0; }
    void SetFrameCounter(int frame) override {
        if (pFrame) pFrame->Capture().SetFrameCounter(frame);
    }
    void SetGuidingStartTime(const wxDateTime& when) override {
        std::lock_guard<std::mutex> hold(s_lock);
        s_guidingStarted = when;
        // Elapsed time counts from this call, not from the date passed in, so a change of the
        // system clock does not disturb it.
        s_guidingStartMs = TheClock().MonotonicMs();
    }
    double SecondsSinceGuidingStart() override { return SecondsSinceStart(); }

    bool CaptureActive() override { return pFrame && pFrame->CaptureActive; }
    int StarFindMode() override { return pFrame ? pFrame->GetStarFindMode() : 0; }
    int CurrentExposureDuration() override { return pFrame ? pFrame->CurrentExposureDuration() : 0; }
    void RestartAutoExposure() override {
        if (pFrame) pFrame->RestartAutoExposure();
    }
    void TuneAutoExposure(double snr) override {
        if (pFrame) pFrame->TuneAutoExposure(snr);
    }
    double CameraArcsecPerPixel() override { return pFrame ? pFrame->CameraArcsecPerPixel() : 1.0; }
    wxSize CameraFullSize() override { return pFrame ? pFrame->CameraFullSize() : GuiderServices::CameraFullSize(); }
    double DisplayGamma() override { return pFrame ? pFrame->Stretch() : 1.0; }
    bool IsLoggingImages() override { return pFrame && pFrame->IsLoggingImages(); }
    int LoggedImageFormat() override { return pFrame ? pFrame->LoggedImageFormat() : 0; }
    wxColour TraceColourRa() override {
        // The graph can be missing while the window exists, so both are tested before the
        // base-class colour is used.
        return pFrame && pFrame->pGraphLog ? pFrame->pGraphLog->TraceColourRa() : GuiderServices::TraceColourRa();
    }
    wxColour TraceColourDec() override {
        return pFrame && pFrame->pGraphLog ? pFrame->pGraphLog->TraceColourDec() : GuiderServices::TraceColourDec();
    }
    void ProfileSetStarData(const usImage& frame, double x, double y) override {
        if (pFrame && pFrame->pProfile) pFrame->pProfile->SetStarData(frame, x, y);
    }
    // The details of the lost star are not used; the graph is only told that one was lost.
    void GraphAddStarLost(const StarLostInfo&) override {
        if (pFrame && pFrame->pGraphLog) pFrame->pGraphLog->AddStarLost();
    }
    void NudgeLockStateChanged() override { NudgeLockDialog::PostStateChanged(); }
    void CometToolStateChanged() override { CometToolWin::PostStateChanged(); }
    bool Confirm(const wxString& message, const wxString& configKey, const wxString& title) override {
        return ConfirmDialog::Ask(message, configKey, title);
    }
    // After every frame the guider took: the controls, and the tool windows
    // that follow the guider's state.
    void RefreshControlStates() override {
        if (pFrame) pFrame->RefreshControlStates();
    }

private:
    // The star values as they stand for the move being queued; GUI thread.
    void TakeSnapshot() {
        // Relies on the caller having checked pFrame. The values are gathered in a local first,
        // because SecondsSinceStart takes the same non-recursive lock and would deadlock if it
        // were already held here.
        GuideStepValues values;
        values.frameNumber = pFrame->FrameCounter();
        values.time = SecondsSinceStart();
        // Without a guider the star fields keep their defaults, while the frame number and time
        // are still recorded.
        if (Guider* guider = pFrame->pGuider) {
            values.starMass = guider->CurrentStarMass();
            values.starSNR = guider->CurrentStarSNR();
            values.avgDist = guider->AvgDistance();
            values.starError = static_cast<int>(guider->CurrentStarFindResult());
        }
        std::lock_guard<std::mutex> hold(s_lock);
        s_snapshot = values;
    }
};

AppGuiderServices s_services;

}  // namespace

void UseAppGuiderServices(bool on) {
    {
        // A new window starts with guiding never started and no move queued.
        std::lock_guard<std::mutex> hold(s_lock);
        // A default wxDateTime is invalid, which AppGuidingStartTime reads as guiding not started.
        // This reset happens when switching off as well.
        s_guidingStarted = wxDateTime();
        s_guidingStartMs = TheClock().MonotonicMs();
        s_snapshot = GuideStepValues();
    }
    // The block above has released s_lock by now, so registration runs without it.
    RegisterGuiderServices(on ? &s_services : nullptr);
}

wxDateTime AppGuidingStartTime() {
    std::lock_guard<std::mutex> hold(s_lock);
    // Before guiding has started the current time stands in, so callers get a valid date either
    // way.
    return s_guidingStarted.IsValid() ? s_guidingStarted : TheClock().Now();
}

// Returns a copy made under the lock, so the reader never sees a half-written set. There is one
// slot, and it holds the values of the latest scheduled move.
GuideStepValues AppGuideStepSnapshot() {
    std::lock_guard<std::mutex> hold(s_lock);
    return s_snapshot;
}
