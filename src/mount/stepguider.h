// The adaptive-optics unit seen as a mount: a tip-tilt element moved in whole
// steps along two axes within a limited travel around its centre. When a unit
// is in use it is the primary mount and the telescope mount is the secondary
// one; the unit makes the small fast corrections and, when its smoothed
// position wanders too far from the centre, bumps the telescope mount so that
// it can travel back. StepGuider holds the settings, the travel limits and
// the position counters, the bump logic, the calibration state machine and
// the "AO Settings" pane; a driver supplies Step and StepLimit.
//
// Directions are GUIDE_DIRECTION values read as AO directions (UP, DOWN,
// RIGHT, LEFT); positions are steps from the centre, x positive to the
// right, y positive upwards.
//
// Threads: everything runs on the GUI thread (HasNonGuiMove stays false, so
// the worker hands the unit's moves to the GUI thread).
#pragma once

#include <cstdint>
#include <wx/arrstr.h>

#include "core/calibration_data.h"
#include "core/point.h"
#include "mount/mount.h"
#include "mount/onboard_st4.h"

class wxSpinCtrl;
class wxSpinCtrlDouble;

class StepGuider : public Mount, public OnboardST4 {
public:
    // The states of an AO calibration, in the order a run passes them.
    enum AoCalState {
        CAL_NOT_STARTED = 0,
        INIT_CALIBRATION,           // moving down and right to the corner
        AVERAGE_STARTING_LOCATION,  // averaging the star at the corner
        GO_LEFT,                    // one iteration left per frame
        AVERAGE_CENTER_LOCATION,    // averaging after the left travel
        GO_UP,                      // one iteration up per frame
        AVERAGE_ENDING_LOCATION,    // averaging after the up travel
        RECENTER,                   // stepping back towards the centre
        COMPLETE,                   // result stored
    };

    // The unit's page of the advanced settings dialog.
    class StepGuiderConfigDialogPane : public MountConfigDialogPane {
    public:
        StepGuiderConfigDialogPane(wxWindow* pParent, StepGuider* pStepGuider);
        void LoadSettings() override;
        void StoreSettings() override;

        // The controls, for the tests.
        wxSpinCtrl* CalibrationStepsCtrl() const { return m_pCalibrationStepsPerIteration; }
        wxSpinCtrl* SamplesToAverageCtrl() const { return m_pSamplesToAverage; }
        wxSpinCtrl* BumpPercentageCtrl() const { return m_pBumpPercentage; }
        wxSpinCtrlDouble* BumpStepCtrl() const { return m_pBumpMaxStepsPerCycle; }

    private:
        StepGuider* m_pStepGuider;
        wxSpinCtrl* m_pCalibrationStepsPerIteration;
        wxSpinCtrl* m_pSamplesToAverage;
        wxSpinCtrl* m_pBumpPercentage;
        wxSpinCtrlDouble* m_pBumpMaxStepsPerCycle;
    };

    // The settings' defaults.
    static constexpr int kDefaultSamplesToAverage = 3;
    static constexpr int kDefaultBumpPercentage = 80;
    static constexpr double kDefaultBumpMaxStepsPerCycle = 1.0;
    static constexpr int kDefaultCalibrationStepsPerIteration = 4;

    StepGuider();
    ~StepGuider() override;

    // The AO choices offered to the user: "None", "sxAO", "Simulator".
    static wxArrayString AoChoiceList();

    virtual int GetSamplesToAverage() const;
    // Setters of the validated settings: a value of 0 or less stores the
    // default and returns true; either way the profile is written.
    virtual bool SetSamplesToAverage(int samplesToAverage);
    virtual int GetBumpPercentage() const;
    // With updateGraph the bump thresholds are computed again and the AO
    // position graph gets the new limits.
    virtual bool SetBumpPercentage(int bumpPercentage, bool updateGraph = false);
    virtual double GetBumpMaxStepsPerCycle() const;
    virtual bool SetBumpMaxStepsPerCycle(double bumpStepsPerCycle);
    virtual int GetCalibrationStepsPerIteration() const;
    virtual bool SetCalibrationStepsPerIteration(int calibrationStepsPerIteration);

    // Lets the user choose how the unit is reached; the base does nothing.
    virtual void ConfigureDevice();

    // Moves the unit; true on error.
    virtual bool Step(GUIDE_DIRECTION direction, int steps) = 0;
    // The largest position, in steps from the centre, in that direction.
    virtual int StepLimit(GUIDE_DIRECTION direction) const = 0;
    // Sets *atLimit when the unit stands on the last position Move lets it
    // reach; false (no error) unless a driver asks its unit and fails.
    virtual bool IsAtLimit(GUIDE_DIRECTION direction, bool* atLimit);
    bool WouldHitLimit(GUIDE_DIRECTION direction, int steps);
    virtual int CurrentPosition(GUIDE_DIRECTION direction) const;
    virtual bool MoveToCenter();

    MOVE_RESULT Move(GUIDE_DIRECTION direction, int steps, bool normalMove, MoveOutcome* pOutcome) override;
    MOVE_RESULT MoveOffset(const GuidePoint& cameraVector, bool normalMove) override;
    MOVE_RESULT CalibrationMove(GUIDE_DIRECTION direction, int steps) override;
    int CalibrationMoveAmount() override;
    int CalibrationDistance() override;
    bool BeginCalibration(const GuidePoint& currentLocation) override;
    bool UpdateCalibrationstate(const GuidePoint& currentLocation) override;
    bool GuidingCeases() override;
    ConfigDialogPane* CreateConfigPane(wxWindow* pParent) override;
    wxString ConfigPrefix() const override;
    bool IsAoDevice() const override;
    wxPoint AoPosition() const override;
    wxPoint AoMaxPosition() const override;
    wxString DirectionWord(int direction) const override;
    wxString DirectionName(int direction) const override;
    wxString DirectionLetter(int direction) const override;
    void ClearCalibration() override;
    void SetCalibration(const CalibrationData& cal) override;
    void StoreCalibrationDetails(const CalibrationDetailRecord& rec, double xAngle, double yAngle) override;
    // Called by a driver once its device is open (and centred); does not move the unit.
    bool Connect() override;
    // Called by a driver before it closes its device.
    bool Disconnect() override;
    wxString SettingsSummary() const override;
    wxString CalibrationSettingsSummary() const override;

    // Read-only views for the tests and the displays.
    AoCalState CalibrationState() const { return m_calibrationState; }
    bool BumpInProgress() const { return m_bumpInProgress; }
    double BumpStepWeight() const { return m_bumpStepWeight; }
    const GuidePoint& SmoothedPosition() const { return m_avgOffset; }

protected:
    // Both offsets 0; a driver calls this once it has centred its unit.
    void ResetPositionCounters();
    // The bump thresholds from the bump percentage and the left and up limits.
    void InitBumpPositions();

private:
    // Gives the AO position graph the travel limits and first thresholds.
    void SendGraphLimits();
    // The bump decision of a normal move: starts, grows, shrinks or ends a bump.
    void DecideBump();
    // Queues one bump increment on the secondary mount; raises on a failed transform.
    void QueueBumpIncrement();

    int m_samplesToAverage;
    int m_bumpPercentage;
    double m_bumpMaxStepsPerCycle;
    int m_xBumpPos1 = 0;
    int m_xBumpPos2 = 0;
    int m_yBumpPos1 = 0;
    int m_yBumpPos2 = 0;
    int m_bumpCenterTolerance = 0;
    int m_xOffset = 0;
    int m_yOffset = 0;
    GuidePoint m_avgOffset;
    bool m_bumpInProgress = false;
    bool m_bumpTimeoutAlertSent = false;
    int32_t m_bumpStartTime = 0;
    double m_bumpStepWeight = 1.0;
    int m_calibrationStepsPerIteration;
    int m_calibrationIterations = 0;
    GuidePoint m_calibrationStartingLocation;
    int m_calibrationAverageSamples = 0;
    GuidePoint m_calibrationAveragedLocation;
    CalibrationData m_calibration;
    CalibrationDetailRecord m_calibrationDetails;
    AoCalState m_calibrationState = CAL_NOT_STARTED;
};

// A new unit for the AO choice, or null ("None", an unknown or an empty
// choice, or a unit that could not be built). The caller owns it.
StepGuider* StepGuiderFactory(const wxString& choice);
