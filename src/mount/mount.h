// The abstract guide output: every device that moves the star on the guide
// camera (telescope mounts, the adaptive-optics unit) sits behind Mount. A
// mount holds its connection state, the calibration in force, the two
// per-axis guide algorithms, the camera-to-mount transform and the count of
// moves queued for it.
//
// Threads: moves (Move, MoveOffset, CalibrationMove) run on a worker thread
// when HasNonGuiMove is true, else on the GUI thread; everything else runs on
// the GUI thread. The mount's algorithm lock serialises the guide
// algorithms' Result with the GUI thread's resets, setters and replacements.
#pragma once

#include <atomic>
#include <mutex>
#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include "core/calibration_data.h"
#include "core/configdialog.h"
#include "core/messageboxproxy.h"
#include "core/point.h"
#include "guiding/guide_algorithm.h"
#include "mount/guide_direction.h"
#include "mount/guide_step_info.h"

class GraphControlPane;
class wxCheckBox;
class wxChoice;
class wxCommandEvent;

class Mount : public wxMessageBoxProxy {
public:
    enum MOVE_RESULT {
        MOVE_SUCCEEDED = 0,
        MOVE_FAILED = 1,               // guiding goes on
        MOVE_FAILED_STOP_GUIDING = 2,  // guiding must stop
    };

    // The part of a mount's settings page that every family shares: guide
    // output, clearing the calibration and the per-axis algorithm choice with
    // the chosen algorithm's own pane.
    class MountConfigDialogPane : public wxEvtHandler, public ConfigDialogPane {
    public:
        MountConfigDialogPane(wxWindow* pParent, const wxString& heading, Mount* pMount);
        ~MountConfigDialogPane() override;

        void LoadSettings() override;
        void StoreSettings() override;
        void UpdateLayout() override;

    protected:
        Mount* m_pMount;

    private:
        void OnXAlgorithmSelected(wxCommandEvent& evt);
        void OnYAlgorithmSelected(wxCommandEvent& evt);
        // Builds the pane of an axis again when the mount's algorithm object
        // is not the one the pane edits (it was replaced), in the same place.
        void SyncAlgorithmPane(GuideAxis axis, bool load);
        void Relayout();
        static ConfigDialogPane* MakeAlgorithmPane(GuideAlgorithm* pAlgorithm, wxWindow* pParent);
        wxChoice* MakeAlgorithmChoice();

        wxCheckBox* m_pClearCalibration;
        wxCheckBox* m_pEnableGuide;
        wxChoice* m_pXGuideAlgorithmChoice;
        wxChoice* m_pYGuideAlgorithmChoice;
        int m_initialXGuideAlgorithmSelection = 0;
        int m_initialYGuideAlgorithmSelection = 0;
        ConfigDialogPane* m_pXGuideAlgorithmConfigDialogPane = nullptr;
        ConfigDialogPane* m_pYGuideAlgorithmConfigDialogPane = nullptr;
        // The replacement counts of the algorithms the panes edit.
        unsigned m_xPaneGeneration = 0;
        unsigned m_yPaneGeneration = 0;
    };

    Mount();
    virtual ~Mount();
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;

    // Algorithm selection. An invalid kind leaves the identity in place and
    // stores the fallback kind (callers pass -1).
    virtual int XAlgorithmKind() const;
    virtual void SetXAlgorithm(int kind, int fallbackKind = GUIDE_ALGORITHM_NONE);
    virtual int YAlgorithmKind() const;
    virtual void SetYAlgorithm(int kind, int fallbackKind = GUIDE_ALGORITHM_NONE);

    // One axis move of amount milliseconds (or steps); the driver fills the outcome.
    virtual MOVE_RESULT Move(GUIDE_DIRECTION direction, int amount, bool normalMove, MoveOutcome* pOutcome) = 0;
    // Moves by a camera-frame offset; a normal move goes through the guide algorithms.
    virtual MOVE_RESULT MoveOffset(const GuidePoint& cameraVector, bool normalMove);
    // The mount's own control strip under the history graph, or null.
    virtual GraphControlPane* CreateGraphControlPane(wxWindow* pParent, const wxString& label);
    virtual MOVE_RESULT CalibrationMove(GUIDE_DIRECTION direction, int amount) = 0;
    virtual int CalibrationMoveAmount() = 0;
    virtual int CalibrationDistance() = 0;  // pixels
    virtual bool BeginCalibration(const GuidePoint& currentLocation) = 0;
    virtual bool UpdateCalibrationstate(const GuidePoint& currentLocation) = 0;
    virtual bool GuidingCeases() = 0;
    virtual ConfigDialogPane* CreateConfigPane(wxWindow* pParent) = 0;
    // Profile section of the family: "scope" or "stepguider".
    virtual wxString ConfigPrefix() const = 0;

    virtual bool IsBusy() const;
    // Moves queued and not yet completed; at most 2.
    virtual void AddPendingRequest();
    virtual void RemovePendingRequest();
    virtual bool HasNonGuiMove() const;
    virtual bool NeedsPrimaryThread() const;
    virtual bool OffersSetupDialog() const;
    virtual void ShowSetupDialog();
    virtual wxString DeviceName() const;
    virtual bool IsAoDevice() const;
    virtual wxPoint AoPosition() const;
    virtual wxPoint AoMaxPosition() const;
    // The direction's name in the words of the event protocol ("North",
    // "South", "East", "West"; never translated). A unit with other names
    // overrides this one.
    virtual wxString DirectionWord(int direction) const;
    // The same name translated, for the window and the logs.
    virtual wxString DirectionName(int direction) const;
    virtual wxString DirectionLetter(int direction) const;
    virtual bool IsCalibrated() const;
    virtual void ClearCalibration();
    virtual void SetCalibration(const CalibrationData& cal);
    virtual void StoreCalibrationDetails(const CalibrationDetailRecord& rec, double xAngle, double yAngle);
    virtual bool IsConnected() const;
    virtual bool Connect();
    virtual bool Disconnect();
    virtual void ResetAlgorithmHistory();
    virtual double GetDeclination();  // radians
    virtual bool GetGuideRates(double* pRaRate, double* pDecRate);
    virtual bool GetCoordinates(double* ra, double* dec, double* siderealTime);
    virtual bool GetSiteLocation(double* latitude, double* longitude);
    virtual bool CanSlew();
    virtual bool SlewToCoordinates(double ra, double dec);
    virtual bool CanDetectSlewing();
    virtual bool Slewing();
    virtual PierSide SideOfPier();
    virtual bool ReportsPointing();
    virtual bool CanPulseGuide();
    virtual wxString SettingsSummary() const;
    virtual wxString CalibrationSettingsSummary() const;
    virtual bool CalFlipRequiresDecFlip();
    virtual void PauseDecGuiding();
    virtual void ResumeDecGuiding();
    virtual bool DecGuidingOff() const;

    // Creates the algorithm of a kind 0..4; any other kind makes the identity
    // and returns true.
    static bool MakeGuideAlgorithm(int kind, Mount* pMount, GuideAxis axis, GuideAlgorithm** ppAlgorithm);
    static int AlgorithmKindOf(const GuideAlgorithm* pAlgorithm);
    // "East", "West" or "Unknown".
    static wxString PierSideText(PierSide side);

    void EnableGuideOutput(bool enable) { m_guidingEnabled = enable; }
    bool GuideOutputEnabled() const { return m_guidingEnabled; }

    double GetXAngle() const;  // radians
    double GetYAngle() const;  // radians, not normalised
    double GetXRate() const;   // pixels per millisecond (or per step), declination-compensated
    double GetYRate() const;
    double CalibrationDeclination() const;
    bool DecCompensationActive() const;

    // The algorithms' control strips, labelled "RA:" and "DEC:", or null.
    GraphControlPane* CreateRaGraphPane(wxWindow* pParent);
    GraphControlPane* CreateDecGraphPane(wxWindow* pParent);

    // Calibration store.
    bool FlipCalibration();
    void AdjustCalibrationForScopePointing();
    // True when a calibration is stored; otherwise sets the declination to 999.0.
    bool ReadLastCalibration(CalibrationData* pCal) const;
    void ReadCalibrationDetails(CalibrationDetailRecord* pRec) const;

    // Transforms between camera and mount axes; true on error.
    bool CameraToMount(const GuidePoint& cameraVector, GuidePoint* pMountVector) const;
    bool MountToCamera(const GuidePoint& mountVector, GuidePoint* pCameraVector) const;

    // The algorithms in force (may be null). Hold AlgorithmLock while using
    // them off the GUI thread.
    GuideAlgorithm* GetXGuideAlgorithm() const { return m_pXGuideAlgorithm; }
    GuideAlgorithm* GetYGuideAlgorithm() const { return m_pYGuideAlgorithm; }
    std::recursive_mutex& AlgorithmLock() const { return m_algorithmLock; }
    // Counts the replacements of an axis's algorithm object.
    unsigned AlgorithmGeneration(GuideAxis axis) const { return m_algorithmGeneration[axis == GUIDE_X ? 0 : 1]; }

protected:
    // The profile group of the calibration: "/<prefix>/calibration/".
    wxString CalibrationGroup() const;
    // Fills what a calibration's details record takes from outside the
    // measurement: the guide rates given, the optics of the frame settings,
    // the orthogonality error of the two angles (radians) and the step counts.
    static void CompleteCalibrationDetails(CalibrationDetailRecord* pRec, double xAngle, double yAngle,
                                           double raGuideRate, double decGuideRate);
    // Ends the calibration: alert with the warning icon, guide-log line and
    // client event with the text, then raises the failure with the reason.
    // Call inside the failure handler of UpdateCalibrationstate.
    void CalibrationFailed(const char* text, const char* reason);
    // Counts a calibration frame: true when it has no star (the update then
    // measures and sends nothing). A passing cloud is sat out; a star that
    // stays away for 20 frames in a row ends the calibration through
    // CalibrationFailed. `who` names the update in the debug log.
    bool CalibrationFrameWithoutStar(const GuidePoint& currentLocation, const char* who);
    // A new calibration starts with no frame lost.
    void ResetCalibrationLostFrames() { m_calibrationLostFrames = 0; }

    bool m_connected = false;
    std::atomic<int> m_requestCount{0};
    bool m_calibrated = false;
    CalibrationData m_cal;
    double m_xRate = 1.0;
    double m_yAngleError = 0.0;
    double m_currentDeclination = 0.0;
    bool m_guidingEnabled = true;
    GuideAlgorithm* m_pXGuideAlgorithm = nullptr;
    GuideAlgorithm* m_pYGuideAlgorithm = nullptr;
    wxString m_Name;

private:
    void SetAlgorithm(GuideAxis axis, int kind, int fallbackKind);
    void HandGuideStepToDisplays(const GuideStepInfo& step);

    mutable std::recursive_mutex m_algorithmLock;
    unsigned m_algorithmGeneration[2] = {0, 0};
    int m_calibrationLostFrames = 0;  // consecutive calibration frames without the star
};

extern Mount* pMount;
extern Mount* pSecondaryMount;
extern Mount* pPointingMount;
