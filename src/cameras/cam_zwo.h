// ZWO ASI cameras: the maker's library runs the camera as a video stream that
// stays open between frames; each capture takes the first frame made after
// the request. 8-bit pixels widened to 16 bits, subframes read through a
// region of interest aligned to 32 pixels, a gain control and an ST-4 guide
// port on the camera.
#pragma once

#include <vector>
#include <wx/gdicmn.h>

#include "cameras/camera.h"

class Camera_ZWO : public GuideCamera {
public:
    Camera_ZWO();
    ~Camera_ZWO() override;

    bool ST4NonGuiMoveAvailable() override { return true; }
    bool ST4PulseGuideScope(int direction, int durationMs) override;

    bool CanCaptureInThread() override { return true; }
    using GuideCamera::CaptureFrame;
    bool CaptureFrame(int durationMs, usImage& img, const wxRect& subframe, bool recon) override;
    bool Connect() override;
    bool Disconnect() override;

private:
    bool StopCapture();
    void SendRegion(const wxRect& region);

    wxRect m_frame;                       // the region of interest last given to the camera
    std::vector<unsigned char> m_buffer;  // FullSize bytes while connected
    bool m_capturing = false;
    int m_cameraIndex = 0;
    int m_gainControl = -1;
    int m_exposureControl = -1;
    int m_gainMin = 0;
    int m_gainMax = 0;
};

// The region of interest that holds area: its edges widened to multiples of
// 32, kept inside a sensor of that size (moved left or up where it would
// reach past an edge; the whole axis where the widened size is larger).
wxRect ZwoRegion(const wxRect& area, const wxSize& sensor);
