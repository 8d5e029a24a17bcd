// A camera for the darks builder's tests: scripted dark frames, a log of the
// exposures asked for and a call-back at each capture.
#pragma once

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

#include "core/usimage.h"
#include "support/stub_camera.h"

namespace vez::test {

// Each capture fills a 4 x 3 frame with the next scripted value (the last
// repeats); a value of -1 fails the capture, -2 gives a frame of another size.
class ScriptedCamera : public StubCamera {
public:
    std::vector<int> values{10};
    std::vector<int> exposures;
    std::function<void(int)> onCapture;  // called with the capture number
    int prepared = 0;
    using GuideCamera::CaptureFrame;
    void PrepareCapture() override { ++prepared; }
    bool CaptureFrame(int durationMs, usImage& img, const wxRect&, bool recon) override {
        EXPECT_FALSE(recon);
        const int k = static_cast<int>(exposures.size());
        exposures.push_back(durationMs);
        if (onCapture) onCapture(k + 1);
        const int v = values[std::min<size_t>(k, values.size() - 1)];
        if (v == -1) return true;
        img.Init(v == -2 ? wxSize(5, 3) : wxSize(4, 3));
        for (int i = 0; i < img.NPixels; ++i) img.Pixels[i] = static_cast<unsigned short>(v + (i == 0 ? 1000 : 0));
        img.ExposureMs = durationMs;
        return false;
    }
    int DarkCount() {
        std::lock_guard<std::mutex> guard(DarkFrameLock);
        return static_cast<int>(DarkFrames.size());
    }
    const usImage* Dark(int ms) {
        std::lock_guard<std::mutex> guard(DarkFrameLock);
        auto it = DarkFrames.find(ms);
        return it == DarkFrames.end() ? nullptr : it->second;
    }
};

}  // namespace vez::test
