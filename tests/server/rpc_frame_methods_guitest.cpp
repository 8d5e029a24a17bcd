// The JSON-RPC methods that act on the main window and its equipment dialog,
// on a real main window with the simulator camera.
#include <gtest/gtest.h>

#include "app/myframe.h"
#include "cameras/camera.h"
#include "core/configuration.h"
#include "server/fake_rpc_client.h"
#include "support/test_env.h"
#include "support/wx_test_util.h"

using vez::test::Request;

namespace {
const std::string kZero = R"("result":0)";

class RpcFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        vez::test::StartDebugLog();
        delete pAppConfig;
        pAppConfig = new AppConfig("VEZGuidingV2", 1);
        pAppConfig->SetupCurrentProfile();
        pAppConfig->GlobalBranch.PutBoolean("/ServerMode", false);
        pAppConfig->ProfileBranch.PutString("/camera/LastMenuChoice", "Simulator");
        // A second profile, known to the equipment dialog from the start.
        ASSERT_FALSE(pAppConfig->AddProfile("Other"));
        pFrame = new MyFrame(1, nullptr);
        pFrame->Show(true);
        vez::test::PumpUntil([] { return pFrame->IsShownOnScreen(); }, 2000);
    }
    void TearDown() override {
        Request("set_connected", "[false]");
        if (pFrame) pFrame->Close(true);
        vez::test::PumpUntil([] { return wxTopLevelWindows.IsEmpty(); }, 3000);
    }
};
}  // namespace

TEST_F(RpcFrameTest, ExposureDurations) {
    EXPECT_EQ(Request("set_exposure", "[2000]"), R"("result":1)");
    EXPECT_EQ(Request("set_exposure", "[2001]"), R"("error":{"code":1,"message":"could not set exposure duration"})");
    EXPECT_EQ(Request("set_exposure", R"(["2000"])"), R"("error":{"code":-32602,"message":"expected exposure param"})");
    // Without a connected camera there is no exposure.
    EXPECT_EQ(Request("get_exposure", ""), kZero);
    EXPECT_EQ(Request("set_connected", "[true]"), kZero);
    EXPECT_EQ(Request("get_exposure", ""), R"("result":2000)");
}

TEST_F(RpcFrameTest, ConnectingAndProfiles) {
    const std::string other = std::to_string(pAppConfig->FindProfileId("Other"));
    const std::string current = std::to_string(pAppConfig->CurrentProfileId());

    EXPECT_EQ(Request("get_connected", ""), R"("result":false)");
    EXPECT_EQ(Request("set_connected", "[true]"), kZero);
    EXPECT_EQ(Request("get_connected", ""), R"("result":true)");
    EXPECT_EQ(Request("set_profile", "[" + other + "]"),
              R"("error":{"code":1,"message":"cannot set profile when equipment is connected"})");
    // The current profile's own id succeeds at once.
    EXPECT_EQ(Request("set_profile", "[" + current + "]"), kZero);
    EXPECT_EQ(Request("set_connected", "[false]"), kZero);
    EXPECT_EQ(Request("get_connected", ""), R"("result":false)");
    EXPECT_EQ(Request("set_profile", "[99]"), R"("error":{"code":1,"message":"invalid profile id"})");
    EXPECT_EQ(Request("set_profile", "[" + other + "]"), kZero);
    EXPECT_EQ(Request("get_profile", ""), R"("result":{"id":)" + other + R"(,"name":"Other"})");
}

TEST_F(RpcFrameTest, PauseTypes) {
    struct Case {
        const char* params;
        const char* logged;
    };
    // Only the exact word "full" pauses the exposures too; parameter 1 is not
    // read when resuming.
    const Case cases[] = {
        {R"([true,"full"])", "SetPaused type=2"}, {"[false,5]", "SetPaused type=0"},
        {R"([true,"FULL"])", "SetPaused type=1"}, {"[false]", "SetPaused type=0"},
        {"[true]", "SetPaused type=1"},
    };
    for (const Case& c : cases) {
        size_t before = vez::test::DebugLogText().size();
        EXPECT_EQ(Request("set_paused", c.params), kZero) << c.params;
        EXPECT_NE(vez::test::DebugLogText().find(c.logged, before), std::string::npos) << c.params;
    }
    // The main window's guider is what the state methods read.
    EXPECT_EQ(Request("get_paused", ""), R"("result":true)");
    EXPECT_EQ(Request("get_app_state", ""), R"("result":"Paused")");
    EXPECT_EQ(Request("set_paused", "[false]"), kZero);
    EXPECT_EQ(Request("get_paused", ""), R"("result":false)");
    EXPECT_EQ(Request("get_app_state", ""), R"("result":"Stopped")");
    EXPECT_EQ(Request("save_image", ""), R"("error":{"code":2,"message":"no image available"})");
}
