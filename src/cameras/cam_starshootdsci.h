// The StarShoot DSCI: a USB camera without a guide port whose pixels are not
// square (6.5 x 6.25 micrometres): every frame is smoothed with a 2 x 2 mean
// and resampled to square pixels, 752 x 582 raw becoming 782 x 582. It
// captures on the GUI thread.
#pragma once

#include "cameras/camera.h"
#include "dsci/dsci.h"

class Camera_StarShootDSCIClass : public GuideCamera {
public:
    Camera_StarShootDSCIClass();
    ~Camera_StarShootDSCIClass() override;

    using GuideCamera::CaptureFrame;
    bool CaptureFrame(int durationMs, usImage& img, const wxRect& subframe, bool recon) override;
    bool Connect() override;
    bool Disconnect() override;
    void PrepareCapture() override {}

private:
    dynlib::Handle m_library = nullptr;
    bool m_usb20 = false;
    int m_rawWidth = 752;
    int m_rawHeight = 582;
    float m_pixelWidth = 6.5f;
    float m_pixelHeight = 6.25f;
    int m_lastExposureMs = 0;
    dsci::SendRegisterFn m_sendRegister = nullptr;
    dsci::ExposureFn m_exposure = nullptr;
    dsci::ExposingFn m_exposing = nullptr;
    dsci::ProcessedBufferFn m_processedBuffer = nullptr;
};
