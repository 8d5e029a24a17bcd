// The drift alignment session behind the drift tool window: the mode state
// machine that walks the main window through looping, star selection and
// guiding to drifting with declination guiding off, the adjust and idle
// modes, slews of the pointing mount with their status, the pointing shown
// and the polar-alignment circle correction, and what the session saves when
// it opens and gives back when it closes. No window here: the host stands for
// the main window, its graph and guider, and the tool window's controls.
#pragma once

#include <wx/string.h>

#include "core/point.h"
#include "tools/drift_numbers.h"

class Mount;

class DriftToolHost {
public:
    virtual ~DriftToolHost() = default;

    // Equipment. The camera calls act only when a camera exists.
    virtual bool HasCamera() = 0;
    virtual bool CameraConnected() = 0;
    virtual bool CameraSubframes() = 0;
    virtual void SetCameraSubframes(bool use) = 0;
    // The mount that guides (pMount) and the one asked for pointing; null when absent.
    virtual Mount* GuideMount() = 0;
    virtual Mount* PointingMount() = 0;

    // The main window and its guider; the commands run as if the user chose them.
    virtual bool CaptureActive() = 0;
    virtual int GuiderState() = 0;  // a GUIDER_STATE
    virtual void Loop() = 0;
    virtual void AutoSelectStar() = 0;
    virtual void Guide() = 0;
    // Moves the lock position to where the star is now.
    virtual void MoveLockToStar() = 0;
    virtual bool StickyLock() = 0;
    // Also checks or unchecks the main window's sticky-lock menu item.
    virtual void SetStickyLock(bool sticky) = 0;
    virtual void SetCircleCorrection(double correction) = 0;

    // The history graph; ShowGraph shows its pane when it is hidden.
    virtual void ShowGraph() = 0;
    virtual int SetGraphAxisMode(int mode) = 0;  // returns the previous mode
    virtual int GraphLength() = 0;
    virtual void SetGraphLength(int length) = 0;
    virtual int GraphHeight() = 0;
    virtual void SetGraphHeight(int height) = 0;
    virtual void ClearGraph() = 0;
    virtual void ShowTrendLines(bool show) = 0;
    virtual void RepaintGraph() = 0;

    // The tool window.
    virtual void EnableModeButtons(bool drift, bool adjust) = 0;
    // The slew place fields and Save; the Slew button on its own.
    virtual void EnableSlewFields(bool enable) = 0;
    virtual void EnableSlewButton(bool enable) = 0;
    virtual void SetStatus(const wxString& text) = 0;
    // A text shown over the status until it is popped.
    virtual void PushStatus(const wxString& text) = 0;
    virtual void PopStatus() = 0;
    virtual void ShowPointing(const wxString& meridianOffset, const wxString& declination) = 0;
};

class DriftAlignment {
public:
    enum DriftMode { MODE_IDLE = 0, MODE_DRIFT = 1, MODE_ADJUST = 2 };

    explicit DriftAlignment(DriftToolHost& host) : m_host(host) {}

    // Reads what the pointing mount can do, prepares the graph and saves the
    // sticky lock and the subframes. Runs no mode yet.
    void Open();
    // Whether the pointing mount could slew or report its pointing at Open:
    // the window then polls it.
    bool NeedsTimer() const { return m_needsTimer; }
    bool CanSlew() const { return m_canSlew; }

    int Phase() const { return m_phase; }
    void SwitchPhase() { m_phase = m_phase == DRIFT_PHASE_ALTITUDE ? DRIFT_PHASE_AZIMUTH : DRIFT_PHASE_ALTITUDE; }
    int Mode() const { return m_mode; }
    void SetMode(DriftMode mode) { m_mode = mode; }
    bool Drifting() const { return m_drifting; }
    bool DecGuidingPaused() const { return m_decPausedMount != nullptr; }
    bool Slewing() const { return m_slewing; }
    bool Closed() const { return m_closed; }

    // Runs the mode state machine once; after Close it does nothing.
    void UpdateModeState();
    // The slew place of the phase; a failed coordinates query ends it quietly.
    void Slew(double meridianOffsetDeg, double declinationDeg);
    void SaveCoordinates(double meridianOffsetDeg, double declinationDeg);
    // The poll of the pointing mount; after Close it does nothing.
    void Tick();
    void UpdateScopeCoordinates();
    // Gives back what Open took; later updates and ticks do nothing.
    void Close();

private:
    void EnableSlew(bool enable);
    void RunDrift(wxString* message);
    void RunAdjust();
    void RunIdle(const wxString& message);
    void RestoreSubframes();

    DriftToolHost& m_host;
    int m_phase = DRIFT_PHASE_AZIMUTH;
    DriftMode m_mode = MODE_IDLE;
    bool m_drifting = false;
    // The mount whose Dec guiding this session paused; null when none is.
    Mount* m_decPausedMount = nullptr;
    bool m_trendLinesShown = false;
    bool m_savedSticky = false;
    bool m_savedSubframes = false;
    int m_savedAxisMode = 0;
    int m_savedLength = 0;
    int m_savedHeight = 0;
    bool m_canSlew = false;
    bool m_needsTimer = false;
    bool m_slewing = false;
    bool m_closed = false;
    GuidePoint m_site;  // x latitude, y longitude, degrees
};
