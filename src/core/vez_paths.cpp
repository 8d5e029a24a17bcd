#include "core/vez_paths.h"

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

namespace vez {

bool MakeFolder(const wxString& path) {
    if (path.empty()) return false;
    if (wxFileName::DirExists(path)) return true;
    wxLogNull quiet;  // a folder that cannot be made is reported by the caller, not by a log window
    return wxFileName::Mkdir(path, 0777, wxPATH_MKDIR_FULL) && wxFileName::DirExists(path);
}

wxString DocumentsFolder() {
    return wxStandardPaths::Get().GetDocumentsDir();
}

wxString UserFilesFolder() {
    // $XDG_DATA_HOME/vez2, or ~/.local/share/vez2 (the toolkit's own answer
    // ignores the XDG layout for this folder).
    wxString base;
    if (!wxGetEnv("XDG_DATA_HOME", &base) || !wxIsAbsolutePath(base)) {
        wxFileName fn(wxFileName::GetHomeDir(), wxEmptyString);
        fn.AppendDir(".local");
        fn.AppendDir("share");
        base = fn.GetPath();
    }
    wxFileName fn(base, wxEmptyString);
    fn.AppendDir("vez2");
    wxString dir = fn.GetPath();
    MakeFolder(dir);
    return dir;
}

wxString DarksDefectsFolder() {
    wxString base = UserFilesFolder();
    wxFileName fn(base, wxEmptyString);
    fn.AppendDir("darks_defects");
    wxString dir = fn.GetPath();
    return MakeFolder(dir) ? dir : base;
}

wxString InstanceSuffix(int instanceNumber) {
    return instanceNumber > 1 ? wxString::Format("_%d", instanceNumber) : wxString();
}

}  // namespace vez
