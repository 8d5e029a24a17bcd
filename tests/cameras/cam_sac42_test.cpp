/*
 * Tests the SAC4-2 driver on a simulated frame library. The camera takes at most two seconds at a
 * time, so a longer exposure is split into frames that are summed and then smoothed with a 2x2
 * mean, and the tests rebuild that result from the simulator's pattern. Exposure and the three
 * gain bytes reach the library through a record that the camera keeps. True means failure, and a
 * refused frame ends the connection.
 */
#include <gtest/gtest.h>
#include <wx/msgdlg.h>

#include "cameras/cam_sac42.h"
#include "core/usimage.h"
#include "fcapi/fcapi.h"
#include "core/image_math.h"
#include "support/driver_harness.h"

namespace {

using Strings = std::vector<std::string>;
using fcapi::SimSac42Camera;

class Sac42 : public ::testing::Test {
protected:
    // Drops the connect calls from the log, so the tests see just what the capture asks for.
    void ConnectQuietly() {
        ASSERT_FALSE(cam.Connect());
        sim.log.Clear();
    }

    vez::test::DriverHarness h;
    SimSac42Camera sim;
    Camera_SAC42Class cam;
};

}  // namespace

TEST_F(Sac42, ConnectInitialisesAMonochromeViewlessCamera) {
    EXPECT_FALSE(cam.CanCaptureInThread());
    EXPECT_FALSE(cam.GuideOutputPresent);
    EXPECT_FALSE(cam.Connect());
    EXPECT_TRUE(cam.DeviceConnected);
    EXPECT_EQ(sim.log.Names(), (Strings{"FclInitialize", "FclSetBw", "FclStopView"}));
    EXPECT_EQ(sim.log.ArgsOf("FclInitialize"), Strings{"SAC4-2 camera, 60, 60, 60"});
    // The 7 is the handle the simulated library gave out; later calls carry it as their first
    // argument.
    EXPECT_EQ(sim.log.ArgsOf("FclSetBw"), Strings{"7, 1"});
    EXPECT_FALSE(cam.Disconnect());
    EXPECT_FALSE(cam.DeviceConnected);
    EXPECT_EQ(sim.log.ArgsOf("FclUninitialize"), Strings{"7"});

    // A failed initialisation is still followed by FclUninitialize, before the box is shown.
    sim.initResult = 5;
    sim.log.Clear();
    EXPECT_TRUE(cam.Connect());
    EXPECT_EQ(sim.log.Names(), (Strings{"FclInitialize", "FclUninitialize"}));
    ASSERT_EQ(h.services.Boxes().size(), 1u);
    EXPECT_EQ(h.services.Boxes()[0].message, "Error connecting to SAC4-2");
    EXPECT_EQ(h.services.Boxes()[0].caption, "Error");
    EXPECT_EQ(h.services.Boxes()[0].style, wxOK | wxICON_ERROR);
}

TEST_F(Sac42, LongExposuresAreSummedFromFramesOfAtMostTwoSeconds) {
    ConnectQuietly();
    // The exposure is used up in pieces of 2000 ms with the rest last: 5000 becomes 2000, 2000 and
    // 1000.
    const struct {
        int ms;
        Strings frames;
    } cases[] = {{5000, {"7, 2000, 60, 60, 60", "7, 2000, 60, 60, 60", "7, 1000, 60, 60, 60"}},
                 {2000, {"7, 2000, 60, 60, 60"}},
                 {1, {"7, 1, 60, 60, 60"}}};
    for (const auto& c : cases) {
        sim.log.Clear();
        // The simulated pixels depend on the frame number. Restarting it makes frame n of this
        // capture match Pattern(i, n) below.
        sim.frames = 0;
        usImage img;
        ASSERT_FALSE(cam.CaptureFrame(c.ms, img, false)) << c.ms;
        EXPECT_EQ(sim.log.ArgsOf("FclGetOneFrame"), c.frames) << c.ms;

        usImage expected;
        expected.Init(wxSize(1280, 1024));
        for (int i = 0; i < expected.NPixels; i++) {
            int sum = 0;
            for (size_t n = 0; n < c.frames.size(); n++) sum += SimSac42Camera::Pattern(i, static_cast<int>(n));
            expected.Pixels[i] = static_cast<unsigned short>(sum);
        }
        // The filter runs on the finished sum, even though the capture was made without
        // correction. Filtering frame by frame could round differently and would not match
        // exactly.
        Mean2x2Filter(expected);
        int wrong = 0;
        for (int i = 0; i < expected.NPixels; i++) wrong += img.Pixels[i] != expected.Pixels[i];
        EXPECT_EQ(wrong, 0) << c.ms;
    }
    EXPECT_EQ(sim.badRecords, 0);
}

TEST_F(Sac42, TooShortForAFrameGivesABlackImage) {
    ConnectQuietly();
    usImage img;
    img.Init(wxSize(1280, 1024));
    // Filled beforehand, so zeros afterwards prove that the capture clears the image when it takes
    // no frame.
    for (int i = 0; i < img.NPixels; i++) img.Pixels[i] = 999;
    ASSERT_FALSE(cam.CaptureFrame(0, img, false));
    EXPECT_EQ(sim.log.Count("FclGetOneFrame"), 0);
    int lit = 0;
    for (int i = 0; i < img.NPixels; i++) lit += img.Pixels[i] != 0;
    EXPECT_EQ(lit, 0);
}

TEST_F(Sac42, TheGainGoesToAllThreeBytesOfEveryFrame) {
    ConnectQuietly();
    cam.GuideCameraGain = 95;
    cam.PrepareCapture();
    // 95 * 63 / 100 is 59.85, truncated to 59.
    EXPECT_EQ(cam.Record().gain[0], 59);
    EXPECT_EQ(cam.Record().gain[1], 59);
    EXPECT_EQ(cam.Record().gain[2], 59);
    usImage img;
    ASSERT_FALSE(cam.CaptureFrame(3000, img, false));
    // Both parts of the split exposure carry the new gain, not just the first.
    EXPECT_EQ(sim.log.ArgsOf("FclGetOneFrame"), (Strings{"7, 2000, 59, 59, 59", "7, 1000, 59, 59, 59"}));
}

TEST_F(Sac42, ARefusedFrameDisconnectsTheCamera) {
    ConnectQuietly();
    // Frames count from zero, so the second of three is refused; the third is then never
    // requested.
    sim.refuseFrame = 1;
    usImage img;
    EXPECT_TRUE(cam.CaptureFrame(5000, img, false));
    EXPECT_EQ(sim.log.Count("FclGetOneFrame"), 2);
    EXPECT_EQ(sim.log.Count("FclUninitialize"), 1);
    EXPECT_FALSE(cam.DeviceConnected);
    ASSERT_EQ(h.services.Alerts().size(), 1u);
    EXPECT_EQ(h.services.Alerts()[0].rfind("Error capturing data from camera\n", 0), 0u);
    // The record must not keep a pointer to frame memory once the capture has failed.
    EXPECT_EQ(cam.Record().buffer, nullptr);
}
