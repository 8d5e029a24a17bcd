// The guider's lock position: setting, validating and clearing it, dithers
// with their fast recentering, the slow lock-position shift and bookmarks.
#include <cmath>

#include "core/debuglog.h"
#include "core/event_server_interface.h"
#include "core/guidinglog.h"
#include "core/usimage.h"
#include "core/vez_error.h"
#include "guiding/guider.h"
#include "guiding/guider_services.h"
#include "mount/mount.h"

// Failures here belong to the guider's own source.
#define GUIDER_ERROR(reason) VezError::Make("Error thrown from ", "guider.cpp", __LINE__, (reason))

// Returns true on failure. Both range checks come before any change, so a rejected position leaves
// the old lock in place and sends no event. Zero is accepted, the image width or height is not.
bool Guider::SetLockPosition(const GuidePoint& position) {
    try {
        if (!position.IsValid()) throw GUIDER_ERROR("Point is not valid");
        double x = position.X;
        double y = position.Y;
        gDebugLog.LogLine("setting lock position to (%.2f, %.2f)", x, y);
        // written to reject NaN as well
        if (!(x >= 0.0 && x < m_pCurrentImage->Size.GetWidth())) throw GUIDER_ERROR("invalid x value");
        if (!(y >= 0.0 && y < m_pCurrentImage->Size.GetHeight())) throw GUIDER_ERROR("invalid y value");
        // Setting the same coordinates again sends no event, log entry or nudge.
        if (!m_lockPosition.IsValid() || x != m_lockPosition.X || y != m_lockPosition.Y) {
            EvtServer().EmitLockPositionSet(position);
            if (m_state == STATE_GUIDING_ACTIVE) {
                // the guide log reads the new position through the services
                m_lockPosition.MoveTo(x, y);
                gGuidingLog.LogLockPositionSet(this);
            }
            TheGuiderServices().NudgeLockStateChanged();
        }
        // Reached for an unchanged position too, and a second time after the guiding branch above.
        m_lockPosition.MoveTo(x, y);
    } catch (const VezError&) {
        return true;
    }
    return false;
}

void Guider::ClearLockPosition() {
    m_lockPosition.Clear();
    EvtServer().EmitLockPositionLost();
    TheGuiderServices().NudgeLockStateChanged();
}

// Locks on the position the star search arrived at, not on the requested one. The return value
// reports only the outcome of the search, with true for failure.
bool Guider::SelectStarAndLock(const GuidePoint& position) {
    bool error = SetCurrentPosition(m_pCurrentImage, position);
    if (!error && CurrentPosition().IsValid()) SetLockPosition(CurrentPosition());
    return error;
}

// Moves the lock by an offset given in mount axes. Returns 0 when it moved, 1 when the new place
// is not allowed and 2 on an error; with 1 or 2 the lock and the recenter fields stay as they
// were.
int Guider::OffsetLockPosition(const GuidePoint& mountDelta) {
    try {
        if (!mountDelta.IsValid() || !std::isfinite(mountDelta.X) || !std::isfinite(mountDelta.Y))
            throw GUIDER_ERROR("Point is not valid");
        if (!pMount || !pMount->IsCalibrated()) throw GUIDER_ERROR("No mount");
        if (!m_lockPosition.IsValid()) throw GUIDER_ERROR("Lock position is not valid");
        GuidePoint cameraDelta;
        if (pMount->MountToCamera(mountDelta, &cameraDelta)) throw GUIDER_ERROR("Transform failed");
        GuidePoint newLock = m_lockPosition + cameraDelta;
        if (!IsLockPosAllowed(newLock)) return 1;
        if (SetLockPosition(newLock)) throw GUIDER_ERROR("SetLockPosition failed");

        // The star has not followed the lock yet, so the average distance is raised at once by the
        // length of the move: a camera offset of (3, 4) adds 5.
        m_avgDistance = m_avgDistance.load() + cameraDelta.DistanceFromOrigin();

        if (FastRecenterEnabled()) {
            GuidePoint remaining(std::fabs(mountDelta.X), std::fabs(mountDelta.Y));
            double length = remaining.DistanceFromOrigin();
            // A zero offset leaves nothing to recenter.
            if (length > 0.0) {
                m_ditherRecenterRemaining = remaining;
                // The remaining distance is kept as magnitudes, so the direction is stored apart,
                // with the sign opposite to the offset: (-2, 3) gives 1 and -1.
                m_ditherRecenterDirX = mountDelta.X < 0.0 ? 1 : -1;
                m_ditherRecenterDirY = mountDelta.Y < 0.0 ? 1 : -1;
                // Scales the step along the offset to the length of the search region. For an
                // offset of (6, 8) and a region of 15, f is 15 / 10 = 1.5 and the step is (9, 12),
                // which is longer than the offset itself.
                double f = SearchRegionSize() / length;
                m_ditherRecenterStep = GuidePoint(f * remaining.X, f * remaining.Y);
            }
        }
    } catch (const VezError&) {
        return 2;
    }
    return 0;
}

// ---- lock shift

void Guider::EnableLockPosShift(bool enable) {
    if (enable == m_lockShift.enabled) return;
    gDebugLog.LogLine("EnableLockPosShift: enable = %d", enable);
    m_lockShift.enabled = enable;
    if (enable) m_lockPosition.RestartDrift();
    if (m_state == STATE_CALIBRATED || m_state == STATE_GUIDING_ACTIVE)
        gGuidingLog.LogLockShift(m_lockShift, m_lockPosition.DriftRate());
    TheGuiderServices().CometToolStateChanged();
}

void Guider::SetLockPosShiftRate(const GuidePoint& rate, LockShiftUnits units, bool isMountCoords) {
    gDebugLog.LogLine("SetLockPosShiftRate: rate = %.2f,%.2f units = %d isMountCoords = %d", rate.X, rate.Y, units,
                      isMountCoords);
    m_lockShift.rate = rate;
    m_lockShift.units = units;
    m_lockShift.isMountCoords = isMountCoords;
    TheGuiderServices().CometToolStateChanged();
    // In other states the rate is only stored; the drift rate stays as it was until
    // UpdateLockPosShiftCameraCoords runs.
    if (m_state == STATE_CALIBRATED || m_state == STATE_GUIDING_ACTIVE) {
        UpdateLockPosShiftCameraCoords();
        if (m_lockShift.enabled) gGuidingLog.LogLockShift(m_lockShift, m_lockPosition.DriftRate());
    }
}

// Turns the stored hourly rate into the camera pixels per second that the lock position drifts by.
// A rate that is missing or cannot be transformed stops the drift instead of leaving an old one
// running.
void Guider::UpdateLockPosShiftCameraCoords() {
    const GuidePoint& rate = m_lockShift.rate;
    if (!rate.IsValid()) {
        gDebugLog.LogLine("UpdateLockPosShiftCameraCoords: no shift rate set");
        m_lockPosition.StopDrift();
        return;
    }
    GuidePoint cam;
    if (m_lockShift.isMountCoords) {
        gDebugLog.LogLine("UpdateLockPosShiftCameraCoords: shift rate mount coords = %.2f,%.2f", rate.X, rate.Y);
        Mount* scope = pSecondaryMount ? pSecondaryMount : pMount;
        // MountToCamera returns true on failure; clearing cam then makes the validity test below
        // stop the drift. An AO device is not used for the transform.
        if (scope && !scope->IsAoDevice() && scope->MountToCamera(rate, &cam)) cam.Clear();
    } else {
        cam = rate;
    }
    if (!cam.IsValid()) {
        m_lockPosition.StopDrift();
        return;
    }
    gDebugLog.LogLine("UpdateLockPosShiftCameraCoords: shift rate camera coords = %.2f,%.2f %s/hr", cam.X, cam.Y,
                      m_lockShift.units == LOCK_SHIFT_ARCSEC ? "arcsec" : "pixels");
    // Arcseconds become pixels first, then hours become seconds: 7200 arcsec/hr at 2 arcsec per
    // pixel is 3600 px/hr, or 1 px/sec.
    if (m_lockShift.units == LOCK_SHIFT_ARCSEC) cam /= TheGuiderServices().CameraArcsecPerPixel();
    cam /= 3600.0;
    gDebugLog.LogLine("UpdateLockPosShiftCameraCoords: shift rate %.2g,%.2g px/sec", cam.X, cam.Y);
    m_lockPosition.SetDriftRate(cam.X, cam.Y);
}

// Advances first and tests afterwards, so when this returns true the lock already stands at the
// place that is not allowed.
bool Guider::ShiftLockPos() {
    m_lockPosition.AdvanceDrift();
    bool allowed = IsLockPosAllowed(m_lockPosition);
    gDebugLog.LogLine("ShiftLockPos: new pos = %.2f, %.2f valid=%d", m_lockPosition.X, m_lockPosition.Y, allowed);
    return !allowed;
}

// ---- bookmarks

int Guider::FindBookmark(const GuidePoint& pos) const {
    for (size_t i = 0; i < m_bookmarks.size(); i++) {
        // Matches within a square, limits included: a bookmark at (100, 100) is found from (106,
        // 94) but not from (106.5, 100). The earliest added match wins.
        if (std::fabs(m_bookmarks[i].x - pos.X) <= 6.0 && std::fabs(m_bookmarks[i].y - pos.Y) <= 6.0)
            return static_cast<int>(i);
    }
    return -1;
}

void Guider::AddBookmark(const GuidePoint& pos) {
    if (!pos.IsValid()) return;
    int i = FindBookmark(pos);
    // A nearby bookmark is replaced, not kept beside the new one, so the list takes over the
    // latest coordinates.
    if (i >= 0) m_bookmarks.erase(m_bookmarks.begin() + i);
    m_bookmarks.emplace_back(pos.X, pos.Y);
    if (m_showBookmarks) Refresh();
}

// Toggles the bookmark at a place. Unlike AddBookmark it does not repaint, which is left to the
// caller.
void Guider::AddOrRemoveBookmark(const GuidePoint& pos) {
    int i = FindBookmark(pos);
    if (i >= 0)
        m_bookmarks.erase(m_bookmarks.begin() + i);
    else
        m_bookmarks.emplace_back(pos.X, pos.Y);
}

void Guider::ClearAllBookmarks() {
    // With nothing to delete, the user is not asked.
    if (m_bookmarks.empty()) return;
    if (!TheGuiderServices().Confirm(_("Are you sure you want to delete all Bookmarks?"), "/delete_all_bookmarks_ok",
                                     _("Confirm")))
        return;
    m_bookmarks.clear();
    if (m_showBookmarks) Refresh();
}

void Guider::ShowBookmarks(bool show) {
    bool changed = show != m_showBookmarks;
    m_showBookmarks = show;
    // The flag is stored in any case, but a repaint is worth it only if the flag changed and there
    // is something to draw.
    if (changed && !m_bookmarks.empty()) Refresh();
}
