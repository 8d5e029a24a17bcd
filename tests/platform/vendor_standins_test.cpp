// Without a simulated device every vendor stand-in answers as a machine
// without that library or camera does.
#include <gtest/gtest.h>
#include <string>

#include "cmosdll/cmosdll.h"
#include "dynlib/dynlib.h"
#include "sbigudrv/sbigudrv.h"
#include "setupapi/setupapi.h"

TEST(VendorStandins, TheSbigLibraryDoesNotLoad) {
    // A missing library is reported by an exception, not by an error code, so callers need a
    // handler even for the first command.
    EXPECT_THROW(sbig::SBIGUnivDrvCommand(sbig::CmdOpenDriver, nullptr, nullptr), standin::LibraryMissing);
}

TEST(VendorStandins, TheQGuiderLibraryFindsNoCamera) {
    EXPECT_EQ(cmosdll::openUSB(0), 0);
    EXPECT_EQ(cmosdll::isExposing(), 0);
    unsigned short px[4] = {1, 2, 3, 4};
    // The size is given in bytes: four unsigned shorts make 8 on the usual platforms, not 4.
    cmosdll::GETBUFFER(px, sizeof(px));
    EXPECT_EQ(px[0], 1);  // nothing written
    cmosdll::GuideCommand(0x40, 10);
}

TEST(VendorStandins, TheDeviceListIsEmptyAndTheRegistryHasNoDriver) {
    setupapi::DeviceList* list = setupapi::GetPresentDevices("USB");
    // Finding no devices gives a list with zero entries, not null. Such a list still has to be
    // destroyed.
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(setupapi::DeviceCount(list), 0);
    char buf[16];
    EXPECT_FALSE(setupapi::GetHardwareId(list, 0, buf, sizeof(buf)));
    setupapi::DestroyDeviceList(list);
    std::string value;
    EXPECT_FALSE(setupapi::ReadRegistryText(std::string(setupapi::kClassKey) + "{x}\\0000", "DriverVersion", &value));
}

TEST(VendorStandins, NoMakersLibraryLoadsByName) {
    for (const char* name :
         {"qhy5IIdll", "qhy5LIIdll", "SSAGIFv2.dll", "SSAGIFv4.dll", "astroDLLsspiag", "SSPIAGCAM.dll", "DSCI"})
        EXPECT_EQ(dynlib::Load(name), nullptr) << name;
}

TEST(VendorStandins, ASimulatedDeviceListCutsLongPropertiesToTheBuffer) {
    setupapi::SimDeviceSet set;
    // Only the hardware id is filled in, which is why the request for a driver key fails below.
    set.devices = {{"USB\\VID_1856&PID_0012&REV_0001", "", "", false}};
    setupapi::DeviceList* list = setupapi::GetPresentDevices("USB");
    ASSERT_EQ(setupapi::DeviceCount(list), 1);
    char buf[8];
    EXPECT_TRUE(setupapi::GetHardwareId(list, 0, buf, sizeof(buf)));
    // The buffer of 8 holds seven characters and the terminating zero. The call succeeds even
    // though the text was cut, so success does not mean the id is complete.
    EXPECT_EQ(std::string(buf), "USB\\VID");
    EXPECT_FALSE(setupapi::GetDriverKey(list, 0, buf, sizeof(buf)));
    // The list has one entry, so index 1 is the first one past its end.
    EXPECT_FALSE(setupapi::GetHardwareId(list, 1, buf, sizeof(buf)));
    setupapi::DestroyDeviceList(list);
    // other enumerators list nothing; a failing list is null
    list = setupapi::GetPresentDevices("PCI");
    EXPECT_EQ(setupapi::DeviceCount(list), 0);
    setupapi::DestroyDeviceList(list);
    // The same set now makes the request itself fail, which callers must tell apart from an empty
    // list.
    set.listFails = true;
    EXPECT_EQ(setupapi::GetPresentDevices("USB"), nullptr);
}
