/*
 * Runs the SSAG camera driver against a simulated USB device list and simulated vendor libraries,
 * whose logs show what the driver called and with which arguments. The installed driver's version
 * picks the library generation, Connect loads that library and opens the camera, captures and
 * pulses go through its entry points, and Disconnect closes the camera and frees the library.
 * Waits run on the harness's clock and host, which can also schedule stop and terminate requests.
 * Camera calls report failure as true, whereas LoadSSAGIFDll reports it as false.
 */
#include <gtest/gtest.h>

#include "cameras/cam_ssag.h"
#include "core/usimage.h"
#include "setupapi/setupapi.h"
#include "ssagif/ssagif.h"
#include "support/driver_harness.h"
#include "support/test_env.h"

namespace {

using Strings = std::vector<std::string>;

// The device has a matching hardware id, a driver key and a readable version; tests blank one of
// these to reach a particular failure.
setupapi::SimUsbDevice SsagDevice(const char* version) {
    return setupapi::SimUsbDevice{"USB\\VID_1856&PID_0012&REV_0001", "{6bdd1fc6}\\0003", version, true};
}

class Ssag : public ::testing::Test {
protected:
    void SetUp() override { vez::test::StartDebugLog(); }
    void TearDown() override { cam.Disconnect(); }
    // Clears the library's log after connecting, so that a test sees only the calls it causes
    // itself.
    void Connect() {
        ASSERT_FALSE(cam.Connect());
        v2.log.Clear();
    }
    // Whether the debug log holds the text after the mark.
    bool Logged(const std::string& text) const {
        // The debug log keeps growing through a test, so the search starts at the mark; otherwise
        // text from an earlier case could satisfy a later one. Without a mark it covers the whole
        // log.
        return vez::test::DebugLogText().find(text, m_mark) != std::string::npos;
    }
    void MarkLog() { m_mark = vez::test::DebugLogText().size(); }

    size_t m_mark = 0;

    // Members are destroyed in reverse order, so the camera goes first, while the simulated
    // library and the harness it relies on still exist.
    vez::test::DriverHarness h;
    ssagif::SimSsagLibrary v2{"SSAGIFv2.dll"};
    Camera_SSAGClass cam;
};

}  // namespace

TEST_F(Ssag, WithoutTheDeviceTheOlderLibraryIsTriedAndUnloadedAgain) {
    // A result of 0 makes opening the camera fail. The library has been loaded by then, so Connect
    // must free it again before it returns.
    v2.openResult = 0;
    EXPECT_TRUE(cam.Connect());
    EXPECT_EQ(v2.library.Log().Names(), (Strings{"Load", "Free"}));
    EXPECT_EQ(v2.log.Names(), Strings{"openUSB"});
    EXPECT_TRUE(Logged("No SSAG device was found"));
    EXPECT_TRUE(Logged("Loading SSAG dll SSAGIFv2.dll"));
    EXPECT_TRUE(Logged("Unloading SSAG DLL"));
    EXPECT_TRUE(h.services.Boxes().empty());
    EXPECT_FALSE(cam.DeviceConnected);
}

TEST_F(Ssag, TheInstalledDriversVersionChoosesTheGeneration) {
    struct Case {
        std::vector<setupapi::SimUsbDevice> devices;
        bool listFails;
        int generation;
        const char* logged;
    };
    setupapi::SimUsbDevice noVersion = SsagDevice("");
    noVersion.hasDriverVersion = false;
    setupapi::SimUsbDevice noKey = SsagDevice("3.0");
    noKey.driverKey.clear();
    const setupapi::SimUsbDevice other{"USB\\VID_0000&PID_0012", "{x}\\0001", "9.0", true};
    setupapi::SimUsbDevice pid11 = SsagDevice("3.1");
    pid11.hardwareId = "USB\\VID_1856&PID_0011";
    const setupapi::SimUsbDevice unreadable{"", "", "", false};
    // The version's leading number decides: 3 or more gives generation 4, anything else 2. It is
    // compared as a number, since "10" counts as newer than 3, and text such as "beta 4" does not
    // qualify. Unreadable and foreign devices are skipped, both product ids match, and every
    // failure falls back to generation 2.
    const Case cases[] = {
        {{SsagDevice("3.0.0.0")}, false, 4, "SSAG driver version is 3.0.0.0"},
        {{SsagDevice("10")}, false, 4, "SSAG driver version is 10"},
        {{SsagDevice("2.9.9")}, false, 2, "SSAG driver version is 2.9.9"},
        {{SsagDevice("")}, false, 2, "Found SSAG device USB\\VID_1856&PID_0012&REV_0001"},
        {{SsagDevice("beta 4")}, false, 2, "SSAG driver version is beta 4"},
        {{noVersion}, false, 2, "SSAG failed to get DriverVersion driver property value"},
        {{noKey}, false, 2, "SSAG failed to get SDRP_DRIVER registry property for SSAG"},
        {{unreadable, other, pid11}, false, 4, "Found SSAG device USB\\VID_1856&PID_0011"},
        {{SsagDevice("2.0"), SsagDevice("3.0")}, false, 2, "SSAG driver version is 2.0"},  // the first match decides
        {{other}, false, 2, "No SSAG device was found"},
        {{SsagDevice("3.0")}, true, 2, "No SSAG device was found"},
    };
    for (const Case& c : cases) {
        setupapi::SimDeviceSet set;
        set.devices = c.devices;
        set.listFails = c.listFails;
        // Each case gets a fresh mark, because several of them expect the same text.
        MarkLog();
        EXPECT_EQ(GetSSAGDriverVersion(), c.generation) << c.logged;
        EXPECT_TRUE(Logged(c.logged)) << c.logged;
        EXPECT_TRUE(Logged("Checking SSAG driver version"));
        EXPECT_EQ(set.log.Count("GetPresentDevices"), 1);
        // A list that could not be obtained must not be destroyed; one that was obtained is
        // destroyed exactly once, whatever the search found.
        EXPECT_EQ(set.log.Count("DestroyDeviceList"), c.listFails ? 0 : 1);
    }
}

TEST_F(Ssag, TheNewerDriverLoadsTheNewerLibrary) {
    setupapi::SimDeviceSet set;
    set.devices = {SsagDevice("3.0")};
    // This library is local and ends before TearDown runs, so the camera has to be disconnected
    // inside the test.
    ssagif::SimSsagLibrary v4("SSAGIFv4.dll");
    EXPECT_FALSE(cam.Connect());
    EXPECT_EQ(v4.library.OpenHandles(), 1);
    EXPECT_EQ(v2.library.Log().Count("Load"), 0);
    EXPECT_EQ(v4.log.Names(), (Strings{"openUSB", "SETBUFFERMODE"}));
    cam.Disconnect();
    EXPECT_EQ(v4.library.OpenHandles(), 0);
}

TEST_F(Ssag, AMissingEntryPointStopsTheLoadAndFreesTheLibrary) {
    for (const char* entry : {"_SSAG_GETBUFFER", "_SSAG_openUSB", "_SSAG_isExposing"}) {
        // This library carries the same file name as the fixture's and receives the load in its
        // place, with one entry point removed.
        ssagif::SimSsagLibrary lib("SSAGIFv2.dll");
        lib.library.Remove(entry);
        MarkLog();
        EXPECT_TRUE(cam.Connect());
        const std::string log = vez::test::DebugLogText();
        // The second search starts where the first one matched, which also checks the order: the
        // missing name is logged before the general failure. The empty call log shows that no
        // entry point is used unless all those needed were found.
        const size_t missing = log.find(std::string("SSAGIF DLL missing ") + entry, m_mark);
        ASSERT_NE(missing, std::string::npos) << entry;
        EXPECT_NE(log.find("SSAG failed to load required symbols", missing), std::string::npos);
        EXPECT_EQ(lib.library.OpenHandles(), 0);
        EXPECT_TRUE(lib.log.Calls().empty());
    }
    // Only generations 2 and 4 have a library, so 3 is refused.
    EXPECT_FALSE(LoadSSAGIFDll(3));
    EXPECT_TRUE(Logged("unexpected SSAG driver version!"));
}

TEST_F(Ssag, ConnectLetsTheWindowBreatheAndDisconnectReleasesAll) {
    EXPECT_FALSE(cam.Connect());
    EXPECT_TRUE(cam.DeviceConnected);
    EXPECT_EQ(v2.log.Names(), (Strings{"openUSB", "SETBUFFERMODE"}));
    EXPECT_EQ(v2.log.ArgsOf("SETBUFFERMODE"), Strings{"0"});
    EXPECT_EQ(h.host.Yields().size(), 3u);
    EXPECT_DOUBLE_EQ(cam.PixelSize, 5.2);
    EXPECT_FALSE(cam.Disconnect());
    EXPECT_EQ(v2.log.Names().back(), "closeUSB");
    EXPECT_EQ(v2.library.OpenHandles(), 0);
    EXPECT_FALSE(cam.DeviceConnected);
    // loaded anew at the next connect
    EXPECT_FALSE(cam.Connect());
    // The handle count went back to zero on disconnecting, so one open handle here means that the
    // library was really loaded again.
    EXPECT_EQ(v2.library.OpenHandles(), 1);
}

TEST_F(Ssag, CapturesProgramTheGainAndWaitAllButTheLast100Ms) {
    Connect();
    // The last number of each program string is the gain, scaled from 0..100 to 0..63 and rounded
    // down: 95 * 63 / 100 = 59.85 gives 59, and 1 gives 0. The host waits for the exposure less
    // 100 ms, so 101 ms leaves 1, and at 100 ms or less it is not asked to wait at all, written as
    // -1.
    const struct {
        int gain, ms;
        const char* program;
        int hostWait;
    } cases[] = {{95, 1000, "0, 0, 1280, 1024, 59", 900},
                 {100, 101, "0, 0, 1280, 1024, 63", 1},
                 {1, 100, "0, 0, 1280, 1024, 0", -1},
                 {50, 20, "0, 0, 1280, 1024, 31", -1}};
    for (const auto& c : cases) {
        v2.log.Clear();
        // The host's list of sleeps is not cleared between cases, so the count before the capture
        // serves as the baseline.
        const size_t sleepsBefore = h.host.Sleeps().size();
        cam.GuideCameraGain = c.gain;
        usImage img;
        EXPECT_FALSE(cam.CaptureFrame(c.ms, img, false));
        EXPECT_EQ(v2.log.ArgsOf("ProgramCamera"), Strings{c.program});
        EXPECT_EQ(v2.log.ArgsOf("ThreadedExposure"), Strings{std::to_string(c.ms) + ", null"});
        const std::vector<vez::test::HostSleep> sleeps = h.host.Sleeps();
        if (c.hostWait < 0) {
            EXPECT_EQ(sleeps.size(), sleepsBefore) << c.ms;
        } else {
            ASSERT_EQ(sleeps.size(), sleepsBefore + 1) << c.ms;
            EXPECT_EQ(sleeps.back().ms, c.hostWait);
            EXPECT_EQ(sleeps.back().mask, 3u);
        }
        // The buffer holds two bytes per pixel. One sample from its middle, compared with the
        // library's pattern, shows that the data reached the image at the right index.
        EXPECT_EQ(v2.log.ArgsOf("GETBUFFER"), Strings{std::to_string(1280 * 1024 * 2)});
        EXPECT_EQ(img.Pixels[4321], ssagif::SimSsagLibrary::Pattern(4321));
    }
}

TEST_F(Ssag, PrepareCaptureProgramsTheCameraWithoutNoiseReduction) {
    Connect();
    cam.PrepareCapture();
    // The full list of names is compared, so this also shows that preparing starts no exposure.
    EXPECT_EQ(v2.log.Names(), (Strings{"ProgramCamera", "SetNoiseReduction"}));
    EXPECT_EQ(v2.log.ArgsOf("SetNoiseReduction"), Strings{"0"});
}

TEST_F(Ssag, AStopOrTerminateEndsTheCaptureWithoutAbortingTheCamera) {
    Connect();
    for (bool neverEnds : {false, true})
        for (bool terminate : {false, true}) {
            v2.exposureNeverEnds = neverEnds;
            h.host.ClearRequests();
            // The two times hit different waits. At 300 ms the request falls into the host's 900
            // ms wait; at 1500 ms that wait is over and the driver is polling an exposure that
            // does not finish, still well before the time-out.
            const int64_t at = h.clock.MonotonicMs() + (neverEnds ? 1500 : 300);
            if (terminate)
                h.host.ScheduleTerminate(at);
            else
                h.host.ScheduleStop(at);
            MarkLog();
            v2.log.Clear();
            usImage img;
            EXPECT_TRUE(cam.CaptureFrame(1000, img, false));
            // No image data is fetched after either request. Only a stop logs the StopExposure
            // line, and the connection survives both.
            EXPECT_EQ(v2.log.Count("GETBUFFER"), 0);
            EXPECT_EQ(Logged("SSAG: StopExposure"), !terminate) << neverEnds << terminate;
        }
    EXPECT_TRUE(cam.DeviceConnected);
}

TEST_F(Ssag, AnExposureThatNeverEndsTimesOut) {
    Connect();
    v2.exposureNeverEnds = true;
    usImage img;
    EXPECT_TRUE(cam.CaptureFrame(1000, img, false));
    // The limit is the 1000 ms exposure plus 5000 ms. The driver polls every 50 ms, so it notices
    // the time-out at most one poll after 6000.
    EXPECT_GT(h.clock.MonotonicMs(), 6000);
    EXPECT_LE(h.clock.MonotonicMs(), 6050);
    EXPECT_EQ(h.clock.Sleeps().front(), 50);
    EXPECT_FALSE(cam.DeviceConnected);
    ASSERT_EQ(h.services.Alerts().size(), 1u);
    EXPECT_EQ(h.services.Alerts()[0].rfind("Camera timeout during capture\n", 0), 0u);
}

TEST_F(Ssag, PulsesSendAtMost254UnitsAndWaitTheirTime) {
    Connect();
    // A unit is 10 ms, rounded down and capped at 254: 9 ms gives 0 units, 2549 ms gives 254, and
    // 5000 ms would give 500 but is cut. The wait is the requested time plus 10 ms even when the
    // units were cut.
    const struct {
        int direction, ms;
        const char* args;
        int wait;
    } cases[] = {{0, 5000, "64, 254", 5010}, {1, 9, "32, 0", 19}, {2, 100, "16, 10", 110}, {3, 2549, "128, 254", 2559}};
    for (const auto& c : cases) {
        v2.log.Clear();
        EXPECT_FALSE(cam.ST4PulseGuideScope(c.direction, c.ms));
        EXPECT_EQ(v2.log.ArgsOf("GuideCommand"), Strings{c.args});
        EXPECT_EQ(h.host.Sleeps().back().ms, c.wait);
        EXPECT_EQ(h.host.Sleeps().back().mask, 2u);
    }
    v2.log.Clear();
    // An unknown direction is refused before anything is sent to the library.
    EXPECT_TRUE(cam.ST4PulseGuideScope(7, 100));
    EXPECT_TRUE(v2.log.Calls().empty());
}

TEST_F(Ssag, APulseFromAnotherThreadNeverMeetsTheCaptureInTheLibrary) {
    Connect();
    // Giving library calls a duration makes an overlap between the two threads observable. A
    // maximum of one call in flight then shows that captures and pulses take turns.
    v2.callMicros = 200;
    vez::test::PulsesDuringCaptures(cam, 3, 50, 30, 20);
    EXPECT_EQ(v2.log.MaxInFlight(), 1);
}
