/*
 * Runs the iNova driver against a simulated camera whose log files control calls under their
 * number, written as text, and frame grabs under their name. Connect reads the exposure unit,
 * PrepareCapture uses it to send the loop's duration and the gain, and a capture sends a duration
 * again only if it differs from the last one sent. Tests therefore connect, prepare and clear the
 * log before they count. The rest covers byte order, failed grabs and guide pulses.
 */
#include <gtest/gtest.h>
#include <wx/msgdlg.h>

#include "cameras/cam_inova.h"
#include "core/usimage.h"
#include "dicamsdk/dicamsdk.h"
#include "support/driver_harness.h"

namespace {

using Strings = std::vector<std::string>;
using dicamsdk::SimINovaCamera;

class INova : public ::testing::Test {
protected:
    // The loop duration has to be in the host before PrepareCapture, which reads it there.
    // Clearing afterwards leaves the log and the sleeps to the test's own calls.
    void ConnectAndPrepare(int loopMs = 1000) {
        ASSERT_FALSE(cam.Connect());
        h.host.currentExposureMs = loopMs;
        cam.PrepareCapture();
        sim.log.Clear();
        h.clock.ClearSleeps();
    }

    vez::test::DriverHarness h;
    SimINovaCamera sim;
    Camera_INovaPLCClass cam;
};

}  // namespace

TEST_F(INova, ConnectOpensAndReadsTheExposureUnit) {
    EXPECT_FALSE(cam.Connect());
    EXPECT_TRUE(cam.DeviceConnected);
    EXPECT_EQ(sim.log.Names(), (Strings{"4", "46", "13", "42"}));
    EXPECT_EQ(sim.log.ArgsOf("4"), Strings{"0"});
    EXPECT_EQ(sim.log.ArgsOf("46"), Strings{"1"});
    EXPECT_EQ(sim.log.ArgsOf("13"), Strings{"0"});
    EXPECT_FALSE(cam.Disconnect());
    EXPECT_FALSE(cam.DeviceConnected);
    EXPECT_EQ(sim.log.Names().back(), "5");

    sim.openStatus = 2;
    sim.log.Clear();
    EXPECT_TRUE(cam.Connect());
    // After a refused open nothing more is sent, not even the 5 that ended the disconnect above.
    EXPECT_EQ(sim.log.Names(), Strings{"4"});
    ASSERT_EQ(h.services.Boxes().size(), 1u);
    EXPECT_EQ(h.services.Boxes()[0].message, "Error on connection: 2");
    EXPECT_EQ(h.services.Boxes()[0].caption, "Error");
    EXPECT_EQ(h.services.Boxes()[0].style, wxOK);
}

TEST_F(INova, PrepareSendsTheLoopsExposureInUnitsAndTheGain) {
    // The duration is converted to microseconds and divided by the unit: 1000 ms is 1000000, which
    // gives 10000 at unit 100 and 3333 at unit 300. A status of 0 makes the setting fail, which
    // raises an alert but does not stop the preparation.
    const struct {
        uint32_t unit;
        int loopMs;
        int exposureStatus, gainStatus;
        const char* units;
        Strings alerts;
    } cases[] = {
        {100, 1000, 1, 1, "10000", {}},
        {300, 1000, 1, 1, "3333", {}},  // whole units, the rest dropped
        {0, 15, 1, 1, "15000", {}},     // no unit reported: microseconds
        {100, 500, 0, 1, "5000", {"Error setting exposure duration"}},
        {100, 500, 1, 0, "5000", {"Error setting gain"}},
    };
    for (const auto& c : cases) {
        vez::test::DriverHarness local;
        SimINovaCamera camSim;
        camSim.exposureUnit = c.unit;
        camSim.exposureStatus = c.exposureStatus;
        camSim.gainStatus = c.gainStatus;
        Camera_INovaPLCClass camera;
        camera.GuideCameraGain = 73;
        ASSERT_FALSE(camera.Connect());
        local.host.currentExposureMs = c.loopMs;
        camera.PrepareCapture();
        EXPECT_EQ(camSim.log.ArgsOf("19"), Strings{c.units}) << c.unit << " " << c.loopMs;
        // The gain is sent in the row whose exposure setting failed as well.
        EXPECT_EQ(camSim.log.ArgsOf("21"), Strings{"73"});
        EXPECT_EQ(local.clock.Sleeps(), (std::vector<int>{100, 100}));
        EXPECT_EQ(local.services.Alerts(), c.alerts);
    }
}

TEST_F(INova, FramesAreTheCamerasBigEndianSamples) {
    ConnectAndPrepare();
    usImage img;
    ASSERT_FALSE(cam.CaptureFrame(1000, img, false));
    EXPECT_EQ(img.Size, wxSize(1280, 1024));
    // The first byte is the high one; read in a little-endian machine's own order the sample would
    // come out as 0x3412.
    EXPECT_EQ(img.Pixels[0], 0x1234);  // sent as 0x12, 0x34
    int wrong = 0;
    for (int i = 0; i < img.NPixels; i++) wrong += img.Pixels[i] != SimINovaCamera::Pattern(i);
    EXPECT_EQ(wrong, 0);
    // the loop's duration was sent already
    EXPECT_EQ(sim.log.Count("19"), 0);
    EXPECT_EQ(sim.log.Count("DSCameraGrabFrame"), 1);
}

TEST_F(INova, AnotherDurationIsSentForItsFrameAndTheLoopsAgainAfter) {
    ConnectAndPrepare(1000);
    usImage img;
    for (int ms : {2000, 2000, 1000, 1000}) ASSERT_FALSE(cam.CaptureFrame(ms, img, false)) << ms;
    // Of the four captures the first 2000 and the first 1000 differ from the duration sent before,
    // so two commands go out, each with one pause of 100 ms.
    EXPECT_EQ(sim.log.ArgsOf("19"), (Strings{"20000", "10000"}));
    EXPECT_EQ(h.clock.Sleeps(), (std::vector<int>{100, 100}));
}

TEST_F(INova, ThirtyFailedGrabsAndOneMoreEndTheCapture) {
    ConnectAndPrepare();
    // After 29 failures the 30th grab still delivers the frame. After 30, one more grab is made
    // but the capture fails.
    const struct {
        int failed;
        int grabs;
        bool fails;
    } cases[] = {{0, 1, false}, {29, 30, false}, {30, 31, true}};
    for (const auto& c : cases) {
        sim.log.Clear();
        // Restarts the simulator's count, so the failures fall on this row's first grabs.
        sim.grabs = 0;
        sim.failedGrabs = c.failed;
        usImage img;
        EXPECT_EQ(cam.CaptureFrame(1000, img, false), c.fails) << c.failed;
        EXPECT_EQ(sim.log.Count("DSCameraGrabFrame"), c.grabs) << c.failed;
    }
    // Checked after the loop: the three rows together raise a single alert.
    EXPECT_EQ(h.services.Alerts(), Strings{"Timeout capturing frames - >30 bad in a row"});
    EXPECT_EQ(h.services.AlertIcons(), std::vector<int>{wxICON_WARNING});
    EXPECT_TRUE(cam.DeviceConnected);
}

TEST_F(INova, PulsesHoldTheirLineForTheDuration) {
    ConnectAndPrepare();
    // Indexed by direction; each one has its own bit, and 0 releases the line again.
    const char* kBits[] = {"2", "4", "8", "1"};
    for (int dir = 0; dir < 4; dir++) {
        sim.log.Clear();
        EXPECT_FALSE(cam.ST4PulseGuideScope(dir, 400)) << dir;
        EXPECT_EQ(sim.log.ArgsOf("60"), (Strings{kBits[dir], "0"})) << dir;
        const vez::test::HostSleep wait = h.host.Sleeps().back();
        EXPECT_EQ(wait.ms, 400);
        // Only a terminate may interrupt the wait, so a stop does not shorten a guide pulse.
        EXPECT_EQ(wait.mask, unsigned{CameraHost::TerminateInterrupt});
    }
    sim.log.Clear();
    EXPECT_TRUE(cam.ST4PulseGuideScope(4, 400));
    EXPECT_EQ(sim.log.Count("60"), 0);

    // a shut-down cuts the pulse short, and the line is still released
    h.host.ScheduleTerminate(h.clock.MonotonicMs() + 200);
    const int64_t start = h.clock.MonotonicMs();
    // A pulse cut short still counts as a success.
    EXPECT_FALSE(cam.ST4PulseGuideScope(0, 3000));
    EXPECT_LT(h.clock.MonotonicMs() - start, 3000);
    EXPECT_EQ(sim.log.ArgsOf("60"), (Strings{"2", "0"}));
}

TEST_F(INova, PulsesFromAnotherThreadNeverMeetACaptureInTheLibrary) {
    ConnectAndPrepare();
    sim.callMicros = 200;
    vez::test::PulsesDuringCaptures(cam, 5, 1000, 40, 20);
    // 40 pulses with two calls each, one to set the line and one to release it.
    EXPECT_EQ(sim.log.Count("60"), 80);
}
