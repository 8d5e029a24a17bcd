// Any video device that OpenCV opens by index (a webcam): an exposure is the
// sum of the grey frames read during the exposure time, read on the calling
// (GUI) thread. No settings dialog, no guide port, no gain control.
#pragma once

#include <functional>
#include <memory>

#include "cameras/camera.h"

namespace cv {
class Mat;
class VideoCapture;
}  // namespace cv

class Camera_OpenCVClass : public GuideCamera {
public:
    // Makes the capture device for a device index; null when none can be
    // made. The default constructs a cv::VideoCapture on the index.
    using CaptureFactory = std::function<std::unique_ptr<cv::VideoCapture>(int deviceIndex)>;

    explicit Camera_OpenCVClass(int deviceIndex, CaptureFactory factory = nullptr);
    ~Camera_OpenCVClass() override;

    using GuideCamera::CaptureFrame;
    // Sums the frames read while the exposure runs (the first read only fixes
    // the size); with recon, corrects the sum. The subframe is not used.
    bool CaptureFrame(int durationMs, usImage& img, const wxRect& subframe, bool recon) override;
    // Makes the capture device at the first connect and opens it; the device
    // stays for the next attempt when it does not open.
    bool Connect() override;
    // Releases an opened device; the object stays for a later connect.
    bool Disconnect() override;
    void PrepareCapture() override {}

    int DeviceIndex() const { return m_deviceIndex; }

private:
    // Reads the next frame as 8-bit grey; false when the read gave no usable frame.
    bool ReadGreyFrame(cv::Mat& frame);

    int m_deviceIndex;
    CaptureFactory m_factory;
    std::unique_ptr<cv::VideoCapture> m_pCapDev;
};

// The maker the program registers with the camera factory.
GuideCamera* MakeOpenCVCamera(int deviceIndex);
