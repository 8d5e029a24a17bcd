// Scope calibration: pulses west until the star has moved the leg length,
// east to bring it back, north to take up the Dec backlash, north for the
// Dec leg, south to bring it back and a few south nudges towards the start;
// then the angles and rates are stored and checked. Driven by the guider
// once per frame on the GUI thread; each update queues at most one pulse.
#include <cmath>
#include <wx/defs.h>
#include <wx/intl.h>

#include "core/app_services.h"
#include "core/debuglog.h"
#include "core/event_server_interface.h"
#include "core/guidinglog.h"
#include "core/vez_assert.h"
#include "core/vez_error.h"
#include "mount/calibration_math.h"
#include "mount/mount_services.h"
#include "mount/rotator.h"
#include "mount/scope.h"

namespace {

// A leg fails when the step counter was above this before a pulse.
const int kMaxCalibrationSteps = 60;
// Backlash is taken up once the star has moved this far, pixels.
const double kBacklashDistance = 3.0;
// South nudges: at most four, and only while the star is this far from the start.
const int kMaxNudgeCounter = 3;
// Both limits are exclusive and in pixels. Closer than this the star counts as back at the start.
const double kNudgeMinDistance = 2.0;
// Farther away than this, no nudges are tried and the calibration finishes where the star is.
const double kNudgeMaxDistance = 25.0;
// The Dec rate of a calibration whose Dec axis was not measured.
const double kDecRateNotMeasured = 1230000.0;

// A camera-frame vector on the mount axes; the second component is Dec.
GuidePoint MountCoordinates(const GuidePoint& v, double xAngle, double yAngle) {
    // Works in polar form. With xAngle 0 and yAngle 90 degrees the error term is 0 and (3,4) stays
    // (3,4). With yAngle -90 degrees the term is half a turn and the result is (3,-4), so a
    // mirrored Dec axis comes out with the right sign.
    double hyp = v.DistanceFromOrigin();
    double angle = v.Angle();
    double yAngleError = NormAngle(xAngle - yAngle + kPi / 2.0);
    return GuidePoint(hyp * std::cos(angle - xAngle), hyp * std::sin(angle - (xAngle + yAngleError)));
}

}  // namespace

const char* Scope::CalStateName(ScopeCalState state) {
    switch (state) {
        case CAL_NOT_STARTED:
            return "CAL_NOT_STARTED";
        case GO_WEST:
            return "GO_WEST";
        case GO_EAST:
            return "GO_EAST";
        case CLEAR_BACKLASH:
            return "CLEAR_BACKLASH";
        case GO_NORTH:
            return "GO_NORTH";
        case GO_SOUTH:
            return "GO_SOUTH";
        case CALIBRATION_STATE_NUDGE_SOUTH:
            return "CALIBRATION_STATE_NUDGE_SOUTH";
        case CALIBRATION_COMPLETE:
            return "CALIBRATION_COMPLETE";
    }
    // Reached for a value outside the enumerators. The switch has no default, so a compiler that
    // checks enum switches can point out a state added without a name.
    return "?";
}

// A calibration made with Dec guiding off carries the marker rate. It is good enough while Dec
// stays off, but once a Dec mode is chosen the scope counts as uncalibrated. The exact comparison
// works because the marker is assigned as a constant, not computed.
bool Scope::IsCalibrated() const {
    if (!Mount::IsCalibrated()) return false;
    if (m_decGuideMode == DEC_MODE_OFF) return true;
    return m_calibration.yRate != kDecRateNotMeasured;
}

void Scope::ClearCalibration() {
    Mount::ClearCalibration();
    // Takes the state machine out of a running calibration too; UpdateCalibrationstate must not be
    // called again until BeginCalibration has set a first leg.
    m_calibrationState = CAL_NOT_STARTED;
}

void Scope::SetCalibration(const CalibrationData& cal) {
    // Keeps the working copy equal to what the base class gets, since IsCalibrated and the
    // calibration steps read m_calibration.
    m_calibration = cal;
    Mount::SetCalibration(cal);
}

void Scope::StoreCalibrationDetails(const CalibrationDetailRecord& rec, double xAngle, double yAngle) {
    m_calibrationDetails = rec;

    double raRate = -1.0, decRate = -1.0;
    // -1 stands for an unknown rate. Both are set back on failure because GetGuideRates may
    // already have written one of them before it failed.
    if (!pPointingMount || pPointingMount->GetGuideRates(&raRate, &decRate)) {
        raRate = -1.0;
        decRate = -1.0;
    }
    CompleteCalibrationDetails(&m_calibrationDetails, xAngle, yAngle, raRate, decRate);
    Mount::StoreCalibrationDetails(m_calibrationDetails, xAngle, yAngle);
}

// Returns true if the calibration cannot start. The checks come before ClearCalibration, so a
// refused start leaves the existing calibration in place.
bool Scope::BeginCalibration(const GuidePoint& currentLocation) {
    bool bError = false;
    try {
        if (!IsConnected()) throw ERROR_INFO("Not connected");
        if (!currentLocation.IsValid()) throw ERROR_INFO("Must have a valid lock position");
        // Without a frame size the legs would have no length and the rates no meaning.
        if (RawCalibrationDistance() <= 0.0) {
            Services().ShowAlert(_("Calibration needs a connected camera that reports its frame size"), wxICON_WARNING);
            throw ERROR_INFO("Camera reports no frame size");
        }

        // Must precede the assignment of GO_WEST, because it resets the state to CAL_NOT_STARTED.
        ClearCalibration();
        m_calibrationSteps = 0;
        ResetCalibrationLostFrames();
        // Two positions are kept: this one is where the star should end up, and the nudges aim for
        // it. The initial location is the origin of the current leg; cleared here, it is set from
        // the first frame that has a star.
        m_calibrationStartingLocation = currentLocation;
        m_calibrationInitialLocation.Clear();
        m_calibrationState = GO_WEST;
        m_calibrationDetails.raSteps.clear();
        m_calibrationDetails.decSteps.clear();
    } catch (const VezError&) {
        bError = true;
    }
    return bError;
}

// Plans the way back from a finished leg: the same total pulse time as the way out, in longer
// pulses if fast recentering is on. The rate is in pixels per millisecond. Seven steps of 500 ms
// leave 3500 ms; a region of 16 pixels and a rate of 0.008 allow 8 / 0.008 = 1000 ms per pulse, if
// the maximum is higher.
void Scope::PlanRecenter(double rate, int maxDuration) {
    m_recenterRemaining = m_calibrationSteps * m_calibrationDuration;
    if (TheMountServices().FastRecenterEnabled()) {
        // Each return pulse moves the star at most half the search region, so
        // that seeing cannot push it out of the window the next search uses.
        double duration = std::floor(TheMountServices().SearchRegionSize() / 2.0 / rate);
        // A rate of 0 (or a huge region) gives no usable length: take the maximum.
        m_recenterDuration =
            std::isfinite(duration) && duration < maxDuration ? static_cast<int>(duration) : maxDuration;
        // The return pulse is never shorter than an outward one, even where the maximum or the
        // search region would ask for it, so the way back takes no more pulses than the way out.
        if (m_recenterDuration < m_calibrationDuration) m_recenterDuration = m_calibrationDuration;
    } else {
        m_recenterDuration = m_calibrationDuration;
    }
    // Rounds up so that the countdown includes a shorter last pulse: 3500 ms in pulses of 1000 ms
    // gives (3500 + 999) / 1000 = 4, sent as three of 1000 and one of 500.
    m_calibrationSteps = (m_recenterRemaining + m_recenterDuration - 1) / m_recenterDuration;
}

// Handles one frame: measures how far the star is from the origin of the current leg, then lets
// the current state send its next pulse or finish. A finished state falls through to the next one
// in the same call, so no frame is wasted between legs. Returns true if the calibration failed; a
// frame without a star is not a failure.
bool Scope::UpdateCalibrationstate(const GuidePoint& currentLocation) {
    bool bError = false;
    try {
        // No star in this frame (a step may have moved it out of the search
        // region): nothing to measure, nothing to send.
        if (CalibrationFrameWithoutStar(currentLocation, "Scope::UpdateCalibrationstate")) return false;

        wxString status0, status1;

        // The first usable frame becomes the origin of the west leg, so its distance is 0 and at
        // least one pulse is sent before a leg can end. That keeps the step count in the rate
        // divisions above zero.
        if (!m_calibrationInitialLocation.IsValid()) {
            m_calibrationInitialLocation = currentLocation;
            gDebugLog.LogLine("Scope::UpdateCalibrationstate: starting location = %.2f,%.2f", currentLocation.X,
                              currentLocation.Y);
        }

        double dx = m_calibrationInitialLocation.DeltaX(currentLocation);
        double dy = m_calibrationInitialLocation.DeltaY(currentLocation);
        double dist = m_calibrationInitialLocation.DistanceTo(currentLocation);
        const double leg = RawCalibrationDistance();

        auto fallThrough = [this](ScopeCalState next) {
            m_calibrationState = next;
            gDebugLog.LogLine(wxString("Falling Through to state ") + CalStateName(next));
        };
        // Zeroes the local distances as well as moving the origin, because the next state runs in
        // this same call. With the old distance still in place it would take its own leg as done
        // at once.
        auto restartLeg = [&]() {
            m_calibrationSteps = 0;
            dx = dy = dist = 0.0;
            m_calibrationInitialLocation = currentLocation;
        };
        auto queue = [this](GUIDE_DIRECTION direction, int duration) {
            TheMountServices().QueueCalibrationMove(this, direction, duration);
        };

        // While the star is short of target, one more pulse of the leg (the
        // leg fails past the step limit); false once the star got there.
        auto legStep = [&](double target, GUIDE_DIRECTION direction, const wxString& format, const char* failText,
                           const char* reason) {
            if (dist >= target) return false;
            // The counter is tested before it is raised, so 61 pulses can go out and the attempt
            // at a 62nd fails the leg.
            if (m_calibrationSteps++ > kMaxCalibrationSteps) CalibrationFailed(failText, reason);
            status0.Printf(format, m_calibrationSteps);
            queue(direction, m_calibrationDuration);
            return true;
        };
        // One pulse of the return leg while any of it remains; false when done.
        auto recenter = [&](GUIDE_DIRECTION direction, const wxString& format) {
            // The return is measured in pulse time, not in star position: it ends when the planned
            // time is used up, wherever the star is. The last pulse is cut to what remains.
            if (m_recenterRemaining <= 0) return false;
            int duration = std::min(m_recenterDuration, m_recenterRemaining);
            // Printed before the decrement, so the number shown counts down and ends at 1.
            status0.Printf(format, m_calibrationSteps);
            m_recenterRemaining -= duration;
            m_calibrationSteps--;
            queue(direction, duration);
            return true;
        };

        switch (m_calibrationState) {
            case CAL_NOT_STARTED:
                // This state is what ClearCalibration leaves behind, so an update before
                // BeginCalibration or after a failure ends up here.
                VEZ_FAIL_MSG("UpdateCalibrationstate without a calibration");
                return false;

            case GO_WEST:
                gGuidingLog.LogCalibrationStep(this, "West", m_calibrationSteps, dx, dy, currentLocation, dist);
                // Recorded before the distance is tested, so the list holds the starting point
                // (0,0) and the point that ended the leg: n pulses give n + 1 entries.
                m_calibrationDetails.raSteps.push_back(wxRealPoint(dx, dy));
                if (legStep(leg, WEST, _("West step %3d"),
                            wxTRANSLATE("RA Calibration Failed: star did not move enough"), "RA calibration failed"))
                    break;
                m_calibration.xAngle = m_calibrationInitialLocation.AngleTo(currentLocation);
                // Pixels per millisecond. A star that moved 25 pixels in 10 steps of 500 ms gives
                // 25 / 5000 = 0.005, which is logged times 1000 as 5.000 pixels per second.
                m_calibration.xRate = dist / (m_calibrationSteps * m_calibrationDuration);
                gDebugLog.LogLine("WEST calibration completes with steps=%d angle=%.1f rate=%.3f", m_calibrationSteps,
                                  RadiansToDegrees(m_calibration.xAngle), m_calibration.xRate * 1000.0);
                status1.Printf(_("angle=%.1f rate=%.3f"), RadiansToDegrees(m_calibration.xAngle),
                               m_calibration.xRate * 1000.0);
                gGuidingLog.LogCalibrationAxisDone(this, "West", m_calibration.xAngle, m_calibration.xRate);
                // Needs the rate just computed and the step count of the west leg, which it
                // replaces with the number of return pulses. The rate must therefore be worked out
                // first.
                PlanRecenter(m_calibration.xRate, m_maxRaDuration);
                fallThrough(GO_EAST);
                [[fallthrough]];

            case GO_EAST:
                gGuidingLog.LogCalibrationStep(this, "East", m_calibrationSteps, dx, dy, currentLocation, dist);
                if (recenter(EAST, _("East step %3d"))) break;
                // The star seldom lands exactly where it began, so the Dec part measures from its
                // present position and not from the origin of the west leg.
                restartLeg();
                if (m_decGuideMode == DEC_MODE_OFF) {
                    // With Dec guiding off the Dec legs are skipped. The Y angle is set a quarter
                    // turn from X and the rate gets the marker that IsCalibrated looks for. The
                    // break leaves the storing to the next update that has a star.
                    m_calibrationState = CALIBRATION_COMPLETE;
                    m_calibration.yAngle = NormAngle(m_calibration.xAngle + kPi / 2.0);
                    m_calibration.yRate = kDecRateNotMeasured;
                    break;
                }
                fallThrough(CLEAR_BACKLASH);
                [[fallthrough]];

            case CLEAR_BACKLASH:
                gGuidingLog.LogCalibrationStep(this, "Backlash", m_calibrationSteps, dx, dy, currentLocation, dist);
                if (legStep(kBacklashDistance, NORTH, _("Clear backlash step %3d"),
                            wxTRANSLATE("Backlash Clearing Failed: star did not move enough"), "Clear backlash failed"))
                    break;
                // The steps and movement spent on taking up backlash are dropped here; counted in
                // the north leg they would falsify the Dec rate.
                restartLeg();
                fallThrough(GO_NORTH);
                [[fallthrough]];

            case GO_NORTH:
                gGuidingLog.LogCalibrationStep(this, "North", m_calibrationSteps, dx, dy, currentLocation, dist);
                m_calibrationDetails.decSteps.push_back(wxRealPoint(dx, dy));
                if (legStep(leg, NORTH, _("North step %3d"),
                            wxTRANSLATE("DEC Calibration Failed: star did not move enough"), "Dec calibration failed"))
                    break;
                {
                    // The points are in the opposite order to the west leg, so this angle differs
                    // by half a turn from what that order would give. MountCoordinates and the
                    // south nudges work with this convention.
                    double measured = currentLocation.AngleTo(m_calibrationInitialLocation);
                    if (!m_assumeOrthogonal) {
                        m_calibration.yAngle = measured;
                        m_calibration.yRate = dist / (m_calibrationSteps * m_calibrationDuration);
                    } else {
                        // The Y axis must lie a quarter turn to one side of X, and the candidate
                        // nearer to the measured angle wins. With X at 10 and 95 degrees measured,
                        // the candidates are 100 and -80, so 100 is taken. The distance is then
                        // projected on that axis: 25 pixels times cos(5 degrees) is about 24.9.
                        double c1 = NormAngle(m_calibration.xAngle + kPi / 2.0);
                        double c2 = NormAngle(m_calibration.xAngle - kPi / 2.0);
                        m_calibration.yAngle =
                            std::fabs(NormAngle(c2 - measured)) > std::fabs(NormAngle(c1 - measured)) ? c1 : c2;
                        double decDist = std::cos(measured - m_calibration.yAngle) * dist;
                        m_calibration.yRate = decDist / (m_calibrationSteps * m_calibrationDuration);
                        gDebugLog.LogLine(
                            "Assuming orthogonal axes: measured Y angle = %.1f, X angle = %.1f, orthogonal = %.1f, "
                            "%.1f, best = %.1f, dist = %.2f, dec_dist = %.2f",
                            RadiansToDegrees(measured), RadiansToDegrees(m_calibration.xAngle), RadiansToDegrees(c1),
                            RadiansToDegrees(c2), RadiansToDegrees(m_calibration.yAngle), dist, decDist);
                    }
                }
                gDebugLog.LogLine("NORTH calibration completes with angle=%.1f rate=%.3f",
                                  RadiansToDegrees(m_calibration.yAngle), m_calibration.yRate * 1000.0);
                status1.Printf(_("angle=%.1f rate=%.3f"), RadiansToDegrees(m_calibration.yAngle),
                               m_calibration.yRate * 1000.0);
                gGuidingLog.LogCalibrationAxisDone(this, "North", m_calibration.yAngle, m_calibration.yRate);
                PlanRecenter(m_calibration.yRate, m_maxDecDuration);
                // Kept so that the end of the south leg can tell on which side of the finish the
                // north end lies.
                m_southStartingLocation = currentLocation;
                fallThrough(GO_SOUTH);
                [[fallthrough]];

            case GO_SOUTH:
                gGuidingLog.LogCalibrationStep(this, "South", m_calibrationSteps, dx, dy, currentLocation, dist);
                if (recenter(SOUTH, _("South step %3d"))) break;
                m_lastLocation = currentLocation;
                // The vector points from the end of the south leg back to its start. Only the sign
                // of its Dec part matters later, as the mark of the north side.
                m_southDecDistance = MountCoordinates(m_southStartingLocation - m_lastLocation, m_calibration.xAngle,
                                                      m_calibration.yAngle)
                                         .Y;
                // The counter is reused for the nudges and has to start from 0 for their limit to
                // hold.
                m_calibrationSteps = 0;
                fallThrough(CALIBRATION_STATE_NUDGE_SOUTH);
                [[fallthrough]];

            case CALIBRATION_STATE_NUDGE_SOUTH: {
                // The full distance decides whether to nudge, but only the Dec part is corrected;
                // an RA error is left as it is.
                double offset = currentLocation.DistanceTo(m_calibrationStartingLocation);
                if (m_calibrationSteps <= kMaxNudgeCounter && offset > kNudgeMinDistance &&
                    offset < kNudgeMaxDistance) {
                    double decAmt = MountCoordinates(currentLocation - m_calibrationStartingLocation,
                                                     m_calibration.xAngle, m_calibration.yAngle)
                                        .Y;
                    gDebugLog.LogLine("South nudging, decAmt = %.3f, Normal south moves = %.3f", decAmt,
                                      m_southDecDistance);
                    // Equal signs mean the star is still on the north side of the start, where a
                    // south pulse helps. With 24 for the south leg, an offset of 4 leads to a
                    // nudge, while -2 means the star has gone past and the calibration finishes.
                    if (decAmt * m_southDecDistance > 0.0) {
                        double amount = std::min(std::fabs(decAmt), double(TheMountServices().SearchRegionSize()));
                        // 4 pixels at 0.008 pixels per millisecond give 500 ms. The pulse is
                        // capped at the calibration step length, which is also used when a rate of
                        // 0 gives no finite result.
                        double pulse = std::floor(amount / m_calibration.yRate);
                        int duration = std::isfinite(pulse) && pulse < m_calibrationDuration ? static_cast<int>(pulse)
                                                                                             : m_calibrationDuration;
                        gDebugLog.LogLine("Sending NudgeSouth pulse of duration %d ms", duration);
                        m_calibrationSteps++;
                        status0.Printf(_("Nudge South %3d"), m_calibrationSteps);
                        queue(SOUTH, duration);
                        break;
                    }
                }
                gDebugLog.LogLine("Final south nudging status: Current loc = {%.3f,%.3f}, targeting {%.3f,%.3f}",
                                  currentLocation.X, currentLocation.Y, m_calibrationStartingLocation.X,
                                  m_calibrationStartingLocation.Y);
                fallThrough(CALIBRATION_COMPLETE);
            }
                [[fallthrough]];

            case CALIBRATION_COMPLETE: {
                // The old values are read before the new ones are stored, because
                // SanityCheckCalibration at the end needs them for its check against the new
                // calibration.
                ReadLastCalibration(&m_prevCalibration);
                ReadCalibrationDetails(&m_prevCalibrationDetails);
                CalibrationData cal = m_calibration;
                // Without a pointing mount the declination is unknown (0) and so is the side of pier.
                cal.declination = pPointingMount ? pPointingMount->GetDeclination() : 0.0;
                cal.pierSide = pPointingMount ? pPointingMount->SideOfPier() : SIDE_UNKNOWN;
                cal.rotatorAngle = Rotator::CurrentPosition();
                // Passes the copy completed with declination, pier side and rotator angle, and
                // this also updates m_calibration. The details are stored after it.
                SetCalibration(cal);
                StoreCalibrationDetails(m_calibrationDetails, m_calibration.xAngle, m_calibration.yAngle);
                SanityCheckCalibration(m_prevCalibration, m_prevCalibrationDetails);
                status1 = _("calibration complete");
                gGuidingLog.LogCalibrationDone(DeviceName());
                EvtServer().EmitCalibrationComplete(this);
                gDebugLog.LogLine("Calibration Complete");
                break;
            }
        }

        // A leg that has just ended shows its angle and rate instead. The offsets are taken again
        // from the leg's origin, which may have moved during this call.
        if (m_calibrationState != CALIBRATION_COMPLETE && status1.IsEmpty()) {
            double ddx = m_calibrationInitialLocation.DeltaX(currentLocation);
            double ddy = m_calibrationInitialLocation.DeltaY(currentLocation);
            status1.Printf(_("dx=%4.1f dy=%4.1f dist=%4.1f"), ddx, ddy, std::hypot(ddx, ddy));
        }
        if (!status0.IsEmpty()) Services().SetStatusText(status0, 0);
        if (!status1.IsEmpty()) Services().SetStatusText(status1, 1);
    } catch (const VezError&) {
        // An error in any state drops the whole calibration, so no half-measured axis is left in
        // use and a new attempt has to go through BeginCalibration.
        ClearCalibration();
        bError = true;
    }
    return bError;
}
