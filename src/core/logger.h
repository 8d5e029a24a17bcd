// Base of the two text logs: owns the choice of the log folder.
#pragma once

#include <wx/string.h>

class Logger {
public:
    virtual ~Logger() = default;

    // The log folder: the "/frame/LogDir" setting when a store exists and the
    // folder exists or can be made, else DefaultLogFolder. Determined once.
    wxString LogFolder();
    // The documents folder joined with "VEZ2", created when missing; the
    // documents folder itself when that fails.
    static wxString DefaultLogFolder();
    // Makes folder this logger's folder and records it in the store; false
    // (nothing changed) when it does not exist and cannot be made.
    bool StoreLogFolder(wxString folder);

    virtual bool ChangeFolder(const wxString& newFolder);

protected:
    // Forgets the folder, so that the next LogFolder determines it again.
    void ForgetFolder() { m_folderKnown = false; }

    wxString m_logFolder;
    bool m_folderKnown = false;
};
