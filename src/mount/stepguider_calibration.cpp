// StepGuider calibration: drive the unit to its down-right corner, average
// the star there, step left across the travel, average, step up across the
// travel, average, then step back towards the centre. Each axis gives the
// angle along which the star moves and the rate in pixels per step. Driven by
// the guider once per frame on the GUI thread; each update queues at most one
// move per axis.
#include <algorithm>
#include <cmath>
#include <wx/intl.h>

#include "core/app_services.h"
#include "core/debuglog.h"
#include "core/guidinglog.h"
#include "core/vez_error.h"
#include "mount/calibration_math.h"
#include "mount/mount_services.h"
#include "mount/rotator.h"
#include "mount/stepguider.h"

namespace {

// The direction in which the star moved from `from` to `to`; 0 when it did not move.
double MotionAngle(const GuidePoint& from, const GuidePoint& to) {
    const double dx = to.X - from.X;
    const double dy = to.Y - from.Y;
    // In radians: a move of (0, 4) gives pi/2. The case of no motion is handled apart because
    // atan2 of two zeros may be treated as a domain error.
    return dx == 0.0 && dy == 0.0 ? 0.0 : std::atan2(dy, dx);
}

}  // namespace

int StepGuider::CalibrationMoveAmount() {
    return m_calibrationStepsPerIteration;
}

// A fixed value; the travels in UpdateCalibrationstate end by the step limits and do not use it.
int StepGuider::CalibrationDistance() {
    return 25;
}

// Runs one queued calibration move as a move that is not a normal guide move, and accepts it only
// when it was carried out in full.
Mount::MOVE_RESULT StepGuider::CalibrationMove(GUIDE_DIRECTION direction, int steps) {
    MOVE_RESULT result = MOVE_SUCCEEDED;
    gDebugLog.LogLine("stepguider calibration move dir= %d steps= %d", direction, steps);
    try {
        MoveOutcome outcome;
        result = Move(direction, steps, false, &outcome);
        // The rate is divided by the number of steps requested, so a shortened move would falsify
        // it. Asking for 4 steps and getting 3 is therefore a failure.
        if (outcome.amountMoved != steps) throw THROW_INFO("stepsTaken != m_calibrationStepsPerIteration");
    } catch (const VezError&) {
        // A more specific failure code from Move is kept; only a success is turned into a failure.
        if (result == MOVE_SUCCEEDED) result = MOVE_FAILED;
    }
    return result;
}

void StepGuider::ClearCalibration() {
    Mount::ClearCalibration();
    // Also stops a run in progress, since updates do nothing in this state.
    m_calibrationState = CAL_NOT_STARTED;
}

void StepGuider::SetCalibration(const CalibrationData& cal) {
    // The same member collects the axis results during a run, so this overwrites any partial ones.
    m_calibration = cal;
    Mount::SetCalibration(cal);
}

void StepGuider::StoreCalibrationDetails(const CalibrationDetailRecord& rec, double xAngle, double yAngle) {
    // At the end of a run rec is this very member, so the assignment is then a self-assignment.
    // The completed record, not rec, goes on to the base class.
    m_calibrationDetails = rec;
    // An AO unit has no guide rate.
    CompleteCalibrationDetails(&m_calibrationDetails, xAngle, yAngle, -1.0, -1.0);
    Mount::StoreCalibrationDetails(m_calibrationDetails, xAngle, yAngle);
}

bool StepGuider::BeginCalibration(const GuidePoint& currentLocation) {
    bool bError = false;
    try {
        // Both checks come before anything is cleared, so a refused start leaves the existing
        // calibration in place.
        if (!IsConnected()) throw ERROR_INFO("Not connected");
        if (!currentLocation.IsValid()) throw ERROR_INFO("Must have a valid start position");
        ClearCalibration();
        ResetCalibrationLostFrames();
        // Must follow ClearCalibration, which sets the state back to CAL_NOT_STARTED.
        m_calibrationState = INIT_CALIBRATION;
        // The location passed in is only checked; the first frame with a star handed to
        // UpdateCalibrationstate sets the start.
        m_calibrationStartingLocation.Clear();
        // logStep appends to these lists, so steps of an earlier run would otherwise remain in the
        // new record.
        m_calibrationDetails.raSteps.clear();
        m_calibrationDetails.decSteps.clear();
    } catch (const VezError&) {
        bError = true;
    }
    return bError;
}

// Handles one frame and returns true on error. The references below are aliases of members, so the
// counts and averages carry over to the next frame.
bool StepGuider::UpdateCalibrationstate(const GuidePoint& currentLocation) {
    bool bError = false;
    try {
        // No star in this frame: nothing to average or measure.
        if (CalibrationFrameWithoutStar(currentLocation, "Stepguider::UpdateCalibrationstate")) return false;
        const int N = m_samplesToAverage;
        const int S = m_calibrationStepsPerIteration;
        GuidePoint& start = m_calibrationStartingLocation;
        GuidePoint& avg = m_calibrationAveragedLocation;
        int& n = m_calibrationAverageSamples;
        int& I = m_calibrationIterations;

        // This first start only serves the offsets shown on the way to the corner; the average
        // taken there replaces it.
        if (!start.IsValid()) {
            start = currentLocation;
            gDebugLog.LogLine("Stepguider::UpdateCalibrationstate: starting location = %.2f,%.2f", currentLocation.X,
                              currentLocation.Y);
        }

        // Whole iterations left before the last position a move may reach.
        auto remaining = [this, S](GUIDE_DIRECTION d) {
            // Rounded down so that each move can be made in full. With a limit of 45, position 0
            // and 4 steps per iteration, (45 - 1 - 0) / 4 gives 11 iterations, ending at 44. The
            // result is 0 when less than one iteration is left.
            return std::max(0, (StepLimit(d) - 1 - CurrentPosition(d)) / S);
        };
        // Computed once per frame. The values hold through the fall-through below because moves
        // are queued only after the switch.
        const int upRemaining = remaining(UP);
        const int downRemaining = remaining(DOWN);
        const int rightRemaining = remaining(RIGHT);
        const int leftRemaining = remaining(LEFT);
        const int downAndRight = std::max(downRemaining, rightRemaining);

        bool moveUp = false, moveDown = false, moveLeft = false, moveRight = false;
        wxString status0, status1;

        auto fallThrough = [this, &currentLocation](AoCalState next, const char* name) {
            gDebugLog.LogLine("Falling through to state %s, position=(%.2f, %.2f)", name, currentLocation.X,
                              currentLocation.Y);
            m_calibrationState = next;
        };
        auto startAveraging = [&]() {
            n = 0;
            avg = GuidePoint(0.0, 0.0);
        };
        // One more frame of an averaging state; true when all N are in.
        auto accumulate = [&]() {
            // The frame that enters an averaging state is already its first sample. With N = 3 the
            // status counts 3, 2, 1 and the third frame completes the average.
            n++;
            avg += currentLocation;
            status0.Printf(_("Averaging: %3d"), N - n + 1);
            if (n < N) return false;
            avg /= n;
            return true;
        };
        // The step of a travel: the star's offset from the rest point.
        auto logStep = [&](const char* direction, int left, std::vector<wxRealPoint>* steps) {
            // Start minus current, so the sign is opposite to the star's motion; the log, the
            // stored steps and the status line share this convention.
            double dx = start.X - currentLocation.X;
            double dy = start.Y - currentLocation.Y;
            gGuidingLog.LogCalibrationStep(this, direction, left, dx, dy, currentLocation,
                                           start.DistanceTo(currentLocation));
            steps->push_back(wxRealPoint(dx, dy));
        };
        // The result of an axis once its travel has been averaged; the next
        // travel starts from here.
        auto axisDone = [&](double angle, const char* direction, const char* name, double* pAngle, double* pRate) {
            // A travel shorter than one iteration measured nothing.
            if (I == 0) throw ERROR_INFO(wxString::Format("no calibration move on the %s axis", direction));
            *pAngle = angle;
            *pRate = start.DistanceTo(avg) / (I * S);
            status1.Printf(_("angle=%.1f rate=%.2f"), RadiansToDegrees(angle), *pRate);
            gGuidingLog.LogCalibrationAxisDone(this, direction, angle, *pRate);
            gDebugLog.LogLine("%s calibration completes with angle=%.1f rate=%.2f", name, RadiansToDegrees(angle),
                              *pRate);
            gDebugLog.LogLine("distance=%.2f iterations=%d", start.DistanceTo(avg), I);
            // Comes last because the rate and the logged distance are measured from the old start.
            start = avg;
        };

        // A state that needs another frame breaks; a finished one falls through, so the next state
        // uses the same frame and none is wasted.
        switch (m_calibrationState) {
            case CAL_NOT_STARTED:
                break;

            case INIT_CALIBRATION:
                if (downAndRight > 0) {
                    status0.Printf(_("Init Calibration: %3d"), downAndRight);
                    // The axes move together, but each stops when its own travel is used up; the
                    // state lasts as long as the longer one.
                    moveDown = downRemaining > 0;
                    moveRight = rightRemaining > 0;
                    break;
                }
                gDebugLog.LogLine("Falling through to state AVERAGE_STARTING_LOCATION, position=(%.2f, %.2f)",
                                  currentLocation.X, currentLocation.Y);
                startAveraging();
                m_calibrationState = AVERAGE_STARTING_LOCATION;
                [[fallthrough]];

            case AVERAGE_STARTING_LOCATION:
                if (!accumulate()) break;
                // The averaged corner becomes the origin of the left travel.
                start = avg;
                I = 0;
                gDebugLog.LogLine("Falling through to state GO_LEFT, startinglocation=(%.2f, %.2f)", start.X, start.Y);
                m_calibrationState = GO_LEFT;
                [[fallthrough]];

            case GO_LEFT:
                if (leftRemaining > 0) {
                    status0.Printf(_("Left Calibration: %3d"), leftRemaining);
                    // Counts the move about to be queued, while logStep records the star before
                    // that move, so the first entry is close to zero offset.
                    I++;
                    moveLeft = true;
                    logStep("Left", leftRemaining, &m_calibrationDetails.raSteps);
                    break;
                }
                fallThrough(AVERAGE_CENTER_LOCATION, "AVERAGE_CENTER_LOCATION");
                startAveraging();
                [[fallthrough]];

            case AVERAGE_CENTER_LOCATION:
                if (!accumulate()) break;
                // The points are swapped because the unit travelled left while x is positive to
                // the right. A star going from (100, 50) to (56, 50) in 22 iterations of 4 steps
                // gives angle 0 and a rate of 44 / 88 = 0.5 pixels per step.
                axisDone(MotionAngle(avg, start), "Left", "LEFT", &m_calibration.xAngle, &m_calibration.xRate);
                // Only after axisDone, which divides by the count of the left travel.
                I = 0;
                m_calibrationState = GO_UP;
                gDebugLog.LogLine("Falling through to state GO_UP, startinglocation=(%.2f, %.2f)", start.X, start.Y);
                [[fallthrough]];

            case GO_UP:
                if (upRemaining > 0) {
                    status0.Printf(_("up Calibration: %3d"), upRemaining);
                    I++;
                    moveUp = true;
                    logStep("Up", upRemaining, &m_calibrationDetails.decSteps);
                    break;
                }
                fallThrough(AVERAGE_ENDING_LOCATION, "AVERAGE_ENDING_LOCATION");
                startAveraging();
                [[fallthrough]];

            case AVERAGE_ENDING_LOCATION:
                if (!accumulate()) break;
                // Up is the positive direction, so the angle runs from start to average without a
                // swap.
                axisDone(MotionAngle(start, avg), "Up", "UP", &m_calibration.yAngle, &m_calibration.yRate);
                fallThrough(RECENTER, "RECENTER");
                [[fallthrough]];

            case RECENTER:
                status0.Printf(_("Finish Calibration: %3d"), downAndRight / 2);
                // Both travels ended on the left and up sides, so only right and down moves are
                // needed. Whole iterations are used: with 4 steps each, an offset of 4 gets one
                // more move and an offset of 3 is left as it is.
                moveRight = CurrentPosition(LEFT) >= S;
                moveDown = CurrentPosition(UP) >= S;
                if (moveRight || moveDown) {
                    gDebugLog.LogLine("CurrentPosition(LEFT)=%d CurrentPosition(UP)=%d", CurrentPosition(LEFT),
                                      CurrentPosition(UP));
                    break;
                }
                fallThrough(COMPLETE, "COMPLETE");
                [[fallthrough]];

            case COMPLETE: {
                CalibrationData cal = m_calibration;
                // The unit's measurement involves neither declination nor pier side, so both get
                // neutral values; the rotator angle is recorded as it is now.
                cal.declination = 0.0;
                cal.pierSide = SIDE_UNKNOWN;
                cal.rotatorAngle = Rotator::CurrentPosition();
                SetCalibration(cal);
                StoreCalibrationDetails(m_calibrationDetails, cal.xAngle, cal.yAngle);
                status1 = _("calibration complete");
                gGuidingLog.LogCalibrationDone(this);
                gDebugLog.LogLine("Calibration Complete");
                break;
            }
        }

        // Reached only if no error was raised, so a failed axis queues no further move.
        if (moveUp) TheMountServices().QueueCalibrationMove(this, UP, S);
        if (moveDown) TheMountServices().QueueCalibrationMove(this, DOWN, S);
        if (moveRight) TheMountServices().QueueCalibrationMove(this, RIGHT, S);
        if (moveLeft) TheMountServices().QueueCalibrationMove(this, LEFT, S);

        // If an axis has just been completed, its angle and rate stay visible for this frame
        // instead of the offsets.
        if (m_calibrationState != COMPLETE && status1.IsEmpty()) {
            double dx = start.X - currentLocation.X;
            double dy = start.Y - currentLocation.Y;
            status1.Printf(_("dx=%4.1f dy=%4.1f dist=%4.1f"), dx, dy, start.DistanceTo(currentLocation));
        }
        if (!status0.IsEmpty()) Services().SetStatusText(status0, 0);
        if (!status1.IsEmpty()) Services().SetStatusText(status1, 1);
    } catch (const VezError&) {
        // An error discards the whole run, including a finished first axis; later frames are then
        // ignored until BeginCalibration is called again.
        ClearCalibration();
        bError = true;
    }
    return bError;
}
