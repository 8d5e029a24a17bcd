// Without a simulated camera the Atik, i-Nova and SAC4-2 stand-ins answer as
// a machine without those libraries does, and write nothing they were handed.
#include <gtest/gtest.h>
#include <vector>

#include "dicamsdk/dicamsdk.h"
#include "dynlib/dynlib.h"
#include "fcapi/fcapi.h"

TEST(CameraSdkStandins, NoCameraAnswersWithoutADevice) {
    for (const char* name : {"ArtemisCCD.dll", "ArtemisHSC.dll", "ArtemisCCD", "artemishsc.DLL"})
        EXPECT_EQ(dynlib::Load(name), nullptr) << name;

    EXPECT_EQ(dicamsdk::Ordinal4(0), 0);
    uint32_t unit = 77;
    dicamsdk::Ordinal42(&unit);
    EXPECT_EQ(unit, 77u);
    EXPECT_EQ(dicamsdk::Ordinal19(1000), 0);
    std::vector<unsigned char> frame(dicamsdk::kFrameBytes, 0xAB);
    EXPECT_EQ(dicamsdk::DSCameraGrabFrame(frame.data()), 0);
    EXPECT_EQ(frame[0], 0xAB);

    uint32_t output = 5, handle = 9;
    std::vector<unsigned char> bytes(16, 0xCD);
    fcapi::CaptureRecord record{};
    record.buffer = bytes.data();
    EXPECT_NE(fcapi::FclInitialize("SAC4-2 camera", &output, record, &handle), 0);
    EXPECT_EQ(handle, 9u);
    EXPECT_NE(fcapi::FclGetOneFrame(handle, record), 0);
    EXPECT_EQ(bytes[0], 0xCD);
    fcapi::FclUninitialize(&handle);
    EXPECT_EQ(handle, 0u);
}
