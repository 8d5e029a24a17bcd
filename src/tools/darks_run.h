// The logic behind the darks builder: its stored settings, the status line,
// the master-dark accumulator and the capture series of both modes. The
// dialog supplies the window side through DarksRunHost.
#pragma once

#include <cstdint>
#include <vector>
#include <wx/arrstr.h>
#include <wx/string.h>

class ConfigBranch;
class DefectMasterDarks;
class GuideCamera;
class usImage;

// The exposure captions and values a dark can be taken at: the exposure list
// without its automatic entry.
wxArrayString DarkExposureLabels();
std::vector<int> DarkExposureValues();

// The note as FITS headers take it: ASCII only, "?" for any other character.
wxString DarkNoteAscii(const wxString& note);

constexpr int DarksNoteMaxLength = 65;

struct DarksSettings {
    wxString minExposure;  // captions of the exposure list
    wxString maxExposure;
    int numFrames = 5;         // dark library, 1 .. 20
    int dmapExposureSec = 15;  // defect map, 5 .. 15
    int dmapNumFrames = 25;    // defect map, 5 .. 25
    wxString note;

    // The defaults of a mode; aoMount picks the shorter dark-library range.
    static DarksSettings Defaults(bool aoMount);
    // Reads the profile's keys; a stored caption not in the list and a number
    // outside its range give the default.
    static DarksSettings Load(const ConfigBranch& branch, bool aoMount);
    // Writes the keys of one mode and the note.
    void Save(ConfigBranch& branch, bool darkLibMode) const;
    // Reset: the mode's defaults; the note stays in dark-library mode and is
    // emptied in defect-map mode.
    void Reset(bool darkLibMode, bool aoMount);
};

// A status bar text with a base: replace shows and remembers the text, append
// shows the base, one blank and the text.
class DarksStatusLine {
public:
    const wxString& Set(const wxString& text, bool append);
    const wxString& Shown() const { return m_shown; }
    const wxString& Base() const { return m_base; }

private:
    wxString m_base;
    wxString m_shown;
};

// Sums frames in 32-bit signed integers and averages them with truncation.
class DarkAccumulator {
public:
    void Start(const usImage& first);
    // True when the frame's pixel count differs from the first frame's.
    bool Add(const usImage& frame);
    int Count() const { return m_count; }
    // Writes the mean of every pixel into the frame.
    void Average(usImage& frame) const;

private:
    std::vector<int32_t> m_sum;
    int m_count = 0;
};

// The window side of a run.
class DarksRunHost {
public:
    virtual ~DarksRunHost() = default;
    virtual void ShowStatus(const wxString& text) = 0;
    virtual void SetGaugeRange(int range) = 0;
    virtual void SetGaugeValue(int value) = 0;
    // Serves pending events; a Stop pressed meanwhile reaches DarksRun::Stop.
    virtual void Yield() = 0;
    // "Cover guide scope", waited for; only for a camera without shutter.
    virtual void AskCoverScope() = 0;
    // The run is over, before its completion message: the window shows what
    // may be pressed now (nothing to stop any more).
    virtual void RunEnded(bool /*completed*/) {}
    // The message shown at the end of a completed run.
    virtual void ShowCompletion(const wxString& text) = 0;
    // The main window's side of a completed dark-library run.
    virtual void WriteDarkLibrary(const wxString& note) = 0;
    virtual void EnableDarkLibrary() = 0;
    virtual void RefreshDarksMenu() = 0;
    // Held for the length of a run: nothing else captures from or disconnects
    // the camera while the run yields.
    virtual void ReserveCamera(bool reserved) = 0;
    // Writes the master darks; true on failure.
    virtual bool SaveMasterDarks(DefectMasterDarks& darks, const wxString& note);
};

class DarksRun {
public:
    enum Outcome { COMPLETED, STOPPED };

    DarksRun(DarksRunHost& host, GuideCamera* camera);

    bool Started() const { return m_started; }
    bool Cancelled() const { return m_cancelled; }
    const DarksStatusLine& Status() const { return m_status; }

    void SetStatusMessage(const wxString& text, bool append = false);

    // A dark-library series over the entries minIndex .. maxIndex of
    // DarkExposureValues (either order), n frames each.
    Outcome RunDarkLibrary(int minIndex, int maxIndex, int n, const wxString& note);
    // A defect-map series of n frames of exposureSec seconds.
    Outcome RunDefectMap(int exposureSec, int n, const wxString& note);

    // Stop: during a run, asks the series to stop after the exposure under way
    // and returns true; without a run returns false (the dialog closes).
    bool Stop();

    // Captures n darks of e ms and averages them into frame. False when the
    // run was stopped or a capture failed (then the status says so).
    bool CreateMasterDarkFrame(usImage& frame, int exposureMs, int n);

private:
    void Begin();
    Outcome Finish(const wxString& result);

    DarksRunHost& m_host;
    GuideCamera* m_camera;
    DarksStatusLine m_status;
    bool m_started = false;
    bool m_cancelled = false;
    bool m_failed = false;
    int m_gauge = 0;
};
