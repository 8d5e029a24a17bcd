// What the guide log reads of the main window, its guider and its camera for
// its section headers and INFO lines. The main window registers its
// implementation once it exists; until then (and in tests) the defaults
// serve: no main window, not guiding, no camera, empty summaries.
//
// The guide log calls these on the GUI thread only, never while holding its
// own lock.
#pragma once

#include <wx/datetime.h>
#include <wx/string.h>

class GuideLogSources {
public:
    virtual ~GuideLogSources() = default;

    // The main window's guider is guiding.
    virtual bool IsGuiding() { return false; }
    // When guiding started (the main window's guiding start time).
    virtual wxDateTime GuidingStartTime();
    // The guider's lock position and current star position, pixels.
    virtual void LockPosition(double* x, double* y);
    virtual void StarPosition(double* x, double* y);
    // The guider's settings summary (ends with a line end, or empty).
    virtual wxString GuiderSettingsSummary() { return wxEmptyString; }

    // The main window's summaries: two lines ending with a line end; one
    // line without line end each for the other two.
    virtual wxString SettingsSummaryText() { return wxEmptyString; }
    virtual wxString PixelScaleSummaryText() { return "Pixel scale = unspecified, Focal length = unspecified"; }
    virtual wxString ExposureSummaryText() { return wxEmptyString; }

    // The camera in use.
    virtual bool HasCamera() { return false; }
    virtual wxString CameraName() { return wxEmptyString; }
    // One line ending with a line end.
    virtual wxString CameraSettingsSummary() { return wxEmptyString; }
};

// The registered sources, or the defaults.
GuideLogSources& LogSources();
// Registers sources (null restores the defaults); returns the previous ones.
GuideLogSources* RegisterGuideLogSources(GuideLogSources* sources);
