// The bench the webcam drivers are tested on: the driver harness with a
// clock and a host under which the simulated capture kit's stream runs in
// step with the driver's waits, and the kit itself with one 640 x 480 device.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <numeric>
#include <vector>

#include "cameras/camera_host.h"
#include "core/usimage.h"
#include "support/driver_harness.h"
#include "vidcapture/vidcapture_sim.h"

namespace vez::test {

// The driver's plain waits, each of which can let the stream deliver.
class StreamClock : public DriverClock {
public:
    void SleepMs(int ms) override {
        DriverClock::SleepMs(ms);
        if (onSleep) onSleep(ms);
    }
    std::function<void(int ms)> onSleep;
};

// The worker's exposure wait while the stream runs at fps frames a second.
class StreamHost : public DriverHost {
public:
    using DriverHost::DriverHost;
    unsigned InterruptibleSleep(int ms, unsigned mask) override {
        unsigned bits = 0;
        int elapsed = 0, frames = 0;
        while (!bits && elapsed < ms) {
            const int slice = std::min(100, ms - elapsed);
            bits = DriverHost::InterruptibleSleep(slice, mask);
            elapsed += slice;
            for (const int due = static_cast<int>(static_cast<int64_t>(elapsed) * fps / 1000); frames < due; frames++)
                if (onFrame) onFrame();
        }
        return bits;
    }
    using CameraHost::InterruptibleSleep;
    int fps = 15;
    std::function<void()> onFrame;
};

class WebcamBench {
public:
    WebcamBench() : m_prevHost(RegisterCameraHost(&host)) {
        kit.devices = {{"Cam A", true, true, {{640, 480, "YUYV"}, {320, 240, "GREY"}}}};
    }
    ~WebcamBench() { RegisterCameraHost(m_prevHost); }
    WebcamBench(const WebcamBench&) = delete;
    WebcamBench& operator=(const WebcamBench&) = delete;

    // From now on every poll of the driver (a plain wait of 10 ms) and every
    // frame period of an exposure deliver one frame.
    void StreamFrames() {
        clock.onSleep = [this](int ms) {
            if (ms == 10) kit.Deliver();
        };
        host.onFrame = [this] { kit.Deliver(); };
    }
    void StallStream() {
        clock.onSleep = nullptr;
        host.onFrame = nullptr;
    }
    int Polls() const {
        const std::vector<int> sleeps = clock.Sleeps();
        return static_cast<int>(std::count(sleeps.begin(), sleeps.end(), 10));
    }

    DriverHarness h;
    StreamClock clock;
    ScopedClock clockScope{&clock};
    StreamHost host{clock};
    vidcapture::SimVideoKit kit;

private:
    CameraHost* m_prevHost;
};

inline uint64_t Sum(const usImage& img) {
    return std::accumulate(img.Pixels, img.Pixels + img.NPixels, uint64_t{0});
}

// A 640 x 480 frame whose n pixels from offset on are 1.
inline std::vector<uint8_t> FrameSumming(int n, int offset = 0) {
    std::vector<uint8_t> f(640 * 480, 0);
    std::fill(f.begin() + offset, f.begin() + offset + n, 1);
    return f;
}

}  // namespace vez::test
