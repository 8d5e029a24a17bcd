/*
 * Runs a real WorkerThread against a fake camera, mount and owner, and checks the order in which
 * it serves requests, how its waits end on a stop, and what it reports for moves and exposures
 * that succeed, fail or throw. A test sets up the fakes, starts a RunningWorker and queues
 * requests. The worker posts its events to the owner, which records them only while the test
 * thread pumps, so a test pumps before it reads the outcome of a request. The same pumping serves
 * captures and moves handed to the GUI thread. Where a test uses both a manual clock and a worker,
 * the clock is installed first, so the worker is joined before the clock goes away.
 */
#include <gtest/gtest.h>

#include "app/app_camera_host.h"
#include "app/app_mount_services.h"
#include "app/worker_thread.h"
#include "cameras/camera_host.h"
#include "mount/mount_services.h"
#include "core/debuglog.h"
#include "support/test_env.h"
#include "worker_fakes.h"

namespace {

using namespace vez::test;

// The fakes outlive the worker: a RunningWorker is a local of the test body, so its destructor
// joins the thread before TearDown runs and before these members are destroyed.
class WorkerThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartDebugLog();
        // A queued exposure names no camera, so the fake is reached through this global.
        pCamera = &camera;
    }
    void TearDown() override { pCamera = nullptr; }

    // Holds the worker in a move until released, so that requests pile up.
    void HoldWorker(WorkerThread* worker) {
        // Closing comes before queueing because it also resets the entered flag; the wait below
        // can then be satisfied only by this move.
        mount.gate.Close();
        worker->QueueMove(&mount, GuidePoint(1, 0), true);
        // From here the worker stands inside MoveOffset and serves nothing else until the test
        // opens the gate, so requests queued next all wait together.
        ASSERT_TRUE(mount.gate.WaitEntered());
    }

    FakeCamera camera;
    FakeMount mount;
    // Frees the frames of the exposure-complete events it recorded, so tests don't delete a frame
    // that was reported back.
    RecordingOwner owner;
};

// The exposure is queued before moves 2 and 3 but must finish after them. Served() shows only the
// order among the moves; the place of the exposure shows in the order of the owner's records.
TEST_F(WorkerThreadTest, MovesQueuedAfterAnExposureAreServedFirst) {
    RunningWorker worker(&owner);
    HoldWorker(worker.get());
    worker->QueueExposure(new usImage, 10, wxRect());
    worker->QueueMove(&mount, GuidePoint(2, 0), true);
    worker->QueueMove(&mount, GuidePoint(3, 0), true);
    mount.gate.Open();

    ASSERT_TRUE(owner.PumpUntilCount(4));
    EXPECT_EQ(mount.Served(), (std::vector<double>{1, 2, 3}));
    ASSERT_EQ(owner.records.size(), 4u);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(owner.records[i].id, WorkerMoveCompleteId);
        EXPECT_EQ(owner.records[i].pMount, &mount);
        EXPECT_EQ(owner.records[i].value, Mount::MOVE_SUCCEEDED);
    }
    EXPECT_EQ(owner.records[3].id, WorkerExposeCompleteId);
    EXPECT_EQ(owner.records[3].value, 0);
    ASSERT_NE(owner.records[3].pImage, nullptr);
    // The fake leaves the exposure unset here, so the 10 comes from the request.
    EXPECT_EQ(owner.records[3].pImage->ExposureMs, 10);
    EXPECT_EQ(camera.captures, 1);
    EXPECT_FALSE(camera.onGuiThread);
}

TEST_F(WorkerThreadTest, TerminateQueuedBehindAnExposureEndsWithoutServingIt) {
    usImage* frame = new usImage;
    {
        RunningWorker worker(&owner);
        HoldWorker(worker.get());
        worker->QueueExposure(frame, 10, wxRect());
        worker->QueueTerminate();
        // Read while the worker is still held at the gate, so the bits come from queueing the
        // request and not from serving it.
        EXPECT_EQ(worker->InterruptBits(), WorkerThread::StopInterrupt | WorkerThread::TerminateInterrupt);
        mount.gate.Open();
        worker->Wait();
    }
    // The worker has ended and can post nothing more; pumping delivers what it had already posted,
    // so a wrongly served exposure would show up in the records.
    PumpFor(50);
    ASSERT_EQ(owner.records.size(), 1u);
    EXPECT_EQ(owner.records[0].id, WorkerMoveCompleteId);
    EXPECT_EQ(camera.captures, 0);
    EXPECT_EQ(owner.Count(WorkerExposeCompleteId), 0u);
    std::string log = DebugLogText();
    EXPECT_NE(log.find("worker thread servicing REQUEST_TERMINATE"), std::string::npos);
    EXPECT_NE(log.find("WorkerThread::Entry() ends"), std::string::npos);
    // The frame was never reported, so the owner does not free it and the test still owns it.
    delete frame;
}

// InterruptibleSleep on a worker, on the manual clock: each case runs inside
// a capture and measures the wait.
struct SleepCase {
    const char* name;
    int ms;
    unsigned mask;
    int stopAtMs;     // -1: a stop pending before the wait; -2: no stop
    unsigned result;  // the bits returned
    int elapsedMs;    // manual time the wait took
};

// Takes the fixture's fakes and adds GetParam(), so each row of kSleepCases runs with its own
// camera, owner and worker.
class InterruptibleSleepTest : public WorkerThreadTest, public ::testing::WithParamInterface<SleepCase> {};

TEST_P(InterruptibleSleepTest, EndsAsTheSliceRulesSay) {
    const SleepCase& c = GetParam();
    HookClock clock;
    ScopedClock scoped(&clock);
    // Neither 99 nor -1 is expected by a case, so a capture hook that did not get as far as the
    // wait fails the checks.
    unsigned result = 99;
    int64_t elapsed = -1;
    // Set before the worker starts because onCapture is a plain std::function with no lock. The
    // camera runs it on the worker, which is what makes CurrentWorker() non-null here.
    camera.onCapture = [&] {
        WorkerThread* self = WorkerThread::CurrentWorker();
        ASSERT_NE(self, nullptr);
        if (c.stopAtMs == -1) self->RequestStop();
        // The mark is relative to the clock's present time. The hook fires at the end of the sleep
        // that reaches it, on the worker itself.
        if (c.stopAtMs >= 0) clock.At(clock.MonotonicMs() + c.stopAtMs, [self] { self->RequestStop(); });
        int64_t start = clock.MonotonicMs();
        result = WorkerThread::InterruptibleSleep(c.ms, c.mask);
        elapsed = clock.MonotonicMs() - start;
    };
    RunningWorker worker(&owner);
    worker->QueueExposure(new usImage, 0, wxRect());
    // The completion event follows the capture, so result and elapsed are final once it has been
    // recorded.
    ASSERT_TRUE(owner.PumpUntilCount(1));
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(elapsed, c.elapsedMs);
}

// Waits go in slices of 100 ms, and the bits are looked at after a slice. With a stop at 250, the
// sleeps end at 100, 200 and 300; the third one passes the mark, so the wait ends at 300 and not
// 2000. A wait of 250 sleeps 100, 100 and 50. With a stop already pending, a wait of 100 still
// takes 100, while a wait of 0 returns the bits without sleeping.
const SleepCase kSleepCases[] = {
    {"LongWaitEndsAtTheSliceAfterAStop", 2000, 3, 250, WorkerThread::StopInterrupt, 300},
    {"LongWaitRunsItsFullTimeWithoutAStop", 2000, 3, -2, 0, 2000},
    {"LastSliceIsTheRemainder", 250, 3, -2, 0, 250},
    {"StopOutsideTheMaskDoesNotEndIt", 300, WorkerThread::TerminateInterrupt, 120, 0, 300},
    {"WaitOfExactly100SleepsInFullBeforeLooking", 100, 3, -1, WorkerThread::StopInterrupt, 100},
    {"WaitOfZeroReturnsPendingBitsAtOnce", 0, 3, -1, WorkerThread::StopInterrupt, 0},
    {"NegativeWaitDoesNotSleep", -5, 3, -2, 0, 0},
};

// gtest accepts only letters, digits and underscores in these names and needs them unique, so the
// name fields must keep to that.
std::string SleepCaseName(const ::testing::TestParamInfo<SleepCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, InterruptibleSleepTest, ::testing::ValuesIn(kSleepCases), SleepCaseName);

// The mount drivers' waits go through the mount services: a stop ends a
// wait only when the driver says it may.
TEST_F(WorkerThreadTest, MountServicesWaitOnTheCallingWorker) {
    HookClock clock;
    ScopedClock scoped(&clock);
    UseAppMountServices(true);
    // Each flag starts at the opposite of its expected value, so a hook that did not run cannot
    // pass.
    bool pending = false, ignored = true, ended = false;
    int64_t fullMs = 0;
    camera.onCapture = [&] {
        WorkerThread::CurrentWorker()->RequestStop();
        MountServices& services = TheMountServices();
        pending = services.PendingInterrupts();
        int64_t start = clock.MonotonicMs();
        // The stop is already pending, yet with false the wait takes the full 450 ms and reports
        // no interruption. The same stop is still there to end the second wait.
        ignored = services.InterruptibleSleep(450, false);
        fullMs = clock.MonotonicMs() - start;
        ended = services.InterruptibleSleep(450, true);
    };
    RunningWorker worker(&owner);
    worker->QueueExposure(new usImage, 0, wxRect());
    ASSERT_TRUE(owner.PumpUntilCount(1));
    UseAppMountServices(false);
    EXPECT_TRUE(pending);
    EXPECT_FALSE(ignored);
    EXPECT_EQ(fullMs, 450);
    EXPECT_TRUE(ended);
    // The defaults: the clock's sleep, nothing pending.
    EXPECT_FALSE(TheMountServices().PendingInterrupts());
    // Runs on the test thread under the manual clock, so the 70 ms pass at once in real time.
    EXPECT_FALSE(TheMountServices().InterruptibleSleep(70, true));
    EXPECT_EQ(TheMountServices().ConnectParent(), nullptr);
}

// A driver's kill guard from the program's camera host keeps the calling
// worker from a kill for the guard's lifetime.
TEST_F(WorkerThreadTest, TheCameraHostsKillGuardHoldsTheCallingWorker) {
    // Puts the default host back on every way out, including an early return from a failed ASSERT.
    // Declared before the worker, it is destroyed after the worker has been joined.
    struct AppHost {
        AppHost() { UseAppCameraHost(true); }
        ~AppHost() { UseAppCameraHost(false); }
    } appHost;
    bool killableInside = true, killableAfter = false;
    camera.onCapture = [&] {
        WorkerThread* self = WorkerThread::CurrentWorker();
        {
            // The inner scope ends the guard while the capture is still running, so the second
            // reading shows the effect of its release alone.
            const std::unique_ptr<CameraHost::KillGuard> guard = TheCameraHost().HoldOffKill();
            killableInside = self->IsKillable();
        }
        killableAfter = self->IsKillable();
    };
    RunningWorker worker(&owner);
    worker->QueueExposure(new usImage, 0, wxRect());
    ASSERT_TRUE(owner.PumpUntilCount(1));
    EXPECT_FALSE(killableInside);
    EXPECT_TRUE(killableAfter);
    EXPECT_TRUE(worker->IsKillable());
    // off a worker there is nobody to hold
    EXPECT_NE(TheCameraHost().HoldOffKill(), nullptr);
}

// No worker is started, so the static calls run on the test thread, where CurrentWorker() is null.
// The wait of 450 is still cut into slices, four of 100 and one of 50, and the later 80 brings the
// clock to 530.
TEST(WorkerThreadStatics, OffAWorkerEveryWaitRunsInFullAndReportsNothing) {
    HookClock clock;
    ScopedClock scoped(&clock);
    EXPECT_EQ(WorkerThread::CurrentWorker(), nullptr);
    EXPECT_EQ(WorkerThread::PendingInterrupts(), 0u);
    EXPECT_FALSE(WorkerThread::IsTerminatePending());
    EXPECT_EQ(WorkerThread::InterruptibleSleep(450, 3), 0u);
    EXPECT_EQ(clock.MonotonicMs(), 450);
    EXPECT_EQ(clock.sleeps, (std::vector<int>{100, 100, 100, 100, 50}));
    EXPECT_EQ(WorkerThread::InterruptibleSleep(80, 3), 0u);
    EXPECT_EQ(clock.MonotonicMs(), 530);
}

TEST_F(WorkerThreadTest, StopDuringTheTimeLapseFailsTheExposureWithoutCapturing) {
    HookClock clock;
    ScopedClock scoped(&clock);
    owner.timeLapseMs = 2000;
    RunningWorker worker(&owner);
    WorkerThread* self = worker.get();
    // Armed before the exposure is queued, so the mark is in place before the time lapse begins to
    // sleep.
    clock.At(150, [self] { self->RequestStop(); });
    worker->QueueExposure(new usImage, 500, wxRect());

    ASSERT_TRUE(owner.PumpUntilCount(1));
    EXPECT_EQ(owner.records[0].id, WorkerExposeCompleteId);
    EXPECT_EQ(owner.records[0].value, 1);
    EXPECT_EQ(owner.records[0].pImage->NPixels, 0);  // unfilled
    EXPECT_EQ(camera.captures, 0);
    // A stop is noticed by the end of the slice it falls in: with slices ending at 100 and 200, a
    // stop marked at 150 is seen at 200, 50 ms late.
    EXPECT_LE(clock.MonotonicMs() - 150, 100);
    EXPECT_NE(DebugLogText().find("Time lapse interrupted"), std::string::npos);

    // The next exposure clears the stop and is served in full.
    owner.timeLapseMs = 0;
    worker->QueueExposure(new usImage, 500, wxRect());
    ASSERT_TRUE(owner.PumpUntilCount(2));
    EXPECT_EQ(owner.records[1].value, 0);
    EXPECT_EQ(camera.captures, 1);
}

TEST_F(WorkerThreadTest, FailedCaptureIsReportedWithItsFrame) {
    camera.fail = true;
    RunningWorker worker(&owner);
    usImage* frame = new usImage;
    worker->QueueExposure(frame, 20, wxRect());
    ASSERT_TRUE(owner.PumpUntilCount(1));
    EXPECT_EQ(owner.records[0].value, 1);
    // A failed exposure hands back the same frame it was given, so ownership passes to the owner
    // just as on success.
    EXPECT_EQ(owner.records[0].pImage, frame);
    EXPECT_NE(DebugLogText().find("Capture failed"), std::string::npos);
}

TEST_F(WorkerThreadTest, GuiThreadCaptureHandOffAndNoiseReduction) {
    camera.inThread = false;
    owner.noiseMethod = 2;
    RunningWorker worker(&owner);
    worker->QueueExposure(new usImage, 30, wxRect());
    // The worker waits for the GUI thread to do the capture, so this must pump events; a plain
    // blocking wait here would leave the request unserved.
    ASSERT_TRUE(owner.PumpUntilCount(1));
    EXPECT_TRUE(camera.onGuiThread);
    EXPECT_EQ(owner.records[0].value, 0);
    const usImage* img = owner.records[0].pImage;
    EXPECT_EQ(img->PixelAt(3, 3), 100);  // the median removed the hot pixel
    // The fake fills the frame with 100 and one pixel of 5000, so statistics taken before the
    // median would give a Max of 5000.
    EXPECT_EQ(img->Max, 100);            // statistics computed afterwards
    std::string log = DebugLogText();
    EXPECT_NE(log.find("Handling exposure in myFrame"), std::string::npos);

    // A camera that throws on the GUI thread still releases the worker.
    camera.throws = true;
    worker->QueueExposure(new usImage, 30, wxRect());
    ASSERT_TRUE(owner.PumpUntilCount(2));
    EXPECT_EQ(owner.records[1].value, 1);
}

TEST_F(WorkerThreadTest, EveryCapturedFrameCarriesItsExposure) {
    // On the worker and on the GUI thread; a frame used before carries its
    // old exposure, and a driver's own value is kept.
    const struct {
        const char* name;
        bool inThread;
        // An own value of 0 makes the fake leave ExposureMs alone; expected is what the reported
        // frame must carry.
        int own, expected;
    } kCases[] = {{"worker", true, 0, 250},
                  {"GUI thread", false, 0, 250},
                  {"driver's own", true, 300, 300},
                  {"driver's own on the GUI thread", false, 300, 300}};
    RunningWorker worker(&owner);
    for (size_t k = 0; k < std::size(kCases); k++) {
        const auto& c = kCases[k];
        camera.inThread = c.inThread;
        camera.ownExposureMs = c.own;
        usImage* frame = new usImage;
        // A stale value that matches neither expected result, so a frame whose exposure was never
        // set shows up as 777.
        frame->ExposureMs = 777;
        worker->QueueExposure(frame, 250, wxRect());
        // One worker serves all the cases and the records pile up, so case k waits for k + 1 of
        // them. The camera settings change only after the previous exposure has been reported.
        ASSERT_TRUE(owner.PumpUntilCount(k + 1)) << c.name;
        EXPECT_EQ(owner.records[k].value, 0) << c.name;
        EXPECT_EQ(owner.records[k].pImage->ExposureMs, c.expected) << c.name;
    }
}

struct MoveCase {
    const char* name;
    bool nonGui;
    bool throws;
    // What the fake mount returns; it has no effect when throws is set, because the throw comes
    // first.
    Mount::MOVE_RESULT mountResult;
    bool calibration;
    Mount::MOVE_RESULT reported;
};

class WorkerMoveTest : public WorkerThreadTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(WorkerMoveTest, ReportsTheMoveResult) {
    const MoveCase& c = GetParam();
    // nonGui and the two results are plain fields, so they are set before the worker starts.
    mount.nonGui = c.nonGui;
    mount.throws = c.throws;
    mount.result = c.mountResult;
    mount.calibrationResult = c.mountResult;
    RunningWorker worker(&owner);
    if (c.calibration)
        worker->QueueCalibrationMove(&mount, 2, 750);
    else
        worker->QueueMove(&mount, GuidePoint(1.5, -2.5), true);
    ASSERT_TRUE(owner.PumpUntilCount(1));
    EXPECT_EQ(owner.records[0].id, WorkerMoveCompleteId);
    EXPECT_EQ(owner.records[0].pMount, &mount);
    EXPECT_EQ(owner.records[0].value, c.reported);
    if (c.calibration) {
        // Calibration moves don't record their thread in the fake, so only the amount passed
        // through is checked.
        EXPECT_EQ(mount.calibrationAmount, 750);
    } else {
        EXPECT_EQ(mount.movedOnGuiThread, !c.nonGui);
    }
}

// A throw must be reported as MOVE_FAILED on either thread, even though the mount's set result is
// success. MOVE_FAILED_STOP_GUIDING must arrive unchanged and not be reduced to a plain failure.
const MoveCase kMoveCases[] = {
    {"InThreadSucceeds", true, false, Mount::MOVE_SUCCEEDED, false, Mount::MOVE_SUCCEEDED},
    {"InThreadThrowIsAFailure", true, true, Mount::MOVE_SUCCEEDED, false, Mount::MOVE_FAILED},
    {"StopGuidingIsKept", true, false, Mount::MOVE_FAILED_STOP_GUIDING, false, Mount::MOVE_FAILED_STOP_GUIDING},
    {"FailedCalibrationMove", true, false, Mount::MOVE_FAILED, true, Mount::MOVE_FAILED},
    {"CalibrationMoveSucceeds", true, false, Mount::MOVE_SUCCEEDED, true, Mount::MOVE_SUCCEEDED},
    {"GuiThreadMoveSucceeds", false, false, Mount::MOVE_SUCCEEDED, false, Mount::MOVE_SUCCEEDED},
    {"GuiThreadThrowIsAFailure", false, true, Mount::MOVE_SUCCEEDED, false, Mount::MOVE_FAILED},
    {"GuiThreadStopGuidingIsKept", false, false, Mount::MOVE_FAILED_STOP_GUIDING, false,
     Mount::MOVE_FAILED_STOP_GUIDING},
};

std::string MoveCaseName(const ::testing::TestParamInfo<MoveCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, WorkerMoveTest, ::testing::ValuesIn(kMoveCases), MoveCaseName);

// The worker is never started; the guard's effect can be read from the object alone.
TEST(WorkerKillGuard, MarksTheWorkerNotKillableForItsScope) {
    RecordingOwner owner;
    WorkerThread worker(&owner);
    EXPECT_TRUE(worker.IsKillable());
    {
        WorkerKillGuard guard(&worker);
        EXPECT_FALSE(worker.IsKillable());
        {
            WorkerKillGuard inner(&worker);
            EXPECT_FALSE(worker.IsKillable());
        }
        // The end of the inner guard must not lift the outer one's hold; only the last guard to go
        // makes the worker killable again.
        EXPECT_FALSE(worker.IsKillable());
    }
    EXPECT_TRUE(worker.IsKillable());
    // A null worker is accepted, so code that may run off a worker can create a guard without
    // checking first.
    WorkerKillGuard none(nullptr);
}

}  // namespace
