// SBIG cameras through the maker's universal driver library, over USB,
// Ethernet or a parallel port, with the main imaging CCD or the separate
// tracking CCD, guiding through the camera's relay outputs; and the same
// camera on a rotator, whose frames are turned (and optionally mirrored) by
// angles the user gives when connecting.
#pragma once

#include <memory>

#include "cameras/camera.h"

class Camera_SBIGClass : public GuideCamera {
public:
    Camera_SBIGClass();
    ~Camera_SBIGClass() override;

    bool ST4NonGuiMoveAvailable() override { return true; }
    bool ST4PulseGuideScope(int direction, int durationMs) override;

    bool CanCaptureInThread() override { return true; }
    using GuideCamera::CaptureFrame;
    bool CaptureFrame(int durationMs, usImage& img, const wxRect& subframe, bool recon) override;
    bool Connect() override;
    bool Disconnect() override;
    void PrepareCapture() override {}

    // The frames come from the tracking CCD instead of the imaging CCD.
    bool TrackingCcdInUse = false;

private:
    bool EndExposure();
};

class Camera_SBIGRotatorClass : public GuideCamera {
public:
    Camera_SBIGRotatorClass();
    ~Camera_SBIGRotatorClass() override;

    // Pulses may go out from a worker like the wrapped camera's.
    bool ST4NonGuiMoveAvailable() override { return true; }
    bool ST4PulseGuideScope(int direction, int durationMs) override;

    using GuideCamera::CaptureFrame;
    bool CaptureFrame(int durationMs, usImage& img, const wxRect& subframe, bool recon) override;
    bool Connect() override;
    bool Disconnect() override;
    void PrepareCapture() override {}

private:
    std::unique_ptr<Camera_SBIGClass> m_pSubcamera;  // from the first connect on
    double m_raAngle = 0.0;                          // radians
    bool m_mirror = false;
};

// Four dot-separated decimal parts of 0 to 255 as one 32-bit address, the
// first part most significant; false for any other text.
bool ParseSbigIpAddress(const wxString& text, unsigned long* address);
// Eight BCD digits, most significant first.
unsigned long DecodeBcd(unsigned long bcd);
