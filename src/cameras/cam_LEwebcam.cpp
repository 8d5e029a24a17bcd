/*
 * Times a long exposure by sending control words to the variant's LEControl, then reads three
 * video frames and keeps the brightest. A capture goes through the long, final and stop words and
 * ends with the idle word, whether or not the frames arrived. Variants must have their adapter or
 * port ready before they call Connect here.
 */
#include "cameras/cam_LEwebcam.h"

#include "core/debuglog.h"
#include "core/usimage.h"
#include "core/vez_clock.h"
#include "core/vez_error.h"

namespace {

// The last part of every exposure runs with the amplifier off.
const int kFinalPhaseMs = 400;

// Stops at the image's own size too, so a frame smaller than the first is not read past its end.
long long PixelSum(const usImage& img, int count) {
    long long sum = 0;
    for (int i = 0; i < count && i < img.NPixels; i++) sum += img.Pixels[i];
    return sum;
}

}  // namespace

Camera_LEWebcamClass::Camera_LEWebcamClass(int deviceNumber) : Camera_WDMClass(deviceNumber) {
    CameraName = "Generic LE Webcam";
    HasReadDelay = true;
}

bool Camera_LEWebcamClass::Connect() {
    try {
        if (Camera_WDMClass::Connect()) throw ERROR_INFO("Unable to open base class camera");
        LEControl(LE_IDLE_WORD);
        return false;
    } catch (const VezError&) {
        return true;
    }
}

bool Camera_LEWebcamClass::Disconnect() {
    return Camera_WDMClass::Disconnect();
}

bool Camera_LEWebcamClass::CaptureFrame(int durationMs, usImage& img, const wxRect& subframe, bool recon) {
    bool failed = false;
    try {
        // For 1000 ms the long word holds for 600 ms and the final word for 400 ms. At 400 ms or
        // less the amplifier stays off throughout.
        if (durationMs > kFinalPhaseMs) {
            LEControl(LE_LONG_WORD);
            TheClock().SleepMs(durationMs - kFinalPhaseMs);
            LEControl(LE_FINAL_WORD);
            TheClock().SleepMs(kFinalPhaseMs);
        } else {
            LEControl(LE_FINAL_WORD);
            TheClock().SleepMs(durationMs);
        }
        LEControl(LE_STOP_WORD);
        if (ReadDelay != 0) TheClock().SleepMs(ReadDelay);

        usImage frame1, frame2, frame3;
        if (CaptureOneFrame(frame1, subframe, recon)) throw ERROR_INFO("CaptureOneFrame(frame1) failed");
        if (CaptureOneFrame(frame2, subframe, recon)) throw ERROR_INFO("CaptureOneFrame(frame2) failed");
        if (CaptureOneFrame(frame3, subframe, recon)) throw ERROR_INFO("CaptureOneFrame(frame3) failed");

        const int count = frame1.NPixels;
        const long long sum1 = PixelSum(frame1, count), sum2 = PixelSum(frame2, count), sum3 = PixelSum(frame3, count);
        gDebugLog.LogLine("sum1=%lld sum2=%lld sum3=%lld", sum1, sum2, sum3);

        // A later frame wins only if it is strictly brighter than both others: sums of 500, 900
        // and 700 pick frame2, while three equal sums keep frame1.
        usImage* chosen = &frame1;
        if (sum2 > sum1 && sum2 > sum3)
            chosen = &frame2;
        else if (sum3 > sum1 && sum3 > sum2)
            chosen = &frame3;

        if (img.Init(chosen->Size)) throw ERROR_INFO("img.Init() failed");
        img.Exchange(*chosen);
    } catch (const VezError&) {
        failed = true;
    }
    // Placed after the catch so that a failed frame also returns the lines to idle.
    LEControl(LE_IDLE_WORD);
    return failed;
}
