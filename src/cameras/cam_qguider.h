// The Q-Guider (also sold as the MagZero MZ-5): a CMOS guide camera driven
// through its maker's library, full 16-bit frames, a gain setting and an
// ST-4 guide port.
#pragma once

#include "cameras/camera.h"

class Camera_QGuiderClass : public GuideCamera {
public:
    Camera_QGuiderClass();
    ~Camera_QGuiderClass() override;

    bool ST4NonGuiMoveAvailable() override { return true; }
    // True only for a direction other than 0..3.
    bool ST4PulseGuideScope(int direction, int durationMs) override;

    bool CanCaptureInThread() override { return true; }
    using GuideCamera::CaptureFrame;
    bool CaptureFrame(int durationMs, usImage& img, const wxRect& subframe, bool recon) override;
    bool Connect() override;
    bool Disconnect() override;
    // Programs the sensor with the gain setting.
    void PrepareCapture() override;
};
