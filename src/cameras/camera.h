// The guide camera: the one interface of every camera driver, with what all
// drivers share: identity and capability flags, the per-profile camera
// settings, the dark frames and defect map applied to each captured frame,
// the uniform reaction to a failed capture and the settings summary. The rest
// of the system reaches the current camera through pCamera.
#pragma once

#include <map>
#include <mutex>
#include <wx/arrstr.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include "core/messageboxproxy.h"
#include "core/runinbg.h"
#include "mount/onboard_st4.h"

class usImage;
class DefectMap;
class ConfigDialogPane;
class wxWindow;

class GuideCamera : public OnboardST4, public wxMessageBoxProxy {
public:
    // The ST-4 guide port, first in the virtual table: the guide-output flag
    // and the connected flag.
    bool ST4HasGuideOutput() override;
    bool ST4HostAvailable() override;
    // Whether guide pulses may be sent from a worker thread. Every driver with
    // a guide port overrides it; the base asserts and says true.
    bool ST4NonGuiMoveAvailable() override;
    // One guide pulse (direction 0 north, 1 south, 2 east, 3 west); true on
    // failure. The base asserts and fails.
    bool ST4PulseGuideScope(int direction, int durationMs) override;

    GuideCamera();
    virtual ~GuideCamera();
    GuideCamera(const GuideCamera&) = delete;
    GuideCamera& operator=(const GuideCamera&) = delete;

    // False: the capture must run on the GUI thread.
    virtual bool CanCaptureInThread() { return false; }
    // A full-frame capture: the subframe form with an empty rectangle.
    virtual bool CaptureFrame(int durationMs, usImage& img, bool recon);
    // Captures one frame (the subframe only when UseSubframes, the driver can
    // and the rectangle is at least 1 x 1); with recon, corrects it
    // (CorrectFrame). True on failure.
    virtual bool CaptureFrame(int durationMs, usImage& img, const wxRect& subframe, bool recon) = 0;
    // The capture loop's capture, on a worker or the GUI thread: CaptureFrame,
    // after which the frame carries the requested duration in ExposureMs
    // unless the driver set an exposure of its own. True on failure.
    bool CaptureWithExposure(int durationMs, usImage& img, const wxRect& subframe, bool recon);
    virtual bool Connect() = 0;
    virtual bool Disconnect() = 0;
    // Called when the capture loop starts and before a series of dark frames.
    virtual void PrepareCapture() {}
    virtual void OpenSettingsDialog() {}
    // The "Camera Settings" pane of the advanced dialog, for this camera's
    // capabilities; the caller's page window owns it.
    virtual ConfigDialogPane* CreateConfigPane(wxWindow* pParent);
    // One line for the guide log's header, ending in "\n".
    virtual wxString SettingsSummary();
    virtual int GetGuideCameraGain();
    // A gain of 0 or less is refused: 95 is stored and the result is true.
    virtual bool SetGuideCameraGain(int gain);
    virtual double GetSensorPixelSize();
    // A size of 0 or less is refused: 0.0 (not set) is stored and the result is true.
    virtual bool SetSensorPixelSize(double micrometres);

    int GetTimeoutMs() const { return TimeoutMs; }
    // Stores the larger of ms and 5000.
    void SetTimeoutMs(int ms);

    // The dark library: the camera owns every frame handed to it, one per
    // exposure (its ExposureMs); a frame stored under a held exposure replaces
    // that one.
    void StoreDarkFrame(usImage* dark);
    // Chooses the dark of the shortest exposure not shorter than exposureMs,
    // else the longest; none when the library is empty.
    void PickDarkFrame(int exposureMs);
    void DropAllDarks();

    // The defect map in use: the camera owns the map handed to it, and a new
    // one replaces the old.
    void InstallDefectMap(DefectMap* defectMap);
    void DropDefectMap();

    // Repairs the frame from the defect map in use, or else subtracts the
    // chosen dark, or else leaves it; drivers call it after a capture with recon.
    void CorrectFrame(usImage& img);

    // The area a capture reads: the subframe cut to FullSize when UseSubframes
    // is set and the subframe is at least 1 x 1 and meets the frame, else the
    // full frame. True when the area is a subframe.
    bool CaptureArea(const wxRect& subframe, wxRect* area) const;

    // kind 0 memory, 1 time-out, other: no reason. Disconnects with an alert.
    void HandleCaptureFailure(int kind);
    // Disconnects and shows a warning alert: the reason, then the disconnect text.
    void DisconnectWithAlert(const wxString& reason);

    // The camera choices, sorted without regard to case.
    static wxArrayString CameraChoiceList();

    // Members, in the order the rest of the system knows them.
    bool GuideOutputPresent = false;
    int TimeoutMs;
    int GuideCameraGain;
    wxString CameraName;
    wxSize FullSize{0, 0};
    bool DeviceConnected = false;
    int PropertyDialogMode = 0;  // bit 1: settings dialog while connected, bit 2: while not
    bool HasReadDelay = false;
    bool HasGainControl = false;
    bool HasShutter = false;
    bool HasSubFrames = false;
    int ReadDelay;
    bool ShutterClosed = false;
    bool UseSubframes;
    double PixelSize;

    // Guards CurrentDark, DarkFrames and CurrentDefects.
    std::mutex DarkFrameLock;
    usImage* CurrentDark = nullptr;  // one of DarkFrames, or null
    std::map<int, usImage*> DarkFrames;
    DefectMap* CurrentDefects = nullptr;  // the defect map in use, or null
};

// A gain percentage as the 0 to 63 that some cameras' libraries take: times
// 63 / 100, the remainder dropped.
int GainTo63(int percent);

// The camera the equipment dialog published, or null.
extern GuideCamera* pCamera;

// A new driver for a choice of the list, owned by the caller; null for "None",
// an empty or unknown choice, or a driver that failed to build.
GuideCamera* CameraFactory(const wxString& choice);

// The OpenCV camera lives in a library of its own that only the program (and
// the OpenCV tests) link; they register its maker, which takes the device
// index. Without one the OpenCV choices build a shell. Returns the previous one.
using OpenCVCameraMaker = GuideCamera* (*)(int deviceIndex);
OpenCVCameraMaker RegisterOpenCVCameraMaker(OpenCVCameraMaker maker);

// The background connect that drivers whose connect blocks derive from.
class ConnectCameraInBg : public RunInBg {
public:
    explicit ConnectCameraInBg(wxWindow* parent);
};
