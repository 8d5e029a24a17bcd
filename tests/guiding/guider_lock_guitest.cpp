// The lock position: setting and validating it, dithers with their fast
// recentering, the lock-position shift and bookmarks.
#include <cmath>

#include "guider_fixture.h"

using namespace vez::test;

namespace {
// The mount-axis vector of a scheduled camera-frame move.
GuidePoint MountVector(const Mount& mount, const GuidePoint& camera) {
    GuidePoint m;
    // CameraToMount returns true on failure, so the mount must be calibrated. A failure is
    // reported here, yet the caller still gets a point back.
    EXPECT_FALSE(mount.CameraToMount(camera, &m));
    return m;
}

// Calibrations that tell the camera frame from the mount axes, each with the
// camera-frame directions of its RA and Dec axes.
struct AxesCase {
    const char* name;
    double xAngle, yAngle;
    // Unit vectors written out by hand: each equals (cos, sin) of its angle above. The expected
    // values thus do not come from the conversion being tested.
    GuidePoint ra, dec;
    // The camera-frame image of a mount-axis vector.
    GuidePoint Camera(double raAmount, double decAmount) const {
        // For RA along +y, Camera(4, -3) is (4*0 + -3*-1, 4*1 + -3*0) = (3, 4).
        return GuidePoint(raAmount * ra.X + decAmount * dec.X, raAmount * ra.Y + decAmount * dec.Y);
    }
};
// The first case cannot reveal a mix-up of the two frames, since they coincide. The second turns
// the axes by a quarter, and the third flips Dec, which no rotation can imitate.
const AxesCase kAxesCases[] = {
    {"camera axes", 0.0, M_PI / 2, GuidePoint(1.0, 0.0), GuidePoint(0.0, 1.0)},
    {"RA along +y", M_PI / 2, M_PI, GuidePoint(0.0, 1.0), GuidePoint(-1.0, 0.0)},
    {"Dec mirrored", 0.0, -M_PI / 2, GuidePoint(1.0, 0.0), GuidePoint(0.0, -1.0)},
};
}  // namespace

// SetLockPosition returns true when it refuses. The upper bounds are exclusive: in a 640 px wide
// frame the last column is 639, so 640 is already outside.
TEST_F(GuiderTest, SetLockPositionChecksTheFrameBounds) {
    m_guider->UpdateGuideState(EmptyFrame(640, 480), false);
    EXPECT_TRUE(m_guider->SetLockPosition(GuidePoint(640.0, 10.0)));
    EXPECT_NE(std::string::npos, DebugLogText().find("->invalid x value"));
    EXPECT_TRUE(m_guider->SetLockPosition(GuidePoint(10.0, 480.0)));
    // A default-constructed point is invalid and is refused like one outside the frame.
    EXPECT_TRUE(m_guider->SetLockPosition(GuidePoint()));
    EXPECT_FALSE(m_guider->GetLockPosition().IsValid());
    m_rec.ClearEvents();
    // The corner is accepted, because this call checks only the frame; the margin for the search
    // region is the business of IsLockPosAllowed.
    EXPECT_FALSE(m_guider->SetLockPosition(GuidePoint(0.0, 0.0)));
    EXPECT_TRUE(m_guider->GetLockPosition().IsValid());
    EXPECT_EQ(1, m_rec.Count("LockPositionSet"));
    // the same place again emits nothing; a change of either coordinate does
    EXPECT_FALSE(m_guider->SetLockPosition(GuidePoint(0.0, 0.0)));
    EXPECT_EQ(1, m_rec.Count("LockPositionSet"));
    // The events column is a running total that includes the one from (0, 0). Repeating (12, 34)
    // keeps it at 2, changing x alone gives 3, and changing y alone gives 4.
    const struct {
        double x, y;
        int events;
    } moves[] = {{12.0, 34.0, 2}, {12.0, 34.0, 2}, {34.0, 34.0, 3}, {34.0, 12.0, 4}, {34.0, 12.0, 4}};
    for (const auto& m : moves) {
        EXPECT_FALSE(m_guider->SetLockPosition(GuidePoint(m.x, m.y)));
        EXPECT_EQ(m.events, m_rec.Count("LockPositionSet")) << m.x << "," << m.y;
    }
}

TEST_F(GuiderTest, LockPositionsKeepTheSearchRegionFromTheEdges) {
    m_guider->UpdateGuideState(EmptyFrame(640, 480), false);
    // With the default region of 15 px a coordinate must be at least 16 and less than the size
    // minus 16. That is 16 up to but not including 624 in x, and 464 in y.
    struct Case {
        double x, y;
        bool allowed;
    } cases[] = {{15.9, 100, false}, {16, 100, true},  {623.9, 100, true}, {624, 100, false},
                 {100, 16, true},    {100, 15, false}, {100, 463.5, true}, {100, 464, false}};
    for (const Case& c : cases)
        EXPECT_EQ(c.allowed, m_guider->IsLockPosAllowed(GuidePoint(c.x, c.y))) << c.x << "," << c.y;
}

TEST_F(GuiderTest, ADitherRecentersOppositeToTheOffsetInOneMove) {
    // The offset is on the mount axes: the lock moves by it turned into the
    // camera frame, and the recentering move is its opposite on the mount
    // axes, handed over in the camera frame.
    for (const AxesCase& c : kAxesCases) {
        SCOPED_TRACE(c.name);
        StartGuiding();
        // This has to follow StartGuiding, which sets its own calibration and would overwrite the
        // case's angles.
        m_mount.Calibrate(c.xAngle, c.yAngle, 0.01, 0.01);
        // In camera pixels this is (4, -3), (3, 4) and (4, 3) for the three cases.
        const GuidePoint lockDelta = c.Camera(4.0, -3.0);
        GuidePoint lock = m_guider->GetLockPosition();
        ASSERT_TRUE(m_guider->FastRecenterEnabled());
        // The result is a code: 0 for a dither that was applied, 1 for a target that is not
        // allowed, 2 for an offset that cannot be used.
        EXPECT_EQ(0, m_guider->OffsetLockPosition(GuidePoint(4.0, -3.0)));
        EXPECT_NEAR(lock.X + lockDelta.X, m_guider->GetLockPosition().X, 1e-9);
        EXPECT_NEAR(lock.Y + lockDelta.Y, m_guider->GetLockPosition().Y, 1e-9);
        EXPECT_TRUE(m_guider->DitherRecenterRemaining().IsValid());
        // The offset is 5 px long, well within the 15 px search region, so one frame carries the
        // whole recentering.
        Frame();
        ASSERT_EQ(1u, m_rec.moves.size());
        EXPECT_FALSE(m_rec.moves[0].normal);
        EXPECT_NEAR(-lockDelta.X, m_rec.moves[0].vector.X, 1e-9);
        EXPECT_NEAR(-lockDelta.Y, m_rec.moves[0].vector.Y, 1e-9);
        GuidePoint m = MountVector(m_mount, m_rec.moves[0].vector);
        EXPECT_NEAR(-4.0, m.X, 1e-9);
        EXPECT_NEAR(3.0, m.Y, 1e-9);
        // An invalid remainder marks the recentering as finished, and the next frame goes back to
        // normal guiding.
        EXPECT_FALSE(m_guider->DitherRecenterRemaining().IsValid());
        Frame();
        ASSERT_EQ(2u, m_rec.moves.size());
        EXPECT_TRUE(m_rec.moves[1].normal);
        // Ending the guiding lets the next case run StartGuiding again, which also empties the
        // recorded moves.
        m_guider->UpdateGuideState(StarFrame(100.0, 80.0), true);  // stop
    }
}

TEST_F(GuiderTest, ARecenteringLongerThanTheSearchRegionTakesSeveralFrames) {
    // Steps of length 2 along the offset: the second ends the recentering,
    // whichever axis carries most of it.
    const GuidePoint offsets[] = {GuidePoint(-3.0, 0.2), GuidePoint(0.2, -3.0)};
    for (const GuidePoint& offset : offsets) {
        SCOPED_TRACE(testing::Message() << "(" << offset.X << ", " << offset.Y << ")");
        // The search region caps the length of a recentering move, here at 2 px.
        ASSERT_FALSE(m_guider->SetSearchRegion(2));
        StartGuiding();
        ASSERT_EQ(0, m_guider->OffsetLockPosition(offset));
        Frame();
        Frame();
        Frame();
        ASSERT_EQ(3u, m_rec.moves.size());
        GuidePoint first = MountVector(m_mount, m_rec.moves[0].vector);
        GuidePoint second = MountVector(m_mount, m_rec.moves[1].vector);
        // The share of the offset covered by the first step. The length is about 3.007, so f is
        // about 0.665: for (-3, 0.2) the first move is about (1.996, -0.133) and the second about
        // (1.004, -0.067).
        double f = 2.0 / std::hypot(offset.X, offset.Y);
        EXPECT_NEAR(-offset.X * f, first.X, 1e-9);
        EXPECT_NEAR(-offset.Y * f, first.Y, 1e-9);
        EXPECT_NEAR(-offset.X * (1 - f), second.X, 1e-9);
        EXPECT_NEAR(-offset.Y * (1 - f), second.Y, 1e-9);
        EXPECT_FALSE(m_rec.moves[0].normal);
        EXPECT_FALSE(m_rec.moves[1].normal);
        EXPECT_TRUE(m_rec.moves[2].normal);
        m_guider->UpdateGuideState(StarFrame(100.0, 80.0), true);  // stop
    }
}

TEST_F(GuiderTest, AZeroDitherArmsNoRecentering) {
    StartGuiding();
    // An offset of length zero has no direction, and scaling a step by its length would divide by
    // zero. The finite check below would catch a NaN that reached the mount.
    EXPECT_EQ(0, m_guider->OffsetLockPosition(GuidePoint(0.0, 0.0)));
    EXPECT_FALSE(m_guider->DitherRecenterRemaining().IsValid());
    Frame();
    ASSERT_EQ(1u, m_rec.moves.size());
    EXPECT_TRUE(m_rec.moves[0].normal);
    EXPECT_TRUE(std::isfinite(m_rec.moves[0].vector.X));
}

TEST_F(GuiderTest, ADitherIntoTheEdgeOrWithoutMountChangesNothing) {
    // The star sits at x = 30, so a dither of -15 would put the lock at 15, just under the lowest
    // allowed 16.
    StartGuiding(30.0, 80.0);
    GuidePoint lock = m_guider->GetLockPosition();
    double avg = m_guider->AvgDistance();
    EXPECT_EQ(1, m_guider->OffsetLockPosition(GuidePoint(-15.0, 0.0)));
    EXPECT_DOUBLE_EQ(lock.X, m_guider->GetLockPosition().X);
    // A refused dither must leave the running average distance alone as well as the lock.
    EXPECT_DOUBLE_EQ(avg, m_guider->AvgDistance());
    EXPECT_FALSE(m_guider->DitherRecenterRemaining().IsValid());
    // Tried while the mount is still calibrated, so that the NaN alone causes the refusal.
    EXPECT_EQ(2, m_guider->OffsetLockPosition(GuidePoint(NAN, 0.0)));
    // Without a calibration, an offset on the mount axes cannot be turned into the camera frame.
    m_mount.ClearCalibration();
    EXPECT_EQ(2, m_guider->OffsetLockPosition(GuidePoint(1.0, 0.0)));
}

TEST_F(GuiderTest, ALockShiftInArcsecondsOnCameraAxesDrifts) {
    // The scale must be known before the rate is set: 36 arcsec per hour at 2 arcsec per pixel is
    // 18 px per hour, or 0.005 px per second.
    m_rec.arcsecPerPixel = 2.0;
    StartGuiding();
    m_guider->SetLockPosShiftRate(GuidePoint(36.0, 0.0), LOCK_SHIFT_ARCSEC, false);
    EXPECT_NEAR(0.005, m_guider->LockDriftRate().X, 1e-12);
    EXPECT_NEAR(0.0, m_guider->LockDriftRate().Y, 1e-12);
    m_guider->EnableLockPosShift(true);
    double x0 = m_guider->GetLockPosition().X;
    // 100 seconds at 0.005 px per second move the lock by 0.5 px.
    m_clock->Advance(100000);
    Frame();
    EXPECT_NEAR(x0 + 0.5, m_guider->GetLockPosition().X, 1e-9);
}

TEST_F(GuiderTest, ALockShiftIsAppliedWhenGuidingStartsCalibrated) {
    // The rate is given on the mount axes before the mount has a calibration, so it can be turned
    // into camera pixels only later, once guiding starts. 3600 px per hour is 1 px per second,
    // hence 2 px after 2000 ms.
    m_guider->SetLockPosShiftRate(GuidePoint(3600.0, 0.0), LOCK_SHIFT_PIXELS, true);
    m_guider->EnableLockPosShift(true);
    StartGuiding();
    double x0 = m_guider->GetLockPosition().X;
    m_clock->Advance(2000);
    Frame();
    EXPECT_NEAR(x0 + 2.0, m_guider->GetLockPosition().X, 1e-9);
}

TEST_F(GuiderTest, ALockShiftOnTheMountAxesTurnsWithTheCalibration) {
    // A rate of (1, -2) px/s on the mount axes, in camera pixels per second.
    for (const AxesCase& c : kAxesCases) {
        SCOPED_TRACE(c.name);
        StartGuiding();
        m_mount.Calibrate(c.xAngle, c.yAngle, 0.01, 0.01);
        m_guider->SetLockPosShiftRate(GuidePoint(3600.0, -7200.0), LOCK_SHIFT_PIXELS, true);
        // Expected drifts are (1, -2), (2, 1) and (1, 2) for the three cases.
        const GuidePoint drift = c.Camera(1.0, -2.0);
        EXPECT_NEAR(drift.X, m_guider->LockDriftRate().X, 1e-9);
        EXPECT_NEAR(drift.Y, m_guider->LockDriftRate().Y, 1e-9);
        m_guider->UpdateGuideState(StarFrame(100.0, 80.0), true);  // stop
    }

    // Behind an AO unit the telescope mount's calibration turns the rate;
    // without a telescope mount there is nothing to turn it with.
    CalMount scope;
    scope.Connect();
    // Deliberately unlike m_mount, which StartGuiding leaves on the camera axes. The scope's
    // angles turn (1, -2) into (2, 1), whereas m_mount's would leave it as it is, so the result
    // tells which mount was used.
    scope.Calibrate(M_PI / 2, M_PI, 0.01, 0.01);
    StartGuiding();
    m_mount.m_isAo = true;
    pSecondaryMount = &scope;
    m_guider->SetLockPosShiftRate(GuidePoint(3600.0, -7200.0), LOCK_SHIFT_PIXELS, true);
    EXPECT_NEAR(2.0, m_guider->LockDriftRate().X, 1e-9);
    EXPECT_NEAR(1.0, m_guider->LockDriftRate().Y, 1e-9);
    // The pointer refers to a local object and must not outlive it. Setting the rate again then
    // makes the conversion run without a telescope mount.
    pSecondaryMount = nullptr;
    m_guider->SetLockPosShiftRate(GuidePoint(3600.0, -7200.0), LOCK_SHIFT_PIXELS, true);
    EXPECT_FALSE(m_guider->LockDriftRate().IsValid());
}

TEST_F(GuiderTest, ALockShiftOutOfTheAllowedAreaIsDisabled) {
    StartGuiding();
    // 100 px per second for 3 seconds would carry the lock from x = 100 to 400, beyond the limit
    // of 304 in a 320 px frame.
    m_guider->SetLockPosShiftRate(GuidePoint(3600.0 * 100, 0.0), LOCK_SHIFT_PIXELS, false);
    m_guider->EnableLockPosShift(true);
    m_clock->Advance(3000);
    Frame();
    ASSERT_EQ(1u, m_rec.alerts.size());
    EXPECT_EQ("Shifted lock position outside allowable area. Lock Position Shift disabled.", m_rec.alerts[0]);
    EXPECT_FALSE(m_guider->LockShiftEnabled());
}

TEST_F(GuiderTest, ALockShiftedFarOffTheFrameLeavesTheSubframeOnTheStar) {
    // A client's absurd rate moves the lock position by some 1e35 px in one
    // frame; the lock keeps that place, and the next subframe is read around
    // the star, not around a lock position no int can hold.
    StartGuiding();
    // Divided by 3600 and applied for 3 seconds, this is about 2.5e35 px, positive in x and
    // negative in y, so both directions are covered.
    m_guider->SetLockPosShiftRate(GuidePoint(3e38, -3e38), LOCK_SHIFT_PIXELS, false);
    m_guider->EnableLockPosShift(true);
    m_clock->Advance(3000);
    Frame();
    EXPECT_FALSE(m_guider->LockShiftEnabled());
    ASSERT_GT(m_guider->GetLockPosition().X, 1e30);
    const GuidePoint star = m_guider->CurrentPosition();
    wxRect r = m_guider->SubframeRect();
    // The corner is the star minus the 15 px region, rounded half up, and the width is 2*15 + 1 =
    // 31.
    EXPECT_EQ(static_cast<int>(std::floor(star.X - 15 + 0.5)), r.x);
    EXPECT_EQ(static_cast<int>(std::floor(star.Y - 15 + 0.5)), r.y);
    EXPECT_EQ(31, r.width);
    EXPECT_EQ(31, r.height);
}

TEST_F(GuiderTest, StickyLockSurvivesTheStartOfGuiding) {
    m_mount.Calibrate(0.0, M_PI / 2, 0.01, 0.01);
    Select();
    ASSERT_FALSE(m_guider->SetLockPosition(GuidePoint(110.0, 90.0)));
    // Set before guiding begins, because the start of guiding is where the lock could otherwise be
    // moved. The lock stays 10 px from the star in both axes.
    m_guider->SetStickyLock(true);
    m_guider->BeginGuidingSequence();
    Frame();
    ASSERT_EQ(STATE_GUIDING_ACTIVE, m_guider->CurrentState());
    EXPECT_DOUBLE_EQ(110.0, m_guider->GetLockPosition().X);
    EXPECT_NE(std::string::npos, DebugLogText().find("keeping sticky lock position"));
}

TEST_F(GuiderTest, BookmarksNearAnotherReplaceIt) {
    Select(100.0, 80.0);
    m_guider->AddStarPosBookmark();
    // 4 px and 3 px away from the first bookmark, which is close enough to replace it.
    Select(104.0, 77.0);
    m_guider->AddStarPosBookmark();
    ASSERT_EQ(1u, m_guider->Bookmarks().size());
    EXPECT_NEAR(104.0, m_guider->Bookmarks()[0].x, 0.2);
    // 7 px further along x is far enough to count as a new place.
    Select(111.0, 77.0);
    m_guider->AddStarPosBookmark();
    EXPECT_EQ(2u, m_guider->Bookmarks().size());
    // No bookmark lies exactly here, but one is near enough to be removed, so nothing is added.
    m_guider->AddOrRemoveBookmark(GuidePoint(105.0, 82.5));
    EXPECT_EQ(1u, m_guider->Bookmarks().size());
}
