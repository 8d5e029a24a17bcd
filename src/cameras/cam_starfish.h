// The Fishcamp Starfish guide camera: camera 1 of the Starfish USB client.
// Connecting finds the camera and loads its firmware; captures use the
// camera's region of interest for subframes; guide pulses go to the camera's
// relays, which time themselves. Pulses and capture commands share the
// client one call at a time.
#pragma once

#include <cstdint>
#include <wx/gdicmn.h>

#include "cameras/camera.h"
#include "core/usimage.h"

class Camera_StarfishClass : public GuideCamera {
public:
    Camera_StarfishClass();
    ~Camera_StarfishClass() override;

    bool ST4NonGuiMoveAvailable() override { return true; }
    // Closes the direction's relay for the duration and returns at once.
    bool ST4PulseGuideScope(int direction, int durationMs) override;
    bool CanCaptureInThread() override { return true; }
    using GuideCamera::CaptureFrame;
    bool CaptureFrame(int durationMs, usImage& img, const wxRect& subframe, bool recon) override;
    bool Connect() override;
    bool Disconnect() override;
    // Writes the gain to the sensor.
    void PrepareCapture() override;

    // The value of gain register 53 for a gain in percent.
    static uint16_t GainRegisterValue(int gainPercent);

private:
    // Aborts the exposure; true when the camera took the abort.
    bool StopExposure();

    int m_cameraNum = 0;
    int m_numCameras = 0;
    bool m_clientSetUp = false;
    usImage m_subImage;
    // The rectangle of the region of interest last sent.
    wxRect m_lastRoi;
};
