// The JSON-RPC methods that run without the main window: every parameter
// check, the read-only methods, and guide and dither through the controller.
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "app/fake_guider_control.h"
#include "app/vez_controller.h"
#include "cameras/camera.h"
#include "core/configuration.h"
#include "core/vez_clock.h"
#include "server/json_reader.h"
#include "server/json_rpc.h"
#include "server/rpc_params.h"
#include "server/fake_rpc_client.h"
#include "support/test_env.h"
#include "support/test_mount.h"

namespace {

using vez::test::BadParams;
using vez::test::Request;

const std::string kInternal = R"("error":{"code":1,"message":"internal error"})";
const std::string kZero = R"("result":0)";

class FakeCamera : public GuideCamera {
public:
    using GuideCamera::CaptureFrame;
    bool CaptureFrame(int, usImage&, const wxRect&, bool) override { return false; }
    bool Connect() override { return false; }
    bool Disconnect() override { return false; }
};

class FakeFrame : public ControllerFrame {
public:
    explicit FakeFrame(vez::test::FakeGuiderControl& guider) : m_guider(guider) {}
    bool CaptureActive() override { return capturing; }
    void StartCapturing() override { capturing = true; }
    bool StartGuiding() override {
        m_guider.state = GuiderControl::STATE_GUIDING_ACTIVE;
        return false;
    }
    bool AutoExposureEnabled() override { return false; }
    void RestartAutoExposure() override {}
    bool Dither(double amount, bool raOnly) override {
        // Like the main window: a dither needs guiding.
        if (m_guider.state != GuiderControl::STATE_GUIDING_ACTIVE) return true;
        ditherAmount = amount;
        ditherRaOnly = raOnly;
        return false;
    }
    bool capturing = false;
    double ditherAmount = 0.0;
    bool ditherRaOnly = false;

private:
    vez::test::FakeGuiderControl& m_guider;
};

class RpcMethodsTest : public ::testing::Test {
protected:
    void SetUp() override {
        vez::test::StartDebugLog();
        pAppConfig = new AppConfig("VEZGuidingV2", 1);
        pAppConfig->ProfileBranch.UseProfile(1);
        VezController::Initialize();
        VezController::SetEnvironment(&guider, &frame);
    }
    void TearDown() override {
        VezController::CancelOperation("test over");
        VezController::SetEnvironment(nullptr, nullptr);
        VezController::Shutdown();
        pMount = pSecondaryMount = nullptr;
        pCamera = nullptr;
        delete pAppConfig;
        pAppConfig = nullptr;
    }

    // A connected camera and mount, for the operations that need them.
    void ConnectGear() {
        camera.DeviceConnected = true;
        pCamera = &camera;
        mount.Connect();
        pMount = &mount;
    }

    ManualClock clock;
    ScopedClock scopedClock{&clock};
    vez::test::FakeGuiderControl guider;
    FakeFrame frame{guider};
    vez::test::EventRecorder events;
    FakeCamera camera;
    vez::test::TestMount mount;
};

}  // namespace

TEST_F(RpcMethodsTest, ParameterChecksComeFirst) {
    struct Case {
        const char* method;
        const char* params;
        const char* message;
    };
    const Case cases[] = {
        {"set_exposure", R"(["2000"])", "expected exposure param"},
        {"set_exposure", "[2000.0]", "expected exposure param"},
        {"set_exposure", "[4294967296]", "expected exposure param"},
        {"set_exposure", "[]", "expected exposure param"},
        {"set_profile", "[true]", "expected profile id param"},
        {"set_profile", "[-2147483649]", "expected profile id param"},
        {"set_connected", "[1]", "expected connected boolean param"},
        {"set_paused", "[0]", "expected bool param at index 0"},
        {"set_paused", "[true,5]", "expected string param at index 1"},
        {"set_lock_position", "[100]", "expected lock position x, y params"},
        {"set_lock_position", R"([100,"200"])", "expected lock position x, y params"},
        {"set_lock_position", "[100,200,1]", "expected boolean param at index 2"},
        {"guide", "[]", "expected settle object param"},
        {"guide", "[[1,2,3]]", "expected settle object param"},
        {"guide", R"([{"pixels":1.5,"time":10}])", "invalid settle params"},
        {"guide", R"([{"pixels":1.5,"time":"10","timeout":60}])", "invalid settle params"},
        {"dither", R"(["3",false,{}])", "expected dither amount param"},
        {"dither", "[1e999,false,{}]", "expected dither amount param"},
        {"dither", "[3,0,{}]", "expected dither raOnly param"},
        {"dither", "[3,false]", "expected settle object param"},
        {"dither", R"([3,false,{"pixels":1,"timeout":30}])", "invalid settle params"},
        {"set_lock_shift_enabled", R"(["yes"])", "expected enabled boolean param"},
        {"set_lock_shift_params", "[[1,2]]", "expected lock shift object param"},
        {"set_lock_shift_params", R"([{"rate":[1,2,3]}])", "expected rate value array"},
        {"set_lock_shift_params", R"([{"rate":[1,"2"]}])", "expected rate value array"},
        {"set_lock_shift_params", R"([{"units":"arcsec/min"}])", "expected units 'arcsec/hr' or 'pixels/hr'"},
        {"set_lock_shift_params", R"([{"units":1}])", "expected units 'arcsec/hr' or 'pixels/hr'"},
        {"set_lock_shift_params", R"([{"axes":"RA"}])", "expected axes 'RA/Dec' or 'X/Y'"},
        {"set_lock_shift_params", R"([{"rate":[1,2],"Rate":[1,2]}])", "unknown lock shift attribute name"},
        {"clear_calibration", R"(["both","x"])", R"(expected param \"mount\", \"ao\", or \"both\")"},
        {"clear_calibration", "[1]", R"(expected param \"mount\", \"ao\", or \"both\")"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Request(c.method, c.params), BadParams(c.message)) << c.method << " " << c.params;
    EXPECT_TRUE(VezController::IsIdle());
}

TEST_F(RpcMethodsTest, WithoutMainWindowOrGuider) {
    // Well-formed requests that need the window or the guider.
    const std::pair<const char*, const char*> cases[] = {
        {"set_exposure", "[2000]"},
        {"set_profile", "[1]"},
        {"set_connected", "[true]"},
        {"set_paused", R"([true,"full"])"},
        {"set_lock_position", "[100,200.5]"},
        {"loop", ""},
        {"stop_capture", ""},
        {"flip_calibration", ""},
        {"deselect_star", ""},
        {"get_paused", ""},
        {"get_lock_position", ""},
        {"find_star", ""},
        {"get_lock_shift_enabled", ""},
        {"set_lock_shift_enabled", "[true]"},
        {"get_lock_shift_params", ""},
        {"set_lock_shift_params", R"([{"rate":[1,2],"units":"ARCSEC/HR","axes":"x/y"}])"},
        {"save_image", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Request(c.first, c.second), kInternal) << c.first;
    EXPECT_EQ(Request("get_exposure", ""), kZero);
    EXPECT_EQ(Request("get_pixel_scale", ""), R"("result":null)");
    EXPECT_EQ(Request("get_app_state", ""), R"("result":"Stopped")");
}

TEST_F(RpcMethodsTest, ReadOnlyMethods) {
    EXPECT_EQ(
        Request("get_exposure_durations", ""),
        R"("result":[-1,10,20,50,100,200,500,1000,1500,2000,2500,3000,3500,4000,4500,5000,6000,7000,8000,9000,10000,15000])");
    ASSERT_FALSE(pAppConfig->AddProfile("Simulator"));
    ASSERT_FALSE(pAppConfig->SwitchProfile("Simulator"));
    int id = pAppConfig->CurrentProfileId();
    std::string sid = std::to_string(id);
    EXPECT_EQ(Request("get_profile", ""), R"("result":{"id":)" + sid + R"(,"name":"Simulator"})");
    EXPECT_NE(Request("get_profiles", "").find(R"({"id":)" + sid + R"(,"name":"Simulator","selected":true})"),
              std::string::npos)
        << Request("get_profiles", "");

    EXPECT_EQ(Request("get_connected", ""), R"("result":false)");
    EXPECT_EQ(Request("get_calibrated", ""), R"("result":false)");
    FakeCamera camera;
    camera.DeviceConnected = true;
    pCamera = &camera;
    vez::test::TestMount mount;
    pMount = &mount;
    EXPECT_EQ(Request("get_connected", ""), R"("result":false)");
    mount.Connect();
    EXPECT_EQ(Request("get_connected", ""), R"("result":true)");
    mount.Calibrate(0.0, 1.5707963, 0.005, 0.005);
    EXPECT_EQ(Request("get_calibrated", ""), R"("result":true)");
    pCamera = nullptr;
}

TEST_F(RpcMethodsTest, ClearCalibrationPicksMountAndAo) {
    vez::test::TestMount ao("stepguider");
    ao.m_isAo = true;
    vez::test::TestMount scope;
    ao.Connect();
    scope.Connect();
    auto calibrate = [&] {
        ao.Calibrate(0.0, 1.5707963, 0.005, 0.005);
        scope.Calibrate(0.0, 1.5707963, 0.005, 0.005);
    };
    // Without an AO, "ao" clears nothing.
    pMount = &scope;
    calibrate();
    EXPECT_EQ(Request("clear_calibration", R"(["ao"])"), kZero);
    EXPECT_TRUE(scope.IsCalibrated());
    // A bare value or an empty list clears nothing; a bad word stops before clearing.
    pMount = &ao;
    pSecondaryMount = &scope;
    EXPECT_EQ(Request("clear_calibration", R"("mount")"), kZero);
    EXPECT_EQ(Request("clear_calibration", "[]"), kZero);
    EXPECT_EQ(Request("clear_calibration", "null"), kZero);
    EXPECT_EQ(Request("clear_calibration", R"(["mount","x"])"),
              BadParams(R"(expected param \"mount\", \"ao\", or \"both\")"));
    EXPECT_TRUE(ao.IsCalibrated() && scope.IsCalibrated());
    EXPECT_EQ(Request("clear_calibration", R"(["mount"])"), kZero);
    EXPECT_TRUE(ao.IsCalibrated());
    EXPECT_FALSE(scope.IsCalibrated());
    calibrate();
    EXPECT_EQ(Request("clear_calibration", R"(["ao"])"), kZero);
    EXPECT_FALSE(ao.IsCalibrated());
    EXPECT_TRUE(scope.IsCalibrated());
    // No params at all means both.
    calibrate();
    EXPECT_EQ(Request("clear_calibration", ""), kZero);
    EXPECT_FALSE(ao.IsCalibrated() || scope.IsCalibrated());
}

TEST_F(RpcMethodsTest, GuideAndDitherGoThroughTheController) {
    ConnectGear();
    // Dithering while not guiding is the controller's refusal.
    EXPECT_EQ(Request("dither", R"([3,false,{"pixels":1,"time":5,"timeout":30}])"),
              R"("error":{"code":1,"message":"Dither error"})");
    EXPECT_EQ(frame.ditherAmount, 0.0);

    EXPECT_EQ(Request("guide", R"([{"pixels":1.5,"time":10.9,"timeout":60}])"), kZero);
    EXPECT_FALSE(VezController::IsIdle());
    EXPECT_TRUE(frame.capturing);
    // A second operation is refused while the first runs.
    EXPECT_EQ(Request("guide", R"([{"pixels":1.5,"time":10,"timeout":60},true])"),
              R"("error":{"code":1,"message":"Cannot initiate guide while guide is in progress"})");
    VezController::CancelOperation("next");

    // A negative amount dithers by its size.
    guider.state = GuiderControl::STATE_GUIDING_ACTIVE;
    EXPECT_EQ(Request("dither", R"([-3,true,{"pixels":1,"time":5,"timeout":30}])"), kZero);
    EXPECT_EQ(frame.ditherAmount, 3.0);
    EXPECT_TRUE(frame.ditherRaOnly);
    VezController::CancelOperation("done");
}

// The second parameter of "guide" asks for a new calibration: a true or a
// non-zero whole number does, anything else does not.
TEST_F(RpcMethodsTest, GuideClearsTheCalibrationOnlyWhenAskedTo) {
    ConnectGear();
    const struct {
        const char* recalibrate;
        bool cleared;
    } cases[] = {{"", false},     {",false", false}, {",true", true},      {",0", false},
                 {",1", true},    {",-2", true},     {",\"true\"", false}, {",99999999999999999999", true},
                 {",null", false}};
    for (const auto& c : cases) {
        mount.Calibrate(0.0, 1.5707963, 0.005, 0.005);
        frame.capturing = false;
        guider.state = GuiderControl::STATE_NONE;
        EXPECT_EQ(Request("guide", std::string(R"([{"pixels":1.5,"time":10,"timeout":60})") + c.recalibrate + "]"),
                  kZero)
            << c.recalibrate;
        VezController::Step();  // the star selected
        VezController::Step();  // calibrated, or asked to calibrate again
        EXPECT_EQ(mount.IsCalibrated(), !c.cleared) << c.recalibrate;
        VezController::CancelOperation("next");
    }
}

TEST(RpcSettleObject, ReadByNameWithWholeSeconds) {
    struct Case {
        const char* json;
        bool complete;
        double pixels;
        int time;
        int timeout;
    };
    const Case cases[] = {
        {R"({"pixels":1.5,"time":10.9,"timeout":60})", true, 1.5, 10, 60},
        // Later members replace earlier ones; other names and non-numbers are ignored.
        {R"({"time":3,"pixels":2,"timeout":30,"time":7,"extra":1,"pixels":"x"})", true, 2.0, 7, 30},
        {R"({"pixels":1,"time":-0.5,"timeout":1e12})", true, 1.0, -1, 2147483647},
        {R"({"pixels":1,"time":-1e300,"timeout":30})", true, 1.0, -2147483647 - 1, 30},
        // Each of the three must be there.
        {R"({"time":5,"timeout":30})", false, 0, 0, 0},
        {R"({"pixels":1,"timeout":30})", false, 0, 0, 0},
        {R"({"pixels":1,"time":5})", false, 0, 0, 0},
        {R"({"pixels":1,"time":5,"Timeout":30})", false, 0, 0, 0},
        {R"({"pixels":1,"time":5,"timeout":null})", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        std::string text = c.json;
        JsonReader reader;
        ASSERT_TRUE(reader.ReadText(text.data())) << c.json;
        SettleParams settle;
        ASSERT_EQ(ParseSettleObject(reader.RootNode(), &settle), c.complete) << c.json;
        if (!c.complete) continue;
        EXPECT_FLOAT_EQ(settle.tolerance, c.pixels) << c.json;
        EXPECT_EQ(settle.settleTime, c.time) << c.json;
        EXPECT_EQ(settle.timeout, c.timeout) << c.json;
    }
}
