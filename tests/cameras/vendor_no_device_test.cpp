// What every vendor camera does on a machine without its library or device,
// each built through the factory from its choice.
#include <gtest/gtest.h>
#include <cctype>
#include <memory>

#include "cameras/camera.h"
#include "support/driver_harness.h"
#include "support/test_env.h"

namespace {

struct NoDeviceCase {
    const char* choice;
    const char* box;      // the one message box, or null for none
    const char* caption;  // its caption, or null when it does not matter
    const char* logged;   // a debug-log text, or null
};

// A row with neither box nor log text, like Starlight Xpress SXV, checks only that Connect fails
// without a box or an alert.
const NoDeviceCase kNoDevice[] = {
    {"SBIG", "Error loading SBIG driver and/or DLL", nullptr, nullptr},
    {"SBIG Rotator", nullptr, nullptr, "invalid raAngle"},  // the angle prompt is cancelled first
    {"QHY 5-II", "Cannot load camera dll qhy5IIdll.dll", nullptr, nullptr},
    {"QHY 5L-II", "Cannot load camera dll qhy5LIIdll.dll", nullptr, nullptr},
    {"CCD Labs Q-Guider", "No camera", nullptr, nullptr},
    {"MagZero MZ-5", "No camera", nullptr, nullptr},
    {"StarShoot Autoguider", nullptr, nullptr, "SSAG LoadLibrary failed"},
    {"StarShoot Planetary Imager & Autoguider", "Cannot load astroDLLsspiag.dll", nullptr, nullptr},
    {"Orion StarShoot DSCI", "Can't find DSCI.dll", nullptr, nullptr},
    {"ZWO ASI Camera", "No ZWO cameras detected.", "Error", nullptr},
    {"Starlight Xpress SXV", nullptr, nullptr, nullptr},
    {"Meade DSI I, II, or III", "No DSIs found", "Error", nullptr},
    {"Atik 16 series, mono", "Cannot load Artemis DLL", "DLL error", nullptr},
    {"Atik Gen3, color", "Cannot load Artemis DLL", "DLL error", nullptr},
    {"i-Nova PLC-M", "Error on connection: 0", "Error", nullptr},
    {"SAC4-2", "Error connecting to SAC4-2", "Error", nullptr},
};

class NoDevice : public ::testing::TestWithParam<NoDeviceCase> {};

// googletest allows only letters, digits and underscores in these names, and they must be unique:
// "QHY 5-II" becomes QHY5II and "QHY 5L-II" becomes QHY5LII.
std::string CaseName(const ::testing::TestParamInfo<NoDeviceCase>& info) {
    std::string name;
    // The cast is needed because isalnum is undefined for a negative char.
    for (const char* p = info.param.choice; *p; ++p)
        if (isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
}

}  // namespace

TEST_P(NoDevice, ConnectFailsAsTheDriverSays) {
    const NoDeviceCase& c = GetParam();
    vez::test::StartDebugLog();
    vez::test::DriverHarness h;
    // The caller owns the camera. Declared after the harness, it is destroyed first, while the
    // harness still exists.
    std::unique_ptr<GuideCamera> cam(CameraFactory(c.choice));
    ASSERT_NE(cam, nullptr);
    // True means failure, so Connect must report an error and leave DeviceConnected false.
    EXPECT_TRUE(cam->Connect());
    EXPECT_FALSE(cam->DeviceConnected);
    if (c.box) {
        // Compares the whole list, so a second box fails as well; the ASSERT also guards
        // Boxes()[0] below.
        ASSERT_EQ(h.services.BoxMessages(), std::vector<std::string>{c.box});
        if (c.caption) {
            EXPECT_EQ(h.services.Boxes()[0].caption, c.caption);
        }
    } else {
        EXPECT_TRUE(h.services.Boxes().empty());
    }
    if (c.logged) {
        EXPECT_NE(vez::test::DebugLogText().find(c.logged), std::string::npos) << c.logged;
    }
    EXPECT_TRUE(h.services.Alerts().empty());
    // Disconnect has to succeed even though no connection was made.
    EXPECT_FALSE(cam->Disconnect());
}

// Each row becomes a test of its own, named like
// Vendor/NoDevice.ConnectFailsAsTheDriverSays/QHY5II, so a failure shows the camera.
INSTANTIATE_TEST_SUITE_P(Vendor, NoDevice, ::testing::ValuesIn(kNoDevice), CaseName);
