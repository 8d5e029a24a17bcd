/*
 * Carries calls both ways between the capture loop, VezController and the main window. A single
 * static object implements both interfaces, and UseAppControllerLink installs or removes it on
 * both sides together.
 */
#include "app/app_controller_link.h"

#include "app/capture_controller.h"
#include "app/myframe.h"
#include "app/vez_controller.h"

namespace {

class AppControllerLink : public CaptureController, public ControllerFrame {
public:
    // CaptureController: the loop's calls reach the controller.
    void Step() override { VezController::Step(); }
    void CancelOperation(const wxString& reason) override { VezController::CancelOperation(reason); }

    // ControllerFrame: the controller's calls reach the window.
    bool CaptureActive() override { return pFrame && pFrame->CaptureActive; }
    void StartCapturing() override {
        if (pFrame) pFrame->StartCapturing();
    }
    bool DarksRunActive() override { return pFrame && pFrame->DarksRunActive; }
    // With no window this answers true, as Dither does, whereas the state queries answer false.
    bool StartGuiding() override { return !pFrame || pFrame->StartGuiding(); }
    bool AutoExposureEnabled() override { return pFrame && pFrame->AutoExposureSettings().enabled; }
    void RestartAutoExposure() override {
        if (pFrame) pFrame->RestartAutoExposure();
    }
    bool Dither(double amount, bool raOnly) override { return !pFrame || pFrame->Dither(amount, raOnly); }
};

AppControllerLink s_link;

}  // namespace

void UseAppControllerLink(bool on, GuiderControl* pGuider) {
    RegisterCaptureController(on ? &s_link : nullptr);
    // The controller gets its guider and its window link in one call; switching off clears both,
    // whatever pGuider holds.
    VezController::SetEnvironment(on ? pGuider : nullptr, on ? &s_link : nullptr);
}
