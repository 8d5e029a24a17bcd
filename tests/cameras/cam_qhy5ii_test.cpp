/*
 * Exercises the QHY 5-II driver, and the 5L-II that shares its code, on simulated libraries looked
 * up by name. Connecting loads the library, resolves its entries, opens the camera and sets black
 * level and speed; a capture sends exposure and gain if they changed, waits, polls and reads the
 * frame. The last exposure and gain sent are remembered outside the camera objects and shared
 * between the two models, so what one test sends can influence the next. The fixture therefore
 * primes known values before tests that count those calls. True means failure throughout.
 */
#include <gtest/gtest.h>
#include <wx/msgdlg.h>

#include "cameras/cam_qhy5ii.h"
#include "core/usimage.h"
#include "qhy5ii/qhy5ii.h"
#include "support/driver_harness.h"
#include "support/test_env.h"

namespace {

using Strings = std::vector<std::string>;

class Qhy5II : public ::testing::Test {
protected:
    // Remembered values may come from an earlier test in the same process. After this capture they
    // are 1234 ms and gain 60, so a later exposure of 1000 counts as a change. The clock's sleeps
    // are cleared but the host's are not, which is why tests look at the last host sleep.
    void ConnectAndPrime() {
        ASSERT_FALSE(cam.Connect());
        // A first capture at an exposure no other case uses and the gain the
        // family starts with leaves known values remembered.
        cam.GuideCameraGain = 60;
        usImage img;
        ASSERT_FALSE(cam.CaptureFrame(1234, img, false));
        sim.log.Clear();
        h.clock.ClearSleeps();
    }

    vez::test::DriverHarness h;
    qhy5ii::SimQhy5IILibrary sim{"qhy5IIdll", 1280, 1024};
    Camera_QHY5IIClass cam;
};

}  // namespace

TEST_F(Qhy5II, ConnectOpensTheCameraAndSetsBlackLevelAndSpeed) {
    EXPECT_EQ(cam.CameraName, "QHY 5-II");
    EXPECT_TRUE(cam.GuideOutputPresent);
    EXPECT_TRUE(cam.HasGainControl);
    EXPECT_FALSE(cam.Connect());
    EXPECT_TRUE(cam.DeviceConnected);
    EXPECT_EQ(sim.log.Names(), (Strings{"openUSB", "SetBlackLevel", "SetSpeed"}));
    EXPECT_EQ(sim.log.ArgsOf("SetBlackLevel"), Strings{"1"});
    EXPECT_EQ(sim.log.ArgsOf("SetSpeed"), Strings{"0"});
    // The library handle is released by Disconnect() below, after the camera itself has been
    // closed.
    EXPECT_EQ(sim.library.OpenHandles(), 1);
    EXPECT_EQ(sim.library.Log().ArgsOf("Load"), Strings{"qhy5IIdll"});

    EXPECT_FALSE(cam.Disconnect());
    EXPECT_FALSE(cam.DeviceConnected);
    EXPECT_EQ(sim.log.Names().back(), "closeUSB");
    EXPECT_EQ(sim.library.OpenHandles(), 0);
}

TEST_F(Qhy5II, EveryEntryIsRequiredEvenThoseNeverCalled) {
    for (const char* entry : {"SetHBlank", "StopCapturing", "openUSB", "GuideCommand"}) {
        // A harness and library for each entry, so the box count starts at zero and a removed
        // entry does not stay missing in the next round.
        vez::test::DriverHarness local;
        qhy5ii::SimQhy5IILibrary lib("qhy5IIdll", 1280, 1024);
        lib.library.Remove(entry);
        Camera_QHY5IIClass camera;
        EXPECT_TRUE(camera.Connect());
        ASSERT_EQ(local.services.Boxes().size(), 1u);
        EXPECT_EQ(local.services.Boxes()[0].message, std::string("Camera DLL missing entry ") + entry);
        EXPECT_EQ(local.services.Boxes()[0].caption, "Error");
        EXPECT_EQ(local.services.Boxes()[0].style, wxOK | wxICON_ERROR);
        // The missing entry is noticed after loading, so the library has to be unloaded again, and
        // none of its functions may have been called.
        EXPECT_EQ(lib.library.OpenHandles(), 0) << entry;
        EXPECT_TRUE(lib.log.Calls().empty());
    }
}

TEST_F(Qhy5II, NoCameraKeepsTheLibraryLoadedOnce) {
    sim.openResult = 0;
    EXPECT_TRUE(cam.Connect());
    EXPECT_EQ(h.services.BoxMessages(), Strings{"No camera"});
    EXPECT_EQ(h.services.Boxes()[0].caption, "Message");
    EXPECT_EQ(sim.library.OpenHandles(), 1);
    EXPECT_TRUE(cam.Connect());
    // The first failed connect keeps its handle, and the second reuses it; loading again would
    // raise the count to 2.
    EXPECT_EQ(sim.library.OpenHandles(), 1);
    EXPECT_FALSE(cam.DeviceConnected);
}

TEST_F(Qhy5II, ExposureAndGainAreSentOnlyWhenTheyChange) {
    ConnectAndPrime();
    const struct {
        int gain;
        Strings setGain;
    } cases[] = {{95, {"95"}}, {60, {}}};
    // With gain 95 both settings differ from the remembered 1234 and 60, so the first of two
    // captures sends each once and the second sends neither. With gain 60 just the exposure is
    // sent. The exposure itself is started in both captures.
    for (const auto& c : cases) {
        // back to the remembered 60 first
        cam.GuideCameraGain = 60;
        usImage img;
        ASSERT_FALSE(cam.CaptureFrame(1234, img, false));
        sim.log.Clear();

        cam.GuideCameraGain = c.gain;
        for (int i = 0; i < 2; i++) ASSERT_FALSE(cam.CaptureFrame(1000, img, false));
        EXPECT_EQ(sim.log.ArgsOf("SetExposureTime"), Strings{"1000"});
        EXPECT_EQ(sim.log.ArgsOf("SetGain"), c.setGain) << c.gain;
        EXPECT_EQ(sim.log.Count("SingleExposure"), 2);
    }
}

TEST_F(Qhy5II, RememberedValuesOutliveReconnectsAndAreSharedByTheFamily) {
    ConnectAndPrime();
    cam.GuideCameraGain = 95;
    usImage img;
    ASSERT_FALSE(cam.CaptureFrame(1000, img, false));
    cam.Disconnect();

    qhy5ii::SimQhy5IILibrary lite("qhy5LIIdll", 1280, 960);
    Camera_QHY5LIIClass other;
    other.GuideCameraGain = 95;
    ASSERT_FALSE(other.Connect());
    // A different class on a different library, newly connected, still sends neither value,
    // because 1000 and 95 are what the first camera sent last.
    ASSERT_FALSE(other.CaptureFrame(1000, img, false));
    EXPECT_EQ(lite.log.Count("SetExposureTime"), 0);
    EXPECT_EQ(lite.log.Count("SetGain"), 0);
    other.Disconnect();
}

// PrepareCapture() sends the gain without recording it as sent. The next capture compares 42 with
// the remembered 60 and sends it a second time.
TEST_F(Qhy5II, PrepareCaptureSendsTheGainSetting) {
    ConnectAndPrime();
    cam.GuideCameraGain = 42;
    cam.PrepareCapture();
    EXPECT_EQ(sim.log.ArgsOf("SetGain"), Strings{"42"});
    usImage img;
    ASSERT_FALSE(cam.CaptureFrame(1234, img, false));
    EXPECT_EQ(sim.log.ArgsOf("SetGain"), (Strings{"42", "42"}));  // the remembered gain was still 60
}

TEST_F(Qhy5II, A5LIIFrameIsTheLibrarysBytesWidened) {
    qhy5ii::SimQhy5IILibrary lite("qhy5LIIdll", 1280, 960);
    Camera_QHY5LIIClass camera;
    EXPECT_EQ(camera.CameraName, "QHY 5L-II");
    ASSERT_FALSE(camera.Connect());
    usImage img;
    ASSERT_FALSE(camera.CaptureFrame(100, img, false));
    // One byte for each pixel, unlike a 16-bit buffer.
    EXPECT_EQ(lite.log.ArgsOf("getFrameData"), Strings{std::to_string(1280 * 960)});
    EXPECT_EQ(img.Size, wxSize(1280, 960));
    // Mismatches are counted and checked once, since an expectation per pixel could print more
    // than a million failures. The second count shows that the bytes are stored as they are and
    // not scaled up to 16 bits.
    int mismatches = 0, above = 0;
    for (int y = 0; y < 960; y++)
        for (int x = 0; x < 1280; x++) {
            mismatches += img.PixelAt(x, y) != qhy5ii::SimQhy5IILibrary::Pattern(x, y);
            above += img.PixelAt(x, y) > 255;
        }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(above, 0);
    camera.Disconnect();
}

TEST_F(Qhy5II, TheExposureIsWaitedOutThenPolledEvery100Ms) {
    ConnectAndPrime();
    usImage img;
    ASSERT_FALSE(cam.CaptureFrame(1000, img, false));
    const std::vector<vez::test::HostSleep> sleeps = h.host.Sleeps();
    ASSERT_FALSE(sleeps.empty());
    // The last entry belongs to this capture; the priming capture left its own wait in the list.
    EXPECT_EQ(sleeps.back().ms, 1000);
    EXPECT_EQ(sleeps.back().mask, 3u);
    // The exposure was over at the first poll, so no pause between polls was needed.
    EXPECT_TRUE(h.clock.Sleeps().empty());

    sim.exposureNeverEnds = true;
    const int64_t start = h.clock.MonotonicMs();
    EXPECT_TRUE(cam.CaptureFrame(1000, img, false));
    // The limit is the exposure plus 5000 ms, overshot by at most one 100 ms poll.
    EXPECT_GT(h.clock.MonotonicMs() - start, 6000);
    EXPECT_LE(h.clock.MonotonicMs() - start, 6100);
    EXPECT_EQ(h.clock.Sleeps().front(), 100);
    EXPECT_FALSE(cam.DeviceConnected);
    ASSERT_EQ(h.services.Alerts().size(), 1u);
    EXPECT_EQ(h.services.Alerts()[0].rfind("Camera timeout during capture\n", 0), 0u);
}

TEST_F(Qhy5II, AStopCancelsTheExposureAndATerminateJustEndsTheCapture) {
    vez::test::StartDebugLog();
    ConnectAndPrime();
    usImage img;
    // Stop and terminate are each tried at both moments. At 300 ms the first wait of 1000 is still
    // running; at 1500 an exposure that never ends is being polled. In both places a stop cancels
    // the exposure and a terminate leaves it alone, and no frame is fetched.
    const struct {
        bool neverEnds;
        bool terminate;
        int cancels;
    } cases[] = {{false, false, 1}, {false, true, 0}, {true, false, 1}, {true, true, 0}};
    for (const auto& c : cases) {
        sim.exposureNeverEnds = c.neverEnds;
        sim.log.Clear();
        // Drops the previous request, which would otherwise still be pending and end this capture
        // at once.
        h.host.ClearRequests();
        // during the first wait, or during the polls after it
        const int64_t at = h.clock.MonotonicMs() + (c.neverEnds ? 1500 : 300);
        if (c.terminate)
            h.host.ScheduleTerminate(at);
        else
            h.host.ScheduleStop(at);
        EXPECT_TRUE(cam.CaptureFrame(1000, img, false));
        EXPECT_EQ(sim.log.Count("CancelExposure"), c.cancels);
        EXPECT_EQ(sim.log.Count("getFrameData"), 0);
    }
    EXPECT_TRUE(cam.DeviceConnected);
    EXPECT_TRUE(h.services.Alerts().empty());
    EXPECT_NE(vez::test::DebugLogText().find("Q5II: cancel exposure"), std::string::npos);
}

TEST_F(Qhy5II, PulsesSendHundredthsOnTheirAxisAndWaitTheirTime) {
    ConnectAndPrime();
    // Directions 0 and 1 fill the last argument, 2 and 3 the middle one, and the unused axis gets
    // -1. The time is in hundredths without the 254 cap of the Q-Guider, so 3000 ms gives 300.
    // Directions 0 and 1 also have the opposite bits to that camera.
    const char* kArgs[] = {"32, -1, 300", "64, -1, 300", "16, 300, -1", "128, 300, -1"};
    for (int dir = 0; dir < 4; dir++) {
        sim.log.Clear();
        EXPECT_FALSE(cam.ST4PulseGuideScope(dir, 3000));
        EXPECT_EQ(sim.log.ArgsOf("GuideCommand"), Strings{kArgs[dir]}) << dir;
        EXPECT_EQ(h.host.Sleeps().back().ms, 3010);
        EXPECT_EQ(h.host.Sleeps().back().mask, 2u);
    }
    sim.log.Clear();
    // Below 10 ms the division gives 0, yet the command is still sent and the pulse succeeds.
    EXPECT_FALSE(cam.ST4PulseGuideScope(0, 9));
    EXPECT_EQ(sim.log.ArgsOf("GuideCommand"), Strings{"32, -1, 0"});
    sim.log.Clear();
    EXPECT_TRUE(cam.ST4PulseGuideScope(4, 3000));
    EXPECT_TRUE(sim.log.Calls().empty());
    cam.Disconnect();
    sim.log.Clear();
    EXPECT_TRUE(cam.ST4PulseGuideScope(0, 3000));  // no camera, no pulse
    EXPECT_TRUE(sim.log.Calls().empty());
}

TEST_F(Qhy5II, APulseFromAnotherThreadNeverMeetsTheCaptureInTheLibrary) {
    ConnectAndPrime();
    // Lengthens the library calls so that an overlap between the pulsing and the capturing thread
    // can show up.
    sim.callMicros = 200;
    vez::test::PulsesDuringCaptures(cam, 3, 50, 30, 20);
    EXPECT_EQ(sim.log.MaxInFlight(), 1);
}
