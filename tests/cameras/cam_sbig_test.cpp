/*
 * Drives the SBIG camera and the rotator that wraps it through a simulated command library,
 * scripted prompts and a test clock. Connecting asks for an interface, then for a USB camera or an
 * address where needed, opens the driver and device, establishes the link and reads the CCD data.
 * A capture starts the exposure, waits, polls its status, ends it and reads lines out, while guide
 * pulses switch relays and poll the same status command. Failures return true, and the command log
 * shows how far a call got and what it cleaned up. The rotator tests compare its images with plain
 * ones that are turned in the test.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <wx/msgdlg.h>

#include "cameras/cam_sbig.h"
#include "core/configuration.h"
#include "core/image_math.h"
#include "core/usimage.h"
#include "guiding/defect_map.h"
#include "sbigudrv/sbigudrv.h"
#include "support/driver_harness.h"
#include "support/test_env.h"

namespace {

using vez::test::PromptRecord;

class Sbig : public ::testing::Test {
protected:
    // Connects over USB to the simulated camera with one USB camera listed.
    void ConnectUsb() {
        // The 0 picks USB, the first entry. The simulator must list a single USB camera, or a
        // second list would need an answer as well.
        h.prompts.AnswerChoices({0});
        ASSERT_FALSE(cam.Connect());
        sim.log.Clear();
        h.clock.ClearSleeps();
    }
    std::vector<std::string> Commands() const { return sim.log.Names(); }

    // The camera is declared last and so destroyed first, while the simulated library it talks to
    // still exists.
    vez::test::DriverHarness h;
    sbig::SimSbigCamera sim;
    Camera_SBIGClass cam;
};

}  // namespace

// No simulated library exists in this test, so loading fails. That happens before the interface
// question, hence no prompts.
TEST(SbigWithoutLibrary, ConnectShowsTheLoadErrorAndAsksNothing) {
    vez::test::DriverHarness h;
    Camera_SBIGClass cam;
    EXPECT_TRUE(cam.Connect());
    ASSERT_EQ(h.services.Boxes().size(), 1u);
    EXPECT_EQ(h.services.Boxes()[0].message, "Error loading SBIG driver and/or DLL");
    EXPECT_EQ(h.services.Boxes()[0].caption, "Message");
    EXPECT_TRUE(h.prompts.Asked().empty());
    EXPECT_FALSE(cam.DeviceConnected);
}

TEST_F(Sbig, OneUsbCameraNeedsNoListAndTheLibraryPicksIt) {
    sim.usbCameras = {"ST-i"};
    h.prompts.AnswerChoices({0});
    EXPECT_FALSE(cam.Connect());
    ASSERT_EQ(h.prompts.Asked().size(), 1u);
    const PromptRecord p = h.prompts.Asked()[0];
    EXPECT_EQ(p.message, "Select interface");
    EXPECT_EQ(p.caption, "Interface");
    EXPECT_EQ(p.entries, (std::vector<std::string>{"USB", "Ethernet", "LPT 0x378", "LPT 0x278", "LPT 0x3BC"}));
    EXPECT_EQ(p.preselection, 0);
    // The log prints arguments in decimal, so the device type is converted from hex for the
    // comparison.
    EXPECT_EQ(sim.log.ArgsOf("OpenDevice"), std::vector<std::string>{std::to_string(0x7F00) + ", 0, 0"});
    EXPECT_EQ(Commands(), (std::vector<std::string>{"OpenDriver", "QueryUsb", "OpenDevice", "EstablishLink",
                                                    "GetCcdInfo", "GetCcdInfo"}));
    EXPECT_TRUE(cam.DeviceConnected);
    EXPECT_EQ(cam.CameraName, "ST-i");
    EXPECT_EQ(cam.FullSize, wxSize(648, 486));
    EXPECT_DOUBLE_EQ(cam.PixelSize, 7.4);
}

TEST_F(Sbig, SeveralUsbCamerasAreListedAndTheChosenPositionPicksTheDeviceType) {
    struct Case {
        int cameras, choice, deviceType;
    };
    // The device type is 0x7F02 plus the position in the list, up to 0x7F05. Position 1 gives
    // 0x7F03, while positions 3 and 4 both give 0x7F05.
    for (const Case c : {Case{3, 1, 0x7F03}, Case{2, 0, 0x7F02}, Case{5, 3, 0x7F05}, Case{5, 4, 0x7F05}}) {
        sim.usbCameras.clear();
        for (int i = 0; i < c.cameras; i++) sim.usbCameras.push_back("Camera " + std::to_string(i + 1));
        sim.log.Clear();
        // Answers are used in order: the interface first, then the camera list.
        h.prompts.AnswerChoices({0, c.choice});
        EXPECT_FALSE(cam.Connect());
        // The harness keeps the prompts of all rounds, so the latest one is taken.
        const PromptRecord p = h.prompts.Asked().back();
        EXPECT_EQ(p.message, "Select USB camera");
        EXPECT_EQ(p.caption, "Camera name");
        EXPECT_EQ(static_cast<int>(p.entries.size()), c.cameras);
        EXPECT_EQ(p.entries[1], "Camera 2");
        EXPECT_EQ(p.preselection, 0);
        EXPECT_EQ(sim.log.ArgsOf("OpenDevice"), std::vector<std::string>{std::to_string(c.deviceType) + ", 0, 0"})
            << c.cameras << " cameras, choice " << c.choice;
        cam.Disconnect();
    }
}

TEST_F(Sbig, TheUsbListReadsOnlyWhatTheRecordHoldsWithBoundedNames) {
    // Twelve cameras with names of 100 characters exceed both limits: the list stops at
    // kMaxUsbCameras entries, and a name is cut to 63 characters.
    for (int i = 0; i < 12; i++) sim.usbCameras.push_back(std::string(100, static_cast<char>('A' + i)));
    h.prompts.AnswerChoices({0, 0});
    EXPECT_FALSE(cam.Connect());
    const PromptRecord p = h.prompts.Asked().back();
    ASSERT_EQ(p.entries.size(), static_cast<size_t>(sbig::kMaxUsbCameras));
    EXPECT_EQ(p.entries[0], std::string(63, 'A'));
}

TEST_F(Sbig, CancellingAListClosesTheDriverAndFails) {
    sim.usbCameras = {"a", "b"};
    // -1 is a cancelled list. The driver is already open by then, so the failure has to close it;
    // CloseDevice is sent too, although no device was opened.
    h.prompts.AnswerChoices({0, -1});
    EXPECT_TRUE(cam.Connect());
    EXPECT_EQ(Commands(), (std::vector<std::string>{"OpenDriver", "QueryUsb", "CloseDevice", "CloseDriver"}));
    sim.log.Clear();
    EXPECT_TRUE(cam.Connect());  // the interface list, no answer left
    EXPECT_EQ(Commands(), (std::vector<std::string>{"OpenDriver", "CloseDevice", "CloseDriver"}));
    EXPECT_FALSE(cam.DeviceConnected);
}

TEST_F(Sbig, EthernetTakesTheStoredAddressAsDefaultAndComposesItsParts) {
    pAppConfig->ProfileBranch.PutString("/camera/sbig/ipaddr", "10.0.0.7");
    h.prompts.AnswerChoices({1});
    h.prompts.AnswerTexts({"1.2.3.4"});
    EXPECT_FALSE(cam.Connect());
    const PromptRecord p = h.prompts.Asked().back();
    EXPECT_EQ(p.kind, "text");
    EXPECT_EQ(p.message, "Enter IP address");
    EXPECT_EQ(p.caption, "IP address");
    EXPECT_EQ(p.defaultText, "10.0.0.7");
    // The first part goes into the highest byte: 1 * 16777216 + 2 * 65536 + 3 * 256 + 4 =
    // 16909060.
    EXPECT_EQ(sim.log.ArgsOf("OpenDevice"), std::vector<std::string>{std::to_string(0x7F01) + ", 0, 16909060"});
    EXPECT_EQ(pAppConfig->ProfileBranch.GetString("/camera/sbig/ipaddr", ""), "1.2.3.4");
    EXPECT_EQ(pAppConfig->ProfileBranch.GetInt("/camera/sbig/interface", 0), 1);
    cam.Disconnect();

    // The stored interface is the next list's preselection; one the list does
    // not have preselects the first.
    h.prompts.AnswerChoices({-1});
    cam.Connect();
    EXPECT_EQ(h.prompts.Asked().back().preselection, 1);
    // The list has five entries, so 4 is the last usable position; 5, -1 and 99 fall back to 0.
    for (int stored : {4, 5, -1, 99}) {
        pAppConfig->ProfileBranch.PutInt("/camera/sbig/interface", stored);
        h.prompts.AnswerChoices({-1});
        cam.Connect();
        EXPECT_EQ(h.prompts.Asked().back().preselection, stored == 4 ? 4 : 0) << stored;
    }
}

TEST_F(Sbig, AnAddressThatIsNotFourPartsOf0To255TakesTheEmptyAnswerPath) {
    // Covers a wrong number of parts, an empty part, a value above 255, signs, letters, spaces at
    // either end, a hex prefix and a part of four digits.
    for (const char* text : {"", "1.2.3", "1.2.3.4.5", "1.2.3.256", "1..3.4", "a.b.c.d", "1.2.3.-4", " 1.2.3.4",
                             "1.2.3.4 ", "0x1.2.3.4", "1.2.3.0004"}) {
        sim.log.Clear();
        h.prompts.AnswerChoices({1});
        h.prompts.AnswerTexts({text});
        EXPECT_TRUE(cam.Connect()) << text;
        // A refused address acts like a cancelled prompt: no device is opened, the driver is
        // closed once and the stored address stays untouched.
        EXPECT_EQ(sim.log.Count("OpenDevice"), 0) << text;
        EXPECT_EQ(sim.log.Count("CloseDriver"), 1) << text;
        EXPECT_EQ(pAppConfig->ProfileBranch.GetString("/camera/sbig/ipaddr", "unset"), "unset") << text;
    }
    unsigned long a = 0;
    EXPECT_TRUE(ParseSbigIpAddress("255.255.255.255", &a));
    EXPECT_EQ(a, 0xFFFFFFFFul);
    // Zero is a valid address, so success has to be told from the return value and not from the
    // number.
    EXPECT_TRUE(ParseSbigIpAddress("0.0.0.0", &a));
    EXPECT_EQ(a, 0ul);
    EXPECT_TRUE(ParseSbigIpAddress("192.168.9.99", &a));  // every digit is one
    EXPECT_EQ(a, 0xC0A80963ul);
}

TEST_F(Sbig, ParallelPortsUseTheirTypesAndBaseAddresses) {
    const int kExpected[][2] = {{1, 0x378}, {2, 0x278}, {3, 0x3BC}};
    for (int i = 0; i < 3; i++) {
        sim.log.Clear();
        // Positions 0 and 1 are USB and Ethernet, so the parallel ports start at 2.
        h.prompts.AnswerChoices({2 + i});
        EXPECT_FALSE(cam.Connect());
        EXPECT_EQ(sim.log.ArgsOf("OpenDevice"), std::vector<std::string>{std::to_string(kExpected[i][0]) + ", " +
                                                                         std::to_string(kExpected[i][1]) + ", 0"});
        cam.Disconnect();
    }
}

TEST_F(Sbig, OpenLinkAndInfoFailuresShowTheirBoxesAndCloseTheDriver) {
    struct Case {
        // A pointer to member lets one loop set a different error field of the simulator for each
        // case.
        uint16_t sbig::SimSbigCamera::*error;
        const char* message;
    };
    const Case cases[] = {
        {&sbig::SimSbigCamera::openDeviceError, "Cannot open SBIG camera: Code 29"},
        {&sbig::SimSbigCamera::linkError, "Link to SBIG camera failed: Code 29"},
        {&sbig::SimSbigCamera::imagingInfoError, "Error getting info on main CCD"},
    };
    for (const Case& c : cases) {
        // Simulator, harness and camera are made anew, so neither an injected error nor a recorded
        // box carries over to the next case.
        sbig::SimSbigCamera fresh;
        fresh.*c.error = sbig::ErrDeviceNotOpen;
        vez::test::DriverHarness local;
        local.prompts.AnswerChoices({0});
        Camera_SBIGClass camera;
        EXPECT_TRUE(camera.Connect());
        ASSERT_EQ(local.services.Boxes().size(), 1u) << c.message;
        EXPECT_EQ(local.services.Boxes()[0].message, c.message);
        EXPECT_EQ(local.services.Boxes()[0].caption, "Error");
        // All three failures come after the driver was opened, so closing it has to be the last
        // command.
        EXPECT_EQ(fresh.log.Names().back(), "CloseDriver");
        EXPECT_FALSE(camera.DeviceConnected);
    }
}

TEST_F(Sbig, TheTrackingCcdIsOfferedAndItsPixelCodesGiveTheSize) {
    sim.hasTracking = true;
    h.prompts.AnswerChoices({0});
    h.services.AnswerBoxes({wxYES});
    EXPECT_FALSE(cam.Connect());
    ASSERT_EQ(h.services.Boxes().size(), 1u);
    EXPECT_EQ(h.services.Boxes()[0].message, "Tracking CCD found, use it?\n\nNo = use main image CCD");
    EXPECT_EQ(h.services.Boxes()[0].caption, "CCD Choice");
    EXPECT_EQ(h.services.Boxes()[0].style, wxYES_NO | wxICON_QUESTION);
    EXPECT_TRUE(cam.TrackingCcdInUse);
    // Once the tracking CCD is chosen, its data is the only CCD information requested; the main
    // CCD is not queried.
    EXPECT_EQ(sim.log.ArgsOf("GetCcdInfo"), std::vector<std::string>{"1"});
    EXPECT_EQ(cam.FullSize, wxSize(192, 165));
    // The codes hold one decimal digit in four bits, in hundredths: 0x900 reads as 900 and gives
    // 9.00, while 0x740 would give 7.40.
    EXPECT_DOUBLE_EQ(cam.PixelSize, 9.0);  // 0x900 and 0x740
    EXPECT_EQ(cam.CameraName, "Tracking CCD");

    // Connecting again with the other answer must undo the earlier choice, including the frame
    // size.
    cam.Disconnect();
    h.prompts.AnswerChoices({0});
    h.services.AnswerBoxes({wxNO});
    EXPECT_FALSE(cam.Connect());
    EXPECT_FALSE(cam.TrackingCcdInUse);
    EXPECT_EQ(cam.FullSize, wxSize(648, 486));
    EXPECT_EQ(DecodeBcd(0x12345678), 12345678ul);
}

TEST_F(Sbig, ExposureTimeIsInHundredthsAndShortExposuresPollAtOnce) {
    ConnectUsb();
    usImage img;
    EXPECT_FALSE(cam.CaptureFrame(5, img, false));
    // 5 ms is less than one hundredth of a second and is sent as 0. The last two arguments are the
    // height and then the width.
    EXPECT_EQ(sim.log.ArgsOf("StartExposure"), std::vector<std::string>{"0, 0, 0, 1, 0, 0, 0, 486, 648"});
    EXPECT_TRUE(h.host.Sleeps().empty());
    EXPECT_EQ(h.clock.Sleeps().front(), 20);

    sim.log.Clear();
    h.host.ClearRequests();
    EXPECT_FALSE(cam.CaptureFrame(100, img, false));
    EXPECT_TRUE(h.host.Sleeps().empty());
    EXPECT_EQ(sim.log.ArgsOf("StartExposure")[0].substr(0, 6), "0, 10,");

    // The closed shutter changes the fourth argument from 1 to 2.
    cam.ShutterClosed = true;
    sim.log.Clear();
    EXPECT_FALSE(cam.CaptureFrame(1500, img, false));
    ASSERT_EQ(h.host.Sleeps().size(), 1u);
    // The first wait stops 100 ms before the end of the exposure and leaves the rest to the polls.
    // For 100 ms nothing would remain, so that capture starts polling straight away.
    EXPECT_EQ(h.host.Sleeps()[0].ms, 1400);
    EXPECT_EQ(h.host.Sleeps()[0].mask, 3u);
    EXPECT_EQ(sim.log.ArgsOf("StartExposure")[0], "0, 150, 0, 2, 0, 0, 0, 486, 648");
}

TEST_F(Sbig, AFullFrameIsReadLineByLine) {
    ConnectUsb();
    usImage img;
    EXPECT_FALSE(cam.CaptureFrame(1000, img, false));
    EXPECT_EQ(sim.log.Count("ReadoutLine"), 486);
    EXPECT_EQ(sim.log.ArgsOf("ReadoutLine")[0], "0, 0, 0, 648");
    EXPECT_EQ(sim.log.Count("DumpLines"), 0);
    EXPECT_EQ(img.Size, wxSize(648, 486));
    // First, second and last rows with edge and inner columns are enough to show a shifted line or
    // a wrong row length.
    for (int y : {0, 1, 485})
        for (int x : {0, 7, 647}) EXPECT_EQ(img.PixelAt(x, y), sbig::SimSbigCamera::Pattern(x, y)) << x << "," << y;
}

TEST_F(Sbig, ASubframeSkipsItsTopLinesAndReadsItsRowsIntoPlace) {
    ConnectUsb();
    cam.UseSubframes = true;
    usImage img;
    EXPECT_FALSE(cam.CaptureFrame(1000, img, wxRect(10, 20, 30, 5), false));
    // The rectangle is sent as left, top, height, width, so (10, 20, 30, 5) ends in 5, 30.
    EXPECT_EQ(sim.log.ArgsOf("StartExposure"), std::vector<std::string>{"0, 100, 0, 1, 0, 10, 20, 5, 30"});
    // The 20 rows above the subframe are discarded in one command; after that five rows of 30
    // pixels are read, starting at column 10.
    EXPECT_EQ(sim.log.ArgsOf("DumpLines"), std::vector<std::string>{"0, 0, 20"});
    EXPECT_EQ(sim.log.ArgsOf("ReadoutLine"), std::vector<std::string>(5, "0, 0, 10, 30"));
    EXPECT_EQ(img.Subframe, wxRect(10, 20, 30, 5));
    EXPECT_EQ(img.Size, wxSize(648, 486));
    // Checks the subframe and a margin of two pixels around it. The image keeps the full sensor
    // size, and pixels outside the subframe must be zero.
    for (int y = 18; y < 27; y++)
        for (int x = 8; x < 42; x++) {
            const bool inside = x >= 10 && x < 40 && y >= 20 && y < 25;
            EXPECT_EQ(img.PixelAt(x, y), inside ? sbig::SimSbigCamera::Pattern(x, y) : 0) << x << "," << y;
        }
}

TEST_F(Sbig, ASubframeReachingPastTheSensorIsCutToIt) {
    ConnectUsb();
    cam.UseSubframes = true;
    usImage img;
    EXPECT_FALSE(cam.CaptureFrame(1000, img, wxRect(640, 480, 30, 30), false));
    // From column 640 of 648 just 8 columns remain, and from row 480 of 486 just 6 rows.
    EXPECT_EQ(sim.log.ArgsOf("StartExposure"), std::vector<std::string>{"0, 100, 0, 1, 0, 640, 480, 6, 8"});
    EXPECT_EQ(img.Subframe, wxRect(640, 480, 8, 6));
    sim.log.Clear();
    EXPECT_FALSE(cam.CaptureFrame(1000, img, wxRect(700, 500, 30, 30), false));  // wholly outside: full frame
    EXPECT_EQ(sim.log.Count("ReadoutLine"), 486);
    // With subframes switched off the same rectangle is ignored and the full frame is read.
    cam.UseSubframes = false;
    sim.log.Clear();
    EXPECT_FALSE(cam.CaptureFrame(1000, img, wxRect(10, 20, 30, 5), false));
    EXPECT_EQ(sim.log.Count("ReadoutLine"), 486);
}

TEST_F(Sbig, TheTrackingCcdsStatusSitsTwoBitsHigher) {
    sim.hasTracking = true;
    h.prompts.AnswerChoices({0});
    h.services.AnswerBoxes({wxYES});
    ASSERT_FALSE(cam.Connect());
    sim.log.Clear();
    usImage img;
    EXPECT_FALSE(cam.CaptureFrame(50, img, false));
    EXPECT_EQ(sim.log.ArgsOf("StartExposure")[0], "1, 5, 1, 1, 0, 0, 0, 165, 192");
    EXPECT_EQ(sim.log.ArgsOf("ReadoutLine")[0], "1, 0, 0, 192");
    // The 12 is 3 moved up by two bits. Testing the main CCD's bits here would miss the end of the
    // exposure. A 20 ms pause comes before each query, so a 50 ms exposure is seen as finished on
    // the third.
    EXPECT_EQ(sim.log.Count("QueryStatus"), 3);  // 20, 40, then 60 ms: 12 means complete
}

TEST_F(Sbig, AStopInTheFirstWaitEndsTheExposureWithoutReadingOut) {
    ConnectUsb();
    // 300 ms lies inside the first wait of 1400, so the stop is handled before any status query.
    h.host.ScheduleStop(300);
    usImage img;
    EXPECT_TRUE(cam.CaptureFrame(1500, img, false));
    EXPECT_EQ(Commands(), (std::vector<std::string>{"StartExposure", "EndExposure"}));
    EXPECT_TRUE(cam.DeviceConnected);
    EXPECT_TRUE(h.services.Alerts().empty());

    // A terminate request returns at once, without ending the exposure.
    sim.log.Clear();
    h.host.ClearRequests();
    h.host.ScheduleTerminate(h.clock.MonotonicMs() + 300);
    EXPECT_TRUE(cam.CaptureFrame(1500, img, false));
    EXPECT_EQ(Commands(), std::vector<std::string>{"StartExposure"});
}

TEST_F(Sbig, AStopThatCannotEndTheExposureCarriesOnPolling) {
    ConnectUsb();
    // With this error the failed end command does not disconnect the camera. Polling goes on, and
    // because the stop is still pending the first poll tries to end the exposure again; the
    // capture fails either way.
    sim.endError = sbig::ErrNoExposureInProgress;
    h.host.ScheduleStop(300);
    usImage img;
    EXPECT_TRUE(cam.CaptureFrame(1500, img, false));
    // the first poll sees the stop and ends the exposure
    EXPECT_EQ(Commands(), (std::vector<std::string>{"StartExposure", "EndExposure", "QueryStatus", "EndExposure"}));
}

TEST_F(Sbig, AnExposureThatNeverEndsTimesOutAndDisconnects) {
    ConnectUsb();
    sim.exposureNeverEnds = true;
    usImage img;
    EXPECT_TRUE(cam.CaptureFrame(1000, img, false));
    EXPECT_GT(h.clock.MonotonicMs(), 1000 + 5000);
    // The limit is the exposure plus 5000 ms, and the 20 ms above it is one poll interval.
    EXPECT_LE(h.clock.MonotonicMs(), 1000 + 5000 + 20);
    // The exposure is ended on a timeout too, before the camera is disconnected.
    EXPECT_EQ(sim.log.Count("EndExposure"), 1);
    EXPECT_FALSE(cam.DeviceConnected);
    ASSERT_EQ(h.services.Alerts().size(), 1u);
    EXPECT_EQ(h.services.Alerts()[0].rfind("Camera timeout during capture\n", 0), 0u);
}

TEST_F(Sbig, LibraryErrorsDuringACaptureDisconnectWithTheirReason) {
    struct Case {
        uint16_t sbig::SimSbigCamera::*error;
        const char* reason;
    };
    const Case cases[] = {
        {&sbig::SimSbigCamera::startError, "Cannot start exposure"},
        {&sbig::SimSbigCamera::statusError, "Cannot poll exposure"},
        {&sbig::SimSbigCamera::endError, "Cannot stop exposure"},
        {&sbig::SimSbigCamera::readoutError, "Error downloading data"},
    };
    for (const Case& c : cases) {
        sbig::SimSbigCamera fresh;
        vez::test::DriverHarness local;
        local.prompts.AnswerChoices({0});
        Camera_SBIGClass camera;
        ASSERT_FALSE(camera.Connect());
        // Set after connecting, so the error hits the capture. The end command is also part of a
        // normal capture, which is why endError needs no stop request to take effect.
        fresh.*c.error = sbig::ErrDeviceNotOpen;
        usImage img;
        EXPECT_TRUE(camera.CaptureFrame(50, img, false)) << c.reason;
        EXPECT_FALSE(camera.DeviceConnected) << c.reason;
        ASSERT_EQ(local.services.Alerts().size(), 1u) << c.reason;
        EXPECT_EQ(local.services.Alerts()[0],
                  std::string(c.reason) +
                      "\nThe camera has been disconnected. Please resolve the problem and re-connect the camera.");
    }
}

TEST_F(Sbig, APulseSetsItsDirectionsFieldAndPollsTheRelays) {
    ConnectUsb();
    EXPECT_FALSE(cam.ST4PulseGuideScope(0, 40));  // north: the fourth field
    // The pulse length goes out in hundredths of a second, so 40 ms is 4.
    EXPECT_EQ(sim.log.ArgsOf("ActivateRelay"), std::vector<std::string>{"0, 0, 0, 4"});
    const std::vector<standin::Call> polls = sim.log.CallsOf("QueryStatus");
    ASSERT_FALSE(polls.empty());
    EXPECT_EQ(polls[0].args, "7");
    // The driver pauses before its first query, so the relays are first checked 10 ms after they
    // were switched. A 40 ms pulse takes four such pauses.
    EXPECT_EQ(polls[0].ms - sim.log.CallsOf("ActivateRelay")[0].ms, 10);
    EXPECT_EQ(h.clock.Sleeps(), (std::vector<int>{10, 10, 10, 10}));

    // Directions 0 to 3 use the fourth, third, first and second field. An unknown direction still
    // sends the command, with all fields zero.
    const char* kFields[] = {"0, 0, 0, 25", "0, 0, 25, 0", "25, 0, 0, 0", "0, 25, 0, 0", "0, 0, 0, 0"};
    for (int dir = 0; dir < 5; dir++) {
        sim.log.Clear();
        cam.ST4PulseGuideScope(dir, 250);
        EXPECT_EQ(sim.log.ArgsOf("ActivateRelay"), std::vector<std::string>{kFields[dir]}) << dir;
    }
}

TEST_F(Sbig, ALongPulseSleepsMostOfItsTimeFirst) {
    ConnectUsb();
    EXPECT_FALSE(cam.ST4PulseGuideScope(2, 1000));
    const std::vector<int> sleeps = h.clock.Sleeps();
    ASSERT_GE(sleeps.size(), 2u);
    // The long sleep ends 50 ms before the pulse does, and five polls of 10 ms cover the rest,
    // which brings the total to exactly 1000 ms.
    EXPECT_EQ(sleeps[0], 950);
    EXPECT_EQ(sleeps[1], 10);
    EXPECT_EQ(h.clock.MonotonicMs() - sim.log.CallsOf("ActivateRelay")[0].ms, 1000);
}

TEST_F(Sbig, RelaysThatNeverClearTimeOutWithAnAlertAndTheCameraStays) {
    ConnectUsb();
    sim.relaysNeverClear = true;
    EXPECT_TRUE(cam.ST4PulseGuideScope(1, 500));
    EXPECT_EQ(h.services.Alerts(), std::vector<std::string>{"Timeout expired waiting for guide pulse to complete."});
    EXPECT_EQ(h.services.AlertIcons(), std::vector<int>{wxICON_WARNING});
    // The limit is the pulse length plus 5000 ms. Unlike a capture timeout, this one leaves the
    // camera connected.
    EXPECT_GT(h.clock.MonotonicMs(), 5500);
    EXPECT_TRUE(cam.DeviceConnected);
}

TEST_F(Sbig, PulseFailuresAndATerminateEndThePulse) {
    ConnectUsb();
    // If the relay command itself fails, there is nothing to wait for: no status query and no
    // alert, just the failed return. A failing status query below does raise an alert.
    sim.relayError = sbig::ErrBadParameter;
    EXPECT_TRUE(cam.ST4PulseGuideScope(1, 500));
    EXPECT_EQ(sim.log.Count("QueryStatus"), 0);
    EXPECT_TRUE(h.services.Alerts().empty());

    sim.relayError = 0;
    sim.relayStatusError = sbig::ErrBadParameter;
    EXPECT_TRUE(cam.ST4PulseGuideScope(1, 500));
    EXPECT_EQ(h.services.Alerts(), std::vector<std::string>{"Cannot check SBIG relay status"});

    sim.relayStatusError = 0;
    sim.relaysNeverClear = true;
    // Time 0 has already passed, so the request is pending from the start. The pulse makes one
    // query and then gives up, well before its timeout.
    h.host.ScheduleTerminate(0);
    sim.log.Clear();
    EXPECT_TRUE(cam.ST4PulseGuideScope(1, 500));
    EXPECT_EQ(sim.log.Count("QueryStatus"), 1);
}

TEST_F(Sbig, APulseFromAnotherThreadNeverMeetsTheCaptureInTheLibrary) {
    ConnectUsb();
    // Gives the library calls some length, so a pulse entering during a capture command would be
    // counted as two in flight.
    sim.callMicros = 200;
    vez::test::PulsesDuringCaptures(cam, 3, 50, 20, 30);
    EXPECT_EQ(sim.log.MaxInFlight(), 1);
}

// The wrapped camera does not exist before a connect, so captures and pulses must fail without
// using it, while a disconnect has nothing to do and succeeds.
TEST(SbigRotator, BeforeItsFirstConnectItCapturesAndPulsesNothing) {
    vez::test::DriverHarness h;
    Camera_SBIGRotatorClass cam;
    EXPECT_EQ(cam.CameraName, "SBIG Rotator Camera");
    usImage img;
    EXPECT_TRUE(cam.CaptureFrame(1000, img, false));
    EXPECT_TRUE(cam.ST4PulseGuideScope(0, 100));
    EXPECT_FALSE(cam.Disconnect());
    EXPECT_FALSE(cam.CanCaptureInThread());
}

TEST(SbigRotator, TheAnglesAreAskedAndAnInvalidRaAngleFails) {
    vez::test::StartDebugLog();
    // "nan" and "inf" can be parsed as doubles and need a check of their own; "12x" has text left
    // over after the number.
    for (const char* text : {"", "abc", "12x", "nan", "inf"}) {
        vez::test::DriverHarness h;
        sbig::SimSbigCamera sim;
        Camera_SBIGRotatorClass cam;
        h.prompts.AnswerTexts({text});
        EXPECT_TRUE(cam.Connect()) << text;
        ASSERT_EQ(h.prompts.Asked().size(), 1u);
        EXPECT_EQ(h.prompts.Asked()[0].message, "Enter RA Angle (in degrees)");
        EXPECT_EQ(h.prompts.Asked()[0].caption, "RA angle");
        EXPECT_EQ(h.prompts.Asked()[0].defaultText, "0.0");
        // The angle is checked before the library is used at all, so a refused one leaves nothing
        // to close.
        EXPECT_TRUE(sim.log.Calls().empty());
    }
    EXPECT_NE(vez::test::DebugLogText().find("invalid raAngle"), std::string::npos);
}

TEST(SbigRotator, ConnectOffersBothDecAnglesThenConnectsTheWrappedCamera) {
    vez::test::DriverHarness h;
    sbig::SimSbigCamera sim;
    Camera_SBIGRotatorClass cam;
    h.prompts.AnswerTexts({"30"});
    // The rotator's own questions come first and the wrapped camera's interface list last, so the
    // answers must be queued in that order.
    h.prompts.AnswerChoices({1, 0});  // mirrored, then USB
    EXPECT_FALSE(cam.Connect());
    const std::vector<PromptRecord> asked = h.prompts.Asked();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[1].message, "Choose Dec Angle");
    EXPECT_EQ(asked[1].caption, "Dec Angle");
    // The two offers are the RA angle minus and plus 90 degrees: 30 gives -60 and 120.
    EXPECT_EQ(asked[1].entries, (std::vector<std::string>{"Unmirrored (-60.00)", "Mirrored (120.00)"}));
    EXPECT_EQ(asked[1].preselection, 0);
    EXPECT_EQ(asked[2].message, "Select interface");
    EXPECT_TRUE(cam.DeviceConnected);
    EXPECT_EQ(cam.FullSize, wxSize(648, 486));
    EXPECT_TRUE(cam.ST4HasGuideOutput());

    sim.log.Clear();
    EXPECT_FALSE(cam.ST4PulseGuideScope(3, 20));
    // The pulse passes through unturned: direction 3 fills the second field, just as with the
    // plain camera, and 20 ms is 2 hundredths.
    EXPECT_EQ(sim.log.ArgsOf("ActivateRelay"), std::vector<std::string>{"0, 2, 0, 0"});

    EXPECT_FALSE(cam.Disconnect());
    EXPECT_FALSE(cam.DeviceConnected);
    EXPECT_EQ(sim.log.Names().back(), "CloseDriver");
}

TEST(SbigRotator, FramesAreTurnedByTheRaAngleAndMirroredAsChosen) {
    struct Case {
        const char* degrees;
        int mirror;
    };
    for (const Case c : {Case{"0", 0}, Case{"30", 0}, Case{"30", 1}, Case{"-45.5", 1}}) {
        vez::test::DriverHarness h;
        sbig::SimSbigCamera sim;
        Camera_SBIGRotatorClass cam;
        h.prompts.AnswerTexts({c.degrees});
        h.prompts.AnswerChoices({c.mirror, 0});
        ASSERT_FALSE(cam.Connect());
        usImage img;
        EXPECT_FALSE(cam.CaptureFrame(50, img, false));

        // the same frame read straight from a plain camera and turned here
        h.prompts.AnswerChoices({0});
        // A second camera on the same simulated library. The simulated pattern depends on the
        // position, so both captures start from the same pixels and differ just by the turn.
        Camera_SBIGClass plain;
        ASSERT_FALSE(plain.Connect());
        usImage expected;
        ASSERT_FALSE(plain.CaptureFrame(50, expected, false));
        double degrees = 0;
        wxString(c.degrees).ToDouble(&degrees);
        // The angle is typed in degrees but applied in radians.
        expected.RotateMirror(degrees / 180.0 * M_PI, c.mirror == 1);
        // Has to hold before the comparison below, which walks the expected pixels for the length
        // of the other image.
        ASSERT_EQ(img.Size, expected.Size);
        EXPECT_TRUE(std::equal(img.Pixels, img.Pixels + img.NPixels, expected.Pixels)) << c.degrees;
    }
}

TEST(SbigRotator, ItsOwnDarksAndDefectMapApplyToTheTurnedFrame) {
    vez::test::DriverHarness h;
    sbig::SimSbigCamera sim;
    Camera_SBIGRotatorClass cam;
    h.prompts.AnswerTexts({"30"});
    h.prompts.AnswerChoices({1, 0});
    ASSERT_FALSE(cam.Connect());
    usImage raw;
    ASSERT_FALSE(cam.CaptureFrame(50, raw, false));
    ASSERT_GT(raw.NPixels, 0);

    // Taken through the rotator, so already turned: a dark with two hot pixels
    // and a map of two pixels.
    usImage* dark = new usImage;
    ASSERT_FALSE(dark->Init(raw.Size));
    std::fill(dark->Pixels, dark->Pixels + dark->NPixels, 0);
    dark->PixelAt(40, 30) = 9000;
    dark->PixelAt(raw.Size.GetWidth() - 50, 70) = 7000;
    dark->ExposureMs = 50;
    // The camera is given the original dark, so the test keeps its own copy to compute the
    // expected image from.
    usImage darkCopy;
    ASSERT_FALSE(darkCopy.CloneFrom(*dark));
    cam.StoreDarkFrame(dark);
    cam.PickDarkFrame(50);
    // The map's pixels: two that a repair changes, found along a diagonal.
    DefectMap* defects = new DefectMap;
    // Row k is paired with a column in proportion, which follows the diagonal and skips the first
    // and last row. Each candidate is repaired on a fresh clone and kept if its value changes; a
    // pixel that the repair leaves as it is could not show whether the map was applied.
    for (int k = 1; k < raw.Size.GetHeight() - 1 && defects->size() < 2; k++) {
        const wxPoint pt(k * raw.Size.GetWidth() / raw.Size.GetHeight(), k);
        DefectMap one;
        one.push_back(pt);
        usImage trial;
        ASSERT_FALSE(trial.CloneFrom(raw));
        RepairDefectPixels(trial, one);
        if (trial.PixelAt(pt.x, pt.y) != raw.PixelAt(pt.x, pt.y)) defects->push_back(pt);
    }
    ASSERT_EQ(defects->size(), 2u);
    // Copied before the map is handed to the camera, so the expected image does not depend on what
    // happens to the original.
    const DefectMap defectsCopy = *defects;

    const struct {
        const char* name;
        bool withMap;
    } kCases[] = {{"dark", false}, {"defect map", true}};
    // The order matters: the dark stays selected when the map is installed, and the second case
    // expects the map's repair alone, without the dark being subtracted as well.
    for (const auto& c : kCases) {
        if (c.withMap) cam.InstallDefectMap(defects);
        usImage expected;
        ASSERT_FALSE(expected.CloneFrom(raw));
        if (c.withMap)
            RepairDefectPixels(expected, defectsCopy);
        else
            SubtractDarkFrame(expected, darkCopy);
        // Makes sure the correction changes something; otherwise an uncorrected frame would pass
        // the final comparison.
        ASSERT_FALSE(std::equal(expected.Pixels, expected.Pixels + expected.NPixels, raw.Pixels)) << c.name;

        usImage img;
        ASSERT_FALSE(cam.CaptureFrame(50, img, true)) << c.name;
        ASSERT_EQ(img.Size, expected.Size) << c.name;
        EXPECT_TRUE(std::equal(img.Pixels, img.Pixels + img.NPixels, expected.Pixels)) << c.name;
    }
}
