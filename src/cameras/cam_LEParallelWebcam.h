// The long-exposure webcam switched by the data lines of a parallel port:
// bit 0 the exposure, bit 2 the amplifier, bit 3 the third line.
#pragma once

#include "cameras/cam_LEwebcam.h"

class ParallelPort;

class Camera_LEParallelWebcamClass : public Camera_LEWebcamClass {
public:
    explicit Camera_LEParallelWebcamClass(int deviceNumber);
    ~Camera_LEParallelWebcamClass() override;

    bool Connect() override;
    bool Disconnect() override;
    bool LEControl(int actions) override;

private:
    ParallelPort* m_pParallelPort = nullptr;  // owned while connected
};
