/*
 * Builds one exposure by adding up 8-bit grey frames from a video device until the duration has
 * passed. Connect makes the capture device through the factory and opens it, ReadGreyFrame turns a
 * read into a grey frame or reports it unusable, and CaptureFrame sums the usable ones. OpenCV
 * exceptions are logged close to the calls that raise them; other failures are thrown as VezError
 * and become the true return value.
 */
#include "cameras/cam_opencv.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <wx/intl.h>

#include "cameras/frame_sum.h"
#include "core/app_services.h"
#include "core/debuglog.h"
#include "core/usimage.h"
#include "core/vez_clock.h"
#include "core/vez_error.h"

Camera_OpenCVClass::Camera_OpenCVClass(int deviceIndex, CaptureFactory factory)
    : m_deviceIndex(deviceIndex), m_factory(std::move(factory)) {
    // Only an empty factory is replaced, so a caller can supply another source of capture devices.
    if (!m_factory) m_factory = [](int index) { return std::make_unique<cv::VideoCapture>(index); };
    CameraName = "OpenCV";
    FullSize = wxSize(640, 480);
    GuideOutputPresent = false;
    DeviceConnected = false;
}

Camera_OpenCVClass::~Camera_OpenCVClass() = default;

bool Camera_OpenCVClass::Connect() {
    try {
        if (!m_pCapDev) {
            try {
                m_pCapDev = m_factory(m_deviceIndex);
            } catch (const cv::Exception& e) {
                gDebugLog.LogLine("OpenCV: making capture device %d failed: %s", m_deviceIndex, e.what());
            }
            if (!m_pCapDev) throw ERROR_INFO("!pCapDev");
        }
        try {
            // A device constructed on an index is normally open already; this is for one that
            // Disconnect released or that failed to open earlier.
            if (!m_pCapDev->isOpened()) m_pCapDev->open(m_deviceIndex);
        } catch (const cv::Exception& e) {
            gDebugLog.LogLine("OpenCV: opening capture device %d failed: %s", m_deviceIndex, e.what());
        }
        if (!m_pCapDev->isOpened()) throw ERROR_INFO("!pCapDev->isOpened()");
        DeviceConnected = true;
    } catch (const VezError&) {
        return true;
    }
    return false;
}

bool Camera_OpenCVClass::Disconnect() {
    DeviceConnected = false;
    if (m_pCapDev && m_pCapDev->isOpened()) m_pCapDev->release();
    return false;
}

bool Camera_OpenCVClass::ReadGreyFrame(cv::Mat& frame) {
    try {
        if (!m_pCapDev->read(frame) && frame.empty()) return false;
        if (frame.empty()) return false;
        // A colour frame is made grey; a one-channel frame already is.
        if (frame.channels() == 3 || frame.channels() == 4) cv::cvtColor(frame, frame, cv::COLOR_RGB2GRAY);
        // Other depths, such as 16-bit grey, are refused because CaptureFrame reads the rows as
        // single bytes.
        return frame.type() == CV_8UC1;
    } catch (const cv::Exception& e) {
        gDebugLog.LogLine("OpenCV: frame skipped: %s", e.what());
        return false;
    }
}

bool Camera_OpenCVClass::CaptureFrame(int durationMs, usImage& img, const wxRect&, bool recon) {
    // Taken before the first read, so that read uses up exposure time: if it takes 120 ms of a 100
    // ms exposure, nothing is added and the image stays black.
    const int64_t startMs = TheClock().MonotonicMs();
    try {
        if (!m_pCapDev) throw ERROR_INFO("!pCapDev");
        if (!m_pCapDev->isOpened()) throw ERROR_INFO("!pCapDev->isOpened()");

        // The first frame fixes the size only.
        cv::Mat frame;
        if (!ReadGreyFrame(frame)) throw ERROR_INFO("first frame empty");
        const int width = frame.cols, height = frame.rows;

        // The size comes from the frame and not from FullSize, as a device may deliver another
        // one.
        if (img.Init(width, height)) {
            Services().ShowAlert(_("Memory allocation error"), wxICON_WARNING);
            throw ERROR_INFO("img.Init failed");
        }
        img.ZeroPixels();

        while (TheClock().MonotonicMs() - startMs < durationMs) {
            // A read without a frame of the first one's size adds nothing.
            if (!ReadGreyFrame(frame) || frame.cols != width || frame.rows != height) continue;
            // Goes row by row through ptr(), since the rows of a cv::Mat need not be contiguous.
            for (int y = 0; y < height; y++) AddBytesSaturating(frame.ptr<unsigned char>(y), &img.PixelAt(0, y), width);
        }
    } catch (const VezError&) {
        return true;
    }

    if (recon) CorrectFrame(img);
    return false;
}

GuideCamera* MakeOpenCVCamera(int deviceIndex) {
    return new Camera_OpenCVClass(deviceIndex);
}
