/*
 * Checks the list of camera choices and how CameraFactory() turns a choice's text into a driver
 * object. The tests pass listed or fixed names to the factory and judge the result by its class,
 * its CameraName and its flags. The caller owns the camera it gets, so results that should exist
 * go straight into a unique_ptr. Null is the answer both for "None" and for a bad choice, and the
 * debug log is what tells the two apart. Building a camera does not connect it; that takes a
 * separate call to Connect(), which returns true on failure.
 */
#include <gtest/gtest.h>
#include <memory>

#include "cameras/cam_LELXUSBWebcam.h"
#include "cameras/cam_LEParallelWebcam.h"
#include "cameras/cam_LESerialWebcam.h"
#include "cameras/cam_atik16.h"
#include "cameras/cam_inova.h"
#include "cameras/cam_dsi.h"
#include "cameras/cam_qguider.h"
#include "cameras/cam_qhy5ii.h"
#include "cameras/cam_sac42.h"
#include "cameras/cam_sbig.h"
#include "cameras/cam_shell.h"
#include "cameras/cam_ssag.h"
#include "cameras/cam_sspiag.h"
#include "cameras/cam_starshootdsci.h"
#include "cameras/cam_wdm.h"
#include "cameras/cam_simulator.h"
#include "cameras/cam_sxv.h"
#include "cameras/cam_zwo.h"
#include "cameras/camera.h"
#include "support/alert_recorder.h"
#include "support/test_env.h"

TEST(CameraFactory, ChoiceListIsSortedWithoutCase) {
    const wxArrayString list = GuideCamera::CameraChoiceList();
    EXPECT_EQ(list.size(),
              27u);  // "None" and the 26 built-in names; no ASCOM drivers here
    // Starting at 1 keeps i - 1 within the list. CmpNoCase() may return 0 here, so names differing
    // only in case would pass in either order.
    for (size_t i = 1; i < list.size(); i++) EXPECT_LE(list[i - 1].CmpNoCase(list[i]), 0) << list[i];
    for (const wxString& s : list) EXPECT_EQ(s.Find("ASCOM"), wxNOT_FOUND);
    const int fish = list.Index("Fishcamp Starfish"), inova = list.Index("i-Nova PLC-M"),
              lx = list.Index("Long exposure LXUSB webcam"), dsi = list.Index("Meade DSI I, II, or III"),
              none = list.Index("None"), cv1 = list.Index("OpenCV webcam 1");
    // These neighbours show that case is ignored: compared by character code, the small "i" of
    // "i-Nova PLC-M" would come after all names with a capital first letter, not between "Fishcamp
    // Starfish" and "Long exposure LXUSB webcam". "None" is sorted in among the others and not
    // held at the top.
    EXPECT_EQ(inova, fish + 1);
    EXPECT_EQ(lx, inova + 1);
    EXPECT_EQ(none, dsi + 1);
    EXPECT_EQ(cv1, none + 1);
    EXPECT_NE(list.Index("Simulator"), wxNOT_FOUND);
}

TEST(CameraFactory, EmptyUnknownAndNone) {
    // The log has to be started before the factory is called, since the checks below read what
    // those calls wrote.
    vez::test::StartDebugLog();
    EXPECT_EQ(CameraFactory(""), nullptr);
    EXPECT_NE(vez::test::DebugLogText().find("->CameraFactory called with choice.IsEmpty()"), std::string::npos);
    EXPECT_EQ(CameraFactory("Foo"), nullptr);
    EXPECT_NE(vez::test::DebugLogText().find("CameraFactory(Foo)"), std::string::npos);
    EXPECT_NE(vez::test::DebugLogText().find("->CameraFactory: Unknown camera choice"), std::string::npos);
    // The log still holds the text of the two failed calls above. Remembering its length limits
    // the search to what "None" adds, which must not include a thrown error.
    const size_t before = vez::test::DebugLogText().size();
    EXPECT_EQ(CameraFactory("None"), nullptr);
    EXPECT_EQ(vez::test::DebugLogText().find("Error thrown", before), std::string::npos);
}

TEST(CameraFactory, EveryListedChoiceBuildsItsDriver) {
    for (const wxString& choice : GuideCamera::CameraChoiceList()) {
        std::unique_ptr<GuideCamera> cam(CameraFactory(choice));
        // "None" is in the list but stands for no camera, so it is the one listed choice for which
        // null is right.
        if (choice == "None") {
            EXPECT_EQ(cam, nullptr);
            continue;
        }
        ASSERT_NE(cam, nullptr) << choice;
        EXPECT_FALSE(cam->DeviceConnected);
    }
    std::unique_ptr<GuideCamera> sim(CameraFactory("Simulator"));
    EXPECT_NE(dynamic_cast<Camera_SimClass*>(sim.get()), nullptr);
    EXPECT_EQ(sim->CameraName, "Simulator");
    // A driver's CameraName may differ from the choice that built it: "SBIG Rotator" gives "SBIG
    // Rotator Camera". Code that looks up a choice by CameraName would therefore miss. "Sim ASCOM"
    // is built although the list test finds no ASCOM entry, so the factory does not require a
    // choice to be listed.
    const struct {
        const char* choice;
        const char* name;
    } names[] = {{"CCD Labs Q-Guider", "Q-Guider"},
                 {"MagZero MZ-5", "MagZero MZ-5"},
                 {"SBIG Rotator", "SBIG Rotator Camera"},
                 {"SBIG", "SBIG"},
                 {"Windows WDM-style webcam camera", "Windows Camera"},
                 {"Long exposure LXUSB webcam", "Usb USB Webcam"},
                 {"Long exposure Parallel webcam", "Parallel LE Webcam"},
                 {"Long exposure Serial webcam", "Serial LE Webcam"},
                 {"Sim ASCOM", "Sim ASCOM"}};
    for (const auto& n : names) {
        std::unique_ptr<GuideCamera> cam(CameraFactory(n.choice));
        ASSERT_NE(cam, nullptr);
        EXPECT_EQ(cam->CameraName, n.name);
    }
}

// Each choice with a driver of its own builds that class ("SBIG Rotator"
// before "SBIG").
TEST(CameraFactory, ChoicesWithADriverBuildItsClass) {
    // The lambdas capture nothing and so convert to plain function pointers, which lets one table
    // hold a cast to a different class per row. "SBIG Rotator" contains "SBIG", so a factory that
    // matched the shorter text first would give the rotator the wrong class. Both "CCD Labs
    // Q-Guider" and "MagZero MZ-5" expect Camera_QGuiderClass; the name table in the test above
    // tells them apart.
    const struct {
        const char* choice;
        bool (*is)(GuideCamera*);
    } cases[] = {
        {"CCD Labs Q-Guider", [](GuideCamera* c) { return dynamic_cast<Camera_QGuiderClass*>(c) != nullptr; }},
        {"MagZero MZ-5", [](GuideCamera* c) { return dynamic_cast<Camera_QGuiderClass*>(c) != nullptr; }},
        {"QHY 5-II", [](GuideCamera* c) { return dynamic_cast<Camera_QHY5IIClass*>(c) != nullptr; }},
        {"QHY 5L-II", [](GuideCamera* c) { return dynamic_cast<Camera_QHY5LIIClass*>(c) != nullptr; }},
        {"StarShoot Autoguider", [](GuideCamera* c) { return dynamic_cast<Camera_SSAGClass*>(c) != nullptr; }},
        {"StarShoot Planetary Imager & Autoguider",
         [](GuideCamera* c) { return dynamic_cast<Camera_SSPIAGClass*>(c) != nullptr; }},
        {"Orion StarShoot DSCI", [](GuideCamera* c) { return dynamic_cast<Camera_StarShootDSCIClass*>(c) != nullptr; }},
        {"SBIG Rotator", [](GuideCamera* c) { return dynamic_cast<Camera_SBIGRotatorClass*>(c) != nullptr; }},
        {"SBIG", [](GuideCamera* c) { return dynamic_cast<Camera_SBIGClass*>(c) != nullptr; }},
        {"ZWO ASI Camera", [](GuideCamera* c) { return dynamic_cast<Camera_ZWO*>(c) != nullptr; }},
        {"Starlight Xpress SXV", [](GuideCamera* c) { return dynamic_cast<Camera_SXVClass*>(c) != nullptr; }},
        {"Windows WDM-style webcam camera",
         [](GuideCamera* c) { return dynamic_cast<Camera_WDMClass*>(c) != nullptr; }},
        {"Long exposure Serial webcam",
         [](GuideCamera* c) { return dynamic_cast<Camera_LESerialWebcamClass*>(c) != nullptr; }},
        {"Long exposure Parallel webcam",
         [](GuideCamera* c) { return dynamic_cast<Camera_LEParallelWebcamClass*>(c) != nullptr; }},
        {"Long exposure LXUSB webcam",
         [](GuideCamera* c) { return dynamic_cast<Camera_LELxUsbWebcamClass*>(c) != nullptr; }},
        {"Meade DSI I, II, or III", [](GuideCamera* c) { return dynamic_cast<Camera_DSIClass*>(c) != nullptr; }},
    };
    for (const auto& c : cases) {
        std::unique_ptr<GuideCamera> cam(CameraFactory(c.choice));
        ASSERT_NE(cam, nullptr) << c.choice;
        EXPECT_TRUE(c.is(cam.get())) << c.choice;
        // The result must not be a Camera_ShellClass even by inheritance, so a driver class
        // derived from it would fail here although the cast above succeeds.
        EXPECT_EQ(dynamic_cast<Camera_ShellClass*>(cam.get()), nullptr) << c.choice;
    }
}

TEST(CameraFactory, DriversStillToComeRefuseToConnect) {
    // The recorder has to be in place before Connect(), which reports the refusal through an
    // alert.
    vez::test::AlertRecorder alerts;
    std::unique_ptr<GuideCamera> cam(CameraFactory("OpenCV webcam 1"));
    ASSERT_NE(cam, nullptr);
    // True means failure: the choice can be built, but connecting it is refused and
    // DeviceConnected stays false.
    EXPECT_TRUE(cam->Connect());
    EXPECT_FALSE(cam->DeviceConnected);
    // This is an ASSERT because the next line reads the first entry.
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_NE(alerts.alerts[0].find("not available"), std::string::npos);
}

// The Atik choices pick the library by family and the colour filter by "color".
TEST(CameraFactory, AtikChoicesSetFamilyAndColour) {
    // All four combinations are listed, so a factory that tied colour to one family would fail at
    // least one row.
    const struct {
        const char* choice;
        bool gen3, color;
    } cases[] = {{"Atik 16 series, mono", false, false},
                 {"Atik 16 series, color", false, true},
                 {"Atik Gen3, mono", true, false},
                 {"Atik Gen3, color", true, true}};
    for (const auto& c : cases) {
        std::unique_ptr<GuideCamera> cam(CameraFactory(c.choice));
        // The cast gives null for a null camera as well as for another class, so the one assertion
        // below covers both.
        auto* atik = dynamic_cast<Camera_Atik16Class*>(cam.get());
        ASSERT_NE(atik, nullptr) << c.choice;
        EXPECT_EQ(atik->Gen3, c.gen3) << c.choice;
        EXPECT_EQ(atik->Color, c.color) << c.choice;
    }
    std::unique_ptr<GuideCamera> sac(CameraFactory("SAC4-2"));
    EXPECT_NE(dynamic_cast<Camera_SAC42Class*>(sac.get()), nullptr);
    std::unique_ptr<GuideCamera> inova(CameraFactory("i-Nova PLC-M"));
    EXPECT_NE(dynamic_cast<Camera_INovaPLCClass*>(inova.get()), nullptr);
}
