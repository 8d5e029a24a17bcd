/*
 * Runs the SXV camera class against simulated cameras whose model code, parameters and samples a
 * test fills in before connecting. Connect reads the parameters and derives the name and image
 * size; a capture then clears, exposes and reads the pixels and turns the raw samples into an
 * image. That last step depends on the model: rows are doubled for interlaced sensors and levelled
 * for the CMOS guider. The tests follow this path through the log of library calls, the recorded
 * sleeps and the resulting pixels. Camera calls return true on failure.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <wx/defs.h>

#include "cameras/cam_sxv.h"
#include "core/image_math.h"
#include "core/usimage.h"
#include "support/driver_harness.h"
#include "support/test_env.h"
#include "sxusb/sxusb.h"

namespace {

using Strings = std::vector<std::string>;

// The simulated cameras are declared before the camera under test and so outlive it. Their model,
// parameters and samples have to be set before Connect.
class Sxv : public ::testing::Test {
protected:
    void Connect() {
        ASSERT_FALSE(cam.Connect());
        sim.log.Clear();
    }

    vez::test::DriverHarness h;
    sxusb::SimSxCameras sim;
    Camera_SXVClass cam;
};

}  // namespace

// Each model gets the same 500 x 290 read-out, so differences in size come from the code alone. 70
// and 0xC9 double the rows to 580, and 39 loses 16 columns to give 484. The read always takes 500
// * 290 = 145000 samples, whatever the image size. Two models, 39 and 57, have a different name
// once connected than in the list.
TEST_F(Sxv, TheModelCodeNamesTheCameraAndTellsItsGeometry) {
    EXPECT_TRUE(cam.GuideOutputPresent);  // before any connect: the guide port is offered
    EXPECT_FALSE(cam.HasGainControl);
    const struct {
        uint16_t model;
        const char* listName;
        const char* cameraName;
        wxSize fullSize;  // of a 500 x 290 read-out
    } cases[] = {
        {0x59, "SXV-M25", "SXV-M25", {500, 290}},  // sub-model 25 is never interlaced
        {70, "SXV-Lodestar", "SXV-Lodestar", {500, 580}},
        {0xC9, "SXV-M9C", "SXV-M9C", {500, 580}},
        {0x05, "SXV-H5", "SXV-H5", {500, 290}},
        {39, "SXV-H7", "CMOS Guider", {484, 290}},  // its 16 reference columns are no part of the image
        {57, "SXV-H25", "Superstar guider", {500, 290}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SxvModelName(c.model), c.listName);
        // Local objects give each model an empty log and its own parameters.
        vez::test::DriverHarness local;
        sxusb::SimSxCameras cams;
        cams.cameras[0].model = c.model;
        cams.cameras[0].params = {500, 290, 8.6f, 8.3f, 0};
        Camera_SXVClass camera;
        ASSERT_FALSE(camera.Connect()) << c.model;
        EXPECT_EQ(cams.log.ArgsOf("sxGetCameraParams"), Strings{"0"});  // the main sensor's
        EXPECT_EQ(camera.CameraName, c.cameraName);
        EXPECT_EQ(camera.FullSize, c.fullSize) << c.model;
        usImage img;
        ASSERT_FALSE(camera.CaptureFrame(100, img, false));
        EXPECT_EQ(img.Size, c.fullSize);
        EXPECT_EQ(cams.log.ArgsOf("sxReadPixels"), Strings{"145000"}) << c.model;
        EXPECT_FALSE(camera.HasShutter);
        EXPECT_TRUE(local.services.Alerts().empty());
        camera.Disconnect();
    }
}

TEST_F(Sxv, WithSeveralCamerasTheUserPicksOneByModelName) {
    sim.cameras.resize(2);
    sim.cameras[1].model = 70;
    // Two answers for three connects: the first picks index 1, the second index 0, and the third
    // finds none left, which counts as cancelling.
    h.prompts.AnswerChoices({1, 0});
    ASSERT_FALSE(cam.Connect());
    ASSERT_EQ(h.prompts.Asked().size(), 1u);
    EXPECT_EQ(h.prompts.Asked()[0].message, "Select SX camera");
    EXPECT_EQ(h.prompts.Asked()[0].caption, "Camera choice");
    EXPECT_EQ(h.prompts.Asked()[0].entries, (Strings{"SXV-M25", "SXV-Lodestar"}));
    EXPECT_EQ(h.prompts.Asked()[0].preselection, 0);
    EXPECT_EQ(cam.CameraName, "SXV-Lodestar");
    cam.Disconnect();
    ASSERT_FALSE(cam.Connect());  // the first of the list
    EXPECT_EQ(cam.CameraName, "SXV-M25");
    cam.Disconnect();

    // A cancelled choice fails the connect before any parameters are read and shows neither box
    // nor alert, since the user caused it.
    sim.log.Clear();
    EXPECT_TRUE(cam.Connect());  // cancelled
    EXPECT_EQ(sim.log.Count("sxGetCameraParams"), 0);
    EXPECT_FALSE(cam.DeviceConnected);
    EXPECT_TRUE(h.services.Boxes().empty());
    EXPECT_TRUE(h.services.Alerts().empty());
}

// One case has no width and the other no height; either is enough to refuse the camera. The alert
// has a warning icon, and the camera stays unconnected.
TEST_F(Sxv, ParametersWithoutASizeFailTheConnectWithAnAlert) {
    for (const sxusb::CameraParams& p :
         {sxusb::CameraParams{0, 290, 8.6f, 8.3f, 0}, sxusb::CameraParams{500, 0, 8.6f, 8.3f, 0}}) {
        vez::test::DriverHarness local;
        sxusb::SimSxCameras cams;
        cams.cameras[0].params = p;
        Camera_SXVClass camera;
        EXPECT_TRUE(camera.Connect());
        EXPECT_FALSE(camera.DeviceConnected);
        EXPECT_EQ(local.services.Alerts(), Strings{"Connect failed: could not retrieve camera parameters."});
        EXPECT_EQ(local.services.AlertIcons(), std::vector<int>{wxICON_WARNING});
    }
}

TEST_F(Sxv, AnInterlacedFieldBecomesAFullHeightFrame) {
    sim.cameras[0].model = 0xC9;
    sim.cameras[0].params = {8, 500, 6.45f, 6.45f, 0};
    // The y % 3 term keeps the rows from rising evenly, so an interpolated row differs from what a
    // neighbouring pair would give. In column 0 the first two rows are 0 and 8, which puts 4
    // between them.
    for (int y = 0; y < 500; y++)
        for (int x = 0; x < 8; x++) sim.cameras[0].samples.push_back(static_cast<uint16_t>(7 * y + 5 * x + (y % 3)));
    Connect();
    usImage img;
    ASSERT_FALSE(cam.CaptureFrame(100, img, false));
    EXPECT_EQ(sim.log.ArgsOf("sxReadPixels"), Strings{"4000"});
    ASSERT_EQ(img.Size, wxSize(8, 1000));
    int bad = 0;
    for (int x = 0; x < 8; x++) {
        // Field row i lands in frame row 2 * i, and the odd rows are the mean of the rows above
        // and below. Row 999 has nothing below it and repeats row 998. Mismatches are counted so
        // that a fault gives one message and not thousands.
        for (int i = 0; i < 500; i++) bad += img.PixelAt(x, 2 * i) != sim.cameras[0].samples[i * 8 + x];
        for (int i = 0; i < 499; i++)
            bad += img.PixelAt(x, 2 * i + 1) != (img.PixelAt(x, 2 * i) + img.PixelAt(x, 2 * i + 2)) / 2;
        bad += img.PixelAt(x, 999) != img.PixelAt(x, 998);
    }
    EXPECT_EQ(bad, 0);
}

TEST(SxvRows, TheMeanOfTwoRowsIsTheFloorOfTheirSumHalvedAtEveryWidth) {
    // wider than a vector register, with a tail (25 has a narrow step after a
    // wide one), and values near the top of the range
    for (int width : {1, 9, 25, 33}) {
        std::vector<uint16_t> field(2 * width);
        for (int x = 0; x < width; x++) {
            // The two samples of a column add up to 131069 - 4 * x, which is always odd and too
            // big for 16 bits. Column 0 must give 65534: a sum kept in 16 bits would be far too
            // small, and a mean that rounds up would give 65535.
            field[x] = static_cast<uint16_t>(65535 - x);
            field[width + x] = static_cast<uint16_t>(65534 - 3 * x);
        }
        // Two field rows become four frame rows: the first, the mean, the second, and the second
        // again.
        std::vector<unsigned short> frame(4 * width);
        SxvDeinterlace(field.data(), width, 2, frame.data());
        for (int x = 0; x < width; x++) {
            EXPECT_EQ(frame[x], field[x]) << width << " " << x;
            EXPECT_EQ(frame[width + x], (field[x] + field[width + x]) / 2) << width << " " << x;
            EXPECT_EQ(frame[2 * width + x], field[width + x]) << width << " " << x;
            EXPECT_EQ(frame[3 * width + x], field[width + x]) << width << " " << x;  // the last row twice
        }
    }
}

// Rows are 20 samples wide: 16 references, then 4 image samples. Even and odd columns have
// separate levels, each the sum of eight references divided by 8 with the remainder dropped: 807 /
// 8 gives 100 and 1607 / 8 gives 200. An image sample becomes itself less its column's level plus
// 1000.
TEST_F(Sxv, TheCmosGuiderLevelsEachRowFromItsReferenceSamples) {
    sim.cameras[0].model = 39;
    sim.cameras[0].params = {20, 2, 6.0f, 6.0f, 0};
    std::vector<uint16_t>& s = sim.cameras[0].samples;
    // row 0: even references sum to 807, odd ones to 1607 (levels 100 and 200)
    s.insert(s.end(), {107, 207});
    for (int i = 0; i < 7; i++) s.insert(s.end(), {100, 200});
    s.insert(s.end(), {500, 100, 50, 1234});
    // row 1: levels that push the results past both ends of the range
    for (int i = 0; i < 8; i++) s.insert(s.end(), {65535, 0});
    s.insert(s.end(), {0, 65535, 65535, 7});
    Connect();
    usImage img;
    ASSERT_FALSE(cam.CaptureFrame(1000, img, false));
    EXPECT_EQ(sim.log.Names(), (Strings{"sxClearPixels", "sxExposePixels", "sxReadPixels"}));
    EXPECT_EQ(sim.log.ArgsOf("sxClearPixels"), Strings{"8, 0"});
    // The library is asked for the full 20 columns, references included, and gets the exposure
    // time as its last argument.
    EXPECT_EQ(sim.log.ArgsOf("sxExposePixels"), Strings{"1, 0, 0, 0, 20, 2, 1, 1, 1000"});
    EXPECT_TRUE(h.host.Sleeps().empty());  // the library takes the exposure
    ASSERT_EQ(img.Size, wxSize(4, 2));
    // Row 0: 500 - 100 + 1000 = 1400 and 100 - 200 + 1000 = 900. Row 1 has levels 65535 and 0, so
    // 0 ends below zero and is held at 0, while 65535 + 1000 is held at 65535. The last two give
    // 1000 and 1007.
    const unsigned short want[] = {1400, 900, 950, 2034, 0, 65535, 1000, 1007};
    for (int i = 0; i < 8; i++) EXPECT_EQ(img.Pixels[i], want[i]) << i;
}

// For a CCD the exposure is the host's sleep between clearing and latching, so the library is
// never told its length. A stop or terminate can end that sleep.
TEST_F(Sxv, ACcdExposureIsSleptThenLatchedAndReadAndAStopOnlyShortensIt) {
    Connect();
    usImage img;
    ASSERT_FALSE(cam.CaptureFrame(3000, img, false));
    EXPECT_EQ(sim.log.Names(), (Strings{"sxClearPixels", "sxLatchPixels", "sxReadPixels"}));
    EXPECT_EQ(sim.log.ArgsOf("sxClearPixels"), Strings{"0, 0"});
    EXPECT_EQ(sim.log.ArgsOf("sxLatchPixels"), Strings{"3, 0, 0, 0, 1392, 1040, 1, 1"});
    EXPECT_EQ(sim.log.ArgsOf("sxReadPixels"), Strings{std::to_string(1392 * 1040)});
    EXPECT_EQ(h.host.Sleeps().back().ms, 3000);
    EXPECT_EQ(h.host.Sleeps().back().mask, 3u);
    EXPECT_EQ(img.PixelAt(17, 9), sxusb::SimSxCameras::Pattern(17, 9));

    sim.log.Clear();
    const int64_t start = h.clock.MonotonicMs();
    h.host.ScheduleStop(start + 500);
    // The stop comes 500 ms into a 30 s exposure. The pixels are still latched and read and the
    // capture succeeds, unlike a capture that treats a stop as a failure.
    EXPECT_FALSE(cam.CaptureFrame(30000, img, false));
    EXPECT_LT(h.clock.MonotonicMs() - start, 1000);
    EXPECT_EQ(sim.log.Names(), (Strings{"sxClearPixels", "sxLatchPixels", "sxReadPixels"}));
    EXPECT_TRUE(cam.DeviceConnected);
    EXPECT_TRUE(h.services.Alerts().empty());
}

TEST_F(Sxv, ADarkFrameClosesTheShutterAroundTheExposure) {
    // Set before Connect, which turns this capability into HasShutter.
    sim.cameras[0].params.capabilities = sxusb::kCapShutter;
    Connect();
    EXPECT_TRUE(cam.HasShutter);
    cam.ShutterClosed = true;
    usImage img;
    ASSERT_FALSE(cam.CaptureFrame(1000, img, false));
    EXPECT_EQ(sim.log.Names(),
              (Strings{"sxSetShutter", "sxClearPixels", "sxLatchPixels", "sxReadPixels", "sxSetShutter"}));
    EXPECT_EQ(sim.log.ArgsOf("sxSetShutter"), (Strings{"1", "0"}));
    // One pause of 200 ms for each shutter movement, the closing and the reopening. They run on
    // the clock, apart from the exposure, which is a host sleep and does not appear in this list.
    EXPECT_EQ(h.clock.Sleeps(), (std::vector<int>{200, 200}));

    sim.log.Clear();
    cam.ShutterClosed = false;
    ASSERT_FALSE(cam.CaptureFrame(1000, img, false));
    // With an open shutter requested, the shutter is not touched at all.
    EXPECT_EQ(sim.log.Count("sxSetShutter"), 0);
}

TEST_F(Sxv, NonSquarePixelsAreResampledOnlyAfterCorrectionSoFullSizeDarksApply) {
    sim.cameras[0].params = {100, 40, 8.6f, 8.3f, 0};
    Connect();
    auto* dark = new usImage;
    // Taken without correction, so it keeps the sensor's own 100 x 40 size although the pixels are
    // not square. That lets it match the frame it is later subtracted from.
    ASSERT_FALSE(cam.CaptureFrame(1000, *dark, false));
    EXPECT_EQ(dark->Size, cam.FullSize);
    dark->ExposureMs = 1000;
    cam.StoreDarkFrame(dark);
    cam.PickDarkFrame(1000);

    usImage img;
    ASSERT_FALSE(cam.CaptureFrame(1000, img, true));
    // 100 * 8.6 / 8.3 is about 103.6, which rounds to 104 columns. The height stays 40.
    const int wide = static_cast<int>(std::floor(100 * (8.6f / 8.3f) + 0.5));
    EXPECT_EQ(img.Size, wxSize(wide, 40));
    // the frame less its own dark is flat
    int nonZero = 0;
    // Frame and dark hold the same samples, so their difference is 0 everywhere and stays 0
    // through the resampling. A dark that was not applied would leave other values.
    for (int i = 0; i < img.NPixels; i++) nonZero += img.Pixels[i] != 0;
    EXPECT_EQ(nonZero, 0);
}

TEST_F(Sxv, ACorrectedFrameIsSmoothedTwoByTwo) {
    // Square pixels keep resampling out of the result, and no dark is stored, so smoothing is the
    // only difference between the two captures. The uneven samples make sure it changes something.
    sim.cameras[0].params = {12, 10, 8.6f, 8.6f, 0};
    for (int i = 0; i < 120; i++) sim.cameras[0].samples.push_back(static_cast<uint16_t>(1000 + (i * 37) % 101));
    Connect();
    usImage raw, corrected;
    ASSERT_FALSE(cam.CaptureFrame(1000, raw, false));
    ASSERT_FALSE(cam.CaptureFrame(1000, corrected, true));
    usImage want;
    ASSERT_FALSE(want.CloneFrom(raw));
    Mean2x2Filter(want);
    // Makes sure the filter alters this frame; otherwise the last comparison would also pass with
    // no smoothing.
    ASSERT_NE(std::vector<unsigned short>(raw.Pixels, raw.Pixels + raw.NPixels),
              std::vector<unsigned short>(want.Pixels, want.Pixels + want.NPixels));
    EXPECT_EQ(std::vector<unsigned short>(corrected.Pixels, corrected.Pixels + corrected.NPixels),
              std::vector<unsigned short>(want.Pixels, want.Pixels + want.NPixels));
}

// Directions 0 to 3 set bits 2, 4, 8 and 1. The line is held by sleeping on the host, so the pulse
// lasts until the closing call with 0.
TEST_F(Sxv, APulseSetsTheDirectionsBitForItsDurationThenClearsThem) {
    Connect();
    const int kBits[] = {2, 4, 8, 1};
    for (int dir = 0; dir < 4; dir++) {
        sim.log.Clear();
        EXPECT_FALSE(cam.ST4PulseGuideScope(dir, 400));
        EXPECT_EQ(sim.log.ArgsOf("sxSetSTAR2000"), (Strings{std::to_string(kBits[dir]), "0"}));
        EXPECT_EQ(h.host.Sleeps().back().ms, 400);
        EXPECT_EQ(h.host.Sleeps().back().mask, 2u);  // a stop does not cut a pulse short
    }
}

TEST_F(Sxv, DisconnectResetsAndClosesTheCameraOnce) {
    Connect();
    EXPECT_FALSE(cam.Disconnect());
    EXPECT_FALSE(cam.DeviceConnected);
    EXPECT_EQ(sim.log.Names(), (Strings{"sxReset", "sxClose"}));
    // A second Disconnect succeeds without touching the library, so the handle is not closed
    // twice. A capture on the closed camera then fails.
    EXPECT_FALSE(cam.Disconnect());
    EXPECT_EQ(sim.log.Names().size(), 2u);
    usImage img;
    EXPECT_TRUE(cam.CaptureFrame(100, img, false));
}

// At most one call in flight means that setting and clearing the guide bits wait for a running
// library call of the capture, and the other way round.
TEST_F(Sxv, APulseFromAnotherThreadNeverMeetsTheCaptureInTheLibrary) {
    Connect();
    sim.callMicros = 200;
    vez::test::PulsesDuringCaptures(cam, 3, 50, 30, 20);
    EXPECT_EQ(sim.log.MaxInFlight(), 1);
}
