/*
 * Checks the Q-Guider driver against a simulated library that logs its calls, with waiting done on
 * a test clock. A capture programs the sensor, starts a threaded exposure, waits on the host if
 * the exposure is long, polls isExposing and then fetches the buffer. The tests compare the logged
 * calls, their arguments and the recorded sleeps, so a changed call order or wait shows up
 * directly. Methods return true on failure.
 */
#include <gtest/gtest.h>

#include "cameras/cam_qguider.h"
#include "cmosdll/cmosdll.h"
#include "core/usimage.h"
#include "support/driver_harness.h"
#include "support/test_env.h"

namespace {

using Strings = std::vector<std::string>;

class QGuider : public ::testing::Test {
protected:
    // Leaves an empty call log, so a test sees just the calls it causes itself.
    void Connect() {
        ASSERT_FALSE(cam.Connect());
        sim.log.Clear();
    }

    // Members are destroyed in reverse order, so the camera goes first, while the library and the
    // harness it uses still exist.
    vez::test::DriverHarness h;
    cmosdll::SimCmosCamera sim;
    Camera_QGuiderClass cam;
};

}  // namespace

TEST_F(QGuider, ConnectOpensTheFirstCameraAndSetsTheBufferMode) {
    EXPECT_EQ(cam.CameraName, "Q-Guider");
    EXPECT_FALSE(cam.Connect());
    EXPECT_TRUE(cam.DeviceConnected);
    EXPECT_EQ(sim.log.Names(), (Strings{"openUSB", "SETBUFFERMODE"}));
    EXPECT_EQ(sim.log.ArgsOf("openUSB"), Strings{"0"});
    EXPECT_EQ(sim.log.ArgsOf("SETBUFFERMODE"), Strings{"0"});
    EXPECT_FALSE(cam.Disconnect());
    EXPECT_EQ(sim.log.Names().back(), "closeUSB");
    EXPECT_FALSE(cam.DeviceConnected);

    // An open result of 0 stands for no camera found; the connect fails with a message box.
    sim.openResult = 0;
    EXPECT_TRUE(cam.Connect());
    EXPECT_EQ(h.services.BoxMessages(), Strings{"No camera"});
    EXPECT_EQ(h.services.Boxes()[0].caption, "Message");
}

TEST_F(QGuider, TheSensorIsProgrammedWithTheGainOn63Steps) {
    Connect();
    // The gain is scaled by 63/100 and truncated: 95 gives 59.85, so 59, and 1 gives 0.
    const int kCases[][2] = {{95, 59}, {100, 63}, {1, 0}, {50, 31}};
    for (const auto& c : kCases) {
        sim.log.Clear();
        cam.GuideCameraGain = c[0];
        cam.PrepareCapture();
        EXPECT_EQ(sim.log.ArgsOf("ProgramCamera"), Strings{"0, 0, 1280, 1024, " + std::to_string(c[1])});
    }
}

TEST_F(QGuider, ShortExposuresPollAtOnceLongOnesWaitAFurther100Ms) {
    Connect();
    usImage img;
    EXPECT_FALSE(cam.CaptureFrame(50, img, false));
    EXPECT_TRUE(h.host.Sleeps().empty());
    EXPECT_EQ(sim.log.Names(), (Strings{"ProgramCamera", "ThreadedExposure", "isExposing", "isExposing", "GETBUFFER"}));
    EXPECT_EQ(sim.log.ArgsOf("ThreadedExposure"), Strings{"50, null"});
    // The harness records two kinds of sleep: the long first wait on the host, absent here, and
    // the pauses between polls on the clock. The first poll finds the exposure running, one 200 ms
    // pause follows, and the second finds it done.
    EXPECT_EQ(h.clock.Sleeps(), std::vector<int>{200});

    sim.log.Clear();
    EXPECT_FALSE(cam.CaptureFrame(1000, img, false));
    ASSERT_EQ(h.host.Sleeps().size(), 1u);
    EXPECT_EQ(h.host.Sleeps()[0].ms, 1100);
    EXPECT_EQ(h.host.Sleeps()[0].mask, 2u);
    EXPECT_EQ(sim.log.Count("isExposing"), 1);  // done by then
}

TEST_F(QGuider, AFrameIsTheLibrarysSixteenBitBuffer) {
    Connect();
    usImage img;
    ASSERT_FALSE(cam.CaptureFrame(1000, img, false));
    // The size is passed in bytes, two for each pixel.
    EXPECT_EQ(sim.log.ArgsOf("GETBUFFER"), Strings{std::to_string(1280 * 1024 * 2)});
    EXPECT_EQ(img.Size, wxSize(1280, 1024));
    // Indexes 1279 and 1280 lie on either side of the first row's end, where a wrong row length
    // would show.
    for (int i : {0, 1, 1279, 1280, 1280 * 1024 - 1}) EXPECT_EQ(img.Pixels[i], cmosdll::SimCmosCamera::Pattern(i));
}

TEST_F(QGuider, AStopStopsTheExposureWhileATerminateOnlyEndsTheCapture) {
    vez::test::StartDebugLog();
    Connect();
    usImage img;
    sim.exposureNeverEnds = true;
    h.host.ScheduleStop(500);  // not seen by the first wait
    EXPECT_TRUE(cam.CaptureFrame(1000, img, false));
    EXPECT_EQ(sim.log.Count("CancelExposure"), 1);
    // The stop comes at 500 but the first wait runs on to 1100. The poll there finds the exposure
    // still running, and the stop is acted on after one more 200 ms pause.
    EXPECT_EQ(h.clock.MonotonicMs(), 1100 + 200);
    EXPECT_NE(vez::test::DebugLogText().find("QGuide: stop exposure"), std::string::npos);

    // Both times are computed before the loop starts, from 1300, which gives 1600 and 2800. The
    // second capture begins at about 1600 and waits until about 2700, so 2800 falls among its
    // polls.
    for (int64_t at : {h.clock.MonotonicMs() + 300, h.clock.MonotonicMs() + 1500}) {
        sim.log.Clear();
        h.host.ClearRequests();
        h.host.ScheduleTerminate(at);  // in the first wait, then in the polls
        EXPECT_TRUE(cam.CaptureFrame(1000, img, false));
        EXPECT_EQ(sim.log.Count("CancelExposure"), 0);
        EXPECT_EQ(sim.log.Count("GETBUFFER"), 0);
    }
    EXPECT_TRUE(cam.DeviceConnected);
}

TEST_F(QGuider, AnExposureThatNeverEndsTimesOutASecondLaterThanOthers) {
    Connect();
    sim.exposureNeverEnds = true;
    usImage img;
    EXPECT_TRUE(cam.CaptureFrame(1000, img, false));
    // The limit is the exposure plus 6000 ms; the 200 ms allowed above it is one poll interval.
    EXPECT_GT(h.clock.MonotonicMs(), 1000 + 5000 + 1000);
    EXPECT_LE(h.clock.MonotonicMs(), 1000 + 5000 + 1000 + 200);
    EXPECT_FALSE(cam.DeviceConnected);
    ASSERT_EQ(h.services.Alerts().size(), 1u);
    EXPECT_EQ(h.services.Alerts()[0].rfind("Camera timeout during capture\n", 0), 0u);
}

TEST_F(QGuider, PulsesSendTheirBitsAndAtMost254Hundredths) {
    Connect();
    // The duration is sent in hundredths of a second, truncated and capped: 2539 gives 253, 3000
    // would give 300 and becomes 254, and 9 gives 0. The wait afterwards uses the uncapped time,
    // so 3000 ms still waits 3010.
    const struct {
        int direction, ms;
        const char* args;
    } cases[] = {{0, 3000, "64, 254"}, {1, 3000, "32, 254"}, {2, 3000, "16, 254"}, {3, 3000, "128, 254"},
                 {0, 2540, "64, 254"}, {0, 2539, "64, 253"}, {0, 100, "64, 10"},   {1, 9, "32, 0"}};
    for (const auto& c : cases) {
        sim.log.Clear();
        EXPECT_FALSE(cam.ST4PulseGuideScope(c.direction, c.ms));
        EXPECT_EQ(sim.log.ArgsOf("GuideCommand"), Strings{c.args});
        EXPECT_EQ(h.host.Sleeps().back().ms, c.ms + 10);
        EXPECT_EQ(h.host.Sleeps().back().mask, 2u);
    }
    sim.log.Clear();
    // An unknown direction is refused before the library is called.
    EXPECT_TRUE(cam.ST4PulseGuideScope(-1, 100));
    EXPECT_TRUE(sim.log.Calls().empty());
}

TEST_F(QGuider, APulseFromAnotherThreadNeverMeetsTheCaptureInTheLibrary) {
    Connect();
    // Gives the simulated calls a real length, so two threads inside the library at once would
    // raise the in-flight count above 1.
    sim.callMicros = 200;
    vez::test::PulsesDuringCaptures(cam, 3, 50, 30, 20);
    EXPECT_EQ(sim.log.MaxInFlight(), 1);
}
