// The long-exposure webcam switched by an LX USB adapter.
#pragma once

#include "cameras/cam_LEwebcam.h"

class Camera_LELxUsbWebcamClass : public Camera_LEWebcamClass {
public:
    explicit Camera_LELxUsbWebcamClass(int deviceNumber);
    ~Camera_LELxUsbWebcamClass() override;

    bool Connect() override;
    bool Disconnect() override;
    bool LEControl(int actions) override;
};
