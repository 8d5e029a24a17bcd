// Scope guide pulses: the Dec guide mode and the longest RA and Dec pulse
// applied to guide moves, the alert when a limit keeps cutting corrections,
// and pausing Dec guiding.
#include <atomic>
#include <cstdint>
#include <wx/choice.h>
#include <wx/defs.h>
#include <wx/intl.h>

#include "core/app_services.h"
#include "core/configuration.h"
#include "core/debuglog.h"
#include "core/vez_assert.h"
#include "core/vez_clock.h"
#include "core/vez_error.h"
#include "mount/scope.h"

namespace {

// The cut pulse in one direction from which on the alert is asked for (the
// count starts at 0 with the first cut pulse).
const int kLimitAlertCount = 5;
// Alerts are further apart than this, in seconds.
const int64_t kLimitAlertQuietSeconds = 30;

// Seconds since the epoch when the last limit alert was shown; 0 before the first.
std::atomic<int64_t> s_lastLimitAlertTime{0};

// Without a configuration the profile counts as 0, so a warning key can still be built.
int CurrentProfileId() {
    return pAppConfig ? pAppConfig->CurrentProfileId() : 0;
}

// Cuts a guide pulse to the axis's maximum and keeps the count of
// consecutive cut pulses in one direction.
void LimitPulse(GUIDE_DIRECTION direction, int maxDuration, const char* limitText, int axis, int* pDuration,
                bool* pLimited, GUIDE_DIRECTION* pLastDirection, int* pCount) {
    // A pulse equal to the maximum is not cut and therefore ends a run of cut pulses.
    if (*pDuration > maxDuration) {
        gDebugLog.LogLine(limitText, maxDuration);
        *pDuration = maxDuration;
        *pLimited = true;
    }
    // The run goes on only if this pulse was cut and the previous one on this axis was cut in the
    // same direction. With a maximum of 2500 and repeated EAST pulses of 3000 after an uncut one,
    // the count goes 0, 1, 2, 3, 4, 5, so the sixth pulse asks for the alert. A cut pulse the
    // other way restarts at 0, and an uncut one also stores NO_DIRECTION.
    if (*pLimited && direction == *pLastDirection) {
        ++*pCount;
        // Each further cut pulse in the run asks again; AlertLimitReached decides whether anything
        // is shown.
        if (*pCount >= kLimitAlertCount) Scope::AlertLimitReached(axis);
    } else {
        *pCount = 0;
    }
    *pLastDirection = *pLimited ? direction : NO_DIRECTION;
}

}  // namespace

// Applies the Dec mode and the axis maximum to normal moves, then hands what is left to the
// adapter's SendGuidePulse. Errors are thrown and caught inside, so the caller sees them only as
// the returned status. The outcome is filled in on failure too, with an amount of 0.
Mount::MOVE_RESULT Scope::Move(GUIDE_DIRECTION direction, int duration, bool normalMove, MoveOutcome* pOutcome) {
    MOVE_RESULT result = MOVE_SUCCEEDED;
    bool limited = false;
    try {
        gDebugLog.LogLine("Move(%d, %d, %d)", direction, duration, normalMove ? 1 : 0);
        if (!GuideOutputEnabled()) throw THROW_INFO("Guiding disabled");

        if (normalMove) {
            switch (direction) {
                case EAST:
                case WEST:
                    // RA and Dec keep separate directions and counts, so pulses on one axis do not
                    // break a run on the other.
                    LimitPulse(direction, m_maxRaDuration, "duration set to %d by maxRaDuration", 0, &duration,
                               &limited, &m_raLimitReachedDirection, &m_raLimitReachedCount);
                    break;
                case NORTH:
                case SOUTH:
                    // The one-sided modes drop only the opposite direction: DEC_MODE_NORTH zeroes
                    // SOUTH pulses and lets NORTH through. A pulse dropped here still counts as a
                    // successful move of amount 0.
                    if (m_decGuideMode == DEC_MODE_OFF || (direction == SOUTH && m_decGuideMode == DEC_MODE_NORTH) ||
                        (direction == NORTH && m_decGuideMode == DEC_MODE_SOUTH)) {
                        gDebugLog.LogLine("duration set to 0 by GuideMode");
                        duration = 0;
                    }
                    // This also runs for a pulse the mode has just zeroed, which then counts as
                    // uncut and ends the run.
                    LimitPulse(direction, m_maxDecDuration, "duration set to %d by maxDecDuration", 1, &duration,
                               &limited, &m_decLimitReachedDirection, &m_decLimitReachedCount);
                    break;
                default:
                    break;
            }
        }

        VEZ_ASSERT(duration >= 0);
        // A negative pulse is never sent.
        if (duration > 0) {
            result = SendGuidePulse(direction, duration);
            if (result != MOVE_SUCCEEDED) throw ERROR_INFO("guide failed");
        } else {
            duration = 0;
        }
    } catch (const VezError&) {
        // A status from SendGuidePulse is kept as it is; only an error thrown while the result
        // still reads as success, such as disabled guiding, becomes MOVE_FAILED.
        if (result == MOVE_SUCCEEDED) result = MOVE_FAILED;
        duration = 0;
    }
    gDebugLog.LogLine("Move returns status %d, amount %d", result, duration);
    if (pOutcome) {
        pOutcome->amountMoved = duration;
        pOutcome->limited = limited;
    }
    return result;
}

// Passes normalMove as false, so neither the Dec mode nor the maximum durations change a
// calibration pulse. Disabled guide output still makes it fail.
Mount::MOVE_RESULT Scope::CalibrationMove(GUIDE_DIRECTION direction, int duration) {
    gDebugLog.LogLine("scope calibration move dir= %d dur= %d", direction, duration);
    MoveOutcome outcome;
    MOVE_RESULT result = Move(direction, duration, false, &outcome);
    try {
        // The throw ends in the empty handler below and leaves the result alone, so the caller
        // gets the status from Move.
        if (result != MOVE_SUCCEEDED) throw THROW_INFO("Move failed");
    } catch (const VezError&) {
    }
    return result;
}

// The key holds the profile number, so a warning silenced in one profile still appears in others.
// Profile 2 and axis 0 give "/Confirm/2/MaxRALimitWarningEnabled".
wxString Scope::LimitWarningKey(int axis) {
    return wxString::Format("/Confirm/%d/Max%sLimitWarningEnabled", CurrentProfileId(), axis == 0 ? "RA" : "Dec");
}

void Scope::AlertLimitReached(int axis) {
    wxString key = LimitWarningKey(axis);
    // A key that was never stored reads as true, so warnings are on until the user turns them off.
    if (pAppConfig && !pAppConfig->GlobalBranch.GetBoolean(key, true)) return;

    int64_t now = TheClock().Now().GetTicks();
    // The time is shared by both axes, so an RA alert also holds back a Dec one. After an alert at
    // second 100, a request at 130 is dropped and one at 131 may show.
    int64_t last = s_lastLimitAlertTime.load();
    if (last != 0 && now - last <= kLimitAlertQuietSeconds) return;
    s_lastLimitAlertTime = now;

    wxString name = axis == 0 ? _("Max RA Duration setting") : _("Max Dec Duration setting");
    Services().ShowAlertWithButton(
        wxString::Format(_("Your %s is preventing VEZ from making adequate corrections to keep the guide star locked. "
                           "Increasing the %s will allow VEZ to make the needed corrections."),
                         name, name),
        _("Don't show\nthis again"), &Scope::SuppressLimitReachedWarning, axis, wxICON_WARNING);
}

// Runs from the alert's button, with the axis handed through as a long. The key is built at that
// moment, so the choice is stored for the profile then current.
void Scope::SuppressLimitReachedWarning(long axis) {
    if (pAppConfig) pAppConfig->GlobalBranch.PutBoolean(LimitWarningKey(static_cast<int>(axis)), false);
}

// Zero stands for no alert shown yet, so the next request passes the quiet-time test at once.
void Scope::ResetLimitAlertTime() {
    s_lastLimitAlertTime = 0;
}

// Pausing works by putting DEC_MODE_OFF in force, which makes Move zero the normal Dec pulses.
// There is one slot for the saved mode, so pauses do not nest.
void Scope::PauseDecGuiding() {
    m_saveDecGuideMode = m_decGuideMode;
    m_decGuideMode = DEC_MODE_OFF;
    m_decGuidingPaused = true;
    if (m_graphControlPane) {
        // Setting the selection from code sends no wxEVT_CHOICE, so the strip's handler does not
        // take this for a choice by the user.
        m_graphControlPane->m_pDecMode->SetSelection(DEC_MODE_OFF);
        m_graphControlPane->m_pDecMode->Enable(false);
    }
}

// Puts back the mode held in m_saveDecGuideMode, so it must follow a pause. The strip is unlocked
// only after it shows the restored mode.
void Scope::ResumeDecGuiding() {
    m_decGuideMode = m_saveDecGuideMode;
    m_decGuidingPaused = false;
    if (m_graphControlPane) {
        m_graphControlPane->m_pDecMode->SetSelection(m_decGuideMode);
        m_graphControlPane->m_pDecMode->Enable(true);
    }
}

// Also true while Dec guiding is paused, because the pause overwrites the mode in force.
bool Scope::DecGuidingOff() const {
    return m_decGuideMode == DEC_MODE_OFF;
}
