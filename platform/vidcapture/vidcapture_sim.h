// A simulated video-capture kit for tests. While one exists, every capture
// object the kit's platform object hands out works on its devices: each has
// a name (or information that cannot be read), can be connected or not, and
// has its modes. A started stream runs a delivery thread that hands scripted
// frames to the callback, either at a real-time interval or one at a time on
// request, and stops when the callback answers false; Stop joins it. Any
// operation fails on request. Calls go to the kit's log.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "standin/standin.h"
#include "vidcapture/vidcapture.h"

namespace vidcapture {

class SimVideoKit : public standin::SimDevice {
public:
    struct Device {
        std::string name;
        bool infoReadable = true;
        bool connectable = true;
        std::vector<VideoMode> modes;
    };

    SimVideoKit();
    ~SimVideoKit();
    SimVideoKit(const SimVideoKit&) = delete;
    SimVideoKit& operator=(const SimVideoKit&) = delete;

    // Set up before the capture objects use them.
    std::vector<Device> devices;
    // Names of the operations that fail ("Init", "Connect", "SetMode", ...).
    std::set<std::string> failing;

    // The frames to deliver, in order: each a full frame of the current
    // mode. With none left a frame of idleValue is delivered.
    void QueueFrame(const std::vector<uint8_t>& pixels);
    void QueueUniform(uint8_t value, int count = 1);
    // A delivery error in place of the next frame.
    void QueueFailure();
    uint8_t idleValue = 0;

    // Frames every intervalMs of real time (0: only on request).
    void SetInterval(int intervalMs);
    // Delivers n frames one after another and returns once the callback has
    // returned for each; false when the stream is not running or ended first.
    bool Deliver(int n = 1);

    bool Streaming() const;
    // Frames (and errors) handed to a callback so far.
    int Delivered() const;
    // Capture objects acquired and not yet released.
    int LiveCaptures() const;
    // The device connected by the latest capture object, -1 when none.
    int ConnectedDevice() const;

    // The simulated side of the capture objects.
    bool Fails(const std::string& op) const { return failing.count(op) != 0; }
    void Acquired(int delta);
    void SetConnected(int device);
    Result Start(const VideoMode& mode, CaptureCallback callback, void* user);
    void Stop();

private:
    struct Frame {
        bool failure = false;
        bool uniform = false;
        uint8_t value = 0;
        std::vector<uint8_t> pixels;
    };
    void Run();

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Frame> m_frames;
    int m_intervalMs = 0;
    int m_requested = 0;
    int m_delivered = 0;
    int m_live = 0;
    int m_connected = -1;
    bool m_running = false;
    bool m_stop = false;
    VideoMode m_mode;
    CaptureCallback m_callback = nullptr;
    void* m_user = nullptr;
    std::thread m_thread;
};

}  // namespace vidcapture
