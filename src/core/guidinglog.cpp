/*
 * Writes the guide log through one FILE pointer guarded by m_lock. Public methods first gather
 * text from the services, configuration and devices where they need it, then take the lock, check
 * m_enabled and write. m_enabled is atomic so that it can be tested early without the lock, but
 * the test under the lock decides. m_isGuiding is tracked even while logging is off and gates the
 * INFO lines, while m_keepFile decides whether closing deletes the file. The bool results of
 * opening and flushing are true on failure.
 */
#include "core/guidinglog.h"

#include <wx/filename.h>

#include "core/app_services.h"
#include "core/configuration.h"
#include "core/debuglog.h"
#include "core/point.h"
#include "core/vez_clock.h"
#include "core/vez_error.h"
#include "guiding/lock_shift_record.h"
#include "guiding/star_lost_info.h"
#include "version.h"

GuidingLog gGuidingLog;

namespace {
wxString TimeText(const wxDateTime& t) {
    return t.Format("%Y-%m-%d %H:%M:%S");
}
wxString NowText() {
    return TimeText(TheClock().Now());
}
// Before the configuration exists, the mode is simply not stored.
void StoreLoggingMode(bool active) {
    if (pAppConfig) pAppConfig->GlobalBranch.PutBoolean("/LoggingMode", active);
}
std::atomic<guidelog::DeviceSource*> s_deviceSource{nullptr};
}  // namespace

namespace guidelog {

// The source is not owned here: it must outlive its registration.
void RegisterDeviceSource(DeviceSource* source) {
    s_deviceSource = source;
}

wxString MountSummaries() {
    // One load into a local makes the null test and the call use the same pointer, even if another
    // thread registers a source in between.
    DeviceSource* source = s_deviceSource;
    return source ? source->MountSummaries() : wxString();
}

wxString PointingInfoLine() {
    DeviceSource* source = s_deviceSource;
    if (source) return source->PointingInfoLine();
    return PointingInfoText(false, 0.0, 0.0, 0.0, wxEmptyString, RotatorPositionText(false, 0.0));
}

}  // namespace guidelog

// Only closes the handle; the closing line and the removal of an unneeded file happen in CloseLog,
// which has to run earlier for them.
GuidingLog::~GuidingLog() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_file) fclose(m_file);
    m_file = nullptr;
}

// Does nothing without an open file. The text goes out as UTF-8 and stays in the stdio buffer
// until a flush.
void GuidingLog::Write(const wxString& text) {
    if (!m_file) return;
    wxScopedCharBuffer utf8 = text.utf8_str();
    fwrite(utf8.data(), 1, utf8.length(), m_file);
}

// Returns false both on success and when there is nothing to flush, so only a failed fflush gives
// true.
bool GuidingLog::FlushLocked() {
    if (!m_enabled || !m_file) return false;
    try {
        if (fflush(m_file) != 0) throw ERROR_INFO("unable to flush file");
    } catch (const VezError&) {
        return true;
    }
    return false;
}

bool GuidingLog::FlushLog() {
    std::lock_guard<std::mutex> guard(m_lock);
    return FlushLocked();
}

wxString GuidingLog::HeaderText() {
    AppServices& s = Services();
    wxString text = s.SettingsSummaryText();
    text += s.GuiderSettingsSummary();
    text += "Equipment Profile = " + (pAppConfig ? pAppConfig->CurrentProfileName() : wxString()) + "\n";
    if (s.HasCamera()) text += s.CameraSettingsSummary() + "Exposure = " + s.ExposureSummaryText() + "\n";
    text += guidelog::MountSummaries();
    text += guidelog::PointingInfoLine() + "\n";
    double lockX, lockY, starX, starY;
    s.GuiderLockPosition(&lockX, &lockY);
    s.GuiderStarPosition(&starX, &starY);
    text += guidelog::LockAndStarLine(lockX, lockY, starX, starY);
    // The column titles come last because guide-step lines follow the header directly.
    text += guidelog::kColumnLine;
    return text;
}

// After StopLog the file is still open, so this skips creation and adds another "Log enabled" line
// to the same file, leaving m_keepFile as it was.
bool GuidingLog::OpenLocked(const wxString& folder, const wxString& header) {
    if (!m_file) {
        wxDateTime now = TheClock().Now();
        wxString name = wxFileName(folder, "VEZ2_GuideLog" + now.Format("_%Y-%m-%d") + now.Format("_%H%M%S") + ".txt")
                            .GetFullPath();
        try {
            m_file = fopen(name.fn_str(), "w");
            if (!m_file) throw ERROR_INFO("unable to open file");
        } catch (const VezError&) {
            return true;
        }
        m_fileName = name;
        // A new file is disposable until a calibration, a guiding start or an INFO line with keep
        // set marks it.
        m_keepFile = false;
    }
    Write("VEZ2 version " VEZ_VERSION ", Log version 2.5. Log enabled at " + NowText() + "\n");
    // Flushed directly, because FlushLocked does nothing until m_enabled is set.
    fflush(m_file);
    m_enabled = true;
    if (!header.empty()) {
        Write(header);
        FlushLocked();
    }
    return false;
}

bool GuidingLog::OpenLog() {
    if (m_enabled) return false;
    wxString folder = LogFolder();
    // A log switched on during guiding gets the settings block at once.
    wxString header = Services().IsGuiding() ? HeaderText() : wxString();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Another thread may have enabled the log while the header was being gathered without the
        // lock.
        if (m_enabled) return false;
        if (OpenLocked(folder, header)) return true;
    }
    // Stored after m_lock is released, since configuration access comes before this lock in the
    // lock order. A failed open never gets here, so the stored mode is unchanged.
    StoreLoggingMode(true);
    return false;
}

void GuidingLog::StopLocked() {
    Write("\nLog disabled at " + NowText() + "\n");
    // Must precede clearing m_enabled, or FlushLocked would skip the flush.
    FlushLocked();
    m_enabled = false;
}

void GuidingLog::StopLog() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_enabled) return;
        StopLocked();
    }
    StoreLoggingMode(false);
}

bool GuidingLog::SetLogging(bool active) {
    if (active) return OpenLog();
    StopLog();
    return false;
}

// Needs an open file, which CloseLog checks. The flush has to come while m_enabled is still set,
// and the file is closed before removal because Windows refuses to delete a file opened this way.
void GuidingLog::CloseLocked() {
    Write("\nLog closed at " + NowText() + "\n");
    FlushLocked();
    fclose(m_file);
    m_file = nullptr;
    m_enabled = false;
    if (!m_keepFile) wxRemoveFile(m_fileName);
}

// Unlike StopLog, leaves the stored logging mode alone, so closing the file does not change the
// user's setting.
void GuidingLog::CloseLog() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_enabled || !m_file) return;
    CloseLocked();
}

bool GuidingLog::ChangeFolder(const wxString& folder) {
    // Remembered now because CloseLog clears m_enabled.
    bool wasEnabled = m_enabled;
    if (wasEnabled) CloseLog();
    bool accepted = true;
    if (!StoreLogFolder(folder)) {
        Services().MessageBox(wxString::Format("invalid folder name %s, log folder unchanged", folder), "Message",
                              wxOK);
        accepted = false;
    }
    // Logging resumes after a rejected folder too; the return value reports only whether the
    // folder was accepted.
    if (wasEnabled) OpenLog();
    return accepted;
}

void GuidingLog::LogCalibrationBegin(const wxString& mountName, const wxString& calibrationSummary) {
    wxString text;
    // Gathered before locking, as these calls read configuration and devices. With logging off,
    // text stays empty.
    if (m_enabled) {
        AppServices& s = Services();
        text = "\nCalibration Begins at " + NowText() + "\n";
        text += "Equipment Profile = " + (pAppConfig ? pAppConfig->CurrentProfileName() : wxString()) + "\n";
        if (s.HasCamera())
            text += wxString::Format("Camera = %s\nExposure = %s\n", s.CameraName(), s.ExposureSummaryText());
        text += s.PixelScaleSummaryText() + "\n";
        text += "Mount = " + mountName;
        if (!calibrationSummary.empty()) text += ", " + calibrationSummary;
        text += "\n" + guidelog::PointingInfoLine() + "\n";
        double lockX, lockY, starX, starY;
        s.GuiderLockPosition(&lockX, &lockY);
        s.GuiderStarPosition(&starX, &starY);
        text += guidelog::LockAndStarLine(lockX, lockY, starX, starY);
        text += "Direction,Step,dx,dy,x,y,Dist\n";
    }
    std::lock_guard<std::mutex> guard(m_lock);
    // Set even with logging off, so that a log enabled later in the run still receives INFO lines.
    m_isGuiding = true;
    // Empty text means logging was off above; a log enabled since then gets no section header from
    // this call.
    if (!m_enabled || text.empty()) return;
    Write(text);
    FlushLocked();
    m_keepFile = true;
}

void GuidingLog::LogCalibrationStep(const wxString& direction, int step, double dx, double dy, double x, double y,
                                    double distance) {
    // This early test only saves the formatting; WriteRecord tests again under the lock.
    if (m_enabled)
        WriteRecord(wxString::Format("%s,%d,%.3f,%.3f,%.3f,%.3f,%.3f\n", direction, step, dx, dy, x, y, distance));
}

void GuidingLog::LogCalibrationStep(const Mount*, const wxString& direction, int step, double dx, double dy,
                                    const GuidePoint& pos, double distance) {
    LogCalibrationStep(direction, step, dx, dy, pos.X, pos.Y, distance);
}

void GuidingLog::LogCalibrationDone(const wxString& mountName) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Ends the run whether or not logging is on; INFO lines that go through WriteInfo are dropped
    // until the next begin.
    m_isGuiding = false;
    if (!m_enabled) return;
    Write(wxString::Format("Calibration complete, mount = %s.\n", mountName));
    FlushLocked();
}

void GuidingLog::LogCalibrationAxisDone(const Mount*, const wxString& direction, double angleRadians, double rate) {
    if (m_enabled) WriteRecord(guidelog::CalibrationAxisDoneLine(direction, angleRadians, rate));
}

void GuidingLog::LogTextLine(const Mount*, const wxString& text) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_isGuiding = false;
    if (!m_enabled) return;
    Write(text + "\n");
    FlushLocked();
}

void GuidingLog::LogGuidingBegin() {
    wxString start, header;
    if (m_enabled) {
        start = TimeText(Services().GuidingStartTime());
        header = HeaderText();
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_isGuiding = true;
    // As in LogCalibrationBegin, an empty header means logging was switched on after the values
    // were gathered.
    if (!m_enabled || header.empty()) return;
    Write("\nGuiding Begins at " + start + "\n");
    m_keepFile = true;
    Write(header);
    FlushLocked();
}

void GuidingLog::WriteHeader() {
    if (!m_enabled) return;
    wxString header = HeaderText();
    std::lock_guard<std::mutex> guard(m_lock);
    // Logging may have stopped while the header was built outside the lock.
    if (!m_enabled) return;
    Write(header);
    FlushLocked();
}

void GuidingLog::LogGuidingEnd() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_isGuiding = false;
    if (m_enabled) Write("Guiding Ends at " + NowText() + "\n");
}

void GuidingLog::WriteRecord(const wxString& line) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_enabled) return;
    Write(line);
    FlushLocked();
}

void GuidingLog::LogGuideStepColumns(const GuideStepColumns& step) {
    if (m_enabled) WriteRecord(guidelog::GuideStepLine(step));
}

void GuidingLog::LogFrameDropped(const StarLostInfo& info) {
    if (m_enabled) WriteRecord(guidelog::DroppedFrameLine(info));
}

// The caller must hold m_lock, because m_isGuiding and m_keepFile are plain fields.
void GuidingLog::WriteInfo(const wxString& text, bool keep) {
    if (!m_enabled || !m_isGuiding) return;
    Write(text);
    if (keep) m_keepFile = true;
    FlushLocked();
}

void GuidingLog::LogServerCommand(const Guider*, const wxString& command) {
    std::lock_guard<std::mutex> guard(m_lock);
    WriteInfo(wxString::Format("INFO: Server received %s\n", command), true);
}

void GuidingLog::LogDither(const Guider*, double raOffset, double decOffset) {
    if (!m_enabled) return;
    double x, y;
    // Read before taking m_lock, so no main-window call runs under it. Passing false below means a
    // dither alone does not keep the file.
    Services().GuiderLockPosition(&x, &y);
    std::lock_guard<std::mutex> guard(m_lock);
    WriteInfo(wxString::Format("INFO: DITHER by %.3f, %.3f, new lock pos = %.3f, %.3f\n", raOffset, decOffset, x, y),
              false);
}

void GuidingLog::LogLockPositionSet(const Guider*) {
    if (!m_enabled) return;
    double x, y;
    Services().GuiderLockPosition(&x, &y);
    std::lock_guard<std::mutex> guard(m_lock);
    WriteInfo(wxString::Format("INFO: SET LOCK POSITION, new lock pos = %.3f, %.3f\n", x, y), true);
}

void GuidingLog::LogLockShift(const LockShiftRecord& shift, const GuidePoint& cameraRate) {
    wxString line =
        guidelog::LockShiftLine(shift.enabled, shift.isMountCoords, shift.rate.IsValid(), shift.rate.X, shift.rate.Y,
                                shift.units == LOCK_SHIFT_ARCSEC, cameraRate.IsValid(), cameraRate.X, cameraRate.Y);
    std::lock_guard<std::mutex> guard(m_lock);
    WriteInfo(line, true);
}

void GuidingLog::LogSettlingChange(const wxString& text) {
    // WriteRecord neither looks at m_isGuiding nor sets m_keepFile, so this line appears outside a
    // run but does not preserve the file.
    WriteRecord(wxString::Format("INFO: SETTLING STATE CHANGE, %s\n", text));
}

void GuidingLog::LogParamChange(const wxString& name, double value) {
    std::lock_guard<std::mutex> guard(m_lock);
    // %f gives six decimals: 0.7 is written as 0.700000.
    WriteInfo(wxString::Format("INFO: Guiding parameter change, %s = %f\n", name, value), true);
}

void GuidingLog::LogParamChange(const wxString& name, int value) {
    std::lock_guard<std::mutex> guard(m_lock);
    WriteInfo(wxString::Format("INFO: Guiding parameter change, %s = %d\n", name, value), true);
}

void GuidingLog::LogParamChange(const wxString& name, const wxString& value) {
    std::lock_guard<std::mutex> guard(m_lock);
    WriteInfo(wxString::Format("INFO: Guiding parameter change, %s = %s\n", name, value), true);
}

// Returns a copy under the lock, since opening a file can replace the name. Closing keeps it, even
// if the file was deleted.
wxString GuidingLog::FileName() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_fileName;
}

// Skips the m_keepFile test, so the file stays on disk.
void GuidingLog::Reset() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_file) fclose(m_file);
    m_file = nullptr;
    m_fileName.clear();
    m_enabled = false;
    m_keepFile = false;
    m_isGuiding = false;
    ForgetFolder();
}
