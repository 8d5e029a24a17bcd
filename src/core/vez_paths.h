// Folders of the program on Linux. Everything follows HOME and the XDG_*
// variables, read afresh on every call.
#pragma once

#include <wx/string.h>

namespace vez {

// Creates a folder with its missing parents, mode 0777 (the umask reduces it).
// True when the folder exists afterwards.
bool MakeFolder(const wxString& path);

// The user's documents folder.
wxString DocumentsFolder();

// The per-user files folder (~/.local/share/<app>), created when missing.
wxString UserFilesFolder();

// The folder "darks_defects" in the user files folder, created when missing;
// the user files folder itself when it cannot be created.
wxString DarksDefectsFolder();

// Name decoration of per-profile files: "" for instance 1, "_<n>" otherwise.
wxString InstanceSuffix(int instanceNumber);

}  // namespace vez
