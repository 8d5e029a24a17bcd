// Services of the application and its main window that the lower subsystems
// call: message boxes, alerts, status text and the instance number. The main
// window registers its implementation at start-up; until then (and in tests,
// and after the window is gone) a default serves that only writes to the
// debug log, so the lower subsystems work without any window.
#pragma once

#include <functional>
#include <wx/datetime.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

class wxWindow;

class AppServices {
public:
    virtual ~AppServices() = default;

    // A modal message box; returns the button pressed (wxOK, wxYES, wxNO, wxCANCEL).
    // The default logs the message and returns wxCANCEL.
    virtual int MessageBox(const wxString& message, const wxString& caption, long style);

    // The alert bar of the main window, from any thread. icon is wxICON_WARNING or
    // wxICON_INFORMATION. With a button label, pressing the button calls fn(arg)
    // on the GUI thread. The default logs the alert.
    virtual void ShowAlert(const wxString& message, int icon);
    virtual void ShowAlertWithButton(const wxString& message, const wxString& buttonLabel,
                                     const std::function<void(long)>& fn, long arg, int icon);

    // Status-bar text of field 0 or 1, from any thread. The default logs it.
    virtual void SetStatusText(const wxString& text, int field);

    // Whether a main window exists and is not closing. The default says no.
    virtual bool HasMainWindow();

    // Queues fn to run later on the GUI thread, from the main window's event
    // loop. Returns false when that cannot be done (no main window, or it is
    // closing); fn is then never run. The default returns false.
    virtual bool QueueOnGuiThread(std::function<void()> fn);

    // A modal message box with a parent and a position (-1 for the toolkit
    // default), called on the GUI thread; returns the button pressed. The
    // default is MessageBox(message, caption, style).
    virtual int ShowMessageBox(const wxString& message, const wxString& caption, long style, wxWindow* parent, int x,
                               int y);

    // The instance number of this run. The default is the store's, else 1.
    virtual int InstanceNumber();

    // The main window's summary texts that the guide log writes into its
    // headers: the frame settings (two lines, each ending in "\n"), the
    // exposure setting, and the pixel scale with the focal length. The
    // defaults return empty texts.
    virtual wxString SettingsSummaryText();
    virtual wxString ExposureSummaryText();
    virtual wxString PixelScaleSummaryText();

    // What the guide log reads of the main window's guider and camera for
    // its headers and INFO lines, on the GUI thread. The defaults: not
    // guiding, started now, positions (0, 0), no settings summary, no camera.
    virtual bool IsGuiding();
    virtual wxDateTime GuidingStartTime();
    // The guider's lock position and current star position, pixels.
    virtual void GuiderLockPosition(double* x, double* y);
    virtual void GuiderStarPosition(double* x, double* y);
    // One line ending in "\n", or empty.
    virtual wxString GuiderSettingsSummary();
    virtual bool HasCamera();
    virtual wxString CameraName();
    // One line ending in "\n".
    virtual wxString CameraSettingsSummary();
    // The busy cursor over long work on the GUI thread (on while busy). The
    // default does nothing.
    virtual void SetBusy(bool busy);

    // The connected camera's full sensor size and display name; 0 x 0 and ""
    // while no camera reports them (the default).
    virtual wxSize CameraFullSize();
};

// The registered services, or the default.
AppServices& Services();
// Registers services (null restores the default); returns the previous ones.
AppServices* RegisterServices(AppServices* services);
