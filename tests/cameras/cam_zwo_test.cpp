/*
 * Runs the ZWO camera driver against a simulated ASI library that logs each call with its
 * arguments, so the tests check both the resulting image and what was sent to the camera. A
 * connect binds the library, picks and opens a camera and sends the full frame; the video stream
 * starts only with the first capture. Later captures send just the settings that changed, drop
 * waiting frames, sleep for the exposure and then fetch. The remaining tests cover the failures,
 * stops and time-outs, and the guide pulses that share the library with the captures.
 */
#include <algorithm>
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <wx/msgdlg.h>

#include "asicamera2/asicamera2.h"
#include "cameras/cam_zwo.h"
#include "core/usimage.h"
#include "support/driver_harness.h"
#include "support/test_env.h"

namespace {

using Strings = std::vector<std::string>;

// The members are built in the order harness, library, camera and destroyed in reverse, so the
// camera can still reach both while it shuts down.
class Zwo : public ::testing::Test {
protected:
    void Connect() {
        ASSERT_FALSE(cam.Connect());
        // The calls made by connecting are dropped, so a test sees only those of the captures that
        // follow.
        sim.log.Clear();
    }
    // The wait of each fetch, in order.
    Strings FetchWaits() const {
        Strings waits;
        // The wait is the last argument in the logged text: "0, 2048, 100" gives "100".
        for (const std::string& args : sim.log.ArgsOf("ASIGetVideoData"))
            waits.push_back(args.substr(args.rfind(' ') + 1));
        return waits;
    }
    // Pixels of img that differ from what the sensor saw at their place
    // inside area, or are not 0 outside it.
    static int Mismatches(const usImage& img, const wxRect& area) {
        int bad = 0;
        for (int y = 0; y < img.Size.GetHeight(); y++)
            for (int x = 0; x < img.Size.GetWidth(); x++) {
                // The driver reads a region larger than the subframe. Expecting 0 outside the area
                // catches pixels of that region which leak into the image.
                const int want = area.Contains(x, y) ? asi::SimAsiLibrary::Pattern(x, y) : 0;
                bad += img.PixelAt(x, y) != want;
            }
        return bad;
    }

    vez::test::DriverHarness h;
    asi::SimAsiLibrary sim;
    Camera_ZWO cam;
};

}  // namespace

TEST_F(Zwo, ConnectTakesTheCamerasGeometryAndControlsAndSendsTheFullFrame) {
    vez::test::StartDebugLog();
    sim.cameras[0].pixelSize = 5.2;
    ASSERT_FALSE(cam.Connect());
    EXPECT_TRUE(cam.DeviceConnected);
    EXPECT_EQ(cam.CameraName, "ZWO ASI120MM");
    EXPECT_EQ(cam.FullSize, wxSize(1280, 960));
    EXPECT_DOUBLE_EQ(cam.PixelSize, 5.2);
    EXPECT_TRUE(cam.HasGainControl);
    // the camera's own guide port and subframes are offered
    EXPECT_TRUE(cam.ST4HasGuideOutput());
    EXPECT_TRUE(cam.HasSubFrames);
    EXPECT_EQ(sim.openCamera, 0);
    // the control of kind 6 goes to its minimum, automatic off; nothing else is set
    EXPECT_EQ(sim.log.ArgsOf("ASISetControlValue"), Strings{"0, 6, 40, 0"});
    EXPECT_EQ(sim.log.ArgsOf("ASISetStartPos"), Strings{"0, 0, 0"});
    EXPECT_EQ(sim.log.ArgsOf("ASISetROIFormat"), Strings{"0, 1280, 960, 1, 3"});
    // Connecting sets the frame up but does not start the stream; the first capture below does.
    EXPECT_FALSE(sim.Streaming());
    EXPECT_NE(vez::test::DebugLogText().find("ZWO: frame (0,0)+(1280,960)"), std::string::npos);
    EXPECT_TRUE(h.services.Boxes().empty());

    usImage img;
    ASSERT_FALSE(cam.CaptureFrame(100, img, false));
    EXPECT_TRUE(sim.Streaming());
    EXPECT_FALSE(cam.Disconnect());
    EXPECT_FALSE(cam.DeviceConnected);
    EXPECT_FALSE(sim.Streaming());
    EXPECT_EQ(sim.openCamera, -1);
    EXPECT_NE(vez::test::DebugLogText().find("ZWO: stopcapture"), std::string::npos);
    // a capture without the camera fails and asks the library for nothing
    sim.log.Clear();
    EXPECT_TRUE(cam.CaptureFrame(100, img, false));
    EXPECT_TRUE(sim.log.Names().empty());
}

TEST_F(Zwo, AGainControlThatCannotBeWrittenLeavesTheCameraWithoutGain) {
    // Entry 0 of the simulated controls is the gain. A control that is present but read-only must
    // count as no gain at all.
    sim.controls[0].writable = false;
    ASSERT_FALSE(cam.Connect());
    EXPECT_FALSE(cam.HasGainControl);
    sim.log.Clear();
    usImage img;
    ASSERT_FALSE(cam.CaptureFrame(100, img, false));
    // rfind with position 0 tests for a prefix. No setting may begin with camera 0 and control 0,
    // the gain, while others such as the exposure may still be sent.
    for (const std::string& args : sim.log.ArgsOf("ASISetControlValue")) EXPECT_NE(args.rfind("0, 0,", 0), 0u) << args;
}

TEST_F(Zwo, ALibraryThatDoesNotBindIsToldByItsFileOrMissingEntry) {
    const struct {
        std::function<void(asi::SimAsiLibrary&)> set;
        const char* message;
    } cases[] = {
        {[](asi::SimAsiLibrary& s) { s.moduleMissing = true; }, "Could not load DLL ASICamera2.dll"},
        {[](asi::SimAsiLibrary& s) { s.missingEntry = "ASIGetNumOfConnectedCameras"; },
         "Function ASIGetNumOfConnectedCameras was not found in ASICamera2.dll"},
        {[](asi::SimAsiLibrary& s) { s.missingOrdinal = asi::OrdinalOf("ASIGetNumOfConnectedCameras"); },
         "Function ordinal 1 was not found in ASICamera2.dll"},
    };
    for (const auto& c : cases) {
        // Each case has its own harness and library, so boxes and changed settings do not carry
        // over. Both must exist before the camera that uses them.
        vez::test::DriverHarness local;
        asi::SimAsiLibrary lib;
        c.set(lib);
        Camera_ZWO camera;
        EXPECT_TRUE(camera.Connect());
        EXPECT_FALSE(camera.DeviceConnected);
        ASSERT_EQ(local.services.Boxes().size(), 1u) << c.message;
        EXPECT_EQ(local.services.Boxes()[0].message, c.message);
        EXPECT_EQ(local.services.Boxes()[0].caption, "Error");
        EXPECT_EQ(local.services.Boxes()[0].style, wxOK | wxICON_ERROR);
        // Disconnecting after a failed connect is not an error.
        EXPECT_FALSE(camera.Disconnect());
    }
}

TEST_F(Zwo, ConnectFailuresShowTheirMessage) {
    const struct {
        std::function<void(asi::SimAsiLibrary&)> set;
        const char* message;
        // How often the camera must be closed again. Only the control count fails after the camera
        // was opened; the other cases end before that and have nothing to close.
        int closes;
    } cases[] = {
        {[](asi::SimAsiLibrary& s) { s.cameras.clear(); }, "No ZWO cameras detected.", 0},
        {[](asi::SimAsiLibrary& s) { s.cameras[0].propertyReadable = false; },
         "Failed to get camera properties for ZWO ASI Camera.", 0},
        {[](asi::SimAsiLibrary& s) { s.cameras[0].maxWidth = 0; },
         "Failed to get camera properties for ZWO ASI Camera.", 0},
        {[](asi::SimAsiLibrary& s) { s.cameras[0].opens = false; }, "Failed to open ZWO ASI Camera.", 0},
        // an entry missing past the first call fails that call instead of ending the program
        {[](asi::SimAsiLibrary& s) { s.missingEntry = "ASIOpenCamera"; }, "Failed to open ZWO ASI Camera.", 0},
        {[](asi::SimAsiLibrary& s) { s.controlCountFails = true; },
         "Failed to get camera properties for ZWO ASI Camera.", 1},
    };
    for (const auto& c : cases) {
        vez::test::DriverHarness local;
        asi::SimAsiLibrary lib;
        c.set(lib);
        Camera_ZWO camera;
        EXPECT_TRUE(camera.Connect()) << c.message;
        EXPECT_FALSE(camera.DeviceConnected);
        EXPECT_EQ(local.services.BoxMessages(), Strings{c.message});
        EXPECT_EQ(lib.log.Count("ASICloseCamera"), c.closes) << c.message;
        EXPECT_EQ(lib.openCamera, -1);
    }
}

TEST_F(Zwo, TheCameraChosenIsTheOneOpenedWhateverCamerasCouldNotBeRead) {
    // The first camera cannot be read and is left out of the list, so list rows and library
    // numbers differ. Answer 1 is the second row, which is camera 2 of the library.
    sim.cameras = {
        {"unreadable", 1280, 960, 3.75, false}, {"ZWO ASI120MM", 1280, 960, 3.75}, {"ZWO ASI290MM", 1936, 1096, 2.9}};
    h.prompts.AnswerChoices({1});
    ASSERT_FALSE(cam.Connect());
    ASSERT_EQ(h.prompts.Asked().size(), 1u);
    EXPECT_EQ(h.prompts.Asked()[0].message, "Select camera");
    EXPECT_EQ(h.prompts.Asked()[0].caption, "Camera name");
    EXPECT_EQ(h.prompts.Asked()[0].entries, (Strings{"ZWO ASI120MM", "ZWO ASI290MM"}));
    EXPECT_EQ(sim.openCamera, 2);
    EXPECT_EQ(cam.CameraName, "ZWO ASI290MM");
    EXPECT_EQ(cam.FullSize, wxSize(1936, 1096));
    cam.Disconnect();

    // one readable camera is taken without asking
    sim.cameras.pop_back();
    ASSERT_FALSE(cam.Connect());
    EXPECT_EQ(h.prompts.Asked().size(), 1u);
    EXPECT_EQ(sim.openCamera, 1);
    cam.Disconnect();

    // cancel
    sim.cameras.push_back({"ZWO ASI290MM", 1936, 1096, 2.9});
    sim.log.Clear();
    EXPECT_TRUE(cam.Connect());
    EXPECT_EQ(sim.log.Count("ASIOpenCamera"), 0);
    EXPECT_TRUE(h.services.Boxes().empty());
}

TEST_F(Zwo, ACameraNameFillingItsWholeFieldIsReadNoFurther) {
    // 64 characters fill the field and leave no room for a terminating zero. The reader must stop
    // at the field's length, or the text would run on into what follows.
    sim.cameras[0].name = std::string(64, 'Z') + "overflow";
    ASSERT_FALSE(cam.Connect());
    EXPECT_EQ(cam.CameraName, std::string(64, 'Z'));
}

TEST(ZwoRegionTest, TheRegionIsWidenedTo32AndStaysOnTheSensor) {
    // The start is rounded down and the end up to multiples of 32. In the first case x runs from
    // 40 to 70 and becomes 32 to 96, and y runs from 100 to 120 and becomes 96 to 128, giving 64 x
    // 32 at (32,96).
    const struct {
        wxRect area;
        wxSize sensor;
        wxRect region;
    } cases[] = {
        {{40, 100, 30, 20}, {1280, 960}, {32, 96, 64, 32}},
        {{64, 64, 32, 32}, {1280, 960}, {64, 64, 32, 32}},
        // ending one pixel past a multiple of 32: that pixel's block is read too
        {{10, 70, 23, 27}, {1280, 960}, {0, 64, 64, 64}},
        // at the right and bottom edges of a sensor whose size is no multiple of 32
        {{1290, 990, 14, 10}, {1304, 1000}, {1272, 936, 32, 64}},
        // wider than any multiple of 32 that fits: the whole axis
        {{0, 0, 1300, 999}, {1304, 1000}, {0, 0, 1304, 1000}},
    };
    // A region that would pass the edge keeps its size and moves back. For x from 1290 to 1304 the
    // rounded start is 1280, but 1280 + 32 exceeds 1304, so the region starts at 1304 - 32 = 1272.
    // This start is no multiple of 32; only the size must be.
    for (const auto& c : cases) EXPECT_EQ(ZwoRegion(c.area, c.sensor), c.region) << c.area.x << "," << c.area.y;
}

TEST_F(Zwo, ASubframeIsReadThroughTheAlignedRegionAtItsOffset) {
    Connect();
    cam.UseSubframes = true;
    usImage img;
    ASSERT_FALSE(cam.CaptureFrame(100, img, false));  // the stream runs
    sim.log.Clear();
    const wxRect sub(40, 100, 30, 20);
    ASSERT_FALSE(cam.CaptureFrame(100, img, sub, false));
    // The subframe covers x 40 to 70 and y 100 to 120, so the region is 64 x 32 at (32,96). At one
    // byte a pixel that is the 2048 bytes fetched below.
    EXPECT_EQ(sim.log.ArgsOf("ASISetROIFormat"), Strings{"0, 64, 32, 1, 3"});
    EXPECT_EQ(sim.log.ArgsOf("ASISetStartPos"), Strings{"0, 32, 96"});
    // the stream stops for the new size and starts again
    const Strings names = sim.log.Names();
    const auto stop = std::find(names.begin(), names.end(), "ASIStopVideoCapture");
    const auto format = std::find(names.begin(), names.end(), "ASISetROIFormat");
    const auto start = std::find(names.begin(), names.end(), "ASIStartVideoCapture");
    EXPECT_TRUE(stop < format && format < start);
    EXPECT_EQ(FetchWaits().back(), "100");
    EXPECT_EQ(sim.log.ArgsOf("ASIGetVideoData").back(), "0, 2048, 100");
    // The image keeps the full sensor size. The subframe's pixels lie at their sensor position and
    // all others are 0.
    EXPECT_EQ(img.Size, wxSize(1280, 960));
    EXPECT_EQ(img.Subframe, sub);
    EXPECT_EQ(Mismatches(img, sub), 0);
}

TEST_F(Zwo, AtTheEdgeOfAnOddSizedSensorNoFetchOverrunsTheBuffer) {
    sim.cameras[0].maxWidth = 1304;
    sim.cameras[0].maxHeight = 1000;
    Connect();
    cam.UseSubframes = true;
    // The last subframe reaches past the sensor on two sides. The driver clips it to 104 x 1000
    // pixels at (1200,0), and the image must report that clipped area.
    for (const wxRect& sub : {wxRect(1290, 990, 14, 10), wxRect(0, 0, 1300, 999), wxRect(1200, 0, 200, 2000)}) {
        usImage img;
        ASSERT_FALSE(cam.CaptureFrame(100, img, sub, false));
        const wxRect on = sub.Intersect(wxRect(0, 0, 1304, 1000));
        EXPECT_EQ(img.Subframe, on);
        EXPECT_EQ(Mismatches(img, on), 0) << sub.x;
        EXPECT_LE(sim.roiX + sim.roiWidth, 1304);
        EXPECT_LE(sim.roiY + sim.roiHeight, 1000);
    }
    // the fetches that wait are the ones into the frame buffer
    for (const std::string& args : sim.log.ArgsOf("ASIGetVideoData")) {
        // Skipping the first three characters, "0, ", leaves the size in front, and stol stops at
        // the comma after it. Fetches with a wait of 0 are discards into the image's larger
        // memory, so the frame buffer's limit does not apply to them.
        const long size = std::stol(args.substr(3));
        if (args.substr(args.rfind(' ') + 1) != "0") {
            EXPECT_LE(size, 1304L * 1000) << args;
        }
    }
}

TEST_F(Zwo, OnlyWhatChangedIsSentAndTheStreamKeepsRunning) {
    vez::test::StartDebugLog();
    Connect();
    cam.UseSubframes = true;
    cam.GuideCameraGain = 50;
    usImage img;
    ASSERT_FALSE(cam.CaptureFrame(1000, img, wxRect(40, 100, 30, 20), false));
    // gain 50 % of 0..300, exposure in microseconds
    EXPECT_EQ(sim.log.ArgsOf("ASISetControlValue"), (Strings{"0, 1, 1000000, 0", "0, 0, 150, 0"}));
    EXPECT_NE(vez::test::DebugLogText().find("ZWO: set CONTROL_GAIN 50% 150"), std::string::npos);
    EXPECT_NE(vez::test::DebugLogText().find("ZWO: set CONTROL_EXPOSURE 1000000"), std::string::npos);

    // The same exposure, gain and subframe again: nothing is sent, and the stream is not
    // restarted.
    sim.log.Clear();
    ASSERT_FALSE(cam.CaptureFrame(1000, img, wxRect(40, 100, 30, 20), false));
    for (const char* call :
         {"ASISetControlValue", "ASISetROIFormat", "ASISetStartPos", "ASIStopVideoCapture", "ASIStartVideoCapture"})
        EXPECT_EQ(sim.log.Count(call), 0) << call;

    // a region of the same size elsewhere moves the start only
    sim.log.Clear();
    // x from 300 to 330 widens to 288 to 352, again 64 wide, and y is unchanged. With the size the
    // same, the stream can go on running while the start moves.
    ASSERT_FALSE(cam.CaptureFrame(1000, img, wxRect(300, 100, 30, 20), false));
    EXPECT_EQ(sim.log.ArgsOf("ASISetStartPos"), Strings{"0, 288, 96"});
    EXPECT_EQ(sim.log.Count("ASISetROIFormat"), 0);
    EXPECT_EQ(sim.log.Count("ASIStopVideoCapture"), 0);
    EXPECT_TRUE(sim.Streaming());
}

TEST_F(Zwo, TheGainPercentSpansTheCamerasOwnGainRange) {
    // The percentage is taken of the span and added to the minimum: 25 % of 20..220 is 20 + 50 =
    // 70, and 1 % is 22. Taking it of the maximum alone would give 55 and 2.
    const struct {
        long min, max;
        int percent;
        std::string sent;
    } cases[] = {{20, 220, 25, "0, 0, 70, 0"}, {20, 220, 100, "0, 0, 220, 0"}, {20, 220, 1, "0, 0, 22, 0"}};
    for (const auto& c : cases) {
        sim.controls[0].minValue = c.min;
        sim.controls[0].maxValue = c.max;
        // The current gain equals none of the three expected values, so each case calls for a
        // change.
        sim.controls[0].value = 50;
        Camera_ZWO camera;
        ASSERT_FALSE(camera.Connect());
        camera.GuideCameraGain = c.percent;
        sim.log.Clear();
        usImage img;
        ASSERT_FALSE(camera.CaptureFrame(100, img, false));
        const Strings sets = sim.log.ArgsOf("ASISetControlValue");
        EXPECT_NE(std::find(sets.begin(), sets.end(), c.sent), sets.end()) << c.percent;
        camera.Disconnect();
    }
}

TEST_F(Zwo, ACorrectedFrameHasTheDarkTakenOff) {
    Connect();
    // The dark frame is handed to the camera and not deleted here. Its exposure of 100 ms is the
    // one picked below.
    usImage* dark = new usImage;
    ASSERT_FALSE(dark->Init(cam.FullSize));
    dark->ZeroPixels();
    dark->PixelAt(10, 12) = 30;
    dark->ExposureMs = 100;
    cam.StoreDarkFrame(dark);
    cam.PickDarkFrame(100);
    // Only the capture that asks for correction has the dark taken off. The second pixel, where
    // the dark is 0, must be the same both times.
    for (bool recon : {false, true}) {
        usImage img;
        ASSERT_FALSE(cam.CaptureFrame(100, img, recon));
        const int seen = asi::SimAsiLibrary::Pattern(10, 12);
        EXPECT_EQ(img.PixelAt(10, 12), recon ? seen - 30 : seen) << recon;
        EXPECT_EQ(img.PixelAt(12, 10), asi::SimAsiLibrary::Pattern(12, 10)) << recon;
    }
}

TEST_F(Zwo, AFrameThatCannotBeHeldDisconnectsWithTheMemoryAlert) {
    Connect();
    cam.FullSize = wxSize(70000, 70000);  // more pixels than a frame can hold
    usImage img;
    EXPECT_TRUE(cam.CaptureFrame(100, img, false));
    EXPECT_FALSE(cam.DeviceConnected);
    // The image memory is asked for before any frame is fetched, so the library is never handed a
    // buffer that does not exist.
    EXPECT_EQ(sim.log.Count("ASIGetVideoData"), 0);
    const std::vector<std::string> alerts = h.services.Alerts();
    ASSERT_EQ(alerts.size(), 1u);
    // Only the start of the alert is compared, as more text follows the line break.
    EXPECT_EQ(alerts[0].rfind("Memory allocation error during capture\n", 0), 0u) << alerts[0];
}

TEST_F(Zwo, WaitingFramesAreDroppedAndTheFetchWaitsAtMost100Ms) {
    vez::test::StartDebugLog();
    Connect();
    usImage img;
    // The first fetch has a wait of 0 and looks for old frames; the second waits for the new one,
    // up to the exposure of 50 ms.
    ASSERT_FALSE(cam.CaptureFrame(50, img, false));
    // nothing waits before the stream's first start
    EXPECT_EQ(FetchWaits(), (Strings{"0", "50"}));
    const struct {
        int ms;
        Strings waits;
    } cases[] = {{50, {"0", "0", "50"}}, {2000, {"0", "0", "100"}}};
    // With the stream running, two fetches without a wait drop old frames before the exposure. The
    // last fetch then waits for the exposure time but at most 100 ms, so 2000 becomes 100.
    for (const auto& c : cases) {
        sim.log.Clear();
        h.clock.Advance(500);  // frames pile up between captures
        ASSERT_FALSE(cam.CaptureFrame(c.ms, img, false));
        EXPECT_EQ(FetchWaits(), c.waits) << c.ms;
        // the discards are fetched into the image's own memory, two bytes a pixel
        EXPECT_EQ(sim.log.ArgsOf("ASIGetVideoData")[0], "0, 2457600, 0");
        EXPECT_EQ(h.host.Sleeps().back().ms, c.ms);
    }
    EXPECT_NE(vez::test::DebugLogText().find("ZWO: getimagedata clearbuf 2 ret 0"), std::string::npos);
    EXPECT_EQ(Mismatches(img, wxRect(0, 0, 1280, 960)), 0);
}

TEST_F(Zwo, AStreamThatNeverDeliversTimesOutAfterTheLongerWatch) {
    vez::test::StartDebugLog();
    Connect();
    // An interval of 0 makes the simulated stream run without ever delivering a frame.
    sim.frameIntervalMs = 0;
    usImage img;
    const int64_t start = h.clock.MonotonicMs();
    EXPECT_TRUE(cam.CaptureFrame(1000, img, false));
    // the exposure, then more than exposure + (exposure + time-out + 10 s)
    const int64_t deadline = 1000 + 1000 + cam.GetTimeoutMs() + 10000;
    EXPECT_GT(h.clock.MonotonicMs() - start, deadline);
    // The deadline is checked between fetches, and one fetch waits up to 100 ms, so the capture
    // may end that much later.
    EXPECT_LE(h.clock.MonotonicMs() - start, deadline + 100);
    EXPECT_FALSE(cam.DeviceConnected);
    ASSERT_EQ(h.services.Alerts().size(), 1u);
    EXPECT_EQ(h.services.Alerts()[0].rfind("Camera timeout during capture\n", 0), 0u);
    EXPECT_NE(vez::test::DebugLogText().find("ZWO: getimagedata ret 11"), std::string::npos);
}

TEST_F(Zwo, StopAndTerminateEndTheCapture) {
    const struct {
        bool neverDelivers;
        bool terminate;
        int stops;
    } cases[] = {
        {false, false, 1},  // during the exposure: the stream stops
        {false, true, 0},   // a terminate ends it at once
        {true, false, 1},   // while fetching
        {true, true, 1},
    };
    for (const auto& c : cases) {
        vez::test::DriverHarness local;
        asi::SimAsiLibrary lib;
        Camera_ZWO camera;
        ASSERT_FALSE(camera.Connect());
        usImage img;
        // A first capture gets the stream running, so that the log then shows whether the
        // interrupted one stops it.
        ASSERT_FALSE(camera.CaptureFrame(100, img, false));
        lib.log.Clear();
        lib.frameIntervalMs = c.neverDelivers ? 0 : 10;
        // 300 ms falls inside the exposure of 1000 ms. 1500 ms falls after it, when the driver is
        // already trying to fetch.
        const int64_t at = local.clock.MonotonicMs() + (c.neverDelivers ? 1500 : 300);
        if (c.terminate)
            local.host.ScheduleTerminate(at);
        else
            local.host.ScheduleStop(at);
        // An interrupted capture reports failure but, unlike a time-out, keeps the camera
        // connected and raises no alert.
        EXPECT_TRUE(camera.CaptureFrame(1000, img, false));
        EXPECT_EQ(lib.log.Count("ASIStopVideoCapture"), c.stops) << c.neverDelivers << c.terminate;
        EXPECT_EQ(lib.Streaming(), c.stops == 0);
        EXPECT_TRUE(camera.DeviceConnected);
        EXPECT_TRUE(local.services.Alerts().empty());
    }
}

TEST_F(Zwo, APulseRunsOnTheCamerasPortForItsInterruptibleDuration) {
    Connect();
    for (int dir = 0; dir < 4; dir++) {
        sim.log.Clear();
        EXPECT_FALSE(cam.ST4PulseGuideScope(dir, 700));
        // The direction number goes to the library unchanged, and the pulse must end on the same
        // direction it began with.
        const std::string args = "0, " + std::to_string(dir);
        EXPECT_EQ(sim.log.Names(), (Strings{"ASIPulseGuideOn", "ASIPulseGuideOff"}));
        EXPECT_EQ(sim.log.ArgsOf("ASIPulseGuideOn"), Strings{args});
        EXPECT_EQ(sim.log.ArgsOf("ASIPulseGuideOff"), Strings{args});
        EXPECT_EQ(h.host.Sleeps().back().ms, 700);
        EXPECT_EQ(h.host.Sleeps().back().mask, 3u);
    }
    // a stop shortens the pulse and it still succeeds
    h.host.ScheduleStop(h.clock.MonotonicMs() + 200);
    EXPECT_FALSE(cam.ST4PulseGuideScope(0, 700));
    // The log was not cleared after the loop: one entry is from the last direction and one from
    // the shortened pulse, which must still switch the port off.
    EXPECT_EQ(sim.log.Count("ASIPulseGuideOff"), 2);
}

TEST_F(Zwo, APulseFromAnotherThreadNeverMeetsTheCaptureInTheLibrary) {
    Connect();
    // Each library call is made to take some time, so that calls from the two threads would
    // overlap if nothing kept them apart. A highest count of 1 means that no two were ever inside
    // the library together.
    sim.callMicros = 200;
    vez::test::PulsesDuringCaptures(cam, 3, 50, 30, 20);
    EXPECT_EQ(sim.log.MaxInFlight(), 1);
}
