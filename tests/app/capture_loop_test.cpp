#include <cmath>
#include <gtest/gtest.h>

#include "app/capture_controller.h"
#include "app/capture_loop.h"
#include "core/debuglog.h"
#include "core/event_server_interface.h"
#include "support/test_env.h"
#include "worker_fakes.h"

namespace {

using namespace vez::test;

// Sorts each end of a run into guiding or looping stops, so a test can tell which event a client
// would have received and how often.
class RecordingGuider : public FrameKeepingGuider {
public:
    // A frame that comes with the stop ends guiding or looping, as in the guider.
    void UpdateGuideState(usImage* pImage, bool stopping) override {
        lastStopping = stopping;
        if (stopping) EndGuiding();
        FrameKeepingGuider::UpdateGuideState(pImage, stopping);
    }
    bool InCalibrationOrGuiding() override { return guiding; }
    // The guider tells clients "GuidingStopped" or, while looping,
    // "LoopingExposuresStopped" from here.
    void EndGuiding() override {
        (guiding ? guidingStops : loopingStops)++;
        // Cleared only after the counter above was chosen, or a guiding stop would count as a
        // looping stop. A second EndGuiding for the same run therefore shows up in loopingStops.
        guiding = false;
        endGuidingCalls++;
    }
    void ResetState(bool full) override { resets.push_back(full); }
    void RequestFullFrames() override { fullFrameRequests++; }
    bool HasSelectedStar() override { return selected; }
    void BeginGuidingSequence() override { guiding = true; }

    bool guiding = false;
    bool selected = false;
    bool lastStopping = false;
    int endGuidingCalls = 0;
    int loopingStops = 0;
    int guidingStops = 0;
    int fullFrameRequests = 0;
    std::vector<bool> resets;
};

class RecordingWindow : public CaptureWindow {
public:
    void SetCaptureStatus(const wxString& text, int field) override {
        // Texts for other fields are dropped, so status.back() is the latest text of field 0.
        if (field == 0) status.push_back(text);
    }
    // The short exposure keeps the tests quick, and the value appears again in the worker's log
    // line for the request.
    int ExposureDurationMs() override { return 20; }
    bool DarksRunActive() override { return darksRun; }
    std::vector<wxString> status;
    bool darksRun = false;
};

// Takes the place of the registered controller for its lifetime and puts the earlier one back when
// destroyed.
class RecordingController : public CaptureController {
public:
    RecordingController() : m_prev(RegisterCaptureController(this)) {}
    ~RecordingController() override { RegisterCaptureController(m_prev); }
    void Step() override { steps++; }
    // Reasons are kept in order, because after an error it matters which one came first.
    void CancelOperation(const wxString& reason) override { cancels.push_back(reason); }
    int steps = 0;
    std::vector<wxString> cancels;

private:
    CaptureController* m_prev;
};

class CaptureLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartDebugLog();
        pCamera = &camera;
        pMount = &mount;
        // The loop is built with the owner and the owner needs the loop, so this link closes the
        // circle. It is made before the workers start.
        owner.pLoop = &loop;
        loop.SetGuider(&guider);
        ASSERT_FALSE(loop.StartWorkers());
    }
    // Stops in steps: ask for the stop, let the pending exposure come back through the event loop,
    // end the workers, and only then clear the device globals they use.
    void TearDown() override {
        loop.StopCapturing();
        PumpUntil([&] { return !loop.ExposurePending(); }, 2000);
        EXPECT_FALSE(loop.StopWorkers());
        pCamera = nullptr;
        pMount = nullptr;
    }
    int Count(const std::string& text) {
        std::string log = DebugLogText();
        int n = 0;
        // The search resumes one character after each hit, so overlapping matches count too: "aa"
        // is found twice in "aaa".
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) n++;
        return n;
    }
    // Counts from the start of the test, not from the call. To wait for new frames, pass the
    // number taken so far plus the number wanted.
    bool PumpFrames(int frames) {
        return PumpUntil([&] { return guider.FramesTaken() >= frames; }, 3000);
    }

    FakeCamera camera;
    FakeMount mount;
    RecordingOwner owner;
    RecordingWindow window;
    RecordingController controller;
    RecordingGuider guider;
    // Bound by reference and changed by the loop. It starts as true so that the first check of the
    // first test shows the loop has cleared it.
    bool captureActive = true;
    // Declared last, so the window, owner and flag it refers to exist before it and outlive it.
    CaptureLoop loop{&window, &owner, captureActive};
};

TEST_F(CaptureLoopTest, LoopsUntilStoppedThenCompletesTheStopOnce) {
    EXPECT_FALSE(captureActive);
    EXPECT_FALSE(loop.BeginLooping());
    EXPECT_TRUE(captureActive);
    ASSERT_TRUE(PumpFrames(3));
    EXPECT_GE(controller.steps, 3);
    EXPECT_EQ(loop.FrameCounter(), guider.FramesTaken());

    // The stop arrives while the camera captures; it still delivers the frame.
    camera.gate.Close();
    // Without this wait the stop could arrive before the camera has begun, which is a different
    // path from stopping during a capture.
    ASSERT_TRUE(PumpUntil([&] { return camera.gate.Entered(); }, 2000));
    loop.StopCapturing();
    // The stop is only requested at this point. It completes when the held exposure comes back,
    // and until then the user sees this text.
    EXPECT_EQ(window.status.back(), "Waiting for devices...");
    camera.gate.Open();
    ASSERT_TRUE(PumpUntil([&] { return !captureActive; }, 2000));
    EXPECT_TRUE(guider.lastStopping);  // the last frame went to the guider as the stop
    EXPECT_FALSE(loop.ExposurePending());
    EXPECT_EQ(window.status.back(), "Stopped.");
    // An ordinary stop cancels the controller's operation once, with this reason and no error
    // reason before it.
    EXPECT_EQ(controller.cancels, (std::vector<wxString>{"Stopped capturing"}));
    EXPECT_EQ(guider.fullFrameRequests, 1);

    // The second stop only logs.
    const size_t statusCount = window.status.size();
    loop.StopCapturing();
    EXPECT_EQ(window.status.size(), statusCount);
    EXPECT_EQ(controller.cancels.size(), 1u);
    EXPECT_EQ(Count("StopCapturing CaptureActive=0 continueCapturing=0"), 1);
    EXPECT_NE(DebugLogText().find("worker thread servicing REQUEST_EXPOSE 20"), std::string::npos);
}

TEST_F(CaptureLoopTest, LoopingNeedsAConnectedCamera) {
    // Two ways to have no usable camera: first one that is present but not connected, then none at
    // all. Both are refused with true.
    camera.DeviceConnected = false;
    EXPECT_TRUE(loop.BeginLooping());
    EXPECT_FALSE(captureActive);
    EXPECT_EQ(loop.CurrentExposureDuration(), 0);
    pCamera = nullptr;
    EXPECT_TRUE(loop.BeginLooping());
}

TEST_F(CaptureLoopTest, BeginLoopingWhileGuidingEndsGuidingAndKeepsTheLoop) {
    guider.selected = true;
    EXPECT_FALSE(loop.StartGuiding());
    EXPECT_TRUE(guider.guiding);
    // This succeeds only because guiding was on: the call ends guiding and leaves the running loop
    // alone.
    EXPECT_FALSE(loop.BeginLooping());
    EXPECT_FALSE(guider.guiding);
    // The single request is the one from StartGuiding. No events are pumped in between, so no
    // later frame can add to the count.
    EXPECT_EQ(Count("Enqueuing Expose request"), 1);
    // Looping again while looping is an error.
    EXPECT_TRUE(loop.BeginLooping());
}

TEST_F(CaptureLoopTest, StartGuidingNeedsMountCameraAndStar) {
    EXPECT_TRUE(loop.StartGuiding());  // no star selected
    EXPECT_FALSE(captureActive);
    guider.selected = true;
    // With the star now selected, the disconnected mount is what makes the second attempt fail.
    mount.Disconnect();
    EXPECT_TRUE(loop.StartGuiding());
    EXPECT_FALSE(guider.guiding);
}

TEST_F(CaptureLoopTest, NothingStartsWhileTheDarksBuilderTakesFrames) {
    window.darksRun = true;
    guider.selected = true;
    // This call returns nothing, so its refusal is visible only in the log and in captureActive
    // staying false.
    loop.StartCapturing();
    EXPECT_TRUE(loop.BeginLooping());
    EXPECT_TRUE(loop.StartGuiding());
    EXPECT_FALSE(captureActive);
    EXPECT_FALSE(loop.ContinueCapturing());
    EXPECT_FALSE(guider.guiding);
    EXPECT_EQ(Count("Enqueuing Expose request"), 0);
    // One line from each entry point shows that looping and guiding refuse by themselves. Had they
    // gone on into StartCapturing, its message would appear more than once.
    EXPECT_EQ(Count("StartCapturing refused: dark frames are being taken"), 1);
    EXPECT_EQ(Count("->cannot start looping while dark frames are being taken"), 1);
    EXPECT_EQ(Count("StartGuiding refused: dark frames are being taken"), 1);

    window.darksRun = false;
    EXPECT_FALSE(loop.BeginLooping());
    EXPECT_TRUE(captureActive);
}

TEST_F(CaptureLoopTest, ResumeWhileAnExposureIsPendingSchedulesNoSecondOne) {
    camera.fail = false;
    mount.gate.Close();  // holds the worker so the exposure stays pending
    loop.SchedulePrimaryMove(&mount, GuidePoint(1, 1), true);
    // The worker is now inside the move, so the exposure requested next has to queue behind it and
    // stays pending through the pause and resume.
    ASSERT_TRUE(mount.gate.WaitEntered());
    loop.StartCapturing();
    EXPECT_TRUE(loop.ExposurePending());
    loop.SetPaused(PAUSE_FULL);
    EXPECT_EQ(window.status.back(), "Paused");
    loop.SetPaused(PAUSE_NONE);
    EXPECT_EQ(window.status.back(), "Resumed");
    EXPECT_EQ(Count("Enqueuing Expose request"), 1);
    mount.gate.Open();
    ASSERT_TRUE(PumpFrames(1));
}

TEST_F(CaptureLoopTest, FullPauseHaltsTheLoopAndResumeRestartsIt) {
    loop.StartCapturing();
    loop.SetPaused(PAUSE_FULL);
    ASSERT_TRUE(PumpUntil([&] { return !loop.ExposurePending(); }, 2000));
    EXPECT_TRUE(captureActive);
    // A halted loop still counts as wanting to continue. That is how a resume knows there is a
    // loop to restart.
    EXPECT_TRUE(loop.ContinueCapturing());
    EXPECT_EQ(Count("guider is paused, ignoring frame, not scheduling exposure"), 1);
    const int frames = guider.FramesTaken();
    loop.SetPaused(PAUSE_NONE);
    // The resume itself requests the exposure; no event has been pumped yet.
    EXPECT_TRUE(loop.ExposurePending());
    // Two more frames, not one, show that the loop keeps going after the exposure the resume
    // requested.
    ASSERT_TRUE(PumpFrames(frames + 2));
}

// A full pause followed by Stop finishes the stop, whether the stop comes
// after the loop halted or while the paused exposure is still in flight.
class StopWhilePausedTest : public CaptureLoopTest, public ::testing::WithParamInterface<bool> {};

TEST_P(StopWhilePausedTest, FinishesTheStopAndLoopingCanStartAgain) {
    const bool exposureInFlight = GetParam();
    // For the in-flight case the worker is held in a mount move, so the exposure is still queued
    // when the pause and the stop arrive.
    if (exposureInFlight) {
        mount.gate.Close();
        loop.SchedulePrimaryMove(&mount, GuidePoint(1, 1), true);
        ASSERT_TRUE(mount.gate.WaitEntered());
    }
    loop.StartCapturing();
    loop.SetPaused(PAUSE_FULL);
    if (!exposureInFlight) {
        ASSERT_TRUE(PumpUntil([&] { return !loop.ExposurePending(); }, 2000));
    }
    loop.StopCapturing();
    // Opened in both cases; where the gate was never closed, this changes nothing.
    mount.gate.Open();
    // If the loop had already halted, no exposure was pending whose result could complete the
    // stop, so the stop must not depend on one.
    ASSERT_TRUE(PumpUntil([&] { return !captureActive && !loop.ExposurePending(); }, 2000));
    EXPECT_EQ(window.status.back(), "Stopped.");
    EXPECT_EQ(guider.loopingStops, 1);
    EXPECT_EQ(guider.PauseType(), PAUSE_FULL);  // the pause setting stays
    EXPECT_EQ(controller.cancels, (std::vector<wxString>{"Stopped capturing"}));

    // Lifting the pause must not revive the stopped loop. The pause also has to go before looping
    // can deliver frames again.
    loop.SetPaused(PAUSE_NONE);
    EXPECT_FALSE(loop.ExposurePending());  // no loop to restart
    const int frames = guider.FramesTaken();
    EXPECT_FALSE(loop.BeginLooping());
    EXPECT_TRUE(captureActive);
    ASSERT_TRUE(PumpFrames(frames + 1));
}

// Bool gives false and then true: a stop after the loop has halted, then one with the exposure
// still in flight.
INSTANTIATE_TEST_SUITE_P(Cases, StopWhilePausedTest, ::testing::Bool());

TEST_F(CaptureLoopTest, CaptureErrorCancelsTheControllerWithItsReasonThenStops) {
    guider.selected = true;
    ASSERT_FALSE(loop.StartGuiding());
    // Set while the loop runs, so the failure shows up on a later capture rather than at the
    // start.
    camera.fail = true;
    ASSERT_TRUE(PumpUntil([&] { return !captureActive; }, 2000));
    ASSERT_FALSE(controller.cancels.empty());
    // The first reason is checked because it is the one a waiting client gets to see; the stop
    // that follows must not get in ahead of it.
    EXPECT_EQ(controller.cancels.front(), "Error reported capturing image");
    EXPECT_FALSE(guider.guiding);
    EXPECT_EQ(guider.guidingStops, 1);
    EXPECT_EQ(guider.loopingStops, 0);
    // Exactly one reset, and not a full one.
    EXPECT_EQ(guider.resets, (std::vector<bool>{false}));
    EXPECT_EQ(window.status.back(), "Stopped.");
    EXPECT_FALSE(loop.ContinueCapturing());
    EXPECT_NE(DebugLogText().find("OnExposeComplete(): Capture Error reported"), std::string::npos);

    // Looping starts again once the camera delivers.
    camera.fail = false;
    EXPECT_FALSE(loop.BeginLooping());
    ASSERT_TRUE(PumpFrames(guider.FramesTaken() + 1));
}

// However looping ends, the guider is told once, so clients hear one
// "LoopingExposuresStopped"; guiding ends with its own event instead.
struct LoopEnd {
    // Becomes part of the test's name, so it must be unique in the list and made of characters
    // that gtest accepts.
    const char* name;
    bool guiding;
    bool stop;        // a stop asked for while the camera is exposing
    bool frameFails;  // that frame (or, without a stop, the next) comes back as an error
};

class LoopEndTest : public CaptureLoopTest, public ::testing::WithParamInterface<LoopEnd> {};

TEST_P(LoopEndTest, TellsTheGuiderOnce) {
    const LoopEnd& c = GetParam();
    if (c.guiding) {
        guider.selected = true;
        ASSERT_FALSE(loop.StartGuiding());
    } else {
        ASSERT_FALSE(loop.BeginLooping());
    }
    ASSERT_TRUE(PumpFrames(2));
    camera.gate.Close();
    // The camera is held in an exposure, so the stop and the failure set below both apply to this
    // one frame, whatever the thread timing.
    ASSERT_TRUE(PumpUntil([&] { return camera.gate.Entered(); }, 2000));
    if (c.stop) loop.StopCapturing();
    camera.fail = c.frameFails;
    camera.gate.Open();
    ASSERT_TRUE(PumpUntil([&] { return !captureActive && !loop.ExposurePending(); }, 2000));
    // A repeated stop notice could still be waiting in the event queue. Pumping a little longer
    // lets it arrive and spoil the counts.
    PumpFor(50);
    // Both counters are checked, because a guiding run ended twice would add one guiding stop and
    // one looping stop.
    EXPECT_EQ(guider.loopingStops, c.guiding ? 0 : 1);
    EXPECT_EQ(guider.guidingStops, c.guiding ? 1 : 0);
    EXPECT_EQ(window.status.back(), "Stopped.");

    // A later stop of the stopped loop tells nobody again.
    loop.StopCapturing();
    EXPECT_EQ(guider.loopingStops + guider.guidingStops, 1);
}

// Three ways to end, each for looping and for guiding. Neither stop nor failure is not listed,
// since such a loop would never end and the wait would time out.
INSTANTIATE_TEST_SUITE_P(Ways, LoopEndTest,
                         ::testing::Values(LoopEnd{"LastFrameDelivered", false, true, false},
                                           LoopEnd{"ExposureInterrupted", false, true, true},
                                           LoopEnd{"CameraFails", false, false, true},
                                           LoopEnd{"GuidingLastFrameDelivered", true, true, false},
                                           LoopEnd{"GuidingExposureInterrupted", true, true, true},
                                           LoopEnd{"GuidingCameraFails", true, false, true}),
                         [](const ::testing::TestParamInfo<LoopEnd>& info) { return info.param.name; });

TEST_F(CaptureLoopTest, StopDuringTheTimeLapseTakesTheErrorPathWithoutCompleteStop) {
    // The worker waits 2000 ms before the exposure. The stop comes after about 30 ms, and the 500
    // ms limit below shows that it cuts the wait short.
    owner.timeLapseMs = 2000;
    loop.StartCapturing();
    PumpFor(30);
    loop.StopCapturing();
    ASSERT_TRUE(PumpUntil([&] { return !loop.ExposurePending(); }, 500));
    EXPECT_FALSE(captureActive);
    EXPECT_EQ(camera.captures, 0);
    EXPECT_EQ(window.status.back(), "Stopped.");
    // The interrupted wait comes back as a failed exposure, so the controller gets the error
    // reason even though a stop was asked for.
    EXPECT_EQ(controller.cancels, (std::vector<wxString>{"Error reported capturing image"}));
    // An ordinary stop requests full frames once. Zero here shows that this end went by the error
    // path.
    EXPECT_EQ(guider.fullFrameRequests, 0);
    EXPECT_EQ(guider.loopingStops, 1);
}

TEST_F(CaptureLoopTest, MoveResultsLowerTheRequestCountAndStopGuidingOnlyWhenTold) {
    guider.selected = true;
    ASSERT_FALSE(loop.StartGuiding());
    mount.result = Mount::MOVE_FAILED;
    loop.SchedulePrimaryMove(&mount, GuidePoint(1, 1), true);
    // The mount is busy from the moment the move is scheduled, and free again once the result has
    // been handled.
    EXPECT_TRUE(mount.IsBusy());
    ASSERT_TRUE(PumpUntil([&] { return !mount.IsBusy(); }, 2000));
    EXPECT_TRUE(guider.guiding);

    // A plain MOVE_FAILED left guiding on above. Only this result ends it, and even then the loop
    // goes on taking frames.
    mount.result = Mount::MOVE_FAILED_STOP_GUIDING;
    loop.SchedulePrimaryMove(&mount, GuidePoint(1, 1), true);
    ASSERT_TRUE(PumpUntil([&] { return !mount.IsBusy(); }, 2000));
    EXPECT_FALSE(guider.guiding);
    EXPECT_EQ(Count("mount move error indicates guiding should stop"), 1);
    EXPECT_TRUE(captureActive);  // looping goes on
    const int frames = guider.FramesTaken();
    ASSERT_TRUE(PumpFrames(frames + 1));
}

TEST_F(CaptureLoopTest, SecondaryMovesUseTheSecondaryWorkerUnlessTheMountNeedsThePrimary) {
    FakeMount scope("scope");
    loop.ScheduleSecondaryMove(&scope, GuidePoint(2, 0), true);
    ASSERT_TRUE(PumpUntil([&] { return !scope.IsBusy(); }, 2000));
    // From here on the mount asks for the primary worker, so the same call passes the move on to
    // SchedulePrimaryMove.
    scope.needsPrimary = true;
    loop.ScheduleSecondaryMove(&scope, GuidePoint(3, 0), true);
    loop.QueueCalibrationMove(&scope, 1, 500);
    ASSERT_TRUE(PumpUntil([&] { return !scope.IsBusy(); }, 2000));
    // Both moves arrive in the order they were scheduled, although different workers served them.
    EXPECT_EQ(scope.Served(), (std::vector<double>{2, 3}));
    EXPECT_EQ(scope.calibrationAmount, 500);
    // Both calls log the secondary line, and only the redirected second one logs the primary line
    // as well.
    EXPECT_EQ(Count("ScheduleSecondaryMove("), 2);
    EXPECT_EQ(Count("SchedulePrimaryMove("), 1);
}

TEST_F(CaptureLoopTest, StartWorkerThreadReplacesAnEndedThread) {
    // A reference to the loop's own pointer, so a thread that the loop replaces or removes is seen
    // here at once.
    WorkerThread*& slot = loop.SecondaryWorker();
    WorkerThread* old = slot;
    ASSERT_NE(old, nullptr);
    EXPECT_FALSE(loop.StartWorkerThread(slot));  // running: left alone
    EXPECT_EQ(slot, old);
    slot->QueueTerminate();
    // The thread must really have ended first, because StartWorkerThread leaves a running one in
    // place.
    ASSERT_TRUE(PumpUntil([&] { return !slot->IsRunning(); }, 2000));
    EXPECT_FALSE(loop.StartWorkerThread(slot));
    ASSERT_NE(slot, nullptr);
    EXPECT_TRUE(slot->IsRunning());
}

TEST_F(CaptureLoopTest, StoppingAWorkerWaitsForItAndEmptiesTheSlot) {
    WorkerThread*& slot = loop.PrimaryWorker();
    EXPECT_FALSE(loop.StopWorkerThread(slot));
    EXPECT_EQ(slot, nullptr);
    EXPECT_NE(DebugLogText().find("StopWorkerThread() threadExitCode=0"), std::string::npos);
    EXPECT_FALSE(loop.StopWorkerThread(slot));  // an empty slot is fine
    // A stopped worker can be started again in the same slot, which leaves the fixture with both
    // workers for its teardown.
    EXPECT_FALSE(loop.StartWorkerThread(slot));
}

}  // namespace

namespace {

// Keeps the addresses of flipped mounts for comparison only; the mounts belong to the test.
class FlipRecorder : public EventServerInterface {
public:
    FlipRecorder() : m_prev(RegisterEventServer(this)) {}
    ~FlipRecorder() override { RegisterEventServer(m_prev); }
    void EmitCalibrationDataFlipped(const Mount* mount) override { flipped.push_back(mount); }
    std::vector<const Mount*> flipped;

private:
    EventServerInterface* m_prev;
};

TEST(FlipRACal, FlipsTheTelescopeMountBehindAnAdaptiveOpticsUnit) {
    vez::test::StartDebugLog();
    FlipRecorder server;
    EXPECT_FALSE(CaptureLoop::FlipRACal());  // no mount: nothing to do

    vez::test::FakeMount ao("stepguider");
    vez::test::FakeMount scope("scope");
    ao.Calibrate(0.0, 1.5, 0.5, 0.5);
    scope.Calibrate(0.2, 1.7, 0.01, 0.01);
    pMount = &ao;
    pSecondaryMount = &scope;
    EXPECT_FALSE(CaptureLoop::FlipRACal());
    // Half a turn may be stored as 0.2 + pi, about 3.342, or as about -2.942. The difference from
    // the expected angle is then 0 or -2 pi, and the remainder makes both 0.
    EXPECT_NEAR(std::remainder(scope.GetXAngle() - 0.2 - M_PI, 2 * M_PI), 0.0, 1e-9);
    // The adaptive optics unit in pMount keeps its angle; only the telescope mount in
    // pSecondaryMount is turned.
    EXPECT_NEAR(ao.GetXAngle(), 0.0, 1e-12);
    EXPECT_EQ(server.flipped, (std::vector<const Mount*>{&scope}));

    // An uncalibrated mount cannot flip and tells no client.
    pSecondaryMount = nullptr;
    ao.ClearCalibration();
    EXPECT_TRUE(CaptureLoop::FlipRACal());
    EXPECT_EQ(server.flipped.size(), 1u);
    // Both globals pointed at mounts on this stack and must be null before those are destroyed.
    pMount = nullptr;
}

}  // namespace
