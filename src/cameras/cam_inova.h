// The i-Nova PLC-M: full frames of big-endian samples through the camera's
// library; exposure and gain are set before a capture loop and stay set;
// guide pulses through the camera's port, timed here.
#pragma once

#include <cstdint>
#include <vector>

#include "cameras/camera.h"

class Camera_INovaPLCClass : public GuideCamera {
public:
    Camera_INovaPLCClass();
    ~Camera_INovaPLCClass() override;

    bool ST4NonGuiMoveAvailable() override { return true; }
    // Holds the direction's line for the duration (only a terminate request
    // cuts it short); true only for a direction other than 0..3 (or without
    // a camera).
    bool ST4PulseGuideScope(int direction, int durationMs) override;
    bool CanCaptureInThread() override { return true; }
    using GuideCamera::CaptureFrame;
    // A frame of another duration than the one last sent sends its own first.
    bool CaptureFrame(int durationMs, usImage& img, const wxRect& subframe, bool recon) override;
    bool Connect() override;
    bool Disconnect() override;
    // Sends the capture loop's exposure duration and the gain.
    void PrepareCapture() override;

private:
    // Sends an exposure duration and waits for the camera to take it; true
    // when the camera took it.
    bool SendExposure(int durationMs);

    uint32_t m_exposureUnit = 0;  // microseconds per count, from the camera
    std::vector<unsigned char> m_frameBuffer;
    // The duration the camera holds; -1 when none was sent.
    int m_sentExposureMs = -1;
};
