/*
 * Follows a guide offset from camera pixels to timed pulses and on to the places that report it.
 * MoveOffset turns the vector into mount axes, optionally filters each axis, divides by the axis
 * rate and moves RA before Dec; TestMount records the pulses. Sinks stands in for the mount
 * services, event server and application services at once, so one list shows the order in which
 * they are reached. The fixture registers it before a move and unregisters it afterwards.
 */
#include <cmath>
#include <future>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/thread.h>

#include "core/app_services.h"
#include "core/configuration.h"
#include "core/event_server_interface.h"
#include "core/guidinglog.h"
#include "guiding/guide_algorithm_hysteresis.h"
#include "mount/mount.h"
#include "mount/mount_services.h"
#include "support/test_env.h"
#include "support/test_mount.h"
#include "support/wx_test_util.h"

using vez::test::DebugLogText;
using vez::test::TestMount;

namespace {

// Records, in one list, every sink a guide step reaches.
struct Sinks : public MountServices, public EventServerInterface, public AppServices {
    // Fixed values let the tests recognise their step by frame 17 and time 12.5, both in the
    // callbacks and in the text of the guide log.
    GuideStepValues CurrentStepValues() override {
        GuideStepValues v;
        v.frameNumber = 17;
        v.time = 12.5;
        v.starMass = 3000;
        v.starSNR = 25;
        v.avgDist = 0.4;
        v.starError = 0;
        return v;
    }
    void GraphAddGuideStep(const GuideStepInfo& s) override { Record("graph", s); }
    void TargetAddGuideStep(const GuideStepInfo& s) override { Record("target", s); }
    void EmitGuideStep(const GuideStepInfo& s) override {
        // The guide log has the step already when the event goes out.
        if (gGuidingLog.Enabled()) {
            std::string text = vez::test::ReadFileText(gGuidingLog.FileName());
            // This entry goes into m_calls alone. While the guide log is open, the indexes of
            // m_calls therefore no longer match those of m_onGuiThread and m_cameraX.
            if (text.find("17,12.500,\"Mount\",") != std::string::npos) m_calls.push_back("log");
        }
        Record("event", s);
    }
    void SetStatusText(const wxString& text, int field) override {
        m_status.push_back(text);
        m_statusField = field;
    }
    bool HasMainWindow() override { return true; }
    // CallAfter defers the function until the GUI thread handles events, so a queued step does not
    // show up until the test pumps them.
    bool QueueOnGuiThread(std::function<void()> fn) override {
        wxAppConsole::GetInstance()->CallAfter(fn);
        return true;
    }
    // Copies the plain values out at once, because the reference to the step need not stay valid
    // after the callback.
    void Record(const char* what, const GuideStepInfo& s) {
        m_calls.push_back(what);
        m_onGuiThread.push_back(wxIsMainThread());
        m_cameraX.push_back(s.cameraOffset.X);
        m_last = {s.frameNumber, s.durationRA, s.durationDec, s.directionRA, s.directionDec, s.guideDistanceRA};
    }
    struct Last {
        int frame, durRA, durDec, dirRA, dirDec;
        double guideRA;
    } m_last{};
    std::vector<std::string> m_calls;
    std::vector<bool> m_onGuiThread;
    std::vector<double> m_cameraX;
    std::vector<wxString> m_status;
    int m_statusField = -1;
};

class MoveTest : public ::testing::Test {
protected:
    // The configuration comes first because the mount setup below depends on it. Identity
    // algorithms pass offsets unchanged, and with axes at 0 and 90 degrees and 0.01 px/ms each,
    // one pixel equals a pulse of 100 ms.
    void SetUp() override {
        pAppConfig = new AppConfig("VEZGuidingV2", 1);
        vez::test::StartDebugLog();
        RegisterMountServices(&m_sinks);
        RegisterEventServer(&m_sinks);
        RegisterServices(&m_sinks);
        m_mount.SetXAlgorithm(GUIDE_ALGORITHM_IDENTITY);
        m_mount.SetYAlgorithm(GUIDE_ALGORITHM_IDENTITY);
        m_mount.Connect();
        m_mount.Calibrate(0.0, M_PI / 2, 0.01, 0.01);
    }
    void TearDown() override {
        RegisterMountServices(nullptr);
        RegisterEventServer(nullptr);
        RegisterServices(nullptr);
    }
    Sinks m_sinks;
    TestMount m_mount;
};

}  // namespace

TEST_F(MoveTest, RaOffsetBecomesAWestPulse) {
    // A positive RA distance goes west: 5 px / 0.01 px/ms = 500 ms. The Dec move is still issued,
    // with an amount of 0, but it is left out of the status text.
    EXPECT_EQ(m_mount.MoveOffset(GuidePoint(5, 0), true), Mount::MOVE_SUCCEEDED);
    ASSERT_EQ(m_mount.m_moves.size(), 2u);
    EXPECT_EQ(m_mount.m_moves[0].direction, WEST);
    EXPECT_EQ(m_mount.m_moves[0].amount, 500);
    EXPECT_EQ(m_mount.m_moves[1].direction, NORTH);  // a Dec distance of 0
    EXPECT_EQ(m_mount.m_moves[1].amount, 0);
    ASSERT_EQ(m_sinks.m_status.size(), 1u);
    EXPECT_EQ(m_sinks.m_status[0], "West  5.00 px 500 ms");
    EXPECT_EQ(m_sinks.m_statusField, 1);
    EXPECT_EQ(m_sinks.m_last.frame, 17);
    EXPECT_EQ(m_sinks.m_last.durRA, 500);
    EXPECT_EQ(m_sinks.m_last.durDec, 0);
}

TEST_F(MoveTest, DecOnlyOffsetStartsInColumn42) {
    m_mount.MoveOffset(GuidePoint(0, -3), true);
    EXPECT_EQ(m_mount.m_moves[1].direction, NORTH);
    EXPECT_EQ(m_mount.m_moves[1].amount, 300);
    ASSERT_EQ(m_sinks.m_status.size(), 1u);
    // Without an RA part the Dec text is padded to start after 42 blanks.
    EXPECT_EQ(m_sinks.m_status[0], std::string(42, ' ') + "North 3.00 px 300 ms");

    m_mount.MoveOffset(GuidePoint(-1, 2), true);
    // The RA text is 20 characters long, so ten blanks make the Dec text start after 30 characters
    // here, not 42.
    EXPECT_EQ(m_sinks.m_status[1], "East  1.00 px 100 ms" + std::string(10, ' ') + "South 2.00 px 200 ms");
    // The step record carries each axis's own direction and duration.
    EXPECT_EQ(m_sinks.m_last.dirRA, EAST);
    EXPECT_EQ(m_sinks.m_last.dirDec, SOUTH);
    EXPECT_EQ(m_sinks.m_last.durRA, 100);
    EXPECT_EQ(m_sinks.m_last.durDec, 200);
}

TEST_F(MoveTest, HalfAMillisecondRoundsUp) {
    // 0.005 px / 0.01 px/ms is exactly half a millisecond.
    m_mount.MoveOffset(GuidePoint(0.005, 0), false);
    EXPECT_EQ(m_mount.m_moves[0].amount, 1);
}

TEST_F(MoveTest, PulsesUseEachAxisRateWithTheRaRateCompensatedForDeclination) {
    // RA 0.01 px/ms and Dec 0.02 px/ms calibrated on the equator; away from
    // it the RA rate falls with cos(declination), the Dec rate stays.
    TestMount pointing;
    pointing.m_reportsPointing = true;
    pPointingMount = &pointing;
    const struct {
        double declinationDeg;
        int raMs;
    } cases[] = {{0.0, 300}, {60.0, 600}, {-60.0, 600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.declinationDeg);
        // Calibrating anew in each round starts from the uncompensated rate at declination 0. At
        // 60 degrees the RA rate is 0.005 px/ms, so 3 px need 600 ms; the cosine is the same at
        // -60. Dec needs 2 / 0.02 = 100 ms throughout.
        m_mount.Calibrate(0.0, M_PI / 2, 0.01, 0.02);
        pointing.m_declination = c.declinationDeg * M_PI / 180.0;
        m_mount.AdjustCalibrationForScopePointing();
        m_mount.m_moves.clear();
        m_mount.MoveOffset(GuidePoint(3.0, -2.0), false);
        ASSERT_EQ(m_mount.m_moves.size(), 2u);
        EXPECT_EQ(m_mount.m_moves[0].direction, WEST);
        EXPECT_EQ(m_mount.m_moves[0].amount, c.raMs);
        EXPECT_EQ(m_mount.m_moves[1].direction, NORTH);
        EXPECT_EQ(m_mount.m_moves[1].amount, 100);
    }
    // TearDown does not clear this pointer, and the mount it refers to ends with this test.
    pPointingMount = nullptr;
}

TEST_F(MoveTest, TransformsFollowTheRaAngle) {
    // With RA along the camera's Y axis, the vector (0, 4) lies wholly on RA. The transforms
    // return false on success.
    m_mount.Calibrate(M_PI / 2, M_PI, 0.01, 0.01);
    GuidePoint m;
    ASSERT_FALSE(m_mount.CameraToMount(GuidePoint(0, 4), &m));
    EXPECT_NEAR(m.X, 4.0, 1e-12);
    EXPECT_NEAR(m.Y, 0.0, 1e-12);
}

TEST_F(MoveTest, MountToCameraUndoesCameraToMount) {
    // An error of -pi puts the Dec axis at the RA angle plus 270 degrees, which reverses it. The
    // round trip must hold for both senses of Dec.
    const double orthoErrors[] = {0.0, -M_PI};
    const GuidePoint vectors[] = {GuidePoint(3, 4), GuidePoint(-2.5, 0.5), GuidePoint(0, -7), GuidePoint(1e-3, 9)};
    for (double err : orthoErrors) {
        double xAngle = 0.7;
        m_mount.Calibrate(xAngle, xAngle + M_PI / 2 - err, 0.01, 0.01);
        for (const GuidePoint& v : vectors) {
            GuidePoint m, c;
            ASSERT_FALSE(m_mount.CameraToMount(v, &m));
            ASSERT_FALSE(m_mount.MountToCamera(m, &c));
            EXPECT_NEAR(c.X, v.X, 1e-9) << err;
            EXPECT_NEAR(c.Y, v.Y, 1e-9) << err;
        }
    }
}

TEST_F(MoveTest, InvalidOrNonFiniteVectorFailsWithoutAnyOutput) {
    // A default GuidePoint is invalid, while the other two are valid points with a NaN or infinite
    // coordinate. All must be refused before a pulse, status or report goes out.
    const GuidePoint bad[] = {GuidePoint(), GuidePoint(NAN, 1), GuidePoint(1, INFINITY)};
    for (const GuidePoint& v : bad) EXPECT_EQ(m_mount.MoveOffset(v, true), Mount::MOVE_FAILED);
    EXPECT_TRUE(m_mount.m_moves.empty());
    EXPECT_TRUE(m_sinks.m_calls.empty());
    EXPECT_TRUE(m_sinks.m_status.empty());
    EXPECT_TRUE(gGuidingLog.FileName().empty() ||
                vez::test::ReadFileText(gGuidingLog.FileName()).find("\"Mount\"") == std::string::npos);
    std::string log = DebugLogText();
    EXPECT_NE(log.find("Error thrown from mount:"), std::string::npos);
    EXPECT_NE(log.find("->invalid cameraVectorEndPoint\n"), std::string::npos);
    EXPECT_NE(log.find("->Unable to transform camera coordinates\n"), std::string::npos);
    // The output starts out valid so that the check below proves a failed transform invalidates
    // it.
    GuidePoint m(1, 1);
    EXPECT_TRUE(m_mount.MountToCamera(GuidePoint(), &m));
    EXPECT_FALSE(m.IsValid());
}

TEST_F(MoveTest, NormalMoveReachesTheSinksInOrder) {
    ASSERT_FALSE(gGuidingLog.OpenLog());
    m_mount.MoveOffset(GuidePoint(5, 0), true);
    // The log comes first because EmitGuideStep finds the step already written in the file.
    EXPECT_EQ(m_sinks.m_calls, (std::vector<std::string>{"log", "event", "graph", "target"}));
    for (bool gui : m_sinks.m_onGuiThread) EXPECT_TRUE(gui);
    std::string text = vez::test::ReadFileText(gGuidingLog.FileName());
    // The RA pulse is logged as 500,W, while a Dec pulse of 0 is followed by an empty direction.
    EXPECT_NE(text.find("17,12.500,\"Mount\",5.000,0.000,5.000,0.000,5.000,0.000,500,W,0,,,,3000,25.00,0\n"),
              std::string::npos)
        << text;
    // The log is a global object. Left open, it would add log entries to the call lists of later
    // tests.
    gGuidingLog.CloseLog();
}

TEST_F(MoveTest, NonNormalMoveSkipsAlgorithmsGraphAndTarget) {
    // Hysteresis would shorten the 1 px to 0.63 px, so the 100 ms below proves that it was
    // bypassed.
    m_mount.SetXAlgorithm(GUIDE_ALGORITHM_HYSTERESIS);
    m_mount.MoveOffset(GuidePoint(1, 0), false);
    EXPECT_EQ(m_mount.m_moves[0].amount, 100);  // the full amount
    EXPECT_EQ(m_sinks.m_calls, (std::vector<std::string>{"event"}));
    EXPECT_DOUBLE_EQ(m_sinks.m_last.guideRA, 1.0);
    // The algorithm's memory was not fed: a normal move now starts from scratch.
    m_mount.MoveOffset(GuidePoint(1, 0), true);
    // Each move adds an RA and a Dec entry, so index 2 is the RA pulse of the second move: 0.63 px
    // / 0.01 = 63 ms.
    EXPECT_EQ(m_mount.m_moves[2].amount, 63);
}

TEST_F(MoveTest, ANormalMoveFiltersEachAxisThroughItsOwnAlgorithm) {
    // Hysteresis with its defaults passes 0.9 * 0.7 of a first input; the
    // identity passes it whole. RA 3 px at 0.01 px/ms, Dec 4 px at 0.02 px/ms.
    const struct {
        int raKind, decKind;
        int raMs, decMs;
    } cases[] = {{GUIDE_ALGORITHM_HYSTERESIS, GUIDE_ALGORITHM_IDENTITY, 189, 200},
                 {GUIDE_ALGORITHM_IDENTITY, GUIDE_ALGORITHM_HYSTERESIS, 300, 126}};
    // Just one axis is filtered per round, so exchanged algorithms would show. RA gives 3 * 0.63 /
    // 0.01 = 189 ms, Dec gives 4 * 0.63 / 0.02 = 126 ms.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raKind);
        m_mount.SetXAlgorithm(c.raKind);
        m_mount.SetYAlgorithm(c.decKind);
        m_mount.Calibrate(0.0, M_PI / 2, 0.01, 0.02);
        m_mount.m_moves.clear();
        m_mount.MoveOffset(GuidePoint(3.0, -4.0), true);
        ASSERT_EQ(m_mount.m_moves.size(), 2u);
        EXPECT_EQ(m_mount.m_moves[0].amount, c.raMs);
        EXPECT_EQ(m_mount.m_moves[1].amount, c.decMs);
        EXPECT_EQ(m_mount.m_moves[1].direction, NORTH);
    }
}

TEST_F(MoveTest, AStopFromTheRaMoveSkipsTheDecMove) {
    // TestMount returns this result from its moves. A stop ends the step after RA, so a single
    // move is recorded.
    m_mount.m_moveResult = Mount::MOVE_FAILED_STOP_GUIDING;
    EXPECT_EQ(m_mount.MoveOffset(GuidePoint(1, 1), true), Mount::MOVE_FAILED_STOP_GUIDING);
    EXPECT_EQ(m_mount.m_moves.size(), 1u);
    m_mount.m_moves.clear();
    m_mount.m_moveResult = Mount::MOVE_FAILED;
    EXPECT_EQ(m_mount.MoveOffset(GuidePoint(1, 1), true), Mount::MOVE_FAILED);
    EXPECT_EQ(m_mount.m_moves.size(), 2u);  // a plain failure still moves Dec
}

TEST_F(MoveTest, UnusableRateMovesNothing) {
    // A rate of 0 makes 2 / 0 infinite, and the pulse becomes 0 with a log entry.
    m_mount.Calibrate(0.0, M_PI / 2, 0.01, 0.0);
    m_mount.MoveOffset(GuidePoint(0, 2), true);
    EXPECT_EQ(m_mount.m_moves[1].amount, 0);
    EXPECT_NE(DebugLogText().find("Dec move amount not finite"), std::string::npos);
    m_mount.Calibrate(0.0, M_PI / 2, 1e-12, 0.01);
    // 1e6 / 1e-12 = 1e18 is finite but far beyond an int, so it is limited instead of dropped.
    m_mount.MoveOffset(GuidePoint(1e6, 0), true);
    EXPECT_EQ(m_mount.m_moves[2].amount, INT_MAX);  // clamped, not wrapped
}

TEST_F(MoveTest, AStepMadeOnAWorkerReachesTheDisplaysOnTheGuiThread) {
    auto result = std::async(std::launch::async, [this] { return m_mount.MoveOffset(GuidePoint(2, 0), true); });
    // Waiting for the result also makes it safe to read the lists that the worker filled. The
    // event was sent directly from the worker; the graph and target calls are still queued.
    ASSERT_EQ(result.get(), Mount::MOVE_SUCCEEDED);
    ASSERT_EQ(m_sinks.m_calls, (std::vector<std::string>{"event"}));
    EXPECT_FALSE(m_sinks.m_onGuiThread[0]);
    ASSERT_TRUE(vez::test::PumpUntil([&] { return m_sinks.m_calls.size() == 3; }, 2000));
    EXPECT_EQ(m_sinks.m_calls[1], "graph");
    EXPECT_EQ(m_sinks.m_calls[2], "target");
    EXPECT_TRUE(m_sinks.m_onGuiThread[1]);
    EXPECT_TRUE(m_sinks.m_onGuiThread[2]);
    EXPECT_EQ(m_sinks.m_cameraX[2], 2.0);  // the copy outlived the move
}
