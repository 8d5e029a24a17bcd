/*
 * Builds master darks by averaging series of dark exposures, one per exposure time for a dark
 * library or a single one for a defect map. A run goes through Begin, CreateMasterDarkFrame and
 * Finish, which share the started, cancelled and failed flags and the gauge count. Stop just
 * raises the cancelled flag, which the capture loop tests between exposures after the host has
 * served events in Yield. Finish turns a cancellation or failure into STOPPED. The settings part
 * checks the values read from the profile and writes back those of one mode at a time.
 */
#include "tools/darks_run.h"

#include <algorithm>
#include <wx/intl.h>

#include "app/exposure_durations.h"
#include "cameras/camera.h"
#include "core/configuration.h"
#include "core/debuglog.h"
#include "core/usimage.h"
#include "guiding/defect_master_darks.h"

wxArrayString DarkExposureLabels() {
    wxArrayString labels;
    ExposureDurationLabels(&labels);
    if (!labels.empty()) labels.RemoveAt(0);
    return labels;
}

// Drops the first entry just as DarkExposureLabels does, so that an index into the captions also
// picks the matching time here.
std::vector<int> DarkExposureValues() {
    std::vector<int> values;
    ExposureDurationValues(&values);
    if (!values.empty()) values.erase(values.begin());
    return values;
}

wxString DarkNoteAscii(const wxString& note) {
    wxString out;
    for (wxUniChar c : note) out += (c.GetValue() >= 0x20 && c.GetValue() < 0x7F) ? wxUniChar(c) : wxUniChar('?');
    return out;
}

namespace {

const char* const kMinKey = "/camera/darks_min_exptime";
const char* const kMaxKey = "/camera/darks_max_exptime";
const char* const kFramesKey = "/camera/darks_num_frames";
const char* const kDmapExpKey = "/camera/dmap_exptime";
const char* const kDmapFramesKey = "/camera/dmap_num_frames";
const char* const kNoteKey = "/camera/darks_note";

wxString KnownCaption(const wxString& caption, const wxString& fallback) {
    return DarkExposureLabels().Index(caption) == wxNOT_FOUND ? fallback : caption;
}

// Falls back to the default instead of clamping: for a frame count limited to 1 .. 20 with default
// 5, a stored 30 gives 5, not 20.
int InRange(int value, int lo, int hi, int fallback) {
    return value < lo || value > hi ? fallback : value;
}

}  // namespace

DarksSettings DarksSettings::Defaults(bool aoMount) {
    DarksSettings s;
    s.minExposure = aoMount ? "0.1 s" : "1.0 s";
    s.maxExposure = aoMount ? "2.5 s" : "6.0 s";
    return s;
}

DarksSettings DarksSettings::Load(const ConfigBranch& branch, bool aoMount) {
    const DarksSettings d = Defaults(aoMount);
    DarksSettings s = d;
    s.minExposure = KnownCaption(branch.GetString(kMinKey, d.minExposure), d.minExposure);
    s.maxExposure = KnownCaption(branch.GetString(kMaxKey, d.maxExposure), d.maxExposure);
    s.numFrames = InRange(branch.GetInt(kFramesKey, d.numFrames), 1, 20, d.numFrames);
    s.dmapExposureSec = InRange(branch.GetInt(kDmapExpKey, d.dmapExposureSec), 5, 15, d.dmapExposureSec);
    s.dmapNumFrames = InRange(branch.GetInt(kDmapFramesKey, d.dmapNumFrames), 5, 25, d.dmapNumFrames);
    s.note = branch.GetString(kNoteKey, wxEmptyString).Left(DarksNoteMaxLength);
    return s;
}

void DarksSettings::Save(ConfigBranch& branch, bool darkLibMode) const {
    if (darkLibMode) {
        branch.PutString(kMinKey, minExposure);
        branch.PutString(kMaxKey, maxExposure);
        branch.PutInt(kFramesKey, numFrames);
    } else {
        branch.PutInt(kDmapExpKey, dmapExposureSec);
        branch.PutInt(kDmapFramesKey, dmapNumFrames);
    }
    branch.PutString(kNoteKey, note.Left(DarksNoteMaxLength));
}

void DarksSettings::Reset(bool darkLibMode, bool aoMount) {
    const DarksSettings d = Defaults(aoMount);
    if (darkLibMode) {
        minExposure = d.minExposure;
        maxExposure = d.maxExposure;
        numFrames = d.numFrames;
    } else {
        dmapExposureSec = d.dmapExposureSec;
        dmapNumFrames = d.dmapNumFrames;
        note.clear();
    }
}

// Appending builds on m_base, not on m_shown, so progress texts replace each other: after the base
// "Building master dark at 2.0 sec:", frame #2 takes the place of frame #1 instead of following
// it.
const wxString& DarksStatusLine::Set(const wxString& text, bool append) {
    if (append) {
        m_shown = m_base + " " + text;
    } else {
        m_base = text;
        m_shown = text;
    }
    return m_shown;
}

// Start must come before Add, and its frame counts as the first. With 16-bit pixels a 32-bit sum
// has room for over 32,000 frames, far above the 25 that the stored settings allow.
void DarkAccumulator::Start(const usImage& first) {
    m_sum.assign(first.Pixels, first.Pixels + first.NPixels);
    m_count = 1;
}

bool DarkAccumulator::Add(const usImage& frame) {
    if (frame.NPixels != static_cast<int>(m_sum.size())) return true;
    for (int i = 0; i < frame.NPixels; ++i) m_sum[i] += frame.Pixels[i];
    ++m_count;
    return false;
}

// Integer division drops the fraction: 100, 101 and 101 sum to 302 and give 100. The count test
// prevents a division by zero, and a frame of another size is left unchanged.
void DarkAccumulator::Average(usImage& frame) const {
    if (m_count <= 0 || frame.NPixels != static_cast<int>(m_sum.size())) return;
    for (int i = 0; i < frame.NPixels; ++i) frame.Pixels[i] = static_cast<unsigned short>(m_sum[i] / m_count);
}

bool DarksRunHost::SaveMasterDarks(DefectMasterDarks& darks, const wxString& note) {
    return darks.Save(note);
}

DarksRun::DarksRun(DarksRunHost& host, GuideCamera* camera) : m_host(host), m_camera(camera) {}

void DarksRun::SetStatusMessage(const wxString& text, bool append) {
    m_host.ShowStatus(m_status.Set(text, append));
}

bool DarksRun::Stop() {
    if (!m_started) return false;
    m_cancelled = true;
    SetStatusMessage(_("Cancelling..."));
    return true;
}

void DarksRun::Begin() {
    // The flags are set before the first Yield, because a Stop served there or during the cover
    // prompt has to count for this run.
    m_started = true;
    m_cancelled = false;
    m_failed = false;
    m_host.ReserveCamera(true);
    m_host.Yield();
    if (m_camera && m_camera->HasShutter)
        m_camera->ShutterClosed = true;
    else
        m_host.AskCoverScope();
    m_gauge = 0;
    m_host.SetGaugeValue(0);
}

DarksRun::Outcome DarksRun::Finish(const wxString& result) {
    m_host.RefreshDarksMenu();
    const bool shutter = m_camera && m_camera->HasShutter;
    if (shutter) m_camera->ShutterClosed = false;
    m_host.ReserveCamera(false);
    // Read before the flags are cleared, as the outcome depends on them. They are cleared before
    // RunEnded so that Started() is already false when the window updates itself.
    const bool stopped = m_cancelled || m_failed;
    m_started = false;
    m_cancelled = false;
    m_failed = false;
    if (stopped) {
        m_gauge = 0;
        m_host.SetGaugeValue(0);
        m_host.RunEnded(false);
        return STOPPED;
    }
    m_host.RunEnded(true);
    wxString text = result;
    if (!shutter) text = _("Uncover guide scope") + "\n\n" + text;
    m_host.ShowCompletion(wxString::Format(_("Operation complete: %s"), text));
    return COMPLETED;
}

DarksRun::Outcome DarksRun::RunDarkLibrary(int minIndex, int maxIndex, int n, const wxString& note) {
    Begin();
    const std::vector<int> values = DarkExposureValues();
    const int last = static_cast<int>(values.size()) - 1;
    // Takes the indexes in either order and limits them to the list: with ten entries, 12 and 3
    // become 3 to 9.
    const int i0 = std::clamp(std::min(minIndex, maxIndex), 0, last);
    const int i1 = std::clamp(std::max(minIndex, maxIndex), 0, last);
    // The gauge counts frames over the whole series, so entries 2 to 4 with 5 frames each give a
    // range of 15.
    m_host.SetGaugeRange((i1 - i0 + 1) * n);
    wxString result;
    for (int i = i0; i <= i1; ++i) {
        const int e = values[i];
        if (e >= 1000)
            SetStatusMessage(wxString::Format(_("Building master dark at %.1f sec:"), e / 1000.0));
        else
            SetStatusMessage(wxString::Format(_("Building master dark at %d mSec:"), e));
        usImage* frame = new usImage;
        const bool ok = CreateMasterDarkFrame(*frame, e, n);
        m_host.Yield();
        // A Stop served by the Yield above discards even a finished average. Until the frame is
        // handed to StoreDarkFrame it belongs to this function, which has to delete it.
        if (!ok || m_cancelled) {
            delete frame;
            break;
        }
        m_camera->StoreDarkFrame(frame);
    }
    if (m_failed) {
        // the status keeps the failure text
    } else if (m_cancelled) {
        SetStatusMessage(_("Operation cancelled"));
    } else {
        // Written only once the whole range is done. A run that ends early skips this, though the
        // camera has already received the darks completed before.
        m_host.WriteDarkLibrary(DarkNoteAscii(note));
        m_host.EnableDarkLibrary();
        result = _("dark library built");
        SetStatusMessage(result);
    }
    return Finish(result);
}

DarksRun::Outcome DarksRun::RunDefectMap(int exposureSec, int n, const wxString& note) {
    Begin();
    SetStatusMessage(_("Taking darks to compute defect map: "));
    const int e = exposureSec * 1000;
    m_host.SetGaugeRange(n);
    m_host.SetGaugeValue(0);
    wxString result;
    DefectMasterDarks darks;
    const bool ok = CreateMasterDarkFrame(darks.masterDark, e, n);
    if (m_failed || !ok) {
        if (!m_failed) SetStatusMessage(_("Operation cancelled"));
    } else {
        SetStatusMessage(_("Analyzing master dark..."));
        gDebugLog.LogLine("Starting construction of filtered master dark file");
        darks.Build();
        gDebugLog.LogLine("Completed construction of filtered master dark file");
        // True means that saving failed. Setting m_failed then makes Finish report STOPPED and
        // skip the completion message.
        if (m_host.SaveMasterDarks(darks, DarkNoteAscii(note))) {
            SetStatusMessage(_("Master dark data files NOT saved"));
            m_failed = true;
        } else {
            result = _("Master dark data files built");
            SetStatusMessage(result);
        }
    }
    return Finish(result);
}

bool DarksRun::CreateMasterDarkFrame(usImage& frame, int exposureMs, int n) {
    if (!m_camera) {
        m_failed = true;
        return false;
    }
    m_camera->PrepareCapture();
    frame.ExposureMs = exposureMs;
    frame.StackCount = n;
    auto fail = [&]() {
        SetStatusMessage(wxString::Format(_("%.1f s dark FAILED"), exposureMs / 1000.0), true);
        if (m_camera->HasShutter) m_camera->ShutterClosed = false;
        m_failed = true;
        return false;
    };
    SetStatusMessage(_("Taking dark frame") + " #1", true);
    // CaptureFrame returns true on failure. The pixel count is tested just for the first frame, as
    // Add rejects a later one that differs from it.
    if (m_camera->CaptureFrame(exposureMs, frame, false) || frame.NPixels <= 0) return fail();
    m_host.SetGaugeValue(++m_gauge);
    DarkAccumulator sum;
    sum.Start(frame);
    m_host.Yield();
    for (int k = 2; k <= n; ++k) {
        m_host.Yield();
        if (m_cancelled) break;
        SetStatusMessage(_("Taking dark frame") + wxString::Format(" #%d", k), true);
        m_host.Yield();
        if (m_camera->CaptureFrame(exposureMs, frame, false)) return fail();
        m_host.SetGaugeValue(++m_gauge);
        if (sum.Add(frame)) return fail();
    }
    // Needed after the loop too: with n = 1 the loop body never runs, and a Stop from the Yield
    // after the first frame is noticed here.
    if (m_cancelled) return false;
    SetStatusMessage(_("Dark frames complete"), true);
    sum.Average(frame);
    // the capture may have reset the frame's fields
    frame.ExposureMs = exposureMs;
    frame.StackCount = n;
    return true;
}
