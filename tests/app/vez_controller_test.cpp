/*
 * Drives VezController through its static calls, with fakes in place of the guider, the frame, the
 * camera and the mount, and checks its state, error texts, events and logs. A request goes in
 * through Guide or Dither, whose return value says only whether it was accepted; the outcome
 * arrives later in events.settleDone, where an empty string means success. Step moves the
 * operation on, and Frame calls it after advancing a manual clock, so no real time passes. Tests
 * write the guider's state themselves to play the guider's part. The controller is shared by the
 * whole process, so every test must leave it idle.
 */
#include <gtest/gtest.h>

#include "app/fake_guider_control.h"
#include "app/vez_controller.h"
#include "cameras/camera.h"
#include "core/configuration.h"
#include "core/guidinglog.h"
#include "core/vez_clock.h"
#include "server/event_messages.h"
#include "support/stub_camera.h"
#include "support/test_env.h"
#include "support/test_mount.h"

namespace {

using vez::test::FakeGuiderControl;

using FakeCamera = vez::test::StubCamera;

// Stands in for the main window: it counts the controller's calls, keeps the arguments of a dither
// and fails on demand. StartGuiding and Dither return true for an error, the opposite of Guide and
// Dither in VezController.
class FakeFrame : public ControllerFrame {
public:
    explicit FakeFrame(FakeGuiderControl& guider) : m_guider(guider) {}
    bool CaptureActive() override { return capturing; }
    void StartCapturing() override {
        captureStarts++;
        capturing = true;
    }
    // The attempt is counted even when it is set to fail, and a failure leaves the guider's state
    // alone. On success an uncalibrated mount puts the guider into calibration and a calibrated
    // one into guiding; having no mount counts as calibrated.
    bool StartGuiding() override {
        guidingStarts++;
        if (startGuidingFails) return true;
        bool calibrated = !pMount || pMount->IsCalibrated();
        m_guider.state = calibrated ? GuiderControl::STATE_GUIDING_ACTIVE : GuiderControl::STATE_CAL_PRIMARY;
        return false;
    }
    bool AutoExposureEnabled() override { return autoExposure; }
    void RestartAutoExposure() override { autoExposureRestarts++; }
    bool DarksRunActive() override { return darksRun; }
    // The arguments are recorded before the result is returned, so an amount still at 0.0 shows
    // that the controller never asked for a dither.
    bool Dither(double amount, bool raOnly) override {
        ditherAmount = amount;
        ditherRaOnly = raOnly;
        return ditherFails;
    }

    bool capturing = false;
    bool darksRun = false;
    bool startGuidingFails = false;
    bool autoExposure = false;
    bool ditherFails = false;
    int captureStarts = 0;
    int guidingStarts = 0;
    int autoExposureRestarts = 0;
    double ditherAmount = 0.0;
    bool ditherRaOnly = false;

private:
    FakeGuiderControl& m_guider;
};

// Both times are in seconds: Frame advances the clock by 1000 ms, and a settleTime of 2 is met two
// frames after the run starts.
SettleParams Settle(double tolerance, int settleTime, int timeout) {
    SettleParams p;
    p.tolerance = tolerance;
    p.settleTime = settleTime;
    p.timeout = timeout;
    return p;
}

// Holds the controller's surroundings for one test. By default the camera and mount are connected
// and the mount is calibrated, so a test that wants a calibration has to clear the old one or ask
// for a new one.
class VezControllerTest : public ::testing::Test {
protected:
    // The configuration comes before the controller, and the environment is set before any
    // request, since Guide and Dither act through the guider and frame given here.
    void SetUp() override {
        vez::test::StartDebugLog();
        pAppConfig = new AppConfig("VEZGuidingV2", 1);
        pAppConfig->ProfileBranch.UseProfile(1);
        VezController::Initialize();
        VezController::SetEnvironment(&guider, &frame);
        camera = new FakeCamera;
        camera->Connect();
        pCamera = camera;
        mount.Connect();
        mount.Calibrate(0.0, 1.5707963, 0.005, 0.005);
        pMount = &mount;
    }
    // An operation still running here fails the test, and the cancel then ends it so that it
    // cannot reach the next one. The environment is taken away while guider and frame still exist,
    // and the global pointers are cleared before the camera is deleted.
    void TearDown() override {
        EXPECT_TRUE(VezController::IsIdle());
        VezController::CancelOperation("test over");
        VezController::SetEnvironment(nullptr, nullptr);
        VezController::Shutdown();
        pMount = nullptr;
        pSecondaryMount = nullptr;
        pCamera = nullptr;
        delete camera;
        delete pAppConfig;
        pAppConfig = nullptr;
    }

    // The system already guides on a calibrated mount.
    void Guiding() {
        frame.capturing = true;
        guider.state = GuiderControl::STATE_GUIDING_ACTIVE;
    }
    // One completed frame, one second after the last.
    void Frame(double distance, bool locked = true) {
        // The clock moves before the step, so the first frame after a request already sees one
        // second gone. A bare VezController::Step() lets no time pass, which suits the stages
        // before settling.
        clock.Advance(1000);
        guider.distance = distance;
        guider.locked = locked;
        VezController::Step();
    }
    int State() const { return VezController::CurrentState(); }

    // Members are built in this order and destroyed in reverse: the clock outlives the ScopedClock
    // that points to it, and the guider outlives the frame that holds a reference to it.
    ManualClock clock;
    ScopedClock scopedClock{&clock};
    FakeGuiderControl guider;
    FakeFrame frame{guider};
    FakeCamera* camera = nullptr;
    vez::test::TestMount mount;
    vez::test::EventRecorder events;
    wxString error;
};

}  // namespace

TEST_F(VezControllerTest, SettleTimeZeroSucceedsOnTheSecondInRangeFrame) {
    Guiding();
    ASSERT_TRUE(VezController::Guide(false, Settle(1.5, 0, 60), &error));
    // Already guiding: no capture restart and no calibration, settling at once.
    EXPECT_EQ(State(), VezController::STATE_SETTLE_WAIT);
    EXPECT_EQ(frame.captureStarts, 0);
    EXPECT_EQ(frame.guidingStarts, 0);

    // The first frame in range only starts the run, at time 0, and reports progress. The second
    // finds 1 s gone, which meets a settle time of 0, and sends the final event without another
    // progress event.
    Frame(0.5);
    EXPECT_TRUE(events.settleDone.empty());
    ASSERT_EQ(events.settling.size(), 1u);
    EXPECT_EQ(events.settling[0].time, 0.0);
    Frame(0.5);
    ASSERT_EQ(events.settleDone.size(), 1u);
    EXPECT_EQ(events.settleDone[0], "");
    EXPECT_EQ(events.settling.size(), 1u);
    std::string log = vez::test::DebugLogText();
    EXPECT_NE(log.find("VezController: newstate STATE_SETTLE_WAIT"), std::string::npos);
    EXPECT_NE(log.find("VezController: settling, locked = 1, distance = 0.50 (1.50)"), std::string::npos);
    EXPECT_NE(log.find("VezController complete: success"), std::string::npos);
}

TEST_F(VezControllerTest, AnOutOfRangeFrameRestartsTheSettleRun) {
    Guiding();
    clock.Advance(120000);  // the time-out runs from the settle's own start, not from start-up
    ASSERT_TRUE(VezController::Guide(false, Settle(1.0, 2, 60), &error));
    Frame(0.4);  // the run starts
    Frame(1.0);  // 1 s in range: the tolerance itself is in range
    Frame(3.0);  // out of range: the run ends
    Frame(0.4);  // a new run starts
    Frame(0.4);  // 1 s
    EXPECT_TRUE(events.settleDone.empty());
    // Every frame that does not finish the settle sends one progress event, the one out of range
    // included. That one reports its true distance of 3.0 and a time of 0.
    ASSERT_EQ(events.settling.size(), 5u);
    EXPECT_EQ(events.settling[1].time, 1.0);
    EXPECT_EQ(events.settling[2].time, 0.0);
    EXPECT_EQ(events.settling[2].distance, 3.0);
    EXPECT_EQ(events.settling[4].settleTime, 2.0);
    Frame(0.4);  // 2 s: settled
    ASSERT_EQ(events.settleDone.size(), 1u);
    EXPECT_EQ(events.settleDone[0], "");
}

TEST_F(VezControllerTest, TimeoutZeroFailsOnTheFirstFrameThatDoesNotSettle) {
    gGuidingLog.SetLogging(true);
    Guiding();
    // A timeout of 0 does not fail inside Guide, since the time is only checked on a frame. At 0.2
    // that frame is in range, but the settle time of 5 is not met, so it fails and sends no
    // progress event.
    ASSERT_TRUE(VezController::Guide(false, Settle(1.5, 5, 0), &error));
    EXPECT_TRUE(events.settleDone.empty());
    Frame(0.2);
    ASSERT_EQ(events.settleDone.size(), 1u);
    EXPECT_EQ(events.settleDone[0], "timed-out waiting for guider to settle");
    EXPECT_TRUE(events.settling.empty());
    EXPECT_NE(vez::test::DebugLogText().find("VEZController complete: fail: timed-out waiting for guider to settle"),
              std::string::npos);
    // The name is taken while logging is on, and the file is read only after logging has been
    // switched off.
    wxString logFile = gGuidingLog.FileName();
    gGuidingLog.SetLogging(false);
    EXPECT_NE(vez::test::ReadFileText(logFile).find("INFO: SETTLING STATE CHANGE, Settling failed"), std::string::npos);
}

TEST_F(VezControllerTest, ALostStarIsNeverInRange) {
    Guiding();
    ASSERT_TRUE(VezController::Guide(false, Settle(1.5, 0, 10), &error));
    // The distance of 0.0 is within the tolerance, so only the missing lock keeps the run from
    // starting. Frames 1 to 9 report progress, and the tenth reaches the timeout of 10 s and
    // fails.
    for (int i = 0; i < 9; i++) Frame(0.0, false);
    EXPECT_TRUE(events.settleDone.empty());
    EXPECT_EQ(events.settling.size(), 9u);
    Frame(0.0, false);
    ASSERT_EQ(events.settleDone.size(), 1u);
    EXPECT_EQ(events.settleDone[0], "timed-out waiting for guider to settle");
}

TEST_F(VezControllerTest, ASecondRequestIsRefusedWhileAnOperationRuns) {
    Guiding();
    ASSERT_TRUE(VezController::Guide(false, Settle(1.5, 5, 60), &error));
    // The refusal comes before the frame is asked, so ditherAmount stays 0.0, and the running
    // guide keeps its state. The error names the refused request first and the running one second.
    EXPECT_FALSE(VezController::Dither(3.0, false, Settle(1.5, 5, 60), &error));
    EXPECT_EQ(error, "Cannot initiate dither while guide is in progress");
    EXPECT_FALSE(VezController::Guide(false, Settle(1.5, 5, 60), &error));
    EXPECT_EQ(error, "Cannot initiate guide while guide is in progress");
    EXPECT_EQ(frame.ditherAmount, 0.0);
    EXPECT_EQ(State(), VezController::STATE_SETTLE_WAIT);
    // The log line holds the state and the operation as numbers, so renumbering either of them
    // breaks this check.
    EXPECT_NE(vez::test::DebugLogText().find("VezController::Dither reentrancy state = 9 op = 1"), std::string::npos);

    // A cancel ends the operation at once and passes its text on as the error of the final event;
    // the next request is then accepted.
    VezController::CancelOperation("Stopped capturing");
    ASSERT_EQ(events.settleDone.size(), 1u);
    EXPECT_EQ(events.settleDone[0], "Stopped capturing");

    // A dither that runs refuses a guide request.
    ASSERT_TRUE(VezController::Dither(3.0, true, Settle(1.5, 5, 60), &error));
    EXPECT_EQ(frame.ditherAmount, 3.0);
    EXPECT_TRUE(frame.ditherRaOnly);
    EXPECT_FALSE(VezController::Guide(false, Settle(1.5, 5, 60), &error));
    EXPECT_EQ(error, "Cannot initiate guide while dither is in progress");
    VezController::CancelOperation("Error reported capturing image");
    EXPECT_EQ(events.settleDone.back(), "Error reported capturing image");

    // With nothing running a cancel reports nothing.
    VezController::CancelOperation("Stopped capturing");
    EXPECT_EQ(events.settleDone.size(), 2u);
    EXPECT_TRUE(VezController::IsIdle());
}

TEST_F(VezControllerTest, AFailedDitherStartsNothing) {
    frame.ditherFails = true;
    // Unlike a guide that fails early, a failed dither is reported by the return value and the
    // error text alone, with no final event.
    EXPECT_FALSE(VezController::Dither(2.0, false, Settle(1.5, 5, 60), &error));
    EXPECT_EQ(error, "Dither error");
    EXPECT_TRUE(VezController::IsIdle());
    EXPECT_TRUE(events.settleDone.empty());

    frame.ditherFails = false;
    // Shows that the failure left nothing behind: the next dither is accepted and settles on its
    // second frame like any other.
    ASSERT_TRUE(VezController::Dither(2.0, false, Settle(1.5, 0, 60), &error));
    Frame(0.3);
    Frame(0.3);
    ASSERT_EQ(events.settleDone.size(), 1u);
    EXPECT_EQ(events.settleDone[0], "");
}

TEST_F(VezControllerTest, EquipmentMustBeConnected) {
    struct Case {
        bool cameraPresent, cameraConnected, mountConnected, secondaryConnected;
    };
    // Each row breaks one condition: no camera, a camera that is not connected, the mount not
    // connected, the secondary mount not connected.
    const Case cases[] = {
        {false, false, true, true},
        {true, false, true, true},
        {true, true, false, true},
        {true, true, true, false},
    };
    vez::test::TestMount secondary;
    for (const Case& c : cases) {
        // Cleared for each row, so that the count of one below belongs to this row alone.
        events.settleDone.clear();
        pCamera = c.cameraPresent ? camera : nullptr;
        camera->DeviceConnected = c.cameraConnected;
        if (c.mountConnected)
            mount.Connect();
        else
            mount.Disconnect();
        if (c.secondaryConnected)
            secondary.Connect();
        else
            secondary.Disconnect();
        pSecondaryMount = &secondary;
        // Accepted, and over within the same call.
        EXPECT_TRUE(VezController::Guide(false, Settle(1.5, 5, 60), &error));
        EXPECT_TRUE(VezController::IsIdle());
        ASSERT_EQ(events.settleDone.size(), 1u);
        EXPECT_EQ(events.settleDone[0], "all equipment must be connected first");
    }
    EXPECT_EQ(frame.captureStarts, 0);
    // The secondary mount lives only as long as this test body, so the global pointer must not
    // outlast it.
    pSecondaryMount = nullptr;
    pCamera = camera;
}

TEST_F(VezControllerTest, ADarksRunKeepsGuideFromStartingTheCapture) {
    // The frame is not capturing, so Guide would have to start the capture. It gives up before it
    // touches the guider, which is why there are no resets either.
    frame.darksRun = true;
    EXPECT_TRUE(VezController::Guide(false, Settle(1.5, 5, 60), &error));
    EXPECT_TRUE(VezController::IsIdle());
    ASSERT_EQ(events.settleDone.size(), 1u);
    EXPECT_EQ(events.settleDone[0], "unable to start capturing");
    EXPECT_EQ(frame.captureStarts, 0);
    EXPECT_TRUE(guider.resets.empty());
}

TEST_F(VezControllerTest, ThreeFailedSelectionsEndTheOperation) {
    frame.capturing = true;
    guider.state = GuiderControl::STATE_LOOKING;
    guider.autoSelectFails = true;
    // The first selection happens inside Guide, because the frame is already capturing and the
    // exposure is fixed. Each Step makes one more, and the third failure ends the operation.
    ASSERT_TRUE(VezController::Guide(false, Settle(1.5, 5, 60), &error));
    EXPECT_EQ(guider.autoSelects, 1);  // auto exposure off: selects on the current frame
    VezController::Step();
    EXPECT_EQ(guider.autoSelects, 2);
    EXPECT_TRUE(events.settleDone.empty());
    VezController::Step();
    EXPECT_EQ(guider.autoSelects, 3);
    ASSERT_EQ(events.settleDone.size(), 1u);
    EXPECT_EQ(events.settleDone[0], "failed to find a suitable guide star");
    EXPECT_EQ(guider.resets, (std::vector<bool>{true, true}));  // full resets: the failed search forgets its star
    EXPECT_NE(vez::test::DebugLogText().find("auto find star failed, attempts remaining = 1"), std::string::npos);
}

TEST_F(VezControllerTest, AStarFoundButNeverSelectedUsesUpTheAttempts) {
    // A faint star: each selection finds it, the next frame loses it again.
    frame.capturing = true;
    guider.state = GuiderControl::STATE_LOOKING;
    // AutoSelect succeeds but the guider's state stays at looking, so the controller waits for a
    // selection that never comes.
    guider.selectSetsState = false;
    ASSERT_TRUE(VezController::Guide(false, Settle(1.5, 5, 60), &error));
    EXPECT_EQ(guider.autoSelects, 1);
    int frames = 0;
    // The bound of 30 keeps the loop from running for ever if the operation never ends. The first
    // selection falls inside Guide, so only two new starts cost a frame: 3 * 3 + 2 = 11.
    for (; frames < 30 && events.settleDone.empty(); frames++) VezController::Step();
    ASSERT_EQ(events.settleDone.size(), 1u);
    EXPECT_EQ(events.settleDone[0], "failed to find a suitable guide star");
    EXPECT_EQ(guider.autoSelects, 3);
    EXPECT_EQ(frames, 11);  // three frames after each of the three selections, one for each new start
    EXPECT_TRUE(VezController::IsIdle());
    const wxString done = SettleDoneMessage(events.settleDone[0]).Text();
    EXPECT_NE(done.Find("\"Status\":1,\"Error\":\"failed to find a suitable guide star\""), wxNOT_FOUND) << done;
}

TEST_F(VezControllerTest, WithAutomaticExposureTheSelectionWaitsForAFrame) {
    frame.capturing = true;
    frame.autoExposure = true;
    guider.state = GuiderControl::STATE_LOOKING;
    ASSERT_TRUE(VezController::Guide(false, Settle(1.5, 0, 60), &error));
    // Automatic exposure is restarted first and the star is selected on the next step, unlike the
    // fixed exposure above, where Guide selects at once.
    EXPECT_EQ(guider.autoSelects, 0);
    EXPECT_EQ(frame.autoExposureRestarts, 1);
    VezController::Step();
    EXPECT_EQ(guider.autoSelects, 1);
    EXPECT_EQ(State(), VezController::STATE_WAIT_SELECTED);
    VezController::Step();  // selected, calibrated: guiding starts
    EXPECT_EQ(frame.guidingStarts, 1);
    EXPECT_EQ(State(), VezController::STATE_SETTLE_BEGIN);
    VezController::Step();
    EXPECT_EQ(State(), VezController::STATE_SETTLE_WAIT);
    // Ends the operation so that TearDown finds the controller idle.
    VezController::CancelOperation("Stopped capturing");
}

TEST_F(VezControllerTest, AGuideFromNothingCapturesSelectsCalibratesAndSettles) {
    gGuidingLog.SetLogging(true);
    vez::test::TestMount ao("ao");
    ao.Connect();
    ao.Calibrate(0.3, 1.9, 0.02, 0.03);
    pSecondaryMount = &ao;
    // Nothing is capturing yet, so Guide starts the capture, resets the guider and leaves the
    // selection to the first step. RestartAutoExposure is called although autoExposure is false
    // here, so the controller leaves it to the frame what to do.
    ASSERT_TRUE(VezController::Guide(true, Settle(1.5, 0, 60), &error));
    EXPECT_EQ(frame.captureStarts, 1);
    EXPECT_EQ(guider.resets, std::vector<bool>{true});
    EXPECT_EQ(guider.fullFrameRequests, 1);
    EXPECT_EQ(frame.autoExposureRestarts, 1);
    EXPECT_EQ(State(), VezController::STATE_SELECT_STAR);

    VezController::Step();  // star selected
    EXPECT_EQ(State(), VezController::STATE_WAIT_SELECTED);
    // This one step clears both calibrations, sets the sticky lock and calls StartGuiding, which
    // finds the mount uncalibrated and puts the guider into calibration.
    VezController::Step();  // the request asked for a new calibration, of both
    EXPECT_FALSE(mount.IsCalibrated());
    EXPECT_FALSE(ao.IsCalibrated());
    EXPECT_EQ(State(), VezController::STATE_CALIBRATION_WAIT);
    EXPECT_TRUE(guider.sticky);  // the lock position stays while calibrating
    VezController::Step();
    EXPECT_EQ(State(), VezController::STATE_CALIBRATION_WAIT);

    // The test plays the guider finishing its calibration and going on to guide by itself. The
    // controller therefore goes straight to settling, and guidingStarts is still 1 at the end.
    mount.Calibrate(0.0, 1.5707963, 0.005, 0.005);
    ao.Calibrate(0.3, 1.9, 0.02, 0.03);
    guider.state = GuiderControl::STATE_GUIDING_ACTIVE;
    VezController::Step();
    EXPECT_FALSE(guider.sticky);
    EXPECT_EQ(State(), VezController::STATE_SETTLE_WAIT);
    Frame(0.5);
    Frame(0.5);
    ASSERT_EQ(events.settleDone.size(), 1u);
    EXPECT_EQ(events.settleDone[0], "");
    EXPECT_EQ(frame.guidingStarts, 1);

    wxString logFile = gGuidingLog.FileName();
    gGuidingLog.SetLogging(false);
    std::string text = vez::test::ReadFileText(logFile);
    // The second search begins where the first text was found, so it also proves that the start
    // was logged before the completion.
    size_t started = text.find("INFO: SETTLING STATE CHANGE, Settling started");
    EXPECT_NE(started, std::string::npos);
    EXPECT_NE(text.find("INFO: SETTLING STATE CHANGE, Settling complete", started), std::string::npos);

    std::string log = vez::test::DebugLogText();
    for (const char* line : {"VezController::Guide begins", "VezController: setup", "VezController: start capturing",
                             "VezController: clearing calibration", "VezController: start calibration",
                             "VezController: newstate STATE_CALIBRATION_WAIT", "VezController: newstate STATE_IDLE"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

// A request that finds the guider calibrating waits for the calibration; one
// that finds it calibrated or guiding settles at once.
TEST_F(VezControllerTest, ARequestWhileTheGuiderCalibratesWaitsForTheCalibration) {
    const struct {
        int guiderState;
        int controllerState;
    } cases[] = {{GuiderControl::STATE_CAL_PRIMARY, VezController::STATE_CALIBRATION_WAIT},
                 {GuiderControl::STATE_CAL_SECONDARY, VezController::STATE_CALIBRATION_WAIT},
                 {GuiderControl::STATE_CALIBRATED, VezController::STATE_SETTLE_WAIT},
                 {GuiderControl::STATE_GUIDING_ACTIVE, VezController::STATE_SETTLE_WAIT}};
    for (const auto& c : cases) {
        // With the calibration cleared in every case, the outcome can depend only on the guider's
        // state. StartGuiding is not called for any of them, as the guider is already at work.
        mount.ClearCalibration();  // the calibration has not ended yet
        frame.capturing = true;
        guider.state = c.guiderState;
        ASSERT_TRUE(VezController::Guide(false, Settle(1.5, 0, 60), &error));
        EXPECT_EQ(State(), c.controllerState) << c.guiderState;
        EXPECT_EQ(frame.guidingStarts, 0) << c.guiderState;
        VezController::CancelOperation("Stopped capturing");
    }
}

TEST_F(VezControllerTest, RecalibrateWhileGuidingKeepsTheCalibration) {
    Guiding();
    // The request asks for a new calibration, but guiding already runs, so the controller skips
    // the stage that would clear the old one and settles at once.
    ASSERT_TRUE(VezController::Guide(true, Settle(1.5, 0, 60), &error));
    EXPECT_TRUE(mount.IsCalibrated());
    EXPECT_EQ(State(), VezController::STATE_SETTLE_WAIT);
    VezController::CancelOperation("Stopped capturing");
}

TEST_F(VezControllerTest, CalibrationFailuresEndTheOperationAndRestoreTheStickyLock) {
    enum How { START_FAILS, FAILS_WHILE_WAITING, CANCELLED_WHILE_WAITING };
    // START_FAILS is over before Guide returns. In the other two the controller is left waiting
    // with the sticky lock on, and then the guider drops back to selected or the operation is
    // cancelled. Both failures give the same text; a cancel gives its own.
    for (How how : {START_FAILS, FAILS_WHILE_WAITING, CANCELLED_WHILE_WAITING}) {
        events.settleDone.clear();
        mount.ClearCalibration();
        frame.capturing = true;
        frame.startGuidingFails = how == START_FAILS;
        guider.state = GuiderControl::STATE_SELECTED;
        guider.sticky = false;
        ASSERT_TRUE(VezController::Guide(false, Settle(1.5, 0, 60), &error));
        if (how == FAILS_WHILE_WAITING) {
            EXPECT_TRUE(guider.sticky);
            guider.state = GuiderControl::STATE_SELECTED;  // the guider gave up calibrating
            VezController::Step();
        } else if (how == CANCELLED_WHILE_WAITING) {
            EXPECT_TRUE(guider.sticky);
            VezController::CancelOperation("Stopped capturing");
        }
        EXPECT_TRUE(VezController::IsIdle()) << how;
        ASSERT_EQ(events.settleDone.size(), 1u) << how;
        EXPECT_EQ(events.settleDone[0],
                  how == CANCELLED_WHILE_WAITING ? "Stopped capturing" : "could not start calibration")
            << how;
        EXPECT_FALSE(guider.sticky) << how;
    }
}

// The sticky lock goes back once, after the calibration that set it; a later
// change of the user's is no business of the next operation's.
TEST_F(VezControllerTest, OnlyTheOperationThatSetTheStickyLockPutsItBack) {
    frame.capturing = true;
    mount.ClearCalibration();
    guider.state = GuiderControl::STATE_SELECTED;
    guider.sticky = false;
    // First round: the lock is off, the calibration turns it on, and the step that sees guiding
    // turns it off again.
    ASSERT_TRUE(VezController::Guide(false, Settle(1.5, 0, 60), &error));
    EXPECT_TRUE(guider.sticky);
    mount.Calibrate(0.0, 1.5707963, 0.005, 0.005);
    guider.state = GuiderControl::STATE_GUIDING_ACTIVE;
    VezController::Step();
    EXPECT_FALSE(guider.sticky);
    Frame(0.5);
    Frame(0.5);
    ASSERT_EQ(events.settleDone.size(), 1u);
    EXPECT_FALSE(guider.sticky);

    guider.sticky = true;  // the user's choice while guiding
    // Neither this dither nor the guide after it calibrates, so they must leave the lock on.
    // Putting back the value saved in the first round would turn it off.
    ASSERT_TRUE(VezController::Dither(2.0, false, Settle(1.5, 0, 60), &error));
    Frame(0.5);
    Frame(0.5);
    ASSERT_EQ(events.settleDone.size(), 2u);
    EXPECT_TRUE(guider.sticky);
    ASSERT_TRUE(VezController::Guide(false, Settle(1.5, 0, 60), &error));
    VezController::CancelOperation("Stopped capturing");
    EXPECT_TRUE(guider.sticky);

    // a calibration goes back to the user's own setting, whatever the last one was
    mount.ClearCalibration();
    guider.state = GuiderControl::STATE_SELECTED;
    // This calibration has to save the present setting, which is on; with the old saved value the
    // lock would end up off.
    ASSERT_TRUE(VezController::Guide(false, Settle(1.5, 0, 60), &error));
    mount.Calibrate(0.0, 1.5707963, 0.005, 0.005);
    guider.state = GuiderControl::STATE_GUIDING_ACTIVE;
    VezController::Step();
    EXPECT_TRUE(guider.sticky);
    VezController::CancelOperation("Stopped capturing");
}

TEST_F(VezControllerTest, GuidingThatCannotStartFails) {
    frame.capturing = true;
    // The mount is still calibrated from SetUp, so the same failure of StartGuiding is reported as
    // guiding that could not start, not as a calibration. It is over within Guide, without a step.
    frame.startGuidingFails = true;
    guider.state = GuiderControl::STATE_SELECTED;
    ASSERT_TRUE(VezController::Guide(false, Settle(1.5, 0, 60), &error));
    ASSERT_EQ(events.settleDone.size(), 1u);
    EXPECT_EQ(events.settleDone[0], "could not start guiding");
}
