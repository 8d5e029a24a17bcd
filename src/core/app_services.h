// Services of the application and its main window that the lower subsystems
// call: message boxes, alerts, status text and the instance number. The main
// window registers its implementation at start-up; until then (and in tests,
// and after the window is gone) a default serves that only writes to the
// debug log, so the lower subsystems work without any window.
#pragma once

#include <functional>
#include <wx/gdicmn.h>
#include <wx/string.h>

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

    // The busy cursor over long work on the GUI thread (on while busy). The
    // default does nothing.
    virtual void SetBusy(bool busy);

    // The connected camera's full sensor size and display name; 0 x 0 and ""
    // while no camera reports them (the default).
    virtual wxSize CameraFullSize();
    virtual wxString CameraName();
};

// The registered services, or the default.
AppServices& Services();
// Registers services (null restores the default); returns the previous ones.
AppServices* RegisterServices(AppServices* services);
