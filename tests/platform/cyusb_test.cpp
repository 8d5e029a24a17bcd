// The USB device library's stand-in: no device without a bus, the driver
// interface's identifier, and a device object over the simulated camera.
#include <gtest/gtest.h>

#include "cyusb/cyusb.h"
#include "cyusb/cyusb_sim.h"

namespace {

// Three tests parse this text. It has no braces and mixes upper and lower case, and the hex digits
// are read the same either way: "478e" becomes 0x478E.
const char kGuidText[] = "B0C944D5-FBAF-478e-8E70-59F80C297347";

TEST(CyUsb, WithoutABusThereIsNoDevice) {
    cyusb::Guid guid;
    ASSERT_TRUE(cyusb::ParseGuid(kGuidText, &guid));
    cyusb::UsbDevice device(guid);
    EXPECT_EQ(device.DeviceCount(), 0);
    EXPECT_FALSE(device.IsOpen());
    EXPECT_FALSE(device.Open(0));
    EXPECT_FALSE(device.Reset());
    EXPECT_EQ(device.VendorID(), 0);
    uint8_t data[8] = {};
    long len = 8;
    EXPECT_FALSE(device.BulkOut(data, &len));
    // The length goes in as the bytes wanted and comes out as the bytes moved. A failed transfer
    // writes 0 into it, so it has to be set to 8 again before the next call.
    EXPECT_EQ(len, 0);
    len = 8;
    EXPECT_FALSE(device.BulkIn(data, &len));
    EXPECT_EQ(len, 0);
    len = 1;
    EXPECT_FALSE(device.VendorWrite(0xA0, 0xE600, 0, data, &len));
}

TEST(CyUsb, GuidText) {
    cyusb::Guid guid;
    ASSERT_TRUE(cyusb::ParseGuid(kGuidText, &guid));
    EXPECT_EQ(guid.data1, 0xB0C944D5u);
    EXPECT_EQ(guid.data2, 0xFBAF);
    EXPECT_EQ(guid.data3, 0x478E);
    // The last two groups fill data4 in written order, 8E 70 59 F8 0C 29 73 47, so index 0 holds
    // 0x8E and index 7 holds 0x47.
    EXPECT_EQ(guid.data4[0], 0x8E);
    EXPECT_EQ(guid.data4[7], 0x47);
    // In order: empty, one digit short, a last digit that is not hex, an F where the first dash
    // belongs, and one digit too many.
    for (const char* bad : {"", "B0C944D5-FBAF-478e-8E70-59F80C29734", "B0C944D5-FBAF-478e-8E70-59F80C29734G",
                            "B0C944D5FFBAF-478e-8E70-59F80C297347", "B0C944D5-FBAF-478e-8E70-59F80C2973470"})
        EXPECT_FALSE(cyusb::ParseGuid(bad, &guid)) << bad;
}

TEST(CyUsb, ADeviceObjectOpensTheSimulatedCameraAndFollowsItsReEnumeration) {
    cyusb::SimStarfishBus bus;
    // The bus has to be installed before the device object is built, because the object is
    // expected to be open straight after construction, with no call to Open.
    cyusb::ScopedBus installed(&bus);
    cyusb::Guid guid;
    cyusb::ParseGuid(kGuidText, &guid);
    cyusb::UsbDevice device(guid);
    ASSERT_TRUE(device.IsOpen());
    EXPECT_EQ(device.VendorID(), 0x1887);
    EXPECT_EQ(device.ProductID(), 2);
    EXPECT_EQ(device.BcdDevice(), 0x1234);
    // a raw device takes no bulk transfers, only its 8051 image
    uint8_t nop[8] = {0x63, 0x66, 0, 0, 8, 0, 0x6B, 0x66};
    long len = 8;
    EXPECT_FALSE(device.BulkOut(nop, &len));
    const uint8_t run = 0;
    len = 1;
    EXPECT_TRUE(device.VendorWrite(0xA0, 0xE600, 0, &run, &len));
    // it comes back with its final product
    EXPECT_EQ(device.DeviceCount(), 1);
    // The write above changed what is on the bus, so the object is opened again before it is asked
    // for its product, which is now 3 instead of 2.
    ASSERT_TRUE(device.Open(0));
    EXPECT_EQ(device.ProductID(), 3);
    len = 8;
    EXPECT_TRUE(device.BulkOut(nop, &len));
    uint8_t reply[512];
    len = 512;
    EXPECT_TRUE(device.BulkIn(reply, &len));
    EXPECT_EQ(len, 512);
    EXPECT_EQ(bus.Commands(), std::vector<uint16_t>{0});
    // one reply per packet
    len = 512;
    // The single BulkOut that succeeded earned one reply, and the read before this one used it up.
    EXPECT_FALSE(device.BulkIn(reply, &len));
}

}  // namespace
