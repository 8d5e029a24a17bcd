// The StarShoot Planetary Imager & Autoguider: a USB camera with a 752 x 480
// guide image cut from a larger 8-bit raw frame and always smoothed with a
// 2 x 2 mean, and an ST-4 guide port behind a second library.
#pragma once

#include <vector>

#include "cameras/camera.h"
#include "dynlib/dynlib.h"

class Camera_SSPIAGClass : public GuideCamera {
public:
    Camera_SSPIAGClass();
    ~Camera_SSPIAGClass() override;

    bool ST4NonGuiMoveAvailable() override { return true; }
    // True only for a direction other than 0..3.
    bool ST4PulseGuideScope(int direction, int durationMs) override;

    bool CanCaptureInThread() override { return true; }
    using GuideCamera::CaptureFrame;
    bool CaptureFrame(int durationMs, usImage& img, const wxRect& subframe, bool recon) override;
    bool Connect() override;
    bool Disconnect() override;
    void PrepareCapture() override {}

private:
    void FreeLibraries();

    dynlib::Handle m_sensorLibrary = nullptr;
    dynlib::Handle m_guideLibrary = nullptr;
    std::vector<unsigned char> m_rawBuffer;  // the camera's raw frame while connected
};

// The 752 x 480 guide image of a raw frame, one byte per pixel: row y,
// column x is the byte at (y + 4) x 800 + 47 + x.
void CopyPiagWindow(const unsigned char* raw, unsigned short* dst);
