// What the main window's dither and the guide, dither and settle controller
// read and drive in the guider. The main window hands them an adapter over
// its guider; tests hand them a fake. GUI thread only.
#pragma once

class GuidePoint;

class GuiderControl {
public:
    // The guider's states, in the guider's own numbering.
    enum State {
        STATE_NONE = 0,
        STATE_LOOKING = 1,
        STATE_SELECTED = 2,
        STATE_CAL_PRIMARY = 3,
        STATE_CAL_SECONDARY = 4,
        STATE_CALIBRATED = 5,
        STATE_GUIDING_ACTIVE = 6,
    };

    virtual ~GuiderControl() = default;

    virtual int CurrentState() = 0;
    // From calibrating the primary mount through guiding.
    virtual bool InCalibrationOrGuiding() {
        int s = CurrentState();
        return s >= STATE_CAL_PRIMARY && s <= STATE_GUIDING_ACTIVE;
    }
    virtual bool IsGuidingState() { return CurrentState() == STATE_GUIDING_ACTIVE; }
    // The last search found the star.
    virtual bool HasLockedStar() = 0;
    // The smoothed distance of the star from the lock position, pixels.
    virtual double AvgDistance() = 0;
    // Selects the best star of the current frame; true on failure.
    virtual bool AutoSelect() = 0;
    virtual void ResetState(bool fullReset) = 0;
    virtual void RequestFullFrames() = 0;
    virtual bool GetStickyLock() = 0;
    virtual void SetStickyLock(bool sticky) = 0;
    // Moves the lock position by a shift in mount axes (RA, Dec pixels):
    // 0 moved, 1 the new position was rejected, 2 an error.
    virtual int OffsetLockPosition(const GuidePoint& mountDelta) = 0;
};
