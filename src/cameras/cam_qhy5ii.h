// The QHY 5-II and QHY 5L-II: small CMOS guide cameras driven through their
// maker's library, loaded by name at connect. Full frames only, 8-bit pixels
// widened to 16 bits, a gain setting and an ST-4 guide port.
#pragma once

#include <vector>

#include "cameras/camera.h"
#include "dynlib/dynlib.h"

class Camera_QHY5IIBase : public GuideCamera {
public:
    ~Camera_QHY5IIBase() override;

    bool ST4NonGuiMoveAvailable() override { return true; }
    // True only for a direction other than 0..3.
    bool ST4PulseGuideScope(int direction, int durationMs) override;

    bool CanCaptureInThread() override { return true; }
    using GuideCamera::CaptureFrame;
    bool CaptureFrame(int durationMs, usImage& img, const wxRect& subframe, bool recon) override;
    bool Connect() override;
    bool Disconnect() override;
    // Sends the gain setting (the remembered gain stays).
    void PrepareCapture() override;

protected:
    Camera_QHY5IIBase();

    wxString m_libraryName;  // base name; the loader adds ".dll"

private:
    void CancelExposure();

    dynlib::Handle m_module = nullptr;
    std::vector<unsigned char> m_rawBuffer;  // one byte per pixel while connected
};

class Camera_QHY5IIClass : public Camera_QHY5IIBase {
public:
    Camera_QHY5IIClass();
};

class Camera_QHY5LIIClass : public Camera_QHY5IIBase {
public:
    Camera_QHY5LIIClass();
};

// Widens 8-bit pixels to 16 bits, unchanged.
void WidenBytes(const unsigned char* src, unsigned short* dst, int count);
