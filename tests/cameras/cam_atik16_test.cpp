/*
 * Drives the Atik camera class against a simulated Artemis library and looks at it from both
 * sides: the arguments logged for each library call, and the state, message boxes, alerts and
 * sleeps the driver leaves behind. Tests set the simulator's devices, flags or results before the
 * driver call that depends on them. ArgsOf and Count cover the whole log since it was last
 * cleared, so a test clears it between phases. Time is simulated, which lets sleeps be compared
 * exactly. Table tests that connect once per row build their own harness, library and camera.
 */
#include <gtest/gtest.h>
#include <wx/msgdlg.h>

#include "artemis/artemis.h"
#include "cameras/cam_atik16.h"
#include "core/usimage.h"
#include "core/image_math.h"
#include "support/driver_harness.h"
#include "support/test_env.h"

namespace {

using Strings = std::vector<std::string>;
using artemis::SimArtemisLibrary;

class Atik16 : public ::testing::Test {
protected:
    // Connect returns true on failure, hence ASSERT_FALSE. The calls and sleeps of the connect are
    // dropped, so a test's counts start at zero. A failed ASSERT leaves this helper alone: the
    // calling test records the failure but runs on.
    void ConnectQuietly() {
        ASSERT_FALSE(cam.Connect());
        sim.log.Clear();
        h.clock.ClearSleeps();
    }

    // The order of these three matters: the camera is built last and destroyed first, so the
    // harness and the library exist for its whole life.
    vez::test::DriverHarness h;
    SimArtemisLibrary sim{"ArtemisCCD.dll"};
    Camera_Atik16Class cam;
};

}  // namespace

TEST_F(Atik16, ConnectTakesTheCamerasSizeShutterAndName) {
    sim.devices = {{"Atik 314L", true}};
    sim.properties = {1392, 1040, artemis::kHasShutter};
    EXPECT_FALSE(cam.Connect());
    EXPECT_TRUE(cam.DeviceConnected);
    EXPECT_EQ(cam.FullSize, wxSize(1392, 1040));
    EXPECT_TRUE(cam.HasShutter);
    EXPECT_EQ(cam.CameraName, "Atik 314L");
    EXPECT_EQ(sim.library.Log().ArgsOf("Load"), Strings{"ArtemisCCD.dll"});
    EXPECT_EQ(sim.log.ArgsOf("ArtemisConnect"), Strings{"0"});
    // The first argument is logged as the word ptr, so the expected texts do not depend on an
    // address.
    EXPECT_EQ(sim.log.ArgsOf("ArtemisBin"), Strings{"ptr, 1, 1"});
    EXPECT_EQ(sim.log.ArgsOf("ArtemisSubframe"), Strings{"ptr, 0, 0, 1392, 1040"});
    // only Gen3 models set up a cooler
    EXPECT_EQ(sim.log.Count("ArtemisCoolingInfo"), 0);
    EXPECT_EQ(sim.log.Count("ArtemisSetPreview"), 0);

    // Drops the sleeps of the connect, so the two pauses of 100 ms checked below belong to
    // Disconnect alone. The time-out test counts the same pauses as its extra 200 ms.
    h.clock.ClearSleeps();
    EXPECT_FALSE(cam.Disconnect());
    EXPECT_FALSE(cam.DeviceConnected);
    EXPECT_EQ(sim.log.Count("ArtemisDisconnect"), 1);
    EXPECT_FALSE(sim.connected);
    EXPECT_EQ(sim.library.OpenHandles(), 0);
    EXPECT_EQ(h.clock.Sleeps(), (std::vector<int>{100, 100}));
}

TEST_F(Atik16, ASecondConnectSaysSoAndSucceeds) {
    ConnectQuietly();
    EXPECT_FALSE(cam.Connect());
    ASSERT_EQ(h.services.Boxes().size(), 1u);
    EXPECT_EQ(h.services.Boxes()[0].message, "Already connected");
    EXPECT_EQ(h.services.Boxes()[0].caption, "Message");
    // ConnectQuietly emptied the log, so zero shows that the second Connect never reached the
    // library. The one open handle is still that of the first.
    EXPECT_EQ(sim.log.Count("ArtemisConnect"), 0);
    EXPECT_EQ(sim.library.OpenHandles(), 1);
    EXPECT_TRUE(cam.DeviceConnected);
}

TEST_F(Atik16, ConnectFailuresLeaveNoLibraryLoaded) {
    // A null box means the failure is silent. The false beside a device name marks it as something
    // other than a camera, so the first row has a device present but nothing to connect to.
    const struct {
        const char* what;
        std::vector<SimArtemisLibrary::Device> devices;
        bool refused;
        const char* missingEntry;
        const char* box;
        const char* caption;
    } cases[] = {
        {"no camera", {{"Atik filter wheel", false}}, false, nullptr, nullptr, nullptr},
        {"refused", {{"Atik 16IC", true}}, true, nullptr, "Connection routine failed - Driver version 42", "Message"},
        {"entry missing", {{"Atik 16IC", true}}, false, "ArtemisSetPreview", "Cannot load Artemis DLL", "DLL error"},
    };
    for (const auto& c : cases) {
        // A harness for each row keeps the message boxes of one failure out of the next row's
        // count.
        vez::test::DriverHarness local;
        SimArtemisLibrary lib("ArtemisCCD.dll");
        lib.devices = c.devices;
        lib.connectRefused = c.refused;
        // The entry has to go before Connect runs, since that call must report it missing and give
        // the library back.
        if (c.missingEntry) lib.library.Remove(c.missingEntry);
        Camera_Atik16Class camera;
        EXPECT_TRUE(camera.Connect()) << c.what;
        EXPECT_FALSE(camera.DeviceConnected);
        EXPECT_EQ(lib.library.OpenHandles(), 0) << c.what;
        const std::vector<vez::test::MessageBoxRecord> boxes = local.services.Boxes();
        if (!c.box) {
            EXPECT_TRUE(boxes.empty()) << c.what;
            continue;
        }
        // ASSERT rather than EXPECT, because boxes[0] would be out of range on an empty list.
        ASSERT_EQ(boxes.size(), 1u) << c.what;
        EXPECT_EQ(boxes[0].message, c.box);
        EXPECT_EQ(boxes[0].caption, c.caption);
        if (c.missingEntry) {
            EXPECT_EQ(boxes[0].style, wxOK | wxICON_ERROR);
        }
    }
}

TEST_F(Atik16, SeveralCamerasAreChosenByName) {
    sim.devices = {{"Atik 16IC", true}, {"Atik EFW", false}, {"Atik 314L", true}};
    // Each Connect uses up one answer: 1 picks the second entry offered, and -1 cancels the later
    // Connect.
    h.prompts.AnswerChoices({1, -1});
    EXPECT_FALSE(cam.Connect());
    ASSERT_EQ(h.prompts.Asked().size(), 1u);
    const vez::test::PromptRecord asked = h.prompts.Asked()[0];
    EXPECT_EQ(asked.message, "Select camera");
    EXPECT_EQ(asked.caption, "Camera name");
    EXPECT_EQ(asked.entries, (Strings{"Atik 16IC", "Atik 314L"}));
    // The list offered leaves out the filter wheel, so its entries 0 and 1 are devices 0 and 2.
    // The choice has to be mapped back: passing 1 straight on would address the filter wheel.
    EXPECT_EQ(sim.log.ArgsOf("ArtemisConnect"), Strings{"2"});
    EXPECT_EQ(cam.CameraName, "Atik 314L");
    cam.Disconnect();

    // a cancelled choice connects nothing and unloads the library
    EXPECT_TRUE(cam.Connect());
    // The log was not cleared in between, so the 1 is the first connect's call and the cancelled
    // one added none.
    EXPECT_EQ(sim.log.Count("ArtemisConnect"), 1);
    EXPECT_EQ(sim.library.OpenHandles(), 0);
    EXPECT_TRUE(h.services.Boxes().empty());
}

TEST_F(Atik16, Gen3CoolingFlagsDecideTheSetPoint) {
    // The rows fit one rule on the bits. Without 0x02 no set point is sent, as with 0x04 alone,
    // where the empty list means no call. With 0x02 the value is 1 if 0x04 is set and 0x08 is not
    // (0x06), and otherwise 1000 (0x0E, 0x02).
    const struct {
        int flags;
        Strings setCooling;
    } cases[] = {{0x06, {"ptr, 1"}}, {0x0E, {"ptr, 1000"}}, {0x02, {"ptr, 1000"}}, {0x04, {}}};
    for (const auto& c : cases) {
        vez::test::DriverHarness local;
        SimArtemisLibrary lib("ArtemisHSC.dll");
        lib.coolingFlags = c.flags;
        Camera_Atik16Class camera;
        // Must be set before Connect, which goes by it to load ArtemisHSC.dll instead of
        // ArtemisCCD.dll and to set up the cooler and the preview.
        camera.Gen3 = true;
        ASSERT_FALSE(camera.Connect()) << c.flags;
        EXPECT_EQ(lib.library.Log().ArgsOf("Load"), Strings{"ArtemisHSC.dll"});
        EXPECT_EQ(lib.log.ArgsOf("ArtemisTemperatureSensorInfo"), Strings{"ptr, 0"});
        EXPECT_EQ(lib.log.ArgsOf("ArtemisSetCooling"), c.setCooling) << c.flags;
        EXPECT_EQ(lib.log.ArgsOf("ArtemisSetPreview"), Strings{"ptr, 1"});
        camera.Disconnect();
    }
}

TEST_F(Atik16, LongExposuresSwitchTheAmplifierAndShortOnesPollMoreOften) {
    ConnectQuietly();
    // The rows sit on both sides of two limits: polling changes from 30 to 100 ms between 100 and
    // 101 ms, and the amplifier argument from 0 to 1 between 2500 and 2501 ms. The library takes
    // seconds, so 101 ms goes out as 0.101.
    const struct {
        int ms;
        const char* amplifier;
        const char* seconds;
        int pollMs;
    } cases[] = {{100, "ptr, 0", "ptr, 0.1", 30},
                 {101, "ptr, 0", "ptr, 0.101", 100},
                 {2500, "ptr, 0", "ptr, 2.5", 100},
                 {2501, "ptr, 1", "ptr, 2.501", 100}};
    for (const auto& c : cases) {
        sim.log.Clear();
        h.clock.ClearSleeps();
        usImage img;
        ASSERT_FALSE(cam.CaptureFrame(c.ms, img, false)) << c.ms;
        EXPECT_EQ(sim.log.ArgsOf("ArtemisSetAmplifierSwitched"), Strings{c.amplifier}) << c.ms;
        EXPECT_EQ(sim.log.ArgsOf("ArtemisStartExposure"), Strings{c.seconds}) << c.ms;
        const std::vector<int> sleeps = h.clock.Sleeps();
        ASSERT_FALSE(sleeps.empty());
        // Compares with a list of the same length filled with pollMs: all the sleeps must be
        // equal, while their number is left to the two bounds below.
        EXPECT_EQ(sleeps, std::vector<int>(sleeps.size(), c.pollMs)) << c.ms;
        // Together the bounds demand the smallest number of polls that covers the exposure. For
        // 100 ms at 30 ms that is 4, since 120 reaches 100 and 90 does not; for 2500 ms at 100 ms
        // it is exactly 25.
        EXPECT_GE(static_cast<int>(sleeps.size()) * c.pollMs, c.ms);
        EXPECT_LT((static_cast<int>(sleeps.size()) - 1) * c.pollMs, c.ms);
        // without a shutter the dark mode is never touched
        EXPECT_EQ(sim.log.Count("ArtemisSetDarkMode"), 0);
    }
}

TEST_F(Atik16, FramesCopyTheWholeSensorOrTheSubframeInPlace) {
    ConnectQuietly();
    usImage img;
    ASSERT_FALSE(cam.CaptureFrame(50, img, false));
    // The connect's own call is no longer in the log, so this one shows that a capture sets the
    // area itself.
    EXPECT_EQ(sim.log.ArgsOf("ArtemisSubframe"), Strings{"ptr, 0, 0, 1280, 1024"});
    // Mismatches are counted and checked once, so a bad frame gives one failure instead of up to
    // 1310720.
    int wrong = 0;
    for (int y = 0; y < 1024; y++)
        for (int x = 0; x < 1280; x++) wrong += img.PixelAt(x, y) != SimArtemisLibrary::Pattern(x, y);
    EXPECT_EQ(wrong, 0);

    // a subframe reaching past the sensor's edge is cut to it
    cam.UseSubframes = true;
    // In the second row 1280 - 1270 leaves 10 columns and 1024 - 1000 leaves 24 rows of the 40 x
    // 50 asked for.
    const struct {
        wxRect asked, read;
    } cases[] = {{wxRect(100, 200, 30, 20), wxRect(100, 200, 30, 20)},
                 {wxRect(1270, 1000, 40, 50), wxRect(1270, 1000, 10, 24)}};
    for (const auto& c : cases) {
        sim.log.Clear();
        ASSERT_FALSE(cam.CaptureFrame(50, img, c.asked, false));
        const wxRect r = c.read;
        EXPECT_EQ(sim.log.ArgsOf("ArtemisSubframe"),
                  Strings{"ptr, " + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) +
                          ", " + std::to_string(r.height)});
        EXPECT_EQ(img.Size, wxSize(1280, 1024));
        EXPECT_EQ(img.Subframe, r);
        wrong = 0;
        // The image keeps the sensor's size, with the subframe at its sensor coordinates. As img
        // still holds the previous capture, the zeros outside r also prove that old pixels are
        // wiped.
        for (int y = 0; y < 1024; y++)
            for (int x = 0; x < 1280; x++)
                wrong += img.PixelAt(x, y) != (r.Contains(x, y) ? SimArtemisLibrary::Pattern(x, y) : 0);
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(Atik16, AColourCameraMeanFiltersItsFrames) {
    cam.Color = true;
    ConnectQuietly();
    usImage img, expected;
    ASSERT_FALSE(cam.CaptureFrame(50, img, false));
    expected.Init(wxSize(1280, 1024));
    for (int y = 0; y < 1024; y++)
        for (int x = 0; x < 1280; x++) expected.PixelAt(x, y) = SimArtemisLibrary::Pattern(x, y);
    // The expected frame goes through the same filter, so this checks that the driver applies it
    // once to the whole frame, not the filter's arithmetic.
    Mean2x2Filter(expected);
    int wrong = 0;
    for (int i = 0; i < expected.NPixels; i++) wrong += img.Pixels[i] != expected.Pixels[i];
    EXPECT_EQ(wrong, 0);
}

TEST_F(Atik16, TheShutterClosesForDarks) {
    // Set before connecting, because Connect is what takes the shutter flag over from the camera's
    // properties.
    sim.properties.cameraFlags = artemis::kHasShutter;
    ConnectQuietly();
    usImage img;
    cam.ShutterClosed = true;
    ASSERT_FALSE(cam.CaptureFrame(50, img, false));
    cam.ShutterClosed = false;
    ASSERT_FALSE(cam.CaptureFrame(50, img, false));
    // The light frame has to send 0 explicitly, or the camera would stay in the dark mode set for
    // the frame before.
    EXPECT_EQ(sim.log.ArgsOf("ArtemisSetDarkMode"), (Strings{"ptr, 1", "ptr, 0"}));
}

TEST_F(Atik16, ARefusedExposureRaisesAnAlert) {
    ConnectQuietly();
    sim.startResult = 3;
    usImage img;
    EXPECT_TRUE(cam.CaptureFrame(500, img, false));
    EXPECT_EQ(h.services.Alerts(), Strings{"Couldn't start exposure - aborting"});
    EXPECT_EQ(h.services.AlertIcons(), std::vector<int>{wxICON_WARNING});
    EXPECT_EQ(sim.log.Count("ArtemisGetImageData"), 0);
    // A refused start keeps the camera connected, unlike the time-out tested below, which drops
    // it.
    EXPECT_TRUE(cam.DeviceConnected);
}

TEST_F(Atik16, StopsTerminatesAndTimeOuts) {
    // Has to run before the captures, as their debug text is searched further down.
    vez::test::StartDebugLog();
    ConnectQuietly();
    usImage img;
    const struct {
        bool terminate;
        int abortResult;
        bool neverEnds;
        bool fails;
    } cases[] = {
        {false, 0, false, true},   // the abort is taken
        {true, 0, false, true},    // shut-down: no abort
        {false, 1, false, false},  // the abort is refused: the frame is read
    };
    for (const auto& c : cases) {
        sim.log.Clear();
        // Removes the request left by the previous row, so a row meets just its own stop or
        // terminate.
        h.host.ClearRequests();
        sim.abortResult = c.abortResult;
        // The request falls due 300 ms into a 1000 ms exposure, so it arrives while the driver is
        // waiting.
        if (c.terminate)
            h.host.ScheduleTerminate(h.clock.MonotonicMs() + 300);
        else
            h.host.ScheduleStop(h.clock.MonotonicMs() + 300);
        EXPECT_EQ(cam.CaptureFrame(1000, img, false), c.fails);
        // Checks whether an abort was tried, not how often.
        EXPECT_EQ(sim.log.Count("ArtemisAbortExposure") > 0, !c.terminate);
        EXPECT_EQ(sim.log.Count("ArtemisImageBuffer"), c.fails ? 0 : 1);
    }
    // With no request pending, the time limit alone can end the next capture.
    h.host.ClearRequests();
    EXPECT_NE(vez::test::DebugLogText().find("Atik16: cancel exposure"), std::string::npos);
    EXPECT_TRUE(h.services.Alerts().empty());

    sim.exposureNeverEnds = true;
    const int64_t start = h.clock.MonotonicMs();
    EXPECT_TRUE(cam.CaptureFrame(1000, img, false));
    EXPECT_GT(h.clock.MonotonicMs() - start, 1000 + cam.GetTimeoutMs());
    // one poll past the limit, then the disconnect's two pauses
    EXPECT_LE(h.clock.MonotonicMs() - start, 1000 + cam.GetTimeoutMs() + 100 + 200);
    ASSERT_EQ(h.services.Alerts().size(), 1u);
    // rfind with position 0 tests for a prefix, which leaves the rest of the alert text open.
    EXPECT_EQ(h.services.Alerts()[0].rfind("Camera timeout during capture\n", 0), 0u);
    EXPECT_FALSE(cam.DeviceConnected);
}

TEST_F(Atik16, PulsesAreHandedToTheLibraryOnTheirAxes) {
    ConnectQuietly();
    const int64_t start = h.clock.MonotonicMs();
    // Indexed by the driver's direction. The library's numbering differs for the last two:
    // direction 2 is sent as 3 and direction 3 as 2.
    const char* kArgs[] = {"ptr, 0, 750", "ptr, 1, 750", "ptr, 3, 750", "ptr, 2, 750"};
    for (int dir = 0; dir < 4; dir++) EXPECT_FALSE(cam.ST4PulseGuideScope(dir, 750)) << dir;
    EXPECT_EQ(sim.log.ArgsOf("ArtemisPulseGuide"), Strings(std::begin(kArgs), std::end(kArgs)));
    EXPECT_EQ(h.clock.MonotonicMs(), start);  // the library times them
    EXPECT_TRUE(h.host.Sleeps().empty());
    // 4 and -1 lie just outside the valid 0 to 3. Both must fail without a library call, so the
    // count below stays at 4.
    EXPECT_TRUE(cam.ST4PulseGuideScope(4, 750));
    EXPECT_TRUE(cam.ST4PulseGuideScope(-1, 750));
    EXPECT_EQ(sim.log.Count("ArtemisPulseGuide"), 4);
}

TEST_F(Atik16, PulsesFromAnotherThreadNeverMeetACaptureInTheLibrary) {
    ConnectQuietly();
    // Longer library calls give an overlap between the two threads more room to show.
    sim.callMicros = 200;
    vez::test::PulsesDuringCaptures(cam, 5, 200, 40, 100);
    // All 40 pulses must get through: waiting for a capture may delay a pulse but not lose it.
    EXPECT_EQ(sim.log.Count("ArtemisPulseGuide"), 40);
}
