// What the guider needs of the main window, its display panes and its tool
// windows: the guide moves it schedules, the frame counter and guiding start
// time, the capture and star-find settings, the automatic exposure, the
// camera's full frame and the windows it tells about a change. The main
// window registers its implementation; until then (and in tests) the
// defaults serve: no move is scheduled (a debug-log line says so), counters
// start at 0, nothing is captured or refreshed.
#pragma once

#include <wx/colour.h>
#include <wx/datetime.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

class GuidePoint;
class Guider;
class Mount;
class usImage;
struct StarLostInfo;

class GuiderServices {
public:
    virtual ~GuiderServices() = default;

    // The main window's guider, or null.
    virtual Guider* MainGuider() { return nullptr; }

    // Queues a guide move of a camera-frame vector (pixels) on the primary
    // worker; normal moves pass through the mount's guide algorithms. GUI thread.
    virtual void SchedulePrimaryMove(Mount* mount, const GuidePoint& cameraVector, bool normalMove);

    // The frame counter of the capture loop; the guider zeroes it when guiding starts.
    virtual int FrameCounter();
    virtual void SetFrameCounter(int frame);
    // The guiding start time (local); the guider sets it when guiding starts.
    virtual void SetGuidingStartTime(const wxDateTime& when);
    virtual double SecondsSinceGuidingStart();

    // The capture loop (looping or guiding) runs.
    virtual bool CaptureActive();
    // The star-find mode that tracking and selection by click use (0 centroid, 1 peak).
    virtual int StarFindMode();
    // The exposure duration of the next frame, ms (0 without a camera).
    virtual int CurrentExposureDuration();
    virtual void RestartAutoExposure() {}
    virtual void TuneAutoExposure(double /*snr*/) {}
    // The image scale in arc-seconds per pixel; 1.0 when unknown.
    virtual double CameraArcsecPerPixel() { return 1.0; }
    // The guide camera's full frame; 0 x 0 without a camera.
    virtual wxSize CameraFullSize();

    // The display gamma of the stretch slider.
    virtual double DisplayGamma() { return 1.0; }
    // Star-image logging and its format (0 low-, 1 high-quality JPEG, 2 raw FITS).
    virtual bool IsLoggingImages() { return false; }
    virtual int LoggedImageFormat() { return 0; }
    // The history graph's RA and Dec trace colours (the mount-axes overlay).
    virtual wxColour TraceColourRa() { return wxColour(100, 100, 255); }
    virtual wxColour TraceColourDec() { return wxColour(255, 0, 0); }

    // Enables and disables toolbar and menus from the capture and guide state.
    virtual void RefreshControlStates() {}
    // The menu's "Show Bookmarks" item follows the guider's display.
    virtual void CheckShowBookmarksMenu(bool /*shown*/) {}
    // The history graph counts a guiding frame whose star was lost.
    virtual void GraphAddStarLost(const StarLostInfo&) {}
    // The star-profile pane copies the pixels around the star.
    virtual void ProfileSetStarData(const usImage& /*frame*/, double /*x*/, double /*y*/) {}
    // The lock-nudge and comet tool windows refresh from the guider's state.
    virtual void NudgeLockStateChanged() {}
    virtual void CometToolStateChanged() {}
    // A yes/no question that a "Don't ask again" under configKey answers for
    // good; true for yes. The default asks nobody and answers no.
    virtual bool Confirm(const wxString& message, const wxString& configKey, const wxString& title);
};

// The registered services, or the defaults.
GuiderServices& TheGuiderServices();
// Registers services (null restores the defaults); returns the previous ones.
GuiderServices* RegisterGuiderServices(GuiderServices* services);
