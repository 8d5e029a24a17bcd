// Saves that lose nothing: a file is written under a temporary name in its
// own folder and renamed over the old one only when the write succeeded.
#pragma once

#include <wx/string.h>

namespace vez {

// Creates an empty file with a new name beside path (mode 0666 less the
// umask); its name, or "" when none could be made.
wxString CreateTempBeside(const wxString& path);

// Renames tmp over path in one step. On failure tmp is removed and the old
// file stays as it was. True on failure.
bool ReplaceWithTemp(const wxString& tmp, const wxString& path);

}  // namespace vez
