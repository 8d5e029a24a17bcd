// The telescope mounts that are moved by timed guide pulses: ASCOM
// telescopes, the ST-4 port of a camera or adaptive-optics unit, and the USB
// and parallel-port guide adapters. Scope holds what they share: the
// calibration step and the longest RA and Dec pulse, the Dec guide mode, the
// meridian-flip, orthogonality and slew-stop options, the calibration state
// machine with its sanity check, the pulse limiting of guide moves and the
// two settings panes. A driver supplies the connection and SendGuidePulse.
//
// Threads: Move and CalibrationMove run on a worker thread (or the GUI
// thread for a driver without non-GUI moves); everything else on the GUI
// thread.
#pragma once

#include <atomic>
#include <wx/arrstr.h>

#include "core/graph_control_pane.h"
#include "core/calibration_data.h"
#include "core/point.h"
#include "mount/mount.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxSpinCtrl;
class wxSpinEvent;

// Which Dec guide pulses are sent; the value is the index of the panes' choice.
enum DEC_MODE {
    DEC_MODE_OFF = 0,    // no Dec guide pulses; calibration measures RA only
    DEC_MODE_AUTO = 1,   // north and south
    DEC_MODE_NORTH = 2,  // north only
    DEC_MODE_SOUTH = 3,  // south only
};

// The states of a scope calibration, in the order a run passes them.
enum ScopeCalState {
    CAL_NOT_STARTED = 0,
    GO_WEST,
    GO_EAST,
    CLEAR_BACKLASH,
    GO_NORTH,
    GO_SOUTH,
    CALIBRATION_STATE_NUDGE_SOUTH,
    CALIBRATION_COMPLETE,
};

// The first problem the sanity check found in a new calibration.
enum CalibrationIssue {
    CI_NONE = 0,
    CI_STEPS,
    CI_ANGLE,
    CI_RATES,
    CI_DIFFERENT,
};

class Scope : public Mount {
public:
    // The mount page of the advanced settings dialog.
    class ScopeConfigDialogPane : public MountConfigDialogPane {
    public:
        ScopeConfigDialogPane(wxWindow* pParent, Scope* pScope);
        void LoadSettings() override;
        void StoreSettings() override;
        void OnCalcCalibrationStep(wxCommandEvent& evt);

        // The controls, for the tests.
        wxSpinCtrl* CalibrationStepCtrl() const { return m_pCalibrationDuration; }
        wxSpinCtrl* MaxRaDurationCtrl() const { return m_pMaxRaDuration; }
        wxSpinCtrl* MaxDecDurationCtrl() const { return m_pMaxDecDuration; }
        wxChoice* DecModeCtrl() const { return m_pDecMode; }
        wxCheckBox* StopGuidingCtrl() const { return m_pStopGuidingWhenSlewing; }
        wxButton* CalculateButton() const { return m_pCalcButton; }

    private:
        Scope* m_pScope;
        wxSpinCtrl* m_pCalibrationDuration;
        wxSpinCtrl* m_pMaxRaDuration;
        wxSpinCtrl* m_pMaxDecDuration;
        wxChoice* m_pDecMode;
        wxCheckBox* m_pNeedFlipDec;
        wxCheckBox* m_pStopGuidingWhenSlewing;  // null when the mount cannot detect slewing
        wxCheckBox* m_pAssumeOrthogonal;
        wxButton* m_pCalcButton;
    };

    // The strip under the history graph: the longest RA and Dec pulse and the
    // Dec guide mode, each taking effect at once.
    class ScopeGraphControlPane : public GraphControlPane {
    public:
        ScopeGraphControlPane(wxWindow* pParent, Scope* pScope, const wxString& label);
        ~ScopeGraphControlPane() override;

        // The controls, for the tests.
        wxSpinCtrl* MaxRaDurationCtrl() const { return m_pMaxRaDuration; }
        wxSpinCtrl* MaxDecDurationCtrl() const { return m_pMaxDecDuration; }
        wxChoice* DecModeCtrl() const { return m_pDecMode; }

    private:
        void OnMaxRaDurationSpin(wxSpinEvent& evt);
        void OnMaxDecDurationSpin(wxSpinEvent& evt);
        void OnDecModeChoice(wxCommandEvent& evt);

        Scope* m_pScope;  // null once the mount is gone
        wxSpinCtrl* m_pMaxRaDuration;
        wxSpinCtrl* m_pMaxDecDuration;
        wxChoice* m_pDecMode;

        friend class Scope;
    };

    Scope();
    ~Scope() override;

    MOVE_RESULT Move(GUIDE_DIRECTION direction, int duration, bool normalMove, MoveOutcome* pOutcome) override;
    GraphControlPane* CreateGraphControlPane(wxWindow* pParent, const wxString& label) override;
    MOVE_RESULT CalibrationMove(GUIDE_DIRECTION direction, int duration) override;
    int CalibrationMoveAmount() override;
    int CalibrationDistance() override;
    bool BeginCalibration(const GuidePoint& currentLocation) override;
    bool UpdateCalibrationstate(const GuidePoint& currentLocation) override;
    bool GuidingCeases() override;
    ConfigDialogPane* CreateConfigPane(wxWindow* pParent) override;
    wxString ConfigPrefix() const override;
    bool IsCalibrated() const override;
    void ClearCalibration() override;
    void SetCalibration(const CalibrationData& cal) override;
    void StoreCalibrationDetails(const CalibrationDetailRecord& rec, double xAngle, double yAngle) override;
    wxString SettingsSummary() const override;
    wxString CalibrationSettingsSummary() const override;
    bool CalFlipRequiresDecFlip() override;
    void PauseDecGuiding() override;
    void ResumeDecGuiding() override;
    bool DecGuidingOff() const override;

    virtual int GetCalibrationDuration() const;
    // Setters of the validated settings: an invalid value stores the key's
    // default and returns true; either way the profile is written.
    virtual bool SetCalibrationDuration(int ms);
    virtual int GetMaxDecDuration() const;
    virtual bool SetMaxDecDuration(int ms);
    virtual int GetMaxRaDuration() const;
    // Stored truncated to whole milliseconds.
    virtual bool SetMaxRaDuration(double ms);
    virtual DEC_MODE GetDecGuideMode() const;
    // While Dec guiding is paused, the mode is stored and kept for the resume.
    virtual bool SetDecGuideMode(int mode);
    // The user's mode: the one in force, or the one to resume with while Dec
    // guiding is paused.
    DEC_MODE ChosenDecGuideMode() const;
    virtual bool NeedsCameraConnected() const;
    virtual bool NeedsAoConnected() const;
    // Sends one pulse and returns when it has been sent.
    virtual MOVE_RESULT SendGuidePulse(GUIDE_DIRECTION direction, int durationMs) = 0;

    void SetCalFlipRequiresDecFlip(bool val);
    void SetAssumeOrthogonal(bool val);
    bool AssumeOrthogonal() const { return m_assumeOrthogonal; }
    bool StopsGuidingWhenSlewing() const { return m_stopGuidingWhenSlewing; }
    void SetStopGuidingWhenSlewing(bool enable);

    ScopeCalState CalibrationState() const { return m_calibrationState; }
    CalibrationIssue LastCalibrationIssue() const { return m_lastCalibrationIssue; }

    // The mount choices of the equipment dialog, sorted without regard to case.
    static wxArrayString MountChoiceList();
    // "None" first, then the ASCOM telescopes.
    static wxArrayString AuxMountChoiceList();
    // The text of a Dec guide mode, as the panes show it.
    static wxString DecModeText(int mode);

    // Limit alerts (axis 0 RA, 1 Dec).
    static void AlertLimitReached(int axis);
    static wxString LimitWarningKey(int axis);
    static void SuppressLimitReachedWarning(long axis);
    // Forgets when the last limit alert was shown. For tests.
    static void ResetLimitAlertTime();

    // Calibration sanity check.
    void SanityCheckCalibration(const CalibrationData& prev, const CalibrationDetailRecord& prevDetails);
    void ShowCalibrationSanityDialog();
    // The alert button's callback: opens the sanity window of the mount whose
    // serial number it is given, only while that mount is still the telescope
    // mount in use.
    static void OpenSanityDialogCallback(long serial);
    static void EnableCalibrationAlert(CalibrationIssue issue, bool enable);
    static wxString CalibrationWarningKey(CalibrationIssue issue);
    // The telescope mount in use: pSecondaryMount behind an AO unit, else
    // pMount, when it is a Scope; null otherwise.
    static Scope* CurrentTelescope();
    long Serial() const { return m_serial; }

protected:
    // The calibration leg length in pixels, from the camera's frame height.
    double RawCalibrationDistance() const;

private:
    // The recentring plan after a leg measured at rate with the axis's maximum.
    void PlanRecenter(double rate, int maxDuration);
    static const char* CalStateName(ScopeCalState state);

    // Read by moves on a worker while the panes change them on the GUI thread.
    int m_calibrationDuration = 0;
    std::atomic<int> m_maxDecDuration{0};
    std::atomic<int> m_maxRaDuration{0};
    std::atomic<DEC_MODE> m_decGuideMode{DEC_MODE_AUTO};
    DEC_MODE m_saveDecGuideMode = DEC_MODE_AUTO;
    bool m_decGuidingPaused = false;  // between PauseDecGuiding and ResumeDecGuiding

    GUIDE_DIRECTION m_raLimitReachedDirection = NO_DIRECTION;
    int m_raLimitReachedCount = 0;
    GUIDE_DIRECTION m_decLimitReachedDirection = NO_DIRECTION;
    int m_decLimitReachedCount = 0;

    int m_calibrationSteps = 0;
    int m_recenterRemaining = 0;
    int m_recenterDuration = 0;
    GuidePoint m_calibrationStartingLocation;
    GuidePoint m_calibrationInitialLocation;
    GuidePoint m_southStartingLocation;
    GuidePoint m_lastLocation;
    double m_southDecDistance = 0.0;
    CalibrationData m_calibration;
    CalibrationDetailRecord m_calibrationDetails;

    bool m_assumeOrthogonal = false;
    bool m_calFlipRequiresDecFlip = false;
    bool m_stopGuidingWhenSlewing = false;

    CalibrationData m_prevCalibration;
    CalibrationDetailRecord m_prevCalibrationDetails;
    CalibrationIssue m_lastCalibrationIssue = CI_NONE;
    ScopeCalState m_calibrationState = CAL_NOT_STARTED;
    ScopeGraphControlPane* m_graphControlPane = nullptr;

    long m_serial;  // unique in the run; names the mount in alert callbacks
};

// A new mount for a choice of MountChoiceList or AuxMountChoiceList, owned by
// the caller; null for "None", an empty or unknown choice.
Scope* ScopeFactory(const wxString& choice);
