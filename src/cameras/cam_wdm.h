// A webcam or other video device reached through the video-capture kit. The
// device streams 8-bit frames without pause; an exposure is the sum of every
// frame that arrives during it, a single-frame capture the first frame bright
// enough to count. The long-exposure webcams build on its single frames.
#pragma once

#include <atomic>
#include <mutex>

#include "cameras/camera.h"
#include "vidcapture/vidcapture.h"

class Camera_WDMClass : public GuideCamera {
public:
    // The capture states shared with the kit's delivery thread.
    enum {
        CAPTURE_IDLE = 0,            // frames are ignored
        CAPTURE_STOP_REQUESTED = 1,  // the next frame is ignored and acknowledges the stop
        CAPTURE_ONE_FRAME = 2,       // frames are added until one counts
        CAPTURE_STACKING = 3,        // a stack with at least one counted frame
        CAPTURE_STACK_FRAMES = 4,    // a stack that has not counted a frame yet
    };

    // deviceNumber: the device's index in the kit's list; connecting always
    // sets it again.
    explicit Camera_WDMClass(int deviceNumber);
    ~Camera_WDMClass() override;

    bool CanCaptureInThread() override { return true; }
    using GuideCamera::CaptureFrame;
    // Sums the frames that arrive during the exposure; the subframe is ignored.
    bool CaptureFrame(int durationMs, usImage& img, const wxRect& subframe, bool recon) override;
    bool Connect() override;
    bool Disconnect() override;
    void PrepareCapture() override {}
    // The device's own settings pages, while connected.
    void OpenSettingsDialog() override;

protected:
    // The first counted frame (with the dim frames before it); the subframe
    // is ignored.
    bool CaptureOneFrame(usImage& img, const wxRect& subframe, bool recon);
    // Arms a capture into img: captureMode CAPTURE_ONE_FRAME or CAPTURE_STACK_FRAMES.
    bool BeingCapture(usImage& img, int captureMode);
    // The hand-shake with the delivery thread that disarms; after it the
    // delivery thread no longer touches the image.
    void EndCapture();

    vidcapture::VidCapture* VideoCapture() const { return m_pVidCap; }

private:
    static bool CaptureCallback(vidcapture::Result status, const vidcapture::GreyImage* image, void* user);
    bool OnFrame(vidcapture::Result status, const vidcapture::GreyImage* image);
    void SetCaptureMode(int mode);
    void ReleaseCapture();

    int m_deviceNumber;
    vidcapture::VidCapture* m_pVidCap = nullptr;
    std::atomic<int> m_captureMode{CAPTURE_IDLE};
    std::atomic<int> m_nFrames{0};
    std::atomic<int> m_nCallbacks{0};
    std::atomic<unsigned short*> m_stackBuffer{nullptr};
    // Held while a frame is added and while the capture side changes the
    // state, so no frame lands in an image after its capture returned.
    std::mutex m_frameLock;
};
