// A long-exposure webcam: a webcam modified so that outside lines start and
// stop the sensor's integration and switch its amplifier. The video comes as
// for any webcam; an exposure switches the lines for its length, then takes
// three frames and keeps the brightest. The variants switch the lines through
// an LX USB adapter, a parallel port or a serial port.
#pragma once

#include "cameras/cam_wdm.h"

class Camera_LEWebcamClass : public Camera_WDMClass {
public:
    // The bits of a control word; of each pair the first named wins.
    enum {
        LE_PHASE_IDLE = 0x001,
        LE_PHASE_FINAL = 0x002,
        LE_PHASE_LONG = 0x004,
        LE_AMP_OFF = 0x008,
        LE_AMP_ON = 0x010,
        LE_LINE3_OFF = 0x020,
        LE_LINE3_ON = 0x040,
        LE_EXPOSURE_STOP = 0x080,
        LE_EXPOSURE_START_1 = 0x100,
        LE_EXPOSURE_START_2 = 0x200,
    };
    // The words a capture sends.
    enum {
        LE_IDLE_WORD = LE_EXPOSURE_STOP | LE_LINE3_OFF | LE_AMP_OFF | LE_PHASE_IDLE,                            // 0xA9
        LE_LONG_WORD = LE_EXPOSURE_START_1 | LE_EXPOSURE_START_2 | LE_LINE3_ON | LE_AMP_ON | LE_PHASE_LONG,     // 0x354
        LE_FINAL_WORD = LE_EXPOSURE_START_1 | LE_EXPOSURE_START_2 | LE_LINE3_ON | LE_AMP_OFF | LE_PHASE_FINAL,  // 0x34A
        LE_STOP_WORD = LE_EXPOSURE_STOP | LE_LINE3_OFF | LE_AMP_ON | LE_AMP_OFF,                                // 0xB8
    };

    explicit Camera_LEWebcamClass(int deviceNumber);

    bool CanCaptureInThread() override { return true; }
    using GuideCamera::CaptureFrame;
    // The long exposure; the subframe and correction go to each frame.
    bool CaptureFrame(int durationMs, usImage& img, const wxRect& subframe, bool recon) override;
    // The video device, then the lines to idle.
    bool Connect() override;
    bool Disconnect() override;
    void PrepareCapture() override {}

    // Switches the lines for a control word; true on failure.
    virtual bool LEControl(int actions) = 0;
};
