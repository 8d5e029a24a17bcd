// What the library drivers share: a dark taken off only when the frame is to
// be corrected, a frame too large to hold ending the capture as a failure, and
// nothing reaching the library before the camera is connected.
#include <algorithm>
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

// Runs on the driver, with the log of the library calls its camera saw.
using Body = std::function<void(GuideCamera&, const standin::CallLog&)>;

struct DriverCase {
    const char* name;
    // Makes the driver and its simulated camera, connects them if asked, and
    // runs the body.
    std::function<void(vez::test::DriverHarness&, bool connect, const Body&)> withCamera;
    enum { PLAIN, SMOOTHED, OTHER } correction;  // what follows the dark's correction
    // Refuses a capture, a pulse, before it is connected; the others leave that
    // to their library or to the on-camera mount, which asks first.
    bool refusesCapture, refusesPulse;
};

template <class Cam>
void Run(const standin::CallLog& log, bool connect, const Body& body) {
    Cam cam;
    if (connect) {
        ASSERT_FALSE(cam.Connect());
    }
    body(cam, log);
    cam.Disconnect();
}

const DriverCase kDrivers[] = {
    {"Atik16",
     [](vez::test::DriverHarness&, bool connect, const Body& body) {
         artemis::SimArtemisLibrary sim{"ArtemisCCD.dll"};
         Run<Camera_Atik16Class>(sim.log, connect, body);
     },
     DriverCase::PLAIN, true, true},
    {"QHY5-II",
     [](vez::test::DriverHarness&, bool connect, const Body& body) {
         qhy5ii::SimQhy5IILibrary sim{"qhy5IIdll", 1280, 1024};
         Run<Camera_QHY5IIClass>(sim.log, connect, body);
     },
     DriverCase::PLAIN, true, true},
    {"SBIG",
     [](vez::test::DriverHarness& h, bool connect, const Body& body) {
         sbig::SimSbigCamera sim;
         h.prompts.AnswerChoices({0});
         Run<Camera_SBIGClass>(sim.log, connect, body);
     },
     DriverCase::PLAIN, false, false},
    {"SX",
     [](vez::test::DriverHarness&, bool connect, const Body& body) {
         sxusb::SimSxCameras sim;
         Run<Camera_SXVClass>(sim.log, connect, body);
     },
     DriverCase::OTHER, true, false},  // smoothed only when corrected
    {"SSPIAG",
     [](vez::test::DriverHarness&, bool connect, const Body& body) {
         sspiag::SimSspiagLibraries sim;
         Run<Camera_SSPIAGClass>(sim.log, connect, body);
     },
     DriverCase::SMOOTHED, true, true},
};

}  // namespace

// One dark pixel: taken off as it is, or spread by the driver's own 2 x 2
// smoothing of every frame over its neighbours only.
TEST(DriverFrames, OnlyACorrectedFrameHasTheDarkTakenOff) {
    for (const DriverCase& d : kDrivers) {
        if (d.correction == DriverCase::OTHER) continue;
        vez::test::DriverHarness h;
        d.withCamera(h, true, [&](GuideCamera& cam, const standin::CallLog&) {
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
            if (d.correction == DriverCase::PLAIN) {
                EXPECT_EQ(corrected.PixelAt(10, 12), raw.PixelAt(10, 12) - 30) << d.name;
            } else {
                EXPECT_LT(corrected.PixelAt(10, 12), raw.PixelAt(10, 12)) << d.name;
            }
            EXPECT_EQ(corrected.PixelAt(12, 10), raw.PixelAt(12, 10)) << d.name;
            EXPECT_EQ(corrected.PixelAt(40, 30), raw.PixelAt(40, 30)) << d.name;
        });
    }
}

TEST(DriverFrames, AFrameThatCannotBeHeldFailsAndDisconnectsWithTheMemoryAlert) {
    for (const DriverCase& d : kDrivers) {
        vez::test::DriverHarness h;
        d.withCamera(h, true, [&](GuideCamera& cam, const standin::CallLog&) {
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

TEST(DriverFrames, BeforeConnectingNeitherACaptureNorAPulseReachesTheLibrary) {
    for (const DriverCase& d : kDrivers) {
        vez::test::DriverHarness h;
        d.withCamera(h, false, [&](GuideCamera& cam, const standin::CallLog& log) {
            usImage img;
            if (d.refusesCapture) {
                EXPECT_TRUE(cam.CaptureFrame(100, img, false)) << d.name;
                EXPECT_TRUE(log.Calls().empty()) << d.name;
            }
            if (d.refusesPulse) {
                EXPECT_TRUE(cam.ST4PulseGuideScope(0, 100)) << d.name;  // north
                EXPECT_TRUE(log.Calls().empty()) << d.name;
            }
        });
    }
}
