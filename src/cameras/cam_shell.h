// A camera kind of the choice list whose driver this build does not carry
// yet: it can be chosen and deleted like any camera, and its connect fails
// with a message that says so.
#pragma once

#include "cameras/camera.h"

class Camera_ShellClass : public GuideCamera {
public:
    explicit Camera_ShellClass(const wxString& name);

    using GuideCamera::CaptureFrame;
    bool CaptureFrame(int durationMs, usImage& img, const wxRect& subframe, bool recon) override;
    bool Connect() override;
    bool Disconnect() override;
};
