// An ASCOM telescope connected behind a real main window: the background
// connect through the progress-window runner, its parent and the status bar.
#include <gtest/gtest.h>
#include <thread>
#include <wx/statusbr.h>

#include "main_window_fixture.h"
#include "mount/mount_services.h"
#include "mount/scope_ascom.h"
#include "support/com_fakes.h"
#include "support/fake_telescope.h"

namespace {

using vez::test::PumpUntil;

// Starts the connect with fake COM objects in place of a driver. env is declared first, so it is
// destroyed after the two fakes registered with it.
class AscomMainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        vez::test::FreshStore();
        pAppConfig->GlobalBranch.PutBoolean("/ServerMode", false);
        env.Register(L"ASCOM.Fake.Telescope", tel.get());
        profile->AddDevice(L"Telescope", L"ASCOM.Fake.Telescope", L"Fake Scope");
        env.RegisterProfile(profile.get());
        vez::test::ShowMainWindow();
    }
    // Close(true) may leave the actual deletion to the event loop, so events are pumped for up to
    // 3 s before the window list is checked.
    void TearDown() override {
        if (pFrame) pFrame->Close(true);
        PumpUntil([] { return wxTopLevelWindows.IsEmpty(); }, 3000);
        EXPECT_TRUE(wxTopLevelWindows.IsEmpty());
        EXPECT_EQ(env.WrongThreadCalls(), 0);
    }

    vez::test::ComTestEnv env;
    vez::test::FakeRef<vez::test::FakeTelescope> tel;
    vez::test::FakeRef<vez::test::FakeAscomProfile> profile;
};

}  // namespace

TEST_F(AscomMainWindowTest, ConnectRunsInTheBackgroundUnderTheMainWindow) {
    EXPECT_EQ(TheMountServices().ConnectParent(), pFrame);
    ScopeASCOM::EnumAscomScopes();
    {
        ScopeASCOM scope("Fake Scope (ASCOM)");
        // Connect and Disconnect return true on error, so false here means the telescope
        // connected.
        EXPECT_FALSE(scope.Connect());
        EXPECT_TRUE(scope.IsConnected());
        EXPECT_TRUE(tel->connected);
        std::vector<vez::test::ComCall> puts = tel->CallsOf("Connected");
        ASSERT_EQ(puts.size(), 1u);
        // The one write of Connected must come from a thread other than the test's own, which is
        // what makes the connect a background one.
        EXPECT_NE(puts[0].thread, std::this_thread::get_id());
        // The wait's result is dropped because the next line compares the text again and prints
        // the actual one on failure.
        PumpUntil([] { return pFrame->GetStatusBar()->GetStatusText(0) == "Fake Scope connected"; }, 2000);
        EXPECT_EQ(pFrame->GetStatusBar()->GetStatusText(0), "Fake Scope connected");
        EXPECT_FALSE(scope.Disconnect());
        EXPECT_FALSE(tel->connected);
    }
}
