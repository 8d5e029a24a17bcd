// The video-capture kit: the V4L2 side as far as a machine without a webcam
// reaches, and the simulated side the webcam drivers are tested on.
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>
#include <wx/ffile.h>
#include <wx/filefn.h>

#include "support/test_env.h"
#include "vidcapture/vidcapture.h"
#include "vidcapture/vidcapture_sim.h"

using namespace vidcapture;

namespace {

// A capture object from the platform object, released at the end.
struct Acquired {
    // Pairs the acquire with a release in the destructor, so a test that leaves early through an
    // ASSERT still gives the capture back. Where a simulated kit is used, it is declared first and
    // so outlives the capture.
    Acquired() : capture(VidPlatform::Get().AcquireVideoCapture()) {}
    ~Acquired() { VidPlatform::Get().Release(capture); }
    VidCapture* operator->() const { return capture; }
    VidCapture* capture;
};

// Records what a stream hands over.
struct Sink {
    // The sink arrives through the user pointer. A delivery without an image is noted as -1, so
    // statuses and firstPixels stay the same length while sizes skips it. The result turns false
    // on delivery number stopAfter: with 4, the third gives 3 < 4 and goes on, the fourth gives 4
    // < 4 and ends the stream.
    static bool Callback(Result status, const GreyImage* image, void* user) {
        Sink* s = static_cast<Sink*>(user);
        s->statuses.push_back(status);
        s->firstPixels.push_back(image ? image->pixels[0] : -1);
        if (image) s->sizes.push_back(image->width * image->height);
        return static_cast<int>(s->statuses.size()) < s->stopAfter;
    }
    std::vector<Result> statuses;
    std::vector<int> firstPixels;
    std::vector<int> sizes;
    int stopAfter = 1000000;
};

class ScopedDeviceFolder {
public:
    // SetVideoDeviceFolder hands back the folder it replaces, which the destructor puts back so
    // that later tests see the earlier setting.
    explicit ScopedDeviceFolder(const wxString& folder) : m_prev(SetVideoDeviceFolder(folder.ToStdString())) {}
    ~ScopedDeviceFolder() { SetVideoDeviceFolder(m_prev); }

private:
    std::string m_prev;
};

}  // namespace

TEST(VidCapture, TheV4l2KitListsNoDeviceWhereThereIsNoVideoCaptureNode) {
    const wxString folder = vez::test::TempHome() + "/devnodes";
    ASSERT_TRUE(wxMkdir(folder));
    ScopedDeviceFolder scoped(folder);
    Acquired cap;
    ASSERT_FALSE(Failed(cap->Init()));
    // Starts at -1 so that the 0 expected below must have been written by the call.
    int count = -1;
    ASSERT_FALSE(Failed(cap->GetNumDevices(count)));
    EXPECT_EQ(count, 0);

    // a regular file of a device's name is no device either
    wxFFile(folder + "/video0", "wb").Write(wxString("not a device"));
    ASSERT_FALSE(Failed(cap->GetNumDevices(count)));
    EXPECT_EQ(count, 0);
    std::string name;
    EXPECT_TRUE(Failed(cap->GetDeviceInfo(0, &name)));
    EXPECT_TRUE(Failed(cap->Connect(0)));
    int length = 0;
    EXPECT_TRUE(Failed(cap->GetDeviceName(nullptr, length)));
    Sink sink;
    EXPECT_TRUE(Failed(cap->StartImageCap(kImageGrey8, &Sink::Callback, &sink)));
    // Stopping without a stream and shutting down without a connection both count as success, so
    // cleanup code can call them whatever happened before.
    EXPECT_FALSE(Failed(cap->Stop()));
    EXPECT_FALSE(Failed(cap->Uninit()));
}

TEST(VidCapture, ASimulatedKitServesItsDevicesAndFailsOnRequest) {
    SimVideoKit kit;
    // The first flag decides whether GetDeviceInfo works and the second whether Connect does:
    // device 1 fails the former and device 2 the latter. Both are still counted, so the count is
    // 3.
    kit.devices = {{"Cam A", true, true, {{640, 480, "YUYV"}, {320, 240, "GREY"}}},
                   {"", false, true, {}},
                   {"Cam C", true, false, {}}};
    {
        Acquired cap;
        // A capture counts as live from the moment it is acquired, before Init is called.
        EXPECT_EQ(kit.LiveCaptures(), 1);
        int count = 0;
        EXPECT_TRUE(Failed(cap->GetNumDevices(count)));  // before Init
        ASSERT_FALSE(Failed(cap->Init()));
        ASSERT_FALSE(Failed(cap->GetNumDevices(count)));
        EXPECT_EQ(count, 3);
        std::string name;
        EXPECT_FALSE(Failed(cap->GetDeviceInfo(0, &name)));
        EXPECT_EQ(name, "Cam A");
        EXPECT_TRUE(Failed(cap->GetDeviceInfo(1, &name)));
        EXPECT_TRUE(Failed(cap->Connect(2)));
        EXPECT_TRUE(Failed(cap->Connect(3)));

        ASSERT_FALSE(Failed(cap->Connect(0)));
        EXPECT_EQ(kit.ConnectedDevice(), 0);
        int length = 0;
        // With a null buffer the call only reports the length, which leaves out the terminating
        // zero: 5 for "Cam A".
        ASSERT_FALSE(Failed(cap->GetDeviceName(nullptr, length)));
        EXPECT_EQ(length, 5);
        // One byte more than the reported length, filled with 'x', so the comparison below holds
        // only if the terminator was written at index 5.
        std::vector<char> buffer(length + 1, 'x');
        ASSERT_FALSE(Failed(cap->GetDeviceName(buffer.data(), length)));
        EXPECT_STREQ(buffer.data(), "Cam A");

        VideoMode mode;
        ASSERT_FALSE(Failed(cap->GetModeInfo(1, &mode)));
        EXPECT_EQ(mode.format, "GREY");
        // The device has modes 0 and 1, so 2 is the first index past the end.
        EXPECT_TRUE(Failed(cap->SetMode(2)));
        // A method named here fails although its arguments are good. The same call succeeds once
        // the list is cleared.
        kit.failing = {"SetMode"};
        EXPECT_TRUE(Failed(cap->SetMode(1)));
        kit.failing.clear();
        ASSERT_FALSE(Failed(cap->SetMode(1)));
        ASSERT_FALSE(Failed(cap->GetCurrentMode(&mode)));
        EXPECT_EQ(mode.width, 320);
        EXPECT_EQ(mode.height, 240);
        EXPECT_FALSE(Failed(cap->Uninit()));
        // Uninit also drops the connection, with no Disconnect needed first; -1 stands for no
        // device.
        EXPECT_EQ(kit.ConnectedDevice(), -1);
    }
    // The end of the block released the capture, and that release is also the last entry in the
    // log.
    EXPECT_EQ(kit.LiveCaptures(), 0);
    EXPECT_EQ(kit.log.Names().back(), "Release");
}

TEST(VidCapture, TheSimulatedStreamDeliversOnRequestAndEndsWhenTheCallbackDeclines) {
    SimVideoKit kit;
    kit.devices = {{"Cam", true, true, {{4, 2, "GREY"}}}};
    Acquired cap;
    ASSERT_FALSE(Failed(cap->Init()));
    ASSERT_FALSE(Failed(cap->Connect(0)));
    EXPECT_FALSE(kit.Deliver());  // no stream yet

    Sink sink;
    sink.stopAfter = 4;
    ASSERT_FALSE(Failed(cap->StartImageCap(kImageGrey8, &Sink::Callback, &sink)));
    EXPECT_TRUE(Failed(cap->StartImageCap(kImageGrey8, &Sink::Callback, &sink)));  // one stream at a time
    // Queued items are delivered in the order they were added. The mode is 4 by 2, so the full
    // frame below has eight values.
    kit.QueueUniform(7);
    kit.QueueFrame({9, 1, 2, 3, 4, 5, 6, 8});
    kit.QueueFailure();
    // Used for every pixel of a frame once the queue is empty, as in the fourth delivery below.
    kit.idleValue = 3;
    ASSERT_TRUE(kit.Deliver(3));
    EXPECT_EQ(sink.firstPixels, (std::vector<int>{7, 9, -1}));
    // The failure was the third item queued. It reaches the callback with a status and no image,
    // and the stream goes on after it.
    EXPECT_EQ(sink.statuses[2], kFailed);
    EXPECT_EQ(sink.sizes, (std::vector<int>{8, 8}));

    // the fourth frame is refused: the stream ends and a further request finds none
    EXPECT_TRUE(kit.Deliver());
    EXPECT_EQ(sink.firstPixels.back(), 3);
    EXPECT_FALSE(kit.Streaming());
    EXPECT_FALSE(kit.Deliver());
    // The failure and the frame that ended the stream are both counted, while the request made
    // after the end is not.
    EXPECT_EQ(kit.Delivered(), 4);

    // a new stream can start after the old one ended itself
    sink.stopAfter = 1000000;
    // The sink still holds four statuses. Had stopAfter stayed at 4, the first new frame would
    // give 5 < 4 and end this stream at once.
    ASSERT_FALSE(Failed(cap->StartImageCap(kImageGrey8, &Sink::Callback, &sink)));
    EXPECT_TRUE(kit.Deliver(2));
    EXPECT_FALSE(Failed(cap->Stop()));
    EXPECT_FALSE(kit.Streaming());
}

TEST(VidCapture, AnIntervalStreamRunsOnItsOwnUntilStopped) {
    SimVideoKit kit;
    kit.devices = {{"Cam", true, true, {{2, 2, "GREY"}}}};
    Acquired cap;
    ASSERT_FALSE(Failed(cap->Init()));
    ASSERT_FALSE(Failed(cap->Connect(0)));
    // Atomic because the stream's thread raises it while the test reads it. It is destroyed before
    // the capture, so the stream has to be stopped within the test.
    std::atomic<int> frames{0};
    const CaptureCallback count = [](Result, const GreyImage*, void* user) {
        ++*static_cast<std::atomic<int>*>(user);
        return true;
    };
    // With an interval set, frames come from a thread of the kit without calls to Deliver. It is
    // set before the stream starts.
    kit.SetInterval(1);
    ASSERT_FALSE(Failed(cap->StartImageCap(kImageGrey8, count, &frames)));
    // Limits the wait, so a stream that never delivers ends in a failed check and not in a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (frames < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Stop joins the thread: nothing is delivered after it returns
    EXPECT_FALSE(Failed(cap->Disconnect()));
    // Read only after Disconnect has returned. If the thread were still running, the count would
    // grow during the sleep that follows.
    const int atStop = frames;
    EXPECT_GE(atStop, 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(frames, atStop);
    EXPECT_EQ(kit.Delivered(), atStop);
}
