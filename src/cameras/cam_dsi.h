// The DSI cameras (DSI, DSI Pro, DSI II, DSI III): full frames through the
// camera's own USB client, read out on the client's thread while the worker
// waits. No guide port, no subframes. Corrected frames of the colour sensors
// are smoothed with a 2 x 2 mean, and the DSI and DSI II, whose pixels are
// not square, are resampled to square pixels.
#pragma once

#include <memory>

#include "cameras/camera.h"

class DsiCameraLink;

class Camera_DSIClass : public GuideCamera {
public:
    Camera_DSIClass();
    ~Camera_DSIClass() override;

    bool CanCaptureInThread() override { return true; }
    using GuideCamera::CaptureFrame;
    bool CaptureFrame(int durationMs, usImage& img, const wxRect& subframe, bool recon) override;
    bool Connect() override;
    bool Disconnect() override;

protected:
    std::unique_ptr<DsiCameraLink> m_link;

private:
    // The device number to open: 1 for a single camera, else the user's
    // choice among them; 0 when there is none or the choice was cancelled.
    int PickDevice();
};
