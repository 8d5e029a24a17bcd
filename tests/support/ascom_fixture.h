// The bench of the ASCOM driver tests: the COM stand-in's test environment,
// a device profile and a chooser, with one scripted driver registered under
// its ProgID and listed in the profile; its end fails the test when a driver
// was called through a pointer on a thread it was not handed to.
#pragma once

#include <gtest/gtest.h>
#include <string>

#include "support/com_fakes.h"
#include "support/test_env.h"

namespace vez::test {

class AscomDriverTest : public ::testing::Test {
protected:
    // Registers the driver under progId, lists it in the profile as a device
    // of deviceType named name, and registers the profile and the chooser.
    void InstallDriver(IDispatch* driver, const wchar_t* deviceType, const wchar_t* progId, const wchar_t* name) {
        env.Register(progId, driver);
        profile->AddDevice(deviceType, progId, name);
        env.RegisterProfile(profile.get());
        env.RegisterChooser(chooser.get());
    }
    void TearDown() override { EXPECT_EQ(env.WrongThreadCalls(), 0); }

    static bool Logged(const std::string& text) { return DebugLogText().find(text) != std::string::npos; }

    ComTestEnv env;
    FakeRef<FakeAscomProfile> profile;
    FakeRef<FakeChooser> chooser;
};

}  // namespace vez::test
