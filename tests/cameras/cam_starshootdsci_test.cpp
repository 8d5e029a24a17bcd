/*
 * Runs the StarShoot DSCI camera class against a simulated library, checking the calls it makes,
 * its waits and the image it returns. Connect opens the camera through the first entry and only
 * then looks up the others, so the failure tests tell the two stages apart. A capture sends the
 * registers if the exposure is new, starts the exposure, waits on the simulated clock, then
 * averages and resamples the raw frame. Camera calls return true on failure.
 */
#include <gtest/gtest.h>
#include <wx/msgdlg.h>

#include "cameras/cam_starshootdsci.h"
#include "core/usimage.h"
#include "dsci/dsci.h"
#include "core/image_math.h"
#include "support/driver_harness.h"

namespace {

using Strings = std::vector<std::string>;

// Builds the argument string the library logs for one register call; only the time, the converted
// gain and the flag vary. Registers(1000, 59, 1) starts with "1000, 0, 59, 120, 1" and has its
// flag third from the end.
std::string Registers(int ms, int gain, int flag) {
    return std::to_string(ms) + ", 0, " + std::to_string(gain) + ", 120, 1, 0, 0, 0, 0, 0, 0, " + std::to_string(flag) +
           ", 0, 0";
}

class Dsci : public ::testing::Test {
protected:
    // Clears the four calls the connect itself makes, so that tests see only what follows.
    void Connect() {
        ASSERT_FALSE(cam.Connect());
        sim.log.Clear();
    }

    vez::test::DriverHarness h;
    dsci::SimDsciLibrary sim;
    Camera_StarShootDSCIClass cam;
};

}  // namespace

TEST_F(Dsci, ConnectOpensThenTakesTheRestAndTheRawSize) {
    // These answers and the frame size hold before any connect. The width is already that of the
    // resampled image, 782, and not the 752 samples of a raw row.
    EXPECT_FALSE(cam.CanCaptureInThread());
    EXPECT_FALSE(cam.ST4HasGuideOutput());
    EXPECT_EQ(cam.FullSize, wxSize(782, 582));
    EXPECT_FALSE(cam.Connect());
    EXPECT_EQ(sim.log.Names(), (Strings{"openUSB", "IsUSB20", "CAM_Width", "CAM_Height"}));
    EXPECT_TRUE(cam.DeviceConnected);
    EXPECT_FALSE(cam.Disconnect());
    EXPECT_EQ(sim.library.OpenHandles(), 0);
    EXPECT_FALSE(cam.DeviceConnected);
}

// openUSB is looked up and called before the other entries are resolved. Its absence therefore
// means no open at all, while the absence of any other entry in the table is found after one open.
// Either way the library is released.
TEST_F(Dsci, EachMissingEntryHasItsMessageAndFreesTheLibrary) {
    const struct {
        const char* entry;
        const char* message;
        int opens;
    } cases[] = {{"openUSB", "Didn't find openUSB in DLL", 0},
                 {"IsUSB20", "Didn't find IsUSB20 in DLL", 1},
                 {"CAM_Width", "Didn't find CAM_Width in DLL", 1},
                 {"CAM_Height", "Didn't find CAM_Height in DLL", 1},
                 {"sendEP1_1BYTE", "Didn't find sendEP1_1BYTE", 1},
                 {"sendRegister", "Didn't find sendRegister in DLL", 1},
                 {"CAM_Exposure", "Didn't find CAM_Exposure in DLL", 1},
                 {"CAM_Exposing", "Didn't find CAM_Exposing in DLL", 1},
                 {"CAM_ProcessedBuffer", "Didn't find CAM_ProcessedBuffer in DLL", 1}};
    for (const auto& c : cases) {
        vez::test::DriverHarness local;
        dsci::SimDsciLibrary lib;
        lib.library.Remove(c.entry);
        Camera_StarShootDSCIClass camera;
        EXPECT_TRUE(camera.Connect());
        EXPECT_EQ(local.services.BoxMessages(), Strings{c.message});
        EXPECT_EQ(local.services.Boxes()[0].caption, "Error");
        EXPECT_EQ(local.services.Boxes()[0].style, wxOK | wxICON_ERROR);
        EXPECT_EQ(lib.library.OpenHandles(), 0) << c.entry;
        EXPECT_EQ(lib.log.Count("openUSB"), c.opens) << c.entry;
        EXPECT_FALSE(camera.DeviceConnected);
    }
}

// A refused open shows nothing to the user, unlike a missing entry, and leaves the library loaded.
// A second attempt does not add a handle, and Disconnect frees the one that is left.
TEST_F(Dsci, ACameraThatDoesNotOpenFailsSilentlyAndKeepsTheLibrary) {
    sim.openResult = 0;
    EXPECT_TRUE(cam.Connect());
    EXPECT_TRUE(h.services.Boxes().empty());
    EXPECT_EQ(sim.library.OpenHandles(), 1);
    EXPECT_TRUE(cam.Connect());
    EXPECT_EQ(sim.library.OpenHandles(), 1);
    cam.Disconnect();
    EXPECT_EQ(sim.library.OpenHandles(), 0);
}

// A gain change alone sends nothing; it waits for the next new exposure. At 999 ms the step from
// 95 to 50 is silent, and 50 goes out as 31 only with the change to 500 ms. The flag is 1 at 1000
// ms and 0 at 999 ms. The exposure is started in every step.
TEST_F(Dsci, RegistersGoOutOnlyWithANewExposureAndCarryTheGainThen) {
    Connect();
    usImage img;
    const struct {
        int ms, gain;
        Strings registers;
    } steps[] = {{1000, 95, {Registers(1000, 59, 1)}}, {1000, 95, {}},
                 {999, 95, {Registers(999, 59, 0)}},   {999, 50, {}},
                 {500, 50, {Registers(500, 31, 0)}},   {500, 95, {}}};
    for (const auto& s : steps) {
        sim.log.Clear();
        cam.GuideCameraGain = s.gain;
        EXPECT_FALSE(cam.CaptureFrame(s.ms, img, false));
        EXPECT_EQ(sim.log.ArgsOf("sendRegister"), s.registers) << s.ms << " ms at " << s.gain;
        EXPECT_EQ(sim.log.ArgsOf("CAM_Exposure"), Strings{"1"});
    }
    // the last exposure belongs to the object and outlives a reconnect
    cam.Disconnect();
    Connect();
    EXPECT_FALSE(cam.CaptureFrame(500, img, false));
    EXPECT_EQ(sim.log.Count("sendRegister"), 0);
}

// At 1000 ms the capture sleeps 900 ms in one piece, yields once and then polls. At 80 ms there is
// no such wait: four polls of 20 ms cover it, and the yield count stays at the 1 left by the first
// capture.
TEST_F(Dsci, TheMainWaitEndsWithOneYieldAndShortExposuresPollAtOnce) {
    Connect();
    usImage img;
    EXPECT_FALSE(cam.CaptureFrame(1000, img, false));
    EXPECT_EQ(h.clock.Sleeps().front(), 900);
    ASSERT_EQ(h.host.Yields().size(), 1u);
    EXPECT_EQ(h.host.Yields()[0], sim.log.CallsOf("CAM_Exposure")[0].ms + 900);
    EXPECT_TRUE(h.host.Sleeps().empty());  // no interruptible waits on the GUI thread

    h.clock.ClearSleeps();
    EXPECT_FALSE(cam.CaptureFrame(80, img, false));
    EXPECT_EQ(h.clock.Sleeps(), (std::vector<int>{20, 20, 20, 20}));
    EXPECT_EQ(h.host.Yields().size(), 1u);
}

TEST_F(Dsci, AFlagThatNeverClearsTimesOutAfterExposurePlusTimeout) {
    Connect();
    sim.exposingNeverClears = true;
    usImage img;
    EXPECT_TRUE(cam.CaptureFrame(1000, img, false));
    // The limit is 1000 ms of exposure plus 5000 ms of timeout. It is noticed at a poll, so the
    // end can be late by one 20 ms step at most.
    EXPECT_GT(h.clock.MonotonicMs(), 6000);
    EXPECT_LE(h.clock.MonotonicMs(), 6020);
    EXPECT_FALSE(cam.DeviceConnected);
    ASSERT_EQ(h.services.Alerts().size(), 1u);
    // rfind with position 0 can match only at the start, so the text after the first line is left
    // open.
    EXPECT_EQ(h.services.Alerts()[0].rfind("Camera timeout during capture\n", 0), 0u);
}

TEST_F(Dsci, RegisterAndStartFailuresAlert) {
    Connect();
    usImage img;
    // The two results have opposite senses: a register call fails with a value of 1, a start fails
    // with 0. After a register failure no exposure is started.
    sim.registerResult = 1;
    EXPECT_TRUE(cam.CaptureFrame(1000, img, false));
    EXPECT_EQ(h.services.Alerts(), Strings{"Problem sending register to StarShoot"});
    EXPECT_EQ(sim.log.Count("CAM_Exposure"), 0);
    sim.registerResult = 0;
    sim.exposureResult = 0;
    // 2000 ms is new to the camera whatever the failed capture left remembered, so the registers
    // go out again before the start fails. Neither failure disconnects the camera, unlike a
    // timeout.
    EXPECT_TRUE(cam.CaptureFrame(2000, img, false));
    EXPECT_EQ(h.services.Alerts().back(), "Error starting exposure");
    EXPECT_EQ(h.services.AlertIcons(), (std::vector<int>{wxICON_WARNING, wxICON_WARNING}));
    EXPECT_TRUE(cam.DeviceConnected);
}

TEST_F(Dsci, TheRawFrameIsMeanedAndResampledToSquarePixels) {
    Connect();
    usImage img;
    ASSERT_FALSE(cam.CaptureFrame(500, img, false));
    EXPECT_EQ(img.Size, wxSize(782, 582));

    usImage expected;
    expected.Init(752, 582);
    // The steps are repeated on a raw 752 x 582 frame in the order the camera uses. Averaging
    // after resampling would mix other pixels. The new width is 752 * 6.5 / 6.25, or 782.
    for (int i = 0; i < expected.NPixels; i++) expected.Pixels[i] = dsci::SimDsciLibrary::Pattern(i);
    Mean2x2Filter(expected);
    ResampleToSquarePixels(expected, 6.5f, 6.25f);
    ASSERT_EQ(expected.Size, img.Size);
    EXPECT_TRUE(std::equal(img.Pixels, img.Pixels + img.NPixels, expected.Pixels));
}

TEST_F(Dsci, DarksOfTheFrameSizeAreSubtractedAfterTheResample) {
    Connect();
    usImage plain;
    ASSERT_FALSE(cam.CaptureFrame(500, plain, false));

    auto* dark = new usImage;
    // The dark has the resampled size, because it is subtracted from the finished image. Its
    // exposure must match the one picked below.
    dark->Init(782, 582);
    for (int i = 0; i < dark->NPixels; i++) dark->Pixels[i] = static_cast<unsigned short>(i % 97);
    dark->ExposureMs = 500;
    cam.StoreDarkFrame(dark);
    cam.PickDarkFrame(500);

    usImage corrected;
    ASSERT_FALSE(cam.CaptureFrame(500, corrected, true));
    usImage expected;
    ASSERT_FALSE(expected.CloneFrom(plain));
    cam.CorrectFrame(expected);
    // Shows that the dark had an effect; without it, the next comparison could pass with no
    // correction on either side.
    EXPECT_FALSE(std::equal(corrected.Pixels, corrected.Pixels + corrected.NPixels, plain.Pixels));
    EXPECT_TRUE(std::equal(corrected.Pixels, corrected.Pixels + corrected.NPixels, expected.Pixels));
}
