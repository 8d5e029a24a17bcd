#include "app/app_camera_host.h"

#include "app/myframe.h"
#include "cameras/camera_host.h"

namespace {

class AppCameraHost : public CameraHost {
public:
    double CameraArcsecPerPixel() override { return pFrame ? pFrame->CameraArcsecPerPixel() : 1.0; }
    wxWindow* ConnectParent() override { return pFrame; }
};

AppCameraHost s_host;

}  // namespace

void UseAppCameraHost(bool on) {
    RegisterCameraHost(on ? &s_host : nullptr);
}
