// The guider's state machine and its per-frame step.
#include <atomic>
#include <thread>

#include "guider_fixture.h"

using namespace vez::test;

TEST_F(GuiderTest, ANewGuiderLooksWithoutALockAndRefusesAJumpAhead) {
    EXPECT_EQ(STATE_LOOKING, m_guider->CurrentState());
    EXPECT_FALSE(m_guider->GetLockPosition().IsValid());
    // The refused call leaves the state as it was and reports itself in the log by number: 1 is
    // STATE_LOOKING and 6 is STATE_GUIDING_ACTIVE.
    m_guider->SetState(STATE_GUIDING_ACTIVE);
    EXPECT_EQ(STATE_LOOKING, m_guider->CurrentState());
    EXPECT_NE(std::string::npos, DebugLogText().find("Cannot transition from 1 to  newState=6"));
    EXPECT_NE(std::string::npos, DebugLogText().find("->Illegal state transition"));
}

TEST_F(GuiderTest, ACalibratedMountWithoutSecondaryGuidesOnTheNextFrame) {
    m_mount.Calibrate(0.0, M_PI / 2, 0.01, 0.01);
    Select();
    // Selecting the star may record events of its own; clearing them here makes the counts below
    // cover the start of guiding alone.
    m_rec.ClearEvents();
    m_guider->BeginGuidingSequence();
    EXPECT_EQ(STATE_CALIBRATED, m_guider->CurrentState());
    // BeginGuidingSequence stops at STATE_CALIBRATED; the step into guiding is taken by the next
    // frame that arrives.
    Frame();
    EXPECT_EQ(STATE_GUIDING_ACTIVE, m_guider->CurrentState());
    EXPECT_EQ("Guiding...", m_rec.status[1]);
    EXPECT_EQ(1, m_rec.Count("StartGuiding"));
    EXPECT_EQ(0, m_rec.frame);
    EXPECT_EQ(1, m_rec.guidingStarts);
    EXPECT_EQ(0, m_mount.m_begins);
}

TEST_F(GuiderTest, AnUncalibratedSecondaryCalibratesFirst) {
    m_mount.Calibrate(0.0, M_PI / 2, 0.01, 0.01);
    CalMount secondary("secondary");
    secondary.Connect();
    // The global points at a local object, so it must be set back to null before the test returns,
    // or later code would follow a dangling pointer.
    pSecondaryMount = &secondary;
    Select();
    m_rec.ClearEvents();
    m_guider->BeginGuidingSequence();
    // The primary is calibrated already, yet the sequence still passes through its calibration
    // state. The one begin counted below is the secondary's.
    EXPECT_EQ(STATE_CAL_PRIMARY, m_guider->CurrentState());
    EXPECT_EQ(1, secondary.m_begins);
    Frame();
    // the secondary's calibration begins once more, as the state moves on
    EXPECT_EQ(STATE_CAL_SECONDARY, m_guider->CurrentState());
    EXPECT_EQ(EXPOSED_CALIBRATING, Guider::ExposedStateCode(m_guider));
    EXPECT_EQ(2, m_rec.Count("StartCalibration"));
    EXPECT_EQ(&secondary, m_rec.eventMounts[0]);
    Frame();  // the secondary's one calibration frame completes it
    EXPECT_EQ(1, secondary.m_updates);
    EXPECT_EQ(STATE_GUIDING_ACTIVE, m_guider->CurrentState());
    pSecondaryMount = nullptr;
}

// With nothing left to calibrate, each calibration state still takes one frame to leave: the first
// frame moves from primary to secondary, the second from secondary to guiding. No calibration is
// begun on the way.
TEST_F(GuiderTest, ACalibratedSecondaryStartsGuidingTwoFramesLater) {
    m_mount.Calibrate(0.0, M_PI / 2, 0.01, 0.01);
    CalMount secondary("secondary");
    secondary.Connect();
    secondary.Calibrate(0.0, M_PI / 2, 0.01, 0.01);
    pSecondaryMount = &secondary;
    Select();
    m_guider->BeginGuidingSequence();
    EXPECT_EQ(STATE_CAL_PRIMARY, m_guider->CurrentState());
    Frame();
    EXPECT_EQ(STATE_CAL_SECONDARY, m_guider->CurrentState());
    Frame();
    EXPECT_EQ(STATE_GUIDING_ACTIVE, m_guider->CurrentState());
    EXPECT_EQ(0, secondary.m_begins);
    pSecondaryMount = nullptr;
}

TEST_F(GuiderTest, APrimaryCalibrationThatCompletesGuidesInTheSameFrame) {
    Select();
    m_guider->BeginGuidingSequence();
    EXPECT_EQ(STATE_CAL_PRIMARY, m_guider->CurrentState());
    EXPECT_EQ(1, m_mount.m_begins);
    // Two frames are needed, so the first leaves the state alone. The second completes the
    // calibration and carries straight on to guiding, without waiting for a third.
    m_mount.m_framesToCalibrate = 2;
    Frame();
    EXPECT_EQ(STATE_CAL_PRIMARY, m_guider->CurrentState());
    Frame();
    EXPECT_EQ(STATE_GUIDING_ACTIVE, m_guider->CurrentState());
    EXPECT_EQ("Guiding...", m_rec.status[1]);
}

TEST_F(GuiderTest, AFailedCalibrationStartDropsToLooking) {
    // A start that fails must not leave a half-begun sequence: the guider ends up looking, and the
    // lock position set by the selection is gone too.
    m_mount.m_beginFails = true;
    Select();
    m_guider->BeginGuidingSequence();
    EXPECT_EQ(STATE_LOOKING, m_guider->CurrentState());
    EXPECT_FALSE(m_guider->GetLockPosition().IsValid());
    EXPECT_NE(std::string::npos, DebugLogText().find("pMount->BeginCalibration failed"));
}

TEST_F(GuiderTest, StopWhileCalibratingLooksAgainWithoutALock) {
    Select();
    m_guider->BeginGuidingSequence();
    m_mount.m_framesToCalibrate = 5;
    Frame();
    ASSERT_EQ(STATE_CAL_PRIMARY, m_guider->CurrentState());
    m_rec.ClearEvents();
    // The second argument asks the guider to stop. The frame itself holds a star, so the fall back
    // to looking comes from the stop and not from a lost star.
    m_guider->UpdateGuideState(StarFrame(100, 80), true);
    EXPECT_EQ(STATE_LOOKING, m_guider->CurrentState());
    EXPECT_FALSE(m_guider->GetLockPosition().IsValid());
    EXPECT_EQ(1, m_rec.Count("CalibrationFailed"));
    EXPECT_EQ("Stopped Guiding", m_rec.status[0]);
}

TEST_F(GuiderTest, AStarLostWhileCalibratingIsCountedByTheMountWhichMayEndIt) {
    Select();
    m_guider->BeginGuidingSequence();
    // Five frames are more than the test feeds with a star, so the calibration can't complete and
    // hide what the lost star does.
    m_mount.m_framesToCalibrate = 5;
    Frame();
    m_rec.ClearEvents();
    // Blundering on: the mount gets the frame without a position and goes on.
    m_guider->UpdateGuideState(EmptyFrame(), false);
    EXPECT_EQ(STATE_CAL_PRIMARY, m_guider->CurrentState());
    EXPECT_EQ(1, m_rec.Count("StarLost"));
    EXPECT_EQ("star lost", m_rec.status[1]);
    ASSERT_EQ(2u, m_mount.m_positions.size());
    EXPECT_TRUE(m_mount.m_positions[0].IsValid());
    EXPECT_FALSE(m_mount.m_positions[1].IsValid());
    // The star back: calibration goes on from it.
    Frame();
    EXPECT_EQ(STATE_CAL_PRIMARY, m_guider->CurrentState());
    // The mount has been handed three positions by now, but just the two valid ones count as
    // updates.
    EXPECT_EQ(2, m_mount.m_updates);
    // The mount gives up on a star that stays away: the guider looks again.
    m_mount.m_failWithoutStar = true;
    m_guider->UpdateGuideState(EmptyFrame(), false);
    EXPECT_EQ(STATE_LOOKING, m_guider->CurrentState());
    EXPECT_FALSE(m_guider->GetLockPosition().IsValid());
    EXPECT_EQ("calibration failed (primary)", m_rec.status[0]);
    EXPECT_NE(std::string::npos, DebugLogText().find("Calibration failed"));
    // Four frames gave four positions: star, none, star, none. The mount receives even the frame
    // on which it gives up.
    EXPECT_EQ(4u, m_mount.m_positions.size());
}

// Unlike a stop during calibration, which drops the lock, a stop while guiding goes back to the
// selected state with the lock position unchanged, so guiding can be resumed at the same point.
TEST_F(GuiderTest, StopWhileGuidingKeepsTheSelectionAndTheLock) {
    StartGuiding();
    GuidePoint lock = m_guider->GetLockPosition();
    m_guider->EndGuiding();
    EXPECT_EQ(STATE_SELECTED, m_guider->CurrentState());
    EXPECT_TRUE(m_guider->GetLockPosition().IsValid());
    EXPECT_DOUBLE_EQ(lock.X, m_guider->GetLockPosition().X);
    EXPECT_EQ(1, m_rec.Count("GuidingStopped"));
}

TEST_F(GuiderTest, AStarLostWhileSelectedDropsTheSelection) {
    Select();
    m_rec.ClearEvents();
    m_guider->UpdateGuideState(EmptyFrame(), false);
    EXPECT_EQ(STATE_LOOKING, m_guider->CurrentState());
    EXPECT_EQ(1, m_rec.Count("StarLost"));
    // The frame that loses the star sends StarLost in place of the looping event, not in addition
    // to it.
    EXPECT_EQ(0, m_rec.Count("LoopingExposures"));
    // while looking only the looping event goes out
    m_rec.ClearEvents();
    m_guider->UpdateGuideState(EmptyFrame(), false);
    EXPECT_EQ(1, m_rec.Count("LoopingExposures"));
    EXPECT_EQ(0, m_rec.Count("StarLost"));
}

TEST_F(GuiderTest, AStarLostWhileGuidingMovesNothingAndIsRecorded) {
    StartGuiding();
    // A frame number other than 0 shows that the lost-star record takes the current frame.
    m_rec.frame = 7;
    m_guider->UpdateGuideState(EmptyFrame(), false);
    EXPECT_EQ(STATE_GUIDING_ACTIVE, m_guider->CurrentState());
    EXPECT_TRUE(m_rec.moves.empty());
    ASSERT_EQ(1u, m_rec.lost.size());
    EXPECT_EQ(7, m_rec.lost[0].frame);
    EXPECT_EQ(Star::FIND_LOW_SNR, m_rec.lost[0].errorCode);
    EXPECT_EQ("Star lost - low SNR", m_rec.lost[0].status.utf8_string());
    EXPECT_EQ(1, m_rec.starLostGraph);
    // The internal state is still STATE_GUIDING_ACTIVE, so the exposed code has to take the lost
    // star into account as well as the state.
    EXPECT_EQ(EXPOSED_LOST_LOCK, Guider::ExposedStateCode(m_guider));
    // the star comes back at its old place: guiding goes on
    Frame(101, 80);
    ASSERT_EQ(1u, m_rec.moves.size());
    EXPECT_TRUE(m_rec.moves[0].normal);
}

TEST_F(GuiderTest, AGuidingFrameSchedulesTheOffsetFromTheLock) {
    StartGuiding();
    GuidePoint lock = m_guider->GetLockPosition();
    Frame(102, 79);
    ASSERT_EQ(1u, m_rec.moves.size());
    EXPECT_EQ(&m_mount, m_rec.moves[0].mount);
    EXPECT_TRUE(m_rec.moves[0].normal);
    // The vector is the star position minus the lock position. From a lock near (100, 80) a star
    // at (102, 79) gives about (2, -1). This check is tight because both sides use the guider's
    // own figures; the next two allow for the error in locating the star.
    EXPECT_NEAR(m_guider->CurrentPosition().X - lock.X, m_rec.moves[0].vector.X, 1e-9);
    EXPECT_NEAR(2.0, m_rec.moves[0].vector.X, 0.1);
    EXPECT_NEAR(-1.0, m_rec.moves[0].vector.Y, 0.1);
}

TEST_F(GuiderTest, AFrameWhileTheMountIsBusyMovesNothing) {
    StartGuiding();
    m_mount.AddPendingRequest();
    Frame(102, 79);
    EXPECT_TRUE(m_rec.moves.empty());
    EXPECT_NEAR(102.0, m_guider->CurrentPosition().X, 0.1);  // tracking goes on
    EXPECT_NE(std::string::npos, DebugLogText().find("mount is still busy, no move for this frame"));
    m_mount.RemovePendingRequest();
    Frame(102, 79);
    // One move and not two: the frame that came while the mount was busy is skipped for good and
    // not queued for later.
    EXPECT_EQ(1u, m_rec.moves.size());
}

TEST_F(GuiderTest, APausedGuiderFollowsTheStarButMovesNothing) {
    StartGuiding();
    // SetPaused returns the pause state that was in force before the call.
    EXPECT_EQ(PAUSE_NONE, m_guider->SetPaused(PAUSE_GUIDING));
    Frame(103, 80);
    EXPECT_TRUE(m_rec.moves.empty());
    EXPECT_EQ("Paused", m_rec.status[0]);
    EXPECT_NEAR(103.0, m_guider->CurrentPosition().X, 0.1);
    EXPECT_EQ(EXPOSED_PAUSED, Guider::ExposedStateCode(m_guider));
    // A pause outranks the missing capture: the code stays EXPOSED_PAUSED, whereas a guider that
    // is not paused reports EXPOSED_STOPPED once capturing ends.
    m_rec.capturing = false;
    EXPECT_EQ(EXPOSED_PAUSED, Guider::ExposedStateCode(m_guider));
}

TEST_F(GuiderTest, ExposedStateCodes) {
    EXPECT_EQ(EXPOSED_STOPPED, Guider::ExposedStateCode());  // no main window, no guider
    EXPECT_EQ(EXPOSED_LOOPING, Guider::ExposedStateCode(m_guider));
    m_rec.capturing = false;
    EXPECT_EQ(EXPOSED_STOPPED, Guider::ExposedStateCode(m_guider));
    m_rec.capturing = true;
    Select();
    EXPECT_EQ(EXPOSED_SELECTED, Guider::ExposedStateCode(m_guider));
    m_guider->BeginGuidingSequence();  // the mount is not calibrated
    ASSERT_EQ(STATE_CAL_PRIMARY, m_guider->CurrentState());
    EXPECT_EQ(EXPOSED_CALIBRATING, Guider::ExposedStateCode(m_guider));
    m_guider->ResetState(true);
    StartGuiding();
    EXPECT_EQ(EXPOSED_GUIDING, Guider::ExposedStateCode(m_guider));
    m_rec.capturing = false;
    EXPECT_EQ(EXPOSED_STOPPED, Guider::ExposedStateCode(m_guider));
}

TEST_F(GuiderTest, AverageDistanceAgesOutAndIsReadableFromAWorker) {
    // With no recent distance to report, the average reads 100.0.
    EXPECT_DOUBLE_EQ(100.0, m_guider->AvgDistance());
    Select();
    m_guider->UpdateAvgDistance(2.0);
    // The first distance replaces the 100.0 outright; blending the two would give a far larger
    // value.
    EXPECT_DOUBLE_EQ(2.0, m_guider->AvgDistance());
    // The value holds at an age of 20000 and is dropped at 21000, so the limit lies between the
    // two.
    m_clock->Advance(20000);
    EXPECT_DOUBLE_EQ(2.0, m_guider->AvgDistance());
    m_clock->Advance(1000);
    EXPECT_DOUBLE_EQ(100.0, m_guider->AvgDistance());

    // A worker reads while the GUI thread updates.
    std::atomic<bool> bad{false};
    std::thread reader([&] {
        for (int i = 0; i < 2000; i++) {
            double d = m_guider->AvgDistance();
            // The average has aged out, so the reader may still see 100.0. The first update
            // replaces it with 3.0, and any mix of 1.0 and 3.0 stays within that range. The test
            // clock stands still meanwhile, so any other value means a broken read.
            if (!(d == 100.0 || (d >= 1.0 && d <= 3.0))) bad = true;
        }
    });
    for (int i = 0; i < 2000; i++) m_guider->UpdateAvgDistance(i % 2 ? 1.0 : 3.0);
    // The thread captures locals by reference and must be finished before the flag is judged and
    // the test returns.
    reader.join();
    EXPECT_FALSE(bad);
}

TEST_F(GuiderTest, LeavingAFullPauseResetsTheAverage) {
    StartGuiding();
    m_guider->SetPaused(PAUSE_FULL);
    m_guider->SetPaused(PAUSE_NONE);
    m_guider->UpdateAvgDistance(10.0);
    m_guider->UpdateAvgDistance(0.0);
    // The first distance after the pause is taken as it is, and the second enters with a weight of
    // 0.3: 0.7 * 10 + 0.3 * 0 = 7.
    EXPECT_DOUBLE_EQ(7.0, m_guider->AvgDistance());
    m_guider->SetPaused(PAUSE_FULL);
    m_guider->SetPaused(PAUSE_NONE);
    m_guider->UpdateAvgDistance(1.0);
    // Without the reset the old average would still count and give 0.7 * 7 + 0.3 * 1 = 5.2.
    EXPECT_DOUBLE_EQ(1.0, m_guider->AvgDistance());
}
