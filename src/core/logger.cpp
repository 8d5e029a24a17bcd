/*
 * Settles where log files go, trying the configured folder before the documents folder, and caches
 * LogFolder's answer so that repeated calls touch neither settings nor disk.
 */
#include "core/logger.h"

#include <wx/filename.h>

#include "core/configuration.h"
#include "core/vez_paths.h"

wxString Logger::DefaultLogFolder() {
    wxString docs = vez::DocumentsFolder();
    wxFileName fn(docs, wxEmptyString);
    fn.AppendDir("VEZ2");
    wxString dir = fn.GetPath();
    return vez::MakeFolder(dir) ? dir : docs;
}

wxString Logger::LogFolder() {
    if (m_folderKnown) return m_logFolder;
    wxString dir;
    if (pAppConfig) dir = pAppConfig->GlobalBranch.GetString("/frame/LogDir", wxEmptyString);
    if (dir.empty() || !vez::MakeFolder(dir)) dir = DefaultLogFolder();
    m_logFolder = dir;
    m_folderKnown = true;
    return m_logFolder;
}

bool Logger::StoreLogFolder(wxString folder) {
    // One trailing separator is dropped before the empty test, so a text holding just a separator
    // also selects the default folder.
    if (folder.EndsWith(wxFileName::GetPathSeparator())) folder.RemoveLast();
    if (folder.empty()) {
        folder = DefaultLogFolder();
    } else if (!vez::MakeFolder(folder)) {
        return false;
    }
    m_logFolder = folder;
    if (pAppConfig) pAppConfig->GlobalBranch.PutString("/frame/logdir", folder);
    return true;
}

bool Logger::ChangeFolder(const wxString&) {
    return false;
}
