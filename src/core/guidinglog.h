// The guide log: a comma-separated text file in which every calibration and
// guiding run is recorded for the user and for analysis tools, with a header
// per section, one line per calibration step, guide step and dropped frame,
// and INFO lines for events that change guiding.
//
// Guide steps are written from the worker thread that made the move while the
// GUI thread writes the other records: every write holds the log's own lock,
// so lines never interleave. The lock is taken after any configuration access
// (lock order: configuration, guide log, debug log).
#pragma once

#include <atomic>
#include <cstdio>
#include <mutex>
#include <wx/string.h>

#include "core/guidelog_lines.h"
#include "core/logger.h"

class GuidePoint;
class Guider;
class Mount;
struct GuideStepInfo;
struct LockShiftRecord;
struct StarLostInfo;

class GuidingLog : public Logger {
public:
    GuidingLog() = default;
    ~GuidingLog() override;
    GuidingLog(const GuidingLog&) = delete;
    GuidingLog& operator=(const GuidingLog&) = delete;

    // Enables logging, creating a new time-stamped file when none is open;
    // true when the file cannot be created.
    bool OpenLog();
    // Disables logging; the file stays open and a later OpenLog continues it.
    void StopLog();
    // OpenLog for true (its result), StopLog for false (false).
    bool SetLogging(bool active);
    // Ends the file; a file that holds nothing worth keeping is deleted.
    void CloseLog();
    // True when flushing failed.
    bool FlushLog();
    // Moves the log to another folder (a new file when enabled); true when
    // the folder was accepted.
    bool ChangeFolder(const wxString& folder) override;
    bool Enabled() const { return m_enabled; }

    // Calibration section, for the calibrating mount's name and calibration
    // settings summary: the header, one line per step (star at x, y), the
    // end of a calibration.
    void LogCalibrationBegin(const wxString& mountName, const wxString& calibrationSummary);
    void LogCalibrationStep(const wxString& direction, int step, double dx, double dy, double x, double y,
                            double distance);
    void LogCalibrationDone(const wxString& mountName);
    // The same for the calibrating mount (connected). These three, which read
    // a mount or a guide step, are the mount library's (mount/guidelog_devices.cpp).
    void LogCalibrationBegin(const Mount* mount);
    void LogCalibrationDone(const Mount* mount);
    // One calibration step of a mount, the star at pos (the mount is not read).
    void LogCalibrationStep(const Mount* mount, const wxString& direction, int step, double dx, double dy,
                            const GuidePoint& pos, double distance);
    // The mount is not read by these two.
    void LogCalibrationAxisDone(const Mount* mount, const wxString& direction, double angleRadians, double rate);
    // A calibration's failure message; ends the calibration section.
    void LogTextLine(const Mount* mount, const wxString& text);

    // Guiding section.
    void LogGuidingBegin();
    void WriteHeader();
    void LogGuidingEnd();
    // One guide-step line; callable from any thread. The mount library's.
    void LogGuideStep(const GuideStepInfo& step);
    void LogGuideStepColumns(const GuideStepColumns& step);
    void LogFrameDropped(const StarLostInfo& info);

    // INFO lines, written during a calibration or guiding run. The guider is
    // the main window's; its lock position is read through Services().
    void LogServerCommand(const Guider* guider, const wxString& command);
    void LogDither(const Guider* guider, double raOffset, double decOffset);
    void LogLockPositionSet(const Guider* guider);
    // The lock-shift settings and the lock position's drift rate in camera
    // pixels per second.
    void LogLockShift(const LockShiftRecord& shift, const GuidePoint& cameraRate);
    // Written whenever the log is enabled.
    void LogSettlingChange(const wxString& text);
    void LogParamChange(const wxString& name, double value);
    void LogParamChange(const wxString& name, int value);
    void LogParamChange(const wxString& name, const wxString& value);

    // The path of the current or last file, empty before the first one.
    wxString FileName() const;
    // Closes the file without a closing line and forgets the folder and all
    // flags, as after construction. For tests.
    void Reset();

private:
    // Takes the lock and writes a line while enabled.
    void WriteRecord(const wxString& line);

    // These expect m_lock to be held.
    void Write(const wxString& text);
    bool FlushLocked();
    bool OpenLocked(const wxString& folder, const wxString& header);
    void StopLocked();
    void CloseLocked();
    // An INFO line of a calibration or guiding run.
    void WriteInfo(const wxString& text, bool keep);

    // The settings block of the guiding header (configuration and main-window
    // reads, so never called with m_lock held).
    static wxString HeaderText();

    mutable std::mutex m_lock;
    std::atomic<bool> m_enabled{false};
    FILE* m_file = nullptr;
    wxString m_fileName;
    bool m_keepFile = false;
    bool m_isGuiding = false;  // a calibration or guiding run is under way
};

extern GuidingLog gGuidingLog;

namespace guidelog {
// The mount summaries of the guiding header (primary, then secondary mount)
// and the pointing line (no line end), from the devices in use. The mount
// library hands the log its view of them (RegisterDeviceSource) as soon as a
// mount or rotator exists; until then there are no mounts and no rotator.
wxString MountSummaries();
wxString PointingInfoLine();

class DeviceSource {
public:
    virtual ~DeviceSource() = default;
    virtual wxString MountSummaries() = 0;
    virtual wxString PointingInfoLine() = 0;
};
// Registers the source (null restores "no devices"); any thread.
void RegisterDeviceSource(DeviceSource* source);
}  // namespace guidelog
