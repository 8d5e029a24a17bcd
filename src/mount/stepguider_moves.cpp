// StepGuider moves: one axis within the travel limits, a guide correction in
// camera coordinates followed by the bump logic that moves the telescope
// mount while the unit uses too much of its travel, and the return to the
// centre.
#include <cmath>
#include <wx/defs.h>
#include <wx/intl.h>

#include "core/app_services.h"
#include "core/debuglog.h"
#include "core/vez_assert.h"
#include "core/vez_clock.h"
#include "core/vez_error.h"
#include "mount/mount_services.h"
#include "mount/stepguider.h"

namespace {

// A bump that has not finished after this long gets the slow-bump alert.
const int kBumpTimeoutSeconds = 240;

// DecideBump subtracts two of these readings, so only elapsed whole seconds matter.
int32_t WallSeconds() {
    return static_cast<int32_t>(TheClock().Now().GetTicks());
}

}  // namespace

// The result is signed along the direction asked for: with m_yOffset at 5, UP gives 5 and DOWN
// gives -5. The limit checks can then use one comparison for all four directions.
int StepGuider::CurrentPosition(GUIDE_DIRECTION direction) const {
    switch (direction) {
        case UP:
            return m_yOffset;
        case DOWN:
            return -m_yOffset;
        case RIGHT:
            return m_xOffset;
        case LEFT:
            return -m_xOffset;
        default:
            return 0;
    }
}

// The limit itself counts as out of reach, so the furthest position is one step short of it. With
// a limit of 45, one step from 43 passes, while one step from 44 is a hit.
bool StepGuider::WouldHitLimit(GUIDE_DIRECTION direction, int steps) {
    VEZ_ASSERT(steps >= 0);
    // In 64 bits: a guide move may ask for as many steps as an int holds.
    bool bReturn = static_cast<long long>(CurrentPosition(direction)) + steps >= StepLimit(direction);
    gDebugLog.LogLine("WouldHitLimit=%d current=%d, steps=%d, max=%d", bReturn ? 1 : 0, CurrentPosition(direction),
                      steps, StepLimit(direction));
    return bReturn;
}

// Set at limit minus one, the last position that Move steps to. The answer comes from the counters
// alone.
bool StepGuider::IsAtLimit(GUIDE_DIRECTION direction, bool* atLimit) {
    *atLimit = CurrentPosition(direction) + 1 == StepLimit(direction);
    return false;
}

// The unit must already be at its centre, or later limit checks start from a wrong position.
void StepGuider::ResetPositionCounters() {
    m_xOffset = 0;
    m_yOffset = 0;
}

// Turns the bump percentage into step counts, rounding down. With 80 percent and a limit of 45 the
// first threshold is 36, the second (at 90 percent) is 40, and the centre tolerance, a tenth of
// the full two-sided travel, is 9. LEFT serves for both X directions and UP for both Y directions,
// so opposite limits are taken as equal.
void StepGuider::InitBumpPositions() {
    const int p = m_bumpPercentage;
    const int p2 = (p + 100) / 2;
    m_xBumpPos1 = p * StepLimit(LEFT) / 100;
    m_xBumpPos2 = p2 * StepLimit(LEFT) / 100;
    m_yBumpPos1 = p * StepLimit(UP) / 100;
    m_yBumpPos2 = p2 * StepLimit(UP) / 100;
    m_bumpCenterTolerance = 10 * (2 * StepLimit(UP)) / 100;
    gDebugLog.LogLine("StepGuider: Bump Limits: X: %d, %d; Y: %d, %d; center: %d", m_xBumpPos1, m_xBumpPos2,
                      m_yBumpPos1, m_yBumpPos2, m_bumpCenterTolerance);
}

// On a connected unit, a zero or negative request succeeds without stepping. A request beyond the
// travel is shortened and still succeeds, so a caller that needs the whole distance must check
// amountMoved. The normalMove flag is only logged.
Mount::MOVE_RESULT StepGuider::Move(GUIDE_DIRECTION direction, int steps, bool normalMove, MoveOutcome* pOutcome) {
    MOVE_RESULT result = MOVE_SUCCEEDED;
    bool limited = false;
    int count = steps > 0 ? steps : 0;
    try {
        gDebugLog.LogLine("Move(%d, %d, %d)", direction, steps, normalMove ? 1 : 0);
        if (!IsConnected()) {
            // Nothing to move: the request counts as done.
            count = steps;
        } else if (count > 0) {
            int xDirection = 0, yDirection = 0;
            switch (direction) {
                case UP:
                    yDirection = 1;
                    break;
                case DOWN:
                    yDirection = -1;
                    break;
                case RIGHT:
                    xDirection = 1;
                    break;
                case LEFT:
                    xDirection = -1;
                    break;
                default:
                    throw ERROR_INFO("StepGuider::Move(): invalid direction");
            }
            gDebugLog.LogLine("stepping direction=%d steps=%d xDirection=%d yDirection=%d", direction, count,
                              xDirection, yDirection);

            if (WouldHitLimit(direction, count)) {
                // Ends the move one step below the limit: at 40 with a limit of 45, a request for
                // 10 becomes 45 - 40 - 1 = 4. At or past the limit the result would be negative,
                // so it is raised to zero.
                int newCount = StepLimit(direction) - CurrentPosition(direction) - 1;
                if (newCount < 0) newCount = 0;
                gDebugLog.LogLine("StepGuider step would hit limit: truncate move direction=%d steps=%d => %d",
                                  direction, count, newCount);
                count = newCount;
                limited = true;
            }

            if (count > 0) {
                // The counters change only after Step succeeds, so a failed step leaves the
                // recorded position as it was.
                if (Step(direction, count)) throw ERROR_INFO("step failed");
                m_xOffset += count * xDirection;
                m_yOffset += count * yDirection;
                gDebugLog.LogLine("stepped: xOffset=%d yOffset=%d", m_xOffset, m_yOffset);
            }
        }
    } catch (const VezError&) {
        count = 0;
        result = MOVE_FAILED;
    }
    if (pOutcome) {
        pOutcome->amountMoved = count;
        pOutcome->limited = limited;
    }
    return result;
}

// A failed base move is only logged, so the smoothing and the bump logic still run on the current
// counters. MOVE_FAILED is returned only when a VezError is thrown.
Mount::MOVE_RESULT StepGuider::MoveOffset(const GuidePoint& cameraVector, bool normalMove) {
    MOVE_RESULT result = MOVE_SUCCEEDED;
    try {
        if (Mount::MoveOffset(cameraVector, normalMove) != MOVE_SUCCEEDED)
            gDebugLog.LogLine("StepGuider::Move: Mount::Move failed!");

        if (m_avgOffset.IsValid()) {
            // Each new position counts for a quarter: an average of 8 and a position of 12 give 9.
            m_avgOffset.X += 0.25 * (m_xOffset - m_avgOffset.X);
            m_avgOffset.Y += 0.25 * (m_yOffset - m_avgOffset.Y);
        } else {
            m_avgOffset.Assign(m_xOffset, m_yOffset);
        }
        TheMountServices().AoGraphAddPosition(m_xOffset, m_yOffset, m_avgOffset);

        // With normalMove false no bump starts or ends here, but one in progress still gets its
        // next increment below.
        if (normalMove && pSecondaryMount && pSecondaryMount->IsConnected()) DecideBump();

        if (m_bumpInProgress && pSecondaryMount) {
            if (pSecondaryMount->IsBusy())
                gDebugLog.LogLine("secondary mount is busy, cannot bump");
            else
                QueueBumpIncrement();
        }
    } catch (const VezError&) {
        result = MOVE_FAILED;
    }
    return result;
}

// A bump starts when the raw position passes the first threshold on either axis. It ends only when
// the raw position is back inside and the smoothed one is near the centre, which keeps it from
// switching on and off around the threshold.
void StepGuider::DecideBump() {
    const int x = std::abs(CurrentPosition(RIGHT));
    const int y = std::abs(CurrentPosition(UP));
    const bool outside = x > m_xBumpPos1 || y > m_yBumpPos1;

    // The call that starts a bump leaves the weight alone, because m_bumpInProgress is set further
    // down. Later calls outside the range raise it, so the increments grow while the mount has not
    // caught up.
    if (outside && m_bumpInProgress) {
        const double prev = m_bumpStepWeight;
        if (x > m_xBumpPos2 || y > m_yBumpPos2) {
            m_bumpStepWeight += 1.0;
            gDebugLog.LogLine("FAR outside bump range, increase bump weight %.2f => %.2f", prev, m_bumpStepWeight);
        } else {
            m_bumpStepWeight += 1.0 / 6.0;
            gDebugLog.LogLine("outside bump range, increase bump weight %.2f => %.2f", prev, m_bumpStepWeight);
        }
    }

    // This runs with or without a bump in progress: 3.0 falls to 1.5, then 0.75 is raised to the
    // floor of 1.0.
    if (!outside && m_bumpStepWeight > 1.0) {
        const double prev = m_bumpStepWeight;
        m_bumpStepWeight /= 2.0;
        if (m_bumpStepWeight < 1.0) m_bumpStepWeight = 1.0;
        gDebugLog.LogLine("back inside bump range: decrease bump weight %.2f => %.2f", prev, m_bumpStepWeight);
    }

    // The alert appears once per bump and does not end it.
    if (m_bumpInProgress && !m_bumpTimeoutAlertSent && WallSeconds() - m_bumpStartTime > kBumpTimeoutSeconds) {
        Services().ShowAlert(_("A mount \"bump\" was needed to bring the AO back to its center position,\n"
                               "but the bump did not complete in a reasonable amount of time.\n"
                               "You probably need to increase the AO Bump Step setting."),
                             wxICON_INFORMATION);
        m_bumpTimeoutAlertSent = true;
    }

    if (outside && !m_bumpInProgress) {
        m_bumpInProgress = true;
        m_bumpStartTime = WallSeconds();
        m_bumpTimeoutAlertSent = false;
        gDebugLog.LogLine("starting a new bump");
    }

    if (!outside && m_bumpInProgress) {
        const double tolerance = m_bumpCenterTolerance;
        // Squared distances are compared: with a tolerance of 9, an average of (5, 7) gives 74
        // against 81 and stops the bump, while (6, 7) gives 85 and it goes on.
        if (tolerance * tolerance >= m_avgOffset.X * m_avgOffset.X + m_avgOffset.Y * m_avgOffset.Y) {
            gDebugLog.LogLine("Stop bumping, close enough to center -- clearing m_bumpInProgress");
            m_bumpInProgress = false;
            TheMountServices().AoGraphSetBumpDisplay(GuidePoint());
        }
    }
}

void StepGuider::QueueBumpIncrement() {
    // From the smoothed position back towards the centre, in pixels on the unit's axes.
    GuidePoint mountVector(-m_avgOffset.X * GetXRate(), -m_avgOffset.Y * GetYRate());
    GuidePoint cameraVector;
    if (MountToCamera(mountVector, &cameraVector)) throw ERROR_INFO("MountToCamera failed");
    gDebugLog.LogLine("incremental bump (%.3f, %.3f) isValid = %d", cameraVector.X, cameraVector.Y,
                      cameraVector.IsValid() ? 1 : 0);

    const double maxX = m_calibration.xRate * m_bumpMaxStepsPerCycle * m_bumpStepWeight;
    const double maxY = m_calibration.yRate * m_bumpMaxStepsPerCycle * m_bumpStepWeight;
    const double length = cameraVector.DistanceFromOrigin();
    // The negated test also catches a NaN length before the division below.
    if (!(length > 0.0)) {
        // Exactly at the centre the bump has no direction: nothing to send.
        gDebugLog.LogLine("bump vector has no length, nothing scheduled");
        return;
    }
    // Dividing by the length keeps only the direction, so the distance from the centre does not
    // set the size of the bump. A vector of (3, 4) with both maxima at 2 gives (1.2, 1.6).
    GuidePoint bump(cameraVector.X * maxX / length, cameraVector.Y * maxY / length);

    GuidePoint display;
    if (!CameraToMount(bump, &display)) {
        display.X /= GetXRate();
        display.Y /= GetYRate();
    }
    TheMountServices().AoGraphSetBumpDisplay(display);

    gDebugLog.LogLine("Scheduling Mount bump of (%.3f, %.3f)", bump.X, bump.Y);
    TheMountServices().ScheduleSecondaryMove(pSecondaryMount, bump, false);
}

// Success is judged by the amount moved, so a shortened move counts as a failure. Y goes first,
// and if it fails X is not tried.
bool StepGuider::MoveToCenter() {
    bool bError = false;
    try {
        MoveOutcome outcome;
        int y = CurrentPosition(UP);
        if (y > 0) {
            Move(DOWN, y, true, &outcome);
            if (outcome.amountMoved != y) throw ERROR_INFO("MoveToCenter() failed to step DOWN");
        } else if (y < 0) {
            Move(UP, -y, true, &outcome);
            if (outcome.amountMoved != -y) throw ERROR_INFO("MoveToCenter() failed to step UP");
        }

        int x = CurrentPosition(LEFT);
        if (x > 0) {
            Move(RIGHT, x, true, &outcome);
            if (outcome.amountMoved != x) throw ERROR_INFO("MoveToCenter() failed to step RIGHT");
        } else if (x < 0) {
            Move(LEFT, -x, true, &outcome);
            if (outcome.amountMoved != -x) throw ERROR_INFO("MoveToCenter() failed to step LEFT");
        }
    } catch (const VezError&) {
        bError = true;
    }
    return bError;
}

// The bump state is cleared before the move, so it is reset even when centring fails. The unit
// returns through Move and not MoveOffset, so no new bump can start on the way.
bool StepGuider::GuidingCeases() {
    bool bError = false;
    try {
        m_avgOffset.Clear();
        m_bumpInProgress = false;
        m_bumpStepWeight = 1.0;
        m_bumpTimeoutAlertSent = false;
        TheMountServices().AoGraphSetBumpDisplay(GuidePoint());
        if (MoveToCenter()) throw ERROR_INFO("MoveToCenter() failed");
    } catch (const VezError&) {
        bError = true;
    }
    return bError;
}
