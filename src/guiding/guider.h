// The guide-image window and the core of guiding: the newest frame, the guide
// star and the lock position, the guider state machine and the per-frame step
// that finds the star again, drives calibration and schedules the guide move
// that brings the star back to the lock position. The single-star guider
// implements the abstract star operations; the window's painting is kept
// apart from this logic.
//
// Everything runs on the GUI thread, except AvgDistance, which a mount's
// move code reads from a worker.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>
#include <wx/bitmap.h>
#include <wx/gdicmn.h>
#include <wx/window.h>

#include "core/configdialog.h"
#include "core/pause_type.h"
#include "core/point.h"
#include "guiding/drift_point.h"
#include "guiding/guider_display.h"
#include "guiding/guider_image_log.h"
#include "guiding/lock_shift_record.h"
#include "guiding/star.h"
#include "guiding/star_lost_info.h"

class DefectMap;
class Mount;
class usImage;
class wxDC;
class wxMemoryDC;
class wxCheckBox;
class wxImage;

enum GUIDER_STATE {
    STATE_NONE = 0,
    STATE_LOOKING,
    STATE_SELECTED,
    STATE_CAL_PRIMARY,
    STATE_CAL_SECONDARY,
    STATE_CALIBRATED,
    STATE_GUIDING_ACTIVE,
    STATE_STOP,  // a request to SetState, never stored
};

// The state as reported to clients.
enum EXPOSED_STATE {
    EXPOSED_STOPPED = 0,
    EXPOSED_SELECTED = 1,
    EXPOSED_CALIBRATING = 2,
    EXPOSED_GUIDING = 3,
    EXPOSED_LOST_LOCK = 4,
    EXPOSED_PAUSED = 100,
    EXPOSED_LOOPING = 101,
};

// The guide-window size: the main window's initial guide-pane size, rewritten
// by the guider at every paint.
extern int gGuideWindowWidth;
extern int gGuideWindowHeight;

class Guider : public wxWindow {
public:
    class GuiderConfigDialogPane : public ConfigDialogPane {
    public:
        GuiderConfigDialogPane(wxWindow* pParent, Guider* pGuider);
        void LoadSettings() override;
        void StoreSettings() override;

    private:
        Guider* m_pGuider;
        wxCheckBox* m_pScaleImage;
        wxCheckBox* m_pEnableFastRecenter;
    };

    explicit Guider(wxWindow* parent);
    ~Guider() override;

    virtual ConfigDialogPane* CreateConfigPane(wxWindow* pParent) = 0;
    virtual void ClearLockPosition();
    virtual void ApplyProfileSettings();
    virtual bool IsLockPosAllowed(const GuidePoint& pt) = 0;
    virtual void ClearCurrentPosition(bool fullReset) = 0;
    virtual bool UpdateCurrentPosition(const usImage* pImage, StarLostInfo* info) = 0;
    virtual bool SetCurrentPosition(const usImage* pImage, const GuidePoint& position) = 0;
    virtual void PaintWindow(wxPaintEvent& evt) = 0;
    virtual bool HasLockedStar() const = 0;
    virtual bool AutoSelect() = 0;
    virtual const GuidePoint& CurrentPosition() const = 0;
    virtual wxRect SubframeRect() const = 0;
    virtual int SearchRegionSize() const = 0;
    virtual double CurrentStarMass() const = 0;
    virtual double CurrentStarSNR() const = 0;
    virtual Star::FindResult CurrentStarFindResult() const = 0;
    // The displayed image; black at the guide-window size before the first frame.
    virtual const wxImage* ScaledDisplayImage() const { return m_displayImage; }
    virtual double DisplayScale() const { return m_displayScale; }
    virtual wxString SettingsSummary() const { return wxEmptyString; }

    // ---- state machine
    void SetState(GUIDER_STATE newState);
    GUIDER_STATE CurrentState() const { return m_state; }
    bool IsGuidingState() const { return m_state == STATE_GUIDING_ACTIVE; }
    bool InCalibrationOrGuiding() const { return m_state >= STATE_CAL_PRIMARY && m_state <= STATE_GUIDING_ACTIVE; }
    // The state reported to clients, of the main window's guider.
    static EXPOSED_STATE ExposedStateCode();
    // The same for a given guider; null gives EXPOSED_STOPPED.
    static EXPOSED_STATE ExposedStateCode(const Guider* pGuider);
    void ResetState(bool fullReset);
    void BeginGuidingSequence() { SetState(STATE_CAL_PRIMARY); }
    void EndGuiding();
    // The per-frame step; takes ownership of a non-null frame.
    void UpdateGuideState(usImage* pImage, bool stopping);

    // ---- pause and distance
    PauseType SetPaused(PauseType pause);
    bool PausedFlag() const { return m_pauseType != PAUSE_NONE; }
    PauseType GetPauseType() const { return m_pauseType; }
    void UpdateAvgDistance(double distance);
    // Pixels; 100 when never updated or not for more than 20 s. Any thread.
    double AvgDistance() const;

    // ---- frame
    const usImage* LatestImage() const { return m_pCurrentImage; }
    bool SaveImageToFile(const wxString& fileName);
    void RequestFullFrames();
    bool FullFramesRequested() const { return m_forceFullFrames; }
    // Shows the frame (the display itself is the window's paint).
    virtual void UpdateImageDisplay(const usImage* pImage = nullptr);

    // ---- display (guider_window_paint.cpp)
    // A mode outside 0 ... 4 fails with "invalid overlayMode" and shows none.
    bool ChooseOverlay(int mode);
    int GetOverlayMode() const { return m_overlayMode; }
    // The defect map drawn over the image (not owned), or null.
    void SetDefectMapOverlay(const DefectMap* pDefectMap);
    // Frame pixels; a radius of 0 removes the circle. No repaint.
    void SetPolarAlignCircle(const GuidePoint& centre, double radius);
    void SetPolarAlignCircleCorrection(double correction) { m_polarCircleCorrection = correction; }
    double PolarAlignCircleCorrection() const { return m_polarCircleCorrection; }
    double PolarAlignCircleRadius() const { return m_polarCircleRadius; }
    const GuidePoint& PolarAlignCircleCentre() const { return m_polarCircleCentre; }
    // Draws the frame and what belongs to it; the shown bitmap stays selected
    // in memDC. False (no error).
    bool PaintHelper(wxDC& dc, wxMemoryDC& memDC);
    StarImageLog& StarImages() { return m_starImageLog; }

    // ---- settings
    bool ScaleImageEnabled() const { return m_scaleImage; }
    bool SetScaleImage(bool enable);
    bool FastRecenterEnabled() const { return m_fastRecenter; }
    void EnableFastRecenter(bool enable);

    // ---- lock position
    const GuidePoint& GetLockPosition() const { return m_lockPosition; }
    bool SetLockPosition(const GuidePoint& position);
    bool SelectStarAndLock(const GuidePoint& position);
    // 0 moved, 1 the new position is not allowed (nothing changed), 2 failure.
    int OffsetLockPosition(const GuidePoint& mountDelta);
    bool GetStickyLock() const { return m_stickyLockPosition; }
    void SetStickyLock(bool sticky) { m_stickyLockPosition = sticky; }
    const LockShiftRecord& LockShiftParams() const { return m_lockShift; }
    bool LockShiftEnabled() const { return m_lockShift.enabled; }
    void EnableLockPosShift(bool enable);
    void SetLockPosShiftRate(const GuidePoint& rate, LockShiftUnits units, bool isMountCoords);
    void UpdateLockPosShiftCameraCoords();
    bool ShiftLockPos();
    // The lock position's drift, camera pixels per second (invalid: none).
    const GuidePoint& LockDriftRate() const { return m_lockPosition.DriftRate(); }

    // ---- bookmarks
    void AddOrRemoveBookmark(const GuidePoint& pos);
    void AddLockPosBookmark() { AddBookmark(m_lockPosition); }
    void AddStarPosBookmark() { AddBookmark(CurrentPosition()); }
    void ClearAllBookmarks();
    bool BookmarksShown() const { return m_showBookmarks; }
    void ShowBookmarks(bool show);
    void ToggleShowBookmarks() { ShowBookmarks(!m_showBookmarks); }
    const std::vector<wxRealPoint>& Bookmarks() const { return m_bookmarks; }

    // The fast recentering after a dither, mount-axis pixels (for tests and display).
    const GuidePoint& DitherRecenterRemaining() const { return m_ditherRecenterRemaining; }

protected:
    void OnClose(wxCloseEvent& evt);
    void OnErase(wxEraseEvent& evt);
    void OnPaint(wxPaintEvent& evt) { PaintWindow(evt); }

    double m_displayScale = 1.0;
    wxImage* m_displayImage = nullptr;     // owned, never null once constructed
    wxImage* m_rawDisplayImage = nullptr;  // owned scratch of the display conversion
    wxBitmap m_shownBitmap;
    int m_overlayMode = OVERLAY_NONE;
    const DefectMap* m_defectOverlay = nullptr;
    double m_polarCircleRadius = 0.0;
    double m_polarCircleCorrection = 1.0;
    GuidePoint m_polarCircleCentre;
    StarImageLog m_starImageLog;
    usImage* m_pCurrentImage;  // never null

private:
    // One step of the per-frame update after the frame was taken; raises
    // VezError for its failures and expected exits.
    void UpdateGuideStateSteps(bool stopping, wxString* statusText);
    void HandleLostStar(StarLostInfo* info);
    // The states from STATE_CAL_PRIMARY on; true when the step ends there.
    bool AdvanceCalibration(wxString* statusText);
    // The mount a calibration state feeds this frame, or null (none, or it
    // is still busy with its last pulse).
    Mount* CalibratingMount() const;
    // Hands the mount the star's position (invalid: the star was lost); a
    // failed calibration drops the guider to looking and raises the failure.
    void FeedCalibration(Mount* mount, const GuidePoint& position, wxString* statusText);
    void MoveForFrame();
    void DitherRecenterStep();
    // The state the transition to newState ends in, before storing.
    GUIDER_STATE EnterState(GUIDER_STATE requested);
    void AddBookmark(const GuidePoint& pos);
    // The index of the first bookmark within 6 pixels, or -1.
    int FindBookmark(const GuidePoint& pos) const;
    void FlashLostStar();

    PauseType m_pauseType = PAUSE_NONE;
    DriftPoint m_lockPosition;
    GuidePoint m_ditherRecenterStep;
    int m_ditherRecenterDirX = 1;
    int m_ditherRecenterDirY = 1;
    GuidePoint m_ditherRecenterRemaining;
    std::atomic<int64_t> m_avgDistanceTime{0};  // wall-clock seconds of the last update, 0 never
    std::atomic<double> m_avgDistance{0.0};
    bool m_avgDistanceReset = false;
    GUIDER_STATE m_state = STATE_NONE;
    bool m_scaleImage = false;
    bool m_stickyLockPosition = false;
    bool m_fastRecenter = false;
    LockShiftRecord m_lockShift;
    bool m_forceFullFrames = false;
    bool m_showBookmarks = true;
    std::vector<wxRealPoint> m_bookmarks;
    // The mount was still busy with the previous frame's move: no move now.
    bool m_mountBusy = false;

    wxDECLARE_EVENT_TABLE();
};
