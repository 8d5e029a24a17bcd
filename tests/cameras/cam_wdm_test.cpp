// The webcam driver on the simulated capture kit: the two list dialogs and
// the connect failures, the single-frame and stacking captures with their
// hand-shake, and the V4L2 kit's "no device".
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <numeric>
#include <wx/filefn.h>
#include <wx/msgdlg.h>

#include "cameras/cam_wdm.h"
#include "cameras/webcam_fixture.h"
#include "support/test_env.h"

namespace {

using Strings = std::vector<std::string>;
using vez::test::FrameSumming;
using vez::test::Sum;

// The using declarations make these inherited members callable from a test, so a single step of a
// capture can be run with a chosen image instead of going through CaptureFrame.
class WdmCamera : public Camera_WDMClass {
public:
    WdmCamera() : Camera_WDMClass(-1) {}
    using Camera_WDMClass::BeingCapture;
    using Camera_WDMClass::CaptureOneFrame;
    using Camera_WDMClass::EndCapture;
};

// The bench is a base class and the camera a member, so the camera is built after the simulated
// kit and destroyed before it. Keep it that way: the camera's teardown still calls into the kit.
class Wdm : public ::testing::Test, public vez::test::WebcamBench {
protected:
    Wdm() { vez::test::StartDebugLog(); }
    // Most tests leave the camera connected. Disconnecting one that is already disconnected does
    // no harm, as the connect test shows.
    ~Wdm() override { cam.Disconnect(); }

    // Connects to device 0 in its first mode and starts the frames.
    void Connect() {
        // The first answer goes to the device list and the second to the mode list. Connect
        // returns true on failure, hence the ASSERT_FALSE.
        h.prompts.AnswerChoices({0, 0});
        ASSERT_FALSE(cam.Connect());
        StreamFrames();
        // Drops the waits recorded so far, so that a test counts only those of its own capture.
        clock.ClearSleeps();
    }
    // Counts how often text occurs in the debug log. Each search resumes one character after the
    // last match, so overlapping matches count too: "aa" occurs twice in "aaa".
    size_t Count(const std::string& text) const {
        const std::string log = vez::test::DebugLogText();
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) n++;
        return n;
    }

    WdmCamera cam;
};

}  // namespace

TEST_F(Wdm, ConnectListsDevicesAndModesAndStartsTheStream) {
    // The nameless middle device keeps its row as "1: Not available". A row of the list is
    // therefore also the device's number, and answer 2 connects device 2.
    kit.devices = {{"Cam A", true, true, {{640, 480, "YUYV"}, {320, 240, "GREY"}}},
                   {"", false, true, {}},
                   {"Cam C", true, true, {{640, 480, "UYVY"}}}};
    h.prompts.AnswerChoices({2, 0});
    ASSERT_FALSE(cam.Connect());
    EXPECT_TRUE(cam.DeviceConnected);
    EXPECT_EQ(cam.CameraName, "Cam C");
    EXPECT_EQ(cam.FullSize, wxSize(640, 480));
    EXPECT_TRUE(kit.Streaming());
    EXPECT_EQ(kit.ConnectedDevice(), 2);

    const auto asked = h.prompts.Asked();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].message, "Select WDM camera");
    EXPECT_EQ(asked[0].caption, "Camera choice");
    EXPECT_EQ(asked[0].entries, (Strings{"0: Cam A", "1: Not available", "2: Cam C"}));
    EXPECT_EQ(asked[0].preselection, 0);
    EXPECT_EQ(asked[1].message, "Select camera mode");
    EXPECT_EQ(asked[1].caption, "Camera mode");
    EXPECT_EQ(asked[1].entries, Strings{"640x480 (UYVY)"});
    EXPECT_EQ(h.services.StatusTexts(), Strings{"640 x 480 mode activated"});
    EXPECT_EQ(h.services.StatusFields(), std::vector<int>{1});
    EXPECT_TRUE(h.services.Boxes().empty());

    // the device's own pages only while connected
    cam.OpenSettingsDialog();
    EXPECT_EQ(kit.log.Count("ShowPropertyDialog"), 1);

    // Clearing the log leaves only the teardown calls. Their order is checked as well: the stream
    // stops before the device is disconnected, and the capture object is released last.
    kit.log.Clear();
    EXPECT_FALSE(cam.Disconnect());
    EXPECT_FALSE(cam.DeviceConnected);
    EXPECT_FALSE(kit.Streaming());
    EXPECT_EQ(kit.log.Names(), (Strings{"Stop", "Disconnect", "Uninit", "Release"}));
    EXPECT_EQ(kit.LiveCaptures(), 0);
    cam.OpenSettingsDialog();
    EXPECT_EQ(kit.log.Count("ShowPropertyDialog"), 0);
    EXPECT_FALSE(cam.Disconnect());
}

TEST_F(Wdm, ASecondModeSetsTheFrameSize) {
    // Answer 1 picks the second mode, and the same index reaches the kit's SetMode unchanged.
    h.prompts.AnswerChoices({0, 1});
    ASSERT_FALSE(cam.Connect());
    EXPECT_EQ(cam.FullSize, wxSize(320, 240));
    EXPECT_EQ(kit.log.ArgsOf("SetMode"), Strings{"1"});
    EXPECT_EQ(h.services.StatusTexts(), Strings{"320 x 240 mode activated"});
}

// An empty device list skips both dialogs and falls back to device 0. The kit then refuses that
// number, so the user sees a connect error and not a message about missing devices.
TEST_F(Wdm, WithNoDeviceNothingIsAskedAndDeviceZeroFails) {
    kit.devices.clear();
    EXPECT_TRUE(cam.Connect());
    EXPECT_TRUE(h.prompts.Asked().empty());
    EXPECT_EQ(kit.log.ArgsOf("Connect"), Strings{"0"});
    EXPECT_EQ(h.services.BoxMessages(), Strings{"Error connecting to WDM device #0"});
    EXPECT_EQ(kit.LiveCaptures(), 0);
    EXPECT_FALSE(cam.DeviceConnected);
}

TEST_F(Wdm, CancellingEitherListFailsQuietlyAndKeepsNoCaptureObject) {
    // A dialog with no queued answer counts as cancelled. The empty case cancels the device list;
    // the case {0} picks a device and then cancels the mode list.
    const struct {
        std::vector<int> answers;
        const char* reason;
    } cases[] = {{{}, "->m_deviceNumber == -1"}, {{0}, "->user did not choose a mode"}};
    for (const auto& c : cases) {
        for (int a : c.answers) h.prompts.AnswerChoices({a});
        EXPECT_TRUE(cam.Connect());
        EXPECT_NE(vez::test::DebugLogText().find(c.reason), std::string::npos) << c.reason;
        EXPECT_TRUE(h.services.Boxes().empty());
        EXPECT_EQ(kit.LiveCaptures(), 0);
        EXPECT_FALSE(cam.DeviceConnected);
    }
}

TEST_F(Wdm, EachKitFailureShowsItsMessageAndReleasesTheCaptureObject) {
    const struct {
        const char* op;
        const char* message;
        const char* reason;
    } cases[] = {
        {"Init", "Error initializing WDM services", "CVFAILED(VidCap->Init())"},
        {"GetNumDevices", "Error detecting WDM devices", "CVFAILED(m_pVidCap->GetNumDevices(nDevices))"},
        {"Connect", "Error connecting to WDM device #0", "Error connecting to WDM device"},
        {"SetMode", "Error activating video mode 1", "setmode() failed"},
        {"GetCurrentMode", "Error probing video mode 1", "GetCurrentMode() failed"},
        {"StartImageCap", "Failed to start image capture!", "StartImageCap() failed"},
    };
    for (const auto& c : cases) {
        kit.failing = {c.op};
        // Each case gets its own prompts, because the kit calls that fail before a dialog leave
        // answers unused, and those would otherwise be taken by the next case.
        vez::test::ScriptedPrompts prompts;
        DevicePrompts* prev = RegisterDevicePrompts(&prompts);
        prompts.AnswerChoices({0, 1});
        // The boxes pile up over the cases, so the check is for exactly one more than before.
        const size_t boxes = h.services.Boxes().size();
        EXPECT_TRUE(cam.Connect()) << c.op;
        // The previous prompts go back before the first ASSERT, which may leave the test.
        // Otherwise the registered pointer would outlive the local object.
        RegisterDevicePrompts(prev);
        ASSERT_EQ(h.services.Boxes().size(), boxes + 1) << c.op;
        const vez::test::MessageBoxRecord box = h.services.Boxes().back();
        EXPECT_EQ(box.message, c.message);
        EXPECT_EQ(box.caption, "Error");
        EXPECT_EQ(box.style, wxOK | wxICON_ERROR);
        EXPECT_NE(vez::test::DebugLogText().find(std::string("->") + c.reason), std::string::npos) << c.op;
        EXPECT_EQ(kit.LiveCaptures(), 0) << c.op;
        EXPECT_FALSE(kit.Streaming());
        EXPECT_FALSE(cam.DeviceConnected);
    }
    EXPECT_NE(vez::test::DebugLogText().find("Error thrown from cam_wdm:"), std::string::npos);
}

// Frames arrive one per 10 ms wait of the driver; the first frame after the
// armed capture ends acknowledges the stop and is not added.
TEST_F(Wdm, ASingleFrameTakesTheFirstCountedFrameWithTheDimOnesBeforeIt) {
    Connect();
    // A frame summing to 100 is still dim and one summing to 101 counts. In the second case 100 +
    // 101 = 201 is kept, and the frame of 1000 only acknowledges the stop, which makes three
    // polls.
    const struct {
        std::vector<std::vector<uint8_t>> frames;
        uint64_t sum;
        int polls;
    } cases[] = {
        {{FrameSumming(0), std::vector<uint8_t>(640 * 480, 1)}, 307200, 3},
        {{FrameSumming(100), FrameSumming(101), FrameSumming(1000)}, 201, 3},
        // three frames too dim to count end the first wait; the bright fourth acknowledges
        {{FrameSumming(0), FrameSumming(50), FrameSumming(0), std::vector<uint8_t>(640 * 480, 255)}, 50, 4},
    };
    for (const auto& c : cases) {
        for (const auto& f : c.frames) kit.QueueFrame(f);
        clock.ClearSleeps();
        usImage img;
        EXPECT_FALSE(cam.CaptureOneFrame(img, wxRect(10, 10, 20, 20), false));
        EXPECT_EQ(img.Size, wxSize(640, 480));  // the subframe is ignored
        EXPECT_EQ(Sum(img), c.sum);
        EXPECT_EQ(Polls(), c.polls);
        EXPECT_EQ(Count("breaking out of lower loop"), 0u);
    }
}

// Each wait gives up after 101 polls of 10 ms, just over a second. One wait is for a counted frame
// and the other for the acknowledgement; each logs its own break, and the capture still returns
// success with a black image.
TEST_F(Wdm, AStalledStreamEndsBothWaitsAfterASecondAndTheCaptureSucceeds) {
    Connect();
    StallStream();
    usImage img;
    EXPECT_FALSE(cam.CaptureOneFrame(img, wxRect(), false));
    EXPECT_EQ(Polls(), 2 * 101);
    EXPECT_EQ(clock.Sleeps().size(), 2u * 101);  // every wait a poll of 10 ms
    EXPECT_EQ(Count("breaking out of lower loop"), 2u);
    EXPECT_EQ(Sum(img), 0u);

    // The stop was never acknowledged: a frame arriving now acknowledges it and
    // lands nowhere, and the next capture works.
    kit.QueueUniform(255);
    ASSERT_TRUE(kit.Deliver());
    EXPECT_EQ(Sum(img), 0u);
    StreamFrames();
    kit.QueueUniform(2);
    usImage next;
    // The late acknowledgement must not use up a frame of this capture: every pixel is 2, so the
    // sum is 614400. The earlier image stays at zero because the driver no longer writes to it.
    EXPECT_FALSE(cam.CaptureOneFrame(next, wxRect(), false));
    EXPECT_EQ(Sum(next), 2u * 640 * 480);
    EXPECT_EQ(Sum(img), 0u);
}

TEST_F(Wdm, AStopRequestEndsTheFirstWaitAtOnce) {
    Connect();
    StallStream();
    // Time 0 has already passed, so the stop is pending when the capture begins. The first wait
    // logs its break without polling once.
    host.ScheduleStop(0);
    usImage img;
    EXPECT_FALSE(cam.CaptureOneFrame(img, wxRect(), false));
    EXPECT_EQ(Polls(), 101);  // only the acknowledgement's wait
    EXPECT_EQ(Count("breaking out of lower loop"), 2u);
}

TEST_F(Wdm, AStackSumsEveryFrameAndCountsTheBrightOnes) {
    Connect();
    // five seconds at 15 frames a second; the first five too dim to count
    for (int i = 0; i < 5; i++) kit.QueueFrame(FrameSumming(100));
    // Once the queue is empty, each delivered frame is all ones. 5 s at 15 frames a second make 75
    // frames, 5 dim and 70 bright. Pixel 0 is lit in all of them and reaches 75; pixel 100 is dark
    // in the dim ones and reaches 70. The status counts only the bright ones.
    kit.idleValue = 1;
    usImage img;
    EXPECT_FALSE(cam.CaptureFrame(5000, img, wxRect(0, 0, 8, 8), false));
    EXPECT_EQ(img.Size, wxSize(640, 480));
    EXPECT_EQ(img.Pixels[0], 75);
    EXPECT_EQ(img.Pixels[100], 70);
    EXPECT_EQ(h.services.StatusTexts().back(), "70 frames");
    EXPECT_EQ(h.services.StatusFields().back(), 1);
    EXPECT_EQ(Polls(), 1);  // the acknowledgement
}

TEST_F(Wdm, AStopEndsAStackEarlyWithItsPartialSum) {
    Connect();
    kit.idleValue = 1;
    // The stop time is absolute, so it is set from the current clock. One second at 15 frames a
    // second gives 15 frames, and the shortened stack still returns success.
    host.ScheduleStop(clock.MonotonicMs() + 1000);
    usImage img;
    EXPECT_FALSE(cam.CaptureFrame(5000, img, wxRect(), false));
    EXPECT_EQ(img.Pixels[0], 15);
    EXPECT_EQ(h.services.StatusTexts().back(), "15 frames");
}

TEST_F(Wdm, AStackSaturatesAndAStackWithoutFramesIsAllZeros) {
    Connect();
    // 4 s at 100 frames a second add up to 400 * 255 = 102000 for each pixel, more than 16 bits
    // hold, so the sum must stay at 65535 and not wrap.
    host.fps = 100;
    kit.idleValue = 255;
    usImage img;
    EXPECT_FALSE(cam.CaptureFrame(4000, img, wxRect(), false));
    EXPECT_EQ(h.services.StatusTexts().back(), "400 frames");
    EXPECT_TRUE(std::all_of(img.Pixels, img.Pixels + img.NPixels, [](unsigned short p) { return p == 65535; }));

    // The saturated image is used again, so zeros here also prove that a new stack clears what the
    // image held.
    StallStream();
    EXPECT_FALSE(cam.CaptureFrame(1000, img, wxRect(), false));
    EXPECT_EQ(Sum(img), 0u);
    EXPECT_EQ(h.services.StatusTexts().back(), "0 frames");
}

TEST_F(Wdm, ADeliveryErrorEndsTheStreamAndLaterCapturesGiveZeros) {
    Connect();
    // The failed delivery ends the stream in the kit, but the camera stays connected. The next
    // capture therefore runs out both waits, as with a stalled stream.
    kit.QueueFailure();
    kit.Deliver();
    EXPECT_FALSE(kit.Streaming());
    StallStream();
    usImage img;
    EXPECT_FALSE(cam.CaptureOneFrame(img, wxRect(), false));
    EXPECT_EQ(Sum(img), 0u);
    EXPECT_EQ(Count("breaking out of lower loop"), 2u);
}

TEST_F(Wdm, AFrameThatCannotBeAllocatedDisconnectsWithAnAlert) {
    // The mode has 2^32 pixels. Connecting still succeeds, because the image memory is first asked
    // for when a capture starts.
    kit.devices = {{"Huge", true, true, {{65536, 65536, "GREY"}}}};
    h.prompts.AnswerChoices({0, 0});
    ASSERT_FALSE(cam.Connect());
    usImage img;
    EXPECT_TRUE(cam.CaptureFrame(100, img, wxRect(), false));
    EXPECT_FALSE(cam.DeviceConnected);
    EXPECT_FALSE(kit.Streaming());
    ASSERT_EQ(h.services.Alerts().size(), 1u);
    EXPECT_NE(h.services.Alerts()[0].find("Memory allocation error during capture"), std::string::npos);
    // Both levels log their reason: first the step that could not get the memory, then the capture
    // that called it.
    EXPECT_NE(vez::test::DebugLogText().find("->img.Init() failed"), std::string::npos);
    EXPECT_NE(vez::test::DebugLogText().find("->BeingCapture() failed"), std::string::npos);

    // With the camera now disconnected, starting a capture directly trips one assertion and
    // reports failure. The guard counts the assertion so that the test can expect it.
    vez::test::ExpectAsserts asserts;
    EXPECT_TRUE(cam.BeingCapture(img, Camera_WDMClass::CAPTURE_STACKING));
    EXPECT_EQ(asserts.Count(), 1);
}

TEST(WdmOnV4l2, WithoutAVideoNodeTheConnectTriesDeviceZeroAndFails) {
    vez::test::DriverHarness h;
    const wxString folder = vez::test::TempHome() + "/devnodes";
    ASSERT_TRUE(wxMkdir(folder));
    // The folder is empty, so no video node is found. The setting is shared by the whole program,
    // so the old folder is put back straight after the connect.
    const std::string prev = vidcapture::SetVideoDeviceFolder(folder.ToStdString());
    Camera_WDMClass cam(-1);
    EXPECT_TRUE(cam.Connect());
    vidcapture::SetVideoDeviceFolder(prev);
    EXPECT_TRUE(h.prompts.Asked().empty());
    EXPECT_EQ(h.services.BoxMessages(), Strings{"Error connecting to WDM device #0"});
    EXPECT_FALSE(cam.DeviceConnected);
}
