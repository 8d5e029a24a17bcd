// The SAC4-2: 8-bit colour frames of at most 2 s through the camera's
// library; a longer exposure is the sum of several frames. Captures run on
// the GUI thread; the camera has no guide port.
#pragma once

#include <cstdint>

#include "cameras/camera.h"
#include "fcapi/fcapi.h"

class Camera_SAC42Class : public GuideCamera {
public:
    Camera_SAC42Class();
    ~Camera_SAC42Class() override;

    using GuideCamera::CaptureFrame;
    bool CaptureFrame(int durationMs, usImage& img, const wxRect& subframe, bool recon) override;
    bool Connect() override;
    bool Disconnect() override;
    // Stores the gain that every frame is sent with.
    void PrepareCapture() override;

    // The capture record as the next frame sends it.
    const fcapi::CaptureRecord& Record() const { return m_record; }

private:
    uint32_t m_handle = 0;
    fcapi::CaptureRecord m_record{};
    uint32_t m_libraryOutput = 0;
    bool m_color = true;
    int m_maxFrameMs = 2000;
};
