/*
 * Runs the SSPIAG camera class against simulated sensor and guide libraries and judges it by the
 * calls they log. A test presets a result or removes an entry, acts on the camera, then compares
 * call names, argument strings, open handles and message boxes. Camera calls return true on
 * failure, which is why success is checked with the FALSE macros. The log is cleared after the
 * helper's connect, since connecting logs a long sequence of its own. The camera remembers the
 * last exposure and gain, so what one capture sends depends on the captures before it.
 */
#include <gtest/gtest.h>
#include <wx/msgdlg.h>

#include "cameras/cam_sspiag.h"
#include "core/usimage.h"
#include "core/image_math.h"
#include "sspiag/sspiag.h"
#include "support/driver_harness.h"

namespace {

using Strings = std::vector<std::string>;

// Only its address matters: it is registered under the sensor entry names so that their lookups
// succeed, in a test whose connect stops at the guide library.
void Nothing() {}

// Members are destroyed in reverse order, so the camera goes before the libraries it calls and the
// harness that serves it. Keep cam last.
class Sspiag : public ::testing::Test {
protected:
    // Also runs after tests that have disconnected already or never got connected, so Disconnect
    // has to cope with both.
    void TearDown() override { cam.Disconnect(); }
    void Connect() {
        // A failed ASSERT leaves only this helper; the calling test carries on with an unconnected
        // camera.
        ASSERT_FALSE(cam.Connect());
        sim.log.Clear();
    }
    // A first capture at an exposure no other case uses, then one at the gain
    // the camera starts with, leave known values remembered.
    void ConnectAndPrime() {
        // Two captures are needed because one capture sends a new exposure or a new gain, not
        // both.
        Connect();
        usImage img;
        cam.GuideCameraGain = 60;
        ASSERT_FALSE(cam.CaptureFrame(1234, img, false));
        ASSERT_FALSE(cam.CaptureFrame(1234, img, false));
        sim.log.Clear();
    }

    vez::test::DriverHarness h;
    sspiag::SimSspiagLibraries sim;
    Camera_SSPIAGClass cam;
};

}  // namespace

// The ordered list is compared as a whole because the settings after the first init are each
// followed by a frame read, eleven reads in total. A setting added to the connect needs its read
// added here too.
TEST_F(Sspiag, ConnectSetsTheCameraUpReadingAFrameAfterEachStep) {
    EXPECT_FALSE(cam.Connect());
    EXPECT_TRUE(cam.DeviceConnected);
    const Strings kSequence = {
        "setDevName",       "openQHY5V",        "QHY5VInit",          "getFullSizeImage", "QHY5VInit",
        "getFullSizeImage", "ReadMode",         "getFullSizeImage",   "BlackOffset",      "getFullSizeImage",
        "BlackCalibration", "getFullSizeImage", "RowNoiseConstant",   "getFullSizeImage", "RowNoiseReductionMethod",
        "getFullSizeImage", "AEC_enable",       "getFullSizeImage",   "AGC_enable",       "getFullSizeImage",
        "LongExpMode",      "getFullSizeImage", "setQHY5VGlobalGain", "getFullSizeImage"};
    EXPECT_EQ(sim.log.Names(), kSequence);
    EXPECT_EQ(sim.log.Count("getFullSizeImage"), 11);
    EXPECT_EQ(sim.log.ArgsOf("setDevName"), Strings{"SSPIA-0"});
    EXPECT_EQ(sim.log.ArgsOf("ReadMode"), Strings{"0, 0, 1, 1"});
    EXPECT_EQ(sim.log.ArgsOf("BlackOffset"), Strings{"5"});
    EXPECT_EQ(sim.log.ArgsOf("BlackCalibration"), Strings{"0"});
    EXPECT_EQ(sim.log.ArgsOf("RowNoiseConstant"), Strings{"10"});
    EXPECT_EQ(sim.log.ArgsOf("RowNoiseReductionMethod"), Strings{"1"});
    EXPECT_EQ(sim.log.ArgsOf("AEC_enable"), Strings{"0"});  // the camera sets neither exposure nor gain itself
    EXPECT_EQ(sim.log.ArgsOf("AGC_enable"), Strings{"0"});
    EXPECT_EQ(sim.log.ArgsOf("LongExpMode"), Strings{"1"});
    EXPECT_EQ(sim.log.ArgsOf("setQHY5VGlobalGain"), Strings{"60"});
    // the sleep comes between the first read and the second init
    const std::vector<standin::Call> inits = sim.log.CallsOf("QHY5VInit");
    EXPECT_EQ(inits[1].ms - inits[0].ms, 100);
    EXPECT_EQ(h.clock.Sleeps(), std::vector<int>{100});

    EXPECT_FALSE(cam.Disconnect());
    EXPECT_EQ(sim.sensor.OpenHandles(), 0);
    EXPECT_EQ(sim.guide.OpenHandles(), 0);
    EXPECT_FALSE(cam.DeviceConnected);
}

// Entries of both libraries are looked up before the first library call, so a missing one leaves
// the log empty. HighGainBoost is required although the connect sequence never calls it. In the
// guide case the sensor library is already complete, and its handle is given back as well.
TEST_F(Sspiag, AMissingEntryNamesItAndReleasesTheLibraries) {
    const struct {
        bool sensor;
        const char* entry;
        const char* message;
        int sensorHandles;
    } cases[] = {{true, "setDevName", "astroDLLsspiag.dll does not have setDevName", 0},
                 {true, "QHY5VInit", "astroDLLsspiag.dll does not have QHY5VInit", 0},
                 {true, "HighGainBoost", "astroDLLsspiag.dll does not have HighGainBoost", 0},
                 {false, "sendGuideCommand", "SSPIAGCAM.dll does not have sendGuideCommand", 0}};
    for (const auto& c : cases) {
        // Fresh objects for each case keep the boxes, handles and log of one failure out of the
        // next. The entry has to be removed before Connect looks it up.
        vez::test::DriverHarness local;
        sspiag::SimSspiagLibraries libs;
        (c.sensor ? libs.sensor : libs.guide).Remove(c.entry);
        Camera_SSPIAGClass camera;
        EXPECT_TRUE(camera.Connect());
        EXPECT_EQ(local.services.BoxMessages(), Strings{c.message});
        EXPECT_EQ(local.services.Boxes()[0].caption, "Error");
        EXPECT_EQ(local.services.Boxes()[0].style, wxOK | wxICON_ERROR);
        EXPECT_EQ(libs.sensor.OpenHandles(), c.sensorHandles) << c.entry;
        EXPECT_EQ(libs.guide.OpenHandles(), 0) << c.entry;
        EXPECT_TRUE(libs.log.Calls().empty());
    }
}

// Does without the fixture, which would supply the guide library too. Unlike a missing entry, a
// guide library that cannot be loaded leaves the sensor handle open.
TEST(SspiagWithoutGuideLibrary, TheSensorLibraryStaysLoadedOnce) {
    vez::test::DriverHarness h;
    dynlib::Library sensorOnly("astroDLLsspiag");
    for (const char* e : sspiag::kSensorEntries) sensorOnly.Add(e, &Nothing);
    Camera_SSPIAGClass camera;
    EXPECT_TRUE(camera.Connect());
    EXPECT_EQ(h.services.BoxMessages(), Strings{"Cannot load SSPIAGCAM.dll"});
    EXPECT_EQ(h.services.Boxes()[0].style, wxOK | wxICON_ERROR);
    EXPECT_EQ(sensorOnly.OpenHandles(), 1);
    EXPECT_TRUE(camera.Connect());  // the earlier handle is given back first
    EXPECT_EQ(sensorOnly.OpenHandles(), 1);
}

// An open result of 0 means refusal. Both libraries stay loaded after it with one handle each, and
// a second attempt replaces those handles instead of adding to them. The box carries no error
// icon, unlike the one for a missing entry.
TEST_F(Sspiag, ACameraThatDoesNotOpenKeepsBothLibrariesOnce) {
    sim.openResult = 0;
    EXPECT_TRUE(cam.Connect());
    ASSERT_EQ(h.services.Boxes().size(), 1u);
    EXPECT_EQ(h.services.Boxes()[0].message, "Failed to open the camera");
    EXPECT_EQ(h.services.Boxes()[0].style, wxOK);
    EXPECT_EQ(sim.sensor.OpenHandles(), 1);
    EXPECT_EQ(sim.guide.OpenHandles(), 1);
    EXPECT_FALSE(cam.DeviceConnected);
    EXPECT_TRUE(cam.Connect());
    EXPECT_EQ(sim.sensor.OpenHandles(), 1);
    EXPECT_EQ(sim.guide.OpenHandles(), 1);
}

// A changed exposure takes the capture's one settings call and the gain has to wait. Here 1000
// replaces 1234, so only the exposure goes out; the repeat sends gain 95 as 59; the third capture
// finds nothing changed and just reads the frame.
TEST_F(Sspiag, ExposureGoesFirstAndTheGainFollowsAtTheNextSameExposure) {
    ConnectAndPrime();
    usImage img;
    cam.GuideCameraGain = 95;
    ASSERT_FALSE(cam.CaptureFrame(1000, img, false));
    EXPECT_EQ(sim.log.ArgsOf("setLongExpTime"), Strings{"1000"});
    EXPECT_EQ(sim.log.Count("setQHY5VGlobalGain"), 0);
    sim.log.Clear();
    ASSERT_FALSE(cam.CaptureFrame(1000, img, false));
    EXPECT_EQ(sim.log.Count("setLongExpTime"), 0);
    EXPECT_EQ(sim.log.ArgsOf("setQHY5VGlobalGain"), Strings{"59"});
    sim.log.Clear();
    ASSERT_FALSE(cam.CaptureFrame(1000, img, false));
    EXPECT_EQ(sim.log.Names(), Strings{"getFullSizeImage"});
}

TEST_F(Sspiag, AGainEqualToTheRememberedOneIsNotSent) {
    ConnectAndPrime();
    usImage img;
    ASSERT_FALSE(cam.CaptureFrame(1000, img, false));
    ASSERT_FALSE(cam.CaptureFrame(1000, img, false));
    EXPECT_EQ(sim.log.ArgsOf("setLongExpTime"), Strings{"1000"});
    EXPECT_EQ(sim.log.Count("setQHY5VGlobalGain"), 0);

    // remembered across a reconnect
    cam.Disconnect();
    // The setup sends a gain of its own, yet the capture after it sends neither value: a
    // disconnect does not reset the remembered exposure of 1000.
    Connect();
    ASSERT_FALSE(cam.CaptureFrame(1000, img, false));
    EXPECT_EQ(sim.log.Names(), Strings{"getFullSizeImage"});
}

// Raw rows hold 800 samples, and the 752 x 480 image starts at row 4, column 47. Pixel (0, 0) is
// therefore sample 4 * 800 + 47 = 3247, and pixel (751, 479) comes from row 483, column 798, which
// leaves the last raw column unused.
TEST_F(Sspiag, TheGuideImageIsCutFromTheRawFrameThenMeaned) {
    Connect();
    usImage img;
    ASSERT_FALSE(cam.CaptureFrame(500, img, false));
    ASSERT_EQ(img.Size, wxSize(752, 480));

    usImage cut;
    cut.Init(752, 480);
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 752; x++) cut.PixelAt(x, y) = sspiag::SimSspiagLibraries::Pattern((y + 4) * 800 + 47 + x);
    EXPECT_EQ(cut.PixelAt(0, 0), sspiag::SimSspiagLibraries::Pattern(4 * 800 + 47));
    EXPECT_EQ(cut.PixelAt(751, 479), sspiag::SimSspiagLibraries::Pattern(483 * 800 + 798));
    // the interior by the mean's own definition, the edges as the filter does them
    for (int y : {0, 1, 200, 478})
        for (int x : {0, 1, 400, 750}) {
            // The chosen points stop at column 750 and row 478 because the sum needs a neighbour
            // to the right and one below. The division drops the remainder.
            const int sum =
                cut.PixelAt(x, y) + cut.PixelAt(x + 1, y) + cut.PixelAt(x, y + 1) + cut.PixelAt(x + 1, y + 1);
            EXPECT_EQ(img.PixelAt(x, y), sum / 4) << x << "," << y;
        }
    // The filter works in place, so the unfiltered samples had to be read from cut before this
    // call. The comparison then covers the last row and column as well.
    Mean2x2Filter(cut);
    EXPECT_TRUE(std::equal(img.Pixels, img.Pixels + img.NPixels, cut.Pixels));
}

// The duration is divided by 10, the remainder dropped and the result held at 254: 2539 gives 253,
// 2540 gives 254, 2550 would give 255 and stays at 254, and 5 gives 0. Directions 0 to 3 go out as
// 64, 32, 16 and 128.
TEST_F(Sspiag, PulsesGoToTheGuideLibraryInTenMsUnits) {
    Connect();
    const struct {
        int direction, ms;
        const char* args;
    } cases[] = {{0, 3000, "QHY5V-0, 64, 254"}, {2, 2800, "QHY5V-0, 16, 254"}, {1, 2550, "QHY5V-0, 32, 254"},
                 {1, 2549, "QHY5V-0, 32, 254"}, {2, 2540, "QHY5V-0, 16, 254"}, {3, 2539, "QHY5V-0, 128, 253"},
                 {0, 5, "QHY5V-0, 64, 0"}};
    for (const auto& c : cases) {
        sim.log.Clear();
        EXPECT_FALSE(cam.ST4PulseGuideScope(c.direction, c.ms));
        EXPECT_EQ(sim.log.ArgsOf("sendGuideCommand"), Strings{c.args});
        // The wait follows the requested time and not the capped one: 3000 ms is sent as 254 units
        // but waits 3010 ms.
        EXPECT_EQ(h.host.Sleeps().back().ms, c.ms + 10);
        EXPECT_EQ(h.host.Sleeps().back().mask, 2u);
    }
    sim.log.Clear();
    // Direction 4 is out of range and is refused before a library is called.
    EXPECT_TRUE(cam.ST4PulseGuideScope(4, 100));
    EXPECT_TRUE(sim.log.Calls().empty());
}

// Both libraries write to one log, so a maximum of 1 shows that a pulse in the guide library also
// keeps clear of a capture's calls in the sensor library.
TEST_F(Sspiag, APulseFromAnotherThreadNeverMeetsTheCaptureInTheLibrary) {
    Connect();
    sim.callMicros = 200;
    vez::test::PulsesDuringCaptures(cam, 5, 50, 30, 20);
    EXPECT_EQ(sim.log.MaxInFlight(), 1);
}
