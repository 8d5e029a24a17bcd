// A camera without a device: connect and disconnect only flip the connected
// flag, and a capture succeeds without touching the frame. Tests derive from
// it for what they need.
#pragma once

#include "cameras/camera.h"
#include "core/usimage.h"

namespace vez::test {

class StubCamera : public GuideCamera {
public:
    using GuideCamera::CaptureFrame;
    bool CaptureFrame(int, usImage&, const wxRect&, bool) override { return false; }
    bool Connect() override {
        DeviceConnected = true;
        return false;
    }
    bool Disconnect() override {
        DeviceConnected = false;
        return false;
    }
};

}  // namespace vez::test
