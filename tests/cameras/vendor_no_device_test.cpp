// The vendor cameras on a machine without their library or camera: connect
// fails with the driver's own message box (or none) and nothing else.
#include <gtest/gtest.h>
#include <cctype>
#include <memory>

#include "cameras/camera.h"
#include "support/driver_harness.h"

namespace {

struct NoDeviceRow {
    const char* choice;
    const char* box;      // the one message box, or null for none
    const char* caption;  // its caption
};

const NoDeviceRow kRows[] = {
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

TEST_P(VendorNoDevice, ConnectFailsWithTheDriversMessage) {
    const NoDeviceRow& row = GetParam();
    vez::test::DriverHarness h;
    std::unique_ptr<GuideCamera> cam(CameraFactory(row.choice));
    ASSERT_NE(cam, nullptr);
    EXPECT_TRUE(cam->Connect());
    EXPECT_FALSE(cam->DeviceConnected);
    const std::vector<vez::test::MessageBoxRecord> boxes = h.services.Boxes();
    if (row.box) {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].message, row.box);
        EXPECT_EQ(boxes[0].caption, row.caption);
    } else {
        EXPECT_TRUE(boxes.empty());
    }
    EXPECT_TRUE(h.services.Alerts().empty());
    EXPECT_FALSE(cam->Disconnect());
}

INSTANTIATE_TEST_SUITE_P(Vendor, VendorNoDevice, ::testing::ValuesIn(kRows), RowName);
