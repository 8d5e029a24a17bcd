/*
 * Runs the guider's state machine and its per-frame step. A frame enters through UpdateGuideState,
 * which keeps it as the current image, then the star is measured, and m_state decides whether the
 * frame selects a star, feeds a calibration or schedules a move. State changes go through
 * SetState, which checks the request and lets EnterState do the entry work and possibly pick
 * another state. VezError is used for expected exits as well as failures and is caught in SetState
 * and UpdateGuideState. Helpers such as BeginCalibration, UpdateCurrentPosition, ShiftLockPos and
 * MountToCamera return true for failure.
 */
#include "guiding/guider.h"

#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/utils.h>

#include "core/app_services.h"
#include "core/debuglog.h"
#include "core/event_server_interface.h"
#include "core/guidinglog.h"
#include "core/usimage.h"
#include "core/vez_clock.h"
#include "core/vez_error.h"
#include "guiding/guider_services.h"
#include "mount/mount.h"

int gGuideWindowWidth = 640;
int gGuideWindowHeight = 512;

// clang-format off
wxBEGIN_EVENT_TABLE(Guider, wxWindow)
    EVT_PAINT(Guider::OnPaint)
    EVT_CLOSE(Guider::OnClose)
    EVT_ERASE_BACKGROUND(Guider::OnErase)
wxEND_EVENT_TABLE();
// clang-format on

namespace {
int64_t NowSeconds() {
    return TheClock().Now().GetTicks();
}
}  // namespace

Guider::Guider(wxWindow* parent)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE, "panel"),
      m_pCurrentImage(new usImage()) {
    // wxWidgets is told that the paint handler draws the background itself, which avoids flicker
    // from a separate erase before each paint.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(wxColour(30, 30, 30));
    m_displayImage = new wxImage(gGuideWindowWidth, gGuideWindowHeight, true);
}

// Only the three images are owned here; the defect map overlay belongs to someone else. The raw
// display image may still be null, which delete accepts.
Guider::~Guider() {
    delete m_pCurrentImage;
    delete m_displayImage;
    delete m_rawDisplayImage;
}

void Guider::OnClose(wxCloseEvent&) {
    // Destroy can delete this window before it returns, so no member may be touched after it.
    Destroy();
}

void Guider::OnErase(wxEraseEvent& evt) {
    evt.Skip();
}

// ---- state machine

GUIDER_STATE Guider::EnterState(GUIDER_STATE requested) {
    GUIDER_STATE newState = requested;
    // The result tells SetState what to do: a value at or above the request is stored as it is, a
    // lower one starts a new transition. STATE_NONE is therefore never stored by a transition; it
    // clears the lock and star positions and ends in STATE_LOOKING.
    switch (requested) {
        case STATE_NONE:
            ClearLockPosition();
            ClearCurrentPosition(false);
            newState = STATE_LOOKING;
            break;
        case STATE_LOOKING:
        case STATE_CALIBRATED:
        case STATE_STOP:
            break;
        case STATE_SELECTED:
            if (pMount) {
                gDebugLog.LogLine("Guider::SetState: clearing mount guide algorithm history");
                pMount->ResetAlgorithmHistory();
            }
            break;
        case STATE_CAL_PRIMARY:
            // The pointer is used unchecked because SetState has already refused this state
            // without a mount.
            if (!pMount->IsCalibrated()) {
                if (pMount->BeginCalibration(CurrentPosition())) {
                    gDebugLog.LogLine(ERROR_INFO("pMount->BeginCalibration failed").Text());
                    newState = STATE_NONE;
                } else {
                    gGuidingLog.LogCalibrationBegin(pMount->DeviceName(), pMount->CalibrationSettingsSummary());
                    EvtServer().EmitStartCalibration(pMount);
                }
                break;
            }
            // The primary is calibrated: on to the secondary.
            [[fallthrough]];
        case STATE_CAL_SECONDARY:
            // Without a connected secondary there is nothing left to calibrate, so the result
            // skips ahead to STATE_CALIBRATED. If the secondary is already calibrated, the
            // requested state stays and AdvanceCalibration moves on with a later frame.
            if (!pSecondaryMount || !pSecondaryMount->IsConnected()) {
                newState = STATE_CALIBRATED;
            } else if (!pSecondaryMount->IsCalibrated()) {
                if (pSecondaryMount->BeginCalibration(CurrentPosition())) {
                    gDebugLog.LogLine(ERROR_INFO("pSecondaryMount->BeginCalibration failed").Text());
                    newState = STATE_NONE;
                } else {
                    gGuidingLog.LogCalibrationBegin(pSecondaryMount->DeviceName(),
                                                    pSecondaryMount->CalibrationSettingsSummary());
                    EvtServer().EmitStartCalibration(pSecondaryMount);
                }
            }
            break;
        case STATE_GUIDING_ACTIVE:
            // Recentering left over from an earlier dither must not steer the new run, as
            // MoveForFrame would prefer it to the measured star offset.
            m_ditherRecenterRemaining.Clear();
            pMount->AdjustCalibrationForScopePointing();
            if (pSecondaryMount) pSecondaryMount->AdjustCalibrationForScopePointing();
            // A sticky lock that is already set survives, so guiding pulls the star back to it.
            // Otherwise the lock is placed on the star where it is now and guiding starts with no
            // offset.
            if (m_lockPosition.IsValid() && m_stickyLockPosition) {
                gDebugLog.LogLine("keeping sticky lock position");
            } else {
                SetLockPosition(CurrentPosition());
            }
            break;
    }
    return newState;
}

void Guider::SetState(GUIDER_STATE newState) {
    try {
        gDebugLog.LogLine("Changing from state %d to %d", m_state, newState);
        // STATE_STOP is replaced by a real state before the order check below, which its high
        // value would fail. A stop during calibration drops the star, while a stop from calibrated
        // or guiding keeps it selected. If GuidingCeases fails, the throw leaves m_state
        // unchanged.
        if (newState == STATE_STOP) {
            switch (m_state) {
                case STATE_NONE:
                case STATE_LOOKING:
                case STATE_SELECTED:
                    newState = m_state;
                    break;
                case STATE_CAL_PRIMARY:
                case STATE_CAL_SECONDARY:
                    newState = STATE_NONE;
                    break;
                default:
                    newState = STATE_SELECTED;
                    break;
            }
            if (pMount && pMount->GuidingCeases()) throw ERROR_INFO("GuidingCeases() failed");
        }
        // A request may go up by at most one step but down by any number. From STATE_LOOKING (1),
        // STATE_SELECTED (2) is accepted and STATE_CAL_PRIMARY (3) is refused. The order of the
        // enum values is therefore part of the logic.
        if (newState > m_state + 1) {
            gDebugLog.LogLine("Cannot transition from %d to  newState=%d", m_state, newState);
            throw ERROR_INFO("Illegal state transition");
        }
        if ((newState == STATE_CAL_PRIMARY || newState == STATE_GUIDING_ACTIVE) && !pMount)
            throw ERROR_INFO("no mount");
        GUIDER_STATE requested = newState;
        newState = EnterState(requested);
        // Example: a failed BeginCalibration turns a request for STATE_CAL_PRIMARY (3) into
        // STATE_NONE (0), so SetState runs again, clears the positions and ends in STATE_LOOKING.
        // A request for STATE_NONE itself gives STATE_LOOKING (1), which is higher and is stored
        // at once.
        if (newState >= requested) {
            m_state = newState;
        } else {
            SetState(newState);
        }
    } catch (const VezError&) {
        // the text is in the debug log; the state stays as it was
    }
}

EXPOSED_STATE Guider::ExposedStateCode() {
    return ExposedStateCode(TheGuiderServices().MainGuider());
}

EXPOSED_STATE Guider::ExposedStateCode(const Guider* pGuider) {
    if (!pGuider) return EXPOSED_STOPPED;
    // The order of the tests sets their priority: a paused guider reports paused even when capture
    // is not running, and without capture the stored state is not consulted.
    if (pGuider->PausedFlag()) return EXPOSED_PAUSED;
    if (!TheGuiderServices().CaptureActive()) return EXPOSED_STOPPED;
    EXPOSED_STATE code = EXPOSED_STOPPED;
    switch (pGuider->m_state) {
        case STATE_NONE:
        case STATE_STOP:
            code = EXPOSED_STOPPED;
            break;
        case STATE_LOOKING:
            // The guider stays in STATE_LOOKING until a frame update selects the star, so a
            // position that is already valid is reported as selected.
            code = pGuider->CurrentPosition().IsValid() ? EXPOSED_SELECTED : EXPOSED_LOOPING;
            break;
        case STATE_SELECTED:
        case STATE_CALIBRATED:
            code = EXPOSED_SELECTED;
            break;
        case STATE_CAL_PRIMARY:
        case STATE_CAL_SECONDARY:
            code = EXPOSED_CALIBRATING;
            break;
        case STATE_GUIDING_ACTIVE:
            code = pGuider->HasLockedStar() ? EXPOSED_GUIDING : EXPOSED_LOST_LOCK;
            break;
    }
    gDebugLog.LogLine("case statement mapped state %d to %d", pGuider->m_state, code);
    return code;
}

void Guider::ResetState(bool fullReset) {
    SetState(STATE_NONE);
    if (fullReset) ClearCurrentPosition(true);
}

void Guider::EndGuiding() {
    // The notification depends on the state being left, so it has to go out before SetState
    // changes m_state.
    switch (m_state) {
        case STATE_NONE:
        case STATE_LOOKING:
        case STATE_SELECTED:
            EvtServer().EmitLoopingExposuresStopped();
            break;
        case STATE_CAL_PRIMARY:
        case STATE_CAL_SECONDARY:
        case STATE_CALIBRATED:
            EvtServer().EmitCalibrationFailed(m_state == STATE_CAL_SECONDARY ? pSecondaryMount : pMount,
                                              "Calibration manually stopped");
            break;
        case STATE_GUIDING_ACTIVE:
            EvtServer().EmitGuidingStopped();
            gGuidingLog.LogGuidingEnd();
            break;
        case STATE_STOP:
            break;
    }
    SetState(STATE_STOP);
}

// ---- per-frame update

void Guider::UpdateGuideState(usImage* pImage, bool stopping) {
    wxString statusText;
    gDebugLog.LogLine("UpdateGuideState(): m_state=%d", m_state);
    // A null frame reuses the image already held, and passing the held image again must not delete
    // it. Any other frame replaces the old one, which is freed here, so pointers from LatestImage
    // do not outlive the next update.
    if (pImage && pImage != m_pCurrentImage) {
        delete m_pCurrentImage;
        m_pCurrentImage = pImage;
    }
    try {
        UpdateGuideStateSteps(stopping, &statusText);
    } catch (const VezError&) {
        // expected exits and failures: the text is in the debug log
    }
    // Status text is held back while a calibration is running. A failed calibration has already
    // moved the guider to STATE_LOOKING, so its message does get shown.
    if (m_state != STATE_CAL_PRIMARY && m_state != STATE_CAL_SECONDARY) Services().SetStatusText(statusText, 0);
    TheGuiderServices().RefreshControlStates();
    UpdateImageDisplay(m_pCurrentImage);
    gDebugLog.LogLine("UpdateGuideState exits: " + statusText);
}

void Guider::UpdateGuideStateSteps(bool stopping, wxString* statusText) {
    GuiderServices& gs = TheGuiderServices();
    if (stopping) {
        EndGuiding();
        *statusText = _("Stopped Guiding");
        throw THROW_INFO("Stopped Guiding");
    }

    // The capture loop waits for a move to finish before the next exposure;
    // should a frame still arrive while the mount is busy, it is measured and
    // shown but moves nothing.
    m_mountBusy = pMount && pMount->IsBusy();
    if (m_mountBusy) gDebugLog.LogLine("UpdateGuideState(): mount is still busy, no move for this frame");

    // The lock moves before the star is measured and before the pause test, so it keeps drifting
    // through paused frames and frames without a star. A failed shift turns shifting off instead
    // of ending the step.
    if (m_lockShift.enabled && m_state == STATE_GUIDING_ACTIVE) {
        if (ShiftLockPos()) {
            Services().ShowAlert(_("Shifted lock position outside allowable area. Lock Position Shift disabled."),
                                 wxICON_WARNING);
            EnableLockPosShift(false);
        }
        gs.NudgeLockStateChanged();
    }

    StarLostInfo info;
    if (UpdateCurrentPosition(m_pCurrentImage, &info)) {
        HandleLostStar(&info);
        *statusText = info.status;
        // The calibrating mount counts the frame without its star: it sits
        // out a short loss and gives up on a star that stays away.
        if (Mount* mount = CalibratingMount()) FeedCalibration(mount, GuidePoint(), statusText);
        throw THROW_INFO("unable to update current position");
    }
    *statusText = info.status;

    // A lost star leaves the step above, so the request for full frames stays in force until a
    // frame in which the star is found.
    if (m_forceFullFrames) {
        gDebugLog.LogLine("setting force full frames = false");
        m_forceFullFrames = false;
    }
    if (m_state == STATE_NONE || m_state == STATE_LOOKING || m_state == STATE_SELECTED)
        EvtServer().EmitLoopingExposures(gs.FrameCounter());

    // Pausing is tested after the measurement: the star is still followed, but no state advances
    // and no move is scheduled.
    if (PausedFlag()) {
        *statusText = _("Paused");
        throw THROW_INFO("Skipping frame - guider is paused");
    }

    switch (m_state) {
        case STATE_LOOKING: {
            GuidePoint pos = CurrentPosition();
            SetLockPosition(pos);
            gDebugLog.LogLine("CurrentPosition() valid, moving to STATE_SELECTED");
            EvtServer().EmitStarSelected(pos);
            SetState(STATE_SELECTED);
            break;
        }
        case STATE_CAL_PRIMARY:
        case STATE_CAL_SECONDARY:
        case STATE_CALIBRATED:
            // The change to guiding uses up this frame; the first guide move comes from the next
            // one.
            if (AdvanceCalibration(statusText)) break;
            // the mounts are calibrated: guiding starts with this frame
            SetState(STATE_GUIDING_ACTIVE);
            Services().SetStatusText(_("Guiding..."), 1);
            gs.SetGuidingStartTime(TheClock().Now());
            gs.SetFrameCounter(0);
            gGuidingLog.LogGuidingBegin();
            EvtServer().EmitStartGuiding();
            break;
        case STATE_GUIDING_ACTIVE:
            MoveForFrame();
            break;
        default:
            break;
    }
}

bool Guider::AdvanceCalibration(wxString* statusText) {
    if (!pMount) throw ERROR_INFO("no mount");
    // Recorded before the switch because the earlier cases fall through into STATE_CALIBRATED.
    // They have already converted the shift rate and logged it, and this flag keeps that from
    // happening twice.
    bool enteredCalibrated = m_state == STATE_CALIBRATED;
    switch (m_state) {
        case STATE_CAL_PRIMARY:
            if (!pMount->IsCalibrated()) {
                if (m_mountBusy) return true;
                FeedCalibration(pMount, CurrentPosition(), statusText);
                if (!pMount->IsCalibrated()) return true;
            }
            SetState(STATE_CAL_SECONDARY);
            // With no connected secondary, SetState has gone straight to STATE_CALIBRATED. The
            // fall-through then skips the feeding below and finishes the calibration within the
            // same frame.
            if (m_state == STATE_CAL_SECONDARY) return true;
            [[fallthrough]];
        case STATE_CAL_SECONDARY:
            if (pSecondaryMount && pSecondaryMount->IsConnected() && !pSecondaryMount->IsCalibrated()) {
                if (pSecondaryMount->IsBusy()) return true;
                FeedCalibration(pSecondaryMount, CurrentPosition(), statusText);
                if (!pSecondaryMount->IsCalibrated()) return true;
            }
            UpdateLockPosShiftCameraCoords();
            if (m_lockShift.enabled) gGuidingLog.LogLockShift(m_lockShift, m_lockPosition.DriftRate());
            SetState(STATE_CALIBRATED);
            [[fallthrough]];
        case STATE_CALIBRATED:
            if (enteredCalibrated) {
                // Guiding starts with mounts that were calibrated before: the
                // shift rate is converted here, as after a calibration.
                UpdateLockPosShiftCameraCoords();
                if (m_lockShift.enabled) gGuidingLog.LogLockShift(m_lockShift, m_lockPosition.DriftRate());
            }
            break;
        default:
            break;
    }
    return m_state != STATE_CALIBRATED;
}

// Uses the same conditions as AdvanceCalibration, so a frame without the star is not counted
// against a mount that is still carrying out its pulse.
Mount* Guider::CalibratingMount() const {
    if (m_state == STATE_CAL_PRIMARY && pMount && !pMount->IsCalibrated() && !m_mountBusy) return pMount;
    if (m_state == STATE_CAL_SECONDARY && pSecondaryMount && pSecondaryMount->IsConnected() &&
        !pSecondaryMount->IsCalibrated() && !pSecondaryMount->IsBusy())
        return pSecondaryMount;
    return nullptr;
}

void Guider::FeedCalibration(Mount* mount, const GuidePoint& position, wxString* statusText) {
    // True means the calibration failed. SetState then clears the lock and star and returns to
    // looking, and the throw keeps the caller from advancing the calibration any further.
    if (!mount->UpdateCalibrationstate(position)) return;
    SetState(STATE_NONE);
    *statusText = mount == pMount ? _("calibration failed (primary)") : _("calibration failed (secondary)");
    throw ERROR_INFO("Calibration failed");
}

void Guider::HandleLostStar(StarLostInfo* info) {
    GuiderServices& gs = TheGuiderServices();
    info->frame = gs.FrameCounter();
    info->time = gs.SecondsSinceGuidingStart();
    info->avgDist = AvgDistance();
    switch (m_state) {
        case STATE_NONE:
        case STATE_LOOKING:
            EvtServer().EmitLoopingExposures(gs.FrameCounter());
            break;
        case STATE_SELECTED:
            // Going through STATE_NONE clears the lock and star, so the next star found is
            // selected afresh. The calibration and guiding cases keep their state and carry on
            // when the star returns.
            SetState(STATE_NONE);
            EvtServer().EmitStarLost(*info);
            break;
        case STATE_CAL_PRIMARY:
        case STATE_CAL_SECONDARY:
            gDebugLog.LogLine("Star lost during calibration... blundering on");
            EvtServer().EmitStarLost(*info);
            Services().SetStatusText(_("star lost"), 1);
            break;
        case STATE_GUIDING_ACTIVE:
            gGuidingLog.LogFrameDropped(*info);
            EvtServer().EmitStarLost(*info);
            gs.GraphAddStarLost(*info);
            FlashLostStar();
            break;
        default:
            break;
    }
}

void Guider::FlashLostStar() {
    wxColour prev = GetBackgroundColour();
    SetBackgroundColour(wxColour(64, 0, 0));
    ClearBackground();
    wxBell();
    // This blocks the calling thread for 100 ms so that the red background can be seen before the
    // colour is restored.
    TheClock().SleepMs(100);
    SetBackgroundColour(prev);
}

void Guider::MoveForFrame() {
    if (m_mountBusy || !pMount) return;
    // While a dither recentering is under way, its fixed steps replace the measured star offset.
    if (m_ditherRecenterRemaining.IsValid()) {
        DitherRecenterStep();
        return;
    }
    TheGuiderServices().SchedulePrimaryMove(pMount, CurrentPosition() - m_lockPosition, true);
}

void Guider::DitherRecenterStep() {
    // Remaining distance and step are magnitudes; the signs are kept in the two direction members.
    // With 2.3 pixels remaining and a step of 1.0 on one axis, 1.3 is left after the first frame
    // and 0.3 after the second.
    GuidePoint step(std::min(m_ditherRecenterRemaining.X, m_ditherRecenterStep.X),
                    std::min(m_ditherRecenterRemaining.Y, m_ditherRecenterStep.Y));
    gDebugLog.LogLine("dither recenter: remaining=(%.1f,%.1f) step=(%.1f,%.1f)",
                      m_ditherRecenterDirX * m_ditherRecenterRemaining.X,
                      m_ditherRecenterDirY * m_ditherRecenterRemaining.Y, m_ditherRecenterDirX * step.X,
                      m_ditherRecenterDirY * step.Y);
    m_ditherRecenterRemaining -= step;
    // Both axes must be below half a pixel to finish; the small rest is left to normal guiding.
    // The distance average restarts so that the dither offset does not linger in it.
    if (m_ditherRecenterRemaining.X < 0.5 && m_ditherRecenterRemaining.Y < 0.5) {
        m_ditherRecenterRemaining.Clear();
        m_avgDistanceReset = true;
    }
    GuidePoint mountVector(m_ditherRecenterDirX * step.X, m_ditherRecenterDirY * step.Y);
    GuidePoint cameraVector;
    if (pMount->MountToCamera(mountVector, &cameraVector)) throw ERROR_INFO("MountToCamera failed");
    TheGuiderServices().SchedulePrimaryMove(pMount, cameraVector, false);
}

// ---- pause and distance

PauseType Guider::SetPaused(PauseType pause) {
    gDebugLog.LogLine("Guider::SetPaused(%d)", pause);
    PauseType prev = m_pauseType;
    m_pauseType = pause;
    // Only leaving a full pause restarts the average, so the next distance is not blended with a
    // value from before the pause.
    if (prev == PAUSE_FULL && pause != prev) {
        gDebugLog.LogLine("Guider::SetPaused: resetting avg dist filter");
        m_avgDistanceReset = true;
    }
    return prev;
}

void Guider::UpdateAvgDistance(double distance) {
    m_avgDistanceTime = NowSeconds();
    double avg = m_avgDistance.load();
    // While guiding, each new distance counts for 30 percent: an average of 10 and a distance of
    // 20 give 13. In other states, or after a reset request, the distance is taken as it is.
    if (m_state == STATE_GUIDING_ACTIVE)
        avg += 0.3 * (distance - avg);
    else
        avg = distance;
    if (m_avgDistanceReset) {
        avg = distance;
        m_avgDistanceReset = false;
    }
    m_avgDistance = avg;
}

double Guider::AvgDistance() const {
    int64_t t = m_avgDistanceTime.load();
    // An average updated exactly 20 seconds ago still counts; at 21 seconds the large fallback
    // replaces it, so a stale small value cannot pass for good guiding.
    if (t == 0 || NowSeconds() - t > 20) return 100.0;
    return m_avgDistance.load();
}

// ---- frame

bool Guider::SaveImageToFile(const wxString& fileName) {
    return m_pCurrentImage->WriteFits(fileName, wxEmptyString);
}

void Guider::RequestFullFrames() {
    if (m_forceFullFrames) return;
    gDebugLog.LogLine("setting force full frames = true");
    m_forceFullFrames = true;
}
