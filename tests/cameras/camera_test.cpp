/*
 * Exercises the parts of GuideCamera that need no hardware: stored settings, darks and defect
 * maps, capture failures, the capture area and the guide port defaults. TestCamera supplies the
 * capture and connection calls, and the CameraBase fixture supplies the profile that a camera
 * reads on construction and its setters write to. Darks and defect maps are handed over to the
 * camera as raw pointers, and it frees them. For correction, a dark is stored, then chosen with
 * PickDarkFrame(), and then used by CorrectFrame() unless a defect map is installed. Setters and
 * device calls that return bool use true for failure.
 */
#include <gtest/gtest.h>

#include "cameras/camera.h"
#include "cameras/camera_watchdog.h"
#include "core/configuration.h"
#include "core/usimage.h"
#include "core/vez_clock.h"
#include "guiding/defect_map.h"
#include "core/image_math.h"
#include "support/alert_recorder.h"
#include "support/test_env.h"

namespace {

// A camera without a device, whose calls succeed at once. The using declaration is needed because
// overriding one CaptureFrame() overload hides the base class's shorter one, which the full frame
// test calls.
class TestCamera : public GuideCamera {
public:
    using GuideCamera::CaptureFrame;
    // Only the rectangle is recorded and the image is left untouched, so tests can see what area
    // the base class asked for.
    bool CaptureFrame(int, usImage&, const wxRect& subframe, bool) override {
        lastSubframe = subframe;
        return false;
    }
    bool Connect() override {
        DeviceConnected = true;
        return false;
    }
    bool Disconnect() override {
        DeviceConnected = false;
        disconnects++;
        return false;
    }
    // Starts as a rectangle that is not empty, so an empty one found later must have been passed
    // in by a capture.
    wxRect lastSubframe{1, 1, 1, 1};
    int disconnects = 0;
};

// Makes an even 8 by 6 dark, the same size as the light frames used below. The caller owns the
// result until it passes it to StoreDarkFrame().
usImage* MakeDark(int exposureMs, unsigned short value) {
    usImage* img = new usImage;
    img->Init(8, 6);
    for (int i = 0; i < img->NPixels; i++) img->Pixels[i] = value;
    img->ExposureMs = exposureMs;
    return img;
}

class CameraBase : public ::testing::Test {
protected:
    // Runs before a test builds its camera, which needs the profile in its constructor.
    void SetUp() override {
        pAppConfig = new AppConfig("VEZGuidingV2", 1);
        pAppConfig->ProfileBranch.UseProfile(1);
    }
    ConfigBranch& Profile() { return pAppConfig->ProfileBranch; }
};

}  // namespace

TEST_F(CameraBase, SettingsComeFromTheProfileAsStored) {
    {
        // This camera sees an empty profile and shows the defaults. It is confined to its own
        // block because values written afterwards are picked up by a newly built camera.
        TestCamera cam;
        EXPECT_FALSE(cam.UseSubframes);
        EXPECT_EQ(cam.ReadDelay, 150);
        EXPECT_EQ(cam.GuideCameraGain, 95);
        EXPECT_EQ(cam.GetTimeoutMs(), 5000);
        EXPECT_EQ(cam.PixelSize, 0.0);
        EXPECT_EQ(cam.FullSize, wxSize(0, 0));
        EXPECT_FALSE(cam.DeviceConnected);
    }
    Profile().PutBoolean("/camera/UseSubframes", true);
    Profile().PutInt("/camera/ReadDelay", 300);
    Profile().PutInt("/camera/gain", 40);
    Profile().PutInt("/camera/TimeoutMs",
                     1000);  // kept until the next SetTimeoutMs
    Profile().PutDouble("/camera/pixelsize", 3.75);
    TestCamera cam;
    EXPECT_TRUE(cam.UseSubframes);
    EXPECT_EQ(cam.ReadDelay, 300);
    EXPECT_EQ(cam.GetGuideCameraGain(), 40);
    EXPECT_EQ(cam.GetTimeoutMs(), 1000);
    EXPECT_EQ(cam.GetSensorPixelSize(), 3.75);
}

TEST_F(CameraBase, SettersValidateAndStore) {
    vez::test::StartDebugLog();
    TestCamera cam;
    // False means the value was accepted and stored. A refused value returns true and still
    // changes the setting: a gain of 0 replaces the 250 with the default of 95, in the profile
    // too.
    EXPECT_FALSE(cam.SetGuideCameraGain(250));  // no upper bound here
    EXPECT_EQ(Profile().GetInt("/camera/gain", 0), 250);
    EXPECT_TRUE(cam.SetGuideCameraGain(0));
    EXPECT_EQ(cam.GetGuideCameraGain(), 95);
    EXPECT_EQ(Profile().GetInt("/camera/gain", 0), 95);
    EXPECT_NE(vez::test::DebugLogText().find("->cameraGain <= 0"), std::string::npos);

    EXPECT_FALSE(cam.SetSensorPixelSize(5.2));
    EXPECT_EQ(Profile().GetDouble("/camera/pixelsize", 0), 5.2);
    EXPECT_TRUE(cam.SetSensorPixelSize(-1.0));
    EXPECT_EQ(cam.GetSensorPixelSize(), 0.0);
    // The fallback of 9 shows that 0.0 was really written, and that 5.2 did not stay behind in the
    // profile.
    EXPECT_EQ(Profile().GetDouble("/camera/pixelsize", 9), 0.0);
    EXPECT_NE(vez::test::DebugLogText().find("->pixel_size <= 0"), std::string::npos);
    EXPECT_NE(cam.SettingsSummary().Find("pixel size = unspecified\n"), wxNOT_FOUND);

    // Unlike the gain, a time-out that is too short is raised to the minimum of 5000 and not
    // reported, as this setter returns nothing.
    cam.SetTimeoutMs(1000);
    EXPECT_EQ(cam.GetTimeoutMs(), 5000);
    EXPECT_EQ(Profile().GetInt("/camera/TimeoutMs", 0), 5000);
    cam.SetTimeoutMs(12000);
    EXPECT_EQ(cam.GetTimeoutMs(), 12000);
}

TEST_F(CameraBase, WatchdogExpiresStrictlyAfterExposurePlusTimeout) {
    ManualClock clock;
    // The manual clock is installed before the watchdog is built, so that the elapsed time is
    // counted on it from the start. Being declared after the clock, the guard is also destroyed
    // before it.
    ScopedClock use(&clock);
    CameraWatchdog wd(2000, 5000);
    // The limit is 2000 + 5000 = 7000 ms. Exactly 7000 is still in time and 7001 is the first
    // expired value.
    clock.Advance(7000);
    EXPECT_EQ(wd.Time(), 7000);
    EXPECT_FALSE(wd.Expired());
    clock.Advance(1);
    EXPECT_TRUE(wd.Expired());
}

TEST_F(CameraBase, CaptureFailureDisconnectsWithAnAlert) {
    vez::test::AlertRecorder alerts;
    TestCamera cam;
    const std::string tail =
        "The camera has been disconnected. Please resolve "
        "the problem and re-connect the camera.";
    const struct {
        int kind;
        std::string first;
    } cases[] = {{0, "Memory allocation error during capture"}, {1, "Camera timeout during capture"}, {7, ""}};
    // Kind 7 has no text of its own, so its alert starts with an empty line followed by the common
    // ending. The camera is connected again in each round; otherwise DeviceConnected would already
    // be false after the first one.
    for (const auto& c : cases) {
        cam.Connect();
        cam.HandleCaptureFailure(c.kind);
        EXPECT_FALSE(cam.DeviceConnected);
        ASSERT_FALSE(alerts.alerts.empty());
        EXPECT_EQ(alerts.alerts.back(), c.first + "\n" + tail);
        EXPECT_EQ(alerts.icons.back(), wxICON_WARNING);
    }
    EXPECT_EQ(cam.disconnects, 3);
}

TEST_F(CameraBase, FullFrameCaptureAsksForTheEmptyRectangle) {
    TestCamera cam;
    usImage img;
    // The overload without a rectangle passes an empty one on to the driver, which is how a full
    // frame is requested.
    cam.CaptureFrame(100, img, false);
    EXPECT_EQ(cam.lastSubframe, wxRect(0, 0, 0, 0));
}

TEST_F(CameraBase, PickDarkFrameTakesTheShortestNotShorter) {
    TestCamera cam;
    cam.PickDarkFrame(1000);
    EXPECT_EQ(cam.CurrentDark, nullptr);
    // The darks are stored out of order to show that the choice depends on exposure and not on
    // order of arrival.
    for (int e : {2000, 500, 1000}) cam.StoreDarkFrame(MakeDark(e, 10));
    // The pick is the shortest dark at least as long as the request, so 1200 takes 2000 and not
    // the closer 1000. When no dark is long enough, as for 3000, the longest one is used.
    const struct {
        int request, picked;
    } cases[] = {{1000, 1000}, {1200, 2000}, {3000, 2000}, {100, 500}, {500, 500}, {2000, 2000}};
    for (const auto& c : cases) {
        cam.PickDarkFrame(c.request);
        ASSERT_NE(cam.CurrentDark, nullptr);
        EXPECT_EQ(cam.CurrentDark->ExposureMs, c.picked) << c.request;
    }
    // Dropping the darks has to clear CurrentDark as well, since it points at one of the frames
    // being freed.
    cam.DropAllDarks();
    EXPECT_TRUE(cam.DarkFrames.empty());
    EXPECT_EQ(cam.CurrentDark, nullptr);
}

TEST_F(CameraBase, StoringOverACurrentDarkKeepsTheNewOneCurrent) {
    TestCamera cam;
    cam.StoreDarkFrame(MakeDark(1000, 10));
    cam.PickDarkFrame(1000);
    usImage* fresh = MakeDark(1000, 20);
    // Darks are kept by exposure, so the second 1000 ms dark replaces the first. CurrentDark has
    // to move to the new frame, or it would go on pointing at the replaced one.
    cam.StoreDarkFrame(fresh);
    EXPECT_EQ(cam.DarkFrames.size(), 1u);
    EXPECT_EQ(cam.CurrentDark, fresh);
}

// The same dark or defect map given again stays the one in use (it is not
// freed under the camera's feet); storing no dark changes nothing.
TEST_F(CameraBase, TheSameDarkOrDefectMapGivenAgainIsKept) {
    TestCamera cam;
    usImage* dark = MakeDark(1000, 100);
    // One pixel differs so that subtracting a single constant from the whole frame would be
    // noticed.
    dark->Pixels[5] = 400;
    cam.StoreDarkFrame(dark);
    cam.PickDarkFrame(1000);
    cam.StoreDarkFrame(dark);
    cam.StoreDarkFrame(nullptr);
    ASSERT_EQ(cam.DarkFrames.size(), 1u);
    EXPECT_EQ(cam.DarkFrames.at(1000), dark);
    EXPECT_EQ(cam.CurrentDark, dark);

    usImage light;
    light.Init(8, 6);
    for (int i = 0; i < light.NPixels; i++) light.Pixels[i] = static_cast<unsigned short>(1000 + 7 * i);
    cam.CorrectFrame(light);
    // Pixel 0 becomes 1000 - 100 = 900 and pixel 5 becomes 1035 - 400 = 635. No result gets near
    // zero, so clamping plays no part.
    for (int i = 0; i < light.NPixels; i++) ASSERT_EQ(light.Pixels[i], 1000 + 7 * i - (i == 5 ? 400 : 100)) << i;

    DefectMap* map = new DefectMap;
    map->push_back(wxPoint(3, 2));
    cam.InstallDefectMap(map);
    cam.InstallDefectMap(map);
    ASSERT_EQ(cam.CurrentDefects, map);
    ASSERT_EQ(cam.CurrentDefects->size(), 1u);
    EXPECT_EQ(cam.CurrentDefects->front(), wxPoint(3, 2));
    // The dark is still chosen here, but an installed map takes precedence. The bright pixel is
    // rebuilt from neighbours at 1000 and ends at 1000, not at the 900 a dark subtraction would
    // leave around it.
    for (int i = 0; i < light.NPixels; i++) light.Pixels[i] = 1000;
    light.PixelAt(3, 2) = 65535;
    cam.CorrectFrame(light);
    EXPECT_EQ(light.PixelAt(3, 2), 1000);
}

TEST_F(CameraBase, CorrectFrameSubtractsTheChosenDark) {
    TestCamera cam;
    usImage light, expected;
    light.Init(8, 6);
    for (int i = 0; i < light.NPixels; i++) light.Pixels[i] = static_cast<unsigned short>(1000 + 7 * i);
    // The copy is taken before any correction, so SubtractDarkFrame() can be run on it separately
    // to give the expected result.
    expected.CloneFrom(light);

    cam.CorrectFrame(light);  // no dark: unchanged
    for (int i = 0; i < light.NPixels; i++) ASSERT_EQ(light.Pixels[i], expected.Pixels[i]);

    usImage* dark = MakeDark(1000, 100);
    dark->Pixels[5] = 400;
    cam.StoreDarkFrame(dark);
    cam.PickDarkFrame(1000);
    cam.CorrectFrame(light);
    SubtractDarkFrame(expected, *dark);
    for (int i = 0; i < light.NPixels; i++) ASSERT_EQ(light.Pixels[i], expected.Pixels[i]) << i;
    // Guards against both paths doing nothing, in which case the comparison above would still
    // pass.
    EXPECT_NE(light.Pixels[0], 1000);
}

TEST_F(CameraBase, SummaryReadsAsDocumented) {
    TestCamera cam;
    cam.CameraName = "Serial LE Webcam";
    // The delay appears in the summary only while HasReadDelay is set; the value itself stays at
    // 150 when the flag is cleared below.
    cam.HasReadDelay = true;
    cam.ReadDelay = 150;
    cam.FullSize = wxSize(640, 480);
    cam.SetSensorPixelSize(5.6);
    cam.StoreDarkFrame(MakeDark(1000, 1));
    cam.PickDarkFrame(1000);
    EXPECT_EQ(cam.SettingsSummary(),
              "Camera = Serial LE Webcam, gain = 95, delay = 150, full size = "
              "640 x 480, have dark, dark dur = 1000, "
              "no defect map, pixel size = 5.6 um\n");
    cam.HasReadDelay = false;
    cam.DropAllDarks();
    EXPECT_EQ(cam.SettingsSummary(),
              "Camera = Serial LE Webcam, gain = 95, full size = 640 x 480, no "
              "dark, no defect map, pixel size = 5.6 "
              "um\n");
}

TEST_F(CameraBase, BaseGuidePortIsAProgrammingError) {
    TestCamera cam;
    EXPECT_FALSE(cam.ST4HasGuideOutput());
    EXPECT_FALSE(cam.ST4HostAvailable());
    cam.Connect();
    // Host availability follows the connection, even for this camera, which reports no guide
    // output.
    EXPECT_TRUE(cam.ST4HostAvailable());
    // The guard has to be alive before the next two calls, because the base versions raise
    // asserts, two in total, and then return true.
    vez::test::ExpectAsserts expect;
    EXPECT_TRUE(cam.ST4NonGuiMoveAvailable());
    EXPECT_TRUE(cam.ST4PulseGuideScope(0, 100));
    EXPECT_EQ(expect.Count(), 2);
}

TEST_F(CameraBase, DefectMapTakesThePlaceOfTheDark) {
    vez::test::StartDebugLog();
    TestCamera cam;
    usImage light, expected;
    light.Init(8, 6);
    for (int i = 0; i < light.NPixels; i++) light.Pixels[i] = 1000;
    // One saturated pixel among equal neighbours gives the repair a known answer of 1000. With the
    // dark applied, the untouched pixels would read 900 instead.
    light.PixelAt(3, 2) = 65535;
    expected.CloneFrom(light);
    cam.StoreDarkFrame(MakeDark(1000, 100));
    cam.PickDarkFrame(1000);
    DefectMap* map = new DefectMap;
    map->push_back(wxPoint(3, 2));
    cam.InstallDefectMap(map);
    cam.CorrectFrame(light);
    // The camera owns the map by now, but the pointer may still be read until another map replaces
    // it further down.
    RepairDefectPixels(expected, *map);
    for (int i = 0; i < light.NPixels; i++) ASSERT_EQ(light.Pixels[i], expected.Pixels[i]) << i;
    EXPECT_EQ(light.PixelAt(3, 2), 1000);  // repaired
    EXPECT_EQ(light.PixelAt(0, 0), 1000);  // and not dark-subtracted
    EXPECT_NE(cam.SettingsSummary().Find("defect map in use"), wxNOT_FOUND);

    cam.InstallDefectMap(new DefectMap);  // replaces (and frees) the first
    cam.DropDefectMap();
    EXPECT_EQ(cam.CurrentDefects, nullptr);
    EXPECT_NE(vez::test::DebugLogText().find("Clearing defect map..."), std::string::npos);
    cam.DropDefectMap();                  // nothing in use: nothing happens
    cam.InstallDefectMap(new DefectMap);  // the camera frees it when it goes
}

TEST_F(CameraBase, CaptureAreaIsTheSubframeCutToTheFrameOrTheFullFrame) {
    TestCamera cam;
    cam.FullSize = wxSize(100, 80);
    // The second row is cut at the far edges: 90 + 30 passes 100, leaving a width of 10, and 70 +
    // 30 passes 80, leaving a height of 10. The third loses the 5 columns and rows below zero. A
    // subframe starting at x = 100 lies beyond the last column, 99, so nothing is left and the
    // full frame is used, as it is for zero width or with subframes turned off.
    const struct {
        bool use;
        wxRect subframe;
        bool isSubframe;
        wxRect area;
    } cases[] = {
        {true, wxRect(10, 20, 30, 5), true, wxRect(10, 20, 30, 5)},
        {true, wxRect(90, 70, 30, 30), true, wxRect(90, 70, 10, 10)},
        {true, wxRect(-5, -5, 10, 10), true, wxRect(0, 0, 5, 5)},
        {true, wxRect(100, 0, 10, 10), false, wxRect(0, 0, 100, 80)},
        {true, wxRect(10, 10, 0, 5), false, wxRect(0, 0, 100, 80)},
        {false, wxRect(10, 20, 30, 5), false, wxRect(0, 0, 100, 80)},
    };
    for (const auto& c : cases) {
        cam.UseSubframes = c.use;
        wxRect area;
        // The area is filled in whatever the result; the return value tells whether it is a
        // subframe.
        EXPECT_EQ(cam.CaptureArea(c.subframe, &area), c.isSubframe);
        EXPECT_EQ(area, c.area);
    }
}
