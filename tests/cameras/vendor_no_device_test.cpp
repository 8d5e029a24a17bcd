// What each vendor camera of the second group does on a machine without its
// library or device: the one message it shows, built through the factory.
#include <gtest/gtest.h>
#include <cctype>
#include <memory>
#include <string>

#include "cameras/camera.h"
#include "support/driver_harness.h"

namespace {

struct NoDeviceRow {
    const char* choice;
    const char* box;      // the one message box, or null for none
    const char* caption;  // its caption
};

const NoDeviceRow kRows[] = {
    {"Meade DSI I, II, or III", "No DSIs found", "Error"},
    {"Atik 16 series, mono", "Cannot load Artemis DLL", "DLL error"},
    {"Atik Gen3, color", "Cannot load Artemis DLL", "DLL error"},
    {"i-Nova PLC-M", "Error on connection: 0", "Error"},
    {"SAC4-2", "Error connecting to SAC4-2", "Error"},
};

class VendorNoDevice : public ::testing::TestWithParam<NoDeviceRow> {};

std::string RowName(const ::testing::TestParamInfo<NoDeviceRow>& info) {
    std::string name;
    for (const char* p = info.param.choice; *p; ++p)
        if (isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
}

}  // namespace

TEST_P(VendorNoDevice, ConnectFailsWithItsMessage) {
    const NoDeviceRow& row = GetParam();
    vez::test::DriverHarness h;
    std::unique_ptr<GuideCamera> cam(CameraFactory(row.choice));
    ASSERT_NE(cam, nullptr);
    EXPECT_TRUE(cam->Connect());
    EXPECT_FALSE(cam->DeviceConnected);
    if (row.box) {
        ASSERT_EQ(h.services.BoxMessages(), std::vector<std::string>{row.box});
        EXPECT_EQ(h.services.Boxes()[0].caption, row.caption);
    } else {
        EXPECT_TRUE(h.services.Boxes().empty());
    }
    EXPECT_TRUE(h.services.Alerts().empty());
    EXPECT_TRUE(h.prompts.Asked().empty());
    EXPECT_FALSE(cam->Disconnect());
}

INSTANTIATE_TEST_SUITE_P(Vendor, VendorNoDevice, ::testing::ValuesIn(kRows), RowName);
