// A message box that any thread can show. Cameras and mounts derive from it so
// that a driver running on a worker thread can tell the user something or ask
// a question. On the GUI thread the box is shown at once; from any other
// thread the request is handed to the main window's event loop and the caller
// waits for the answer. With no main window (or one that is closing) the
// message goes to the debug log and the answer is wxCANCEL at once, so no
// caller ever waits for a box that nobody will show.
#pragma once

#include <memory>
#include <mutex>
#include <wx/defs.h>
#include <wx/msgdlg.h>
#include <wx/string.h>

class wxWindow;

class wxMessageBoxProxy {
public:
    wxMessageBoxProxy() = default;
    ~wxMessageBoxProxy() = default;
    wxMessageBoxProxy(const wxMessageBoxProxy&) = delete;
    wxMessageBoxProxy& operator=(const wxMessageBoxProxy&) = delete;

    // Shows the toolkit's modal message box and returns the button pressed
    // (wxOK, wxYES, wxNO, wxCANCEL). Callers pass -1 for x and y. Requests
    // from other threads on one proxy are served one at a time.
    int ShowMessageBox(const wxString& message, const wxString& caption = wxMessageBoxCaptionStr,
                       long style = wxOK | wxCENTRE, wxWindow* parent = nullptr, int x = -1, int y = -1);

    struct Request;

private:
    std::mutex m_serial;
};
