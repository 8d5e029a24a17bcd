/*
 * Guides the user through drift alignment by switching between drifting, adjusting and idling.
 * UpdateModeState is meant to be called repeatedly: in drift mode each call takes the next step
 * towards guiding, depending on the guider's state, until the drift is running. Open saves the
 * graph, lock and subframe settings it or the modes change, and Close puts them back, so Open has
 * to come first. Tick separately refreshes the pointing display and notices the end of a slew.
 * Once closed, these calls do nothing.
 */
#include "tools/drift_alignment.h"

#include <wx/intl.h>

#include "core/configuration.h"
#include "core/debuglog.h"
#include "guiding/guider.h"
#include "mount/mount.h"

void DriftAlignment::Open() {
    Mount* pointing = m_host.PointingMount();
    m_canSlew = pointing && pointing->CanSlew();
    double lat = 0.0, lon = 0.0;
    // GetSiteLocation returns true on failure, and m_site then keeps its earlier value. Latitude
    // goes into X, where UpdateScopeCoordinates reads it.
    if (pointing && !pointing->GetSiteLocation(&lat, &lon)) m_site = GuidePoint(lat, lon);
    m_needsTimer = m_canSlew || (pointing && pointing->ReportsPointing());

    m_host.ShowGraph();
    // The old mode, length and height are kept for Close. The tool's own length and height come
    // from the global configuration, with 400 and 16 as defaults.
    m_savedAxisMode = m_host.SetGraphAxisMode(0);
    m_savedLength = m_host.GraphLength();
    m_host.SetGraphLength(pAppConfig ? pAppConfig->GlobalBranch.GetInt("/DriftTool/GraphLength", 400) : 400);
    m_savedHeight = m_host.GraphHeight();
    m_host.SetGraphHeight(pAppConfig ? pAppConfig->GlobalBranch.GetInt("/DriftTool/GraphHeight", 16) : 16);
    m_host.RepaintGraph();

    m_savedSticky = m_host.StickyLock();
    m_host.SetStickyLock(false);
    if (m_host.HasCamera()) m_savedSubframes = m_host.CameraSubframes();
}

void DriftAlignment::EnableSlew(bool enable) {
    m_host.EnableSlewFields(enable);
    // The fields may be edited during a slew, but the button stays off until the slew has ended.
    m_host.EnableSlewButton(enable && !m_slewing);
}

void DriftAlignment::RestoreSubframes() {
    if (m_host.HasCamera()) m_host.SetCameraSubframes(m_savedSubframes);
}

void DriftAlignment::UpdateModeState() {
    if (m_closed) return;
    // A mount taken out of use by an equipment change keeps no pause of ours.
    if (m_decPausedMount && m_decPausedMount != m_host.GuideMount()) m_decPausedMount = nullptr;
    wxString message;
    if (m_mode == MODE_DRIFT) {
        RunDrift(&message);
        // If RunDrift found a precondition missing, it has switched to idle and set the message,
        // so the same call goes on to RunIdle, which shows it.
        if (m_mode == MODE_DRIFT) return;
    }
    if (m_mode == MODE_ADJUST) {
        RunAdjust();
        return;
    }
    RunIdle(message);
}

void DriftAlignment::RunDrift(wxString* message) {
    m_host.EnableModeButtons(false, true);
    EnableSlew(false);
    RestoreSubframes();
    // Once the drift is running, further calls must not repeat the setup below, as that would
    // clear the graph being recorded.
    if (m_drifting) return;

    Mount* mount = m_host.GuideMount();
    if (!m_host.HasCamera() || !m_host.CameraConnected() || !mount || !mount->IsConnected()) {
        *message = _("Please connect a camera and a mount");
        m_mode = MODE_IDLE;
        return;
    }
    if (!mount->IsCalibrated()) {
        *message = _("Please calibrate before starting drift alignment");
        m_mode = MODE_IDLE;
        return;
    }
    if (!m_host.CaptureActive()) {
        m_host.SetStatus(_("Start Looping..."));
        m_host.Loop();
        return;
    }
    // One step per call: starting from nothing, the first call starts looping, a later one selects
    // a star, another starts guiding, and the one that finds guiding active begins the drift.
    switch (m_host.GuiderState()) {
        case STATE_NONE:
        case STATE_LOOKING:
        case STATE_CALIBRATED:
            m_host.SetStatus(_("Auto-selecting a star"));
            m_host.AutoSelectStar();
            break;
        case STATE_SELECTED:
            m_host.SetStatus(_("Start guiding..."));
            m_host.Guide();
            break;
        case STATE_CAL_PRIMARY:
        case STATE_CAL_SECONDARY:
            if (!mount->IsCalibrated()) m_host.SetStatus(_("Waiting for calibration to complete..."));
            break;
        case STATE_GUIDING_ACTIVE:
            // Remembers which mount was paused, so that it is paused only once. Adjusting does not
            // resume Dec guiding; Close does.
            if (!m_decPausedMount) {
                mount->PauseDecGuiding();
                m_decPausedMount = mount;
            }
            m_host.SetStatus(_("Drifting... click Adjust when done drifting"));
            m_host.ClearGraph();
            m_host.ShowTrendLines(true);
            m_trendLinesShown = true;
            m_drifting = true;
            break;
        default:
            break;
    }
}

void DriftAlignment::RunAdjust() {
    m_host.EnableModeButtons(true, false);
    // Makes the next drift go through its setup again, with a cleared graph.
    m_drifting = false;
    EnableSlew(m_canSlew);
    m_host.SetStatus(m_phase == DRIFT_PHASE_ALTITUDE ? _("Adjust altitude, click Drift when done")
                                                     : _("Adjust azimuth, click Drift when done"));
    if (m_host.HasCamera()) m_host.SetCameraSubframes(false);
    // Goes back from guiding to looping, so that no guiding works against the adjustment. The lock
    // position then follows the star to where it is now.
    if (m_host.GuiderState() == STATE_GUIDING_ACTIVE) {
        m_host.Loop();
        m_host.MoveLockToStar();
        m_host.RepaintGraph();
    }
}

void DriftAlignment::RunIdle(const wxString& message) {
    m_host.EnableModeButtons(true, true);
    m_drifting = false;
    EnableSlew(m_canSlew);
    m_host.SetStatus(message);
    RestoreSubframes();
    if (m_host.GuiderState() == STATE_GUIDING_ACTIVE) m_host.Loop();
}

void DriftAlignment::Slew(double meridianOffsetDeg, double declinationDeg) {
    if (m_closed) return;
    Mount* pointing = m_host.PointingMount();
    double ra = 0.0, dec = 0.0, st = 0.0;
    // GetCoordinates returns true on failure, and without sidereal time no target can be worked
    // out.
    if (!pointing || pointing->GetCoordinates(&ra, &dec, &st)) {
        gDebugLog.LogLine("Drift tool: slew failed to get scope coordinates");
        return;
    }
    const double targetRa = DriftSlewTargetRa(st, meridianOffsetDeg);
    gDebugLog.LogLine("Drift tool slew from ra %.2f, dec %.1f to ra %.2f, dec %.1f", ra, dec, targetRa, declinationDeg);
    m_slewing = true;
    m_host.EnableSlewButton(false);
    // This pushed text is popped exactly once: below if the mount refuses the slew, otherwise in
    // Tick when the slew ends.
    m_host.PushStatus(_("Slewing ..."));
    if (pointing->SlewToCoordinates(targetRa, declinationDeg)) {
        m_host.PopStatus();
        m_slewing = false;
        m_host.EnableSlewButton(true);
        gDebugLog.LogLine("Drift tool: slew failed");
    }
    SaveSlewCoords(m_phase, meridianOffsetDeg, declinationDeg);
}

void DriftAlignment::SaveCoordinates(double meridianOffsetDeg, double declinationDeg) {
    SaveSlewCoords(m_phase, meridianOffsetDeg, declinationDeg);
    m_host.SetStatus(_("Coordinates saved."));
}

void DriftAlignment::Tick() {
    if (m_closed) return;
    UpdateScopeCoordinates();
    if (!m_slewing) return;
    Mount* pointing = m_host.PointingMount();
    // A mount that has gone away also counts as finished; otherwise the button would stay disabled
    // and the status text would remain.
    if (!pointing || !pointing->Slewing()) {
        m_host.EnableSlewButton(true);
        m_slewing = false;
        m_host.PopStatus();
    }
}

void DriftAlignment::UpdateScopeCoordinates() {
    Mount* pointing = m_host.PointingMount();
    if (!m_host.GuideMount() || !pointing) return;
    double ra = 0.0, dec = 0.0, st = 0.0;
    if (pointing->GetCoordinates(&ra, &dec, &st)) return;
    const double offset = DriftMeridianOffset(ra, st);
    m_host.ShowPointing(DriftAngleText(offset), DriftAngleText(dec));
    // The correction depends on latitude, so it is set only when the site is known.
    if (m_site.IsValid()) m_host.SetCircleCorrection(DriftCircleCorrection(m_phase, offset, dec, m_site.X));
}

void DriftAlignment::Close() {
    if (m_closed) return;
    gDebugLog.LogLine("Close DriftTool");
    // Only a mount still in use gets its Dec mode back.
    if (m_decPausedMount && m_decPausedMount == m_host.GuideMount()) m_decPausedMount->ResumeDecGuiding();
    m_decPausedMount = nullptr;
    if (m_trendLinesShown) m_host.ShowTrendLines(false);
    m_trendLinesShown = false;
    m_host.SetGraphAxisMode(m_savedAxisMode);
    // Without a graph there is no length or height to keep.
    const int length = m_host.GraphLength();
    // The length is read before the saved one is restored, so a size the user chose here is stored
    // for the next time while the graph returns to its former one.
    if (pAppConfig && length > 0) pAppConfig->GlobalBranch.PutInt("/DriftTool/GraphLength", length);
    m_host.SetGraphLength(m_savedLength);
    const int height = m_host.GraphHeight();
    if (pAppConfig && height > 0) pAppConfig->GlobalBranch.PutInt("/DriftTool/GraphHeight", height);
    m_host.SetGraphHeight(m_savedHeight);
    m_host.RepaintGraph();
    // Open has switched the sticky lock off, so only the on state needs restoring.
    if (m_savedSticky) m_host.SetStickyLock(true);
    RestoreSubframes();
    m_host.SetCircleCorrection(1.0);
    m_closed = true;
}
