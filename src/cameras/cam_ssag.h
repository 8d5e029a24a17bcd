// The StarShoot Autoguider: a 1280 x 1024 USB guide camera with an ST-4
// port, reached through one of two interface libraries chosen by the version
// of the camera's installed driver.
#pragma once

#include "cameras/camera.h"

class Camera_SSAGClass : public GuideCamera {
public:
    Camera_SSAGClass();

    bool ST4NonGuiMoveAvailable() override { return true; }
    // True only for a direction other than 0..3.
    bool ST4PulseGuideScope(int direction, int durationMs) override;

    bool CanCaptureInThread() override { return true; }
    using GuideCamera::CaptureFrame;
    bool CaptureFrame(int durationMs, usImage& img, const wxRect& subframe, bool recon) override;
    // Reports failure by its result only; the causes go to the debug log.
    bool Connect() override;
    bool Disconnect() override;
    void PrepareCapture() override;
};

// 4 when the installed driver of the first SSAG device found is version 3 or
// later, else 2.
int GetSSAGDriverVersion();
// Loads the interface library of a generation (2 or 4) and its entry
// points; true when it is loaded and complete (then it stays loaded).
bool LoadSSAGIFDll(int version);
