// The ASCOM camera against a scripted driver on the injected clock: the
// choice list and factory, the chooser, connecting and its failures, the
// exposure's waits, subframes, the checked image copy, colour sensors, stops,
// guide pulses and the threads that call the driver.
#include "cameras/cam_ascom.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "cameras/ascom_fake_camera.h"
#include "core/configuration.h"
#include "core/image_math.h"
#include "core/usimage.h"
#include "support/ascom_fixture.h"
#include "support/driver_harness.h"
#include "support/test_mount.h"

using namespace vez::test;

namespace {

const wchar_t kProgId[] = L"ASCOM.Fake.Camera";
// The name registered for the driver with " (ASCOM)" added. The camera finds its driver by this
// text, so it has to match the entry made from the name given in SetUp.
const char kChoice[] = "Fake Camera (ASCOM)";

using FakeCamera = vez::test::FakeAscomCamera;

class AscomCameraTest : public AscomDriverTest {
protected:
    // The driver has to be in the profile before the cameras are enumerated, because the
    // enumeration is what links a choice name to its program id.
    void SetUp() override {
        vez::test::StartDebugLog();
        InstallDriver(cam.get(), L"Camera", kProgId, L"Fake Camera");
        Camera_ASCOMLateClass::EnumAscomCameras();
    }
    void TearDown() override {
        // A test's mount is a local object that is already gone by now, so the global pointer is
        // cleared before the base class tears down the rest.
        pMount = nullptr;
        AscomDriverTest::TearDown();
    }
    // Uses EXPECT because ASSERT needs a function returning void. The camera is therefore returned
    // even when its connect failed, and the test goes on with it.
    std::unique_ptr<Camera_ASCOMLateClass> Connected(const char* choice = kChoice) {
        auto camera = std::make_unique<Camera_ASCOMLateClass>(choice);
        EXPECT_FALSE(camera->Connect());
        return camera;
    }
    // The plain sleeps and host waits of the capture, in order.
    std::vector<int> Waits() {
        // Two separate lists are joined, host waits first and clock sleeps after them. The result
        // matches the true order only for a capture that does its host waiting before it polls.
        std::vector<int> waits;
        for (const auto& s : harness.host.Sleeps()) waits.push_back(-s.ms);  // host waits negative
        for (int ms : harness.clock.Sleeps()) waits.push_back(ms);
        return waits;
    }

    vez::test::DriverHarness harness;
    FakeRef<FakeCamera> cam;
};

std::vector<std::string> Alerts(const vez::test::DriverHarness& h) {
    return h.services.Alerts();
}

}  // namespace

TEST_F(AscomCameraTest, InstalledCamerasJoinTheChoiceList) {
    // Added after SetUp has enumerated, so the choice list must look at the profile again to show
    // this camera. Its name already contains "ASCOM" and gets no suffix, unlike "Fake Camera".
    profile->AddDevice(L"Camera", L"ASCOM.Other.Camera", L"ASCOM Other Camera");
    profile->AddDevice(L"Telescope", L"ASCOM.Some.Telescope", L"Scope");
    wxArrayString list = GuideCamera::CameraChoiceList();
    for (const char* entry : {"ASCOM Camera Chooser", "Fake Camera (ASCOM)", "ASCOM Other Camera"})
        EXPECT_NE(list.Index(entry), wxNOT_FOUND) << entry;
    // Only drivers registered as cameras are listed; the telescope must not appear under its
    // suffixed name.
    EXPECT_EQ(list.Index("Scope (ASCOM)"), wxNOT_FOUND);

    std::unique_ptr<GuideCamera> built(CameraFactory("Fake Camera (ASCOM)"));
    EXPECT_NE(dynamic_cast<Camera_ASCOMLateClass*>(built.get()), nullptr);
    EXPECT_EQ(built->PropertyDialogMode, 2);
    // A placeholder until Connect has read the sensor, which is 8 x 6 for the fake driver.
    EXPECT_EQ(built->FullSize, wxSize(100, 100));
    EXPECT_TRUE(built->HasSubFrames);
    EXPECT_EQ(Camera_ASCOMLateClass("ASCOM Camera Chooser").PropertyDialogMode, 0);
}

TEST(AscomCameraList, NoAscomEntryWithoutTheProfile) {
    ComTestEnv env;
    wxArrayString list = GuideCamera::CameraChoiceList();
    for (const wxString& entry : list) EXPECT_FALSE(entry.Contains("ASCOM")) << entry;
    EXPECT_NE(list.Index("Simulator"), wxNOT_FOUND);
}

TEST_F(AscomCameraTest, TheChooserPicksAndRemembersTheDriver) {
    // The id stored by an earlier choice is what the chooser shows as preselected; the new pick
    // then replaces it.
    pAppConfig->ProfileBranch.PutString("/camera/ASCOMlate/camera_id", "ASCOM.Last.Camera");
    chooser->answer = kProgId;
    auto camera = Connected("ASCOM Camera Chooser");
    EXPECT_TRUE(camera->DeviceConnected);
    EXPECT_EQ(chooser->deviceType, L"Camera");
    EXPECT_EQ(chooser->preselected, L"ASCOM.Last.Camera");
    EXPECT_EQ(pAppConfig->ProfileBranch.GetString("/camera/ASCOMlate/camera_id", ""), "ASCOM.Fake.Camera");
    EXPECT_EQ(camera->CameraName, "Fake Cam");

    // Reconnecting uses the driver already made: no chooser, no new object.
    EXPECT_FALSE(camera->Disconnect());
    EXPECT_FALSE(cam->connected);
    // The program id was settled at the first connect and the driver object is kept through the
    // disconnect, so both the chooser runs and the creations stay at 1.
    EXPECT_FALSE(camera->Connect());
    EXPECT_EQ(chooser->runs, 1);
    EXPECT_EQ(env.Creations(kProgId), 1);

    // A cancelled chooser.
    chooser->answer = L"";
    Camera_ASCOMLateClass cancelled("ASCOM Camera Chooser");
    EXPECT_TRUE(cancelled.Connect());
    EXPECT_EQ(Alerts(harness).back(), "Could not create ASCOM camera object");
    // A cancelled choice must not overwrite the stored id.
    EXPECT_EQ(pAppConfig->ProfileBranch.GetString("/camera/ASCOMlate/camera_id", ""), "ASCOM.Fake.Camera");
}

TEST_F(AscomCameraTest, ConnectReadsTheSensorAndNeedsItsMembers) {
    // Differs from the driver's 5.2, so the test can tell that the camera reports the driver's
    // value while the user's own setting stays as it was.
    pAppConfig->ProfileBranch.PutDouble("/camera/pixelsize", 9.0);
    auto camera = Connected();
    EXPECT_EQ(camera->FullSize, wxSize(8, 6));
    EXPECT_DOUBLE_EQ(camera->GetSensorPixelSize(), 5.2);
    EXPECT_DOUBLE_EQ(pAppConfig->ProfileBranch.GetDouble("/camera/pixelsize", 0), 9.0);  // not written
    EXPECT_TRUE(camera->GuideOutputPresent);
    EXPECT_TRUE(camera->HasShutter);
    EXPECT_TRUE(Logged("setting camera Name = Fake Cam"));
    auto bin = cam->CallsOf("BinX");
    ASSERT_EQ(bin.size(), 1u);
    // The variant types are part of the contract with the driver: binning goes out as a 16-bit
    // integer and the frame size as a 32-bit one.
    EXPECT_EQ(bin[0].args[0].vt, VT_I2);
    auto numx = cam->CallsOf("NumX");
    ASSERT_EQ(numx.size(), 1u);
    EXPECT_EQ(numx[0].args[0].vt, VT_I4);
    EXPECT_EQ(numx[0].args[0].i, 8);

    // A missing member cannot be found by name, while a throwing one is found and fails when read.
    // Either way the connect fails with an alert naming the property, and the camera stays
    // disconnected.
    const struct {
        const char* member;
        bool missing;  // else the read throws
        const char* alert;
    } cases[] = {
        {"CameraXSize", false, "ASCOM driver missing the CameraXSize property"},
        {"CanStopExposure", true, "ASCOM driver missing the CanStopExposure property"},
        {"ImageReady", true, "ASCOM Camera Driver missing required property ImageReady"},
        {"IsPulseGuiding", true, "ASCOM Camera Driver missing required property IsPulseGuiding"},
    };
    for (const auto& c : cases) {
        if (c.missing)
            cam->SetMissing(c.member);
        else
            cam->SetThrows(c.member);
        Camera_ASCOMLateClass other(kChoice);
        EXPECT_TRUE(other.Connect()) << c.member;
        EXPECT_FALSE(other.DeviceConnected) << c.member;
        EXPECT_EQ(Alerts(harness).back(), c.alert);
        // Both switches are reset so that the next case fails for its own member only.
        cam->SetMissing(c.member, false);
        cam->SetThrows(c.member, false);
    }

    // The connect task's failure.
    cam->SetThrows("Connected");
    Camera_ASCOMLateClass failing(kChoice);
    EXPECT_TRUE(failing.Connect());
    // rfind with position 0 tests for a prefix; the text after it is the driver's own message.
    EXPECT_EQ(Alerts(harness).back().rfind("ASCOM driver problem: Connect:\n", 0), 0u) << Alerts(harness).back();
}

TEST_F(AscomCameraTest, ARefusedDisconnectStaysConnected) {
    auto camera = Connected();
    cam->refuseDisconnect = true;
    // The driver's refusal is reported as an error and the camera still counts as connected, so
    // the caller can try again, as happens below.
    EXPECT_TRUE(camera->Disconnect());
    EXPECT_TRUE(camera->DeviceConnected);
    EXPECT_EQ(Alerts(harness).back().rfind("ASCOM driver problem -- cannot disconnect", 0), 0u);
    cam->refuseDisconnect = false;
    EXPECT_FALSE(camera->Disconnect());
    EXPECT_FALSE(camera->DeviceConnected);
    EXPECT_FALSE(camera->Disconnect());  // not connected: nothing sent
    EXPECT_TRUE(Logged("ASCOM camera: attempt to disconnect when not connected"));
}

TEST_F(AscomCameraTest, ExposuresWaitThenPollEveryTwentyMs) {
    auto camera = Connected();
    usImage img;
    EXPECT_FALSE(camera->CaptureFrame(2000, img, false));
    // All but the last 100 ms is one host wait, 2000 - 100 = 1900. The rest is polled in steps of
    // 20 ms, and the fifth brings the total to 2000, when the image is ready.
    EXPECT_EQ(Waits(), (std::vector<int>{-1900, 20, 20, 20, 20, 20}));
    auto start = cam->CallsOf("StartExposure");
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(start[0].args[0].vt, VT_R8);
    // The driver takes the duration in seconds as a double, so 2000 ms becomes 2.0.
    EXPECT_DOUBLE_EQ(start[0].args[0].d, 2.0);
    EXPECT_EQ(start[0].args[1].vt, VT_BOOL);
    EXPECT_NE(start[0].args[1].i, 0);  // a light frame

    harness.clock.ClearSleeps();
    cam->ClearLog();
    camera->ShutterClosed = true;
    EXPECT_FALSE(camera->CaptureFrame(50, img, false));
    // The sleep comes before each query: at 20 and 40 ms the 50 ms exposure is still running, and
    // at 60 ms the third query finds it ready.
    EXPECT_EQ(harness.clock.Sleeps(), (std::vector<int>{20, 20, 20}));
    EXPECT_EQ(cam->Invokes("ImageReady"), 3);
    EXPECT_EQ(cam->CallsOf("StartExposure")[0].args[1].i, 0);  // a dark frame
}

TEST_F(AscomCameraTest, TheImageTakesTheLowSixteenBitsAndSubframesAreSentOnChange) {
    auto camera = Connected();
    usImage img;
    EXPECT_FALSE(camera->CaptureFrame(50, img, false));
    EXPECT_EQ(img.Size, wxSize(8, 6));
    // 70000 - 65536 = 4464: the value wraps and is not cut off at 65535.
    EXPECT_EQ(img.Pixels[0], 4464);  // 70000
    EXPECT_EQ(img.Pixels[47], 147);
    EXPECT_EQ(cam->Invokes("NumX"), 1);  // the full frame was sent at connect

    camera->UseSubframes = true;
    // The driver now has to deliver an array of the subframe's size, 3 x 2, or the copy would
    // refuse it.
    cam->arrayX = 3;
    cam->arrayY = 2;
    cam->firstElement = 7;
    const wxRect sub(4, 3, 3, 2);
    EXPECT_FALSE(camera->CaptureFrame(50, img, sub, false));
    EXPECT_EQ(img.Size, wxSize(8, 6));
    EXPECT_EQ(img.Subframe, sub);
    // The subframe's first element lands at column 4 of row 3, index 28 in a row width of 8. Its
    // sixth and last, 105, lands at column 6 of row 4, index 38. Pixels outside the subframe are
    // zero.
    EXPECT_EQ(img.Pixels[4 + 3 * 8], 7);
    EXPECT_EQ(img.Pixels[6 + 4 * 8], 105);
    EXPECT_EQ(img.Pixels[0], 0);
    EXPECT_EQ(img.Pixels[3 + 3 * 8], 0);
    auto startx = cam->CallsOf("StartX");
    // One call from the connect with the full frame and one for this subframe.
    ASSERT_EQ(startx.size(), 2u);
    EXPECT_EQ(startx[1].args[0].i, 4);
    EXPECT_EQ(cam->CallsOf("NumY").back().args[0].i, 2);

    EXPECT_FALSE(camera->CaptureFrame(50, img, sub, false));
    EXPECT_EQ(cam->Invokes("StartX"), 2);  // unchanged: not sent again
}

TEST_F(AscomCameraTest, AnArrayThatDoesNotFitFailsWithoutReadingPastIt) {
    auto camera = Connected();
    camera->UseSubframes = true;
    // Each case breaks one property of the array. "one dimension" has 48 elements, exactly 8 x 6,
    // so checking the count alone would let it through. An empty rectangle asks for the full frame
    // even though subframes are on.
    const struct {
        const char* name;
        ULONG x, y;
        UINT dims;
        VARTYPE type;
        wxRect sub;
        bool fault, refused;
    } cases[] = {
        {"narrow", 7, 6, 2, VT_I4, wxRect(), false, false},
        {"short", 8, 5, 2, VT_I4, wxRect(), false, false},
        {"small subframe", 2, 2, 2, VT_I4, wxRect(1, 1, 3, 2), false, false},
        {"one dimension", 48, 1, 1, VT_I4, wxRect(), false, false},
        {"three dimensions", 8, 6, 3, VT_I4, wxRect(), false, false},
        {"16-bit", 8, 6, 2, VT_I2, wxRect(), false, false},
        {"data access fails", 8, 6, 2, VT_I4, wxRect(), true, false},
        {"the driver refuses the array", 8, 6, 2, VT_I4, wxRect(), false, true},
    };
    for (const auto& c : cases) {
        cam->arrayX = c.x;
        cam->arrayY = c.y;
        cam->dims = c.dims;
        cam->elementType = c.type;
        cam->refuseImage = c.refused;
        vezcom::Faults faults;
        faults.failAccessData = c.fault;
        vezcom::SetFaults(faults);
        usImage img;
        EXPECT_TRUE(camera->CaptureFrame(50, img, c.sub, false)) << c.name;
        EXPECT_EQ(Alerts(harness).back().rfind("Error reading image", 0), 0u) << c.name;
        // An unreadable image fails the capture but keeps the connection, unlike an exposure that
        // times out.
        EXPECT_TRUE(camera->DeviceConnected) << c.name;
    }
    vezcom::SetFaults(vezcom::Faults());
    cam->refuseImage = false;
}

TEST_F(AscomCameraTest, AColourSensorIsMeanFilteredAfterTheDarkCorrection) {
    // The same dark for each camera: one hot pixel at the origin.
    auto withDark = [](GuideCamera& camera) {
        usImage* dark = new usImage;
        dark->Init(wxSize(8, 6));
        for (int k = 0; k < dark->NPixels; k++) dark->Pixels[k] = 0;
        dark->Pixels[0] = 40;
        // Equal to the exposure passed to PickDarkFrame below and to the length of the captures,
        // so this dark is the one applied.
        dark->ExposureMs = 50;
        camera.StoreDarkFrame(dark);
        camera.PickDarkFrame(50);
    };
    cam->firstElement = 100;
    auto mono = Connected();
    EXPECT_EQ(cam->Invokes("SensorType"), 0);  // version 1 drivers are not asked
    withDark(*mono);
    usImage expected;
    ASSERT_FALSE(mono->CaptureFrame(50, expected, true));
    usImage raw;
    ASSERT_FALSE(mono->CaptureFrame(50, raw, false));
    EXPECT_EQ(raw.Pixels[1], 101);
    // The expected image is built by hand in the required order, dark correction first and filter
    // second. With the order reversed, the hot pixel would be spread over its neighbours before
    // the dark could remove it.
    Mean2x2Filter(expected);

    // The sensor type is asked for only from version 2 on, so both values are needed to make the
    // camera treat the sensor as colour.
    cam->interfaceVersion = 2;
    cam->sensorType = 2;
    auto colour = Connected();
    withDark(*colour);
    usImage img;
    ASSERT_FALSE(colour->CaptureFrame(50, img, true));
    ASSERT_EQ(img.NPixels, expected.NPixels);
    for (int k = 0; k < img.NPixels; k++) EXPECT_EQ(img.Pixels[k], expected.Pixels[k]) << k;
    // Guards against both sides being left unfiltered: the filter must really have changed this
    // pixel.
    EXPECT_NE(img.Pixels[1], raw.Pixels[1]);
}

TEST_F(AscomCameraTest, TheColourFilterFollowsTheSensorAtEachConnect) {
    // A colour sensor first, then the driver reports mono in either way.
    const struct {
        const char* name;
        // In the second case the driver still holds the colour value 2, but as a version 1 driver
        // it is not asked, so the camera has to fall back to mono.
        int version, sensor;
    } kMono[] = {{"mono sensor type", 2, 0}, {"version 1 driver", 1, 2}};
    cam->firstElement = 100;
    for (const auto& c : kMono) {
        cam->interfaceVersion = 2;
        cam->sensorType = 2;
        auto camera = Connected();
        usImage img;
        ASSERT_FALSE(camera->CaptureFrame(50, img, false)) << c.name;
        EXPECT_NE(img.Pixels[1], 101) << c.name;  // mean-filtered

        ASSERT_FALSE(camera->Disconnect()) << c.name;
        cam->interfaceVersion = c.version;
        cam->sensorType = c.sensor;
        // The same camera object connects again. A colour flag left over from the first connection
        // would filter this frame and pixel 1 would no longer be 101.
        ASSERT_FALSE(camera->Connect()) << c.name;
        ASSERT_FALSE(camera->CaptureFrame(50, img, false)) << c.name;
        usImage fresh;  // from a camera connected to the mono driver only
        ASSERT_FALSE(Connected()->CaptureFrame(50, fresh, false)) << c.name;
        ASSERT_EQ(img.NPixels, fresh.NPixels) << c.name;
        EXPECT_TRUE(std::equal(img.Pixels, img.Pixels + img.NPixels, fresh.Pixels)) << c.name;
        EXPECT_EQ(img.Pixels[1], 101) << c.name;
    }
}

TEST_F(AscomCameraTest, AStopEndsTheExposureOnlyWhenTheDriverCan) {
    auto camera = Connected();
    usImage img;
    // Scheduled times lie on the injected clock's own scale. The later captures add MonotonicMs()
    // because the earlier exposures have already moved the clock on.
    harness.host.ScheduleStop(500);
    EXPECT_FALSE(camera->CaptureFrame(2000, img, false));  // neither abort nor stop: the frame comes
    EXPECT_EQ(cam->Invokes("AbortExposure") + cam->Invokes("StopExposure"), 0);
    EXPECT_EQ(img.Pixels[1], 101);

    cam->canStop = true;
    // A new camera is connected after each change because the driver's abilities are read during
    // the connect.
    auto stopping = Connected();
    // The earlier stop request would otherwise still be pending when the new exposure begins.
    harness.host.ClearRequests();
    harness.host.ScheduleStop(harness.clock.MonotonicMs() + 500);
    // With a driver that can stop, the request ends the exposure and the capture returns true, so
    // the caller gets no frame to use.
    EXPECT_TRUE(stopping->CaptureFrame(2000, img, false));
    EXPECT_EQ(cam->Invokes("StopExposure"), 1);
    EXPECT_TRUE(Logged("ASCOM_StopExposure returns err = 0"));

    cam->canAbort = true;
    auto aborting = Connected();
    harness.host.ClearRequests();
    harness.host.ScheduleTerminate(harness.clock.MonotonicMs() + 500);
    EXPECT_TRUE(aborting->CaptureFrame(2000, img, false));  // terminating: nothing sent
    EXPECT_EQ(cam->Invokes("AbortExposure"), 0);
}

TEST_F(AscomCameraTest, AnExposureThatNeverEndsTimesOut) {
    auto camera = Connected();
    cam->neverReady = true;
    usImage img;
    EXPECT_TRUE(camera->CaptureFrame(1000, img, false));
    EXPECT_FALSE(camera->DeviceConnected);
    // The capture gives up only after the exposure plus the camera's timeout, and then drops the
    // connection. The time passes on the injected clock, so the test itself does not wait for it.
    EXPECT_GT(harness.clock.MonotonicMs(), 1000 + camera->GetTimeoutMs());
}

TEST_F(AscomCameraTest, PulsesWaitForTheDriverOnlyWhenItReturnsEarly) {
    vez::test::TestMount mount;
    mount.Connect();
    // Pulses are sent only while a mount is set and connected, as the end of this test shows.
    pMount = &mount;
    auto camera = Connected();

    cam->blockingPulse = true;
    EXPECT_FALSE(camera->ST4PulseGuideScope(2, 300));
    // A driver that returns only when the pulse is over needs no polling. The count also covers
    // the connect, which requires the member to exist but does not read it.
    EXPECT_EQ(cam->Invokes("IsPulseGuiding"), 0);
    auto pulse = cam->CallsOf("PulseGuide");
    ASSERT_EQ(pulse.size(), 1u);
    EXPECT_EQ(pulse[0].args[0].vt, VT_I2);
    EXPECT_EQ(pulse[0].args[0].i, 2);
    EXPECT_EQ(pulse[0].args[1].vt, VT_I4);
    EXPECT_EQ(pulse[0].args[1].i, 300);

    cam->blockingPulse = false;
    harness.clock.ClearSleeps();
    EXPECT_FALSE(camera->ST4PulseGuideScope(0, 200));
    // A driver that returns early is asked every 50 ms until it is done, four times for a 200 ms
    // pulse.
    EXPECT_EQ(harness.clock.Sleeps(), (std::vector<int>{50, 50, 50, 50}));

    cam->endlessPulse = true;
    const int64_t before = harness.clock.MonotonicMs();
    EXPECT_TRUE(camera->ST4PulseGuideScope(1, 200));
    // The watchdog gives up only after the pulse length and a further 5000 ms, 200 + 5000 = 5200.
    EXPECT_GT(harness.clock.MonotonicMs() - before, 5200);
    EXPECT_TRUE(Logged("Mount watchdog timed-out waiting for ASCOM_IsMoving to clear"));

    // No mount, or one not connected: nothing sent.
    cam->ClearLog();
    pMount = nullptr;
    // Returns false, so a pulse without a mount counts as success although nothing reaches the
    // driver.
    EXPECT_FALSE(camera->ST4PulseGuideScope(0, 100));
    mount.Disconnect();
    pMount = &mount;
    EXPECT_FALSE(camera->ST4PulseGuideScope(0, 100));
    EXPECT_EQ(cam->Invokes("PulseGuide"), 0);
}

TEST_F(AscomCameraTest, WorkersTakeTheirOwnInterface) {
    vez::test::TestMount mount;
    mount.Connect();
    pMount = &mount;
    auto camera = Connected();
    bool captureFailed = true, pulseFailed = true;
    // The camera was connected on the test's thread, and a COM interface may not simply be used
    // from another one. The worker therefore has to obtain its own; the fake environment counts
    // any call made on the wrong thread.
    std::thread worker([&] {
        usImage img;
        captureFailed = camera->CaptureFrame(50, img, false);
        pulseFailed = camera->ST4PulseGuideScope(3, 100);
    });
    // The join comes before the flags are read, so the plain bools need no lock.
    worker.join();
    EXPECT_FALSE(captureFailed);
    EXPECT_FALSE(pulseFailed);
    EXPECT_FALSE(camera->Disconnect());
    EXPECT_EQ(env.WrongThreadCalls(), 0) << ::testing::PrintToString(env.WrongThreadWhat());
}

TEST(AscomImageCopy, EveryPixelIsTheLowHalfOfItsElement) {
    // Values beyond 16 bits both ways, over 29 elements: blocks of sixteen and
    // eight and a tail, whichever the processor copies with.
    int32_t elements[29] = {70000, -1, 65535, 65536, 0x12345678, -70000, 1, 32768, -32769, 131071};
    // Positive values from 200010 up to 1460028, all beyond 16 bits, so the wide blocks and the
    // tail are both tested with high bits set.
    for (int k = 10; k < 29; k++) elements[k] = k * 70001 - 500000;
    usImage wide;
    ASSERT_FALSE(wide.Init(wxSize(29, 1)));
    CopyAscomImage(elements, wide, false, wxRect());
    for (int k = 0; k < 29; k++)
        EXPECT_EQ(wide.Pixels[k], static_cast<uint32_t>(elements[k]) & 0xFFFFu) << k << ": " << elements[k];
    // Every length up to two wide blocks and a half, in arrays of just that
    // size: no block reads or writes past the end.
    for (int n = 1; n <= 40; n++) {
        // Up to 29 the input is a prefix of the array above; longer rows are filled with negative
        // values. The largest, 40, is two blocks of sixteen and one of eight.
        std::vector<int32_t> in(elements, elements + std::min(n, 29));
        for (int k = 29; k < n; k++) in.push_back(-k * 90001);
        usImage row;
        ASSERT_FALSE(row.Init(wxSize(n, 1)));
        CopyAscomImage(in.data(), row, false, wxRect());
        for (int k = 0; k < n; k++) ASSERT_EQ(row.Pixels[k], static_cast<uint32_t>(in[k]) & 0xFFFFu) << n << ":" << k;
    }

    usImage img;
    ASSERT_FALSE(img.Init(wxSize(5, 3)));
    // A subframe of 3 x 2 at (1, 0): the rest of the frame is zero.
    CopyAscomImage(elements, img, true, wxRect(1, 0, 3, 2));
    // Elements 0 to 2 fill pixels 1 to 3 and elements 3 to 5 fill pixels 6 to 8. The zero at pixel
    // 6 is therefore a copied value, the low half of 65536, while the other zeros lie outside the
    // subframe.
    const unsigned expected[15] = {0, 4464, 65535, 65535, 0, 0, 0, 0x5678, 0xEE90, 0, 0, 0, 0, 0, 0};
    for (int k = 0; k < 15; k++) EXPECT_EQ(img.Pixels[k], expected[k]) << k;
}
