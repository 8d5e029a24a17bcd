// What the library drivers share once their camera is connected: a dark taken
// off only when the frame is to be corrected, and a frame too large to hold
// ending the capture as a failure.
#include <functional>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "artemis/artemis.h"
#include "cameras/cam_atik16.h"
#include "cameras/cam_qhy5ii.h"
#include "cameras/cam_sbig.h"
#include "cameras/cam_sspiag.h"
#include "cameras/cam_sxv.h"
#include "core/usimage.h"
#include "qhy5ii/qhy5ii.h"
#include "sbigudrv/sbigudrv.h"
#include "sspiag/sspiag.h"
#include "support/driver_harness.h"
#include "support/test_env.h"
#include "sxusb/sxusb.h"

namespace {

using Body = std::function<void(GuideCamera&)>;

struct DriverCase {
    const char* name;
    // Connects the driver to its simulated camera and runs the body on it.
    std::function<void(vez::test::DriverHarness&, const Body&)> withCamera;
    bool plainCorrection;  // the corrected frame is not filtered further
};

template <class Cam>
void Run(const Body& body) {
    Cam cam;
    ASSERT_FALSE(cam.Connect());
    body(cam);
    cam.Disconnect();
}

const DriverCase kDrivers[] = {
    {"Atik16",
     [](vez::test::DriverHarness&, const Body& body) {
         artemis::SimArtemisLibrary sim{"ArtemisCCD.dll"};
         Run<Camera_Atik16Class>(body);
     },
     true},
    {"QHY5-II",
     [](vez::test::DriverHarness&, const Body& body) {
         qhy5ii::SimQhy5IILibrary sim{"qhy5IIdll", 1280, 1024};
         Run<Camera_QHY5IIClass>(body);
     },
     true},
    {"SBIG",
     [](vez::test::DriverHarness& h, const Body& body) {
         sbig::SimSbigCamera sim;
         h.prompts.AnswerChoices({0});
         Run<Camera_SBIGClass>(body);
     },
     true},
    {"SX",
     [](vez::test::DriverHarness&, const Body& body) {
         sxusb::SimSxCameras sim;
         Run<Camera_SXVClass>(body);
     },
     false},
    {"SSPIAG",
     [](vez::test::DriverHarness&, const Body& body) {
         sspiag::SimSspiagLibraries sim;
         Run<Camera_SSPIAGClass>(body);
     },
     false},
};

}  // namespace

TEST(DriverFrames, OnlyACorrectedFrameHasTheDarkTakenOff) {
    for (const DriverCase& d : kDrivers) {
        if (!d.plainCorrection) continue;
        vez::test::DriverHarness h;
        d.withCamera(h, [&](GuideCamera& cam) {
            usImage* dark = new usImage;
            ASSERT_FALSE(dark->Init(cam.FullSize));
            dark->ZeroPixels();
            dark->PixelAt(10, 12) = 30;
            dark->ExposureMs = 1000;
            cam.StoreDarkFrame(dark);
            cam.PickDarkFrame(1000);
            usImage raw, corrected;
            ASSERT_FALSE(cam.CaptureFrame(1000, raw, false)) << d.name;
            ASSERT_FALSE(cam.CaptureFrame(1000, corrected, true)) << d.name;
            ASSERT_GE(raw.PixelAt(10, 12), 30) << d.name;
            EXPECT_EQ(corrected.PixelAt(10, 12), raw.PixelAt(10, 12) - 30) << d.name;
            EXPECT_EQ(corrected.PixelAt(12, 10), raw.PixelAt(12, 10)) << d.name;
        });
    }
}

TEST(DriverFrames, AFrameThatCannotBeHeldFailsAndDisconnectsWithTheMemoryAlert) {
    for (const DriverCase& d : kDrivers) {
        vez::test::DriverHarness h;
        d.withCamera(h, [&](GuideCamera& cam) {
            cam.FullSize = wxSize(70000, 70000);  // more pixels than a frame can hold
            usImage img;
            EXPECT_TRUE(cam.CaptureFrame(100, img, false)) << d.name;
            EXPECT_FALSE(cam.DeviceConnected) << d.name;
            const std::vector<std::string> alerts = h.services.Alerts();
            ASSERT_EQ(alerts.size(), 1u) << d.name;
            EXPECT_EQ(alerts[0].rfind("Memory allocation error during capture\n", 0), 0u) << alerts[0];
        });
    }
}
