/*
 * Simulated webcam kit: SimVidCapture is the capture object a driver holds, SimVideoKit the
 * devices, frame queue and single stream behind it. StartImageCap passes mode and callback to the
 * kit's Start, which launches Run on a thread; Run waits until a frame is requested or the
 * interval passes, takes a queued or idle frame and calls the callback. Tests queue frames and
 * call Deliver to step the stream. m_lock guards the stream state and m_wake signals its changes
 * both ways; the callback runs with the lock released.
 */
#include "vidcapture/vidcapture_sim.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "vidcapture/vidcapture_impl.h"

namespace vidcapture {

namespace {

standin::Slot<SimVideoKit> s_kit("video capture kit");

// A capture object over the simulated kit: its own initialised, connected
// and mode state, the devices and the stream the kit's.
class SimVidCapture : public VidCapture {
public:
    // Paired with the -1 in the destructor, so LiveCaptures tells a test whether an object was not
    // released.
    explicit SimVidCapture(SimVideoKit& kit) : m_kit(kit) { m_kit.Acquired(1); }
    ~SimVidCapture() override {
        Drop();
        m_kit.log.Record("Release");
        m_kit.Acquired(-1);
    }

    Result Init() override {
        if (Call("Init")) return kFailed;
        m_init = true;
        return kOk;
    }
    Result Uninit() override {
        // Uninit, Disconnect and Stop record directly instead of using Call, so a test cannot make
        // them fail.
        m_kit.log.Record("Uninit");
        Drop();
        m_init = false;
        return kOk;
    }
    Result GetNumDevices(int& count) override {
        if (Call("GetNumDevices") || !m_init) return kFailed;
        count = static_cast<int>(m_kit.devices.size());
        return kOk;
    }
    Result GetDeviceInfo(int index, std::string* name) override {
        if (Call("GetDeviceInfo", index) || !Exists(index) || !m_kit.devices[index].infoReadable) return kFailed;
        *name = m_kit.devices[index].name;
        return kOk;
    }
    Result Connect(int index) override {
        if (Call("Connect", index) || !m_init || !Exists(index) || !m_kit.devices[index].connectable) return kFailed;
        m_device = index;
        // A new connection starts in mode 0, whatever was chosen on the device before.
        m_mode = 0;
        m_kit.SetConnected(index);
        return kOk;
    }
    Result Disconnect() override {
        m_kit.log.Record("Disconnect");
        Drop();
        return kOk;
    }
    Result GetDeviceName(char* buffer, int& length) override {
        // Logs which of the two forms was used, the length query or the copy.
        if (Call("GetDeviceName", buffer ? "buffer" : "null") || m_device < 0) return kFailed;
        return CopyDeviceName(m_kit.devices[m_device].name, buffer, length);
    }
    Result GetNumSupportedModes(int& count) override {
        if (Call("GetNumSupportedModes") || m_device < 0) return kFailed;
        count = static_cast<int>(Modes().size());
        return kOk;
    }
    Result GetModeInfo(int index, VideoMode* mode) override {
        // The m_device test has to come before Modes(), which indexes the devices with it.
        if (Call("GetModeInfo", index) || m_device < 0 || index < 0 || index >= static_cast<int>(Modes().size()))
            return kFailed;
        *mode = Modes()[index];
        return kOk;
    }
    Result SetMode(int index) override {
        if (Call("SetMode", index) || m_device < 0 || index < 0 || index >= static_cast<int>(Modes().size()))
            return kFailed;
        m_mode = index;
        return kOk;
    }
    Result GetCurrentMode(VideoMode* mode) override {
        // Catches a device with an empty mode list, where even mode 0 does not exist.
        if (Call("GetCurrentMode") || m_device < 0 || m_mode >= static_cast<int>(Modes().size())) return kFailed;
        *mode = Modes()[m_mode];
        return kOk;
    }
    Result StartImageCap(ImageType type, CaptureCallback callback, void* user) override {
        if (Call("StartImageCap", static_cast<int>(type)) || type != kImageGrey8 || m_device < 0 ||
            m_mode >= static_cast<int>(Modes().size()))
            return kFailed;
        // The kit runs one stream at a time, so this fails while another capture object is
        // streaming.
        if (Failed(m_kit.Start(Modes()[m_mode], callback, user))) return kFailed;
        m_streaming = true;
        return kOk;
    }
    Result Stop() override {
        m_kit.log.Record("Stop");
        StopStream();
        return kOk;
    }
    Result ShowPropertyDialog(void* parent) override { return Call("ShowPropertyDialog", parent) ? kFailed : kOk; }

private:
    // Logs first, then asks the kit whether op is set to fail. Callers put it first in their
    // conditions, so calls refused for their state or index are logged too.
    template <class... A>
    bool Call(const char* op, const A&... args) {
        m_kit.log.Record(op, args...);
        return m_kit.Fails(op);
    }
    bool Exists(int index) const { return index >= 0 && index < static_cast<int>(m_kit.devices.size()); }
    const std::vector<VideoMode>& Modes() const { return m_kit.devices[m_device].modes; }
    void StopStream() {
        // m_streaming stays true after a callback has ended the stream, so the finished thread
        // still gets joined. An object that started no stream leaves another's running.
        if (m_streaming) m_kit.Stop();
        m_streaming = false;
    }
    // Stops the stream and disconnects.
    void Drop() {
        // The stream goes first, so that no callback runs once the device counts as disconnected.
        StopStream();
        if (m_device >= 0) m_kit.SetConnected(-1);
        m_device = -1;
    }

    SimVideoKit& m_kit;
    bool m_init = false;
    int m_device = -1;
    int m_mode = 0;
    bool m_streaming = false;
};

}  // namespace

SimVideoKit* InstalledSimKit() {
    return s_kit.Get();
}

VidCapture* NewSimCapture(SimVideoKit& kit) {
    return new SimVidCapture(kit);
}

SimVideoKit::SimVideoKit() {
    s_kit.Install(this);
}

SimVideoKit::~SimVideoKit() {
    // Destroying a std::thread that is still joinable would terminate the program.
    Stop();
    if (s_kit.Get() == this) s_kit.Install(nullptr);
}

void SimVideoKit::QueueFrame(const std::vector<uint8_t>& pixels) {
    std::lock_guard<std::mutex> lk(m_lock);
    Frame f;
    f.pixels = pixels;
    m_frames.push_back(std::move(f));
}

void SimVideoKit::QueueUniform(uint8_t value, int count) {
    std::lock_guard<std::mutex> lk(m_lock);
    Frame f;
    f.uniform = true;
    f.value = value;
    for (int i = 0; i < count; i++) m_frames.push_back(f);
}

void SimVideoKit::QueueFailure() {
    std::lock_guard<std::mutex> lk(m_lock);
    Frame f;
    f.failure = true;
    m_frames.push_back(f);
}

void SimVideoKit::SetInterval(int intervalMs) {
    std::lock_guard<std::mutex> lk(m_lock);
    m_intervalMs = intervalMs;
    m_wake.notify_all();
}

// Asks for n more frames and blocks until they are delivered, or returns false if the stream ends
// first. Do not call it from the callback: the count rises only after the callback returns.
bool SimVideoKit::Deliver(int n) {
    std::unique_lock<std::mutex> lk(m_lock);
    if (!m_running) return false;
    m_requested += n;
    // Requests not yet taken up count as well: with 4 delivered and 1 pending, Deliver(2) waits
    // for 7.
    const int target = m_delivered + m_requested;
    m_wake.notify_all();
    m_wake.wait(lk, [&] { return m_delivered >= target || !m_running; });
    return m_delivered >= target;
}

bool SimVideoKit::Streaming() const {
    std::lock_guard<std::mutex> lk(m_lock);
    return m_running;
}

int SimVideoKit::Delivered() const {
    std::lock_guard<std::mutex> lk(m_lock);
    return m_delivered;
}

int SimVideoKit::LiveCaptures() const {
    std::lock_guard<std::mutex> lk(m_lock);
    return m_live;
}

int SimVideoKit::ConnectedDevice() const {
    std::lock_guard<std::mutex> lk(m_lock);
    return m_connected;
}

void SimVideoKit::Acquired(int delta) {
    std::lock_guard<std::mutex> lk(m_lock);
    m_live += delta;
}

void SimVideoKit::SetConnected(int device) {
    std::lock_guard<std::mutex> lk(m_lock);
    m_connected = device;
}

Result SimVideoKit::Start(const VideoMode& mode, CaptureCallback callback, void* user) {
    std::unique_lock<std::mutex> lk(m_lock);
    if (m_running) return kFailed;
    // Assigning a new thread over a joinable one would terminate the program, so the old one is
    // joined first.
    if (m_thread.joinable()) {
        // a stream whose callback ended it
        lk.unlock();
        m_thread.join();
        lk.lock();
    }
    m_mode = mode;
    m_callback = callback;
    m_user = user;
    m_stop = false;
    m_running = true;
    m_requested = 0;
    // The new thread blocks on m_lock until Start returns. m_delivered is not reset and keeps
    // counting across streams.
    m_thread = std::thread(&SimVideoKit::Run, this);
    return kOk;
}

void SimVideoKit::Stop() {
    {
        std::lock_guard<std::mutex> lk(m_lock);
        m_stop = true;
        m_wake.notify_all();
    }
    // Joined outside the lock, which Run needs in order to see m_stop and leave. A callback that
    // calls Stop is on this very thread and cannot join itself; the thread then ends after the
    // callback returns, and a later Start or Stop joins it.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

void SimVideoKit::Run() {
    std::vector<uint8_t> buffer;
    std::unique_lock<std::mutex> lk(m_lock);
    while (true) {
        const auto wanted = [this] { return m_stop || m_requested > 0; };
        // With an interval, a time-out also leads to a frame, so 40 ms gives at most about 25
        // unrequested frames a second. Without one, each frame needs a request.
        if (m_intervalMs > 0)
            m_wake.wait_for(lk, std::chrono::milliseconds(m_intervalMs), wanted);
        else
            m_wake.wait(lk, wanted);
        // Tested before the requests, so frames still owed are dropped on a stop.
        if (m_stop) break;
        // A frame due to the interval alone finds 0 here and must not take the count below it.
        if (m_requested > 0) m_requested--;

        Frame f;
        if (!m_frames.empty()) {
            f = std::move(m_frames.front());
            m_frames.pop_front();
        } else {
            f.uniform = true;
            f.value = idleValue;
        }
        const size_t size = static_cast<size_t>(m_mode.width) * m_mode.height;
        if (f.uniform) {
            buffer.assign(size, f.value);
        } else {
            buffer = std::move(f.pixels);
            // Fits queued pixels to the mode: 100 bytes in a 320 x 240 mode are followed by 76700
            // zeros, and surplus bytes are cut.
            buffer.resize(size, 0);
        }
        GreyImage image;
        image.width = m_mode.width;
        image.height = m_mode.height;
        image.pixels = buffer.data();
        const CaptureCallback callback = m_callback;
        void* const user = m_user;

        // Released so that the callback can call Stop, Delivered or QueueFrame without deadlock.
        // The image stays valid meanwhile because buffer belongs to this thread.
        lk.unlock();
        const bool more = f.failure ? callback(kFailed, nullptr, user) : callback(kOk, &image, user);
        lk.lock();
        // Failures count as deliveries too, and so does the frame on which the callback declines.
        m_delivered++;
        m_wake.notify_all();
        if (!more) break;
    }
    m_running = false;
    m_requested = 0;
    // Wakes a Deliver whose frames will not come any more.
    m_wake.notify_all();
}

}  // namespace vidcapture
