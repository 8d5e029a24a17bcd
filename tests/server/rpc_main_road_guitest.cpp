// The main road driven through the JSON-RPC methods alone, on a real main
// window with the simulator camera and the mount on its guide port: connect,
// guide on a calibrated mount, dither, stop.
#include <gtest/gtest.h>

#include "app/main_window_fixture.h"
#include "app/vez_controller.h"
#include "cameras/sim_params.h"
#include "core/calibration_data.h"
#include "mount/mount.h"
#include "server/fake_rpc_client.h"

using vez::test::DebugLogText;
using vez::test::Occurrences;
using vez::test::PumpUntil;
using vez::test::Request;

namespace {
const std::string kZero = R"("result":0)";
// Guide and dither operations that settled.
int Completed() {
    return Occurrences(DebugLogText(), "VezController complete: success");
}
const char* kSettle = R"({"pixels":1.5,"time":1,"timeout":60})";

class RpcMainRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        vez::test::FreshStore();
        pAppConfig->ProfileBranch.PutString("/camera/LastMenuChoice", "Simulator");
        pAppConfig->ProfileBranch.PutString("/scope/LastMenuChoice", "On-camera");
        SimCamParameters::Set(SimCamParameters());
        VezController::Initialize();
        vez::test::ShowMainWindow();
    }
    void TearDown() override {
        VezController::CancelOperation("test over");
        if (pFrame) pFrame->Close(true);
        PumpUntil([] { return wxTopLevelWindows.IsEmpty(); }, 5000);
        VezController::Shutdown();
    }
};
}  // namespace

TEST_F(RpcMainRoadTest, ConnectGuideDitherStop) {
    EXPECT_EQ(Request("set_connected", "[true]"), kZero);
    EXPECT_EQ(Request("get_connected", ""), R"("result":true)");
    EXPECT_EQ(Request("get_calibrated", ""), R"("result":false)");
    // A calibration as the simulator's mount would measure it, so that
    // guiding starts at once.
    CalibrationData cal;
    cal.xRate = cal.yRate = 0.01;
    cal.xAngle = 0.0;
    cal.yAngle = 1.5707963;
    pMount->SetCalibration(cal);
    EXPECT_EQ(Request("get_calibrated", ""), R"("result":true)");
    EXPECT_EQ(Request("set_exposure", "[100]"), R"("result":1)");

    EXPECT_EQ(Request("guide", std::string("[") + kSettle + "]"), kZero);
    ASSERT_TRUE(PumpUntil([] { return Completed() >= 1; }, 20000));
    EXPECT_GT(Occurrences(DebugLogText(), "VezController: settling"), 0);
    EXPECT_EQ(Request("get_app_state", ""), R"("result":"Guiding")");
    EXPECT_EQ(Request("get_lock_position", "").rfind(R"("result":[)", 0), 0u);

    const std::string before = Request("get_lock_position", "");
    EXPECT_EQ(Request("dither", std::string("[-3,false,") + kSettle + "]"), kZero);
    // The lock position moved at once; settling follows as frames come.
    EXPECT_NE(Request("get_lock_position", ""), before);

    VezController::CancelOperation("enough");
    EXPECT_EQ(Request("stop_capture", ""), kZero);
    ASSERT_TRUE(PumpUntil([] { return !pFrame->CaptureActive; }, 5000));
    EXPECT_EQ(Request("dither", std::string("[3,false,") + kSettle + "]"),
              R"("error":{"code":1,"message":"Dither error"})");
    EXPECT_EQ(Completed(), 1);
}
