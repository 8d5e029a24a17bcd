// The simulator camera: every capture draws a frame of the simulated sky and
// then waits out the exposure; its guide port moves the simulated mount.
#pragma once

#include <memory>

#include "cameras/camera.h"
#include "cameras/sim_sky.h"

class Camera_SimClass : public GuideCamera {
public:
    Camera_SimClass();
    ~Camera_SimClass() override;

    bool ST4NonGuiMoveAvailable() override { return true; }
    // Moves the simulated mount at once, then lasts the pulse. True only for
    // a direction other than 0..3.
    bool ST4PulseGuideScope(int direction, int durationMs) override;

    bool CanCaptureInThread() override { return true; }
    using GuideCamera::CaptureFrame;
    bool CaptureFrame(int durationMs, usImage& img, const wxRect& subframe, bool recon) override;
    // Loads the simulator settings and starts the sky afresh.
    bool Connect() override;
    bool Disconnect() override;
    void PrepareCapture() override {}
    // The "Camera Simulator" dialog; OK stores its values and starts the sky afresh.
    void OpenSettingsDialog() override;

    // Turns the simulated mount to the other side of the pier.
    void FlipPierSide();

    SimCamState& State() { return *m_pState; }

private:
    std::unique_ptr<SimCamState> m_pState;
};
